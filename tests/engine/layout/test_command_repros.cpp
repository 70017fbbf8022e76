// Score commands that random editing sessions found unsound, on cuts of the songs they were
// found on (tests/data/scorefiles/commands): Change Voice to the upper voice of a bass note,
// whose undo left a byte changed and a song that could not be engraved; Change Voice of two
// notes together, and Duplicate Track, that left a song that could not be engraved. Each
// command either leaves a song that engraves whole or is refused with the engine's message,
// and its undo gives the exact bytes before it, its redo those after it.
#include "SongBytes.h"

#include "engine/layout/Engrsong.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace QV::test {
namespace {

Bytes ReadData(const std::string& name) {
    const std::string path = std::string(QUILLORA_TEST_DATA) + "/scorefiles/commands/" + name;
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CommandReproTest : public SongFixture {
public:
    void Open(const std::string& name) {
        const Bytes file = ReadData(name);
        ASSERT_FALSE(file.empty()) << name;
        score.reset();
        AdoptSong(file);
        song->EnableUndo(TRUE);
        score = std::make_unique<CScore>(song.get());
        score->SetPageSize(3000, 4000);
        bracket.begin = [this](const char* pszLabel) { score->BeginCommand(pszLabel, 0); };
        bracket.end = [this] { return score->UpdateNotation(-1, TRUE, 0); };
        ASSERT_EQ("", EngraveAll());
    }

    void TearDown() override { score.reset(); }

    // Every page dropped and every measure engraved again, in the fixture's score; empty
    // when the engraving ran to the last measure, else the engine's message.
    std::string EngraveAll() {
        score->DeleteAllPages(TRUE);
        ClearLastError();
        int nRelayout = -1;
        BOOL bDone = FALSE;
        try {
            bDone = EngraveSong(nullptr, FALSE, score.get(), song.get(), conductor, nullptr,
                                nullptr, &nRelayout, 0, conductor->GetMeasureCount() - 1, nullptr);
        } catch (const CNotationException&) {
            bDone = FALSE;
        }
        if (!bDone || score->GetLastLaidOutMeasure() != conductor->GetMeasureCount() - 1) {
            return "engraving stopped at measure " +
                   std::to_string(score->GetLastLaidOutMeasure()) + ": " + LastErrorText();
        }
        return "";
    }

    // The song, as its bytes hold it, engraved in a score of its own.
    static std::string EngravesWhole(const Bytes& bytes) {
        std::unique_ptr<CSong> copy(
            CSong::LoadFromMemory(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr));
        if (copy == nullptr) {
            return "does not load: " + LastErrorText();
        }
        CScore other(copy.get());
        other.SetPageSize(3000, 4000);
        ClearLastError();
        int nRelayout = -1;
        CConductor* pConductor = copy->GetConductor();
        BOOL bDone = FALSE;
        try {
            bDone = EngraveSong(nullptr, FALSE, &other, copy.get(), pConductor, nullptr, nullptr,
                                &nRelayout, 0, pConductor->GetMeasureCount() - 1, nullptr);
        } catch (const CNotationException&) {
            bDone = FALSE;
        }
        if (!bDone || other.GetLastLaidOutMeasure() != pConductor->GetMeasureCount() - 1) {
            return "engraving stopped at measure " + std::to_string(other.GetLastLaidOutMeasure()) +
                   ": " + LastErrorText();
        }
        return "";
    }

    // The n-th track after the conductor (0 the first).
    CTrack* TrackAt(int n) {
        POSITION pos = nullptr;
        CTrackList* pList = song->GetTrackList();
        pList->GetFirstTrack(pos);
        CTrack* p = pList->GetNextTrack(pos);
        for (; p != nullptr && n > 0; --n) {
            p = pList->GetNextTrack(pos);
        }
        return p;
    }

    // The command as the program runs it, in the score's command bracket. Done: the song
    // after it engraves whole (in a score of its own: the engraving changes the song outside
    // the undo history), undo gives the bytes before it and redo those after it, and the
    // song is left undone. Refused: the bytes are as before and the engine said why.
    void ExpectSound(const std::function<BOOL()>& command, const std::string& what) {
        const Bytes before = Current();
        ClearLastError();
        BOOL bResult = TRUE;
        const Outcome outcome = RunCommand([&] { bResult = command(); }, nullptr, what, &bracket);
        const Bytes after = Current();
        if (outcome != Outcome::Done || !bResult || SameBytes(before, after)) {
            EXPECT_TRUE(SameBytes(before, after)) << what;
            std::string text;
            EXPECT_NE(kLastErrorCleared, GetLastError(&text)) << what << ": refused silently";
            EXPECT_EQ(std::string::npos, text.find("unexpectedly complex")) << what << ": " << text;
            return;
        }
        EXPECT_EQ("", EngravesWhole(after)) << what;
        // RunCommand left the song as after the command, its undo and redo checked.
        ASSERT_TRUE(undo.Undo()) << what;
        EXPECT_TRUE(SameBytes(before, Current())) << what << ": undo";
        EXPECT_EQ("", EngravesWhole(Current())) << what << ": undone";
    }

    // The note head of the track (0 the first after the conductor) at the place and pitch.
    CNoteHead* HeadAt(int nTrack, int nMeasure, int nTicks, int nPitch) {
        return score->FindNoteHead(TrackAt(nTrack), nMeasure, TIMEVALUE(nTicks), nPitch, 3);
    }

    // Change Voice of the note heads (track, measure, ticks, pitch) as the note tool runs it.
    void ExpectChangeVoiceSound(const std::vector<std::array<int, 4>>& places, int nVoice) {
        score->ClearSelection(FALSE);
        std::string what = "Change Voice to " + std::to_string(nVoice) + " of";
        for (const auto& p : places) {
            CNoteHead* pHead = HeadAt(p[0], p[1], p[2], p[3]);
            ASSERT_NE(nullptr, pHead) << p[1] << ":" << p[2] << " pitch " << p[3];
            score->SelectNotation(pHead, FALSE);
            what += " " + std::to_string(p[1]) + ":" + std::to_string(p[2]) + "/" +
                    std::to_string(p[3]);
        }
        ExpectSound(
            [&] {
                if (!score->ChangeVoice(nVoice)) {
                    return FALSE;
                }
                score->UpdateNoteHeadVoices(nVoice);
                return TRUE;
            },
            what);
    }

    std::unique_ptr<CScore> score;
    CommandBracket bracket;
};

// The songs are cut from the ones the sessions found (measures around the edit); the
// measure numbers below are the cut songs', from 0.

// A sharp 3, the lowest note but one of a repeated chord in the bass (an ornament the
// command turns into plain notes first): undo gave the song back with that note in the
// upper voice, one byte changed, and the undone song could not be engraved (CHORDDUR:46).
TEST_F(CommandReproTest, ChangeVoiceOfABassNoteUndoesExactly) {
    Open("changevoice_undo_a.vqs");
    ExpectChangeVoiceSound({{1, 2, 0, 58}}, 1);
}

// The same fault in another song: G3 on a downbeat in the bass.
TEST_F(CommandReproTest, ChangeVoiceOfAnotherBassNoteUndoesExactly) {
    Open("changevoice_undo_b.vqs");
    ExpectChangeVoiceSound({{1, 2, 0, 55}}, 1);
}

// Two notes together, the first inside a triplet: the command cut the triplet into a
// shorter one, and the song after it could not be engraved (Beamtie:637).
TEST_F(CommandReproTest, ChangeVoiceOfTwoNotesLeavesASongThatEngraves) {
    Open("changevoice_breaks_engraving.vqs");
    ExpectChangeVoiceSound({{0, 2, 320, 58}, {0, 8, 900, 79}}, 1);
}

// Duplicate Track of a track whose notes cross into two-voice measures: the copy's
// continued notes stood in the single voice of a two-voice stretch, and the song with the
// copy could not be engraved (CHORDDUR:46).
TEST_F(CommandReproTest, DuplicateTrackLeavesASongThatEngraves) {
    Open("duplicate_track_breaks_engraving.vqs");
    for (int n = 0; n < 2; ++n) {
        CTrack* pTrack = TrackAt(n);
        ASSERT_NE(nullptr, pTrack);
        ExpectSound(
            [&] {
                return song->GetTrackList()->DuplicateTrack(Undo(), pTrack) != nullptr ? TRUE
                                                                                       : FALSE;
            },
            "Duplicate Track " + std::to_string(n));
    }
}

} // namespace
} // namespace QV::test
