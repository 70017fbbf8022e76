#include "TranscribeFixture.h"

#include "engine/song/events/Evntnote.h"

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
    EXPECT_EQ(6, NoteOnCount());
}

} // namespace
} // namespace QV::test
