// The application object of the program's test process: made once in scratch folders
// (settings, data, state, the instance socket), started as the program starts (no welcome or
// splash window, the score view for the documents), deleted after the last test.
#pragma once

#include "app/shell/frames/MainFrm.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/view/TunewrightView.h"
#include "platform/ui/CommandRouter.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

class AppTestEnv {
public:
    static AppTestEnv& Get() {
        static AppTestEnv* env = new AppTestEnv;
        return *env;
    }
    CTunewrightApp& App() { return *m_app; }
    CMainFrame& Frame() { return *GetTheApp()->GetMainFrame(); }
    const std::string& Base() const { return m_base; }
    // The open documents right after the start (no file on the command line).
    int m_nDocumentsAfterStart = -1;
    // The message boxes shown so far (answered with OK).
    std::vector<std::string> m_messages;

    // The smallest MIDI file: a header and one empty track.
    static std::string TinyMidiFile() {
        static const char kBytes[] = "MThd\0\0\0\6\0\0\0\1\1\xE0"
                                     "MTrk\0\0\0\4\0\xFF\x2F\0";
        return std::string(kBytes, sizeof kBytes - 1);
    }
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        std::string path = m_base + "/files/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Closes every document window.
    void CloseAll() {
        if (m_app->GetDocManager() != nullptr)
            m_app->GetDocManager()->CloseAllDocuments(FALSE);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    AppTestEnv() {
        m_base = ::testing::TempDir() + "quilloraappXXXXXX";
        if (::mkdtemp(m_base.data()) == nullptr)
            ADD_FAILURE() << "no temporary folder";
        ::setenv("XDG_CONFIG_HOME", (m_base + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_base + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (m_base + "/system").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (m_base + "/state").c_str(), 1);
        ::setenv("TMPDIR", (m_base).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        [[maybe_unused]] int rc =
            std::system(("mkdir -p '" + m_base + "/files' '" + m_base + "/data/Quillora'").c_str());
        static int argc = 1;
        static char name[] = "quillora";
        static char* argv[] = {name, nullptr};
        CQLApp::s_bShowStartupWindows = false;
        // The documents show the score view, as in the program.
        InstallScoreView();
        m_app = new CTunewrightApp(argc, argv);
        m_app->m_messageBoxHook = [this](const std::string& text, UINT) {
            m_messages.push_back(text);
            return IDOK;
        };
        bool started = m_app->InitInstance() != FALSE;
        EXPECT_TRUE(started);
        m_nDocumentsAfterStart =
            m_app->GetDocManager() == nullptr ? -1 : m_app->GetDocManager()->GetOpenDocumentCount();
        struct Cleanup : ::testing::Environment {
            explicit Cleanup(AppTestEnv* e) : m_env(e) {}
            void TearDown() override {
                delete m_env->m_app;
                [[maybe_unused]] int r = std::system(("rm -rf '" + m_env->m_base + "'").c_str());
            }
            AppTestEnv* m_env;
        };
        ::testing::AddGlobalTestEnvironment(new Cleanup(this));
    }
    std::string m_base;
    CTunewrightApp* m_app = nullptr;
};

// Triggers the enabled menu item of the command in the frame's menu bar, as a click would
// (each menu is told it is about to show, so that its items are brought up to date first).
inline bool TriggerMenuItem(CMainFrame& frame, UINT nID) {
    for (QAction* pTop : frame.menuBar()->actions()) {
        QMenu* pMenu = pTop->menu();
        if (pMenu == nullptr)
            continue;
        emit pMenu->aboutToShow();
        for (QAction* pAction : pMenu->actions()) {
            if (CCommandRouter::CommandIdOf(pAction) == nID && pAction->isEnabled()) {
                pAction->trigger();
                return true;
            }
        }
    }
    return false;
}
