#include "tests/engine/transcribe/TranscribeFixture.h"

#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Zone.h"
#include "engine/transcribe/Transcription.h"

#include <tuple>
#include <vector>

namespace QV::test {
namespace {

class NoteDurations : public TranscribeFixture {};

using Played = std::tuple<int, int, int>; // tick, pitch, note-off tick

TEST_F(NoteDurations, EndsAtOnsetsBarlinesAndStrongTimes) {
    // A tick lasts a millisecond here.
    struct Case {
        const char* what;
        std::vector<Played> notes;
        const char* expected;
    };
    const Case cases[] = {
        // The next onset comes 470 ms after a note of 480 ms: after the earliest end (330).
        {"ends at the next onset",
         {{0, 60, 480}, {470, 62, 950}, {1920, 64, 2400}},
         "0:0 60-0:480 | 0:480 62-0:960 | 1:0 64-1:480"},
        {"continued over the barline",
         {{1440, 60, 2400}, {2400, 62, 2880}},
         "0:1440 60-1:480 | 1:0 ~60-1:480 | 1:480 62-1:960"},
        // Ending at 600 with an onset at 480, the note is cut back to 480 (and the note at
        // 480, which ends at 960 past the onset at 600, back to 600) ...
        {"short last part cut",
         {{0, 60, 640}, {480, 62, 800}, {600, 64, 960}, {1920, 65, 2400}},
         "0:0 60-0:480 | 0:480 62-0:600 | 0:600 64-0:960 | 1:0 65-1:480"},
        // ... unless a note of its own beside it ends earlier.
        {"kept beside an earlier end",
         {{0, 72, 480}, {0, 60, 640}, {480, 62, 800}, {600, 64, 960}, {1920, 65, 2400}},
         "0:0 72-0:480 60-0:600 | 0:480 62-0:600 ~60-0:600 | 0:600 64-0:960 | 1:0 65-1:480"},
        // A note struck again while it sounds ends where it is struck.
        {"struck again",
         {{0, 60, 1000}, {480, 60, 960}, {1920, 64, 2400}},
         "0:0 60-0:480 | 0:480 60-0:960 | 1:0 64-1:480"},
        {"a single note", {{0, 60, 450}}, "0:0 60-0:480"},
        // The first cluster's centre lies at 10 ms, after the end of its first note, which
        // then ends with the chord's other note.
        {"ends before its cluster's centre",
         {{0, 60, 5}, {20, 64, 500}, {960, 67, 1400}},
         "0:0 64-0:480 60-0:480 | 0:960 67-0:1440"},
    };
    for (const Case& c : cases) {
        MakeSong(k4over4, 3, true);
        for (const auto& [tick, pitch, off] : c.notes) {
            Note(tick, pitch, off);
        }
        Transcribe(nullptr);
        EXPECT_EQ(c.expected, Notes()) << c.what;
    }
}

TEST_F(NoteDurations, TheRhythmStepsUndoToTheExactBytes) {
    MakeSong(k4over4, 3, true);
    for (const auto& [tick, pitch, off] : std::vector<Played>{{0, 60, 700},
                                                              {0, 64, 470},
                                                              {480, 67, 800},
                                                              {800, 67, 960},
                                                              {960, 72, 2500},
                                                              {2400, 60, 2880},
                                                              {2400, 60, 2900}}) {
        Note(tick, pitch, off);
    }
    ExpectExactUndo([&] { Transcribe(Undo()); }, "transcribe", true);
    // The two notes of one pitch in one slice became one, ending at the later note-off.
    EXPECT_EQ(
        "0:0 64-0:480 60-0:800 | 0:480 67-0:800 ~60-0:800 | 0:800 67-0:960 | 0:960 72-1:480 | "
        "1:0 ~72-1:480 | 1:480 60-1:960",
        Notes());
    EXPECT_EQ(6, NoteOnCount());
    const CEvent* pLast = track->GetEventStream()->GetFirst();
    for (const CEvent* p = pLast; p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOn()) {
            pLast = p;
        }
    }
    EXPECT_EQ(2400, pLast->GetTime());
    EXPECT_EQ(2900, static_cast<const CEventNoteOn*>(pLast)->GetNoteOffTime());
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

// "kind@ticks" of each zone of the measure, "/count" after a tuplet zone.
std::string Zones(const CTrackMeasure* pMeasure) {
    std::string text;
    for (const CTrackMeasureZone* p = pMeasure->GetFirstZone(); p != nullptr;
         p = p->GetNextZone()) {
        text += (text.empty() ? "" : " ") + std::to_string(p->GetKind()) + '@' +
                std::to_string(p->GetStart().GetTicks());
        if (p->HasTuplet()) {
            text += '/' + std::to_string(p->GetTupletCount());
        }
    }
    return text;
}

TEST_F(NoteDurations, TupletsBecomeZonesAndNotesEndOnTheirGrid) {
    struct Case {
        const char* what;
        const char* style;
        std::vector<Played> notes;
        const char* zones;
        const char* expected;
    };
    const std::vector<Played> beatTwo = {{0, 60, 470},    {480, 62, 790},   {800, 64, 950},
                                         {960, 65, 1430}, {1440, 67, 1900}, {1920, 69, 2400}};
    const Case cases[] = {
        {"triplet on beat two", "Standard", beatTwo, "0@0 0@480/3 0@960",
         "0:0 60-0:480 | 0:480 62-0:800 | 0:800 64-0:960 | 0:960 65-0:1440 | 0:1440 67-1:0 | "
         "1:0 69-1:480"},
        {"eighth pair in Swing", "Swing", beatTwo, "0@0",
         "0:0 60-0:480 | 0:480 62-0:720 | 0:720 64-0:960 | 0:960 65-0:1440 | 0:1440 67-1:0 | "
         "1:0 69-1:480"},
        // Without a later onset in reach, the short middle note of the triplet would end on
        // the eighth at 720; the zone moves it onto its grid.
        {"short note in a triplet",
         "Standard",
         {{0, 60, 470},
          {480, 62, 630},
          {640, 64, 660},
          {800, 65, 950},
          {960, 67, 1900},
          {1920, 69, 2400}},
         "0@0 0@480/3 0@960",
         "0:0 60-0:480 | 0:480 62-0:640 | 0:640 64-0:800 | 0:800 65-0:960 | 0:960 67-1:0 | "
         "1:0 69-1:480"},
    };
    for (const Case& c : cases) {
        MakeSong(k4over4, 3, true);
        for (const auto& [tick, pitch, off] : c.notes) {
            Note(tick, pitch, off);
        }
        Transcribe(nullptr, c.style);
        EXPECT_EQ(c.zones, Zones(track->GetMeasure(0, nullptr, false))) << c.what;
        EXPECT_EQ(c.expected, Notes()) << c.what;
    }
}

// A tuplet that would start inside an earlier one (the notes have no ends yet when the
// zones are made) leaves the earlier zone as it is.
TEST_F(NoteDurations, ATupletStartingInsideAnEarlierOneIsPassedOver) {
    MakeSong(k4over4, 3, true);
    for (int tick : {0, 1920, 2400, 2560, 2720, 2880, 3040, 3200, 3360}) {
        Note(tick, 48 + tick / 160, tick + 150);
    }
    auto clusters = Clusters();
    options.SetRhythmStyle("Standard");
    clusters->QuantizeRhythm(&options, conductor);
    clusters->PlaceNotes(nullptr, track);
    // The cluster at 960 of the second measure as the middle note of a triplet that would
    // start at 800.
    CNoteCluster* p = clusters->GetAt(5);
    ASSERT_EQ("1:960", At(p->m_location));
    p->m_nTupletKind = 3;
    p->m_nTupletPlace = 240;
    p->m_nTupletSpan = 480;
    ASSERT_NO_THROW(clusters->MakeTupletZones(nullptr, track)) << LastErrorText();
    EXPECT_EQ("0@0 0@480/3 0@960/3 0@1440", Zones(track->GetMeasure(1, nullptr, false)));
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

class MeasureCleanUps : public TranscribeFixture {
public:
    // A note engraved at (0, ticks) with its release at (0, end).
    void Engraved(int nTicks, int nPitch, int nEnd, int nVoice) {
        CTrackMeasureSlice* pSlice =
            track->GetMeasure(0, nullptr, false)
                ->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, true, false);
        pSlice->AddNewNote(nullptr, CLocation(0, nEnd), nVoice, nPitch, nTicks, 100, nEnd, 64);
    }
};

TEST_F(MeasureCleanUps, SamePitchOverlapsAreCutAndEmptyNotesGo) {
    struct Note {
        int ticks, pitch, end, voice;
    };
    struct Case {
        const char* what;
        std::vector<Note> notes;
        const char* expected;
        int noteOns;
        bool changes;
    };
    const Case cases[] = {
        {"cut where the pitch is struck again",
         {{0, 60, 960, 0}, {480, 60, 960, 0}},
         "0:0 60-0:480 | 0:480 60-0:960",
         2,
         true},
        {"another voice is not cut",
         {{0, 60, 960, 0}, {480, 60, 960, 1}},
         "0:0 60-0:960 | 0:480 60-0:960",
         2,
         false},
        {"no overlap",
         {{0, 60, 480, 0}, {480, 60, 960, 0}},
         "0:0 60-0:480 | 0:480 60-0:960",
         2,
         false},
        {"an empty note goes with its events",
         {{0, 64, 480, 0}, {0, 60, 0, 0}},
         "0:0 64-0:480",
         1,
         true},
    };
    for (const Case& c : cases) {
        MakeSong(k4over4, 2, false);
        for (const Note& n : c.notes) {
            Engraved(n.ticks, n.pitch, n.end, n.voice);
        }
        CTrackMeasure* pMeasure = track->GetMeasure(0, nullptr, false);
        ExpectExactUndo(
            [&] {
                pMeasure->RemoveEmptyNotes(Undo());
                CutSamePitchOverlaps(pMeasure, Undo());
            },
            c.what, c.changes);
        EXPECT_EQ(c.expected, Notes()) << c.what;
        EXPECT_EQ(c.noteOns, NoteOnCount()) << c.what;
    }
}

} // namespace
} // namespace QV::test
