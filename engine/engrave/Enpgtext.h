// Page texts: headers, footers and other texts placed on pages rather than in the music.
// They belong to the song's page-text list and to no track measure, so their changes
// record their own state and set the song's page-texts-changed flag instead of marking a
// measure. The text may hold the field codes "<page>", "<songtitle>", "<filename>",
// "<partname>" and "<tempo>", which the page-text notation expands; the engraving keeps
// the text as typed.
#pragma once

#include "engine/engrave/engrave.h"

#include <string>

namespace QV {

// The undoable fields of CEngravePageText.
struct CEngravePageTextUndoState {
    // Alignment: 0 left, 1 right, 2 centred, 3 at the horizontal position.
    enum { kAlignLeft, kAlignRight, kAlignCentre, kAlignAtPosition };

    std::string m_text;
    int m_nFontIndex = 0;
    int m_nX = 0;
    int m_nY = 0;
    int m_bVerticalFromTop = 1;
    int m_bHorizontalFromLeft = 1;
    int m_bFirstPage = 1;
    int m_bLeftPages = 1;
    int m_bRightPages = 1;
    int m_nAlignment = kAlignAtPosition;
    int m_nCreation[3] = {1, 1, 0};
};
using CEngravePageTextUndoSnapshot =
    CUndoStateSnapshot<CEngravePageTextUndoState, CEngraveUndoSnapshot>;

class CEngravePageText : public CEngrave, public CEngravePageTextUndoState {
    DECLARE_SERIAL(CEngravePageText)
public:
    CEngravePageText() = default;
    // The initial values, appended to the song's page-text list.
    CEngravePageText(CUndoManager* pUndo, CSong* pSong);
    // A copy of a page text of the source song, appended to this song's list; the font
    // index is translated between the songs.
    CEngravePageText(CUndoManager* pUndo, CSong* pSong, const CEngravePageText& source,
                     const CSong* pSourceSong);

    // The song (reference), text, font index (signed word), both positions (32 bits each),
    // the two reference flags and the three page flags (bytes); schema 420 to 441 one
    // ignored byte; from schema 420 the three creation values (bytes, else 1, 0 and 0);
    // the alignment (word). Below schema 442 the vertical position becomes -750 with the
    // first-page flag set, else -250.
    void Serialize(CArchive& ar) override;

    void SetNotationObject(CNotation* pNotation) override { m_pNotation = pNotation; }
    CNotation* GetNotationObject() const override { return m_pNotation; }
    // Leaves the song's page-text list, then the engraving deletion.
    void Delete(CUndoManager* pUndo, bool bRemoveFromOwner) override;
    // No measure holds a page text.
    CTrackMeasure* GetTrackMeasure() const override { return nullptr; }

    void SetText(CUndoManager* pUndo, const std::string& text);
    void SetFontIndex(CUndoManager* pUndo, int nIndex);
    void SetPlacement(CUndoManager* pUndo, int bVerticalFromTop, int bHorizontalFromLeft, int x,
                      int y);
    void SetPages(CUndoManager* pUndo, int bFirstPage, int bLeftPages, int bRightPages);
    void SetAlignment(CUndoManager* pUndo, int nAlignment);
    void SetCreationFlags(CUndoManager* pUndo, int nFirst, int nSecond);
    void SetCreationValue(CUndoManager* pUndo, int nThird);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CSong* m_pSong = nullptr;         // not owned
    CNotation* m_pNotation = nullptr; // not stored, not copied

private:
    // Records the state before a change; the change then sets the song's flag.
    void BeginPageTextChange(CUndoManager* pUndo);
    void EndPageTextChange();
};

// The song's page texts, an undoable list that owns them.
class CEngravePageTextList : public CUndoableObList {
    DECLARE_SERIAL(CEngravePageTextList)
public:
    CEngravePageTextList() = default;
    CEngravePageTextList(CUndoManager* pUndo, CSong* pSong)
        : CUndoableObList(pUndo), m_pSong(pSong) {}
    ~CEngravePageTextList() override;

    // The list's record, then the song (reference).
    void Serialize(CArchive& ar) override;
    // A file's element of another class is refused as it is read.
    const CRuntimeClass* GetElementClass() const override {
        return RUNTIME_CLASS(CEngravePageText);
    }
    // Deletes every page text with the manager, then empties the list.
    void OnUndoableDelete(CUndoManager* pUndo) override;

    CEngravePageText* GetFirst(POSITION& position) const;
    CEngravePageText* GetNext(POSITION& position) const;
    CSong* GetSong() const { return m_pSong; }

    CSong* m_pSong = nullptr; // not owned
};

} // namespace QV
