// What the song model uses of the notation tree, the notation elements and the layout
// worker: the least forms that the song, its commands and its events need. The notation
// subsystems replace them with their own classes of these names.
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Object.h"
#include "platform/core/Types.h"
#include "platform/sync/Sync.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV {

class CDurevaDC;
class CEngraveNote;
class CSong;
class CStaffArrangement;

// The base of the objects a view's notation tree is made of.
class CNotation : public CObject {
    DECLARE_DYNAMIC(CNotation)
public:
    CNotation() = default;
    ~CNotation() override = default;
};

// An ornament sign on a chord.
class COrnament : public CNotation {
    DECLARE_DYNAMIC(COrnament)
public:
    // The earliest start and latest end of the ornament's performance notes.
    virtual void GetPerformanceRange(int& nStart, int& nEnd) const;

    int m_nPerformanceStart = 0;
    int m_nPerformanceEnd = 0;
};

class CChord : public CNotation {
    DECLARE_DYNAMIC(CChord)
public:
    // The chord's tie setting; values other than 0 and 1 are explicit.
    virtual int GetTieDirection(bool bInherit) const;

    int m_nTieDirection = 0;
    COrnament* m_pOrnament = nullptr;
};

class CNoteHead : public CNotation {
    DECLARE_DYNAMIC(CNoteHead)
public:
    CChord* GetChord() const { return m_pChord; }

    CChord* m_pChord = nullptr;
    // While set, neither the note-on nor the note-off queues the note's release.
    int m_bHoldsRelease = 0;
};

// A locator: refers to a notation object of a score through the song, and finds it again
// after the tree is rebuilt. It registers with its song for its whole life.
class CScore;
class CNotationPtr {
public:
    CNotationPtr(CSong* pSong, CScore* pScore);
    CNotationPtr(const CNotationPtr&) = delete;
    CNotationPtr& operator=(const CNotationPtr&) = delete;
    // Unregisters from the song (the song's assertion fires for a locator it does not hold).
    virtual ~CNotationPtr() noexcept(false);

    CSong* m_pSong = nullptr;
    CScore* m_pScore = nullptr;
    CNotation* m_pCachedObject = nullptr;
    CNotationPtr* m_pNextPtr = nullptr;
    CNotationPtr* m_pPrevPtr = nullptr;
};

// One view's notation tree, as far as laying out a song needs it.
class CScore {
public:
    explicit CScore(CSong* pSong);
    CScore(const CScore&) = delete;
    CScore& operator=(const CScore&) = delete;
    virtual ~CScore();

    CSong* GetSong() const { return m_pSong; }
    int GetPageCount() const { return m_nPageCount; }
    // Waits until the repagination worker has stopped; returns at once when it is idle.
    void PauseRepagination();
    void SetViewWindows(void* pFirst, void* pSecond);

    // Set by the worker once the first screen is laid out.
    CSyncEvent m_startedEvent{true};
    CThread m_worker;
    CSong* m_pSong;
    int m_nPageCount = 0;
    void* m_pViewWindows[2] = {nullptr, nullptr};
};

// What the layout entry hands to the repagination worker; the worker owns and deletes
// the block (not the drawing context in it).
struct CRepaginateParams {
    CScore* pScore = nullptr;
    CStaffArrangement* pArrangement = nullptr;
    // The caller's: the worker does not delete it, and takes its device context from it.
    CDurevaDC* pDC = nullptr;
    int nFirstPage = 0;
};

// The repagination worker. It sets the score's started event once the first screen is
// laid out, and on every way out before that, so that the starting thread never waits
// for ever.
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
