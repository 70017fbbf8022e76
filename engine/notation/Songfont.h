// The song's table of text fonts.
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Object.h"

#include <string>
#include <vector>

namespace QV {

// The description of a text font from its face name and the three values of the font
// description's constructor, in that order.
std::string MakeFontDescription(const std::string& face, int nValue1, int nValue2, int nValue3);

// The song's table of text fonts. Its record is one byte: whether it holds the default
// fonts.
class CSongFontManager : public CObject, public CUndoObj {
    DECLARE_SERIAL(CSongFontManager)
public:
    CSongFontManager() : CUndoObj(nullptr) {}
    CSongFontManager(CUndoManager* pUndo, bool bDefaultFonts)
        : CUndoObj(pUndo), m_bDefaultFonts(bDefaultFonts) {}
    void Serialize(CArchive& ar) override;

    // The description of the font at the index; false when the index names no font.
    bool GetFontDescription(int nIndex, std::string& description) const;
    // The index of the font of that description (from 1); with bAdd a missing font is
    // appended, else the answer is 0.
    int FindOrAddFont(CUndoManager* pUndo, const std::string& description, bool bAdd);

    bool m_bDefaultFonts = false;
    // The font descriptions by index (index 0 is the table's default); not stored in this
    // least form.
    std::vector<std::string> m_fonts;
};

} // namespace QV
