// The transcription's quality on the corpus: every generated piece and every rendered
// tune, played exactly and in each perturbation, is written as a MIDI file, opened and
// transcribed as the program does, engraved, and compared with its ground truth. Prints
// one row per category and perturbation, then the totals of the pieces inside the design
// per perturbation:
//   onset F1 (track, pitch, measure, offset) exact and within a sixteenth, note values
//   (the tie-chain length of exact onsets), tuplet precision and recall (measure, start,
//   span, count), voices (exact onsets of two-voice lines), clefs and keys per track
//   measure, spellings kept by the engraving passes, the spelling that the transcribed
//   key gives, the spelling pass's letters and accidentals on the engraved note heads
//   ("pass"), and transcription time per 1,000 notes; "shift" is the root mean square of
//   the played attacks' distance from the written ones in ticks (a jitter in
//   milliseconds moves notes fewer ticks at slow tempi).
// Every perturbation runs with the Standard rhythm style, the swung one also with the
// Swing style; pieces of two-voice lines are transcribed with voice splitting on.
// Categories marked "outside" hold tuplets that the transcription's tables cannot
// express (sextuplets, septuplets): measured, not expected to come back.
// The free-tempo section plays every generated piece inside the design without its tempo
// map, as a take recorded without the metronome, with its tempo drifting steadily by up to
// a quarter over the piece and its onsets jittered, and measures the beats, tempo map and
// meter that the transcription finds: the meter of the first measure, the beats within
// 70 ms (F-measure, the written beats or twice or half as many), the barlines within 70 ms
// and the first downbeat, the median tempo error at the written beats (twice or half the
// tempo allowed), and the measures found against those written. The piano performances
// (16 to 32 measures each, played in an even, an expressive and a free style) follow, one
// row a take with the meter written and found and the measures written and found, then
// per style how many takes have their meter and how many their measures within 5%.
//   bench_transcribe_quality [rendered tunes folder] [--free-tempo-only]
#include "tools/transcorpus/Corpus.h"
#include "tools/transcorpus/FreeTempo.h"
#include "tools/transcorpus/Performances.h"
#include "tools/transcorpus/Quality.h"

#include "engine/song/Song.h"
#include "engine/transcribe/TranscriptionOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace QV::corpus;

