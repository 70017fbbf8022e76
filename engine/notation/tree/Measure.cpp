/*
 * Holds what one staff shows in one measure and converts between time, pitch and x there. Cells
 * stand in chains by row, sorted by time; their slices own them, while beams, ties, tuplets and
 * free texts belong to the measure. Clef and key are read from the song through the track measure,
 * and horizontal places from the system's column with the same number, with defaults when either
 * is absent. The later methods compare a measure with the one before it to decide which signatures
 * show, rebuild those cells, and replace measures whose song data needs engraving again.
 */
#include "engine/notation/tree/Measure.h"

#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/TUPLET.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <cstdlib>

namespace QV {

IMPLEMENT_DYNAMIC(CMeasure, CNotation)

namespace {

// Pitches of the step classes 0..6 below the top line, per clef.
struct ClefPitches {
    int nClef;
    // Index 0 is the top line and each further entry is one staff step lower, so treble starts at
    // 77 and has 71 on its middle line.
    int pitches[7];
};
constexpr ClefPitches kClefPitches[] = {
    {CLEF_TREBLE, {77, 76, 74, 72, 71, 69, 67}},
    {CLEF_TREBLE_8VA, {89, 88, 86, 84, 83, 81, 79}},
    {CLEF_TREBLE_8VB, {65, 64, 62, 60, 59, 57, 55}},
    {CLEF_BASS, {57, 55, 53, 52, 50, 48, 47}},
    {CLEF_TENOR, {64, 62, 60, 59, 57, 55, 53}},
    {CLEF_ALTO, {67, 65, 64, 62, 60, 59, 57}},
};

// The step classes of a key signature's accidentals in writing order, per clef family.
struct KeyStepClasses {
    // A class is the staff step modulo 7, counted down from the top line. In treble the first
    // sharp stands on class 0 (the F at 77) and the first flat on class 4 (the B at 71). Each
    // flats row is its sharps row reversed.
    int nClef;
    int sharps[7];
    int flats[7];
};
constexpr KeyStepClasses kKeyStepClasses[] = {
    {CLEF_TREBLE, {0, 3, 6, 2, 5, 1, 4}, {4, 1, 5, 2, 6, 3, 0}},
    {CLEF_BASS, {2, 5, 1, 4, 0, 3, 6}, {6, 3, 0, 4, 1, 5, 2}},
    {CLEF_TENOR, {6, 2, 5, 1, 4, 0, 3}, {3, 0, 4, 1, 5, 2, 6}},
    {CLEF_ALTO, {1, 4, 0, 3, 6, 2, 5}, {5, 2, 6, 3, 0, 4, 1}},
};

// C++ division rounds toward zero, but steps above the top line are negative and must fall into
// the octave above: -1 divided by 7 has to give -1 with remainder 6, not 0 with remainder -1.
int FloorDiv(int a, int b) {
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

int FloorMod(int a, int b) {
    return a - FloorDiv(a, b) * b;
}

const KeyStepClasses& KeyClassesForClef(int nClef) {
    // The octave clefs write their accidentals where treble does. A clef absent from the table
    // falls back to the first entry, treble.
    const int nFamily =
        (nClef == CLEF_TREBLE_8VA || nClef == CLEF_TREBLE_8VB) ? CLEF_TREBLE : nClef;
    for (const KeyStepClasses& k : kKeyStepClasses) {
        if (k.nClef == nFamily) {
            return k;
        }
    }
    return kKeyStepClasses[0];
}

// A collapsed run of whole-measure rests that a column belongs to: [first, first + count).
bool GetCollapsedRun(const CVerticalMeasure* pColumn, CScore* pScore, int& nFirst, int& nCount) {
    return pColumn != nullptr && pColumn->GetCollapseInfo(nFirst, nCount, pScore);
}

// The track's own conductor comes first; the score's is used when there is no track or the track
// has none.
CConductor* ConductorOf(const CNotation* pObject, const CTrack* pTrack) {
    if (pTrack != nullptr && pTrack->GetConductor() != nullptr) {
        return pTrack->GetConductor();
    }
    CScore* pScore = pObject->GetScore();
    return pScore != nullptr ? pScore->GetConductor() : nullptr;
}

CNoteHead* FindNoteHeadOnStep(const CChordCell* pCell, int nStep) {
    for (CChord* pChord : pCell->GetChords()) {
        for (CNoteHead* pHead : pChord->GetNoteHeads()) {
            if (pHead->m_nStaffStep == nStep) {
                return pHead;
            }
        }
    }
    return nullptr;
}

} // namespace

// Takes the pitch of the step's class, moves it by whole octaves and then applies the key. In
// treble, step -1 has class 6 and octave -1, so 67 + 12 = 79; step 7 gives 77 - 12 = 65. With one
// sharp in the key, step 0 gives 78 and reports the sharp.
int PitchOfStaffPosition(int nClef, int nAccidentals, int nKind, int nStep, int* pAccidental) {
    if (pAccidental != nullptr) {
        *pAccidental = ACC_NONE;
    }
    // Without a pitched clef each step gives the same pitch, and the key is not applied.
    if (nClef == CLEF_NONE || nClef == CLEF_PERCUSSION) {
        return 60;
    }
    const ClefPitches* pTable = nullptr;
    for (const ClefPitches& c : kClefPitches) {
        if (c.nClef == nClef) {
            pTable = &c;
        }
    }
    QV_ASSERT(pTable != nullptr);
    const int nClass = FloorMod(nStep, 7);
    int nPitch = pTable->pitches[nClass] - 12 * FloorDiv(nStep, 7);
    const KeyStepClasses& k = KeyClassesForClef(nClef);
    // Any kind other than sharp selects the flats; with no accidentals the loop does not run, so
    // the kind then has no effect.
    const int* pOrder = nKind == ACC_SHARP ? k.sharps : k.flats;
    const int n = std::clamp(nAccidentals, 0, 7);
    for (int i = 0; i < n; ++i) {
        if (pOrder[i] == nClass) {
            nPitch += nKind == ACC_SHARP ? 1 : -1;
            if (pAccidental != nullptr) {
                *pAccidental = nKind;
            }
            break;
        }
    }
    return std::clamp(nPitch, 0, 127);
}

CMeasure::CMeasure(CStaff* pStaff, int nMeasure) : m_pStaff(pStaff), m_nMeasure(nMeasure) {}

CMeasure::~CMeasure() {
    // The cells belong to their slices; the beams and ties to the measure.
    for (CTie* p : m_ties) {
        delete p;
    }
    for (CBeam* p : m_beams) {
        delete p;
    }
    // The list is emptied before the texts are deleted, so that a call back into RemoveFreeText
    // could not disturb the walk.
    const std::vector<CNotation*> texts = m_freeTexts;
    m_freeTexts.clear();
    for (CNotation* p : texts) {
        p->Delete(FALSE, TRUE, FALSE, FALSE);
    }
    delete m_pTuplets;
    // The cells outlive the measure, so their links to it are cut. The next cell is read first
    // because ForgetMeasure clears the chain pointer.
    for (CCell*& p : m_rows) {
        for (CCell* c = p; c != nullptr;) {
            CCell* pNext = c->m_pNextInRow;
            c->ForgetMeasure();
            c = pNext;
        }
        p = nullptr;
    }
}

CNotation* CMeasure::GetParent() const {
    return m_pStaff;
}

CTrack* CMeasure::GetStaffContext() const {
    return m_pStaff != nullptr ? m_pStaff->GetTrack() : nullptr;
}

CSystem* CMeasure::GetSystem() const {
    return m_pStaff != nullptr ? m_pStaff->GetSystem() : nullptr;
}

CVerticalMeasure* CMeasure::GetVerticalMeasure() const {
    CSystem* pSystem = GetSystem();
    return pSystem != nullptr ? pSystem->GetVerticalMeasure(m_nMeasure) : nullptr;
}

// The measure starts at its column's left x and shares the y of its staff.
POINT CMeasure::GetOffset() const {
    CVerticalMeasure* p = GetVerticalMeasure();
    return POINT{p != nullptr ? p->GetLeftX() : 0, 0};
}

RECT CMeasure::GetLocalRect(CDurevaDC*, BOOL) const {
    CVerticalMeasure* p = GetVerticalMeasure();
    // The height of 256 equals eight staff positions of 32 units, the spacing the location finder
    // uses.
    return RECT{0, 0, p != nullptr ? p->m_nWidth : 0, 256};
}

namespace {

// Visits the objects of a list from its head (or its tail); FALSE when a step stops.
template <class T>
BOOL VisitList(CListDescendentInfo* pInfo, const std::vector<T*>& list, bool bFromTail) {
    // The walk runs over a copy, so a visitor may add or remove objects of the list meanwhile.
    const std::vector<T*> copy = list;
    const size_t n = copy.size();
    for (size_t i = 0; i < n; ++i) {
        if (!pInfo->Visit(copy[bFromTail ? n - 1 - i : i])) {
            return FALSE;
        }
    }
    return TRUE;
}

} // namespace

BOOL CMeasure::VisitRows(CListDescendentInfo* pInfo) {
    if (pInfo->m_bThroughSlices) {
        return TRUE; // the cells are met through the slices
    }
    for (CCell* pRow : m_rows) {
        for (CCell* p = pRow; p != nullptr;) {
            // Read before the visit, since the visitor may unlink or delete the cell.
            CCell* pNext = p->m_pNextInRow;
            if (!pInfo->Visit(p)) {
                return FALSE;
            }
            p = pNext;
        }
    }
    return TRUE;
}

// Backward order takes each list from its tail and the rows last, but it is not an exact mirror:
// cells within the rows still run from the head, and free texts come just before the rows. The
// flag for skipping attached objects is read in the forward direction only.
BOOL CMeasure::ListDescendents(CListDescendentInfo* pInfo) {
    static const std::vector<CTuplet*> kNoTuplets;
    const std::vector<CTuplet*>& tuplets =
        m_pTuplets != nullptr ? m_pTuplets->GetTuplets() : kNoTuplets;
    if (pInfo->m_bForward) {
        if (pInfo->m_bSkipAttached) {
            return VisitList(pInfo, m_freeTexts, false);
        }
        return VisitRows(pInfo) && VisitList(pInfo, m_beams, false) &&
               VisitList(pInfo, m_ties, false) && VisitList(pInfo, tuplets, false) &&
               VisitList(pInfo, m_freeTexts, false);
    }
    return VisitList(pInfo, tuplets, true) && VisitList(pInfo, m_ties, true) &&
           VisitList(pInfo, m_beams, true) && VisitList(pInfo, m_freeTexts, true) &&
           VisitRows(pInfo);
}

void CMeasure::Delete(BOOL, BOOL bDeleteChildren, BOOL, BOOL) {
    // With the links cleared first, the destructor finds no children to delete or unlink.
    if (!bDeleteChildren) {
        ClearChildLinks();
    }
    delete this;
}

// Drops the pointers without deleting anything, so whoever calls this must already have the
// children in hand.
void CMeasure::ClearChildLinks() {
    std::fill(std::begin(m_rows), std::end(m_rows), nullptr);
    m_ties.clear();
    m_beams.clear();
    m_freeTexts.clear();
    m_pTuplets = nullptr;
}

CNotationPtr* CMeasure::CreateNotationPtr() {
    return new CMeasurePtr(this);
}

// ---- Rows of cells

void CMeasure::AddCell(CCell* pCell) {
    // Keeps the row sorted by time, which other methods rely on when they stop early or take the
    // last match. A cell with the same time as one already there goes in front of it. Walking with
    // a pointer to the link makes the head and the middle of the chain the same case.
    const int nRow = pCell->GetRow();
    CCell** pp = &m_rows[nRow];
    while (*pp != nullptr && (*pp)->GetTime() < pCell->GetTime()) {
        pp = &(*pp)->m_pNextInRow;
    }
    pCell->m_pNextInRow = *pp;
    *pp = pCell;
}

void CMeasure::RemoveCell(CCell* pCell) {
    // The row is asked for again here, so a cell must not change its row while it is chained;
    // otherwise it is not found and the assert stops.
    CCell** pp = &m_rows[pCell->GetRow()];
    while (*pp != nullptr && *pp != pCell) {
        pp = &(*pp)->m_pNextInRow;
    }
    QV_ASSERT(*pp == pCell);
    *pp = pCell->m_pNextInRow;
    pCell->m_pNextInRow = nullptr;
}

CCell* CMeasure::FindCellAtTime(int nRow, const TIMEVALUE& time,
                                const CRuntimeClass* pClass) const {
    // Row 1 stands for a search from row 1 through the last row; any other number searches that
    // row alone.
    const int nLast = nRow == 1 ? kRowCount - 1 : nRow;
    for (int r = nRow; r <= nLast; ++r) {
        for (CCell* p = m_rows[r]; p != nullptr; p = p->m_pNextInRow) {
            if (p->GetTime() == time && (pClass == nullptr || p->IsKindOf(pClass))) {
                return p;
            }
        }
    }
    return nullptr;
}

CClef* CMeasure::FindStartClef() const {
    // The opening clef carries the start sentinel time with the clef's own order, which places it
    // before the first beat.
    const TIMEVALUE start(TIMEVALUE::kStartSentinel, CClef::kStartOrder, 0, false);
    for (CCell* p = m_rows[kStaffRow]; p != nullptr; p = p->m_pNextInRow) {
        // The chain is sorted, so no start clef can follow a cell later than zero.
        if (g_tvZero < p->GetTime()) {
            break;
        }
        if (p->GetTime() == start && p->IsKindOf(RUNTIME_CLASS(CClef))) {
            return static_cast<CClef*>(p);
        }
    }
    return nullptr;
}

CCell* CMeasure::FindRowTenCellAt(int nNumerator, int nDenominator) const {
    // The time carries the grace value of a clef change, so an ordinary chord at the same fraction
    // does not compare equal by accident.
    const TIMEVALUE time(nNumerator, nDenominator, CClef::kChangeGrace, false);
    for (CCell* p = m_rows[kStaffRow]; p != nullptr; p = p->m_pNextInRow) {
        if (p->GetTime() == time) {
            return p;
        }
    }
    return nullptr;
}

CKeySig* CMeasure::FindKeySigCell() const {
    for (CCell* p = m_rows[kStaffRow]; p != nullptr; p = p->m_pNextInRow) {
        if (p->IsExactly(RUNTIME_CLASS(CKeySig))) {
            return static_cast<CKeySig*>(p);
        }
    }
    return nullptr;
}

CMeter* CMeasure::FindMeterCell() const {
    for (CCell* p = m_rows[kStaffRow]; p != nullptr; p = p->m_pNextInRow) {
        if (p->IsExactly(RUNTIME_CLASS(CMeter))) {
            return static_cast<CMeter*>(p);
        }
    }
    return nullptr;
}

// Rests stand in chord cells as well, so a chord cell counts only if one of its chords has note
// heads.
BOOL CMeasure::HasNoteChords() const {
    for (CCell* p = m_rows[kStaffRow]; p != nullptr; p = p->m_pNextInRow) {
        if (!p->IsChordCell()) {
            continue;
        }
        for (CChord* pChord : static_cast<CChordCell*>(p)->GetChords()) {
            if (pChord->HasNoteHeads()) {
                return TRUE;
            }
        }
    }
    return FALSE;
}

// Signatures and rests do not count as content: a measure with a clef and a whole-measure rest is
// still empty.
BOOL CMeasure::IsEmpty() const {
    return !HasLyrics() && !HasNoteChords();
}

// List and back link are set together, and RemoveTie clears both; keep them in step.
void CMeasure::AddTie(CTie* pTie) {
    m_ties.push_back(pTie);
    pTie->SetListingMeasure(this);
}

void CMeasure::RemoveTie(CTie* pTie) {
    auto it = std::find(m_ties.begin(), m_ties.end(), pTie);
    QV_ASSERT(it != m_ties.end());
    m_ties.erase(it);
    pTie->SetListingMeasure(nullptr);
}

// Unlike RemoveTie, this accepts an object that is not listed and then does nothing.
void CMeasure::RemoveFreeText(CNotation* pText) {
    m_freeTexts.erase(std::remove(m_freeTexts.begin(), m_freeTexts.end(), pText),
                      m_freeTexts.end());
}

CNotation* CMeasure::FindFreeTextOfEngrave(const CEngrave* pEngrave) const {
    for (CNotation* p : m_freeTexts) {
        if (p->GetEngrave() == pEngrave) {
            return p;
        }
    }
    return nullptr;
}

void CMeasure::RemoveBeam(CBeam* pBeam) {
    m_beams.erase(std::remove(m_beams.begin(), m_beams.end(), pBeam), m_beams.end());
}

void CMeasure::AddTuplet(CTuplet* pTuplet) {
    // The list object is created with the first tuplet; a null pointer means that there are none.
    if (m_pTuplets == nullptr) {
        m_pTuplets = new CTupletList;
    }
    m_pTuplets->Add(pTuplet);
}

void CMeasure::LayoutBeams(CDurevaDC* pDC) {
    for (CBeam* p : m_beams) {
        p->ComputeGeometry(pDC);
    }
}

// Empties the measure but keeps the object itself and its free texts.
void CMeasure::DeleteNotation() {
    delete m_pTuplets;
    m_pTuplets = nullptr;
    for (CCell*& pRow : m_rows) {
        // Deleting with detach makes each cell unlink itself through RemoveCell, which moves the
        // head to the next cell. The loop ends only because of that.
        while (pRow != nullptr) {
            pRow->Delete(TRUE, TRUE, FALSE, TRUE);
        }
    }
    // The list is moved out before its ties are deleted, so the member is already empty while they
    // go. The beams below are handled alike.
    const std::vector<CTie*> ties = std::move(m_ties);
    m_ties.clear();
    for (CTie* p : ties) {
        delete p;
    }
    const std::vector<CBeam*> beams = std::move(m_beams);
    m_beams.clear();
    for (CBeam* p : beams) {
        delete p;
    }
}

// ---- Musical context

CTrackMeasure* CMeasure::GetTrackMeasure() const {
    // Looked up on each call rather than stored, so clef and key follow changes in the song.
    CTrack* pTrack = GetStaffContext();
    return pTrack != nullptr ? pTrack->GetMeasure(m_nMeasure, nullptr, false) : nullptr;
}

int CMeasure::GetClef() const {
    CTrackMeasure* p = GetTrackMeasure();
    return p != nullptr ? p->GetClef() : CLEF_TREBLE;
}

int CMeasure::GetClefAt(const TIMEVALUE& time, bool bOrBefore) const {
    CTrackMeasure* p = GetTrackMeasure();
    return p != nullptr ? p->GetClefAt(time, bOrBefore) : CLEF_TREBLE;
}

int CMeasure::GetClefAtEnd() const {
    CTrackMeasure* p = GetTrackMeasure();
    return p != nullptr ? p->GetClefAtEnd() : CLEF_TREBLE;
}

KEYSIG CMeasure::GetKeySignature() const {
    CTrackMeasure* p = GetTrackMeasure();
    if (p == nullptr) {
        return KEYSIG(0, ACC_NONE);
    }
    CScore* pScore = GetScore();
    // A nonzero arrangement value selects the written, transposed key; zero selects the concert
    // key. GetPreviousKeySignature must follow the same choice, or comparing the two would report
    // false key changes.
    const bool bWritten = pScore != nullptr && pScore->GetArrangementValue() != 0;
    return bWritten ? p->GetWrittenKey() : p->GetConcertKey();
}

KEYSIG CMeasure::GetPreviousKeySignature() const {
    CTrackMeasure* p = GetTrackMeasure();
    KEYSIG key(0, ACC_NONE);
    if (p != nullptr) {
        CScore* pScore = GetScore();
        // The flag asks for the concert key, so it is the negation of the written-key test above.
        p->GetPreviousKey(key, !(pScore != nullptr && pScore->GetArrangementValue() != 0));
    }
    return key;
}

METER CMeasure::GetMeter() const {
    if (CVerticalMeasure* p = GetVerticalMeasure()) {
        return p->m_meter;
    }
    return METER();
}

METER CMeasure::GetBeamMeter() const {
    if (CVerticalMeasure* p = GetVerticalMeasure()) {
        return p->m_beamGrouping;
    }
    return METER();
}

int CMeasure::GetStartX() const {
    CVerticalMeasure* p = GetVerticalMeasure();
    return p != nullptr ? p->GetLeftX() : 0;
}

int CMeasure::GetEndX() const {
    CVerticalMeasure* p = GetVerticalMeasure();
    return p != nullptr ? p->GetRightX() : 0;
}

int CMeasure::GetOctaveShiftAt(const TIMEVALUE& time) const {
    CTrack* pTrack = GetStaffContext();
    if (pTrack == nullptr) {
        return 0;
    }
    // The grace part is dropped so that grace notes take the shift of the beat they belong to.
    const CLocation here(m_nMeasure, time.WithoutGrace());
    // A shift may begin many measures earlier and still cover this point, so the search goes back
    // as far as measure 0. The first match wins, which is the one starting in the nearest measure,
    // and both ends of the span count as inside.
    for (int m = m_nMeasure; m >= 0; --m) {
        CTrackMeasure* pTM =
            m == m_nMeasure ? GetTrackMeasure() : pTrack->GetMeasure(m, nullptr, false);
        if (pTM == nullptr) {
            continue;
        }
        for (CEngraveSpanningObject* p = pTM->GetFirstSpanningObject(); p != nullptr;
             p = p->m_pNextObject) {
            if (!p->IsKindOf(RUNTIME_CLASS(CEngraveOctave))) {
                continue;
            }
            if (p->GetStartLocation() <= here && here <= p->GetEnd()) {
                return static_cast<CEngraveOctave*>(p)->GetTransposition();
            }
        }
    }
    return 0;
}

BOOL CMeasure::IsFirstInSystem() const {
    CSystem* pSystem = GetSystem();
    return pSystem != nullptr && pSystem->GetFirstMeasure() == m_nMeasure;
}

bool CMeasure::IsTrackDrum() const {
    CTrack* pTrack = GetStaffContext();
    return pTrack != nullptr && pTrack->IsDrum();
}

// ---- Pitches and staff steps

int CMeasure::GetPitchAtStaffPosition(const TIMEVALUE& time, int nStep, bool bOtherOctaves) const {
    // Drum tracks with staff type 1 have a single display pitch, whatever the step.
    CTrack* pTrack = GetStaffContext();
    if (pTrack != nullptr && pTrack->IsDrum() && pTrack->GetStaffType() == 1) {
        return pTrack->GetDisplayPitch();
    }
    // First works out the pitch from clef, key and octave shift alone. An earlier note on the same
    // step in this measure then overrides it, so that its accidental carries on to the new note.
    // The track's transposition is added at the end in both cases.
    const int nClef = GetClefAt(time, true);
    const KEYSIG key = GetKeySignature();
    const int nShift = GetOctaveShiftAt(time);
    BYTE p = static_cast<BYTE>(
        PitchOfStaffPosition(nClef, key.m_nAccidentals, key.m_nKind, nStep, nullptr) - nShift);
    const int t = pTrack != nullptr ? pTrack->GetTransposition() : 0;

    // Steps count downwards, so a head at -7 is an octave higher and needs -12 to come back. The
    // two arrays must stay paired by index.
    static constexpr int kSteps[] = {0, -7, 7, -14, 14};
    static constexpr int kCorrections[] = {0, -12, 12, -24, 24};
    int nClefHere = GetClef();
    bool bCandidate = false;
    BYTE candidate = 0;
    // The row runs in time order and each match replaces the one before, so the last earlier note
    // decides.
    for (CCell* pCell = m_rows[kStaffRow]; pCell != nullptr && pCell->GetTime() < time;
         pCell = pCell->m_pNextInRow) {
        if (pCell->IsKindOf(RUNTIME_CLASS(CClef))) {
            nClefHere = static_cast<CClef*>(pCell)->GetClefKind();
            continue;
        }
        // The same step means another pitch under another clef, so chords count only while the
        // clef in force equals the one at the target time.
        if (nClefHere != nClef || !pCell->IsChordCell()) {
            continue;
        }
        auto* pChordCell = static_cast<CChordCell*>(pCell);
        for (int i = 0; i < (bOtherOctaves ? 5 : 1); ++i) {
            CNoteHead* pHead = FindNoteHeadOnStep(pChordCell, nStep + kSteps[i]);
            if (pHead == nullptr) {
                continue;
            }
            // A head on the same step under a different octave shift sounds in another octave; the
            // chord is then passed over without trying its other octaves.
            if (i == 0 && GetOctaveShiftAt(pCell->GetTime()) != nShift) {
                break;
            }
            // The transposition is taken off here because the last line adds it again. A head of
            // pitch 66 found seven steps lower thus ends as 66 + 12 = 78. Both conversions to a
            // byte wrap modulo 256, so a value that dips below zero in between still comes out
            // right.
            candidate = static_cast<BYTE>(kCorrections[i] - t + pHead->GetPitch());
            bCandidate = true;
            break;
        }
    }
    if (bCandidate) {
        p = candidate;
    }
    return static_cast<BYTE>(p + t);
}

// The given accidental replaces the key's instead of adding to it, and none counts as a natural.
// In a key with one sharp, treble step 0 is 78; with a natural worth 0 and the key's sharp worth 1
// the result is 78 + 0 - 1 = 77. The track's transposition is not added here, unlike in
// GetPitchAtStaffPosition.
int CMeasure::GetPitchWithAccidental(const TIMEVALUE& time, int nStep, int nAccidental) const {
    const KEYSIG key = GetKeySignature();
    int nKeyAccidental = ACC_NONE;
    const int nPitch = PitchOfStaffPosition(GetClefAt(time, true), key.m_nAccidentals, key.m_nKind,
                                            nStep, &nKeyAccidental);
    const int nGiven = nAccidental == ACC_NONE ? ACC_NATURAL : nAccidental;
    return static_cast<BYTE>(nPitch + GetAccidentalSemitones(nGiven & 7) -
                             GetAccidentalSemitones(nKeyAccidental & 7) - GetOctaveShiftAt(time));
}

int CMeasure::GetStepClassOfPitch(int nPitch, const TIMEVALUE& time) const {
    // 700 is a multiple of 7 and leaves the class unchanged, but keeps the remainder from being
    // negative: -3 becomes 697, whose remainder is 4.
    return (GetStaffPositionForClef(nPitch, GetClefAt(time, true)) -
            GetKeySignature().GetTonicLetter() + 700) %
           7;
}

// ---- Geometry

void CMeasure::FindSlicesAround(const TIMEVALUE& time, CVerticalSlice** ppBefore,
                                TIMEVALUE* pTimeBefore, CVerticalSlice** ppAfter,
                                TIMEVALUE* pTimeAfter) const {
    *ppBefore = nullptr;
    *ppAfter = nullptr;
    CVerticalMeasure* pColumn = GetVerticalMeasure();
    if (pColumn != nullptr) {
        for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
            CVerticalSlice* p = pColumn->GetSlice(i);
            // Later slices overwrite this, so the last one not after the time remains, while the
            // other side keeps the first one not before it. A slice exactly at the time is
            // returned on both sides.
            if (p->GetTime() <= time) {
                *ppBefore = p;
            }
            if (*ppAfter == nullptr && p->GetTime() >= time) {
                *ppAfter = p;
            }
        }
    }
    *pTimeBefore = *ppBefore != nullptr ? (*ppBefore)->GetTime() : g_tvZero;
    if (*ppAfter != nullptr) {
        *pTimeAfter = (*ppAfter)->GetTime();
    } else {
        // With no slice after the time, the end of the measure is the upper bound, taken from the
        // conductor if there is one and otherwise from the column's meter.
        CConductor* pConductor = ConductorOf(this, GetStaffContext());
        *pTimeAfter =
            pConductor != nullptr
                ? TIMEVALUE(pConductor->GetConductorMeasures()->GetMeasureLengthTicks(m_nMeasure))
                : TIMEVALUE(GetMeter());
    }
}

int CMeasure::GetXOfTime(CDurevaDC* pDC, const TIMEVALUE& timeIn, CConductorMeasure* pCM) const {
    // Times before the measure are treated as its start.
    const TIMEVALUE time = timeIn.m_nNumerator < 0 ? g_tvZero : timeIn;
    CVerticalSlice* pBefore = nullptr;
    CVerticalSlice* pAfter = nullptr;
    TIMEVALUE t0;
    TIMEVALUE t1;
    FindSlicesAround(time, &pBefore, &t0, &pAfter, &t1);
    int x0 = pBefore != nullptr ? pBefore->GetAbsolutePosition().x : GetAbsolutePosition().x;
    // An exact hit returns the slice's own x, so notes and anything placed by time line up without
    // interpolation error.
    if (pBefore != nullptr && time == t0) {
        return x0;
    }
    if (pAfter != nullptr && time == t1) {
        return pAfter->GetAbsolutePosition().x;
    }
    // The slice before is not an ordinary beat, for example the opening clef. Time zero then
    // begins at its right edge, not at its left.
    if (pBefore != nullptr && !t0.IsOrdinary()) {
        x0 = pBefore->GetAbsoluteRect(pDC).right;
        t0 = g_tvZero;
    }
    const int x1 =
        pAfter != nullptr ? pAfter->GetAbsolutePosition().x : GetEndX() + GetParentOrigin().x;
    // A sentinel time cannot be interpolated, so the meter's length takes its place. The x stays
    // that of the slice.
    if (!t1.IsOrdinary()) {
        if (pCM != nullptr) {
            t1 = TIMEVALUE(pCM->GetMeter());
        } else {
            CConductor* pConductor = ConductorOf(this, GetStaffContext());
            t1 = pConductor != nullptr
                     ? TIMEVALUE(pConductor->GetConductorMeasures()->GetMeterAt(m_nMeasure))
                     : TIMEVALUE(GetMeter());
        }
    }
    // An empty or reversed interval has nothing to interpolate over, so the left x is returned.
    if (t0 >= t1 || x0 >= x1) {
        return x0;
    }
    return time.Interpolate(x0, t0, x1, t1);
}

int CMeasure::GetXOfTicks(CDurevaDC* pDC, int nTick, int* pBefore, int* pAfter) const {
    CConductor* pConductor = ConductorOf(this, GetStaffContext());
    if (pConductor == nullptr) {
        return GetXOfTime(pDC, g_tvZero, nullptr);
    }
    CConductorMeasureArray* pArray = pConductor->GetConductorMeasures();
    const int nStart = pArray->GetStartTick(m_nMeasure);
    const int nLength = pArray->GetMeasureLengthTicks(m_nMeasure);
    // Both ends are inclusive: the tick on the closing barline is placed at this measure's end
    // rather than at the start of the next.
    if (nTick >= nStart && nTick <= nStart + nLength) {
        *pBefore = 0;
        *pAfter = 0;
        return GetXOfTime(pDC, TIMEVALUE(nTick - nStart), nullptr);
    }
    // Another measure of the system (or of the score) holds the tick.
    CLocation where;
    pArray->TicksToLocation(nTick, where);
    CScore* pScore = GetScore();
    CMeasure* pOther =
        pScore != nullptr ? pScore->GetStaffMeasure(GetStaffContext(), where.m_nMeasure) : nullptr;
    *pBefore = nTick < nStart ? 1 : 0;
    *pAfter = nTick > nStart + nLength ? 1 : 0;
    if (pOther == nullptr || pOther == this) {
        // With no other measure to ask, the x is held at this measure's nearer edge.
        return nTick < nStart ? GetStartX() + GetParentOrigin().x : GetEndX() + GetParentOrigin().x;
    }
    return pOther->GetXOfTime(pDC, where.m_offset, nullptr);
}

// Entry i is the x of tick i * nStep, which GetTicksOfX relies on. Both ends are included when the
// step divides the length: 1920 by 480 gives five entries.
std::vector<int> CMeasure::GetGridXs(CDurevaDC* pDC, int nStep, int nLength) const {
    std::vector<int> xs;
    if (nStep <= 0) {
        return xs;
    }
    xs.reserve(static_cast<size_t>(nLength / nStep + 1));
    for (int t = 0; t <= nLength; t += nStep) {
        xs.push_back(GetXOfTime(pDC, TIMEVALUE(t), nullptr));
    }
    return xs;
}

// The inverse of GetXOfTime: it samples the x of regular ticks and interpolates between the two
// samples around the point. Since x does not grow evenly with time, a finer step follows the
// spacing more closely. Takes x relative to the measure and returns ticks counted from the start
// of the song.
int CMeasure::GetTicksOfX(CDurevaDC* pDC, int x, CConductor* pConductor) const {
    if (pConductor == nullptr) {
        pConductor = ConductorOf(this, GetStaffContext());
    }
    QV_ASSERT(pConductor != nullptr);
    CConductorMeasureArray* pArray = pConductor->GetConductorMeasures();
    const METER meter = pArray->GetMeterAt(m_nMeasure);
    METER grouping;
    pConductor->GetBeamGrouping(grouping, m_nMeasure);
    const int nLength = meter.GetLengthTicks();
    int nBeat = meter.GetBeatTicks();
    int nStep = grouping.GetBeamBreakTicks();
    // A grouping of one single unit treats the whole measure as the beat, so any entry grid that
    // divides the measure may be used.
    if (grouping.m_groups[0] == 1 && grouping.m_groups[1] == 0) {
        nBeat = nLength;
    }
    int nGrid = 0;
    // The entry grid replaces the beam step only if it is finer than the beat and divides it
    // evenly, so that samples fall on the beats.
    if (CallAppService(kAppServiceEntryGrid, &nGrid) != 0 && nGrid >= 1 && nGrid < nBeat &&
        nBeat % nGrid == 0) {
        nStep = nGrid;
    }
    // Keeps the step positive, even for a measure of length zero.
    if (nStep <= 0) {
        nStep = nLength > 0 ? nLength : 1;
    }
    const std::vector<int> xs = GetGridXs(pDC, nStep, nLength);
    const int xAbs = x + GetAbsolutePosition().x;
    // Stands when the point lies right of the last sample, so such a point gives the end of the
    // measure.
    int nOffset = nLength;
    for (size_t i = 0; i < xs.size(); ++i) {
        if (xs[i] < xAbs) {
            continue;
        }
        const int nTime = static_cast<int>(i) * nStep;
        if (xs[i] == xAbs) {
            nOffset = nTime;
        } else if (i == 0) {
            nOffset = 0;
        } else {
            // With a step of 480 and samples at x 200 and 300 for ticks 480 and 960, a point at
            // 225 gives 960 - 480 + 25 * 480 / 100 = 600. The divisor is positive, because the
            // previous sample lies left of the point and this one right of it.
            nOffset = nTime - nStep + ((xAbs - xs[i - 1]) * nStep) / (xs[i] - xs[i - 1]);
        }
        break;
    }
    const int nStart = pArray->GetStartTick(m_nMeasure);
    return std::max(nStart, nStart + nOffset);
}

CVerticalSlice* CMeasure::FindNearestSlice(int x, BOOL bOrdinaryOnly) const {
    CVerticalMeasure* pColumn = GetVerticalMeasure();
    if (pColumn == nullptr) {
        return nullptr;
    }
    CVerticalSlice* pEarlier = nullptr;
    for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
        CVerticalSlice* p = pColumn->GetSlice(i);
        if (bOrdinaryOnly && !p->HasOrdinaryTime()) {
            continue;
        }
        const int px = p->GetAbsolutePosition().x;
        if (px < x) {
            pEarlier = p;
            continue;
        }
        if (pEarlier == nullptr) {
            return p;
        }
        // The first slice not left of the point settles the search, which relies on slices running
        // left to right. A tie goes to the earlier one: between 100 and 200, x 150 gives the first
        // and 151 the second.
        return px - x >= x - pEarlier->GetAbsolutePosition().x ? pEarlier : p;
    }
    return pEarlier;
}

