#include "engine/layout/SPELL.h"

#include "engine/engrave/spanners/Enspan.h"
#include "engine/layout/SPELLRTE.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/runtime/Engine.h"
#include "Undo/src/Undotrns.h"
#include "engine/engrave/Ennote.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <cmath>

namespace QV {

// clang-format off
const KeySpelling g_keySpellings[SPELLING_COUNT] = {
    {0, 6, ACC_SHARP},    // B sharp
    {0, 0, ACC_NATURAL},  // C
    {1, 0, ACC_SHARP},    // C sharp
    {1, 1, ACC_FLAT},     // D flat
    {2, 1, ACC_NATURAL},  // D
    {3, 1, ACC_SHARP},    // D sharp
    {3, 2, ACC_FLAT},     // E flat
    {4, 2, ACC_NATURAL},  // E
    {4, 3, ACC_FLAT},     // F flat
    {5, 2, ACC_SHARP},    // E sharp
    {5, 3, ACC_NATURAL},  // F
    {6, 3, ACC_SHARP},    // F sharp
    {6, 4, ACC_FLAT},     // G flat
    {7, 4, ACC_NATURAL},  // G
    {8, 4, ACC_SHARP},    // G sharp
    {8, 5, ACC_FLAT},     // A flat
    {9, 5, ACC_NATURAL},  // A
    {10, 5, ACC_SHARP},   // A sharp
    {10, 6, ACC_FLAT},    // B flat
    {11, 6, ACC_NATURAL}, // B
    {11, 0, ACC_FLAT},    // C flat
};

const int g_scaleStepSpelling[12][7] = {
    // C  D  E  F  G  A  B
    {3, 5, 0, 0, 0, 0, 1}, // 0
    {1, 4, 0, 0, 0, 0, 2}, // 1
    {2, 3, 0, 0, 0, 0, 0}, // 2
    {0, 1, 4, 0, 0, 0, 0}, // 3
    {0, 2, 3, 4, 0, 0, 0}, // 4
    {0, 0, 1, 3, 5, 0, 0}, // 5
    {0, 0, 2, 1, 4, 0, 0}, // 6
    {0, 0, 0, 2, 3, 5, 0}, // 7
    {0, 0, 0, 0, 1, 4, 0}, // 8
    {0, 0, 0, 0, 2, 3, 5}, // 9
    {0, 0, 0, 0, 0, 1, 4}, // 10
    {4, 0, 0, 0, 0, 2, 3}, // 11
};
// clang-format on

const int g_sharpKeyTonics[8] = {0, 7, 2, 9, 4, 11, 6, 1};
const int g_flatKeyTonics[8] = {0, 5, 10, 3, 8, 1, 6, 11};
const int g_sharpSideLetters[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
const int g_flatSideLetters[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 0};
const int g_sharpOrderPlaces[7] = {2, 4, 6, 1, 3, 5, 7};
const int g_flatOrderPlaces[7] = {6, 4, 2, 7, 5, 3, 1};

namespace {

// The key's accidental count (0..7) and kind, a count of 0 having no kind.
int KeyCount(const KEYSIG& key) {
    return key.m_nAccidentals < 0 ? 0 : (key.m_nAccidentals > 7 ? 7 : key.m_nAccidentals);
}
bool IsFlatKey(const KEYSIG& key) {
    return KeyCount(key) > 0 && key.m_nKind == ACC_FLAT;
}
bool IsSharpKey(const KEYSIG& key) {
    return KeyCount(key) > 0 && !IsFlatKey(key);
}

int TonicPitchClass(const KEYSIG& key) {
    return IsFlatKey(key) ? g_flatKeyTonics[KeyCount(key)] : g_sharpKeyTonics[KeyCount(key)];
}

int TonicLetter(const KEYSIG& key) {
    const int pc = TonicPitchClass(key);
    return IsFlatKey(key) ? g_flatSideLetters[pc] : g_sharpSideLetters[pc];
}

// An accidental a semitone higher or lower (of sharp, natural and flat, and the doubles
// they reach).
int RaiseAccidental(int nAccidental) {
    switch (nAccidental) {
    case ACC_DOUBLE_FLAT:
        return ACC_FLAT;
    case ACC_FLAT:
        return ACC_NATURAL;
    case ACC_NATURAL:
        return ACC_SHARP;
    default:
        return ACC_DOUBLE_SHARP;
    }
}
int LowerAccidental(int nAccidental) {
    switch (nAccidental) {
    case ACC_DOUBLE_SHARP:
        return ACC_SHARP;
    case ACC_SHARP:
        return ACC_NATURAL;
    case ACC_NATURAL:
        return ACC_FLAT;
    default:
        return ACC_DOUBLE_FLAT;
    }
}

// Semitones of an accidental kind, and the kind of a semitone count (0 when none).
int AccidentalSemitones(int nAccidental) {
    static constexpr int kSemitones[6] = {0, 1, 2, 0, -1, -2};
    return kSemitones[nAccidental];
}
int AccidentalOfSemitones(int n) {
    switch (n) {
    case 2:
        return ACC_DOUBLE_SHARP;
    case 1:
        return ACC_SHARP;
    case 0:
        return ACC_NATURAL;
    case -1:
        return ACC_FLAT;
    case -2:
        return ACC_DOUBLE_FLAT;
    default:
        return 0;
    }
}

int FloorMod7(int n) {
    return ((n % 7) + 7) % 7;
}

} // namespace

int GetKeyAccidentalOfLetter(const KEYSIG& key, int nLetter) {
    const int nCount = KeyCount(key);
    if (IsFlatKey(key)) {
        return g_flatOrderPlaces[nLetter] <= nCount ? ACC_FLAT : ACC_NATURAL;
    }
    if (IsSharpKey(key)) {
        return g_sharpOrderPlaces[nLetter] <= nCount ? ACC_SHARP : ACC_NATURAL;
    }
    return ACC_NATURAL;
}

BOOL RespellByLetter(int nClef, BOOL bDown, int& nStaffPosition, int& nAccidental) {
    static constexpr int kLetterSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
    if (!IsPlainAccidental(nAccidental)) {
        return FALSE;
    }
    const int nLetter = FloorMod7(GetStaffPositionForClef(nStaffPosition, nClef));
    const int nOther = bDown ? (nLetter + 6) % 7 : (nLetter + 1) % 7;
    // Down from a letter a whole tone above its neighbour the accidental rises by two
    // semitones, from a semitone above by one; up is the other way.
    const int nGap = bDown ? (kLetterSemitones[nLetter] - kLetterSemitones[nOther] + 12) % 12
                           : (kLetterSemitones[nOther] - kLetterSemitones[nLetter] + 12) % 12;
    const int nNew =
        AccidentalOfSemitones(AccidentalSemitones(nAccidental) + (bDown ? nGap : -nGap));
    if (nNew == 0) {
        return FALSE;
    }
    nAccidental = nNew;
    nStaffPosition += bDown ? 1 : -1;
    return TRUE;
}

namespace {

// The key-dependent values of the scale-step spelling, kept for the last key and clef.
struct ScaleStepCache {
    bool bValid = false;
    KEYSIG key;
    int nClef = 0;
    int nTonicLetter = 0;
    int nTonicPosition = 0;
};

const ScaleStepCache& GetScaleStepValues(const KEYSIG& key, int nClef) {
    // One per thread: the layout worker and the window spell at the same time.
    thread_local ScaleStepCache cache;
    if (!cache.bValid || cache.key != key || cache.nClef != nClef) {
        cache.bValid = true;
        cache.key = key;
        cache.nClef = nClef;
        cache.nTonicLetter = TonicLetter(key);
        cache.nTonicPosition =
            GetStaffLineForClef(static_cast<BYTE>(35 + cache.nTonicLetter), nClef);
    }
    return cache;
}

} // namespace

BOOL SpellScaleStep(int nPitch, int nScaleStep, const KEYSIG& key, int nClef, int& nAccidental,
                    int& nPosition) {
    const ScaleStepCache& values = GetScaleStepValues(key, nClef);
    const int nLetter = FloorMod7(values.nTonicLetter + nScaleStep);
    const int nSpelled = g_scaleStepSpelling[((nPitch % 12) + 12) % 12][nLetter];
    if (nSpelled == 0) {
        return FALSE;
    }
    int nNew = values.nTonicPosition - nScaleStep;
    while (nNew - nPosition > 3) {
        nNew -= 7;
    }
    while (nPosition - nNew > 3) {
        nNew += 7;
    }
    nAccidental = nSpelled;
    nPosition = nNew;
    return TRUE;
}

int GetScaleStepOfPosition(int nPosition, const KEYSIG& key, int nClef) {
    return (GetStaffPositionForClef(nPosition, nClef) - TonicLetter(key) + 7) % 7;
}

bool IsInRelativeMinor(const KEYSIG& key, const double (&weights)[12]) {
    // The probe-tone profiles of a major and a minor key, from the tonic up.
    static constexpr double kMajor[12] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                          2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
    static constexpr double kMinor[12] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                          2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
    double nTotal = 0;
    for (const double w : weights) {
        nTotal += w;
    }
    if (nTotal <= 0) {
        return false;
    }
    // Pearson's correlation of the weights with a profile set on a tonic.
    auto correlate = [&](const double(&profile)[12], int nTonic) {
        double pMean = 0;
        for (const double p : profile) {
            pMean += p / 12;
        }
        const double wMean = nTotal / 12;
        double nCross = 0;
        double nW = 0;
        double nP = 0;
        for (int pc = 0; pc < 12; ++pc) {
            const double w = weights[pc] - wMean;
            const double p = profile[(pc - nTonic + 12) % 12] - pMean;
            nCross += w * p;
            nW += w * w;
            nP += p * p;
        }
        return nW > 0 ? nCross / std::sqrt(nW * nP) : 0.0;
    };
    const int nTonic = TonicPitchClass(key);
    return correlate(kMinor, (nTonic + 9) % 12) > correlate(kMajor, nTonic);
}

// ---- The records

void CSpellingSliceList::SetKey(const KEYSIG& key, bool bMinor) {
    m_key = key;
    m_bMinor = bMinor;
    m_nTonicPitchClass = TonicPitchClass(key);
    m_nTonicLetter = TonicLetter(key);
    for (int s = 0; s < SPELLING_COUNT; ++s) {
        const KeySpelling& k = g_keySpellings[s];
        const int nLetter = (k.nLetterOffset + m_nTonicLetter) % 7;
        m_nLetters[s] = nLetter;
        const int nKey = GetKeyAccidentalOfLetter(key, nLetter);
        m_nAccidentals[s] = nKey == ACC_SHARP  ? RaiseAccidental(k.nBaseAccidental)
                            : nKey == ACC_FLAT ? LowerAccidental(k.nBaseAccidental)
                                               : k.nBaseAccidental;
    }
}

CSpellingSlice& CSpellingSliceList::AddSlice(const std::vector<int>& pitches, CChordCell* pCell,
                                             int nClef) {
    CSpellingSlice& s = m_slices.emplace_back();
    s.m_pCell = pCell;
    s.m_nClef = nClef;
    for (const int nPitch : pitches) {
        s.m_nPitchClasses |= 1 << ((nPitch - m_nTonicPitchClass + 12) % 12);
    }
    for (int pc = 0; pc < 12; ++pc) {
        s.m_nCount += (s.m_nPitchClasses >> pc) & 1;
    }
    return s;
}

void CSpellingSliceList::AddLookAhead() {
    m_bLookAhead = m_slices.size() >= 2 ? TRUE : FALSE;
    if (m_bLookAhead) {
        const CSpellingSlice copy = m_slices[m_slices.size() - 2];
        m_slices.push_back(copy);
    }
}

void CSpellingSliceList::MakeCandidates() {
    for (CSpellingSlice& s : m_slices) {
        if (s.m_nCount >= 3) {
            MatchSpellingTemplate(s);
            if (s.m_nResolved != s.m_nPitchClasses) {
                CompleteSpellings(s);
            }
        } else {
            CombineSpellings(s, s.m_nCount);
        }
        if (m_bMinor) {
            static constexpr int kRaised[4][2] = {
                {SP_DB, SP_CS}, {SP_EB, SP_DS}, {SP_GB, SP_FS}, {SP_AB, SP_GS}};
            for (int j = 0; j < s.m_nAlternativeCount; ++j) {
                for (const auto& [nFlat, nSharp] : kRaised) {
                    if ((s.m_nAlternatives[j] & (1 << nFlat)) != 0) {
                        s.m_nAlternatives[j] =
                            (s.m_nAlternatives[j] & ~(1 << nFlat)) | (1 << nSharp);
                    }
                }
            }
        }
    }
}

void CSpellingSliceList::ExpandCandidates() {
    for (CSpellingSlice& s : m_slices) {
        for (int j = 0; j < s.m_nAlternativeCount; ++j) {
            int n = 0;
            for (int sp = 0; sp < SPELLING_COUNT; ++sp) {
                if ((s.m_nAlternatives[j] & (1 << sp)) != 0 && n < 12) {
                    s.m_nLists[j][n++] = sp;
                }
            }
            s.m_nLists[j][n] = SP_END;
        }
    }
}

void CSpellingSliceList::Spell() {
    if (m_slices.empty()) {
        return;
    }
    MakeCandidates();
    ExpandCandidates();
    ScoreFirstSlice();
    ScoreTransitions();
    ScoreLastSlice();
    TraceBack();
}

void CSpellingSliceList::SpellPitch(int nWrittenPitch, int nCandidateSet, int& nAccidental,
                                    int& nDiatonicStep) const {
    const int pc = (nWrittenPitch - m_nTonicPitchClass + 12) % 12;
    const PitchClassSpellings& pair = g_pitchClassSpellings[pc];
    int nSpelling = pair.nFirst;
    if ((nCandidateSet & (1 << pair.nFirst)) == 0 && pair.nSecond != SP_END) {
        nSpelling = pair.nSecond;
    }
    nAccidental = m_nAccidentals[nSpelling];
    const int nLetter = m_nLetters[nSpelling];
    nDiatonicStep = (nWrittenPitch / 12) * 7 + nLetter;
    // A B sharp or B double sharp belongs to the octave below its pitch, a C flat or C
    // double flat to the one above.
    const int nPitchClass = nWrittenPitch % 12;
    if (nLetter == 6 && nPitchClass <= 1) {
        nDiatonicStep -= 7;
    } else if (nLetter == 0 && nPitchClass >= 10) {
        nDiatonicStep += 7;
    }
}

namespace {

// Calls f(chord, head) for every note head of every chord (not rest) of the cell.
template <class F> void ForEachNoteHead(CChordCell* pCell, F f) {
    if (pCell == nullptr) {
        return;
    }
    for (CChord* pChord : pCell->GetChords()) {
        if (pChord->IsRest()) {
            continue;
        }
        for (CNoteHead* pHead : pChord->GetNoteHeads()) {
            f(pChord, pHead);
        }
    }
}

// The diatonic step of a note head's staff position under the clef.
int StepOfHead(const CNoteHead* pHead, int nClef) {
    return GetStaffPositionForClef(pHead->m_nStaffStep, nClef);
}

// The note head an incoming tie comes from when its chord stands in an earlier measure.
const CNoteHead* TiedFromEarlierMeasure(const CNoteHead* pHead) {
    const CNoteHead* pFrom = pHead->GetTiedFromNoteHead();
    if (pFrom == nullptr || pFrom->GetChord() == nullptr || pHead->GetChord() == nullptr) {
        return nullptr;
    }
    return pFrom->GetChord()->GetMeasureNumber() < pHead->GetChord()->GetMeasureNumber() ? pFrom
                                                                                         : nullptr;
}

} // namespace

void CSpellingSlice::ApplySpelling(const CSpellingSliceList& list, int nCandidate) {
    ForEachNoteHead(m_pCell, [&](CChord*, CNoteHead* pHead) {
        int nAccidental = 0;
        int nStep = 0;
        list.SpellPitch(pHead->GetWrittenPitch(), m_nAlternatives[nCandidate], nAccidental, nStep);
        pHead->SetAccidental(nAccidental);
        pHead->m_nStaffStep = GetStaffLineForClef(static_cast<BYTE>(nStep), m_nClef);
    });
}

void CSpellingSliceList::Build(CMeasure* pMeasure, CEngraveSpanningObject*& pOctave) {
    m_slices.clear();
    m_bLookAhead = FALSE;
    const int nMeasure = pMeasure->GetMeasureNumber();
    // The measure's octave lines; the one carried in from the measure before
    // stands first when the measure's own first line does not begin at its start.
    std::vector<CEngraveOctave*> lines;
    if (CTrackMeasure* pTrackMeasure = pMeasure->GetTrackMeasure()) {
        for (CEngraveSpanningObject* p = pTrackMeasure->GetFirstSpanningObject(); p != nullptr;
             p = p->m_pNextObject) {
            if (p->IsKindOf(RUNTIME_CLASS(CEngraveOctave))) {
                lines.push_back(static_cast<CEngraveOctave*>(p));
            }
        }
    }
    // The measure keeps its spanning objects newest first; the lines are met in time order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const CEngraveOctave* a, const CEngraveOctave* b) {
                         return a->GetStartLocation() < b->GetStartLocation();
                     });
    const CLocation start(nMeasure, TIMEVALUE(0));
    auto* pCarried = pOctave != nullptr && pOctave->IsKindOf(RUNTIME_CLASS(CEngraveOctave))
                         ? static_cast<CEngraveOctave*>(pOctave)
                         : nullptr;
    if (pCarried != nullptr && !(!lines.empty() && lines.front()->GetStartLocation() == start)) {
        lines.insert(lines.begin(), pCarried);
    }
    size_t nNext = 0;
    CEngraveOctave* pLine = nullptr;
    if (!lines.empty()) {
        pLine = lines[nNext++];
    }
    for (CCell* pCell = pMeasure->GetFirstCell(CMeasure::kStaffRow); pCell != nullptr;
         pCell = pCell->m_pNextInRow) {
        if (!pCell->IsChordCell()) {
            continue;
        }
        auto* pChordCell = static_cast<CChordCell*>(pCell);
        const CLocation at(nMeasure, pCell->GetTime());
        while (pLine != nullptr && pLine->GetStartLocation() <= at && pLine->GetEnd() < at) {
            pLine = nNext < lines.size() ? lines[nNext++] : nullptr;
        }
        const bool bUnderLine =
            pLine != nullptr && pLine->GetStartLocation() <= at && at <= pLine->GetEnd();
        std::vector<int> pitches;
        ForEachNoteHead(pChordCell, [&](CChord*, CNoteHead* pHead) {
            if (bUnderLine) {
                pHead->m_nOctaveShift = pLine->GetTransposition();
            }
            pitches.push_back(pHead->GetWrittenPitch());
        });
        if (!pitches.empty()) {
            AddSlice(pitches, pChordCell, pMeasure->GetClefAt(pCell->GetTime(), true));
        }
    }
    pOctave = pLine;
    AddLookAhead();
}

