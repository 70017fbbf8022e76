// The notation that a track's slices make for a score: the objects that show the slice
// engravings on the track's staff.

#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/ENDYNMRK.h"
#include "engine/engrave/Entextc.h"
#include "engine/engrave/engrave.h"
#include "engine/notation/elements/Articult.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Dynmark.h"
#include "engine/notation/elements/Finger.h"
#include "engine/notation/elements/Rehearsl.h"
#include "engine/engrave/EnSnd.h"
#include "engine/notation/texts/ChrdName.h"
#include "engine/notation/texts/InstSnd.h"
#include "engine/notation/texts/Lyric.h"
#include "engine/notation/texts/SPELLING.h"
#include "engine/notation/texts/Tempo.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>

namespace QV {

namespace {

// The notation objects of the marks and texts of a slice; false for an engraving of
// another kind, which makes its own.
bool CreateMarkNotation(CTrackMeasureSliceEngrave* p, CUndoManager* pUndo, CScore* pScore,
                        CTrack* pTrack, int nMeasure, const TIMEVALUE& time) {
    if (p->IsKindOf(RUNTIME_CLASS(CEngraveLyric))) {
        new CLyric(pUndo, pScore, pTrack, nMeasure, time, static_cast<CEngraveLyric*>(p));
    } else if (p->IsKindOf(RUNTIME_CLASS(CEngraveInstrumentSoundChange))) {
        new CInstrumentSoundChange(pUndo, pScore, pTrack, nMeasure, time,
                                   static_cast<CEngraveInstrumentSoundChange*>(p));
    } else if (p->IsKindOf(RUNTIME_CLASS(CEngraveSpelling))) {
        new CSpelling(pUndo, pScore, pTrack, nMeasure, time, static_cast<CEngraveSpelling*>(p));
    } else if (p->IsKindOf(RUNTIME_CLASS(CEngraveDynamicMark))) {
        new CDynamicMark(pUndo, pScore, pTrack, nMeasure, time,
                         static_cast<CEngraveDynamicMark*>(p));
    } else if (p->IsKindOf(RUNTIME_CLASS(CEngraveRehearsalMark))) {
        new CRehearsalMark(pUndo, pScore, pTrack, nMeasure, time,
                           static_cast<CEngraveRehearsalMark*>(p));
    } else if (p->IsKindOf(RUNTIME_CLASS(CEngraveFingering))) {
        new CFingering(pUndo, pScore, pTrack, nMeasure, time, static_cast<CEngraveFingering*>(p));
    } else {
        return false;
    }
    return true;
}

// The articulations of the slice's voices, on the chords of those voices; whether one of
// them went (a rest keeps none but a fermata).
bool CreateArticulations(CTrackMeasureSlice* pSlice, CUndoManager* pUndo, CScore* pScore,
                         CTrack* pTrack, int nMeasure) {
    bool bDropped = false;
    for (CTrackMeasureSliceVoice* pVoice : {pSlice->GetVoice01(), pSlice->GetVoice2()}) {
        CEngraveArticulation* pRecord = pVoice != nullptr ? pVoice->GetArticulation() : nullptr;
        if (pRecord == nullptr) {
            continue;
        }
        CChord* pChord = pScore->FindChord(pTrack, nMeasure, pSlice->GetTime(), pVoice->GetVoice());
        CArticulation::CreateForRecord(pChord, pRecord, pUndo);
        bDropped = bDropped || pVoice->GetArticulation() == nullptr;
    }
    return bDropped;
}

// The tempo marks of the conductor's slices, on the top staff of their systems, for the
// measures that show none yet.
void CreateTempoMarks(CUndoManager* pUndo, CScore* pScore, CConductor* pConductor, int nFrom) {
    const int nLast = std::min(pScore->GetLastMeasure(), pConductor->GetMeasureCount() - 1);
    for (int m = std::max({pScore->GetFirstMeasure(), nFrom, 0}); m <= nLast; ++m) {
        CTrackMeasure* pMeasure = pConductor->GetMeasure(m, nullptr, false);
        CTrack* pStaffTrack = pMeasure != nullptr ? CTempo::FindStaffTrack(pScore, m) : nullptr;
        if (pStaffTrack == nullptr) {
            continue;
        }
        for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
             s = s->GetLater()) {
            POSITION pos = nullptr;
            for (CTrackMeasureSliceEngrave* p = s->GetFirstEngraving(pos); p != nullptr;
                 p = s->GetNextEngraving(pos)) {
                if (p->IsKindOf(RUNTIME_CLASS(CEngraveTempo)) &&
                    CTextCell::FindTextCell(pScore, pStaffTrack, m, s->GetTime(), CTempo::kRow,
                                            RUNTIME_CLASS(CTempo)) == nullptr) {
                    new CTempo(pUndo, pScore, pConductor, m, s->GetTime(),
                               static_cast<CEngraveTempo*>(p));
                }
            }
        }
    }
}

// The chord names of the conductor's slices, above the top staff of their systems, for the
// slices that show none yet and are not hidden.
void CreateChordNames(CUndoManager* pUndo, CScore* pScore, CConductor* pConductor,
                      CEngravingFilter* pFilter, int nFrom) {
    const int nLast = std::min(pScore->GetLastMeasure(), pConductor->GetMeasureCount() - 1);
    for (int m = std::max({pScore->GetFirstMeasure(), nFrom, 0}); m <= nLast; ++m) {
        CTrackMeasure* pMeasure = pConductor->GetMeasure(m, nullptr, false);
        CTrack* pStaffTrack = pMeasure != nullptr ? CTempo::FindStaffTrack(pScore, m) : nullptr;
        if (pStaffTrack == nullptr) {
            continue;
        }
        for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
             s = s->GetLater()) {
            CEngraveChordName* p = s->GetOrCreateEngraveChordName(pUndo, false);
            if (p != nullptr && !p->IsHiddenBy(nullptr, pFilter) &&
                FindChordNameNear(pScore, pStaffTrack, m, s->GetTime()) == nullptr) {
                new CChordName(pUndo, pScore, pConductor, m, s->GetTime(), p);
            }
        }
    }
}

} // namespace

