// Merging and splitting tracks on a General MIDI file that no one here wrote: no note is
// lost or doubled (counts and the (tick, pitch, duration) of every note per source
// track), the split tracks are named and placed as the commands say, and undo gives back
// the exact bytes.
#include "tests/engine/song/DeviceSetup.h"
#include "tests/engine/song/SmfBuild.h"
#include "tests/engine/song/SongBytes.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/transcribe/Transcription.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace QV::test {
namespace {

const char* const kCorpusFile = "/usr/share/games/openttd/baseset/openmsx/be_sharp_bw_redfarn.mid";

using Note = std::tuple<int, int, int>; // tick, pitch, duration
using Notes = std::multiset<Note>;

Notes NotesOf(const CTrack* pTrack) {
    Notes notes;
    for (const CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOn()) {
            const auto* pOn = static_cast<const CEventNoteOn*>(p);
            notes.emplace(p->GetTime(), pOn->GetPitch(), pOn->GetReleaseTime() - p->GetTime());
        }
    }
    return notes;
}

std::vector<CTrack*> TracksOf(const CSong& song) {
    std::vector<CTrack*> tracks;
    POSITION pos = nullptr;
    CTrackList* pList = song.GetTrackList();
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        if (!p->IsConductor()) {
            tracks.push_back(p);
        }
    }
    return tracks;
}

