#include "engine/layout/Populate.h"

#include "engine/engrave/Ennote.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/engrave.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/CELL.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

namespace QV {

namespace {

constexpr int kMeterAlwaysShown = CConductorMeasure::kMeterAlwaysShown;
constexpr int kMeterNeverShown = CConductorMeasure::kMeterNeverShown;

// One measure of one staff being populated.
class CMeasurePopulation {
public:
    CMeasurePopulation(CUndoManager* pUndo, BOOL bNoSongChange, int nMeasure, CTrackMeasure* pTm,
                       CSystem* pSystem, CVerticalMeasure* pColumn, CMeasure* pMeasure,
                       CScore* pScore, CTrack* pTrack, bool bShowOrnaments)
        : m_pUndo(pUndo), m_bNoSongChange(bNoSongChange != FALSE), m_nMeasure(nMeasure), m_pTm(pTm),
          m_pSystem(pSystem), m_pColumn(pColumn), m_pMeasure(pMeasure), m_pScore(pScore),
          m_pTrack(pTrack), m_bShowOrnaments(bShowOrnaments), m_length(pTm->GetLength()) {
    }

    void PopulateSlices();
    void AddRestsAtZoneStarts();
    void AddRestsAtZoneEnds();

    bool m_bNotePopulated = false;
    bool m_bRestMade = false;

private:
    void PopulateNote(CTrackMeasureSlice* pSlice, CVerticalSlice* pTarget, CEngraveNote* pNote);
    // The trill, turn, mordent, arpeggio or tremolo whose range holds the slice: the piece
    // the slice owns, else the one that covers its location.
    CEngraveOrnament* FindSliceOrnament(CTrackMeasureSlice* pSlice) const;
    // A grace group met for the first time takes the size class of its number of notes.
    void UpdateGraceGroupSize(CEngraveOrnament* pOrnament);
    // A note of an ornament: its head where the ornament draws it, or none; false when the
    // note gets no head.
    bool PopulateOrnamentNote(CTrackMeasureSlice* pSlice, CEngraveOrnament* pOrnament,
                              CEngraveNote* pNote);
    void AddRestAfterNote(const CTrackMeasureSlice* pSlice, const CEngraveNote* pNote);
    bool StartsContinuedTuplet(const CTrackMeasureSlice* pSlice, const CEngraveNote* pNote) const;
    // The head of the note's earlier piece; a piece that a grace group left without a head
    // (a note held under grace notes) hands the tie on from the piece before it.
    CNoteHead* EarlierPieceHead(const CEngraveNote* pNote) const {
        const CEngraveNote* p = pNote->GetPreviousPiece();
        while (p != nullptr && p->GetNoteHead() == nullptr &&
               p->GetTrackMeasureSlice() != nullptr) {
            const CLocation at = p->GetLocation();
            const auto* pGroup = dynamic_cast<const CEngraveGraceNoteGroup*>(
                m_pTrack->FindOrnamentCovering(at, FALSE, nullptr));
            if (!m_bShowOrnaments || pGroup == nullptr || !pGroup->LeavesHeldNote(p, at)) {
                break;
            }
            p = p->GetPreviousPiece();
        }
        return p != nullptr ? p->GetNoteHead() : nullptr;
    }
    static bool IsTiedIn(const CEngraveNote* pNote) {
        return pNote->IsTiedFromPrevious() || pNote->GetPreviousPiece() != nullptr;
    }
    // With ornaments shown, a zone whose start an ornament's notes hold, or that begins a
    // tuplet continued from before, gets no rest at its start.
    bool IsZoneStartWithoutRest(const CTrackMeasureZone* pZone) const;