void CSpellingSliceList::SetNoteAccidentals(BOOL bKeyAccidentalsOnce) {
    for (CSpellingSlice& s : m_slices) {
        ForEachNoteHead(s.m_pCell, [&](CChord* pChord, CNoteHead* pHead) {
            // A note tied from a note of the same clef keeps that note's spelling.
            const CNoteHead* pFrom = pHead->GetTiedFromNoteHead();
            if (pFrom != nullptr && pFrom->GetChord() != nullptr &&
                pFrom->GetChord()->m_nClef == pChord->m_nClef) {
                pHead->m_nStaffStep = pFrom->m_nStaffStep;
                pHead->SetAccidental(pFrom->GetAccidental());
            }
            // Against the key signature: the key's own accidental of the letter is implied.
            int nCode = pHead->GetAccidental();
            const int nKind = nCode % 8;
            if (IsPlainAccidental(nCode) &&
                nKind == GetKeyAccidentalOfLetter(m_key,
                                                  FloorMod7(StepOfHead(pHead, pChord->m_nClef)))) {
                nCode = nKind + 16;
            }
            if (bKeyAccidentalsOnce && IsAccidentalVariant16(nCode) && nKind != ACC_NATURAL) {
                nCode = nKind + 24;
            }
            if (IsPlainAccidental(nKind)) {
                if (pHead->GetIncomingTie() != nullptr) {
                    nCode = nKind + 16;
                } else if (pHead->IsCautionaryAccidental()) {
                    nCode = nKind + 8;
                }
            }
            pHead->SetAccidental(nCode);
        });
    }
}

