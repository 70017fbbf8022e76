// Free-tempo takes of the generated corpus: every piece played without its tempo map, its
// tempo drifting and its onsets jittered, comes through the whole transcription with every
// note; a plain melody played steadily keeps its tempo. The piano performances, played as
// a person plays them, come through too, with the meter and the measure count found held
// where they stand.
#include "tools/transcorpus/Corpus.h"
#include "tools/transcorpus/FreeTempo.h"
#include "tools/transcorpus/Performances.h"

#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Event.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/tracks/Track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

using namespace QV::corpus;

int NoteOns(CSong& song) {
    int n = 0;
    POSITION pos = nullptr;
    CTrackList* pList = song.GetTrackList();
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        for (const CEvent* e = p->GetEventStream()->GetFirst(); e != nullptr; e = e->GetNext()) {
            n += e->IsNoteOn() ? 1 : 0;
        }
    }
    return n;
}

TEST(FreeTempoTakes, EveryGeneratedPieceComesThroughWithItsNotesAndTempo) {
    for (const SPiece& piece : GeneratedPieces()) {
        for (const auto& [drift, jitter] :
             {std::pair{0.0, 0.0}, std::pair{0.25, 10.0}, std::pair{-0.25, 10.0}}) {
            const std::string what = piece.name + " drift " + std::to_string(drift);
            const STake take = MakeFreeTempoTake(piece, drift, jitter);
            std::unique_ptr<CSong> song;
            ASSERT_NO_THROW(song = TranscribeTake(take, nullptr, nullptr)) << what;
            EXPECT_EQ(int(take.notes.size()), NoteOns(*song)) << what;
            const SBeatQuality q = MeasureBeats(piece, take, *song);
            // Played steadily, the tempo found is the written one.
            if (drift == 0 && piece.name == "plain") {
                EXPECT_LT(q.MedianTempoError(), 0.02) << what;
            }
        }
    }
}

// The performance model moves the notes as its style says: without any freedom the take
// is the piece at its written tempo; a spread chord sounds from the lowest note up within
// the spread; a phrase's held end lasts longer than its start; the pedal changes in time
// order.
TEST(FreeTempoTakes, ThePerformanceModelPlaysAsItsStyleSays) {
    const std::vector<SPiece> pieces = PianoPerformancePieces();
    const auto chorale = std::find_if(pieces.begin(), pieces.end(),
                                      [](const SPiece& p) { return p.name == "chorale"; });
    ASSERT_NE(chorale, pieces.end());
    // 80 beats a minute: 750 ms a quarter, after a lead of 400 ms.
    const STake strict = PlayPerformance(*chorale, SPerformanceStyle{}, 1);
    ASSERT_EQ(chorale->notes.size(), strict.notes.size());
    for (const STakePlayed& n : strict.notes) {
        EXPECT_EQ(0, (n.onMs - 400) % 750) << n.onMs;
    }
    ASSERT_EQ(size_t(chorale->MeasureCount()), strict.downbeatMs.size());
    EXPECT_NEAR(400 + 3000, strict.downbeatMs[1], 1);

    SPerformanceStyle spread;
    spread.spreadMs = 40;
    const STake rolled = PlayPerformance(*chorale, spread, 1);
    std::map<int, std::vector<std::pair<int, int>>> chords; // written onset: (ms, pitch)
    for (const STakePlayed& n : rolled.notes) {
        // Each note within the spread after its written onset (the chorale's onsets are
        // all on quarters).
        const int written = 400 + (n.onMs - 400) / 750 * 750;
        EXPECT_GE(n.onMs, written);
        EXPECT_LE(n.onMs, written + 40);
        chords[written].push_back({n.onMs, n.pitch});
    }
    for (auto& [onset, notes] : chords) {
        std::sort(notes.begin(), notes.end());
        for (size_t k = 1; k < notes.size(); ++k) {
            EXPECT_LE(notes[k - 1].second, notes[k].second) << "from the lowest up at " << onset;
        }
    }

    SPerformanceStyle held;
    held.fermata = 0.5;
    held.bPedal = true;
    const STake phrase = PlayPerformance(*chorale, held, 1);
    // The fourth measure ends a phrase: its last beat, the half note of 4/4, lasts half as
    // long again.
    EXPECT_NEAR(3000, phrase.downbeatMs[1] - phrase.downbeatMs[0], 1);
    EXPECT_NEAR(1500 + 2250, phrase.downbeatMs[4] - phrase.downbeatMs[3], 1);
    ASSERT_FALSE(phrase.pedal.empty());
    EXPECT_TRUE(std::is_sorted(phrase.pedal.begin(), phrase.pedal.end()));
}