    // A rest of the voice at the time, in the chord cell of this measure there.
    void MakeRest(const TIMEVALUE& time, int nVoice) {
        m_pColumn->FindOrCreateSlice(time)->GetRest(m_nMeasure, m_pSystem, m_pMeasure, nVoice,
                                                    TRUE);
    }
    bool HasChordOfVoice(const TIMEVALUE& time, int nVoice) const {
        CVerticalSlice* pSlice = m_pColumn->FindSlice(time);
        return pSlice != nullptr &&
               pSlice->GetChord(m_nMeasure, m_pSystem, m_pMeasure, nVoice, FALSE) != nullptr;
    }
    // A note of the voice stands at the time or sounds across it, or the voice already
    // has its chord or rest there.
    bool IsVoicePresent(const TIMEVALUE& time, int nVoice) const {
        return m_pTm->FindSliceAtLocation(time, nVoice, false) != FALSE ||
               HasChordOfVoice(time, nVoice);
    }
    // A note of the voice from an earlier slice still sounds at the slice's time.
    bool IsVoiceSoundingInto(const CTrackMeasureSlice* pSlice, int nVoice) const {
        const CLocation here(m_nMeasure, pSlice->GetTime());
        for (const CTrackMeasureSlice* s = pSlice->GetEarlier(); s != nullptr;
             s = s->GetEarlier()) {
            for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                if (n->GetVoice() == nVoice && n->GetRelease() > here) {
                    return true;
                }
            }
        }
        return false;
    }
    // The rest mark of the voice at a zone's first slice (or an untupled zone's slice).
    bool AsksForRest(CTrackMeasureSlice* pSlice, int nVoice, const CTrackMeasureZone* pZone) const {
        return pZone != nullptr && pSlice->GetRestMark(nVoice) != 0 &&
               !IsVoiceSoundingInto(pSlice, nVoice) &&
               (!pZone->HasTuplet() || pZone->GetStart() == pSlice->GetTime());
    }

