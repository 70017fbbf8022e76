// Chord names: the song's display options and the reading and building of chord-name texts.
#pragma once

#include "platform/core/Object.h"

#include <string>

namespace QV {

// The choices of how chord names are written: five values, all 0 when made.
class CChordNameDisplayOptions : public CObject {
    DECLARE_SERIAL(CChordNameDisplayOptions)
public:
    CChordNameDisplayOptions() = default;
    CChordNameDisplayOptions(const CChordNameDisplayOptions& other) : CObject() { *this = other; }
    CChordNameDisplayOptions& operator=(const CChordNameDisplayOptions& other);
    bool operator==(const CChordNameDisplayOptions& other) const;

    // Five 16-bit words, read back into the 32-bit values.
    void Serialize(CArchive& ar) override;

    int m_nChoice[5] = {0, 0, 0, 0, 0};
};

// A chord-name text: the root letter (A to G; a to g read as upper case) with '#' or 'b',
// then a bass ("/" with its letter and an optional '#' or 'b'), then the quality. False
// when the text starts with no root or its bass has no letter; a missing accidental is
// ' ', a missing bass letter ' '. (Here the quality is taken as it stands.)
bool ParseChordName(const std::string& text, char& rootLetter, char& rootAccidental,
                    char& bassLetter, char& bassAccidental, std::string& quality);
// The text back from its parts: the root and its accidental, "/" and the bass when there is
// one, the quality; blank accidentals are left out.
void BuildChordName(std::string& text, char rootLetter, char rootAccidental, char bassLetter,
                    char bassAccidental, const std::string& quality);

} // namespace QV