void CSpellingSliceList::SetMeasureAccidentals(BOOL bEasyNotesAccidentals) {
    CMeasureAccidentalState state(m_key);
    for (CSpellingSlice& s : m_slices) {
        ForEachNoteHead(s.m_pCell, [&](CChord*, CNoteHead* pHead) {
            const int nStep = StepOfHead(pHead, s.m_nClef);
            if (bEasyNotesAccidentals) {
                pHead->SetAccidental(state.TakeEasyNotes(nStep, pHead->GetAccidental()));
                return;
            }
            const CNoteHead* pFrom = TiedFromEarlierMeasure(pHead);
            const bool bTiedOver = pFrom != nullptr && pFrom->m_nStaffStep == pHead->m_nStaffStep;
            pHead->SetAccidental(state.Take(nStep, pHead->GetAccidental(), bTiedOver));
        });
    }
}

namespace {

struct PitchClassWeights {
    double w[12]{};
};

// The pitch classes sounding in the measure and the measures either side of it, on every
// staff of the score (drums aside) whose measure shows the same key, each note head
// weighted by its chord's length (a quarter before chord lengths are set).
PitchClassWeights WeightsAround(CScore* pScore, int nMeasure, const KEYSIG& key) {
    PitchClassWeights weights;
    CSong* pSong = pScore->GetSong();
    CTrackList* pList = pSong != nullptr ? pSong->GetTrackList() : nullptr;
    POSITION pos = nullptr;
    for (CTrack* pTrack = pList != nullptr ? pList->GetFirstTrack(pos) : nullptr; pTrack != nullptr;
         pTrack = pList->GetNextTrack(pos)) {
        if (pTrack->IsConductor() || pTrack->IsDrum()) {
            continue;
        }
        for (int m = nMeasure - 1; m <= nMeasure + 1; ++m) {
            CStaff* pStaff = nullptr;
            CMeasure* pMeasure = nullptr;
            if (m < 0 || !pScore->FindStaffAndMeasure(pTrack, m, &pStaff, &pMeasure) ||
                pMeasure == nullptr || pMeasure->GetKeySignature() != key) {
                continue;
            }
            for (CCell* pCell = pMeasure->GetFirstCell(CMeasure::kStaffRow); pCell != nullptr;
                 pCell = pCell->m_pNextInRow) {
                if (pCell->IsChordCell()) {
                    ForEachNoteHead(static_cast<CChordCell*>(pCell),
                                    [&](CChord* pChord, CNoteHead* pHead) {
                                        const int nLength = pChord->GetDurationTicks();
                                        weights.w[((pHead->GetWrittenPitch() % 12) + 12) % 12] +=
                                            nLength > 0 ? nLength : 480;
                                    });
                }
            }
        }
    }
    return weights;
}

} // namespace