std::string Ratio(int part, int whole) {
    if (whole == 0) {
        return "-";
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.3f", double(part) / double(whole));
    return buf;
}

std::string Fixed(double value, const char* format) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

void PrintHeader() {
    std::printf("%-26s %-16s %5s %5s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s %9s\n", "category",
                "perturbation", "notes", "fail", "shift", "F1", "F1~16", "values", "tupP", "tupR",
                "voices", "clefs", "keys", "spell", "pass", "ms/1000n");
}

struct SShift {
    double squares = 0;
    int notes = 0;
    void Add(const std::vector<SPlayed>& played) {
        for (const SPlayed& p : played) {
            squares += double(p.on - p.written) * double(p.on - p.written);
        }
        notes += int(played.size());
    }
    std::string Text() const { return notes > 0 ? Fixed(std::sqrt(squares / notes), "%.1f") : "-"; }
};

void PrintRow(const std::string& category, const std::string& perturbation, const SQuality& q,
              const SShift& shift) {
    std::printf(
        "%-26s %-16s %5d %5d %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s %9s\n", category.c_str(),
        perturbation.c_str(), q.truthNotes, q.failures, shift.Text().c_str(),
        Fixed(q.OnsetF1(false), "%.3f").c_str(), Fixed(q.OnsetF1(true), "%.3f").c_str(),
        Ratio(q.valueRight, q.exact).c_str(), Ratio(q.tupletsRight, q.foundTuplets).c_str(),
        Ratio(q.tupletsRight, q.truthTuplets).c_str(), Ratio(q.voiceRight, q.voiceNotes).c_str(),
        Ratio(q.clefRight, q.clefMeasures).c_str(), Ratio(q.keyRight, q.keyMeasures).c_str(),
        Ratio(q.keySpellingRight, q.spellingNotes).c_str(),
        Ratio(q.passSpellingRight, q.spellingNotes).c_str(),
        q.truthNotes > 0 ? Fixed(q.seconds * 1e6 / q.truthNotes, "%.2f").c_str() : "-");
}

struct SRun {
    EPerturbation kind;
    const char* style;
    std::string label;
};

std::vector<SRun> Runs() {
    std::vector<SRun> runs;
    for (EPerturbation kind : kPerturbations) {
        runs.push_back({kind, "Standard", PerturbationName(kind)});
    }
    runs.push_back({EPerturbation::kSwing, "Swing",
                    std::string(PerturbationName(EPerturbation::kSwing)) + "/Swing"});
    return runs;
}

struct SFreeTempoRun {
    double drift;
    double jitterMs;
    std::string label;
};

void PrintFreeTempoRow(const std::string& category, const std::string& label,
                       const SBeatQuality& q) {
    std::printf(
        "%-26s %-18s %6d %5d %6s %6s %6s %6s %6s %8s %6s\n", category.c_str(), label.c_str(),
        q.pieces, q.failures, Ratio(q.meterRight, q.pieces).c_str(), Fixed(q.beatF, "%.3f").c_str(),
        Fixed(q.downbeatF, "%.3f").c_str(), Ratio(q.downbeatPhaseRight, q.pieces).c_str(),
        Fixed(100 * q.MedianTempoError(), "%.1f%%").c_str(),
        Fixed(q.measuresWritten > 0 ? double(q.measuresFound) / q.measuresWritten : 0, "%.3f")
            .c_str(),
        Ratio(q.measureCountRight, q.pieces).c_str());
}

void FreeTempoSection(const std::vector<SPiece>& pieces) {
    const SFreeTempoRun runs[] = {
        {0, 0, "steady"},
        {0, 10, "jitter-10ms"},
        {0.10, 10, "+10%, jitter-10ms"},
        {-0.10, 10, "-10%, jitter-10ms"},
        {0.25, 10, "+25%, jitter-10ms"},
        {-0.25, 10, "-25%, jitter-10ms"},
        {0.10, 20, "+10%, jitter-20ms"},
    };
    std::vector<std::string> categories;
    std::map<std::pair<std::string, int>, SBeatQuality> rows;
    std::map<int, SBeatQuality> totals;
    for (const SPiece& piece : pieces) {
        if (piece.bOutsideDesign) {
            continue;
        }
        if (std::find(categories.begin(), categories.end(), piece.category) == categories.end()) {
            categories.push_back(piece.category);
        }
        for (size_t r = 0; r < std::size(runs); ++r) {
            const STake take = MakeFreeTempoTake(piece, runs[r].drift, runs[r].jitterMs);
            SBeatQuality q;
            try {
                auto song = TranscribeTake(take, nullptr, nullptr);
                q = MeasureBeats(piece, take, *song);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s, free tempo %s: %s\n", piece.name.c_str(),
                             runs[r].label.c_str(), e.what());
                q = SBeatQuality{};
                q.pieces = 1;
                q.failures = 1;
            }
            rows[{piece.category, int(r)}].Add(q);
            totals[int(r)].Add(q);
        }
    }
    std::printf("\nFree-tempo takes (no tempo map; drift over the piece, onset jitter):\n");
    std::printf("%-26s %-18s %6s %5s %6s %6s %6s %6s %6s %8s %6s\n", "category", "take", "pieces",
                "fail", "meter", "beatF", "barF", "phase", "tempo", "measures", "count");
    for (const std::string& category : categories) {
        for (size_t r = 0; r < std::size(runs); ++r) {
            PrintFreeTempoRow(category, runs[r].label, rows[{category, int(r)}]);
        }
    }
    std::printf("\nAll free-tempo takes:\n");
    for (size_t r = 0; r < std::size(runs); ++r) {
        PrintFreeTempoRow("all", runs[r].label, totals[int(r)]);
    }
}

// The piano performances, each played in every style: per take the meter written and
// found, the measures written and found, and the beat and barline F-measures; then per
// style and in all how many takes have their meter and how many their measure count within
// 5%.
void PerformanceSection() {
    const std::vector<SPerformanceStyle> styles = PerformanceStyles();
    std::printf("\nPiano performances (free-tempo takes):\n");
    std::printf("%-12s %-11s %6s %6s %6s %6s %6s %6s %6s\n", "piece", "style", "meter", "found",
                "bars", "found", "beatF", "barF", "tempo");
    std::map<std::string, SBeatQuality> perStyle;
    SBeatQuality all;
    for (const SPiece& piece : PianoPerformancePieces()) {
        for (const SPerformanceStyle& style : styles) {
            const STake take = PlayPerformance(piece, style, 1);
            SBeatQuality q;
            try {
                auto song = TranscribeTake(take, nullptr, nullptr);
                q = MeasureBeats(piece, take, *song);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s, %s: %s\n", piece.name.c_str(), style.name.c_str(),
                             e.what());
                q = SBeatQuality{};
                q.pieces = 1;
                q.failures = 1;
            }
            const QV::METER written = piece.MeterOf(0);
            std::printf(
                "%-12s %-11s %6s %6s %6d %6d %6.3f %6.3f %5.1f%%\n", piece.name.c_str(),
                style.name.c_str(),
                (written.FormatNumerator() + "/" + std::to_string(written.m_denominator)).c_str(),
                q.meterFound.c_str(), take.measures, q.measuresFound, q.beatF, q.downbeatF,
                100 * q.MedianTempoError());
            perStyle[style.name].Add(q);
            all.Add(q);
        }
    }
    std::printf("\n%-12s %6s %5s %11s %11s %6s %6s\n", "style", "takes", "fail", "meter right",
                "bars in 5%", "beatF", "barF");
    const auto row = [](const std::string& name, const SBeatQuality& q) {
        std::printf("%-12s %6d %5d %11s %11s %6.3f %6.3f\n", name.c_str(), q.pieces, q.failures,
                    (std::to_string(q.meterRight) + "/" + std::to_string(q.pieces)).c_str(),
                    (std::to_string(q.measureCountNear) + "/" + std::to_string(q.pieces)).c_str(),
                    q.beatF, q.downbeatF);
    };
    for (const SPerformanceStyle& style : styles) {
        row(style.name, perStyle[style.name]);
    }
    row("all", all);
}

} // namespace

