// The naming of chords on the generated accompaniments (block chords, arpeggios, a walking
// bass under a melody): each piece played exactly and perturbed is written as a MIDI file,
// opened and transcribed as the program does, and its chords named with the built-in chord
// style. Prints the share of written chord symbols named right per texture and
// perturbation, per chord type on the exact performances, and the confusion table of the
// exact performances: per written chord type, the types named ("?": an unknown chord or no
// name, "root": a wrong root), and each chord the exact performances miss.
//   bench_chord_names
#include "tools/transcorpus/Accompaniments.h"
#include "tools/transcorpus/Quality.h"

#include "engine/song/Song.h"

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

void Add(SChordQuality& into, const SChordQuality& q) {
    into.chords += q.chords;
    into.right += q.right;
    for (const auto& [type, counts] : q.byType) {
        into.byType[type].Add(counts);
    }
    for (const auto& [type, row] : q.confusion) {
        for (const auto& [named, n] : row) {
            into.confusion[type][named] += n;
        }
    }
    into.misses.insert(into.misses.end(), q.misses.begin(), q.misses.end());
}

} // namespace

int main() {
    const EPerturbation kinds[] = {EPerturbation::kExact,   EPerturbation::kJitter10,
                                   EPerturbation::kJitter20, EPerturbation::kStaccato,
                                   EPerturbation::kRolled,   EPerturbation::kSwing};
    const std::vector<SAccompaniment> pieces = AccompanimentPieces();
    std::map<std::pair<std::string, int>, SChordQuality> rows;
    std::map<int, SChordQuality> totals;
    std::vector<std::string> textures;
    for (const SAccompaniment& a : pieces) {
        if (rows.count({a.texture, 0}) == 0) {
            textures.push_back(a.texture);
        }
        const std::vector<SPlayed> played = Perform(a.piece);
        for (int k = 0; k < int(std::size(kinds)); ++k) {
            SChordQuality q;
            try {
                auto song = OpenAndTranscribe(WriteMidi(a.piece, Perturb(a.piece, played, kinds[k])));
                MeasureChordNames(*song, a, q);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s, %s: %s\n", a.piece.name.c_str(),
                             PerturbationName(kinds[k]), e.what());
                q.chords = static_cast<int>(a.chords.size());
            }
            Add(rows[{a.texture, k}], q);
            Add(totals[k], q);
        }
    }
    std::printf("Chord names right (share of written chord symbols):\n%-14s", "texture");
    for (EPerturbation kind : kinds) {
        std::printf(" %11s", PerturbationName(kind));
    }
    std::printf("\n");
    for (const std::string& texture : textures) {
        std::printf("%-14s", texture.c_str());
        for (int k = 0; k < int(std::size(kinds)); ++k) {
            const SChordQuality& q = rows[{texture, k}];
            std::printf(" %11s", Ratio(q.right, q.chords).c_str());
        }
        std::printf("\n");
    }
    std::printf("%-14s", "all");
    for (int k = 0; k < int(std::size(kinds)); ++k) {
        std::printf(" %11s", Ratio(totals[k].right, totals[k].chords).c_str());
    }
    std::printf("\n\nBy chord type, exact performances:\n%-10s %6s %6s\n", "type", "chords",
                "right");
    const SChordQuality& exact = totals[0];
    for (const auto& [type, counts] : exact.byType) {
        std::printf("%-10s %6d %6s\n", type.c_str(), counts.chords,
                    Ratio(counts.type, counts.chords).c_str());
    }
    std::printf("\nConfusion, exact performances (written: named x count):\n");
    for (const auto& [type, row] : exact.confusion) {
        std::printf("%-10s", type.c_str());
        for (const auto& [named, n] : row) {
            std::printf(" %s x%d", named.c_str(), n);
        }
        std::printf("\n");
    }
    std::printf("\nMissed, exact performances (piece, measure, written -> named):\n");
    for (const std::string& miss : exact.misses) {
        std::printf("  %s\n", miss.c_str());
    }
    return 0;
}
