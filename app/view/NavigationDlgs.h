// What the view's page and ruler commands ask of their dialogs: the number hook (a script
// or a test) answers first with the number typed; else the dialog the dialogs' library
// installs; with neither the request answers Cancel and its command is disabled.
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

// The page number to go to (from 1).
class CGoToPageRequest {
public:
    explicit CGoToPageRequest(QV::CScore* pScore) : m_pScore(pScore) {}
    int DoModal();
    QV::CScore* m_pScore;
    int m_nPage = 1;
    static NumberDlgHook s_hook;
    static std::function<int(CGoToPageRequest&)> s_dialog;
    static bool IsAvailable() { return s_hook || s_dialog; }
};

// The measure number to go to (as the song numbers its measures).
class CGoToMeasureRequest {
public:
    explicit CGoToMeasureRequest(QV::CSong* pSong) : m_pSong(pSong) {}
    int DoModal();
    QV::CSong* m_pSong;
    int m_nMeasure = 1;
    static NumberDlgHook s_hook;
    static std::function<int(CGoToMeasureRequest&)> s_dialog;
    static bool IsAvailable() { return s_hook || s_dialog; }
};

// A rehearsal mark of the song: its location (the number hook's answer is the measure
// index).
class CGoToRehearsalMarkRequest {
public:
    explicit CGoToRehearsalMarkRequest(QV::CScore* pScore) : m_pScore(pScore) {}
    int DoModal();
    QV::CScore* m_pScore;
    QV::CLocation m_location;
    static NumberDlgHook s_hook;
    static std::function<int(CGoToRehearsalMarkRequest&)> s_dialog;
    static bool IsAvailable() { return s_hook || s_dialog; }
};

// The minimum pixels between ruler marks.
class CStretchRulerRequest {
public:
    explicit CStretchRulerRequest(int nSpacing) : m_nSpacing(nSpacing) {}
    int DoModal();
    int m_nSpacing;
    static NumberDlgHook s_hook;
    static std::function<int(CStretchRulerRequest&)> s_dialog;
    static bool IsAvailable() { return s_hook || s_dialog; }
};