// Performances barred as played, in their meter and with their measures: the minuet
// played freely, its phrases held back and their last beats held long (no beat added for
// a held one, nor for a dotted half held a third as long again); the chorale played
// freely (its bars of four found again once its held ends are barred); the waltz played
// evenly at 168 a minute (its quarters as beats, not a dotted quarter for each bar), and
// played freely (a phrase's end, held back so far that it was sized a beat too long,
// gives the beat back to its measure); the siciliano played evenly, its eighths at 144 a
// minute grouped in dotted quarters at 48 (not each eighth a quarter of 3/4); the march
// played evenly, every downbeat accented alike (2/4, not 4/4, though its harmony changes
// every two measures); the sonatina played evenly at 132 a minute, its quarters as beats
// over the Alberti bass's eighths (not half notes with the eighths as sixteenths, and no
// beat of it cut to an eighth as if it were held); the prelude and the nocturne played
// expressively, their phrases' ends sized a sixteenth or a triplet off the played beat (in
// 4/4, not 2/4 or 12/8 read from the beats before the first such end alone).
TEST(FreeTempoTakes, PerformancesAreBarredAsPlayed) {
    const std::vector<SPiece> pieces = PianoPerformancePieces();
    const std::vector<SPerformanceStyle> styles = PerformanceStyles();
    struct SCase {
        std::string name;
        std::string style;
        std::string meter;
        int slack; // measures found off the measures played
    };
    for (const SCase& c :
         {SCase{"minuet", "free", "3/4", 0}, SCase{"chorale", "free", "4/4", 1},
          SCase{"waltz", "even", "3/4", 1}, SCase{"waltz", "free", "3/4", 1},
          SCase{"siciliano", "even", "12/8", 1}, SCase{"march", "even", "2/4", 1},
          SCase{"sonatina", "even", "4/4", 1}, SCase{"prelude", "expressive", "4/4", 1},
          SCase{"nocturne", "expressive", "4/4", 0}}) {
        const std::string what = c.name + " " + c.style;
        const auto piece = std::find_if(pieces.begin(), pieces.end(),
                                        [&](const SPiece& p) { return p.name == c.name; });
        const auto style = std::find_if(styles.begin(), styles.end(),
                                        [&](const auto& s) { return s.name == c.style; });
        ASSERT_NE(piece, pieces.end());
        ASSERT_NE(style, styles.end());
        const STake take = PlayPerformance(*piece, *style, 1);
        std::unique_ptr<CSong> song;
        ASSERT_NO_THROW(song = TranscribeTake(take, nullptr, nullptr)) << what;
        const SBeatQuality q = MeasureBeats(*piece, take, *song);
        EXPECT_EQ(c.meter, q.meterFound) << what;
        EXPECT_NEAR(take.measures, q.measuresFound, c.slack) << what;
    }
}

// After a phrase's held end the tempo found comes back to the played beat: the held beats,
// each sized as a beat or two, leave the links after them sized at the tempo played
// before them, not at two thirds of it. The prelude, played expressively and freely, has
// its tempo found within a fifth of the played one at all but one beat in eight, and
// within a tenth at half its beats.
TEST(FreeTempoTakes, AfterAHeldPhraseEndTheTempoComesBackToThePlayedBeat) {
    const std::vector<SPiece> pieces = PianoPerformancePieces();
    const auto prelude = std::find_if(pieces.begin(), pieces.end(),
                                      [](const SPiece& p) { return p.name == "prelude"; });
    ASSERT_NE(prelude, pieces.end());
    for (const SPerformanceStyle& style : PerformanceStyles()) {
        if (style.name == "even") {
            continue;
        }
        const STake take = PlayPerformance(*prelude, style, 1);
        std::unique_ptr<CSong> song;
        ASSERT_NO_THROW(song = TranscribeTake(take, nullptr, nullptr)) << style.name;
        const SBeatQuality q = MeasureBeats(*prelude, take, *song);
        ASSERT_FALSE(q.tempoErrors.empty());
        const auto off = std::count_if(q.tempoErrors.begin(), q.tempoErrors.end(),
                                       [](double e) { return e > 0.2; });
        EXPECT_LE(off * 8, static_cast<std::ptrdiff_t>(q.tempoErrors.size())) << style.name;
        EXPECT_LT(q.MedianTempoError(), 0.1) << style.name;
    }
}

// Every piano performance, in every style, comes through the whole transcription with its
// notes; the takes whose meter comes out as written, and whose measures found lie
// within 5% of the measures played, are at least as many as they are today.
TEST(FreeTempoTakes, PianoPerformancesComeThroughWithTheirMeterAndMeasures) {
    int takes = 0;
    int meterRight = 0;
    int measuresNear = 0;
    std::string table;
    for (const SPiece& piece : PianoPerformancePieces()) {
        for (const SPerformanceStyle& style : PerformanceStyles()) {
            const std::string what = piece.name + " " + style.name;
            const STake take = PlayPerformance(piece, style, 1);
            std::unique_ptr<CSong> song;
            ASSERT_NO_THROW(song = TranscribeTake(take, nullptr, nullptr)) << what;
            // Every note but, now and then, a grace note so short that it quantises to
            // nothing and goes with the empty notes.
            EXPECT_LE(NoteOns(*song), int(take.notes.size())) << what;
            EXPECT_GE(NoteOns(*song) * 100, int(take.notes.size()) * 99) << what;
            const SBeatQuality q = MeasureBeats(piece, take, *song);
            ++takes;
            meterRight += q.meterRight;
            measuresNear += q.measureCountNear;
            table += what + ": " + q.meterFound + ", " + std::to_string(q.measuresFound) + " of " +
                     std::to_string(take.measures) + " measures\n";
        }
    }
    EXPECT_EQ(27, takes);
    EXPECT_GE(meterRight, 22) << table;
    EXPECT_GE(measuresNear, 18) << table;
}

} // namespace
} // namespace QV::test
