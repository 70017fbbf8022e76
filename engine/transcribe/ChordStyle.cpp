/*
 * Keeps a grid of switches, one per chord quality (row) and extension (column), and stores it as
 * named styles in an ini file. The constructor turns every switch on and builds the row and column
 * names, which Save and Load then use as ini keys and as comma-separated values. The style list
 * supplies the file path and the section prefix; without a list, saving and loading return 0 and
 * leave the grid as it was.
 */
#include "engine/transcribe/ChordStyle.h"

#include "engine/song/music/Chordnam.h"
#include "platform/core/Profile.h"
#include "platform/core/StringTable.h"

#include <sstream>

namespace QV {

namespace {

constexpr const char* kMostRecentKey = "MostRecent";
constexpr const char* kMostRecentDefault = "Default";
constexpr const char* kBuiltInStyle = "Normal";
// Row r takes its built-in text from string 63300 + r, so the ids must stay consecutive and in row
// order.
constexpr UINT kBuiltInRowsId = 63300;

// The text after the leading "C" of a C chord's name.
std::string AfterRoot(const std::string& name) {
    // "Cminor" gives "minor"; a bare "C" or an empty name gives an empty string.
    return name.size() > 1 ? name.substr(1) : std::string();
}

} // namespace

CChordStyle::CChordStyle(CIniFileEnumSection* pStyleList) : m_pStyleList(pStyleList) {
    for (auto& row : m_bEnabled) {
        for (BOOL& b : row) {
            b = TRUE;
        }
    }
    // The names come from default display options, not the song's, because they are also the
    // stored keys: if their spelling changed, styles already saved would no longer match.
    const CChordNameDisplayOptions defaults;
    std::string name;
    m_rowNames[0] = AfterRoot("Cmajor");
    m_rowNames[1] = AfterRoot("Cminor");
    FormatChordName(name, 'C', ' ', ' ', ' ', kTriadDiminished, kExtensionNone, defaults);
    m_rowNames[2] = AfterRoot(name);
    FormatChordName(name, 'C', ' ', ' ', ' ', kTriadAugmented, kExtensionNone, defaults);
    m_rowNames[3] = AfterRoot(name);
    m_columnNames[0] = AfterRoot("Csimple");
    for (int e = 1; e < kColumns; ++e) {
        FormatChordName(name, 'C', ' ', ' ', ' ', kTriadMajor, e, defaults);
        m_columnNames[e] = AfterRoot(name);
    }
}

std::string CChordStyle::SectionOf(const std::string& name) const {
    return m_pStyleList != nullptr ? m_pStyleList->GetPrefix() + ":" + name : name;
}

int CChordStyle::Save(const std::string& name) {
    if (m_pStyleList == nullptr) {
        return 0;
    }
    m_pStyleList->Add(name, true);
    const std::string section = SectionOf(name);
    for (int r = 0; r < kRows; ++r) {
        std::string value;
        for (int c = 0; c < kColumns; ++c) {
            if (m_bEnabled[r][c] != 0) {
                if (!value.empty()) {
                    value += ',';
                }
                value += m_columnNames[c];
            }
        }
        // A row with nothing enabled is still written, as an empty value, so that Load finds the
        // key and does not fall back to the built-in text.
        WritePrivateProfileString(section.c_str(), m_rowNames[r].c_str(), value.c_str(),
                                  m_pStyleList->GetPath().c_str());
    }
    return 1;
}

int CChordStyle::Load(const std::string& name) {
    if (m_pStyleList == nullptr) {
        return 0;
    }
    const std::string section = SectionOf(name);
    const bool bBuiltIn = name == kBuiltInStyle;
    for (int r = 0; r < kRows; ++r) {
        for (BOOL& b : m_bEnabled[r]) {
            b = FALSE;
        }
        // "?" marks a row that has neither a stored value nor a built-in text; such a row stays
        // all off.
        std::string def = "?";
        if (bBuiltIn) {
            LoadString(kBuiltInRowsId + static_cast<UINT>(r), def);
        }
        char buffer[256] = {};
        GetPrivateProfileString(section.c_str(), m_rowNames[r].c_str(), def.c_str(), buffer,
                                sizeof buffer, m_pStyleList->GetPath().c_str());
        const std::string value = buffer;
        if (value == "?") {
            continue;
        }
        std::istringstream pieces(value);
        std::string piece;
        while (std::getline(pieces, piece, ',')) {
            for (int c = 0; c < kColumns; ++c) {
                // Pieces must match a column name exactly, without trimming; unknown ones are
                // ignored.
                if (piece == m_columnNames[c]) {
                    m_bEnabled[r][c] = TRUE;
                }
            }
        }
    }
    return 1;
}

bool CChordStyle::RemoveStyleName(const std::string& name) {
    return m_pStyleList != nullptr && m_pStyleList->Remove(name);
}

int CChordStyle::GetStyleCount() const {
    return m_pStyleList != nullptr ? m_pStyleList->GetCount() : 0;
}

bool CChordStyle::GetStyleName(int nIndex, std::string& name) const {
    return m_pStyleList != nullptr && m_pStyleList->GetAt(nIndex, name);
}

void CChordStyle::SetMostRecentStyleName(const std::string& name) {
    if (m_pStyleList != nullptr) {
        m_pStyleList->WriteString(kMostRecentKey, name.c_str());
    }
}

std::string CChordStyle::GetMostRecentStyleName() const {
    if (m_pStyleList == nullptr) {
        return kMostRecentDefault;
    }
    char buffer[256] = {};
    m_pStyleList->GetString(kMostRecentKey, kMostRecentDefault, buffer, sizeof buffer);
    return buffer;
}

} // namespace QV
