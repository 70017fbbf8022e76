/*
 * Keeps on/off flags for the kinds of events and for 128 controllers in one array, which is
 * copied, compared and cleared as a whole. A new filter has all flags on. The stored form is a run
 * of bytes in an order of its own, and reading an older song file skips the flags it lacks. The
 * type-change function at the end refuses with an error text and null.
 */
#include "engine/song/events/Evntfilt.h"

#include "engine/song/Song.h"
#include "platform/core/Archive.h"

#include <algorithm>

namespace QV {

IMPLEMENT_SERIAL(CEventListFilter, CObject, 513 | VERSIONABLE_SCHEMA)

CEventListFilter::CEventListFilter() {
    std::fill(std::begin(m_bFlags), std::end(m_bFlags), 1);
}

CEventListFilter& CEventListFilter::operator=(const CEventListFilter& other) {
    std::copy(std::begin(other.m_bFlags), std::end(other.m_bFlags), m_bFlags);
    return *this;
}

bool CEventListFilter::operator==(const CEventListFilter& other) const {
    return std::equal(std::begin(m_bFlags), std::end(m_bFlags), std::begin(other.m_bFlags));
}

void CEventListFilter::ClearAll() {
    std::fill(std::begin(m_bFlags), std::end(m_bFlags), 0);
}

void CEventListFilter::Serialize(CArchive& ar) {
    // Wire order: 1-7, 10-13, 14, 8, 9, then the controllers.
    static constexpr int kOrder[] = {
        kNotes,           kProgram,          kTempo,      kVolume, kPan,  kPitchBend,
        kSustain,         kOtherControllers, kModulation, kRpn,    kNrpn, kSysEx,
        kChannelPressure, kKeyPressure};
    for (int nFlag : kOrder) {
        if (ar.IsStoring()) {
            ar << static_cast<BYTE>(m_bFlags[nFlag] != 0 ? 1 : 0);
            continue;
        }
        // Song files below schema 507 have no byte for this flag. Nothing is read, which keeps the
        // following flags aligned, and the flag is turned on.
        if (nFlag == kSysEx && ar.GetSongFileSchema() < 507) {
            m_bFlags[nFlag] = 1;
            continue;
        }
        // Below schema 511 these two bytes are absent as well. Here the flags keep their present
        // values, which are 1 in a newly constructed filter.
        if ((nFlag == kChannelPressure || nFlag == kKeyPressure) && ar.GetSongFileSchema() < 511) {
            continue;
        }
        BYTE b = 0;
        ar >> b;
        m_bFlags[nFlag] = b;
    }
    for (int i = 0; i < 128; ++i) {
        if (ar.IsStoring()) {
            ar << static_cast<BYTE>(m_bFlags[kFirstController + i] != 0 ? 1 : 0);
        } else {
            BYTE b = 0;
            ar >> b;
            m_bFlags[kFirstController + i] = b;
        }
    }
}

CEvent* ChangeEventTypeFromText(CUndoManager*, CEvent*, const char*, bool, std::string& error) {
    error = "The type of this event could not be changed, perhaps because of an internal "
            "program error.";
    return nullptr;
}

} // namespace QV