    CUndoManager* m_pUndo;
    bool m_bNoSongChange;
    int m_nMeasure;
    CTrackMeasure* m_pTm;
    CSystem* m_pSystem;
    CVerticalMeasure* m_pColumn;
    CMeasure* m_pMeasure;
    CScore* m_pScore;
    CTrack* m_pTrack;
    bool m_bShowOrnaments;
    TIMEVALUE m_length;
    CEngraveGraceNoteGroup* m_pSizedGroup = nullptr;
};

void CMeasurePopulation::PopulateSlices() {
    CTrackMeasureSlice* pNext = nullptr;
    for (CTrackMeasureSlice* pSlice = m_pTm->GetEarliestSlice(); pSlice != nullptr;
         pSlice = pNext) {
        pNext = pSlice->GetLater();
        // 1. Slices that hold nothing go.
        if (!m_bNoSongChange && pSlice->IsEmpty()) {
            pSlice->Delete(m_pUndo, true);
            continue;
        }
        const TIMEVALUE time = pSlice->GetTime();
        // 2.
        CTrackMeasureZone* pZone0 = nullptr;
        CTrackMeasureZone* pZone1 = nullptr;
        CTrackMeasureZone* pZone2 = nullptr;
        m_pTm->GetZonesAt(time, pZone0, pZone1, pZone2);
        // 3. Rests that the slice voices ask for where their voice is silent.
        if (pZone0 == nullptr) {
            for (int nVoice = 1; nVoice <= 2; ++nVoice) {
                if (AsksForRest(pSlice, nVoice, nVoice == 1 ? pZone1 : pZone2) &&
                    !pSlice->HasEngravingInVoice(nVoice, false)) {
                    MakeRest(time, nVoice);
                    m_bRestMade = true;
                }
            }
        } else if (AsksForRest(pSlice, 0, pZone0) && pSlice->GetFirstNote() == nullptr) {
            MakeRest(time, 0);
            m_bRestMade = true;
            continue;
        }
        // 4. The ornament whose notes the slice holds draws them itself.
        CEngraveOrnament* pOrnament =
            pSlice->GetFirstNote() != nullptr ? FindSliceOrnament(pSlice) : nullptr;
        UpdateGraceGroupSize(pOrnament);
        // 5. The notes stand at the slice of the same time in the measure column.
        CVerticalSlice* pTarget = nullptr;
        // 6.
        for (CEngraveNote* pNote = pSlice->GetFirstNote(); pNote != nullptr;
             pNote = pNote->GetNextNote()) {
            // A note tied into an ornament inside a tuplet is written by the tuplet's first
            // piece.
            if (pOrnament != nullptr && IsTiedIn(pNote)) {
                const CTrackMeasureZone* pZone = m_pTm->FindZone(pNote->GetVoice(), time);
                if (pZone != nullptr && pZone->HasTuplet()) {
                    continue;
                }
            }
            if (pOrnament != nullptr && pNote->GetVoice() != 2) {
                if (PopulateOrnamentNote(pSlice, pOrnament, pNote)) {
                    AddRestAfterNote(pSlice, pNote);
                }
                continue;
            }
            if (pTarget == nullptr) {
                pTarget = m_pColumn->FindOrCreateSlice(time);
            }
            PopulateNote(pSlice, pTarget, pNote);
        }
        // 7.
        if (pSlice->GetFirstNote() != nullptr) {
            m_bNotePopulated = true;
        }
    }
}

// A tied note alone in its voice at the start of a tuplet zone continued from before: the
// tuplet's written notes begin with the earlier piece.
bool CMeasurePopulation::StartsContinuedTuplet(const CTrackMeasureSlice* pSlice,
                                               const CEngraveNote* pNote) const {
    if (!IsTiedIn(pNote)) {
        return false;
    }
    const int nVoice = pNote->GetVoice();
    for (const CEngraveNote* n = pSlice->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
        if (n != pNote && n->GetVoice() == nVoice) {
            return false;
        }
    }
    const CTrackMeasureZone* pZone = m_pTm->FindZone(nVoice, pSlice->GetTime());
    return pZone != nullptr && pZone->GetStart() == pSlice->GetTime() &&
           pZone->GetTupletCount() >= 1 && pZone->IsNoAttack();
}

void CMeasurePopulation::PopulateNote(CTrackMeasureSlice* pSlice, CVerticalSlice* pTarget,
                                      CEngraveNote* pNote) {
    if (StartsContinuedTuplet(pSlice, pNote)) {
        return;
    }
    const int nVoice = pNote->GetVoice();
    CChord* pChord = pTarget->GetChord(m_nMeasure, m_pSystem, m_pMeasure, nVoice, TRUE);
    QV_ASSERT(pChord != nullptr && !pChord->IsRest());
    pChord->m_nKind = CChord::kKindOrdinary;
    CNoteHead* pHead = pChord->FindNoteHeadByPitch(pNote->GetPitch());
    if (pHead == nullptr) {
        pHead = new CNoteHead(pChord, 0, pNote->GetPitch(), pNote);
    }
    // The tie from the earlier piece of the note, when that piece has a head in this score.
    CNoteHead* pFrom = EarlierPieceHead(pNote);
    if (pFrom != nullptr && pFrom != pHead && pFrom->GetOutgoingTie() == nullptr &&
        pHead->GetIncomingTie() == nullptr && pFrom->GetScore() == m_pMeasure->GetScore()) {
        new CTie(pFrom, pHead);
    }
    AddRestAfterNote(pSlice, pNote);
}

CEngraveOrnament* CMeasurePopulation::FindSliceOrnament(CTrackMeasureSlice* pSlice) const {
    if (!m_bShowOrnaments) {
        return nullptr;
    }
    // A sign on the principal of a grace group wins over the group.
    auto shown = [](const CEngraveOrnament* p, bool bGraceGroups) {
        const int nCode = p->GetOrnamentCode();
        return bGraceGroups ? nCode == kOrnamentGraceNotes || nCode == kOrnamentAppoggiatura
                            : nCode >= kOrnamentTrill && nCode <= kOrnamentTremoloPair;
    };
    for (const bool bGraceGroups : {false, true}) {
        for (CEngraveOrnament* p = pSlice->GetFirstOrnament(); p != nullptr;
             p = p->m_pNextOrnament) {
            if (shown(p, bGraceGroups)) {
                return p;
            }
        }
    }
    CEngraveOrnament* p =
        m_pTrack->FindOrnamentCovering(CLocation(m_nMeasure, pSlice->GetTime()), FALSE, nullptr);
    return p != nullptr && (shown(p, false) || shown(p, true)) ? p : nullptr;
}

void CMeasurePopulation::UpdateGraceGroupSize(CEngraveOrnament* pOrnament) {
    auto* pGroup = dynamic_cast<CEngraveGraceNoteGroup*>(pOrnament);
    if (m_bNoSongChange || pGroup == nullptr || pGroup == m_pSizedGroup) {
        return;
    }
    m_pSizedGroup = pGroup;
    if (pGroup->GetCountedBeamCount() != pGroup->GetBeamCount()) {
        pGroup->UpdateBeamCount(m_pUndo, 0);
    }
}

bool CMeasurePopulation::PopulateOrnamentNote(CTrackMeasureSlice* pSlice,
                                              CEngraveOrnament* pOrnament, CEngraveNote* pNote) {
    const CLocation at(m_nMeasure, pSlice->GetTime());
    CNoteHead* pHead = nullptr;
    // Grace notes before the beat whose principal opens the next measure are written at
    // that measure's start, before the principal, in their order (the last one nearest).
    const auto* pGroup = dynamic_cast<const CEngraveGraceNoteGroup*>(pOrnament);
    if (pGroup != nullptr && !pGroup->IsAppoggiatura() && pGroup->m_end.m_nMeasure == m_nMeasure + 1 &&
        pGroup->m_end.m_offset.IsZero() && pGroup->m_start <= at) {
        int nAfter = 0;
        for (const CTrackMeasureSlice* s = pSlice; s != nullptr; s = s->GetLater()) {
            nAfter += s->GetFirstNote() != nullptr ? 1 : 0;
        }
        const CLocation shown(m_nMeasure + 1,
                              TIMEVALUE(0, TIMEVALUE::kWhole, -nAfter, false));
        pHead = pOrnament->CreateNoteHead(m_pScore, shown, pNote);
    }
    if (pHead == nullptr) {
        pHead = pOrnament->CreateNoteHead(m_pScore, at, pNote);
    }
    if (pHead == nullptr) {
        return false;
    }
    m_bNotePopulated = true;
    // The tie from the earlier piece of the note, else the ornament's own across the
    // barline.
    CNoteHead* pFrom = EarlierPieceHead(pNote);
    if (pFrom != nullptr && pFrom != pHead && pFrom->GetOutgoingTie() == nullptr &&
        pHead->GetIncomingTie() == nullptr && pFrom->GetScore() == m_pScore) {
        new CTie(pFrom, pHead);
    } else if (pHead->GetIncomingTie() == nullptr) {
        pOrnament->MakeTieAcrossBarline(pHead, m_pScore);
    }
    return true;
}

// Where the note (or its chain in this voice) ends inside the measure, its voice, or the
// voices the region changes to there, fall silent unless something of theirs is there.
void CMeasurePopulation::AddRestAfterNote(const CTrackMeasureSlice* pSlice,
                                          const CEngraveNote* pNote) {
    const CLocation end = pNote->GetNextLocationInOtherVoice();
    if (end.m_nMeasure != m_nMeasure || end.m_offset == pSlice->GetTime() ||
        !(end.m_offset < m_length)) {
        return;
    }
    const TIMEVALUE time = end.m_offset;
    const int nVoice = pNote->GetVoice();
    if (m_pTm->FindZone(nVoice, time) != nullptr) {
        if (!IsVoicePresent(time, nVoice)) {
            MakeRest(time, nVoice);
        }
        return;
    }
    if (nVoice == 0) {
        for (int v = 1; v <= 2; ++v) {
            if (!IsVoicePresent(time, v)) {
                MakeRest(time, v);
            }
        }
    } else if (!IsVoicePresent(time, 0)) {
        MakeRest(time, 0);
    }
}

void CMeasurePopulation::AddRestsAtZoneStarts() {
    for (CTrackMeasureZone* pZone = m_pTm->GetFirstZone(); pZone != nullptr;
         pZone = pZone->GetNextZone()) {
        const TIMEVALUE start = pZone->GetStart();
        const int nVoice = pZone->GetKind();
        if (IsZoneStartWithoutRest(pZone)) {
            continue;
        }
        if (!HasChordOfVoice(start, nVoice) &&
            m_pTm->FindSliceAtLocation(start, nVoice, false) == FALSE) {
            MakeRest(start, nVoice);
        }
    }
}

bool CMeasurePopulation::IsZoneStartWithoutRest(const CTrackMeasureZone* pZone) const {
    if (!m_bShowOrnaments) {
        return false;
    }
    if (pZone->GetTupletCount() >= 1 && pZone->IsNoAttack()) {
        return true;
    }
    const CLocation start(m_nMeasure, pZone->GetStart());
    const CEngraveOrnament* pOrnament = m_pTrack->FindOrnamentCovering(start, FALSE, nullptr);
    if (pOrnament == nullptr) {
        return false;
    }
    // Strictly inside an ornament, every voice is the ornament's; at its start, the upper
    // voices are.
    return !(pOrnament->m_start == start) || pZone->GetKind() != 2;
}

// A tuplet zone that ends inside the measure, followed by more of its voice: the voice's
// silence at the tuplet's end is written from there.
void CMeasurePopulation::AddRestsAtZoneEnds() {
    CTrackMeasureZone* pZone = m_pTm->GetFirstZone();
    for (; pZone != nullptr && pZone->GetNextZone() != nullptr; pZone = pZone->GetNextZone()) {
        const TIMEVALUE end = pZone->GetEndTime();
        const int nVoice = pZone->GetKind();
        if (!pZone->HasTuplet() || end == m_length) {
            continue;
        }
        const CTrackMeasureZone* pContinued = m_pTm->FindZone(nVoice, end);
        if (pContinued == nullptr || pContinued == pZone || pContinued->GetStart() != end) {
            continue;
        }
        const CTrackMeasureSlice* pSlice = m_pTm->FindSliceAtOrAfter(end);
        if (pSlice != nullptr && pSlice->GetTime() == end &&
            pSlice->HasNotesInVoice(nVoice, false) == FALSE && !HasChordOfVoice(end, nVoice)) {
            MakeRest(end, nVoice);
        }
    }
    QV_ASSERT(pZone == nullptr || pZone->GetEndTime() == m_length);
}

CStaff* FindOrCreateStaff(CSystem* pSystem, CTrack* pTrack) {
    for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
        if (pSystem->GetStaff(k)->GetTrack() == pTrack) {
            return pSystem->GetStaff(k);
        }
    }
    auto* pStaff = new CStaff(pSystem, pTrack, pSystem->GetMeasureCount());
    pSystem->AddStaff(pStaff);
    return pStaff;
}

