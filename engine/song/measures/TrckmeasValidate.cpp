// The end-of-command check of a track measure's content.
//
// Every command that changed a measure ends by validating it; a failure throws, and the
// command's transaction rolls the song back. The checks only read the measure.
#include "engine/song/runtime/Engine.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"

#include <vector>

// Part of the track measure: its assertions report Trckmeas.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/song/Trckmeas.cpp"

namespace QV {

namespace {

// A new attack of a pitch and voice while an earlier note of them still sounds (the text
// is the one the slice's own refusal uses, two blanks included).
constexpr int kOverlapError = 10050;
// The measure before this one is missing.
constexpr int kMissingPreviousMeasureError = 10001;
// A note of the previous measure sounds past the barline but does not continue here.
constexpr int kMissingContinuationError = 10002;
constexpr int kGraceOverlapError = 10091;
constexpr const char* kGraceOverlapText = "Invalid attempt to overlap grace notes";

} // namespace

void CTrackMeasure::Validate(bool bCheckZones, bool bZoneFlag) {
    CheckNoteOverlaps();
    CheckNotesFromPreviousMeasure();
    // The zone check has recorded its own error.
    if (bCheckZones && !CheckAllZones(true, bZoneFlag)) {
        ThrowNotationException();
    }
    CheckGraceNoteGroups();
}

void CTrackMeasure::CheckNoteOverlaps() {
    // The notes still sounding at the slice being looked at. Kept per call, so that a
    // check may run inside another.
    std::vector<const CEngraveNote*> active;
    for (const CTrackMeasureSlice* pSlice = m_pEarliestSlice; pSlice != nullptr;
         pSlice = pSlice->GetLater()) {
        CLocation here;
        pSlice->GetLocation(here);
        std::erase_if(active, [&here](const CEngraveNote* p) { return p->GetRelease() <= here; });
        for (const CEngraveNote* pNote = pSlice->GetFirstNote(); pNote != nullptr;
             pNote = pNote->GetNextNote()) {
            const int nPitch = pNote->GetPitch();
            const int nVoice = pNote->GetVoice();
            const CEngraveNote* pFirst = pNote->GetFirstEngraving();
            for (const CEngraveNote* pActive : active) {
                // A later piece of the same note continues it and is no new attack.
                if (pActive->GetPitch() == nPitch && pActive->GetVoice() == nVoice &&
                    pActive->GetFirstEngraving() != pFirst) {
                    ThrowNotationError(kOverlapError, kOverlappingNoteText);
                }
            }
            active.push_back(pNote);
        }
    }
}

void CTrackMeasure::CheckNotesFromPreviousMeasure() {
    if (m_nMeasureIndex == 0) {
        return;
    }
    const CLocation barline(m_nMeasureIndex, g_tvZero);
    CTrack* pTrack = GetTrack();
    const CTrackMeasure* pPrevious =
        pTrack != nullptr ? pTrack->GetMeasure(m_nMeasureIndex - 1, nullptr, false) : nullptr;
    if (pPrevious == nullptr) {
        ThrowNotationError(kMissingPreviousMeasureError, nullptr);
    }
    for (const CTrackMeasureSlice* pSlice = pPrevious->GetEarliestSlice(); pSlice != nullptr;
         pSlice = pSlice->GetLater()) {
        for (const CEngraveNote* pNote = pSlice->GetFirstNote(); pNote != nullptr;
             pNote = pNote->GetNextNote()) {
            if (pNote->GetRelease() > barline && pNote->FindEngravingAt(barline) == nullptr) {
                ThrowNotationError(kMissingContinuationError, nullptr);
            }
        }
    }
}

void CTrackMeasure::CheckGraceNoteGroups() {
    struct Extent {
        CLocation start;
        CLocation end;
        BOOL bIncludesEnd = FALSE;
    };
    std::vector<Extent> extents;
    const auto collect = [&extents](const CTrackMeasureSlice* pSlice) {
        if (const CEngraveGraceNoteGroup* pGroup = pSlice->GetGraceNoteGroup()) {
            Extent extent;
            pGroup->GetRange(extent.start, extent.end, extent.bIncludesEnd);
            extents.push_back(extent);
        }
    };
    for (const CTrackMeasureSlice* pSlice = m_pEarliestSlice; pSlice != nullptr;
         pSlice = pSlice->GetLater()) {
        collect(pSlice);
    }
    // A group at the start of the next measure may reach back into this one.
    if (CTrackMeasure* pNext = GetNextMeasure()) {
        if (const CTrackMeasureSlice* pSlice =
                pNext->FindOrCreateSlice(g_tvZero, nullptr, false, false)) {
            collect(pSlice);
        }
    }
    for (size_t i = 0; i < extents.size(); ++i) {
        const Extent& a = extents[i];
        for (size_t j = i + 1; j < extents.size(); ++j) {
            const Extent& b = extents[j];
            // Touching groups share the note at the joint when the one ending there holds
            // its end note; otherwise the open ranges must not meet.
            const bool bConflict = (b.bIncludesEnd && b.end == a.start) ||
                                   (a.bIncludesEnd && a.end == b.start) ||
                                   (b.end > a.start && b.start < a.end);
            if (bConflict) {
                ThrowNotationError(kGraceOverlapError, kGraceOverlapText);
            }
        }
    }
}

} // namespace QV

// The files compiled after this one in a unity build report their own names.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE __FILE__
