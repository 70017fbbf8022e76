// What the view tests share: one offscreen application for the whole test program and a
// document that hands the view its song.
#pragma once

#include "app/shell/documents/QLDoc.h"
#include "app/shell/documents/SongViewSource.h"
#include "engine/song/Song.h"
#include "platform/ui/Document.h"

#include <QApplication>

#include <cstdlib>

namespace QV::test {

// Made by whichever test asks first and kept to the end of the process (Qt's devices must
// outlive the exit handlers).
inline QApplication& ViewTestApp() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "test_app_view";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr)
        new QApplication(argc, argv);
    return *static_cast<QApplication*>(QApplication::instance());
}

// A document that shows a song the test owns.
class CViewSongDoc : public CDocument, public CSongViewSource {
public:
    explicit CViewSongDoc(CSong* pSong) : m_pSong(pSong) { m_bAutoDelete = FALSE; }
    CSong* GetViewSong() override { return m_pSong; }
    CSong* m_pSong;
};

// The after-command call as the program's document makes it (install it with
// CSong::SetCallbacks and the document as the argument): the views hear what the command
// changed.
inline int TellViewsAfterCommand(CSong* pSong, void* pArgument, int nHintMeasure) {
    auto* pDoc = static_cast<CDocument*>(pArgument);
    const int nHint = CQLDoc::ChooseUpdateHint(*pSong);
    CUpdateHintDoEngraving hint(nHintMeasure);
    pDoc->UpdateAllViews(nullptr, nHint, nHint == kHintEngrave ? &hint : nullptr);
    return 1;
}

} // namespace QV::test
