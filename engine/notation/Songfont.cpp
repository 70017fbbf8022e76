/*
 * Keeps font descriptions in a table where the index is the font's identity. Index 0 never names a
 * looked-up font, which leaves 0 free to mean not found. Serialize carries only the default fonts
 * flag, so loading leaves m_fonts as it was.
 */
#include "engine/notation/Songfont.h"

#include "platform/core/Archive.h"

namespace QV {

IMPLEMENT_SERIAL(CSongFontManager, CObject, 513 | VERSIONABLE_SCHEMA)

std::string MakeFontDescription(const std::string& face, int nValue1, int nValue2, int nValue3) {
    // Face "Serif" with 12, 0 and 1 gives "Serif,12,0,1"; FindOrAddFont compares whole strings, so
    // every part has to match.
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
    if (nIndex < 1 || nIndex >= static_cast<int>(m_fonts.size())) {
        return false;
    }
    description = m_fonts[static_cast<size_t>(nIndex)];
    return true;
}

int CSongFontManager::FindOrAddFont(CUndoManager*, const std::string& description, bool bAdd) {
    for (size_t i = 1; i < m_fonts.size(); ++i) {
        if (m_fonts[i] == description) {
            return static_cast<int>(i);
        }
    }
    if (!bAdd) {
        return 0;
    }
    // Fills slot 0 first, so that the first font added gets index 1.
    if (m_fonts.empty()) {
        m_fonts.emplace_back();
    }
    m_fonts.push_back(description);
    return static_cast<int>(m_fonts.size()) - 1;
}

} // namespace QV
