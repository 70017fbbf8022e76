#!/usr/bin/env python3
"""Writes the seed files of the MIDI file fuzz targets into corpus/ (next to this script).

Every file is built here byte by byte: small Standard MIDI Files that between them use
each kind of chunk, event and meta event the reader and the import know."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def varlen(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, (v & 0x7F) | 0x80)
        v >>= 7
    return bytes(out)


def chunk(cid, body):
    return cid + struct.pack(">I", len(body)) + body


def smf(fmt, division, tracks):
    head = chunk(b"MThd", struct.pack(">HHH", fmt, len(tracks), division))
    return head + b"".join(chunk(b"MTrk", t + EOT) for t in tracks)


def ev(delta, *data):
    return varlen(delta) + bytes(data)


def meta(delta, mtype, data):
    return varlen(delta) + bytes([0xFF, mtype]) + varlen(len(data)) + data


def text(delta, mtype, s):
    return meta(delta, mtype, s.encode("latin-1"))


EOT = b"\x00\xff\x2f\x00"
TEMPO = meta(0, 0x51, b"\x07\xa1\x20")
METER_34 = meta(0, 0x58, b"\x03\x02\x18\x08")
KEY_BB = meta(0, 0x59, b"\xfe\x00")


def notes(pitches, length=240, channel=0, velocity=100):
    out = b""
    for p in pitches:
        out += ev(0, 0x90 | channel, p, velocity) + ev(length, 0x80 | channel, p, 64)
    return out


FILES = {
    "format0_lyrics.mid": smf(0, 96, [
        TEMPO + METER_34 + text(0, 3, "Song") + ev(0, 0xC0, 5) + ev(0, 0x90, 60, 90)
        + text(0, 5, "Hel") + ev(48, 0x80, 60, 0) + ev(0, 0x91, 64, 80) + text(0, 5, "lo ")
        + ev(48, 0x81, 64, 0) + text(0, 5, "\r")]),
    "format1_conductor.mid": smf(1, 480, [
        TEMPO + METER_34 + KEY_BB + text(0, 6, "Verse") + text(0, 2, "(c) Nobody")
        + meta(1440, 0x58, b"\x06\x03\x18\x08") + meta(0, 0x51, b"\x05\x00\x00"),
        text(0, 3, "Piano") + text(0, 4, "Pno") + ev(0, 0xC0, 0) + notes([60, 62, 64, 65]),
        text(0, 3, "Bass") + ev(0, 0xC1, 33) + notes([36, 43], 960, channel=1)]),
    "running_status.mid": smf(1, 120, [
        ev(0, 0x90, 60, 100) + ev(30, 62, 100) + ev(30, 60, 0) + ev(30, 62, 0)
        + ev(0, 0xE0, 0, 64) + ev(10, 0x10, 0x50) + ev(10, 0, 64)]),
    "controllers.mid": smf(1, 480, [
        ev(0, 0xB0, 101, 0) + ev(0, 0xB0, 100, 0) + ev(0, 0xB0, 6, 2) + ev(0, 0xB0, 38, 0)
        + ev(0, 0xB0, 99, 1) + ev(0, 0xB0, 98, 8) + ev(0, 0xB0, 6, 64)
        + ev(0, 0xB0, 0, 1) + ev(0, 0xB0, 32, 3) + ev(0, 0xC0, 10) + ev(0, 0xB0, 7, 100)
        + ev(0, 0xB0, 10, 64) + ev(0, 0xB0, 1, 20) + ev(0, 0xB0, 33, 5) + ev(0, 0xB0, 64, 127)
        + notes([67]) + ev(0, 0xA0, 67, 10) + ev(0, 0xD0, 30)]),
    "sysex_continued.mid": smf(1, 480, [
        ev(0, 0xF0) + varlen(3) + b"\x43\x10\x4c" + ev(10, 0xF7) + varlen(3) + b"\x00\x00\xf7"
        + ev(0, 0xF0) + varlen(5) + b"\x7e\x7f\x09\x01\xf7" + ev(0, 0xF7) + varlen(2) + b"\xf8\xfa"
        + notes([72])]),
    "xf_karaoke.mid": smf(1, 480, [
        text(0, 1, "XFhd:1999:ja:Pop:Title:Artist:x:y") + text(0, 1, "XFln:L1:Title:Lyr:Comp")
        + meta(0, 0x7F, b"\x43\x7b\x01\x31\x13\x31\x13") + meta(0, 0x7F, b"\x00\x00\x00\x6a\x01")
        + meta(0, 0x7F, b"\x43\x7b\x01\x05\x22\x05\x22") + meta(0, 0x21, b"\x00"),
        text(0, 1, "@KMIDI KARAOKE FILE") + text(0, 1, "@Ttitle") + ev(0, 0x90, 60, 100)
        + text(0, 1, "/La") + text(0, 1, "la ") + ev(240, 0x80, 60, 0) + text(0, 1, "\\Da")]),
    "overlaps.mid": smf(1, 480, [
        ev(0, 0x90, 60, 100) + ev(0, 0x90, 60, 90) + ev(120, 0x90, 60, 80) + ev(120, 0x80, 60, 0)
        + ev(0, 0x80, 60, 0) + ev(0, 0x80, 60, 0) + ev(0, 0x80, 61, 0) + ev(0, 0x90, 62, 100)
        + ev(0, 0x80, 62, 0)]),
    "smpte_unknown_chunk.mid": chunk(b"MThd", struct.pack(">HHH", 1, 2, 0xE728))
        + chunk(b"XTRA", b"\x01\x02\x03") + chunk(b"MTrk", notes([60, 64]) + EOT)
        + chunk(b"MTrk", text(0, 3, "Info only") + meta(0, 0x00, b"\x00\x01") + EOT),
    "many_tracks_programs.mid": smf(1, 480, [ev(0, 0xC0 | (i % 16), i) + notes([40 + i], 60, i % 16)
                                             for i in range(24)]),
    "high_division.mid": smf(1, 9600, [TEMPO + METER_34, notes([60, 61, 62], 19200)]),
    "meters.mid": smf(1, 480, [
        meta(0, 0x58, b"\x05\x03\x18\x08") + meta(2400, 0x58, b"\x07\x04\x18\x08")
        + meta(1680, 0x58, b"\x02\x01\x18\x08") + meta(1920, 0x58, b"\x0c\x03\x18\x08"),
        notes([60] * 12, 480)]),
}

# A format-0 file inside a RIFF "RMID" wrapper.
_inner = smf(0, 480, [TEMPO + notes([60, 67])])
FILES["riff.rmi"] = (b"RIFF" + struct.pack("<I", len(_inner) + 12) + b"RMID" + b"data"
                     + struct.pack("<I", len(_inner)) + _inner)


def main():
    out = os.path.join(HERE, "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in sorted(FILES.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
