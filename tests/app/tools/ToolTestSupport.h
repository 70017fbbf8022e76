// What the tool tests share: an offscreen application, an edition frame with its tools (the
// tool manager and the palettes) and a score view over the song fixture's song that the
// frame counts as its active score view.
#pragma once

#include "SongBytes.h"

#include "app/shell/documents/QLDoc.h"
#include "app/shell/documents/SongViewSource.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/services/ShellContext.h"
#include "app/tools/FrameTools.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/TableTool.h"
#include "app/tools/Tool.h"
#include "app/tools/ToolMenus.h"
#include "app/tools/ToolMgr.h"
#include "app/view/QLView.h"
#include "app/view/TunewrightView.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/Document.h"

#include <QApplication>
#include <QMenuBar>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QV::test {

inline QApplication& ToolTestApp() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "test_app_tools";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr)
        new QApplication(argc, argv);
    return *static_cast<QApplication*>(QApplication::instance());
}

// The messages the view and the document show, collected while it lives (each answered
// with OK).
class CCollectedMessages : public CUserMessages {
public:
    explicit CCollectedMessages(std::vector<std::string>& messages) : m_messages(messages) {
        m_pBefore = SetUserMessages(this);
    }
    ~CCollectedMessages() override { SetUserMessages(m_pBefore); }
    CCollectedMessages(const CCollectedMessages&) = delete;
    CCollectedMessages& operator=(const CCollectedMessages&) = delete;
    int MessageBox(const std::string& text, UINT) override {
        m_messages.push_back(text);
        return IDOK;
    }

private:
    std::vector<std::string>& m_messages;
    CUserMessages* m_pBefore = nullptr;
};

class CToolSongDoc : public CDocument, public CSongViewSource {
public:
    explicit CToolSongDoc(CSong* pSong) : m_pSong(pSong) { m_bAutoDelete = FALSE; }
    CSong* GetViewSong() override { return m_pSong; }
    CSong* m_pSong;
};

// While it lives, the views ask this frame for its mouse mode (a fixture's view has no main
// frame of the program's).
class CViewsAskFrameForMode {
public:
    explicit CViewsAskFrameForMode(CTunewrightMainFrame* pFrame) {
        CQLView::s_isAddMode = [pFrame] { return pFrame->IsAddMode() != FALSE; };
    }
    ~CViewsAskFrameForMode() { CQLView::s_isAddMode = nullptr; }
    CViewsAskFrameForMode(const CViewsAskFrameForMode&) = delete;
    CViewsAskFrameForMode& operator=(const CViewsAskFrameForMode&) = delete;
};

class ToolFixture : public SongFixture {
public:
    // nMoreMeasures empty measures follow the song's four; the view is nWidth x nHeight.
    explicit ToolFixture(int nMoreMeasures = 0, int nWidth = 640, int nHeight = 480) {
        ToolTestApp();
        if (nMoreMeasures > 0) {
            conductor->AppendMeasures(nullptr, nMoreMeasures, nullptr);
            track->GetMeasure(3 + nMoreMeasures, nullptr, true);
        }
        // Measure 1: G quarter, a rest, B and C quarters, engraved.
        Note(1, 0, 67, 480);
        Note(1, 960, 71, 480);
        Note(1, 1440, 72, 480);
        Open(nWidth, nHeight);
    }
    // The song stored in the bytes (a transcribed file, say) in place of the fixture's,
    // finished by `prepare` (as a document's open finishes it) before the view engraves it.
    ToolFixture(const Bytes& bytes, int nWidth, int nHeight,
                const std::function<void(CSong&)>& prepare = {}) {
        ToolTestApp();
        AdoptSong(bytes);
        if (prepare)
            prepare(*song);
        Open(nWidth, nHeight);
    }
    ~ToolFixture() override {
        g_toolMessageBox = nullptr;
        frame->SetForcedView(nullptr);
        doc->RemoveView(view.get());
        view.reset();
        frame.reset();
        CTunewrightMainFrame::s_makeTools = nullptr;
    }

    // The frame with its tools and the view over the song, engraved.
    void Open(int nWidth, int nHeight) {
        song->EnableUndo(TRUE);
        InstallTools();
        frame = std::make_unique<CTunewrightMainFrame>();
        frame->Create();
        // The tools' menu goes after "&Region".
        frame->menuBar()->addMenu(QStringLiteral("&Region"));
        frame->menuBar()->addMenu(QStringLiteral("&Window"));
        doc = std::make_unique<CToolSongDoc>(song.get());
        view = std::make_unique<CTunewrightView>();
        doc->AddView(view.get());
        view->resize(nWidth, nHeight);
        view->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
        view->GetScore()->WaitForRepaginationPause();
        frame->SetForcedView(view.get());
        tools = static_cast<CFrameTools*>(frame->GetTools());
        g_toolMessageBox = [this](const std::string& text) { messages.push_back(text); };
    }

    // A note at (measure, ticks) of nLength ticks in the voice, performed as written.
    void Note(int m, int nTicks, int nPitch, int nLength) {
        const int nAttack = conductor->GetAbsoluteTicks(CLocation(m, nTicks));
        CLocation release;
        conductor->TicksToLocation(nAttack + nLength, release);
        track->GetMeasure(m, nullptr, true)
            ->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, true, false)
            ->AddNewNote(nullptr, release, 0, nPitch, nAttack, 100, nAttack + nLength, 64);
    }

    CToolMgr& Mgr() { return tools->GetToolMgr(); }
    CPaletteMgr& Palette() { return tools->GetPaletteMgr(); }
    CScore* Score() { return view->GetScore(); }
    CUndoManager* Undo() { return song->GetUndoManager(); }
    // The worker paused and the window's events handled.
    void Settle() {
        Score()->WaitForRepaginationPause();
        QApplication::processEvents();
    }
    // Undo and Redo as the document runs them: the worker pauses, the history steps, the
    // views hear it.
    void DocumentUndo(bool bUndo) {
        Score()->PauseRepagination();
        if (bUndo)
            Undo()->Undo();
        else
            Undo()->Redo();
        doc->UpdateAllViews(nullptr, bUndo ? kHintUndone : kHintRedone);
        Settle();
    }

    std::unique_ptr<CTunewrightMainFrame> frame;
    std::unique_ptr<CToolSongDoc> doc;
    std::unique_ptr<CTunewrightView> view;
    CFrameTools* tools = nullptr;
    std::vector<std::string> messages;
};

} // namespace QV::test
