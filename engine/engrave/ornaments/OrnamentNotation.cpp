// How the ornaments show in the score (where their notes get heads, which notes are shown,
// the tremolo's strokes) and how their accidentals and performed neighbours are kept in
// line with each other.
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/ornaments/OrnamentWalks.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/EngineHooks.h"
#include "engine/song/tracks/Track.h"

#include <cstdlib>

namespace QV {

using namespace ornament;

namespace {

// Two jobs share this code: deciding where an ornament's notes are shown and get heads, and
// keeping its accidentals in agreement with the neighbour pitches that are performed. Heads and
// barline ties are made through engine hooks, so without a notation tree those methods return
// nothing and leave the song alone. RebuildNeighbourPitches goes from the stored accidentals to
// the notes, and AdoptAccidentalsFromNotes goes from the notes to the accidentals. Both first need
// a track, the ornament's accidentals, a principal pitch and the start measure, and change nothing
// if one of these is lacking. The key signature supplies the spellings in both directions.
bool IsMeasureStart(const CLocation& location) {
    return location.m_offset.IsZero();
}

// Whether a system of the score shows the measure (none without the notation tree).
bool ScoreShowsMeasure(const CScore* pScore, int nMeasure) {
    auto shows = GetEngineHooks().scoreShowsMeasure;
    return pScore != nullptr && shows != nullptr && shows(pScore, nMeasure);
}

// What the chord at the drawing place receives besides the note head.
enum : int { kNoSign = 0, kWithSign = 1, kSignWhenNone = 2 };

// The note head for the note on the chord of its voice at the drawing place. The chord
// and its head come from the system that shows the measure; a score without systems for
// the measure (none laid out) shows no head.
CNoteHead* MakeOrnamentNoteHead(CScore* pScore, CEngraveOrnament* pOrnament,
                                const CLocation& drawAt, CEngraveNote* pNote, int nSign,
                                bool bNoSamePitch = false) {
    auto make = GetEngineHooks().ornamentNoteHead;
    if (!ScoreShowsMeasure(pScore, drawAt.m_nMeasure) || make == nullptr || pNote == nullptr) {
        return nullptr;
    }
    return make(pScore, pOrnament, drawAt, pNote, nSign, bNoSamePitch);
}

// The diatonic step of a spelled pitch: octaves of seven letters, with B sharp and C flat
// counted in the octave of their letter.
int DiatonicStepOf(int nPitch, int nLetter) {
    // Letters run from 0 for C to 6 for B. Pitch 60 as C gives 5 * 7 + 0 = 35, but as B sharp the
    // octave drops to 4 and gives 4 * 7 + 6 = 34, one step below that C. Pitch 59 as C flat is
    // raised to octave 5 and gives 35. The bounds 2 and 9 take in the double accidentals too.
    int nOctave = nPitch / 12;
    const int nClass = nPitch % 12;
    if (nLetter == 6 && nClass < 2) {
        --nOctave;
    } else if (nLetter == 0 && nClass > 9) {
        ++nOctave;
    }
    return nOctave * 7 + nLetter;
}

// Staff steps grow downwards, so the distance from the position of diatonic step 0 up to the given
// step, modulo 7, is the letter. Adding 7 before the second modulo keeps the result in 0..6: a
// distance of -3 gives 4. A clef that yields position 0 is read as treble.
int LetterOfStaffStep(int nStaffStep, int nClef) {
    int nTop = GetStaffPositionForClef(0, nClef);
    if (nTop == 0) {
        nTop = GetStaffPositionForClef(0, CLEF_TREBLE);
    }
    return (((nTop - nStaffStep) % 7) + 7) % 7;
}

// The difference of 6 is the wrap from B (6) to C (0), which are neighbours across the octave.
bool AreAdjacentLetters(int a, int b) {
    const int n = std::abs(a - b);
    return n == 1 || n == 6;
}

// The spelling pass's respelling by the neighbouring letter; none without the layout.
BOOL RespellNeighbour(int nClef, BOOL bDown, int& nStaffPosition, int& nAccidental) {
    // On FALSE the callers fall back to the accidental that the key's spelling gave.
    auto respell = GetEngineHooks().respellByLetter;
    return respell != nullptr ? respell(nClef, bDown, nStaffPosition, nAccidental) : FALSE;
}

// The spelling call takes 0 for "no override", so ACC_NONE must be mapped to it before it is
// passed on.
int KindOverrideOf(int nAccidental) {
    return nAccidental == ACC_NONE ? 0 : nAccidental;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Note heads and shown notes

CNoteHead* CEngraveOrnament::CreateNoteHead(CScore*, const CLocation&, CEngraveNote*) {
    // An ornament kind that does not override this gets no head.
    return nullptr;
}

void CEngraveOrnament::MakeTieAcrossBarline(CNoteHead* pHead, CScore* pScore) {
    // The tie from the head at the start (or at the previous measure's start) to a head
    // drawn at a later measure's start is made by the score, which finds both heads; a
    // score without laid-out systems has neither.
    auto tie = GetEngineHooks().ornamentTieAcrossBarline;
    if (pHead == nullptr || tie == nullptr || !ScoreShowsMeasure(pScore, m_start.m_nMeasure)) {
        return;
    }
    const CTrackMeasureSlice* pOwner = GetOwnerSlice();
    if (pOwner == nullptr) {
        return;
    }
    const CLocation at = LocationOf(pOwner);
    // Only a head that stands on the first beat of a measure after the ornament's start needs this
    // tie.
    if (!IsMeasureStart(at) || at.m_nMeasure <= m_start.m_nMeasure) {
        return;
    }
    // The tie reaches back one measure at most. With a start inside measure 3 and the head at
    // measure 6, it comes from the start of measure 5; with the head at measure 4, it comes from
    // the ornament's own start, because measure 3 has no earlier continuation head.
    tie(pHead, pScore,
        at.m_nMeasure - 1 > m_start.m_nMeasure ? CLocation(at.m_nMeasure - 1, TIMEVALUE(0))
                                               : m_start);
}

// By default a note shows throughout the range, with both ends included, whatever the note is.
BOOL CEngraveOrnament::IsNoteShownAt(const CLocation& location, CEngraveNote*, BOOL& bTiedIn) {
    bTiedIn = FALSE;
    return m_start <= location && location <= m_end ? TRUE : FALSE;
}

namespace {

// The rule of the signs drawn on one note: at the start, and tied in at a measure start.
BOOL IsShownAtStartOrBarline(const CLocation& start, const CLocation& location, BOOL& bTiedIn) {
    bTiedIn = FALSE;
    // This test must come before the barline test: an ornament that begins on a barline would
    // otherwise be reported as tied in at its own start.
    if (location == start) {
        return TRUE;
    }
    if (IsMeasureStart(location)) {
        bTiedIn = TRUE;
        return TRUE;
    }
    return FALSE;
}

} // namespace

BOOL CEngraveTrill::IsNoteShownAt(const CLocation& location, CEngraveNote*, BOOL& bTiedIn) {
    return IsShownAtStartOrBarline(m_start, location, bTiedIn);
}

BOOL CEngraveTurn::IsNoteShownAt(const CLocation& location, CEngraveNote*, BOOL& bTiedIn) {
    return IsShownAtStartOrBarline(m_start, location, bTiedIn);
}

BOOL CEngraveMordent::IsNoteShownAt(const CLocation& location, CEngraveNote*, BOOL& bTiedIn) {
    return IsShownAtStartOrBarline(m_start, location, bTiedIn);
}

BOOL CEngraveArpeggio::IsNoteShownAt(const CLocation& location, CEngraveNote*, BOOL& bTiedIn) {
    return IsShownAtStartOrBarline(m_start, location, bTiedIn);
}

// The start is shown in every case, and the search there only settles bTiedIn. Away from the
// start, only the second chord of a tremolo pair is shown; a plain tremolo shows nothing more, not
// even at barlines.
BOOL CEngraveTremelo::IsNoteShownAt(const CLocation& location, CEngraveNote* pNote, BOOL& bTiedIn) {
    bTiedIn = FALSE;
    if (location == m_start) {
        CTrack* pTrack = GetTrack();
        CEngraveOrnament* pBefore =
            pTrack != nullptr ? pTrack->FindOrnamentEndingAt(location, nullptr) : nullptr;
        if (pBefore != nullptr && pNote != nullptr) {
            // The note counts as tied in when the ornament that ends here had the same pitch in
            // the same voice at its own start.
            CTrackMeasureSlice* s = pTrack->GetSlice(pBefore->m_start, nullptr, false, false);
            if (s != nullptr && s->FindNote(pNote->GetPitch(), pNote->GetVoice()) != nullptr) {
                bTiedIn = TRUE;
            }
        }
        return TRUE;
    }
    if (m_nOrnamentCode == kOrnamentTremoloPair) {
        const CTrackMeasureSlice* pSecond = FindSecondChordSlice();
        return pSecond != nullptr && LocationOf(pSecond) == location ? TRUE : FALSE;
    }
    return FALSE;
}

CNoteHead* CEngraveTrill::CreateNoteHead(CScore* pScore, const CLocation& location,
                                         CEngraveNote* pNote) {
    // Only the note of the owning slice, drawn where it stands.
    if (location != LocationOf(GetOwnerSlice())) {
        return nullptr;
    }
    return MakeOrnamentNoteHead(pScore, this, location, pNote, kWithSign);
}

// The sign is asked for once, at the start. Heads at later barlines continue the note and come
// without it.
CNoteHead* CEngraveMordent::CreateNoteHead(CScore* pScore, const CLocation& location,
                                           CEngraveNote* pNote) {
    if (location == m_start) {
        return MakeOrnamentNoteHead(pScore, this, m_start, pNote, kWithSign);
    }
    if (IsMeasureStart(location) && location.m_nMeasure > m_start.m_nMeasure) {
        return MakeOrnamentNoteHead(pScore, this, location, pNote, kNoSign);
    }
    return nullptr;
}

CNoteHead* CEngraveTurn::CreateNoteHead(CScore* pScore, const CLocation& location,
                                        CEngraveNote* pNote) {
    CEngraveNote* pPrincipal = GetPrincipalNote();
    if (location == m_start) {
        // The performed upper neighbour that opens a turn on the note gets no head.
        if (m_nOrnamentCode == kOrnamentTurnOnNote && pNote != nullptr &&
            pNote == GetOwnerSlice()->GetFirstNote() && pNote != pPrincipal) {
            return nullptr;
        }
        return MakeOrnamentNoteHead(pScore, this, m_start, pNote, kWithSign);
    }
    // The sign belongs to the starting measure only, so a head made for a later measure carries
    // none.
    const int nSign = location.m_nMeasure == m_start.m_nMeasure ? kWithSign : kNoSign;
    // The principal may sound later than the ornament's start, yet its head is drawn at the start,
    // where the turn is written. This is tested before the barline case, so the principal is not
    // drawn at a barline.
    if (pNote != nullptr && pNote == pPrincipal) {
        return MakeOrnamentNoteHead(pScore, this, m_start, pNote, nSign);
    }
    if (IsMeasureStart(location) && location.m_nMeasure > m_start.m_nMeasure) {
        return MakeOrnamentNoteHead(pScore, this, location, pNote, nSign);
    }
    return nullptr;
}

CNoteHead* CEngraveArpeggio::CreateNoteHead(CScore* pScore, const CLocation& location,
                                            CEngraveNote* pNote) {
    // The rolled notes are performed one after another but written as one chord, so those within
    // the first measure all go to the chord at the start. As several calls thus reach the same
    // chord, the sign is requested only when the chord has none yet.
    if (location == m_start || location.m_nMeasure == m_start.m_nMeasure) {
        return MakeOrnamentNoteHead(pScore, this, m_start, pNote, kSignWhenNone, true);
    }
    if (IsMeasureStart(location)) {
        return MakeOrnamentNoteHead(pScore, this, location, pNote, kNoSign, true);
    }
    return nullptr;
}

CNoteHead* CEngraveTremelo::CreateNoteHead(CScore* pScore, const CLocation& location,
                                           CEngraveNote* pNote) {
    if (location == m_start) {
        return MakeOrnamentNoteHead(pScore, this, m_start, pNote, kNoSign, true);
    }
    if (m_nOrnamentCode == kOrnamentTremolo) {
        return IsMeasureStart(location)
                   ? MakeOrnamentNoteHead(pScore, this, location, pNote, kNoSign, true)
                   : nullptr;
    }
    const CTrackMeasureSlice* pSecond = FindSecondChordSlice();
    if (pSecond == nullptr || LocationOf(pSecond) != location) {
        return nullptr;
    }
    // The second chord is performed at its own slice but drawn halfway through the ornament: with
    // a length of 960 ticks its heads stand 480 ticks after the start.
    const CLocation middle = GetConductor()->AddTicksToLocation(m_start, GetLengthTicks() / 2);
    return MakeOrnamentNoteHead(pScore, this, middle, pNote, kNoSign, true);
}

// Finds the stroke value from the average length of the performed notes, with tuplets brought back
// to their written length. The result is 1 whenever no value can be worked out.
int CEngraveTremelo::GetStrokeNoteValue() const {
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr) {
        return 1;
    }
    int nWeight = 0;
    for (CTrackMeasureSlice* s : SlicesInRange(pTrack, m_start, m_end, true)) {
        const CEngraveNote* pFirst = s->GetFirstNote();
        if (pFirst == nullptr) {
            continue;
        }
        const CTrackMeasureZone* pZone =
            s->GetTrackMeasure()->FindZone(pFirst->GetVoice(), s->GetTime());
        const int nCount = pZone != nullptr ? pZone->GetTupletCount() : 0;
        // The weights are the ratio of played to written length, in fifteenths: 10 for a triplet
        // (2/3), 12 for a quintuplet (4/5), 15 for an ordinary note.
        nWeight += nCount == 3 ? 10 : nCount == 5 ? 12 : 15;
    }
    if (nWeight == 0) {
        return 1;
    }
    // This is one and a half times the average written length, which leaves room for uneven
    // playing before the unit is picked. Four plain notes in 480 ticks weigh 60 and give 480 * 45
    // / 120 = 180, against an average of 120. Three triplet notes weigh 30 and give 360, against a
    // written 240. The product is taken in 64 bits so that long ornaments do not overflow.
    const long long nQuotient = static_cast<long long>(GetLengthTicks()) * 15 * 3 / (2 * nWeight);
    const int nUnit = GetLargestBinaryUnit(static_cast<int>(nQuotient));
    int nValue = 0;
    int nDots = 0;
    int nTuplet = 0;
    if (nUnit <= 0 || !DurationToNoteValue(nUnit, nValue, nDots, nTuplet)) {
        return 1;
    }
    return nValue;
}

// ---------------------------------------------------------------------------------------
// Spelling and accidentals

BOOL CEngraveOrnament::GetPrincipalSpelling(CScore* pScore, int& nLetter, int& nStaffStep) {
    // A head already drawn at the start decides the letter, with voice 0 asked before voice 1, so
    // the result agrees with what the score shows. Only without such a head is the principal
    // spelled from the key. On FALSE the output values are not to be used.
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr) {
        return FALSE;
    }
    const EngineHooks& hooks = GetEngineHooks();
    if (pScore != nullptr && hooks.findChordHeadStep != nullptr) {
        for (int nVoice : {0, 1}) {
            int nChordClef = 0;
            if (hooks.findChordHeadStep(pScore, pTrack, m_start, nVoice, nStaffStep, nChordClef)) {
                nLetter = LetterOfStaffStep(nStaffStep, nChordClef);
                return TRUE;
            }
        }
    }
    const CEngraveNote* pPrincipal = GetPrincipalNote();
    CTrackMeasure* pMeasure = pTrack->GetMeasure(m_start.m_nMeasure, nullptr, false);
    if (pPrincipal == nullptr || pMeasure == nullptr) {
        return FALSE;
    }
    // A score with a nonzero arrangement value is spelled in the written key, others and a missing
    // score in the concert key.
    const bool bWritten = pScore != nullptr && hooks.scoreArrangementValue != nullptr &&
                          hooks.scoreArrangementValue(pScore) != 0;
    const KEYSIG& key = bWritten ? pMeasure->GetWrittenKey() : pMeasure->GetConcertKey();
    int nAccidental = 0;
    bool bDiatonic = false;
    key.GetNoteSpelling(pPrincipal->GetPitch(), true, true, nLetter, nAccidental, bDiatonic, 0);
    const int nClef = pMeasure->GetClefAt(m_start.m_offset, true);
    nStaffStep = GetStaffPositionForClef(DiatonicStepOf(pPrincipal->GetPitch(), nLetter), nClef);
    return TRUE;
}

// Moves performed neighbours to the pitch that the ornament's accidentals call for. A neighbour
// lies one or two semitones from the principal, so a wrong one can only be at the other distance,
// and the work is to pick one of the two and replace the other.
void CEngraveOrnament::RebuildNeighbourPitches(CUndoManager* pUndo) {
    BOOL bUpperOnly = FALSE;
    BOOL bLowerOnly = FALSE;
    int nUpper = ACC_NONE;
    int nLower = ACC_NONE;
    int p = 0;
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr || !GetOrnamentAccidentals(bUpperOnly, bLowerOnly, nUpper, nLower) ||
        !FindPrincipalPitch(IsPrincipalFirst(), p)) {
        return;
    }
    CTrackMeasure* pMeasure = pTrack->GetMeasure(m_start.m_nMeasure, nullptr, false);
    if (pMeasure == nullptr) {
        return;
    }
    const KEYSIG& key = pMeasure->GetConcertKey();
    int nLetter = 0;
    int nAccidental = 0;
    bool bDiatonic = false;
    key.GetNoteSpelling(p, true, false, nLetter, nAccidental, bDiatonic, 0);
    // Per neighbour: (the candidate chosen, the one not chosen).
    std::vector<std::pair<int, int>> moves;
    // The candidate must be spelled with the neighbouring letter. With principal E (64) in C major
    // and no accidental, the upper candidates are 65 and 66; 65 is F, so performed notes at 66
    // become 65.
    auto choose = [&](int nNear, int nFar, int nWantedLetter, bool bPreferFirst, int nWanted) {
        struct Candidate {
            int nPitch;
            int nLetter;
            int nAccidental;
            bool bDiatonic;
        };
        Candidate c[2] = {{nNear, 0, 0, false}, {nFar, 0, 0, false}};
        for (Candidate& x : c) {
            key.GetNoteSpelling(x.nPitch, bPreferFirst, true, x.nLetter, x.nAccidental, x.bDiatonic,
                                KindOverrideOf(nWanted));
        }
        const bool bNear = c[0].nLetter == nWantedLetter;
        const bool bFar = c[1].nLetter == nWantedLetter;
        int nChosen = -1;
        if (bNear && !bFar) {
            // If the far candidate has the letter, the wanted accidental decides first, then
            // membership of the key, with the near one tried first in both loops. If neither test
            // succeeds nothing is recorded, and that neighbour's notes stay as they are.
            nChosen = 0;
        } else if (bFar) {
            for (int i = 0; i < 2 && nChosen < 0; ++i) {
                if (c[i].nLetter == nWantedLetter && c[i].nAccidental == nWanted) {
                    nChosen = i;
                }
            }
            for (int i = 0; i < 2 && nChosen < 0; ++i) {
                if (c[i].nLetter == nWantedLetter && c[i].bDiatonic) {
                    nChosen = i;
                }
            }
        }
        if (nChosen >= 0) {
            moves.emplace_back(c[nChosen].nPitch, c[1 - nChosen].nPitch);
        }
    };
    if (!bLowerOnly) {
        choose(p + 1, p + 2, (nLetter + 1) % 7, true, nUpper);
    }
    if (!bUpperOnly) {
        // Adding 6 modulo 7 is one letter down without going negative: C (0) leads to B (6).
        choose(p - 1, p - 2, (nLetter + 6) % 7, false, nLower);
    }
    // The slice at the end location is left out, since it belongs to what follows the ornament.
    // Only the first note of a slice is looked at, and principal notes match no entry in the
    // moves.
    for (CTrackMeasureSlice* s : SlicesInRange(pTrack, m_start, m_end, false)) {
        CEngraveNote* n = s->GetFirstNote();
        if (n == nullptr) {
            continue;
        }
        for (const auto& [nChosen, nOther] : moves) {
            if (n->GetPitch() == nOther) {
                n->GetFirstEngraving()->SetPitch(pUndo, nChosen);
                break;
            }
        }
    }
    MarkMeasuresForEngraving();
}