int main(int argc, char** argv) {
    bool bFreeTempoOnly = false;
    std::string tunes = QUILLORA_TRANSCRIBE_DATA "/abc";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--free-tempo-only") {
            bFreeTempoOnly = true;
        } else {
            tunes = argv[i];
        }
    }
    if (bFreeTempoOnly) {
        FreeTempoSection(GeneratedPieces());
        PerformanceSection();
        return 0;
    }
    std::vector<SPiece> pieces = GeneratedPieces();
    for (SPiece& p : RenderedPieces(tunes)) {
        pieces.push_back(std::move(p));
    }
    const std::vector<SRun> runs = Runs();
    std::vector<std::string> categories;
    std::map<std::string, bool> outside;
    std::map<std::pair<std::string, int>, SQuality> rows;
    std::map<int, SQuality> totals;
    std::map<std::pair<std::string, int>, SShift> shifts;
    std::map<int, SShift> totalShifts;
    int spelledByPasses = 0;
    int spellingNotes = 0;
    for (const SPiece& piece : pieces) {
        if (outside.count(piece.category) == 0) {
            categories.push_back(piece.category);
        }
        outside[piece.category] = piece.bOutsideDesign;
        const std::vector<SPlayed> played = Perform(piece);
        for (size_t r = 0; r < runs.size(); ++r) {
            const EPerturbation kind = runs[r].kind;
            QV::CTranscriptionOptions options;
            options.SetRhythmStyle(runs[r].style);
            options.m_bSplitVoices = piece.HasTwoVoices() ? 1 : 0;
            SQuality q;
            const std::vector<SPlayed> perturbed = Perturb(piece, played, kind);
            shifts[{piece.category, int(r)}].Add(perturbed);
            if (!piece.bOutsideDesign) {
                totalShifts[int(r)].Add(perturbed);
            }
            try {
                double seconds = 0;
                auto song = OpenAndTranscribe(WriteMidi(piece, perturbed), &seconds, &options);
                EngravedSpellings spellings;
                EngraveIntoPages(*song, nullptr, &spellings);
                q = Measure(piece, *song, &spellings);
                q.seconds = seconds;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s, %s: %s\n", piece.name.c_str(), runs[r].label.c_str(),
                             e.what());
                q = SQuality{};
                q.pieces = 1;
                q.failures = 1;
                q.truthNotes = int(piece.notes.size());
            }
            rows[{piece.category, int(r)}].Add(q);
            if (!piece.bOutsideDesign) {
                totals[int(r)].Add(q);
            }
            spelledByPasses += q.spelledByPasses;
            spellingNotes += q.spellingNotes;
        }
    }
    PrintHeader();
    for (const std::string& category : categories) {
        const std::string label = outside[category] ? category + " (outside)" : category;
        for (size_t r = 0; r < runs.size(); ++r) {
            PrintRow(label, runs[r].label, rows[{category, int(r)}], shifts[{category, int(r)}]);
        }
    }
    std::printf("\nAll pieces inside the design:\n");
    PrintHeader();
    for (size_t r = 0; r < runs.size(); ++r) {
        PrintRow("all", runs[r].label, totals[int(r)], totalShifts[int(r)]);
    }
    std::printf("\nspell: the letter and accidental that the transcribed key gives a pitch; "
                "spellings kept by the engraving passes: %d of %d notes\n",
                spelledByPasses, spellingNotes);
    SQuality all;
    for (const auto& [key, q] : rows) {
        all.Add(q);
    }
    std::printf("pass: the spelling pass's letters and accidentals, every run: %d of %d right, "
                "%d wrong flatter, %d wrong sharper, %d with a double accidental\n",
                all.passSpellingRight, all.spellingNotes, all.passSpellingFlatter,
                all.passSpellingSharper, all.passSpellingDouble);
    FreeTempoSection(GeneratedPieces());
    PerformanceSection();
    return 0;
}
