// The note and rest tools' preview: while the tool moves over a staff, a light drawing of
// the note or rest a click would add (or an insertion marker) at the place the tool
// computed, without changing the song. In measuring mode nothing is drawn and only the
// rectangle the preview covers is answered, so that the view can invalidate it.
#pragma once

#include "engine/song/music/Location.h"
#include "platform/core/Types.h"
#include "platform/gdi/GdiTypes.h"

namespace QV {

class CDurevaDC;
class CMeasure;
class CScore;
class CTrack;

// What the note tool would add.
struct ADDNOTEFEEDBACK {
    TIMEVALUE time;         // in the measure
    int nXOffset = 0;       // logical units added to the x of the time
    int nStemMode = 0;      // 0 either voice, 1 the upper voice, 2 the lower voice
    int nStaffPosition = 4; // staff steps down from the top line
    int nDuration = 480;    // ticks, tuplet lengths included (160 an eighth of a triplet)
    int nTupletNumber = 0;  // 0 none, else the number shown over the note
    BOOL bGrace = FALSE;    // drawn at grace size with a slashed stem
    int nStemDirection = 0; // 1 up, 2 down, 0 from the stem mode, else from the position
    int nFeedbackMode = 0;  // 0 the note, 1 the insertion marker
};

// What the rest tool would add.
struct ADDRESTFEEDBACK {
    TIMEVALUE time;         // in the measure
    int nStaffPosition = 4; // of the rest glyph, as a rest's position
    int nDuration = 480;    // ticks, tuplet lengths included
    int nTupletNumber = 0;  // 0 none
};

// Draws (bMeasureOnly FALSE) or measures the note preview in the staff measure of the
// track and measure number; pRect (when given) receives the absolute logical rectangle in
// measuring mode. FALSE when the score shows no staff of the track or no such measure.
// A stem mode other than 0, 1 or 2 fails the engine assertion, with the context's drawing
// mode restored.
BOOL DrawAddNoteFeedback(CScore* pScore, CDurevaDC* pDC, CTrack* pTrack, int nMeasure,
                         const ADDNOTEFEEDBACK& feedback, RECT* pRect, BOOL bMeasureOnly);

// Draws or measures the rest preview in a staff measure; FALSE when the staff measure's
// system holds no column for its measure.
BOOL DrawAddRestFeedback(CMeasure* pStaffMeasure, CDurevaDC* pDC, const ADDRESTFEEDBACK& feedback,
                         RECT* pRect, BOOL bMeasureOnly);

} // namespace QV