// The given letter and staff step are those of the principal, and the neighbours' accidentals are
// worked out relative to them.
void CEngraveOrnament::AdoptAccidentalsFromNotes(CUndoManager* pUndo, int nGivenLetter,
                                                 int nStaffStep) {
    BOOL bUpperOnly = FALSE;
    BOOL bLowerOnly = FALSE;
    int nUpper = ACC_NONE;
    int nLower = ACC_NONE;
    int p = 0;
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr || !GetOrnamentAccidentals(bUpperOnly, bLowerOnly, nUpper, nLower) ||
        !FindPrincipalPitch(IsPrincipalFirst(), p)) {
        return;
    }
    CTrackMeasure* pMeasure = pTrack->GetMeasure(m_start.m_nMeasure, nullptr, false);
    if (pMeasure == nullptr) {
        return;
    }
    int nCount[5] = {0, 0, 0, 0, 0}; // offsets -2 .. +2
    for (CTrackMeasureSlice* s : SlicesInRange(pTrack, m_start, m_end, false)) {
        if (const CEngraveNote* n = s->GetFirstNote()) {
            const int nOffset = n->GetPitch() - p;
            if (nOffset >= -2 && nOffset <= 2) {
                ++nCount[nOffset + 2];
            }
        }
    }
    const KEYSIG& key = pMeasure->GetConcertKey();
    const int nClef = pMeasure->GetClefAt(m_start.m_offset, true);
    // The accidental shown for a neighbour, from its spelling and how far its letter lies
    // from the principal's.
    auto shown = [&](int nPitch, bool bPreferFirst, bool bUp) {
        int nLetter = 0;
        int nAccidental = 0;
        bool bDiatonic = false;
        key.GetNoteSpelling(nPitch, bPreferFirst, false, nLetter, nAccidental, bDiatonic, 0);
        // A neighbour spelled on the adjacent letter needs a sign only when it is foreign to the
        // key.
        if (nLetter != nGivenLetter && AreAdjacentLetters(nLetter, nGivenLetter)) {
            return bDiatonic ? ACC_NONE : nAccidental;
        }
        int nStep = nStaffStep;
        int nRespelled = nAccidental;
        // The key put the neighbour on the principal's own letter, as with C sharp above C, so it
        // is respelled one letter onwards, as D flat.
        if (nLetter == nGivenLetter) {
            if (RespellNeighbour(nClef, bUp ? FALSE : TRUE, nStep, nRespelled)) {
                return nRespelled;
            }
        } else {
            // Here the letter lies too far away. Above E, a G flat starts two steps up (a smaller
            // staff step) and is respelled back down as F sharp.
            nStep = bUp ? nStaffStep - 2 : nStaffStep + 2;
            if (RespellNeighbour(nClef, bUp ? TRUE : FALSE, nStep, nRespelled)) {
                return nRespelled;
            }
        }
        return nAccidental;
    };
    // The pitch performed more often wins. On a tie, or when no such neighbour is performed, the
    // semitone is taken.
    const int u = nCount[4] > nCount[3] ? p + 2 : p + 1;
    const int nNewUpper = shown(u, true, true);
    int nNewLower = nLower;
    // A turn that has no lower accidental keeps it that way, whatever the performed lower notes
    // are.
    const bool bTurnWithoutLower = IsKindOf(RUNTIME_CLASS(CEngraveTurn)) && nLower == ACC_NONE;
    if (!bUpperOnly && !bTurnWithoutLower) {
        const int l = nCount[0] > nCount[1] ? p - 2 : p - 1;
        nNewLower = shown(l, false, false);
    }
    SetOrnamentAccidentals(pUndo, nNewUpper, nNewLower, FALSE);
    MarkMeasuresForEngraving();
}

} // namespace QV
