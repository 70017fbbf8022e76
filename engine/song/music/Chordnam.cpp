#include "engine/song/music/Chordnam.h"

#include "platform/core/Archive.h"

namespace QV {

IMPLEMENT_SERIAL(CChordNameDisplayOptions, CObject, 513 | VERSIONABLE_SCHEMA)

CChordNameDisplayOptions&
CChordNameDisplayOptions::operator=(const CChordNameDisplayOptions& other) {
    std::copy(std::begin(other.m_nChoice), std::end(other.m_nChoice), m_nChoice);
    return *this;
}

bool CChordNameDisplayOptions::operator==(const CChordNameDisplayOptions& other) const {
    return std::equal(std::begin(m_nChoice), std::end(m_nChoice), std::begin(other.m_nChoice));
}

void CChordNameDisplayOptions::Serialize(CArchive& ar) {
    for (int& v : m_nChoice) {
        if (ar.IsStoring()) {
            ar << static_cast<WORD>(v);
        } else {
            WORD w = 0;
            ar >> w;
            v = w;
        }
    }
}

namespace {

// A note letter A to G, lower case taken as upper; 0 when the character is none.
char ChordNameLetter(char c) {
    if (c >= 'a' && c <= 'g') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    return c >= 'A' && c <= 'G' ? c : 0;
}

} // namespace

bool ParseChordName(const std::string& text, char& rootLetter, char& rootAccidental,
                    char& bassLetter, char& bassAccidental, std::string& quality) {
    rootLetter = ' ';
    rootAccidental = ' ';
    bassLetter = ' ';
    bassAccidental = ' ';
    quality.clear();
    size_t i = 0;
    const char root = text.empty() ? 0 : ChordNameLetter(text[0]);
    if (root == 0) {
        return false;
    }
    rootLetter = root;
    ++i;
    if (i < text.size() && (text[i] == '#' || text[i] == 'b')) {
        rootAccidental = text[i++];
    }
    if (i < text.size() && text[i] == '/') {
        const char bass = i + 1 < text.size() ? ChordNameLetter(text[i + 1]) : 0;
        if (bass == 0) {
            return false;
        }
        bassLetter = bass;
        i += 2;
        if (i < text.size() && (text[i] == '#' || text[i] == 'b')) {
            bassAccidental = text[i++];
        }
    }
    quality = text.substr(i);
    return true;
}

void BuildChordName(std::string& text, char rootLetter, char rootAccidental, char bassLetter,
                    char bassAccidental, const std::string& quality) {
    text.clear();
    text += rootLetter;
    if (rootAccidental != ' ') {
        text += rootAccidental;
    }
    if (bassLetter != ' ') {
        text += '/';
        text += bassLetter;
        if (bassAccidental != ' ') {
            text += bassAccidental;
        }
    }
    text += quality;
}

} // namespace QV
