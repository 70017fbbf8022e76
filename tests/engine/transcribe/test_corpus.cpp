// The transcription corpus: the ground truth of a piece built from its note text, the
// texts the builder refuses, the perturbations, a rendered tune read back, and every file
// of the written corpus opened, transcribed and engraved into pages.
#include "tools/transcorpus/Corpus.h"
#include "tools/transcorpus/Quality.h"

#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace {

using namespace QV;
using namespace QV::corpus;

const METER k44 = METER::FromGroups(4, 0, 0, 0, 4);
const METER k68 = METER::FromGroups(6, 0, 0, 0, 8);

SPiece Small(const std::string& text, const METER& meter = k44) {
    return BuildPiece("small", "test", {{2, meter}}, {{0, 60}}, {{0, KEYSIG(1, ACC_FLAT)}},
                      {STrackText{"Melody", CLEF_TREBLE, {{0, text}}}});
}

TEST(TranscriptionCorpus, ThePieceTextGivesItsGroundTruth) {
    const SPiece piece =
        Small("C4+Eb4/4 3{ F#4/8 r/8 Gb4/8 } Bb4/2~ | Bb4/8 3{ C5/16 D5/16 E5/16 } "
              "r/4 r/2 |");
    EXPECT_EQ("piece small category \"test\"\n"
              "tempo 0 60\n"
              "measure 0 4/4 key 1b\n"
              "measure 1 4/4 key 1b\n"
              "track 0 \"Melody\" clef treble\n"
              "tuplet track 0 measure 0 start 480 span 480 count 3\n"
              "tuplet track 0 measure 1 start 240 span 240 count 3\n"
              "note track 0 measure 0 offset 0 pitch 63 Eb4 voice 0 duration 480\n"
              "note track 0 measure 0 offset 0 pitch 60 C4 voice 0 duration 480\n"
              "note track 0 measure 0 offset 480 pitch 66 F#4 voice 0 duration 160\n"
              "note track 0 measure 0 offset 800 pitch 66 Gb4 voice 0 duration 160\n"
              "note track 0 measure 0 offset 960 pitch 70 Bb4 voice 0 duration 1200\n"
              "note track 0 measure 1 offset 240 pitch 72 C5 voice 0 duration 80\n"
              "note track 0 measure 1 offset 320 pitch 74 D5 voice 0 duration 80\n"
              "note track 0 measure 1 offset 400 pitch 76 E5 voice 0 duration 80\n",
              TruthText(piece));
    // A septuplet's seven parts lie on the nearest ticks and fill the beat.
    const SPiece seven = Small("7{ C4/16 D4/16 E4/16 F4/16 G4/16 A4/16 B4/16 } r/4 r/2 |");
    ASSERT_EQ(7u, seven.notes.size());
    EXPECT_EQ(69, seven.notes[1].onset);
    EXPECT_EQ(411, seven.notes[6].onset);
    EXPECT_EQ(480, seven.notes[6].onset + seven.notes[6].duration);
}

TEST(TranscriptionCorpus, TextsThatDoNotFitAreRefused) {
    for (const char* text : {"C4/4 | D4/2.", "H4/4", "C4/5", "C4", "3{ C4/8 D4/8 E4/8", "} C4/4",
                             "9{ C4/8 }", "C4/1 C4/1 C4/1", "3{ C4/8 | D4/8 }"}) {
        EXPECT_THROW(Small(text), std::runtime_error) << text;
    }
    EXPECT_NO_THROW(GeneratedPieces());
}

TEST(TranscriptionCorpus, PerturbationsMoveTheNotesAsNamed) {
    const SPiece piece = Small("C4+E4+G4/8 D5/8 E5/4 F5/2 | C4/1 |");
    const std::vector<SPlayed> exact = Perform(piece);
    ASSERT_EQ(7u, exact.size());
    EXPECT_EQ(0, exact[0].on);
    EXPECT_EQ(240, exact[0].off);

    // Jitter: the same for every run, one shift for the notes that begin together.
    const auto jittered = Perturb(piece, exact, EPerturbation::kJitter40);
    EXPECT_EQ(jittered[0].on, Perturb(piece, exact, EPerturbation::kJitter40)[0].on);
    int moved = 0;
    for (size_t i = 0; i < jittered.size(); ++i) {
        EXPECT_EQ(jittered[i].off - jittered[i].on, exact[i].off - exact[i].on);
        moved += jittered[i].on != exact[i].on ? 1 : 0;
    }
    EXPECT_GT(moved, 0);
    EXPECT_EQ(jittered[0].on, jittered[1].on);
    EXPECT_EQ(jittered[1].on, jittered[2].on);

    // Durations, the rolled chord (30 ms are 14.4 ticks at 60 bpm) and swing.
    EXPECT_EQ(120, Perturb(piece, exact, EPerturbation::kStaccato)[0].off);
    EXPECT_EQ(264, Perturb(piece, exact, EPerturbation::kLegato)[0].off);
    const auto rolled = Perturb(piece, exact, EPerturbation::kRolled);
    EXPECT_EQ((std::vector<int>{60, 0, 64, 7, 67, 14}),
              (std::vector<int>{rolled[0].pitch, rolled[0].on, rolled[1].pitch, rolled[1].on,
                                rolled[2].pitch, rolled[2].on}));
    const auto swung = Perturb(piece, exact, EPerturbation::kSwing);
    EXPECT_EQ(320, swung[0].off);
    EXPECT_EQ(320, swung[3].on);
    EXPECT_EQ(480, swung[3].off);
    // A compound meter is not swung.
    const SPiece compound = Small("C4/8 D4/8 E4/8 F4/4. | G4/2. |", k68);
    EXPECT_EQ(240, Perturb(compound, Perform(compound), EPerturbation::kSwing)[1].on);
}

