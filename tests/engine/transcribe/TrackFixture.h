// Test helpers for the transcription stages that work on measures: a song of four 4/4
// measures with an empty track whose notes are engraved straight into slices, and the
// track's voices and zones as text.
#pragma once

#include "tests/engine/song/SongBytes.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"

#include <string>

namespace QV::test {

class TrackFixture : public SongFixture {
public:
    TrackFixture() {
        notes = song->GetTrackList()->AddTrack(nullptr, true, track, false);
        notes->GetMeasure(conductor->GetMeasureCount() - 1, nullptr, true);
    }

    CTrackMeasure* Measure(int nIndex) const { return notes->GetMeasure(nIndex, nullptr, false); }

    // A note at (measure, ticks) lasting nLength ticks, performed where it is written and
    // tied into the slices and measures it lasts over.
    CEngraveNote* Note(int nMeasure, int nTicks, int nPitch, int nLength,
                       CUndoManager* pUndo = nullptr) {
        const int nAttack = conductor->GetAbsoluteTicks(CLocation(nMeasure, nTicks));
        CLocation release;
        conductor->TicksToLocation(nAttack + nLength, release);
        CTrackMeasureSlice* pSlice =
            Measure(nMeasure)->FindOrCreateSlice(TIMEVALUE(nTicks), pUndo, true, true);
        CEngraveNote* pNote =
            pSlice->AddNewNote(pUndo, release, 0, nPitch, nAttack, 100, nAttack + nLength, 64);
        pNote->InsertIntoMeasure(pUndo);
        return pNote;
    }

    // "ticks:pitch/voice ..." for each slice of the measure, slices separated by " | ".
    std::string Voices(int nMeasure) const {
        std::string text;
        for (const CTrackMeasureSlice* s = Measure(nMeasure)->GetEarliestSlice(); s != nullptr;
             s = s->GetLater()) {
            if (s->GetFirstNote() == nullptr) {
                continue;
            }
            if (!text.empty()) {
                text += " | ";
            }
            text += std::to_string(s->GetTime().GetTicks()) + ':';
            for (const CEngraveNote* p = s->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
                text += (p == s->GetFirstNote() ? "" : " ") + std::to_string(p->GetPitch()) + '/' +
                        std::to_string(p->GetVoice());
            }
        }
        return text;
    }

    // "kind@ticks" for each zone, "/count" after a tuplet zone.
    std::string Zones(int nMeasure) const {
        std::string text;
        for (const CTrackMeasureZone* p = Measure(nMeasure)->GetFirstZone(); p != nullptr;
             p = p->GetNextZone()) {
            text += (text.empty() ? "" : " ") + std::to_string(p->GetKind()) + '@' +
                    std::to_string(p->GetStart().GetTicks());
            if (p->HasTuplet()) {
                text += '/' + std::to_string(p->GetTupletCount());
            }
        }
        return text;
    }

    CTrack* notes = nullptr;
};

} // namespace QV::test
