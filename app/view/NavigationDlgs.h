// The dialogs the view's page and ruler commands open, in their least form until the
// dialogs themselves come: each answers Cancel, unless a test has set the answer, which
// then also gives the number typed.
#pragma once

#include "engine/song/music/Location.h"
#include "platform/ui/UiTypes.h"

#include <functional>

namespace QV {
class CScore;
class CSong;
} // namespace QV

// The answer of the dialogs' least form: IDOK with the number, or IDCANCEL.
struct CNumberDlgAnswer {
    int nResult = IDCANCEL;
    int nNumber = 0;
};
using NumberDlgHook = std::function<CNumberDlgAnswer()>;
// The dialogs' windows are still to come: a dialog answers only through its hook (a
// script or a test), and its command is disabled while it has none.

// The page number to go to (from 1).
class CGoToPageDlg {
public:
    explicit CGoToPageDlg(QV::CScore* pScore) : m_pScore(pScore) {}
    int DoModal();
    QV::CScore* m_pScore;
    int m_nPage = 1;
    static NumberDlgHook s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The measure number to go to (as the song numbers its measures).
class CGoToMeasureDlg {
public:
    explicit CGoToMeasureDlg(QV::CSong* pSong) : m_pSong(pSong) {}
    int DoModal();
    QV::CSong* m_pSong;
    int m_nMeasure = 1;
    static NumberDlgHook s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// A rehearsal mark of the song: its location (the answer's number is the measure index).
class CGoToRehearsalMarkDlg {
public:
    explicit CGoToRehearsalMarkDlg(QV::CScore* pScore) : m_pScore(pScore) {}
    int DoModal();
    QV::CScore* m_pScore;
    QV::CLocation m_location;
    static NumberDlgHook s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The minimum pixels between ruler marks.
class CStretchRulerDlg {
public:
    explicit CStretchRulerDlg(int nSpacing) : m_nSpacing(nSpacing) {}
    int DoModal();
    int m_nSpacing;
    static NumberDlgHook s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};
