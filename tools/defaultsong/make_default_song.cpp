// Builds the built-in default song, the one a MIDI document begins with, and writes it as
// a score file of song schema 432 to the path given:
//   make_default_song res/MidiFileDefault.vqs
// The song: the title "Brevix1", the conductor and one track with a staff in the one part,
// every other value the default of a new song.
#include "tools/defaultsong/DefaultSong.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_default_song <output file>\n");
        return 2;
    }
    const std::vector<BYTE> bytes = QV::defaultsong::BuildDefaultSongBytes();
    std::FILE* pFile = std::fopen(argv[1], "wb");
    if (pFile == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), pFile) != bytes.size() ||
        std::fclose(pFile) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