// ---- Start-of-measure signatures

bool CMeasure::IsSameKey(const KEYSIG& a, const KEYSIG& b) {
    // The kind of accidental means nothing when there are none, so two empty signatures are equal
    // whatever their kind.
    return a.m_nAccidentals == b.m_nAccidentals &&
           (a.m_nAccidentals == 0 || a.m_nKind == b.m_nKind);
}

// TRUE means that the two differ and the signature has to be shown.
BOOL CMeasure::CompareWithPrevious(const CMeasure* pPrevious, bool bKey, KEYSIG* pPrevKey) const {
    if (bKey) {
        const KEYSIG prev = pPrevious->GetKeySignature();
        if (pPrevKey != nullptr) {
            *pPrevKey = prev;
        }
        return !IsSameKey(prev, GetKeySignature());
    }
    // The previous measure's clef is read at its end, since it may have changed partway through.
    return pPrevious->GetClefAtEnd() != GetClef();
}

// The common rule for clefs and key signatures, tried in four numbered cases where the first that
// applies decides. The previous key is written only in the last two, so the caller must set it
// beforehand.
BOOL CMeasure::ShouldShow(BOOL bAtSystemStart, CScore* pScore, CSystem* pSystem, bool bKey,
                          KEYSIG* pPrevKey) const {
    int f = 0;
    int c = 0;
    const CVerticalMeasure* pOwn =
        pSystem != nullptr ? pSystem->GetVerticalMeasure(m_nMeasure) : nullptr;
    // 1. The score's first measure.
    if (m_nMeasure == 0) {
        return !GetCollapsedRun(pOwn, pScore, f, c);
    }
    // 2. At a system start.
    if (bAtSystemStart) {
        return !GetCollapsedRun(pOwn, pScore, f, c);
    }
    const CVerticalMeasure* pPrevColumn =
        pSystem != nullptr ? pSystem->GetVerticalMeasure(m_nMeasure - 1) : nullptr;
    // The previous measure may stand on an earlier system, so the whole score is searched after
    // this one.
    if (pPrevColumn == nullptr && pScore != nullptr) {
        pPrevColumn = pScore->FindVerticalMeasure(m_nMeasure - 1);
    }
    auto findMeasure = [&](int m) -> CMeasure* {
        CMeasure* p = pSystem != nullptr ? pSystem->GetStaffMeasure(GetStaffContext(), m) : nullptr;
        if (p == nullptr && pScore != nullptr) {
            p = pScore->GetStaffMeasure(GetStaffContext(), m);
        }
        return p;
    };
    // 3. The previous column is no collapsed run.
    if (!GetCollapsedRun(pPrevColumn, pScore, f, c)) {
        CMeasure* pPrevious = findMeasure(m_nMeasure - 1);
        if (pPrevious == nullptr) {
            return TRUE;
        }
        return CompareWithPrevious(pPrevious, bKey, pPrevKey);
    }
    // 4. The previous column is part of the run [f, f + c).
    if (m_nMeasure < f + c) {
        if (pPrevKey != nullptr) {
            *pPrevKey = GetKeySignature();
        }
        // Inside a run only its last measure may show the signature, and only if the run opens the
        // system; this makes up for the refusal in case 2. With a run over measures 4 to 6 on a
        // system starting at 4, measure 6 shows it and 5 does not.
        return pSystem != nullptr && f == pSystem->GetFirstMeasure() && m_nMeasure == f + c - 1;
    }
    // The first measure after a run is compared with the one before the run, so a change made
    // within it is shown now: after a run over 4 to 6, measure 7 is compared with 3. A run
    // starting at measure 0 has nothing before it, so its own last measure is used.
    const int nCompare = f > 0 ? f - 1 : c - 1;
    CMeasure* pCompare = findMeasure(nCompare);
    if (pCompare == nullptr) {
        return TRUE;
    }
    return CompareWithPrevious(pCompare, bKey, pPrevKey);
}

