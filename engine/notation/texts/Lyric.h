// Lyrics: the text cell of the syllables sung at one slice of a staff, one verse per line
// of its text (line 0 verse 1). A run of two or more '-' at a verse's end is drawn as a
// hyphen line; '/' and '\' at a line's ends are karaoke line and paragraph marks.
#pragma once

#include "engine/notation/texts/Textcell.h"

namespace QV {

class CEngraveLyric;
class CLocation;

class CLyric : public CTextCell {
    DECLARE_DYNAMIC(CLyric)
public:
    static constexpr int kRow = 13;

    // Without a record, the track's lyric record of the slice is found or made.
    CLyric(CUndoManager* pUndo, CScore* pScore, CTrack* pTrack, int nMeasure,
           const TIMEVALUE& time, CEngraveLyric* pRecord);

    const char* GetTypeName() const override { return "Lyric"; }
    int GetRow() const override { return kRow; }
    int GetDefaultFontSlot() const override { return 2; }

    CEngraveLyric* GetEngraveLyric() const;
    // The verse (0-based) becomes the text; missing verses are added empty.
    void SetVerseText(CUndoManager* pUndo, int nVerse, const char* pszText);
};

// A new lyric at the location, made with the song's recording undo manager and selected
// when the score allows it.
CLyric* CreateLyric(CScore* pScore, CTrack* pTrack, const CLocation& location);
CLyric* FindLyric(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time);

// Steps from the slice at the location to the next (or previous) slice with a lyric of
// the track or a note it can be sung on (not of voice 2; with bSkipTiedNotes not a tie's
// continuation), over the page of the slice and the next (previous) one. The lyric found
// or made there (bCreate) is answered; bMoveLocation moves the location to that slice.
// Forward, nothing at or after the limit is answered.
CLyric* FindNextLyricPosition(CScore* pScore, CTrack* pTrack, CLocation* pLocation,
                              const CLocation* pLimit, bool bBackward, bool bSkipTiedNotes,
                              bool bMoveLocation, bool bCreate);

} // namespace QV
