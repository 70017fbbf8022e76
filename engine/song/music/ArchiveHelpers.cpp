// The stored forms of small fields: enumerations, 16-bit integers, meters and keys.
#include "engine/song/music/ArchiveHelpers.h"

#include "engine/song/music/Notedefs.h"
#include "platform/core/Archive.h"

#include <cstdint>

namespace QV {

namespace detail {

// The answer tells the header's template whether v was replaced, so the enumeration is assigned
// back only on loading. The cast drops the higher bits: 300 is stored as 44, and -1 reads back as
// 255.
bool SerializeEnumAsByte(CArchive& ar, int& v) {
    if (ar.IsLoading()) {
        BYTE b = 0;
        ar >> b;
        v = b;
        return true;
    }
    ar << static_cast<BYTE>(v);
    return false;
}

void WriteEnumAsWord(CArchive& ar, int v) {
    ar << static_cast<WORD>(v);
}

int ReadEnumAsWord(CArchive& ar) {
    WORD w = 0;
    ar >> w;
    return w;
}

} // namespace detail

// The signed 16-bit local is what restores the sign: the bytes FF FF load as -1 here, but as 65535
// through ReadEnumAsWord. A value outside -32768 to 32767 wraps, so 40000 comes back as -25536.
void SerializeInt16(CArchive& ar, int& value) {
    if (ar.IsLoading()) {
        std::int16_t v = 0;
        ar >> v;
        value = v;
    } else {
        ar << static_cast<std::int16_t>(value);
    }
}

// The array fixes the byte order of the record, so ReadMeter must use the same indices.
void WriteMeter(CArchive& ar, const METER& meter) {
    BYTE bytes[7];
    for (int i = 0; i < 5; ++i) {
        bytes[i] = meter.m_groups[i];
    }
    bytes[5] = meter.m_denominator;
    bytes[6] = meter.m_bShowAsSymbol;
    ar.Write(bytes, sizeof bytes);
}

void ReadMeter(CArchive& ar, METER& meter) {
    BYTE bytes[7];
    ar.Read(bytes, sizeof bytes);
    for (int i = 0; i < 5; ++i) {
        meter.m_groups[i] = bytes[i];
    }
    meter.m_denominator = bytes[5];
    meter.m_bShowAsSymbol = bytes[6];
}

void WriteKeySig(CArchive& ar, const KEYSIG& key) {
    ar << static_cast<std::int16_t>(key.m_nAccidentals) << static_cast<std::int16_t>(key.m_nKind);
}

void ReadKeySig(CArchive& ar, KEYSIG& key) {
    std::int16_t count = 0;
    std::int16_t kind = 0;
    ar >> count >> kind;
    key.m_nAccidentals = count;
    key.m_nKind = kind;
}

// A zero group ends the comparison, so whatever lies behind it in the two meters cannot make them
// differ.
bool IsSameMeter(const METER& a, const METER& b) {
    if (a.m_denominator != b.m_denominator) {
        return false;
    }
    for (int i = 0; i < 5; ++i) {
        if (a.m_groups[i] != b.m_groups[i]) {
            return false;
        }
        if (a.m_groups[i] == 0) {
            break;
        }
    }
    return true;
}

int ReadInt16(CArchive& ar) {
    int v = 0;
    // The direction comes from the archive, so this needs a loading one: a storing archive would
    // be given the 0.
    SerializeInt16(ar, v);
    return v;
}

void WriteInt16(CArchive& ar, int value) {
    SerializeInt16(ar, value);
}

BYTE ReadByte(CArchive& ar) {
    BYTE b = 0;
    ar >> b;
    return b;
}

WORD ReadWord(CArchive& ar) {
    WORD w = 0;
    ar >> w;
    return w;
}

} // namespace QV
