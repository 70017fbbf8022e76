// Test helpers for ornaments: plain notes written into the fixture track, the performed
// notes of a measure as text, and the track's ornament engravings as text.
#pragma once

#include "RecordFixture.h"

#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/ornaments/OrnamentFactories.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Zone.h"

#include <string>

namespace QV::test {

class OrnamentFixture : public MeasureFixture {
public:
    // A plain note through the track's add-note service (tied over barlines).
    CEngraveNote* Add(int nMeasure, int nTicks, int nPitch, int nLength, int nVelocity = 100) {
        return track->AddNoteWithEngraving(CLocation(nMeasure, nTicks), nLength, 0, 0, 0, false,
                                           nPitch, nVelocity, 64, kTicksFromLocation,
                                           kTicksFromLocation, false, nullptr);
    }

    void SetTempo(int nMicroseconds) {
        new CEventTempo(nullptr, conductor->GetEventStream(), 0, nMicroseconds, false);
    }

    // "attack:pitch:velocity-release" of every fresh note of the measures, in slice order,
    // ticks relative to the first measure's start.
    std::string Played(int nFirst = 0, int nLast = 0) const {
        std::string text;
        const int nBase = conductor->GetAbsoluteTicks(CLocation(nFirst, 0));
        for (int m = nFirst; m <= nLast; ++m) {
            const CTrackMeasure* pMeasure = Measure(m);
            if (pMeasure == nullptr) {
                continue;
            }
            for (const CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
                 s = s->GetLater()) {
                for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr;
                     n = n->GetNextNote()) {
                    if (n->GetPreviousPiece() != nullptr) {
                        continue;
                    }
                    if (!text.empty()) {
                        text += ' ';
                    }
                    text += std::to_string(n->GetAttackTick() - nBase) + ':' +
                            std::to_string(n->GetPitch()) + ':' + std::to_string(n->GetVelocity()) +
                            '-' + std::to_string(n->GetReleaseTick() - nBase);
                }
            }
        }
        return text;
    }

    // "code@m:t-m:t" of every ornament, in slice order (its first piece; how the range is
    // cut into pieces is the note splitter's).
    std::string Ornaments() const {
        std::string text;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            for (const CTrackMeasureSlice* s = Measure(m)->GetEarliestSlice(); s != nullptr;
                 s = s->GetLater()) {
                for (const CEngraveOrnament* p = s->GetFirstOrnament(); p != nullptr;
                     p = p->m_pNextOrnament) {
                    if (p->IsContinuationPiece()) {
                        continue;
                    }
                    if (!text.empty()) {
                        text += ' ';
                    }
                    text += std::to_string(p->GetOrnamentCode()) + '@' + Place(p->m_start) + '-' +
                            Place(p->m_end);
                }
            }
        }
        return text;
    }

    static std::string Place(const CLocation& at) {
        return std::to_string(at.m_nMeasure) + ':' + std::to_string(at.m_offset.GetTicks());
    }

    // The first ornament engraving of the slice at the place.
    CEngraveOrnament* OrnamentAt(int nMeasure, int nTicks) {
        CTrackMeasureSlice* s =
            Measure(nMeasure)->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, false, false);
        return s != nullptr ? s->GetFirstOrnament() : nullptr;
    }

    BOOL Convert(int nMeasure, int nTicks, int nCode, int nResolution = 120, int nUpper = 16,
                 int nLower = 16) {
        return track->MaybeConvertNoteOrChordAtLocationToOrnamentPerformance(
            Undo(), CLocation(nMeasure, nTicks), nCode, nUpper, nLower, nResolution, FALSE,
            nullptr);
    }
};

} // namespace QV::test
