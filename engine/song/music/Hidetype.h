// The object types a staff arrangement hides.
#pragma once

#include "platform/core/Archive.h"

namespace QV {

// The object types a staff arrangement hides: seven 32-bit words (lyrics, chord names,
// rehearsal marks, instrument sound changes, ornaments, brackets, and a seventh word that
// is only stored and copied). The arrangement keeps them inline in its own record, a word
// each; Serialize is the record of a set of its own, a byte each.
class CHideTypesOfObjects {
public:
    enum { kLyrics, kChordNames, kRehearsalMarks, kSoundChanges, kOrnaments, kBrackets, kSeventh };
    // The schemas from which the fifth, sixth and seventh bytes are in the record.
    static constexpr int kOrnamentsSchema = 474;
    static constexpr int kBracketsSchema = 494;
    static constexpr int kSeventhSchema = 512;

    bool operator==(const CHideTypesOfObjects& other) const = default;
    void Clear() { *this = CHideTypesOfObjects(); }

    // Stores the seven flags as bytes (0 or 1). Loads the bytes the schema has: a missing
    // fifth or sixth flag becomes 0, a missing seventh keeps its value.
    void Serialize(CArchive& ar, int nSchema) {
        if (ar.IsStoring()) {
            for (int v : m_nHide) {
                ar << static_cast<BYTE>(v != 0 ? 1 : 0);
            }
            return;
        }
        const int nBytes = nSchema >= kSeventhSchema  ? 7
                           : nSchema >= kBracketsSchema ? 6
                           : nSchema >= kOrnamentsSchema ? 5
                                                         : 4;
        for (int i = 0; i < 7; ++i) {
            if (i < nBytes) {
                BYTE b = 0;
                ar >> b;
                m_nHide[i] = b;
            } else if (i != kSeventh) {
                m_nHide[i] = 0;
            }
        }
    }

    int m_nHide[7] = {0, 0, 0, 0, 0, 0, 0};
};

} // namespace QV
