// Chord names: the text cell that shows a chord name of the conductor above the top staff
// of a system (row 7), drawn in the song's chord-name font with the music glyphs of its
// display text; the respelling of chord roots from the notes that sound under them; and the
// score's operations that add, find and delete chord names.
//
// The chord-name text itself (reading, writing, display glyphs) is in
// engine/song/music/Chordnam.h, where the conductor's transposition uses it too.
#pragma once

#include "engine/notation/texts/Textcell.h"

#include <string>
#include <vector>

namespace QV {

class CChordNameDisplayOptions;
class CConductor;
class CEngraveChordName;
class CEngraveNote;
class CLocation;
class CNoteHead;

// What a chord name shows before it has a name.
extern const char* const kChordNamePlaceholder;

class CChordName : public CTextCell {
    DECLARE_DYNAMIC(CChordName)
public:
    static constexpr int kRow = 7;
    static constexpr int kFontSlot = 14;

    // Without a record, the conductor's chord-name record of the slice is found or made.
    // The cell stands on the top staff of the measure's system.
    CChordName(CUndoManager* pUndo, CScore* pScore, CConductor* pConductor, int nMeasure,
               const TIMEVALUE& time, CEngraveChordName* pRecord);

    const char* GetTypeName() const override { return "Chord Name"; }
    int GetRow() const override { return kRow; }
    int GetDefaultFontSlot() const override { return kFontSlot; }
    BOOL GetOptionB() const override { return FALSE; }
    void Draw(CDurevaDC* pDC) override;
    void GetTextRect(CDurevaDC* pDC, RECT* pOut) const override;

    CEngraveChordName* GetEngraveChordName() const;
    // The placeholder text, with the song's recording undo manager.
    void SetPlaceholderText();
    // The record's respelled flag (0: the root may still be respelled).
    void SetRespelled(CUndoManager* pUndo, int nValue);
    void GetDisplayText(std::string& out) const;
    // From the cell's slice to the next (or previous) slice of ordinary time of its column,
    // crossing into the neighbour measures: where that slice shows no chord name, the
    // selection is cleared and a chord name made there takes this one's text (its root
    // kept as written); true when one was made.
    bool CopyToNeighbourSlice(bool bForward);

    // Whether a note head is a tone of the chord: its letter from its staff step under the
    // clef of its measure, its accidental from its pitch against that letter.
    static bool IsChordTone(const CNoteHead* pHead, int nRootLetter, int nRootAccidental,
                            int nTriad, int nExtension);
    // The root of a chord name not yet respelled, sharp or flat as the notes from it to
    // spanEnd have it; the flag is then set, so a chord name is respelled once.
    static void RespellRoot(CUndoManager* pUndo, CEngraveChordName* pRecord,
                            const CLocation& spanEnd, CConductor* pConductor,
                            const std::vector<CEngraveNote*>& notes,
                            CChordNameDisplayOptions* pScratch);
};

// A new chord name on the score's conductor at the location, its respelled flag set as
// given, selected when the score allows it; null at or after the conductor's end.
CChordName* AddChordName(CScore* pScore, const CLocation& location, bool bRespelled);
// The chord name of the track's staff at exactly that time, or null.
CChordName* FindChordNameNear(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time);
// The chord name at exactly the location, on the staff chord names stand on, or null.
CChordName* FindChordNameAt(CScore* pScore, const CLocation& location);
// Steps from the slice at the location (made in its column when missing) to the next (or
// previous) slice of ordinary time with a chord name, over the slice's page and at most
// one further page: that chord name is answered. A slice at or beyond the limit (forward:
// at or after it, backward: before it) ends the walk: with bCreate a chord name is added at
// the limit (to be respelled) and answered, else null.
CChordName* FindNextChordNamePosition(CScore* pScore, const CLocation& from, bool bForward,
                                      bool bCreate, const CLocation& limit);
// Every chord-name cell and record of the measures (nLast -1: to the conductor's last).
void DeleteChordNames(CScore* pScore, CUndoManager* pUndo, int nFirst, int nLast);
// Respells the chord names of the measures that may still be respelled, with the notes of
// the visible staves that are not drum staves.
void RespellChordNames(CScore* pScore, CUndoManager* pUndo, int nFirst, int nLast);
// Whether any conductor measure holds a chord name.
bool HasChordNames(const CConductor* pConductor);

} // namespace QV
