// Test helpers for track measures, slices and zones: notes engraved into the fixture
// song's measures, the zone list as a text, and the measures that need engraving.
#pragma once

#include "SongBytes.h"

#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/measures/Zone.h"

#include <string>

namespace QV::test {

// A record written by hand, as an older program wrote it: classes and objects share one
// index space from 1 (a new class takes an index, its object the next).
class RecordBytes {
public:
    RecordBytes& Byte(int v) {
        bytes.push_back(static_cast<BYTE>(v));
        return *this;
    }
    RecordBytes& Word(int v) { return Byte(v & 0xFF).Byte((v >> 8) & 0xFF); }
    RecordBytes& Dword(int v) { return Word(v & 0xFFFF).Word((v >> 16) & 0xFFFF); }
    RecordBytes& NewClass(const std::string& name, int nSchema) {
        Word(0xFFFF).Word(nSchema).Word(static_cast<int>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        return *this;
    }
    // An object reference by index; 0 is null.
    RecordBytes& Ref(int nIndex) { return Word(nIndex); }
    RecordBytes& Time(int nTicks) { return Word(nTicks).Word(1920).Word(0); }

    Bytes bytes;
};

class MeasureFixture : public SongFixture {
public:
    CTrackMeasure* Measure(int nIndex) const { return track->GetMeasure(nIndex, nullptr, false); }

    CTrackMeasureSlice* Slice(int nMeasure, int nTicks, CUndoManager* pUndo = nullptr) {
        return Measure(nMeasure)->FindOrCreateSlice(TIMEVALUE(nTicks), pUndo, true, false);
    }

    // A new note at (measure, ticks) lasting nLength ticks, performed where it is written.
    CEngraveNote* Note(int nMeasure, int nTicks, int nPitch, int nLength, int nVoice = 0,
                       CUndoManager* pUndo = nullptr) {
        const int nAttack = conductor->GetAbsoluteTicks(CLocation(nMeasure, nTicks));
        CLocation release;
        conductor->TicksToLocation(nAttack + nLength, release);
        return Slice(nMeasure, nTicks, pUndo)
            ->AddNewNote(pUndo, release, nVoice, nPitch, nAttack, 100, nAttack + nLength, 64);
    }

    // "kind@ticks" for each zone, "/count" after a tuplet zone, separated by blanks.
    std::string Zones(int nMeasure) const {
        std::string text;
        for (const CTrackMeasureZone* p = Measure(nMeasure)->GetFirstZone(); p != nullptr;
             p = p->GetNextZone()) {
            if (!text.empty()) {
                text += ' ';
            }
            text += std::to_string(p->GetKind()) + '@' + std::to_string(p->GetStart().GetTicks());
            if (p->HasTuplet()) {
                text += '/' + std::to_string(p->GetTupletCount());
            }
        }
        return text;
    }

    // The pitches of a slice's notes in chain order, with the voice after a colon.
    static std::string Chain(const CTrackMeasureSlice* pSlice) {
        std::string text;
        for (const CEngraveNote* p = pSlice->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
            if (!text.empty()) {
                text += ' ';
            }
            text += std::to_string(p->GetPitch()) + ':' + std::to_string(p->GetVoice());
        }
        return text;
    }

    // As if the song had just been engraved: no measure of any track needs engraving.
    void ClearEngravingFlags() { song->InvalidateAllTrackMeasures(false, nullptr); }

    // The indexes of the fixture track's measures whose own flag is set.
    std::string Flagged() const {
        std::string text;
        for (int i = 0; i < track->GetMeasureCount(); ++i) {
            if (Measure(i)->m_bNeedsEngraving != 0) {
                text += std::to_string(i);
            }
        }
        return text;
    }

    std::string Modified() const {
        std::string text;
        for (int i = 0; i < track->GetMeasureCount(); ++i) {
            if (Measure(i)->IsModified()) {
                text += std::to_string(i);
            }
        }
        return text;
    }

    // What the view does after an undo: the parts that undo touched mark their measures.
    void FlushAll() {
        for (int i = 0; i < track->GetMeasureCount(); ++i) {
            Measure(i)->FlushEngravingsIfClean();
        }
    }

    static int LastError() { return GetLastError(nullptr); }

    // The first track after the conductor.
    static CTrack* FirstTrack(const CSong& song) {
        POSITION pos = nullptr;
        song.GetTrackList()->GetFirstTrack(pos);
        return song.GetTrackList()->GetNextTrack(pos);
    }
};

} // namespace QV::test
