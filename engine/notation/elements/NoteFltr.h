// The criteria behind "Filter notes according to selection criteria": a range of staves
// and locations and one criterion; applying it replaces the score's selection by the note
// heads that pass.
#pragma once

#include "engine/song/music/Location.h"
#include "platform/core/Types.h"

namespace QV {

class CNoteHead;
class CScore;
class CStaffArrangement;
class CTrack;

class CNoteFilter {
public:
    // The criteria, in the order of the dialog's choices.
    enum Criterion : int {
        kAllNotes = 0,
        kTopMelody = 1,
        kAccompaniment = 2,
        kUpperVoice = 3,
        kLowerVoice = 4,
        kWithArticulation = 5,
    };
    static constexpr int kDefaultValue = 99;

    // All visible staves of the arrangement, from the song's first measure to its end (the
    // end is exclusive, so a note on the song's last tick is taken).
    explicit CNoteFilter(CStaffArrangement* pArrangement);

    void SetRange(CTrack* pFirstStaff, CTrack* pLastStaff, const CLocation& start,
                  const CLocation& end);
    void SetCriterion(int nKind, int nValue);
    // Clears the score's selection and selects every note head that passes.
    void Apply(CScore* pScore) const;
    BOOL Passes(const CNoteHead* pHead) const;

    CStaffArrangement* m_pArrangement = nullptr;
    CTrack* m_pFirstStaff = nullptr;
    CTrack* m_pLastStaff = nullptr;
    CLocation m_start;
    CLocation m_end;
    int m_nKind = kAllNotes;
    int m_nValue = kDefaultValue;
};

} // namespace QV