// The time signature the measure starts with, when it shows one.
void AddMeter(CConductor* pConductor, CConductorMeasure* pCm, int nMeasure, CSystem* pSystem,
              CMeasure* pMeasure) {
    const int nDisplay = pCm->GetMeterOption();
    // The grouping option marks a measure that shows the following measure's meter.
    if (pCm->GetGroupingOption() != 0) {
        CConductorMeasure* pNext = pConductor->GetConductorMeasure(nMeasure + 1);
        new CMeter(nMeasure, pSystem, pMeasure,
                   pNext != nullptr ? pNext->GetMeter() : pCm->GetMeter());
        return;
    }
    CConductorMeasure* pPrevious =
        nMeasure > 0 ? pConductor->GetConductorMeasure(nMeasure - 1) : nullptr;
    const bool bChanged = pPrevious != nullptr && pPrevious->GetMeter() != pCm->GetMeter() &&
                          pPrevious->GetGroupingOption() == 0;
    if (nMeasure == 0 || nDisplay == kMeterAlwaysShown || bChanged) {
        new CMeter(nMeasure, pSystem, pMeasure, pCm->GetMeter());
    }
}

// The whole-measure rest of a measure that must not change the song: the measure's own
// one makes its track measure one voice as well, which is a change of the song.
void AddMeasureRestOnly(CMeasure* pMeasure) {
    for (CCell* p = pMeasure->GetFirstCell(CMeasure::kStaffRow); p != nullptr;) {
        CCell* pNext = p->m_pNextInRow;
        if (p->IsChordCell()) {
            p->Delete(TRUE, TRUE, FALSE, TRUE);
        }
        p = pNext;
    }
    CChord* pChord =
        pMeasure->GetOrCreateChord(TIMEVALUE(), 0, true, -1, nullptr, nullptr, true, false);
    QV_ASSERT(pChord != nullptr && pChord->IsRest());
    static_cast<CRest*>(pChord)->m_bWholeMeasure = 1;
}

} // namespace

