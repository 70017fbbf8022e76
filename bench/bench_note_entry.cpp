// The note tool on the offscreen platform: the time from a click in add mode to the window
// painted with the new note, on the two-staff piano song of 200 measures in an edition frame
// with its tools. Each click adds a note above the right hand's chord on a beat of the first
// page; the note is taken away again (undo) outside the measured time.
#include "BenchViewSupport.h"
#include "PianoSong.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/documents/SongViewSource.h"
#include "app/shell/frames/MainFrm.h"
#include "app/tools/FrameTools.h"
#include "app/tools/NoteAudition.h"
#include "app/tools/NoteTool.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/ToolMgr.h"
#include "app/view/TunewrightView.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "platform/gdi/DC.h"
#include "platform/ui/Document.h"

#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kMeasures = 200;

int NoBeforeCommand(QV::CSong*, void*) {
    return 1;
}

// The views engrave what a command changed, as the program's documents have them do.
int EngraveAfterCommand(QV::CSong* pSong, void* pArgument, int nHintMeasure) {
    auto* pDoc = static_cast<CBenchDoc*>(pArgument);
    const int nHint = CQLDoc::ChooseUpdateHint(*pSong);
    if (nHint == kHintEngrave) {
        CUpdateHintDoEngraving hint(nHintMeasure);
        pDoc->UpdateAllViews(nullptr, nHint, &hint);
    } else {
        pDoc->UpdateAllViews(nullptr, nHint);
    }
    return 1;
}

void Send(QWidget* pWidget, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, QPointF(at), pWidget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(pWidget, &event);
}

void BM_ClickToDrawnNote(benchmark::State& state) {
    BenchApp("bench_note_entry");
    bench::PianoSong piano(kMeasures);
    QV::CSong* pSong = piano.song.get();
    pSong->EnableUndo(TRUE);
    g_toolAudition = [](const std::vector<QV::CAuditionNote>&, int, int) {};
    InstallTools();
    auto frame = std::make_unique<CTunewrightMainFrame>();
    frame->Create();
    auto doc = std::make_unique<CBenchDoc>(pSong);
    pSong->SetCallbacks(NoBeforeCommand, EngraveAfterCommand, doc.get());
    auto view = std::make_unique<CTunewrightView>();
    doc->AddView(view.get());
    view->resize(1200, 900);
    view->show();
    QApplication::processEvents();
    view->OnInitialUpdate();
    view->GetScore()->WaitForRepaginationPause();
    frame->SetForcedView(view.get());
    auto* pTools = static_cast<CFrameTools*>(frame->GetTools());
    pTools->GetPaletteMgr().SwitchToPalette(1722, 0, 0);
    pTools->GetPaletteMgr().OnToolCommand(42243);
    CNoteTool* pTool = GetNoteToolOf(&pTools->GetToolMgr());
    if (pTool == nullptr || !frame->IsAddMode() || view->GetCurrentPage() == nullptr) {
        state.SkipWithError("the note tool is not current in add mode");
        return;
    }
    view->PaintNow();
    QV::CScore* pScore = view->GetScore();
    CUndoManager* pUndo = pSong->GetUndoManager();
    int nClick = 0;
    int nAdded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A beat of one of the first measures, a C above the right hand.
        const int nMeasure = 1 + nClick % 3;
        const int nTicks = 480 * (nClick % 4);
        ++nClick;
        QPoint at;
        {
            CToolDCPtr dc(view->CreateDurevaDC());
            QV::CStaff* pStaff = nullptr;
            QV::CMeasure* pMeasure = nullptr;
            pScore->FindStaffAndMeasure(piano.tracks[0], nMeasure, &pStaff, &pMeasure);
            POINT p{pMeasure->GetXOfTime(dc.get(), QV::TIMEVALUE(nTicks), nullptr) + 24,
                    pStaff->GetAbsoluteY() - 32 * 4};
            dc->GetDC()->LPtoDP(&p);
            at = QPoint(p.x, p.y);
        }
        const CUndoTransaction* pBefore = pUndo->GetLastTransaction();
        state.ResumeTiming();
        Send(view.get(), QEvent::MouseButtonPress, at);
        Send(view.get(), QEvent::MouseButtonRelease, at);
        pScore->WaitForRepaginationPause();
        view->PaintNow();
        state.PauseTiming();
        if (pUndo->GetLastTransaction() != nullptr && pUndo->GetLastTransaction() != pBefore) {
            ++nAdded;
            pUndo->Undo();
            view->RefreshAfterUndo(TRUE);
            pScore->WaitForRepaginationPause();
            view->PaintNow();
        }
        state.ResumeTiming();
    }
    state.counters["notes_added"] = nAdded;
    state.counters["measures"] = kMeasures;
    g_toolAudition = nullptr;
    frame->SetForcedView(nullptr);
    pScore->PauseRepagination();
    doc->RemoveView(view.get());
    view.reset();
    frame.reset();
    CTunewrightMainFrame::s_makeTools = nullptr;
}
BENCHMARK(BM_ClickToDrawnNote)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
