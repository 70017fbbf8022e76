// A generated piano piece as a standard MIDI file, for the benchmarks that open files as
// the program opens them: 4/4 at 100 quarters a minute, the right hand in eighths over a
// rising and falling C major line, the left hand in quarters with a fifth on every
// downbeat (13 notes a measure).
#pragma once

#include <fstream>
#include <ios>
#include <string>
#include <vector>

namespace QV::bench {

using MidiBytes = std::vector<unsigned char>;

inline constexpr int kPieceTicksPerQuarter = 480;

inline void PutMidi32(MidiBytes& out, unsigned v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(v >> shift));
    }
}

inline void PutMidiVarLen(MidiBytes& out, unsigned v) {
    unsigned char bytes[5];
    int n = 0;
    do {
        bytes[n++] = static_cast<unsigned char>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1) {
        out.push_back(static_cast<unsigned char>(bytes[--n] | 0x80));
    }
    out.push_back(bytes[0]);
}

inline void PutMidiTrack(MidiBytes& file, const MidiBytes& events) {
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    PutMidi32(file, static_cast<unsigned>(events.size() + 4));
    file.insert(file.end(), events.begin(), events.end());
    file.insert(file.end(), {0x00, 0xFF, 0x2F, 0x00});
}

// The piece with nNotes notes in all; a first note of pitch offset nTranspose semitones
// makes pieces that differ.
inline MidiBytes PianoPieceFile(int nNotes, int nTranspose = 0) {
    MidiBytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0, 0};
    file[12] = static_cast<unsigned char>(kPieceTicksPerQuarter >> 8);
    file[13] = static_cast<unsigned char>(kPieceTicksPerQuarter & 0xFF);
    const MidiBytes conductor = {0x00, 0xFF, 0x58, 0x04, 4,    2,    24,  8,
                                 0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0};
    PutMidiTrack(file, conductor);
    static constexpr int kScale[] = {0, 2, 4, 5, 7, 9, 11};
    const int nMeasures = nNotes / 13 + 1;
    int nLeft = nNotes;
    MidiBytes right;
    MidiBytes left;
    for (int m = 0; m < nMeasures && nLeft > 0; ++m) {
        for (int i = 0; i < 8 && nLeft > 0; ++i, --nLeft) {
            const int step = (m * 8 + i) % 28;
            const int degree = step < 14 ? step : 28 - step;
            const int pitch = 60 + nTranspose + 12 * (degree / 7) + kScale[degree % 7];
            PutMidiVarLen(right, 0);
            right.insert(right.end(), {0x90, static_cast<unsigned char>(pitch), 80});
            PutMidiVarLen(right, kPieceTicksPerQuarter / 2);
            right.insert(right.end(), {0x80, static_cast<unsigned char>(pitch), 0});
        }
        for (int beat = 0; beat < 4 && nLeft > 0; ++beat) {
            const int root = 36 + nTranspose + kScale[(m + beat) % 7];
            const bool bFifth = beat == 0 && nLeft > 1;
            PutMidiVarLen(left, 0);
            left.insert(left.end(), {0x91, static_cast<unsigned char>(root), 70});
            --nLeft;
            if (bFifth) {
                PutMidiVarLen(left, 0);
                left.insert(left.end(), {0x91, static_cast<unsigned char>(root + 7), 70});
                --nLeft;
            }
            PutMidiVarLen(left, kPieceTicksPerQuarter);
            left.insert(left.end(), {0x81, static_cast<unsigned char>(root), 0});
            if (bFifth) {
                PutMidiVarLen(left, 0);
                left.insert(left.end(), {0x81, static_cast<unsigned char>(root + 7), 0});
            }
        }
    }
    PutMidiTrack(file, right);
    PutMidiTrack(file, left);
    return file;
}

inline void WriteMidiFile(const std::string& path, const MidiBytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace QV::bench
