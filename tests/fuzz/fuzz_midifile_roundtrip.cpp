// Fuzz target: a block of bytes opened as a MIDI file, the song written as a MIDI file,
// and that file opened again. The written file must be a strict Standard MIDI File that
// this reader opens without an error.
#include "FuzzMidiCommon.h"

namespace {

[[noreturn]] void FailWritten(const char* what, size_t at) {
    std::fprintf(stderr, "written file: %s at byte %zu\n", what, at);
    std::abort();
}

// Checks the framing of a written file: a six-byte header of format 1 at 480 ticks per
// quarter note, then track chunks that fill the file exactly, each a sequence of delta
// times and complete events (data bytes below 0x80) ending with its end-of-track event.
void CheckStrictSmf(const std::vector<BYTE>& f) {
    size_t pos = 0;
    auto need = [&](size_t n) {
        if (f.size() - pos < n) {
            FailWritten("cut short", pos);
        }
    };
    auto be32 = [&](size_t at) {
        return (DWORD(f[at]) << 24) | (DWORD(f[at + 1]) << 16) | (DWORD(f[at + 2]) << 8) |
               f[at + 3];
    };
    need(14);
    if (std::string(f.begin(), f.begin() + 4) != "MThd" || be32(4) != 6 || f[8] != 0 || f[9] != 1 ||
        f[12] != 0x01 || f[13] != 0xE0) {
        FailWritten("bad header", 0);
    }
    pos = 14;
    while (pos < f.size()) {
        need(8);
        if (std::string(f.begin() + long(pos), f.begin() + long(pos) + 4) != "MTrk") {
            FailWritten("not a track chunk", pos);
        }
        const size_t end = pos + 8 + be32(pos + 4);
        pos += 8;
        if (end > f.size()) {
            FailWritten("chunk longer than the file", pos);
        }
        bool ended = false;
        auto varlen = [&]() {
            DWORD v = 0;
            for (int i = 0; i < 4; ++i) {
                if (pos >= end) {
                    FailWritten("variable-length value cut short", pos);
                }
                const BYTE b = f[pos++];
                v = (v << 7) | (b & 0x7F);
                if (!(b & 0x80)) {
                    return v;
                }
            }
            FailWritten("variable-length value of more than four bytes", pos);
        };
        while (pos < end) {
            if (ended) {
                FailWritten("event after the end of the track", pos);
            }
            varlen();
            if (pos >= end) {
                FailWritten("delta time without an event", pos);
            }
            const BYTE status = f[pos++];
            if (status < 0x80) {
                FailWritten("running status or data byte as status", pos - 1);
            }
            if (status < 0xF0) {
                const int kind = status & 0xF0;
                const size_t count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
                if (end - pos < count) {
                    FailWritten("channel message cut short", pos);
                }
                for (size_t i = 0; i < count; ++i) {
                    if (f[pos + i] & 0x80) {
                        FailWritten("data byte with the high bit set", pos + i);
                    }
                }
                pos += count;
            } else if (status == 0xFF) {
                if (pos >= end) {
                    FailWritten("meta event cut short", pos);
                }
                const BYTE type = f[pos++];
                const DWORD n = varlen();
                if (end - pos < n) {
                    FailWritten("meta event longer than its chunk", pos);
                }
                ended = type == 0x2F;
                pos += n;
            } else if (status == 0xF0) {
                const DWORD n = varlen();
                if (end - pos < n) {
                    FailWritten("system-exclusive message longer than its chunk", pos);
                }
                pos += n;
            } else {
                FailWritten("unexpected status", pos - 1);
            }
        }
        if (!ended) {
            FailWritten("track without its end", pos);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto song = fuzzmidi::NewFuzzSong();
    fuzzmidi::ImportIntoSong(*song, data, size);
    std::vector<BYTE> written;
    QV::ClearLastError();
    try {
        written = fuzzmidi::ExportSong(*song);
    } catch (const QV::CNotationException&) {
        std::string text;
        const int code = QV::GetLastError(&text);
        std::fprintf(stderr, "writing failed %d: %s\n", code, text.c_str());
        std::abort();
    }
    CheckStrictSmf(written);
    auto again = fuzzmidi::NewFuzzSong();
    if (!fuzzmidi::ImportIntoSong(*again, written.data(), written.size())) {
        std::fprintf(stderr, "the written file does not open again\n");
        std::abort();
    }
    return 0;
}
