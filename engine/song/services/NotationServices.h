// What the song model uses of the notation tree, the notation elements and the layout
// worker. The tree's classes are the notation subsystem's own (engine/notation); the
// repagination worker, the chord-name options, the hidden object types and the song's
// font table stand here in their least forms.
#pragma once

#include "engine/notation/Chord.h"
#include "engine/notation/NOTNPTR.h"
#include "engine/notation/Notation.h"
#include "engine/notation/Notehead.h"
#include "engine/notation/Ornament.h"
#include "engine/notation/Score.h"
#include "engine/notation/Page.h"
#include "engine/notation/Spanobj.h"
#include "engine/notation/System.h"

#include "Undo/src/Undo.h"
#include "platform/core/Object.h"
#include "platform/core/Types.h"
#include "platform/sync/Sync.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV {

class CDurevaDC;
class CStaffArrangement;

// What the layout entry hands to the repagination worker; the worker owns and deletes
// the block (not the drawing context in it).
struct CRepaginateParams {
    CScore* pScore = nullptr;
    CStaffArrangement* pArrangement = nullptr;
    // The caller's: the worker does not delete it, and takes its device context from it.
    CDurevaDC* pDC = nullptr;
    int nFirstPage = 0;
};

// The repagination worker, in its least form: it keeps the score's pages as the engraving
// run left them and goes through the worker's protocol with the score (WorkerBegin,
// waiting for a page being drawn, WorkerEnd). Every way out releases the starter and
// signals done.
void RepaginateThreadProc(CRepaginateParams* pParams);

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

// The object types a staff arrangement hides: seven 32-bit words (lyrics, chord names,
// rehearsal marks, instrument sound changes, ornaments, a sixth and a seventh word).
class CHideTypesOfObjects {
public:
    enum { kLyrics, kChordNames, kRehearsalMarks, kSoundChanges, kOrnaments, kSixth, kSeventh };
    bool operator==(const CHideTypesOfObjects& other) const = default;
    int m_nHide[7] = {0, 0, 0, 0, 0, 0, 0};
};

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