BOOL CMeasure::ShouldShowClef(BOOL bAtSystemStart, CScore* pScore, CSystem* pSystem,
                              int* pClef) const {
    if (pClef != nullptr) {
        *pClef = GetClef();
    }
    return ShouldShow(bAtSystemStart, pScore, pSystem, false, nullptr);
}

BOOL CMeasure::ShouldShowKeySignature(BOOL bAtSystemStart, CScore* pScore, CSystem* pSystem,
                                      KEYSIG* pKey, KEYSIG* pPrevious) const {
    const KEYSIG key = GetKeySignature();
    if (pKey != nullptr) {
        *pKey = key;
    }
    // Starts from the song's previous key; ShouldShow may replace it with that of the measure it
    // compares with. Measure 0 has no predecessor and uses its own key.
    KEYSIG previous = m_nMeasure > 0 ? GetPreviousKeySignature() : key;
    // Drum tracks show no key signature, but the caller still receives both keys.
    if (IsTrackDrum()) {
        if (pPrevious != nullptr) {
            *pPrevious = previous;
        }
        return FALSE;
    }
    const BOOL bShow = ShouldShow(bAtSystemStart, pScore, pSystem, true, &previous);
    if (pPrevious != nullptr) {
        *pPrevious = previous;
    }
    return bShow;
}