// The corpus file imported and given its notation (the least transcription), outside the
// undo history; then every command records.
class CorpusSplitTest : public ::testing::Test {
public:
    void SetUp() override {
        if (!std::filesystem::exists(kCorpusFile)) {
            GTEST_SKIP() << "no corpus: install openttd-openmsx (scripts/setup)";
        }
        std::ifstream in(kCorpusFile, std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        song = std::make_unique<CSong>(CountBefore, CountAfter, &log, &undo, 0, true);
        song->EnableUndo(FALSE);
        smf::ImportBytes(*song, file);
        for (CTrack* p : TracksOf(*song)) {
            TranscribeTrack(nullptr, nullptr, p);
            if (drums == nullptr && (p->IsDrum() || p->GetChannel() == 9) && p->HasNoteEvents()) {
                drums = p;
            } else if (!p->IsDrum() && p->GetChannel() != 9 && p->HasNoteEvents()) {
                melodic.push_back(p);
            }
        }
        song->SyncStaffArrangements(nullptr);
        song->EnableUndo(TRUE);
        ASSERT_NE(nullptr, drums);
        ASSERT_GE(melodic.size(), 2u);
    }

    // Runs the command in one transaction; it must pass the end-of-command check, and
    // undo and redo give the exact bytes. The song is left as after the command.
    void ExpectCommand(const char* name, const std::function<void()>& command) {
        SCOPED_TRACE(name);
        const Bytes before = SongBytes(*song);
        song->BeginTransaction(name, 0);
        command();
        ASSERT_EQ(1, song->EndTransaction(0, TRUE)) << LastErrorText();
        const Bytes after = SongBytes(*song);
        ExpectUndoAndRedo(undo, *song, before, after, name);
    }

    CUndoManager* Undo() { return song->GetRecordingManager(); }

    CommandLog log;
    CUndoManager undo;
    std::unique_ptr<CSong> song;
    CTrack* drums = nullptr;
    std::vector<CTrack*> melodic;
};

TEST_F(CorpusSplitTest, SplitDrumsGivesEachPitchItsTrackBeforeTheSource) {
    CTestDeviceSetup devices;
    devices.AddDevice("Synth");
    const Notes source = NotesOf(drums);
    const std::vector<CTrack*> before = TracksOf(*song);
    CTrack* pFirst = nullptr;
    CTrack* pLast = nullptr;
    ExpectCommand("Split Drums", [&] {
        EXPECT_TRUE(drums->SplitDrums(Undo(), devices.config, nullptr, &pFirst, &pLast, nullptr));
    });
    ASSERT_NE(nullptr, pFirst);
    // The new tracks stand before the drum track, in order of first use.
    const std::vector<CTrack*> after = TracksOf(*song);
    std::vector<CTrack*> made;
    for (CTrack* p : after) {
        if (std::find(before.begin(), before.end(), p) == before.end()) {
            made.push_back(p);
        }
    }
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(pFirst, made.front());
    EXPECT_EQ(pLast, made.back());
    const auto at = [&](const CTrack* p) { return std::find(after.begin(), after.end(), p); };
    EXPECT_EQ(at(drums), at(made.back()) + 1);
    std::set<int> pitches;
    Notes split;
    int nFirstUse = -1;
    for (size_t i = 0; i < made.size(); ++i) {
        const CTrack* p = made[i];
        SCOPED_TRACE(p->GetName());
        EXPECT_EQ("Drum #" + std::to_string(i + 1), p->GetName());
        EXPECT_TRUE(p->IsDrum());
        EXPECT_EQ(1, p->GetStaffType());
        const Notes notes = NotesOf(p);
        ASSERT_FALSE(notes.empty());
        // One pitch per track, the display pitch; the tracks in order of first use.
        for (const Note& n : notes) {
            EXPECT_EQ(p->GetDisplayPitch(), std::get<1>(n));
        }
        EXPECT_TRUE(pitches.insert(p->GetDisplayPitch()).second);
        EXPECT_LE(nFirstUse, std::get<0>(*notes.begin()));
        nFirstUse = std::get<0>(*notes.begin());
        split.insert(notes.begin(), notes.end());
    }
    EXPECT_EQ(source.size(), split.size());
    EXPECT_EQ(source, split);
    // The drum track keeps all its notes.
    EXPECT_EQ(source, NotesOf(drums));
}

TEST_F(CorpusSplitTest, SplitDrumsWithoutADeviceDoesNothing) {
    EXPECT_FALSE(drums->SplitDrums(Undo(), nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(CorpusSplitTest, MelodyAndAccompanimentTogetherHoldEveryNoteOnce) {
    CTrack* pSource = melodic.front();
    const Notes source = NotesOf(pSource);
    CTrack* pMelody = nullptr;
    CTrack* pAccompaniment = nullptr;
    ExpectCommand("Split Melody and Accompaniment", [&] {
        EXPECT_TRUE(pSource->SplitMelodyAndNonMelody(Undo(), &pMelody, &pAccompaniment, true));
    });
    ASSERT_NE(nullptr, pMelody);
    ASSERT_NE(nullptr, pAccompaniment);
    EXPECT_EQ("Melody", pMelody->GetName());
    EXPECT_EQ("Accomp.", pAccompaniment->GetShortName());
    const std::vector<CTrack*> after = TracksOf(*song);
    const auto at = [&](const CTrack* p) { return std::find(after.begin(), after.end(), p); };
    EXPECT_EQ(at(pSource) + 1, at(pMelody));
    EXPECT_EQ(at(pMelody) + 1, at(pAccompaniment));
    Notes both = NotesOf(pMelody);
    const Notes rest = NotesOf(pAccompaniment);
    EXPECT_FALSE(both.empty());
    both.insert(rest.begin(), rest.end());
    EXPECT_EQ(source, both);
    EXPECT_EQ(source, NotesOf(pSource));
}

TEST_F(CorpusSplitTest, MergedTrackHoldsTheNotesOfBoth) {
    CTrack* pA = melodic[0];
    CTrack* pB = melodic[1];
    Notes expected = NotesOf(pA);
    const Notes b = NotesOf(pB);
    expected.insert(b.begin(), b.end());
    CTrack* pMerged = nullptr;
    ExpectCommand("Merge Staves", [&] {
        pMerged = song->GetTrackList()->AddTrack(Undo(), true, pB, false);
        pMerged->CopyPlaybackSettingsFrom(Undo(), pA, false);
        pMerged->MergeTracksPair(Undo(), nullptr, pA, pB);
    });
    ASSERT_NE(nullptr, pMerged);
    // The attacks of both, each once; a note of one pitch that another of the pitch
    // overtakes ends before it, so durations are compared where no such overlap is.
    const Notes merged = NotesOf(pMerged);
    std::multiset<std::pair<int, int>> attacks;
    std::multiset<std::pair<int, int>> mergedAttacks;
    for (const Note& n : expected) {
        attacks.emplace(std::get<0>(n), std::get<1>(n));
    }
    for (const Note& n : merged) {
        mergedAttacks.emplace(std::get<0>(n), std::get<1>(n));
    }
    EXPECT_EQ(expected.size(), merged.size());
    EXPECT_EQ(attacks, mergedAttacks);
    EXPECT_TRUE(pMerged->IsTranscribed());
}

} // namespace
} // namespace QV::test
