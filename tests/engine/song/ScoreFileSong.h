// A song that holds every kind of record a score file can hold, for the score-file tests.
//
// Each kind is one row of RecordKinds(): a name and what it adds to the fixture song. A
// new kind of record joins the round-trip tests by one more row.
#pragma once

#include "MeasureFixture.h"

#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/ENDYNMRK.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/EnTie.h"
#include "engine/engrave/Enbarlne.h"
#include "engine/engrave/Enbeam.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/engrave/Enfreetx.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/Enpgtext.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/NamedSysEx.h"
#include "engine/song/SongOptions.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/EventComment.h"
#include "engine/song/events/EVNTKYSG.h"
#include "engine/song/events/EventChordName.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/EventMarker.h"
#include "engine/song/events/EventParameterNumber.h"
#include "engine/song/events/EventPassThrough.h"
#include "engine/song/events/EventPitchBend.h"
#include "engine/song/events/EventPressure.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/EventSysEx.h"
#include "engine/song/events/Evntlyrc.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/fonts/Songfont.h"

#include <vector>

namespace QV::test {

// Fills a fixture song with content through a table of small functions, one for each kind.
// RecordKinds() builds the table on its first call, and AddEveryRecordKind() runs the rows from
// top to bottom on one fixture; a single row can also be run alone. The rows work on the same song
// and reset nothing, so what they add piles up. The tied-note row lengthens the song to seven
// measures, while the other rows place their content in measures 0 to 3, which the fixture already
// has.
class ScoreFileFixture;

// The function is a plain pointer, so a row's lambda can't capture anything and must reach the
// song through f. The name isn't copied, so it has to be a literal or something else that outlives
// the table.
struct RecordKind {
    const char* what;
    void (*add)(ScoreFileFixture& f);
};

class ScoreFileFixture : public MeasureFixture {
public:
    // Measures 0 to 3 exist; more are appended to the conductor and the track.
    void EnsureMeasures(int nCount) {
        // Adds just the shortfall and never shortens the song. With four measures present and
        // nCount 7, three are appended.
        if (conductor->GetMeasureCount() < nCount) {
            conductor->AppendMeasures(nullptr, nCount - conductor->GetMeasureCount(), nullptr);
        }
        // Measure() passes false as the last argument; the true here is what makes the track grow
        // to this index. The result isn't needed. nCount must be at least 1, or the index would be
        // negative.
        track->GetMeasure(nCount - 1, nullptr, true);
    }

    // A note at the start of measure nFirst held through nMeasures measures, one tied
    // piece per measure.
    void TiedNote(int nFirst, int nMeasures, int nPitch) {
        // This has to come first, because Note() and Slice() look measures up without creating
        // them. TiedNote(4, 3, 67) asks for seven measures, so that 4, 5 and 6 exist.
        EnsureMeasures(nFirst + nMeasures);
        // Counts 1920 ticks to a measure, so the length fits only while the measures are 4/4 at
        // 480 ticks per quarter note. Three measures give 5760 ticks.
        Note(nFirst, 0, nPitch, 1920 * nMeasures);
        // Runs upwards because each measure continues the notes of the one before it: 5 takes them
        // from 4, then 6 from 5. With nMeasures 1 the loop does nothing and the note stays in one
        // piece.
        for (int m = nFirst + 1; m < nFirst + nMeasures; ++m) {
            Slice(m, 0)->ContinueNotesFrom(nullptr, m, Measure(m - 1));
        }
    }

    // Creates both the slice and its voice 0 when they are missing, so a row can attach a mark
    // where no note has been entered.
    CTrackMeasureSliceVoice* Voice(int nMeasure, int nTicks) {
        return Slice(nMeasure, nTicks)->GetOrCreateSliceVoice(0, nullptr, true);
    }

