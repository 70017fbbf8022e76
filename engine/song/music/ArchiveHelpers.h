// How score-file and device-configuration records store small fields that have no
// natural archive form. Every record that names one of these uses exactly these widths
// (the archive is little-endian):
//   enumeration as a byte    its low 8 bits, read back zero-extended
//   16-bit integer           its low 16 bits, read back sign-extended
//   enumeration as a word    its low 16 bits, read back zero-extended
//   meter                    its seven bytes: five groups, denominator, symbol flag
//   key signature            two 16-bit words (count, kind), read back sign-extended
#pragma once

#include "platform/core/Types.h"

class CArchive;

namespace QV {

struct METER;
struct KEYSIG;

namespace detail {
// Each answers true when the archive is loading (the value was read into v).
bool SerializeEnumAsByte(CArchive& ar, int& v);
void WriteEnumAsWord(CArchive& ar, int v);
int ReadEnumAsWord(CArchive& ar);
} // namespace detail

// Stores or loads, by the archive's direction.
template <class E> void SerializeEnumAsByte(CArchive& ar, E& value) {
    int v = static_cast<int>(value);
    if (detail::SerializeEnumAsByte(ar, v)) {
        value = static_cast<E>(v);
    }
}
void SerializeInt16(CArchive& ar, int& value);
int ReadInt16(CArchive& ar);
void WriteInt16(CArchive& ar, int value);

// Plain reads that answer the value, for records read field by field.
BYTE ReadByte(CArchive& ar);
WORD ReadWord(CArchive& ar);

template <class E> void WriteEnumAsWord(CArchive& ar, E value) {
    detail::WriteEnumAsWord(ar, static_cast<int>(value));
}
template <class E> void ReadEnumAsWord(CArchive& ar, E& value) {
    value = static_cast<E>(detail::ReadEnumAsWord(ar));
}

void WriteMeter(CArchive& ar, const METER& meter);
void ReadMeter(CArchive& ar, METER& meter);
void WriteKeySig(CArchive& ar, const KEYSIG& key);
void ReadKeySig(CArchive& ar, KEYSIG& key);

// Same denominator and the same groups up to their terminator, without the assertion of
// METER::operator== (five groups without terminator compare all five).
bool IsSameMeter(const METER& a, const METER& b);

} // namespace QV