void ApplyUserSpelling(CNoteHead* pHead, CUndoManager* pUndo, const KEYSIG& key, int nClef,
                       BOOL bClearUnusable) {
    const CNoteHead* pFrom = pHead->GetTiedFromNoteHead();
    if (pFrom != nullptr && pFrom->GetChord() != nullptr && pHead->GetChord() != nullptr &&
        pFrom->GetChord()->m_nClef == pHead->GetChord()->m_nClef) {
        pHead->m_nStaffStep = pFrom->m_nStaffStep;
        pHead->SetAccidental(pFrom->GetAccidental());
        return;
    }
    int nSpelling = 0;
    BOOL bFixed = FALSE;
    if (!pHead->GetSpelling(&nSpelling, &bFixed)) {
        return;
    }
    int nPosition = pHead->m_nStaffStep;
    int nAccidental = pHead->GetAccidental();
    BOOL bTaken = FALSE;
    if (bFixed) {
        bTaken = SpellScaleStep(pHead->GetWrittenPitch(), FloorMod7(nSpelling), key, nClef,
                                nAccidental, nPosition) &&
                 nAccidental != pHead->GetAccidental();
    } else if (nSpelling != 0) {
        bTaken = CNoteHead::RespellEnharmonic(pHead->GetPitch(), nSpelling, &nPosition,
                                              &nAccidental) &&
                 nAccidental != pHead->GetAccidental();
    } else {
        return;
    }
    if (bTaken) {
        pHead->m_nStaffStep = nPosition;
        pHead->SetAccidental(nAccidental);
        return;
    }
    // The record changes only inside an undoable change, so that an undo gives the song's
    // bytes back.
    CEngraveNote* pNote = pHead->GetEngraveNote();
    if ((bFixed || bClearUnusable) && pNote != nullptr && pUndo != nullptr &&
        pUndo->IsRecording()) {
        pNote->ClearSpelling(pUndo, true);
    }
}