// Brings the clef cell in line with the rule and returns whether one is shown. A cell that already
// fits is kept; a wrong or unwanted one is deleted before a new one is made, so the row does not
// hold two start clefs.
BOOL CMeasure::UpdateStartClef(CScore* pScore, CSystem* pSystem, BOOL bAtSystemStart) {
    int nClef = 0;
    const BOOL bShow = ShouldShowClef(bAtSystemStart, pScore, pSystem, &nClef);
    CClef* pExisting = FindStartClef();
    if (bShow && pExisting != nullptr && pExisting->GetClefKind() == nClef) {
        return TRUE;
    }
    if (pExisting != nullptr) {
        pExisting->Delete(TRUE, TRUE, FALSE, TRUE);
    }
    if (!bShow) {
        return FALSE;
    }
    // The pointer is not kept, because a leaf cell's constructor puts it into the row of the
    // measure it is given.
    new CClef(m_nMeasure, g_tvZero, pSystem != nullptr ? pSystem : GetSystem(), this, nClef);
    return TRUE;
}

BOOL CMeasure::UpdateKeySignature(CScore* pScore, CSystem* pSystem, BOOL bAtSystemStart) {
    KEYSIG key;
    KEYSIG previous;
    const BOOL bShow = ShouldShowKeySignature(bAtSystemStart, pScore, pSystem, &key, &previous);
    CKeySig* pExisting = FindKeySigCell();
    // The cell also stores the previous key, so a change in that alone is enough to rebuild it.
    if (bShow && pExisting != nullptr && IsSameKey(pExisting->GetKey(), key) &&
        IsSameKey(pExisting->GetPreviousKey(), previous)) {
        return TRUE;
    }
    if (pExisting != nullptr) {
        pExisting->Delete(TRUE, TRUE, FALSE, TRUE);
    }
    if (!bShow) {
        return FALSE;
    }
    auto* pCell = new CKeySig(m_nMeasure, pSystem != nullptr ? pSystem : GetSystem(), this, key);
    if (m_nMeasure != 0) {
        pCell->SetPreviousKey(previous);
    }
    return TRUE;
}

