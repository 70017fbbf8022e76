// Key detection over the durevad notes and the keys that the conductor's key-signature
// events give the measures.
#include "TrackFixture.h"

#include "engine/song/events/EVNTKYSG.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/transcribe/TranscribeKeys.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace QV::test {
namespace {

// Notes are laid end to end on the notes track, or key-signature events are put into the
// conductor's stream. The detection or the event pass then runs, and the key of each measure is
// read back as one string, so a single comparison covers a whole track. Later steps depend on the
// measures that exist by then, because the strings have one entry per measure.
class Keys : public TrackFixture {
public:
    // "count/kind" of each measure's sounding key, the kind as s, f or - (none).
    static std::string KeysOf(CTrack* pTrack) {
        // Reads the concert key, not the written one, so a transposition does not enter the text.
        // Four measures of two sharps give "2s 2s 2s 2s".
        std::string text;
        for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
            const KEYSIG& key = pTrack->GetMeasure(i, nullptr, false)->GetConcertKey();
            text += (text.empty() ? "" : " ") + std::to_string(key.m_nAccidentals) +
                    (key.m_nKind == ACC_SHARP  ? "s"
                     : key.m_nKind == ACC_FLAT ? "f"
                                               : "-");
        }
        return text;
    }
    // The notes one after the other from 0:0, each (pitch, length).
    void Tune(const std::vector<std::pair<int, int>>& tune) {
        // Counts ticks from the start of the song. A note may run over a barline: in the F sharp
        // case the fourth note starts at 1440 and lasts 960, past the measure's end at 1920.
        int nTick = 0;
        for (const auto& [nPitch, nLength] : tune) {
            CLocation at;
            conductor->TicksToLocation(nTick, at);
            Note(at.m_nMeasure, at.m_offset.GetTicks(), nPitch, nLength);
            nTick += nLength;
        }
    }
};

TEST_F(Keys, DetectionWeighsPitchClassesByDurevadLength) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> tune;
        const char* key;
    };
    // Lengths add up per pitch class, whatever the octave. In the F sharp case 66 and 78 are the
    // same class and together last 1920 ticks, against 480 each for C, E and G.
    const Case cases[] = {
        {"no notes", {}, "0-"},
        {"C, E and G", {{60, 480}, {64, 480}, {67, 480}}, "0-"},
        {"long F sharps tip C to G", {{60, 480}, {64, 480}, {67, 480}, {66, 960}, {78, 960}}, "1s"},
        {"only the pitch classes of both C and F: the lower tonic",
         {{60, 480}, {62, 480}, {64, 480}, {65, 480}, {67, 480}, {69, 480}},
         "0-"},
        {"a tune in E flat major",
         {{63, 480},
          {67, 480},
          {70, 960},
          {68, 240},
          {67, 240},
          {65, 480},
          {63, 480},
          {62, 480},
          {63, 960},
          {58, 480},
          {60, 480},
          {62, 480},
          {63, 1440}},
         "3f"},
        {"a tune in D major",
         {{62, 480},
          {66, 480},
          {69, 480},
          {71, 240},
          {73, 240},
          {74, 960},
          {73, 480},
          {69, 480},
          {66, 480},
          {64, 480},
          {62, 1440}},
         "2s"},
        // Its leading tone, E natural, makes it F minor, not F major.
        {"a tune in F minor",
         {{65, 480},
          {67, 480},
          {68, 480},
          {70, 480},
          {72, 960},
          {73, 480},
          {64, 480},
          {65, 960},
          {60, 960},
          {64, 480},
          {65, 1440}},
         "4f"},
        // A leading tone G sharp and a tonic A: A minor, not E major.
        {"a tune in A minor",
         {{69, 480},
          {71, 240},
          {72, 240},
          {76, 480},
          {78, 240},
          {80, 480},
          {81, 240},
          {80, 240},
          {76, 240},
          {74, 240},
          {72, 240},
          {71, 240},
          {69, 960}},
         "0-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The track is shared by all cases, so the last tune has to go before the next is laid
        // down.
        notes->Reset(nullptr, true, true);
        // Index 3 is the fourth measure. The expected text below repeats the key four times, even
        // for the case without notes.
        notes->GetMeasure(3, nullptr, true);
        Tune(c.tune);
        // With no track given, the key goes to every track: the conductor and the other track are
        // checked as well as the one holding the notes.
        DetectKeySignature(nullptr, song->GetTrackList(), nullptr, false);
        const std::string all = std::string(c.key) + " " + c.key + " " + c.key + " " + c.key;
        EXPECT_EQ(all, KeysOf(notes));
        EXPECT_EQ(all, KeysOf(conductor));
        EXPECT_EQ(all, KeysOf(track));
    }
}