TEST(TranscriptionCorpus, ARenderedTuneReadsBackAsWritten) {
    std::ifstream in(std::string(QUILLORA_TRANSCRIBE_DATA) + "/abc/reel-in-g.mid",
                     std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    const SPiece piece = PieceFromRenderedFile("reel", bytes);
    EXPECT_EQ(8, piece.MeasureCount());
    EXPECT_EQ(KEYSIG(1, ACC_SHARP), piece.KeyOf(0));
    ASSERT_EQ(1u, piece.tempi.size());
    EXPECT_EQ(112, piece.tempi[0].bpm);
    ASSERT_FALSE(piece.notes.empty());
    EXPECT_EQ(0, piece.notes[0].onset);
    EXPECT_EQ(240, piece.notes[0].duration);
    ASSERT_EQ(2u, piece.tuplets.size());
    EXPECT_EQ(2, piece.tuplets[0].measure);
    EXPECT_EQ(0, piece.tuplets[0].start);
    EXPECT_EQ(480, piece.tuplets[0].span);
    EXPECT_EQ(3, piece.tuplets[0].count);
}

// Every file of the written corpus: no engine error, every measure laid out on pages,
// and notes in the transcription.
TEST(TranscriptionCorpus, EveryCorpusFileIsTranscribedAndEngraved) {
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(QUILLORA_TRANSCRIBE_CORPUS)) {
        if (e.path().extension() != ".mid") {
            continue;
        }
        SCOPED_TRACE(e.path().filename().string());
        std::ifstream in(e.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::unique_ptr<CSong> song;
        ASSERT_NO_THROW(song = OpenAndTranscribe(bytes));
        int nLast = -1;
        EXPECT_GT(EngraveIntoPages(*song, &nLast), 0);
        EXPECT_EQ(song->GetConductor()->GetMeasureCount() - 1, nLast);
        EXPECT_FALSE(ReadTranscription(*song).notes.empty());
        ++files;
    }
    EXPECT_GT(files, 200);
}

// The figures of the generated pieces inside the design, played exactly: the rhythm, the
// tuplets, the clefs and the keys come back.
TEST(TranscriptionCorpus, ExactPerformancesComeBackAsWritten) {
    SQuality all;
    for (const SPiece& piece : GeneratedPieces()) {
        if (piece.bOutsideDesign) {
            continue;
        }
        SCOPED_TRACE(piece.name);
        // Pieces of two-voice lines with voice splitting on, as the benchmark runs them.
        CTranscriptionOptions options;
        options.m_bSplitVoices = piece.HasTwoVoices() ? 1 : 0;
        auto song = OpenAndTranscribe(WriteMidi(piece, Perform(piece)), nullptr, &options);
        const SQuality q = Measure(piece, *song);
        EXPECT_EQ(q.truthNotes, q.exact);
        all.Add(q);
    }
    EXPECT_GE(all.OnsetF1(false), 0.99);
    EXPECT_EQ(all.truthTuplets, all.tupletsRight);
    EXPECT_EQ(all.foundTuplets, all.tupletsRight);
    EXPECT_EQ(all.clefMeasures, all.clefRight);
    EXPECT_GE(double(all.valueRight), 0.99 * all.exact);
}

// The pieces of minor keys and chromatic passing notes, played exactly and engraved: the
// spelling pass writes every note with the letter and accidental it was written with.
TEST(TranscriptionCorpus, TheSpellingPassWritesTheSpellingPiecesAsWritten) {
    for (const SPiece& piece : GeneratedPieces()) {
        if (piece.category != "spelling") {
            continue;
        }
        SCOPED_TRACE(piece.name);
        auto song = OpenAndTranscribe(WriteMidi(piece, Perform(piece)));
        EngravedSpellings spellings;
        EngraveIntoPages(*song, nullptr, &spellings);
        const SQuality q = Measure(piece, *song, &spellings);
        EXPECT_EQ(q.truthNotes, q.spellingNotes);
        EXPECT_EQ(q.spellingNotes, q.passSpellingRight);
    }
}

// The spelling pass by key over the corpus pieces of known spelling and the pieces in keys of
// five to seven sharps or flats: in those keys too every note is spelled as written when the
// file gives the key (no F sharp for G flat in G flat major, no A flat for G sharp in F sharp
// major). Without the key signature the detected key is the one of the two that sound alike
// that key detection's table gives (six flats, not six sharps; five flats, not seven sharps;
// five sharps, not seven flats), and the notes are spelled in it: printed, not required.
TEST(TranscriptionCorpus, TheSpellingPassSpellsByTheKeyInKeysOfManyAccidentals) {
    std::vector<SPiece> pieces = GeneratedPieces();
    std::vector<SPiece> many = ManyAccidentalPieces();
    // Each also from a file without its key signature: the key is then detected.
    for (std::size_t i = 0, n = many.size(); i < n; ++i) {
        SPiece unmarked = many[i];
        unmarked.name += "-unmarked";
        unmarked.bWriteKeys = false;
        many.push_back(unmarked);
    }
    pieces.insert(pieces.end(), many.begin(), many.end());
    std::map<std::string, std::pair<int, int>> byKey; // spelled notes, right
    for (const SPiece& piece : pieces) {
        if (piece.notes.empty() || !piece.notes.front().bSpelled || piece.HasTwoVoices()) {
            continue;
        }
        SCOPED_TRACE(piece.name);
        auto song = OpenAndTranscribe(WriteMidi(piece, Perform(piece)));
        EngravedSpellings spellings;
        EngraveIntoPages(*song, nullptr, &spellings);
        const SQuality q = Measure(piece, *song, &spellings);
        const KEYSIG key = piece.KeyOf(0);
        const std::string name = (key.m_nAccidentals == 0
                                      ? std::string("0")
                                      : std::to_string(key.m_nAccidentals) +
                                            (key.m_nKind == ACC_FLAT ? "b" : "#")) +
                                 (piece.bWriteKeys ? "" : " unmarked");
        byKey[name].first += q.spellingNotes;
        byKey[name].second += q.passSpellingRight;
        if (piece.bWriteKeys &&
            std::find_if(many.begin(), many.end(),
                         [&](const SPiece& p) { return p.name == piece.name; }) != many.end()) {
            EXPECT_EQ(q.truthNotes, q.spellingNotes);
            EXPECT_EQ(q.spellingNotes, q.passSpellingRight);
        }
    }
    for (const auto& [key, counts] : byKey) {
        std::printf("key %-12s %4d notes %4d spelled as written (%.1f%%)\n", key.c_str(),
                    counts.first, counts.second,
                    counts.first > 0 ? 100.0 * counts.second / counts.first : 0.0);
    }
}

} // namespace