void CTrack::CreateSliceEngravingNotation(CUndoManager* pUndo, CScore* pScore,
                                          CEngravingFilter* pFilter, int nFrom) {
    CSong* pSong = pScore->GetSong();
    const CStaffArrangement* pArrangement =
        pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
    const CStaffDescription* pStaff =
        pArrangement != nullptr ? pArrangement->FindStaffOfTrack(this) : nullptr;
    if (pStaff == nullptr) {
        return;
    }
    // Only the measures whose notation the run cleared are made again.
    const int nLast = std::min(pScore->GetLastMeasure(), GetMeasureCount() - 1);
    for (int m = std::max({pScore->GetFirstMeasure(), nFrom, 0}); m <= nLast; ++m) {
        CTrackMeasure* pMeasure = GetMeasure(m, nullptr, false);
        if (pMeasure == nullptr || !pMeasure->NeedsEngraving()) {
            continue;
        }
        CTrackMeasureSlice* pLater = nullptr;
        for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr; s = pLater) {
            pLater = s->GetLater();
            // A slice that held no more than the articulation of a deleted note goes with it,
            // as the measure's population drops the slices that hold nothing: else the
            // next engraving of the measure, in whatever command, would drop it.
            if (CreateArticulations(s, pUndo, pScore, this, m) && s->IsEmpty()) {
                s->Delete(pUndo, true);
                continue;
            }
            POSITION pos = nullptr;
            for (CTrackMeasureSliceEngrave* p = s->GetFirstEngraving(pos); p != nullptr;
                 p = s->GetNextEngraving(pos)) {
                if (!p->IsHiddenBy(pStaff, pFilter) &&
                    !CreateMarkNotation(p, pUndo, pScore, this, m, s->GetTime())) {
                    p->CreateNotationObject(pUndo, pScore, this, m, s->GetTime());
                }
            }
        }
    }
}

void CSong::CreateSliceEngravingNotation(CUndoManager* pUndo, CScore* pScore,
                                         CStaffArrangement* pArrangement,
                                         CEngravingFilter* pFilter, int nFrom) {
    if (pArrangement == nullptr) {
        return;
    }
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        if (!p->IsHidden() && p->GetTrack() != nullptr) {
            p->GetTrack()->CreateSliceEngravingNotation(pUndo, pScore, pFilter, nFrom);
        }
    }
    if (pScore->GetConductor() != nullptr) {
        CreateTempoMarks(pUndo, pScore, pScore->GetConductor(), nFrom);
        CreateChordNames(pUndo, pScore, pScore->GetConductor(), pFilter, nFrom);
    }
}

} // namespace QV
