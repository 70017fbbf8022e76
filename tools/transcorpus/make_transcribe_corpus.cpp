// Writes the transcription corpus: every generated piece and every rendered tune of the
// tunes folder, each played in every perturbation, as "<piece>.<perturbation>.mid", with
// its ground truth beside it as "<piece>.truth.txt"; and every accompaniment with known
// chord symbols played exactly, as "<piece>.exact.mid" with "<piece>.chords.txt":
//   make_transcribe_corpus <rendered tunes folder> <output folder>
#include "tools/transcorpus/Accompaniments.h"
#include "tools/transcorpus/Corpus.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: make_transcribe_corpus <rendered tunes folder> <output folder>\n");
        return 2;
    }
    using namespace QV::corpus;
    try {
        const std::filesystem::path out(argv[2]);
        std::filesystem::create_directories(out);
        std::vector<SPiece> pieces = GeneratedPieces();
        for (SPiece& p : RenderedPieces(argv[1])) {
            pieces.push_back(std::move(p));
        }
        for (const SPiece& piece : pieces) {
            std::ofstream(out / (piece.name + ".truth.txt"), std::ios::binary) << TruthText(piece);
            const std::vector<SPlayed> played = Perform(piece);
            for (EPerturbation kind : kPerturbations) {
                const Bytes bytes = WriteMidi(piece, Perturb(piece, played, kind));
                std::ofstream file(out / (piece.name + "." + PerturbationName(kind) + ".mid"),
                                   std::ios::binary);
                file.write(reinterpret_cast<const char*>(bytes.data()),
                           std::streamsize(bytes.size()));
                if (!file) {
                    std::fprintf(stderr, "%s: cannot write\n", piece.name.c_str());
                    return 1;
                }
            }
        }
        for (const SAccompaniment& a : AccompanimentPieces()) {
            std::ofstream(out / (a.piece.name + ".chords.txt"), std::ios::binary)
                << ChordTruthText(a);
            const Bytes bytes = WriteMidi(a.piece, Perform(a.piece));
            std::ofstream file(out / (a.piece.name + ".exact.mid"), std::ios::binary);
            file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!file) {
                std::fprintf(stderr, "%s: cannot write\n", a.piece.name.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
