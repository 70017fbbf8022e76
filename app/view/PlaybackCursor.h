// The playback cursor of a score view: a bar two device pixels wide over the notation at a
// location of the song. It is drawn straight into the window surface, not into the view's
// picture, and puts back the pixels under it from a save-under when it moves or hides.
#pragma once

#include "engine/song/music/Location.h"
#include "platform/core/Types.h"

#include <QImage>

class CQLView;

namespace QV {
class CPage;
}

class CPlaybackCursor {
public:
    explicit CPlaybackCursor(CQLView* pView);

    // Measures the screen and makes the save-under (when the view is first updated).
    void CreateSaveUnder();
    // Stores the location; the measure-start sentinel becomes 0, the measure-end sentinel
    // the length of the measure's meter.
    void SetLocation(const QV::CLocation& location);
    const QV::CLocation& GetLocation() const { return m_location; }
    // Where playback starts: clamped to the score's first measure and end location.
    QV::CLocation GetLocationForPlayback() const;
    // The earliest location of the chords of the selected objects; the start of a
    // whole-staff range selection instead when bPreferRange (no range selection yet).
    // Nothing selected: the location stays.
    void MoveToSelection(BOOL bPreferRange);
    // Puts back the old bar's pixels (bEraseOld) and draws the bar at the location
    // (bDrawNew).
    void Draw(BOOL bEraseOld, BOOL bDrawNew);
    // The page was painted again: the bar is gone without touching the window.
    void Forget(QV::CPage* pPage);
    void SetSuspended(BOOL b) { m_bSuspended = b; }

    BOOL IsShown() const { return m_bShown; }
    int GetX() const { return m_nX; }
    int GetY() const { return m_nY; }
    int GetHeight() const { return m_nHeight; }
    int GetMaxHeight() const { return m_nMaxHeight; }

private:
    CQLView* m_pView;
    BOOL m_bShown = FALSE;
    QV::CLocation m_location{-1};
    int m_nX = 0;
    int m_nY = 0;
    int m_nHeight = 0;
    int m_nMaxHeight = 0;
    QV::CPage* m_pPage = nullptr;
    QImage m_saveUnder;
    BOOL m_bSuspended = FALSE;
};
