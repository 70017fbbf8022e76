// The program's part in the crash test of auto-save: opens the score file named first,
// edits its song (the copyright becomes the second argument), makes one backup, creates the
// marker file named third, and then backs the song up again and again until it is killed.
#include "app/shell/autosave/AutoSave.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/view/QLView.h"
#include "app/view/TunewrightView.h"
#include "engine/song/Song.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: autosave_child SCORE EDIT MARKER\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    CQLApp::s_bShowStartupWindows = false;
    InstallScoreView();
    static int qtArgc = 1;
    static char name[] = "quillora";
    static char* qtArgv[] = {name, nullptr};
    CTunewrightApp app(qtArgc, qtArgv);
    app.m_messageBoxHook = [](const std::string& text, UINT) {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return IDOK;
    };
    if (!app.InitInstance())
        return 3;
    auto* pDoc = dynamic_cast<CQLDoc*>(app.OpenDocumentFile(argv[1]));
    if (pDoc == nullptr)
        return 4;
    CQLView* pView = nullptr;
    for (CView* v : pDoc->GetViews())
        if ((pView = dynamic_cast<CQLView*>(v)) != nullptr)
            break;
    if (pView == nullptr)
        return 5;
    QV::CSong* pSong = pDoc->GetSong();
    pSong->BeginTransaction("Edit the copyright", 0);
    pSong->SetCopyright(pSong->GetRecordingManager(), argv[2]);
    pSong->EndTransaction(0, TRUE);
    pSong->SetModified(true);

    bool bMarked = false;
    for (;;) {
        // Every pass a backup is due again: the view's timer asks, the idle pass serves.
        pSong->SetModified(true);
        app.QueueAutoSave(pView);
        app.RunQueuedAutoSave();
        if (!bMarked) {
            app.GetAutoSave().WaitForWorker();
            std::ofstream(argv[3]) << "ready\n";
            bMarked = true;
        }
        QCoreApplication::processEvents();
    }
}
