/*
 * Holds two sets of song options and a reader for an outdated table, each with its place in the
 * song's binary record. The song file's schema decides which later pickup-beats values are
 * present, so the read order must match the write order exactly. Changes to the pickup-beats
 * options go through SetValue, which saves undo state before it writes.
 */
#include "engine/song/Songopts.h"

#include "engine/song/music/Archhelp.h"
#include "engine/song/Song.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <cstdint>

namespace QV {

IMPLEMENT_SERIAL(CPickupBeatsOptions, CObject, 513 | VERSIONABLE_SCHEMA)

CPickupBeatsOptions::CPickupBeatsOptions() : CUndoObj(nullptr) {}

void CPickupBeatsOptions::Serialize(CArchive& ar) {
    int* v = m_nValue;
    if (ar.IsStoring()) {
        // The value at index 3 goes second, ahead of indexes 1 and 2, so the record does not
        // follow the array. The loading half repeats this order.
        ar << static_cast<BYTE>(v[0]);
        ar << static_cast<BYTE>(v[3]);
        ar << static_cast<WORD>(v[1]);
        ar << static_cast<WORD>(v[2]);
        ar << static_cast<WORD>(v[4]);
        ar << static_cast<BYTE>(v[5]);
        ar << static_cast<BYTE>(v[6]);
        SerializeInt16(ar, v[7]);
        return;
    }
    BYTE b = 0;
    WORD w = 0;
    ar >> b;
    v[0] = b;
    ar >> b;
    v[3] = b;
    ar >> w;
    v[1] = w;
    ar >> w;
    v[2] = w;
    ar >> w;
    v[4] = w;
    // Values missing from an older song keep what the object already held. In a fresh object that
    // is 1 for indexes 5 and 6, and 0 for index 7.
    if (ar.GetSongFileSchema() >= 438) {
        ar >> b;
        v[5] = b;
    }
    if (ar.GetSongFileSchema() >= 439) {
        ar >> b;
        v[6] = b;
    }
    if (ar.GetSongFileSchema() >= 496) {
        SerializeInt16(ar, v[7]);
    }
}

bool CPickupBeatsOptions::operator==(const CPickupBeatsOptions& other) const {
    return std::equal(std::begin(m_nValue), std::end(m_nValue), std::begin(other.m_nValue));
}

CUndoObj* CPickupBeatsOptions::CreateUndoCopy() {
    // The copy starts with the default values; CopyUndoStateFrom is what transfers the real ones.
    return new CPickupBeatsOptions;
}

void CPickupBeatsOptions::CopyUndoStateFrom(CUndoObj* pObject) {
    const auto* p = static_cast<const CPickupBeatsOptions*>(pObject);
    std::copy(std::begin(p->m_nValue), std::end(p->m_nValue), m_nValue);
}

void CPickupBeatsOptions::SetValue(CUndoManager* pUndo, int nIndex, int nValue) {
    SaveUndoState(pUndo);
    // nIndex must be 0 to 7, as it is used unchecked.
    m_nValue[nIndex] = nValue;
}

IMPLEMENT_SERIAL(CNoteDurationAdjustmentTable, CObject, 513 | VERSIONABLE_SCHEMA)

const int CNoteDurationAdjustmentTable::s_thresholds[kRows] = {30,  40,  60,  80,  120,  160, 240,
                                                               320, 480, 640, 960, 1280, 1920};
const int CNoteDurationAdjustmentTable::s_defaultOffsets[kRows] = {-3,  -5,  -7,  -7,  -7,  -7, -7,
                                                                   -11, -15, -22, -30, -45, -60};

CNoteDurationAdjustmentTable::CNoteDurationAdjustmentTable() {
    std::copy(std::begin(s_defaultOffsets), std::end(s_defaultOffsets), m_nOffset);
}

void CNoteDurationAdjustmentTable::Serialize(CArchive& ar) {
    for (int& v : m_nOffset) {
        if (ar.IsStoring()) {
            ar << static_cast<std::int32_t>(v);
        } else {
            std::int32_t n = 0;
            ar >> n;
            v = n;
        }
    }
}

IMPLEMENT_SERIAL(CAttackReleaseOffsetTable, CObject, 513 | VERSIONABLE_SCHEMA)

void CAttackReleaseOffsetTable::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        return; // never written
    }
    // Reading moves the archive past 52 values of 4 bytes, so the next record starts in the right
    // place.
    for (int& v : m_nValue) {
        std::int32_t n = 0;
        ar >> n;
        v = n;
    }
}

} // namespace QV