void CMeasure::RebuildMidMeasureClefs() {
    for (CCell* p = m_rows[kStaffRow]; p != nullptr;) {
        // Read before Delete, which takes the cell out of the chain.
        CCell* pNext = p->m_pNextInRow;
        // Clefs later than zero are removed and made anew from the track's list of changes; the
        // start clef lies before zero and stays for UpdateStartClef.
        if (p->IsKindOf(RUNTIME_CLASS(CClef)) && g_tvZero < p->GetTime()) {
            p->Delete(TRUE, TRUE, FALSE, TRUE);
        }
        p = pNext;
    }
    CTrackMeasure* pTM = GetTrackMeasure();
    if (pTM == nullptr) {
        return;
    }
    for (CTrackMidMeasureClef* p = pTM->GetFirstClefChange(); p != nullptr; p = p->m_pNext) {
        new CClef(m_nMeasure, p->m_time.WithoutGrace(), GetSystem(), this, p->m_nClef);
    }
}

// ---- Engraving refresh

void CMeasure::SpreadEngravingNeed(CScore* pScore) {
    CSong* pSong = pScore != nullptr ? pScore->GetSong() : nullptr;
    if (pSong == nullptr) {
        return;
    }
    CTrackList* pTracks = pSong->GetTrackList();
    POSITION pos = nullptr;
    for (CTrack* pTrack = pTracks->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = pTracks->GetNextTrack(pos)) {
        // Going from the end to the start lets the need travel back over several measures in one
        // pass: if 5 needs engraving and continues from 4, and 4 from 3, then 4 is marked first
        // and 3 next.
        for (int m = pTrack->GetMeasureCount() - 2; m >= 0; --m) {
            CTrackMeasure* pThis = pTrack->GetMeasure(m, nullptr, false);
            CTrackMeasure* pNext = pTrack->GetMeasure(m + 1, nullptr, false);
            if (pThis == nullptr || pNext == nullptr ||
                pThis->NeedsEngraving() == pNext->NeedsEngraving()) {
                continue;
            }
            // Music that carries over the barline ties the two measures together, so neither can
            // be engraved anew without the other.
            if (pNext->HasContinuationAtStart()) {
                pThis->SetNeedsEngraving(true, false);
                pNext->SetNeedsEngraving(true, false);
            }
        }
    }
}