namespace {

// A chord rolled over the given ticks (its notes from the lowest up at equal steps), in a
// measure of chords at the tempo: the transcription writes one chord per written chord, with
// no tuplet.
TEST(TranscriptionCorpus, RolledChordsAreOneChordEach) {
    struct Case {
        int bpm;
        int spread;
        const char* value;
    };
    for (const Case& c : {Case{60, 45, "4"}, Case{96, 45, "4"}, Case{120, 48, "4"},
                          Case{96, 40, "8"}, Case{120, 50, "8"}, Case{72, 45, "8"}}) {
        SCOPED_TRACE(std::to_string(c.bpm) + " bpm, " + std::to_string(c.spread) + " ticks, /" +
                     c.value);
        const std::string v = c.value;
        const std::string bar = v == "4" ? "C3+G3+E4+C5/4 D3+A3+F4+D5/4 E3+B3+G4+E5/4 r/4 | "
                                         : "C3+G3+E4+C5/8 D3+A3+F4+D5/8 E3+B3+G4+E5/8 r/8 r/2 | ";
        const SPiece piece =
            BuildPiece("rolled", "test", {{2, k44}}, {{0, c.bpm}}, {{0, KEYSIG(0, ACC_NONE)}},
                       {STrackText{"Piano", CLEF_TREBLE, {{0, bar + bar}}}});
        std::vector<SPlayed> played = Perform(piece);
        std::map<int, std::vector<SPlayed*>> chords;
        for (SPlayed& p : played) {
            chords[p.on].push_back(&p);
        }
        for (auto& [on, chord] : chords) {
            std::sort(chord.begin(), chord.end(),
                      [](const SPlayed* a, const SPlayed* b) { return a->pitch < b->pitch; });
            for (std::size_t k = 0; k < chord.size(); ++k) {
                chord[k]->on += c.spread * static_cast<int>(k) / static_cast<int>(chord.size() - 1);
            }
        }
        auto song = OpenAndTranscribe(WriteMidi(piece, played));
        const SQuality q = Measure(piece, *song);
        EXPECT_EQ(q.truthNotes, q.exact);
        EXPECT_EQ(0, q.foundTuplets);
    }
}

} // namespace
