/*
 * Runs the repagination worker over a score's pages, stores the chord-name options and the font
 * table, and converts chord names between text and parts. The worker reports to the score as it
 * goes, so that whoever started it can be released. Font descriptions are plain strings that the
 * table finds by exact comparison. ParseChordName and BuildChordName share one convention: a blank
 * stands for a part that is absent.
 */
#include "engine/song/services/NotationServices.h"

#include "engine/notation/Page.h"
#include "engine/song/Song.h"
#include "platform/core/Archive.h"

#include <algorithm>

namespace QV {

void RepaginateThreadProc(CRepaginateParams* pParams) {
    if (pParams == nullptr) {
        return;
    }
    CScore* pScore = pParams->pScore;
    // The worker owns the block, so the score pointer is copied out first and the block is freed
    // before any early return.
    delete pParams;
    if (pScore == nullptr) {
        return;
    }
    pScore->WorkerBegin();
    BOOL bCancelled = FALSE;
    try {
        for (int i = 0; i < pScore->GetPageCount(); ++i) {
            CPage* pPage = pScore->GetPage(i);
            // The page is left alone while it is being drawn.
            pScore->WorkerWaitUntilNotDrawn(pPage);
            pPage->SetNew(FALSE);
            if (i == 0) {
                // Reported once the first page is done and before the stop check, so even a run
                // stopped at once has announced it.
                pScore->WorkerFirstScreenDone();
            }
            if (pScore->WorkerShouldStop()) {
                bCancelled = TRUE;
                break;
            }
        }
    } catch (...) {
        // Whatever went wrong, the starter and every pause are released below.
    }
    // Stands outside the try block so that it is reached after a full run, a stop or an exception.
    pScore->WorkerEnd(bCancelled);
}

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
            // Only the low 16 bits are stored: 70000 is read back as 4464, and -1 as 65535.
            ar << static_cast<WORD>(v);
        } else {
            WORD w = 0;
            ar >> w;
            v = w;
        }
    }
}

IMPLEMENT_SERIAL(CSongFontManager, CObject, 513 | VERSIONABLE_SCHEMA)

std::string MakeFontDescription(const std::string& face, int nValue1, int nValue2, int nValue3) {
    return face + ',' + std::to_string(nValue1) + ',' + std::to_string(nValue2) + ',' +
           std::to_string(nValue3);
}

void CSongFontManager::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(m_bDefaultFonts ? 1 : 0);
    } else {
        BYTE b = 0;
        ar >> b;
        m_bDefaultFonts = b != 0;
    }
}

bool CSongFontManager::GetFontDescription(int nIndex, std::string& description) const {
    // Index 0 is refused although the table has an entry there. With three entries, 1 and 2 are
    // accepted; on false the description is left untouched.
    if (nIndex < 1 || nIndex >= static_cast<int>(m_fonts.size())) {
        return false;
    }
    description = m_fonts[static_cast<size_t>(nIndex)];
    return true;
}

int CSongFontManager::FindOrAddFont(CUndoManager*, const std::string& description, bool bAdd) {
    // The search skips index 0, which leaves 0 free to mean that nothing was found.
    for (size_t i = 1; i < m_fonts.size(); ++i) {
        if (m_fonts[i] == description) {
            return static_cast<int>(i);
        }
    }
    if (!bAdd) {
        return 0;
    }
    // An empty table first gets a blank entry 0, so the first font added lands at index 1, the
    // lowest that GetFontDescription accepts.
    if (m_fonts.empty()) {
        m_fonts.emplace_back();
    }
    m_fonts.push_back(description);
    return static_cast<int>(m_fonts.size()) - 1;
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

// For "c#/gbm7" the root is C with '#', the bass G with 'b' and the quality "m7". A slash counts
// as a bass only right after the root and its accidental, so "Am7/G" has no bass and the quality
// "m7/G".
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
            // The root parts are already filled in at this point, so after false the outputs may
            // be partly set.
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
    // A blank bass letter drops the slash and the bass accidental too. The parts of "c#/gbm7" come
    // back as "C#/Gbm7", with the letters in upper case.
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
