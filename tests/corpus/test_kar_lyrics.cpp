// A karaoke file of the packaged corpus opened as the program opens a MIDI file: its
// lyric events become lyrics of the melody's staff, each under the note it is sung on, and
// its tempo a tempo mark at the start.
#include "tools/transcorpus/Quality.h"

#include "engine/layout/Engrsong.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/texts/Lyric.h"
#include "engine/notation/texts/Tempo.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace QV;

constexpr const char* kKaraokeFile = "/usr/share/doc/mma/examples/lyrics/twinkle-kar.kar";

// A lyric of the score: its first verse, measure (from 1), beat (from 1, in quarters, with
// the ticks after it) and the pitches of the notes that begin at its slice in the system.
struct LyricRow {
    std::string text;
    int nMeasure = 0;
    std::string beat;
    std::vector<int> pitches;
    std::string Key() const { return text + " | " + std::to_string(nMeasure) + " | " + beat; }
};

// Calls fn(system, staff, measure, cell) for each cell of the row, in page order.
template <class FN> void ForEachCellOfRow(CScore& score, int nRow, FN fn) {
    for (int p = 0; p < score.GetPageCount(); ++p) {
        CPage* pPage = score.GetPage(p);
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            CSystem* pSystem = pPage->GetSystem(s);
            for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
                CStaff* pStaff = pSystem->GetStaff(k);
                for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
                    CMeasure* pMeasure = pStaff->GetMeasureAt(i);
                    for (CCell* c = pMeasure->GetFirstCell(nRow); c != nullptr;
                         c = c->m_pNextInRow) {
                        fn(pSystem, pStaff, pMeasure, c);
                    }
                }
            }
        }
    }
}

// The lyrics of the score in page order.
std::vector<LyricRow> LyricRows(CScore& score) {
    std::vector<LyricRow> rows;
    ForEachCellOfRow(score, CLyric::kRow, [&](CSystem*, CStaff*, CMeasure* pMeasure, CCell* c) {
        auto* pLyric = static_cast<CLyric*>(c);
        std::string text;
        pLyric->GetText(text, 1);
        text = text.substr(0, text.find_first_of("\r\n"));
        const int nTicks = c->GetTime().GetTicks();
        LyricRow row;
        row.text = text;
        row.nMeasure = pMeasure->GetMeasureNumber() + 1;
        row.beat = std::to_string(nTicks / 480 + 1);
        if (nTicks % 480 != 0) {
            row.beat += "+" + std::to_string(nTicks % 480);
        }
        for (CVerticalObject* v = c->GetSlice()->GetFirstObject(); v != nullptr;
             v = v->m_pNextInSlice) {
            if (!v->IsChordCell()) {
                continue;
            }
            for (CChord* pChord : static_cast<CChordCell*>(v)->GetChords()) {
                for (CNoteHead* h : pChord->GetNoteHeads()) {
                    if (h->GetIncomingTie() == nullptr) {
                        row.pitches.push_back(h->GetPitch());
                    }
                }
            }
        }
        rows.push_back(row);
    });
    return rows;
}

// The corpus's karaoke file opened and transcribed as the program does, then engraved
// whole; no song when the file cannot be opened. The score goes before its song.
struct EngravedKaraokeFile {
    std::unique_ptr<CSong> song;
    std::unique_ptr<CScore> score;
};

EngravedKaraokeFile OpenAndEngraveKaraokeFile() {
    std::ifstream in(kKaraokeFile, std::ios::binary);
    const corpus::Bytes bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EngravedKaraokeFile file;
    file.song = corpus::OpenAndTranscribe(bytes);
    if (file.song == nullptr) {
        return file;
    }
    CSong* pSong = file.song.get();
    file.score = std::make_unique<CScore>(pSong);
    int nRelayout = 0;
    EngraveSong(nullptr, FALSE, file.score.get(), pSong, pSong->GetConductor(), nullptr, nullptr,
                &nRelayout, 0, pSong->GetConductor()->GetMeasureCount() - 1, nullptr);
    return file;
}

TEST(KaraokeFile, TheLyricsStandUnderTheirNotes) {
    if (!std::filesystem::exists(kKaraokeFile)) {
        GTEST_SKIP() << "no corpus: install mma (scripts/setup)";
    }
    const EngravedKaraokeFile file = OpenAndEngraveKaraokeFile();
    ASSERT_NE(nullptr, file.song);
    CScore& score = *file.score;
    const std::vector<LyricRow> rows = LyricRows(score);
    ASSERT_EQ(84u, rows.size());
    // The file's karaoke headers (texts that begin with @) are no lyrics, nor is the maker's
    // note of the length that stands among them; then the verses, a syllable on the second
    // and fourth beats, with the karaoke marks kept in the text.
    const std::vector<std::string> first = {
        "\\Twin- | 1 | 2", "kle, | 1 | 4", "Twin- | 2 | 2", "kle | 2 | 4",
        "lit- | 3 | 2",    "tle | 3 | 4",  "star; | 4 | 2", "/How | 5 | 2",
        "I | 5 | 4",       "won- | 6 | 2", "der | 6 | 4",   "what | 7 | 2",
        "you | 7 | 4",     "are. | 8 | 2", "/Up | 9 | 2",   "a- | 9 | 4",
    };
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i], rows[i].Key()) << "syllable " << i + 1;
    }
    EXPECT_EQ("are./ | 48 | 2", rows.back().Key());
    // Each syllable stands at a slice where notes begin: in this file the chords of the
    // accompaniment and its bass, drawn above the syllable in the same system.
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_FALSE(rows[i].pitches.empty()) << rows[i].Key();
    }
}

TEST(KaraokeFile, ItsTempoShowsAsATempoMarkOverTheFirstMeasure) {
    if (!std::filesystem::exists(kKaraokeFile)) {
        GTEST_SKIP() << "no corpus: install mma (scripts/setup)";
    }
    const EngravedKaraokeFile file = OpenAndEngraveKaraokeFile();
    ASSERT_NE(nullptr, file.song);
    CScore& score = *file.score;
    // "measure:ticks text" of every tempo mark, on the top staff of its system.
    std::vector<std::string> marks;
    ForEachCellOfRow(score, CTempo::kRow,
                     [&](CSystem* pSystem, CStaff* pStaff, CMeasure* pMeasure, CCell* c) {
                         if (!c->IsKindOf(RUNTIME_CLASS(CTempo))) {
                             return;
                         }
                         EXPECT_EQ(pSystem->GetTopStaff(TRUE), pStaff);
                         std::string text;
                         static_cast<CTempo*>(c)->GetText(text, 1);
                         marks.push_back(std::to_string(pMeasure->GetMeasureNumber() + 1) + ":" +
                                         std::to_string(c->GetTime().GetTicks()) + " " + text);
                     });
    // The file plays its first beat at 120 and goes on at 250: the change is a mark of its own.
    const std::vector<std::string> expected{"1:0 \\213= 120", "1:480 \\213= 250"};
    EXPECT_EQ(expected, marks);
}

} // namespace
