// What a score view needs of its document, and the object of the update hint that asks
// the views to engrave again from a measure. The score documents implement the first; the
// score view (app/view) reads them.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Types.h"
#include "platform/ui/UiTypes.h"

#include <string>

namespace QV {
class CLocation;
class CScore;
class CSong;
class CStaffArrangement;
} // namespace QV

// Asks a score view to take the keyboard focus (posted to it once its document opened).
inline constexpr UINT WM_VIEW_TAKE_FOCUS = 0x47F;

// The song a view shows.
class CSongViewSource {
public:
    virtual ~CSongViewSource() = default;
    virtual QV::CSong* GetViewSong() = 0;
};

// The update hint 1 object: the measure the command passed to its end (10000: all).
class CUpdateHintDoEngraving : public CObject {
public:
    explicit CUpdateHintDoEngraving(int nMeasure) : m_nMeasure(nMeasure) {}
    int m_nMeasure;
};

// A layout that failed at the end of a command, with the engine's text.
struct CLayoutFailure {
    bool bFailed = false;
    int nCode = 0;
    std::string text;
};

// What the main frame asks of the active score view: its pages for the status bar's page
// indicator and page buttons, and a new picture once the repagination worker finished.
class CScoreViewPages {
public:
    virtual ~CScoreViewPages() = default;
    // The current page's index or -1, the page count or -1 while repagination runs.
    virtual void GetPageStatus(int& nCurrent, int& nCount) const = 0;
    // The first page's number: the page layout's in page view, 1 in window view.
    virtual int GetFirstPageNumber() const = 0;
    virtual void NextPage() = 0;
    virtual void PreviousPage() = 0;
    virtual void InvalidateScore(BOOL bErase) = 0;

    // What the documents and the idle pass ask of a score view besides its pages. The
    // score view overrides each; a view that does not answers null and does nothing.
    // The notation tree the view shows (the repagination worker is paused through it).
    virtual QV::CScore* GetScore() const { return nullptr; }
    // The staff arrangement the view shows.
    virtual QV::CStaffArrangement* GetStaffArrangement() const { return nullptr; }
    // Engraves the whole song again and lays it out (the view's "Refresh Entire Score").
    virtual void ReengraveAll() {}
    // Lays the score out again from the measure (-1: all of it).
    virtual void Relayout(int /*nFromMeasure*/, int /*nFlag*/, BOOL /*bKeepPosition*/) {}
    // While the end of a command has the views lay out its change (pFailure given): a
    // layout that fails where the one before worked is kept there for the document, which
    // takes the command back, instead of being told to the user; null tells them again.
    virtual void KeepLayoutFailureIn(CLayoutFailure* /*pFailure*/) {}
    // Starts the repagination worker again, from where it stopped when bKeepFrom is set.
    virtual void Repaginate(BOOL /*bKeepFrom*/) {}
    // Prepares the song for a save as a MIDI file: every shown note played as written
    // (quantised), the repeats written out. The preparation stays open until the
    // document's Save As ends it; FALSE when nothing was prepared.
    virtual BOOL PrepareForFileSave(BOOL /*bQuantize*/, BOOL /*bWriteOutRepeats*/) {
        return FALSE;
    }
    // Plays the whole song; the notify window hears when it ends (WM_TEST_PLAYBACK_ENDED
    // with the caller data).
    virtual void PlayWholeSong(void* /*pCallerData*/, HWND /*hNotifyWnd*/) {}
    // The auto-save timer in minutes (0: off), the old one killed first when asked.
    virtual void SetAutoSaveTimer(int /*nMinutes*/, BOOL /*bKillFirst*/) {}
    // The playback volume in percent, applied to the shown staves (the main toolbar's
    // volume steps).
    virtual void SetPlaybackVolume(int /*nPercent*/) {}
    // What the main toolbar asks: starting or stopping playback (the space bar on the bar),
    // whether the range selection spans a two-hand pair of staves, and the location its
    // tempo display counts at (the range start, else the score's current location).
    virtual void TogglePlaybackFromBar() {}
    virtual BOOL IsTwoHandRegion() const { return FALSE; }
    // The frame's "Record with two hands": the staves to record into become one or two.
    virtual void ToggleRecordHands() {}
    virtual BOOL GetToolBarLocation(QV::CLocation& /*location*/) const { return FALSE; }
};