void CMeasure::RefreshEngravedMeasures(CScore* pScore, int nFirst, int nLast) {
    // Has to come before the loop, which looks at the need of each measure on its own.
    SpreadEngravingNeed(pScore);
    CConductor* pConductor = pScore->GetConductor();
    for (int m = nFirst; m <= nLast; ++m) {
        CSystem* pSystem = pScore->FindSystemForMeasure(m);
        if (pSystem == nullptr) {
            continue;
        }
        bool bRebuilt = false;
        for (int s = 0; s < pSystem->GetStaffCount(); ++s) {
            CStaff* pStaff = pSystem->GetStaff(s);
            CMeasure* pMeasure = pStaff->GetMeasure(m);
            CTrackMeasure* pTM = pMeasure != nullptr
                                     ? pMeasure->GetTrackMeasure()
                                     : pStaff->GetTrack()->GetMeasure(m, nullptr, false);
            if (pTM != nullptr && pTM->NeedsEngraving() && pMeasure != nullptr) {
                // The old measure is not used after this call; further work on measure m goes
                // through the column.
                pStaff->ReplaceMeasure(pMeasure);
                bRebuilt = true;
            }
        }
        CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(m);
        (void)pConductor;
        if (pColumn != nullptr && bRebuilt) {
            // Replacing measures can leave slices with no objects. The loop counts down because
            // RemoveSlice shortens the list it indexes.
            for (int i = pColumn->GetSliceCount() - 1; i >= 0; --i) {
                CVerticalSlice* pSlice = pColumn->GetSlice(i);
                if (pSlice->GetFirstObject() == nullptr) {
                    pColumn->RemoveSlice(pSlice);
                    // The link to the column is cut before the delete, as the column has already
                    // let the slice go.
                    pSlice->ClearVerticalMeasure();
                    delete pSlice;
                }
            }
        }
    }
}