TEST_F(Keys, DetectionMarksEveryMeasureButTheFirstWithTheKeyFlag) {
    Tune({{62, 480}, {66, 480}, {69, 480}});
    ExpectUndoable("detect",
                   [&] { DetectKeySignature(Undo(), song->GetTrackList(), notes, true); });
    EXPECT_EQ("2s 2s 2s 2s", KeysOf(notes));
    EXPECT_EQ("0- 0- 0- 0-", KeysOf(track)) << "only the given track";
    std::string marks;
    for (int i = 0; i < 4; ++i) {
        marks += std::to_string(Measure(i)->GetKeyMark());
    }
    // One digit per measure: the first stays unmarked although it has the same key as the rest.
    EXPECT_EQ("0111", marks);
}

TEST_F(Keys, KeyEventsFillTheirMeasuresAndAreDeleted) {
    // The event below stands at tick 7680, the start of measure 4 counted from 0, so both tracks
    // need measures beyond their first four.
    conductor->AppendMeasures(nullptr, 2, nullptr);
    notes->GetMeasure(5, nullptr, true);
    CEventStream* pStream = conductor->GetEventStream();
    new CEventKeySig(nullptr, pStream, 4 * 1920, KEYSIG(2, ACC_FLAT), true);
    ApplyKeySignatureEvents(song->GetTrackList());
    // Measure 5 has no event of its own and carries on the two flats of measure 4.
    EXPECT_EQ("0- 0- 0- 0- 2f 2f", KeysOf(notes));
    EXPECT_EQ("0- 0- 0- 0- 2f 2f", KeysOf(conductor));
    for (const CEvent* p = pStream->GetFirst(); p != nullptr; p = p->GetNext()) {
        EXPECT_FALSE(p->IsKindOf(RUNTIME_CLASS(CEventKeySig)));
    }
}

TEST_F(Keys, KeyEventsInSuccessionWithUndo) {
    CEventStream* pStream = conductor->GetEventStream();
    new CEventKeySig(nullptr, pStream, 0, KEYSIG(0, ACC_FLAT), true);
    // Tick 2880 is the middle of measure 1, yet the whole measure takes the three sharps, and
    // measure 2, without an event, keeps them.
    new CEventKeySig(nullptr, pStream, 1920 + 960, KEYSIG(3, ACC_SHARP), true);
    new CEventKeySig(nullptr, pStream, 3 * 1920, KEYSIG(1, ACC_FLAT), true);
    // Ticks 5760 and 6240 both fall in measure 3, so the one flat gives way to the two sharps.
    new CEventKeySig(nullptr, pStream, 3 * 1920 + 480, KEYSIG(2, ACC_SHARP), true);
    ExpectUndoable("apply", [&] { ApplyKeySignatureEvents(song->GetTrackList()); });
    EXPECT_EQ("0- 3s 3s 2s", KeysOf(notes)) << "the later key of a measure wins";
}

TEST_F(Keys, CopiedKeysKeepSoundingWrittenAndMark) {
    // Set before the key, so that sounding and written keys can differ and a copy that mixed them
    // up would show.
    notes->SetTransposition(nullptr, -2);
    notes->SetKeySignatureInAllMeasures(nullptr, 3, ACC_FLAT, true, true);
    CTrack* pCopy = song->GetTrackList()->AddTrack(nullptr, true, notes, false);
    ExpectUndoable("copy", [&] { pCopy->CopyKeySignaturesFrom(Undo(), notes); });
    for (int i = 0; i < 4; ++i) {
        const CTrackMeasure* pFrom = Measure(i);
        const CTrackMeasure* pTo = pCopy->GetMeasure(i, nullptr, false);
        // The lookup does not ask for a missing measure to be made, so stop here before the
        // pointer is used.
        ASSERT_NE(nullptr, pTo);
        EXPECT_EQ(pFrom->GetConcertKey(), pTo->GetConcertKey());
        EXPECT_EQ(pFrom->GetWrittenKey(), pTo->GetWrittenKey());
        EXPECT_EQ(pFrom->GetKeyMark(), pTo->GetKeyMark());
    }
}

} // namespace
} // namespace QV::test