void SpellMeasure(CUndoManager* pUndo, CScore* pScore, CStaffArrangement* pArrangement,
                  CTrack* pTrack, int nMeasure, CEngraveSpanningObject*& pOctave,
                  CEngravingFilter* /*pFilter*/) {
    const CStaffDescription* pStaff =
        pArrangement != nullptr ? pArrangement->FindStaffOfTrack(pTrack) : nullptr;
    if (pStaff == nullptr || pStaff->IsHidden() || pScore == nullptr) {
        return;
    }
    CStaff* pNotationStaff = nullptr;
    CMeasure* pMeasure = nullptr;
    if (!pScore->FindStaffAndMeasure(pTrack, nMeasure, &pNotationStaff, &pMeasure) ||
        pMeasure == nullptr) {
        return;
    }
    CSpellingSliceList list;
    // A drum staff never shows a key signature, so its notes take their staff positions as
    // in a key without accidentals.
    if (pTrack->IsDrum()) {
        list.SetKey(KEYSIG(0, ACC_NONE));
    } else {
        const KEYSIG key = pMeasure->GetKeySignature();
        list.SetKey(key, IsInRelativeMinor(key, WeightsAround(pScore, nMeasure, key).w));
    }
    list.Build(pMeasure, pOctave);
    if (list.m_slices.empty()) {
        return;
    }
    list.Spell();
    for (CSpellingSlice& slice : list.m_slices) {
        ForEachNoteHead(slice.m_pCell, [&](CChord* pChord, CNoteHead* pHead) {
            ApplyUserSpelling(pHead, pUndo, list.GetKey(), pChord->m_nClef, TRUE);
        });
    }
    // The engraving filter has no option yet that asks for the key's accidentals once.
    list.SetNoteAccidentals(FALSE);
    list.SetMeasureAccidentals(pStaff->GetEasyNotesOption2() != 0 ? TRUE : FALSE);
    // A drum note names a sound, not a pitch to read: its head shows no accidental.
    if (pTrack->IsDrum()) {
        for (CSpellingSlice& slice : list.m_slices) {
            ForEachNoteHead(slice.m_pCell,
                            [](CChord*, CNoteHead* pHead) { pHead->SetAccidental(kAccNone); });
        }
    }
}