// ---- Drawing

void CMeasure::Draw(CDurevaDC* pDC) {
    CVerticalMeasure* pColumn = GetVerticalMeasure();
    const int nWidth = pColumn != nullptr ? pColumn->m_nWidth : 0;
    CTrack* pTrack = GetStaffContext();
    // The lines end where the next measure's begin on the device: the measure's start and
    // width, scaled apart, may come out a pixel short of the next measure's start.
    const int x0 = GetAbsolutePosition().x;
    // With a scale of one half that truncates, start 1 and width 1 give 1 - 0 - 0 = 1: the one
    // pixel that the separately scaled parts lose.
    const int nRounding = pDC->ScaleX(x0 + nWidth) - pDC->ScaleX(x0) - pDC->ScaleX(nWidth);
    pDC->DrawStaffLines(0, nWidth, m_pStaff != nullptr ? m_pStaff->GetLineCount() : 5, 0, nRounding,
                        &m_dwFlags);
    if (pColumn == nullptr) {
        return;
    }
    int f = 0;
    int c = 0;
    // In a collapsed run only the first measure goes on past its staff lines.
    if (GetCollapsedRun(pColumn, GetScore(), f, c) && f != m_nMeasure) {
        return;
    }
    int nGrid = 0;
    // The entry grid is drawn for marked measures on screen, and not on conductor tracks or in
    // print.
    if (!m_bMark || pDC->GetDC()->IsPrinting() || pTrack == nullptr || pTrack->IsConductor() ||
        CallAppService(kAppServiceEntryGrid, &nGrid) == 0 || nGrid <= 0) {
        return;
    }
    CConductor* pConductor = ConductorOf(this, pTrack);
    if (pConductor == nullptr) {
        return;
    }
    const METER meter = pConductor->GetConductorMeasures()->GetMeterAt(m_nMeasure);
    pDC->SetMode(4);
    const int s = pDC->Metrics().staffSpaceLog;
    // The ticks stand on the bottom line, four spaces below the top, or on y 0 for staff type 1.
    // Strength 1 is the tallest at three spaces and each further one is half as high: with a space
    // of 64 the base is 256 and the tops are 64, 160, 208 and 232.
    const int nBase = pTrack->GetStaffType() != 1 ? 4 * s : 0;
    const int heights[4] = {nBase - 3 * s, nBase - 3 * s / 2, nBase - 3 * s / 4, nBase - 3 * s / 8};
    CPen pen(PS_SOLID, 1, RGB(0, 0, 255));
    CPen* pOld = pDC->GetDC()->SelectObject(&pen);
    const int xMeasure = GetAbsolutePosition().x;
    for (int t = 0; t < meter.GetLengthTicks(); t += nGrid) {
        const int nStrength = std::clamp(meter.GetBeatStrength(t), 1, 4);
        // GetXOfTime gives a page position while drawing is relative to the measure, so the
        // measure's x is taken off.
        const int x = GetXOfTime(pDC, TIMEVALUE(t), nullptr) - xMeasure;
        pDC->GetDC()->MoveTo(x, nBase);
        pDC->GetDC()->LineTo(x, heights[nStrength - 1]);
    }
    // The old pen goes back before the local one is destroyed, since GDI must not delete a pen
    // that is still selected.
    pDC->GetDC()->SelectObject(pOld);
}

