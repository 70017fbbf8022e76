// The large MIDI file the benchmarks read: a format-1 file of 16 tracks with 3.5 million
// notes, about 50 MB; every note has a controller, every other note a pitch bend under
// running status. Fewer notes a track give a smaller file of the same kind.
#pragma once

#include "platform/core/Types.h"

#include <cstddef>
#include <vector>

namespace QV::bench {

inline constexpr int kFiftyMegabyteNotesPerTrack = 218750;

inline std::vector<BYTE> FiftyMegabyteFile(int nNotesPerTrack = kFiftyMegabyteNotesPerTrack) {
    std::vector<BYTE> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 16, 0x01, 0xE0};
    for (int t = 0; t < 16; ++t) {
        std::vector<BYTE> body;
        body.reserve(std::size_t(nNotesPerTrack) * 15);
        const BYTE channel = BYTE(t);
        for (int i = 0; i < nNotesPerTrack; ++i) {
            const BYTE pitch = BYTE(36 + (i * 5 + t) % 60);
            body.insert(body.end(), {0x00, BYTE(0x90 | channel), pitch, BYTE(40 + i % 80)});
            body.insert(body.end(), {0x00, BYTE(0xB0 | channel), 11, BYTE(i % 128)});
            if (i % 2 == 0) {
                body.insert(body.end(), {0x00, BYTE(0xE0 | channel), 0, BYTE(i % 128)});
                body.insert(body.end(), {0x00, 0, BYTE((i + 1) % 128)});
            }
            body.insert(body.end(), {0x78, BYTE(0x80 | channel), pitch, 0});
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        file.insert(file.end(),
                    {'M', 'T', 'r', 'k', BYTE(body.size() >> 24), BYTE(body.size() >> 16),
                     BYTE(body.size() >> 8), BYTE(body.size())});
        file.insert(file.end(), body.begin(), body.end());
    }
    return file;
}

} // namespace QV::bench
