// The one application object of a test program: made on first use (offscreen unless the
// environment chooses a platform), deleted after the last test.
#pragma once

#include "platform/ui/WinApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// Replaces the user and the stored settings: a message box is recorded and answered at once with
// m_nMessageBoxAnswer, and profile strings live in a map keyed "section/key". Tests share the one
// object, so its records and settings carry over unless a test clears them.
class CTestWinApp : public CWinApp {
public:
    CTestWinApp(int& argc, char** argv) : CWinApp(argc, argv) {
        m_messageBoxHook = [this](const std::string& text, UINT) {
            m_messages.push_back(text);
            return m_nMessageBoxAnswer;
        };
    }
    void ProcessWndProcException(std::exception_ptr e, QObject* receiver, QEvent* event) override {
        // Counted first, then passed on, so the base class still does its normal reporting.
        ++m_nExceptions;
        CWinApp::ProcessWndProcException(e, receiver, event);
    }
    std::string GetFrameworkProfileString(const char* section, const char* key,
                                          const char* def) override {
        auto it = m_profile.find(std::string(section) + "/" + key);
        return it == m_profile.end() ? std::string(def) : it->second;
    }
    BOOL WriteFrameworkProfileString(const char* section, const char* key,
                                     const std::string& value) override {
        m_profile[std::string(section) + "/" + key] = value;
        return TRUE;
    }

    // The manager that OpenDocumentFile uses (not owned; null: none).
    void SetDocManagerForTest(CDocManager* pManager) { m_pDocManager = pManager; }

    std::vector<std::string> m_messages;
    int m_nMessageBoxAnswer = IDOK;
    int m_nExceptions = 0;
    std::map<std::string, std::string> m_profile;
};

inline CTestWinApp& TestApp() {
    static CTestWinApp* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // These are static because the application takes argc by reference, and Qt needs argc and
        // argv for as long as the application object lives.
        static int argc = 1;
        static char name[] = "test_platform_ui";
        static char* argv[] = {name, nullptr};
        auto* a = new CTestWinApp(argc, argv);
        // GoogleTest owns the registered environment and calls TearDown after the last test,
        // before static destruction. After that, TestApp would return a dangling reference.
        struct Cleanup : ::testing::Environment {
            explicit Cleanup(CTestWinApp* p) : m_p(p) {}
            void TearDown() override { delete m_p; }
            CTestWinApp* m_p;
        };
        ::testing::AddGlobalTestEnvironment(new Cleanup(a));
        return a;
    }();
    return *app;
}