// Looks for the chord cell at the time, then for the voice's chord in it, and creates whichever is
// absent if bCreate allows; otherwise the result is null. A measure of -1 and a null system stand
// for this measure's own. bRest matters on creation only: a chord the voice already has is
// returned whether or not it is a rest.
CChord* CMeasure::GetOrCreateChord(const TIMEVALUE& time, int nVoice, bool bRest, int nMeasure,
                                   CSystem* pSystem, CUndoManager*, bool bCreate, bool bLinkSlice) {
    CChordCell* pCell = nullptr;
    for (CCell* p = m_rows[kStaffRow]; p != nullptr; p = p->m_pNextInRow) {
        if (p->GetTime() == time && p->IsChordCell()) {
            QV_ASSERT(p->IsKindOf(RUNTIME_CLASS(CChordCell)));
            pCell = static_cast<CChordCell*>(p);
            break;
        }
    }
    if (pCell == nullptr) {
        if (!bCreate) {
            return nullptr;
        }
        pCell = new CChordCell(nMeasure == -1 ? m_nMeasure : nMeasure,
                               pSystem != nullptr ? pSystem : GetSystem(), time, this);
    }
    if (CChord* pChord = pCell->FindChordOfVoice(nVoice)) {
        return pChord;
    }
    if (!bCreate) {
        return nullptr;
    }
    CChord* pChord = bRest ? new CRest(pCell, nVoice) : new CChord(pCell, nVoice);
    // This flag turns on a check that the new chord has a track measure slice; the link itself is
    // not made here.
    if (bLinkSlice) {
        QV_ASSERT(pChord->GetTrackMeasureSlice() != nullptr);
    }
    return pChord;
}

CRest* CMeasure::CreateMeasureRest(CUndoManager* pUndo) {
    // The chord cells go first. If one at time zero stayed, GetOrCreateChord could return its
    // existing chord instead of a new rest, and the cast below would be wrong.
    for (CCell* p = m_rows[kStaffRow]; p != nullptr;) {
        CCell* pNext = p->m_pNextInRow;
        if (p->IsChordCell()) {
            p->Delete(TRUE, TRUE, FALSE, TRUE);
        }
        p = pNext;
    }
    if (CTrackMeasure* pTrackMeasure = GetTrackMeasure()) {
        // The song's data is set to one voice over the full length before the rest is built, so
        // that song and notation agree.
        pTrackMeasure->SetSingleVoiceRegion(pUndo, TIMEVALUE(0), pTrackMeasure->GetLength(), true,
                                            0);
    }
    CChord* pChord = GetOrCreateChord(TIMEVALUE(0), 0, true, -1, nullptr, pUndo, true, false);
    QV_ASSERT(pChord != nullptr && pChord->IsRest());
    auto* pRest = static_cast<CRest*>(pChord);
    pRest->m_bWholeMeasure = 1;
    return pRest;
}

} // namespace QV