// ---- The accidentals through the measure

CMeasureAccidentalState::CMeasureAccidentalState(const KEYSIG& key) : m_key(key) {
    for (int nStep = 0; nStep < 76; ++nStep) {
        m_nState[nStep] = GetKeyAccidentalOfLetter(key, nStep % 7);
    }
}

int CMeasureAccidentalState::Take(int nStep, int nCode, bool bTiedOver) {
    if (nStep < 0 || nStep >= 76) {
        return ACC_NONE;
    }
    const int nKind = nCode % 8;
    int& nState = m_nState[nStep];
    if (bTiedOver && nKind >= 1 && nKind <= 5) {
        nState = nKind + 32;
        return nState;
    }
    if (IsAccidentalVariant24Or32(nCode) || IsAccidentalVariant8(nCode)) {
        nState = nKind;
        return nCode;
    }
    if (!IsPlainAccidental(nCode) && !IsAccidentalVariant16(nCode)) {
        return nCode;
    }
    if (nKind != nState % 8) {
        nState = nKind;
        return nKind;
    }
    if (IsAccidentalVariant32(nState)) {
        // The accidental that a tie carried over the barline holds for the tied note only:
        // the next note of the step shows its own unless the key gives it.
        if (GetKeyAccidentalOfLetter(m_key, nStep % 7) == nKind) {
            nState = nKind + 16;
            return nKind + 16;
        }
        nState = nKind;
        return nKind;
    }
    return nKind + 16;
}

int CMeasureAccidentalState::TakeEasyNotes(int nStep, int nCode) const {
    if (nStep < 0 || nStep >= 76) {
        return ACC_NONE;
    }
    const int nKind = nCode % 8;
    if ((IsPlainAccidental(nCode) || IsAccidentalVariant16(nCode)) &&
        nKind == GetKeyAccidentalOfLetter(m_key, nStep % 7)) {
        return nKind == ACC_NATURAL ? ACC_NONE : nKind + 8;
    }
    return nCode;
}

} // namespace QV