    // Defined below the table, since its body needs RecordKinds(), whose lambdas in turn need this
    // class to be complete.
    void AddEveryRecordKind();
};

// The table is a local static of an inline function, so all users share one copy and the returned
// reference stays valid. The order of the rows is the order in which AddEveryRecordKind() applies
// them.
inline const std::vector<RecordKind>& RecordKinds() {
    static const std::vector<RecordKind> kinds = {
        {"notes tied across measures", [](ScoreFileFixture& f) { f.TiedNote(4, 3, 67); }},
        {"tuplet",
         [](ScoreFileFixture& f) {
             f.Measure(0)->SetZoneTuplet(nullptr, 0, 3, TIMEVALUE(0), TIMEVALUE(480), false,
                                         false);
             // Three notes share the 480 ticks of the zone, 160 each, so the last one ends at 320
             // + 160 = 480, exactly on the zone's end.
             for (int t : {0, 160, 320}) {
                 f.Note(0, t, 72, 160);
             }
         }},
        {"two voices",
         [](ScoreFileFixture& f) {
             f.Measure(2)->SetVoiceRegion(nullptr, TIMEVALUE(0), TIMEVALUE(1920), false, 60,
                                          false, false, 0, true, true);
             // Both notes start at tick 0 and last equally long, so they land in the same slice
             // and are told apart by voice and pitch. Their pitches, 76 and 52, lie on either side
             // of the 60 given to the region.
             f.Note(2, 0, 76, 960, 1);
             f.Note(2, 0, 52, 960, 2);
         }},
        {"clef change",
         [](ScoreFileFixture& f) {
             // The row keeps no pointer to the new object. As in the later rows that use new, the
             // constructor is handed the place in the song where the object belongs.
             new CTrackMidMeasureClef(nullptr, TIMEVALUE(960), CLEF_BASS, f.Measure(3));
         }},
        {"key", [](ScoreFileFixture& f) {
             // A key set on the track, with sharps. The row with the other events puts a flat key
             // into the conductor's stream, so both accidental kinds and both places occur.
             f.track->SetKeySignatureRange(1, 3, 2, ACC_SHARP, true, true);
         }},
        {"lyric",
         [](ScoreFileFixture& f) {
             // The line break inside the text checks that a lyric of more than one line is kept
             // whole.
             f.Slice(0, 0)->GetOrCreateEngraveLyric(nullptr, true)->SetText(nullptr, "la\r\nlu");
         }},
        {"ornaments",
         [](ScoreFileFixture& f) {
             new CEngraveTrill(nullptr, f.Slice(1, 0), CLocation(1, 0), CLocation(1, 480));
             new CEngraveTremelo(nullptr, f.Slice(3, 0), CLocation(3, 0), CLocation(3, 480));
         }},
        {"grace-note group",
         [](ScoreFileFixture& f) {
             // The group starts at tick 900, 60 ticks ahead of the slice at 960 that it is
             // attached to, and ends on that slice.
             new CEngraveGraceNoteGroup(nullptr, f.Slice(1, 960), CLocation(1, 900),
                                        CLocation(1, 960), true);
         }},
        {"spanning objects",
         [](ScoreFileFixture& f) {
             // Each object in this row ends in a later measure than it starts in, the slur for
             // instance from tick 480 of measure 0 to tick 960 of measure 2. The end therefore has
             // to be stored as measure and ticks, not as ticks alone.
             CEngraveSlur* slur = CEngraveSlur::Create(f.Measure(0), nullptr, TIMEVALUE(480), 30);
             slur->SetEnd(nullptr, CLocation(2, 960));
             slur->SetEndPoint(nullptr, true, 100, -12);
             CEngraveCrescendo::Create(f.Measure(0), nullptr, TIMEVALUE(0), -8)
                 ->SetEnd(nullptr, CLocation(2, 1440));
             CEngraveOctave* octave = CEngraveOctave::Create(f.Measure(1), nullptr, TIMEVALUE(960), 70);
             octave->SetKind(nullptr, 2);
             octave->SetEnd(nullptr, CLocation(2, 0));
             CEngravePedal* pedal = CEngravePedal::FindOrCreate(f.Measure(0), TIMEVALUE(240), nullptr, true);
             pedal->SetStyle(nullptr, 3);
             pedal->SetEnd(nullptr, CLocation(2, 480));
             CEngraveShape* shape = CEngraveShape::Create(f.Measure(2), nullptr, TIMEVALUE(1440), 12);
             shape->SetKind(nullptr, 5);
             shape->SetOption(nullptr, 3);
             shape->SetEnd(nullptr, CLocation(3, 0));
         }},
        {"marks",
         [](ScoreFileFixture& f) {
             // Most marks in this row are fetched with a final true, which creates them if they
             // are missing, and are then given a setting so that there is a value to compare after
             // reading.
             f.conductor->GetEngraveBarline(1, nullptr, true)->SetStyle(nullptr, 3);
             f.Voice(1, 0)->GetEngraveArticulation(nullptr, true)
                 ->AddArticulation(nullptr, 4, 0);
             CEngraveDynamicMark::FindOrCreate(f.track, 1, TIMEVALUE(480), nullptr, true)
                 ->SetOffset(nullptr, -3, 4);
             CEngraveTie::FindOrCreate(f.track, 0, TIMEVALUE(0), nullptr, true)
                 ->SetArcDirection(nullptr, 60, true);
             auto* pText = new CEngraveFreeText(nullptr, f.Measure(3), TIMEVALUE(240));
             pText->SetText(nullptr, "dolce");
             // When all rows run, this is the slice that already carries the tremolo, because
             // Slice() looks for an existing one before it creates another.
             GetOrCreateEngraveBeamGroup(f.Voice(3, 0), nullptr, true)->SetKind(nullptr, 3);
         }},
        {"page text",
         [](ScoreFileFixture& f) {
             (new CEngravePageText(nullptr, f.song.get()))
                 ->SetText(nullptr, "Page <page> of <songtitle>");
         }},
        {"bracket",
         [](ScoreFileFixture& f) {
             CEngraveBracketList::AddBracket(f.conductor, nullptr, f.track, f.track, 1);
         }},
        {"events",
         [](ScoreFileFixture& f) {
             // Tick 1920 is the start of measure 1, and 400000 microseconds per quarter note make
             // 60000000 / 400000 = 150 beats per minute. The comment event after it fills only the
             // first and last of six texts, so a lost empty one would shift the rest.
             new CEventTempo(nullptr, f.conductor->GetEventStream(), 1920, 400000, false);
             (new CEventComment(nullptr, f.track->GetEventStream(), 240, false))
                 ->SetTexts(nullptr, {"Cue", "", "", "", "", "solo"});
         }},
        {"every other kind of event",
         [](ScoreFileFixture& f) {
             CEventStream* pStream = f.track->GetEventStream();
             new CEventProgramChange(nullptr, pStream, 0, 41, false);
             // The bank number packs two seven-bit parts, 2 and 5, into 2 * 128 + 5 = 261.
             new CEventInstrumentSoundChange(nullptr, pStream, 0, 0, 2 * 128 + 5, 41, nullptr,
                                             nullptr);
             new CEventControlChange(nullptr, pStream, 120, 7, 90, false);
             new CEventPitchBend(nullptr, pStream, 360, 12, 70, false);
             new CEventPressure(nullptr, pStream, 480, 1, 60, 33, false);
             // The value 300 is more than one seven-bit data byte can hold; it splits into 2 * 128
             // + 44.
             new CEventRPNorNRPN(nullptr, pStream, 600, 101, 2, 300, false, false);
             // Two bytes without a terminator, so the length has to be passed along. Type 0x7F is
             // the sequencer-specific meta event.
             const BYTE meta[] = {'e', 'x'};
             new CEventPassThrough(nullptr, pStream, 720, 0x7F, meta, sizeof meta, false);
             new CEventMarker(nullptr, pStream, 960, "Verse", false);
             new CEventLyric(nullptr, pStream, 1080, "ah", false);
             new CEventChordName(nullptr, pStream, 1200, "Cmaj7", false);
             // Goes into the conductor's stream, unlike the other events of this row.
             new CEventKeySig(nullptr, f.conductor->GetEventStream(), 1920, KEYSIG(3, ACC_FLAT),
                              false);
         }},
        {"named system-exclusive batches",
         [](ScoreFileFixture& f) {
             CNamedSysExList* pList = f.song->GetNamedSysExList();
             CNamedSysEx* pBatch = pList->AddNew(nullptr);
             pBatch->SetName(nullptr, "GM On", f.song.get());
             // The complete General MIDI System On message, including its F0 and F7 frame bytes.
             const BYTE data[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
             pBatch->SetData(nullptr, data, sizeof data);
             pBatch->SetDeviceName(nullptr, "Synth");
             pBatch->SetSendToDevice(nullptr, true);
             pList->AddNew(nullptr); // unnamed and empty
             // The event starts with no data of its own and is then pointed at the batch. Reading
             // it back must restore that link to an entry of the song's list, not just some bytes.
             auto* pEvent =
                 new CEventSysEx(nullptr, f.track->GetEventStream(), 0, nullptr, 0, false);
             pEvent->SetBatch(nullptr, pBatch);
         }},
        {"font table",
         [](ScoreFileFixture& f) {
             CSongFontManager* pTable = f.song->GetFontManager();
             CStaffArrangement* pPart = f.song->GetStaffArrangement();
             pTable->SetFont(nullptr, pPart, 14,
                             CFontDescription(nullptr, 0, "Liberation Sans", 110, 700, TRUE));
             pTable->SetFont(nullptr, pPart, 0,
                             CFontDescription(nullptr, 18, "Liberation Serif", 100, 400, FALSE));
         }},
        {"second part",
         [](ScoreFileFixture& f) {
             // The copy goes into the song's own list of arrangements. It is made after the font
             // row, so in a full run the part being copied has already had its fonts set.
             CStaffArrangement* pPart = f.song->GetStaffArrangement()->CreateCopy(
                 nullptr, f.song->GetArrangementList());
             pPart->SetName(nullptr, "Flute part", false);
         }},
        {"options",
         [](ScoreFileFixture& f) {
             // The texts all differ, so two fields swapped between writing and reading would show
             // up.
             CSong& s = *f.song;
             s.SetTitle(nullptr, "Sonata");
             s.SetCopyright(nullptr, "(c) Anon");
             s.SetComposer(nullptr, "Anon");
             s.SetArranger(nullptr, "Arr.");
             s.SetLyricist(nullptr, "Ly.");
             s.SetCopyist(nullptr, "Co.");
             s.SetOtherInformation(nullptr, "Other\r\nlines");
             // Negative numbers occur here and in several later options, so a field read back as
             // unsigned would not match.
             s.SetMeasureNumbering(TRUE, -5);
             s.SetFirstMeasureNumber(3);
             s.SetCollapseMultipleMeasureRests(TRUE);
             s.SetHideEmptyStaves(FALSE);
             s.SetShowAdjustmentBarlines(FALSE);
             s.SetPageTurnAnticipation(nullptr, -2);
             s.SetTempoGraphRange(30, 300);
             s.SetNoteEntryVelocity(99);
             CPickupBeatsOptions* pPickup = s.GetPickupBeatsOptions();
             pPickup->SetOptions(nullptr, 0, 2, 7, 0, 3, 0, 0, -4);
             s.GetDurationAdjustments()->SetAdjustment(480, -40, nullptr);
             s.GetEventListFilter().Set(CEventListFilter::kKeyPressure, false);
             // Controllers have consecutive places in the filter, so controller 11 is found 11
             // places after the first.
             s.GetEventListFilter().Set(CEventListFilter::kFirstController + 11, false);
         }},
    };
    return kinds;
}

// Meant for one call per fixture: many rows create objects without looking for existing ones, so a
// second call would add those again.
inline void ScoreFileFixture::AddEveryRecordKind() {
    for (const RecordKind& kind : RecordKinds()) {
        kind.add(*this);
    }
}

} // namespace QV::test