void PopulateMeasure(CUndoManager* pUndo, BOOL bNoSongChange, CScore* pScore,
                     CConductor* pConductor, CStaffDescription* pStaffDescription, CTrack* pTrack,
                     int nMeasure, BOOL /*bNewMeasure*/, CTrackMeasure* pTrackMeasure,
                     CEngravingFilter* pFilter) {
    // 1.
    CVerticalMeasure* pColumn = pScore->FindVerticalMeasure(nMeasure);
    CSystem* pSystem = pScore->FindSystemForMeasure(nMeasure);
    QV_ASSERT(pSystem != nullptr && pColumn != nullptr);
    // 2.
    CStaff* pStaff = FindOrCreateStaff(pSystem, pStaffDescription->GetTrack());
    // 3.
    if (pTrack->IsConductor()) {
        return;
    }
    CMeasure* pMeasure = pStaff->GetMeasure(nMeasure);
    QV_ASSERT(pMeasure != nullptr);
    CConductorMeasure* pCm = pConductor->GetConductorMeasure(nMeasure);
    QV_ASSERT(pCm != nullptr && pTrackMeasure != nullptr);
    // 4.
    if (pCm->GetMeterOption() != kMeterNeverShown &&
        (pFilter == nullptr || pFilter->m_bHideMeters == 0)) {
        AddMeter(pConductor, pCm, nMeasure, pSystem, pMeasure);
    }
    // 5.
    if (bNoSongChange == FALSE) {
        pTrackMeasure->RebuildVoices(pUndo, TIMEVALUE(), pTrackMeasure->GetLength());
    }
    // 6.
    CMeasurePopulation population(pUndo, bNoSongChange, nMeasure, pTrackMeasure, pSystem, pColumn,
                                  pMeasure, pScore, pTrack,
                                  pFilter == nullptr || pFilter->m_bShowOrnaments != 0);
    population.PopulateSlices();
    population.AddRestsAtZoneStarts();
    population.AddRestsAtZoneEnds();
    // 7.
    if (population.m_bNotePopulated) {
        pColumn->m_bRunFlag = TRUE;
    } else if (!population.m_bRestMade && pCm->GetMeterOption() != kMeterNeverShown) {
        if (bNoSongChange != FALSE) {
            AddMeasureRestOnly(pMeasure);
        } else {
            pMeasure->CreateMeasureRest(pUndo);
        }
    }
}

} // namespace QV
