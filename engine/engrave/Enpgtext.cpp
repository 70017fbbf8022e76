/*
 * Keeps texts that stand on pages instead of in measures, and the list that holds them for a song.
 * A text made for a song joins that song's list in its constructor and leaves it in Delete. The
 * setters here work between BeginPageTextChange, which records the old state, and
 * EndPageTextChange, which sets the song's changed flag; restoring a snapshot sets that flag too.
 * Reading depends on the record's schema, and fields an older record lacks get fixed values.
 */
#include "engine/engrave/Enpgtext.h"

#include "engine/song/Song.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <unordered_set>

namespace QV {

// ---- CEngravePageText

IMPLEMENT_SERIAL(CEngravePageText, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngravePageText::CEngravePageText(CUndoManager* pUndo, CSong* pSong)
    : CEngrave(pUndo), m_pSong(pSong) {
    pSong->GetPageTexts()->AddTail(pUndo, this);
}

CEngravePageText::CEngravePageText(CUndoManager* pUndo, CSong* pSong,
                                   const CEngravePageText& source, const CSong* pSourceSong)
    : CEngrave(pUndo), CEngravePageTextUndoState{.m_text = source.m_text,
                                                 .m_nX = source.m_nX,
                                                 .m_nY = source.m_nY,
                                                 .m_bVerticalFromTop = source.m_bVerticalFromTop,
                                                 .m_bHorizontalFromLeft =
                                                     source.m_bHorizontalFromLeft,
                                                 .m_bFirstPage = source.m_bFirstPage,
                                                 .m_bLeftPages = source.m_bLeftPages,
                                                 .m_bRightPages = source.m_bRightPages,
                                                 .m_nAlignment = source.m_nAlignment},
      m_pSong(pSong) {
    // An array member cannot be initialised from another array, so the three values are copied
    // here, over the {1, 1, 0} the state starts with.
    std::copy(std::begin(source.m_nCreation), std::end(source.m_nCreation), m_nCreation);
    // A font index counts within its own song, so the source's number is translated first. The
    // text joins the list after that, with all its fields set.
    m_nFontIndex = TranslateFontIndexBetweenSongs(pUndo, pSong, pSourceSong, source.m_nFontIndex);
    pSong->GetPageTexts()->AddTail(pUndo, this);
}

void CEngravePageText::Serialize(CArchive& ar) {
    // Taken before the base class reads its part of the record, and kept for the version checks
    // below.
    const int nSchema = GetEngraveRecordSchema(ar);
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_pSong << m_text;
        // The low 16 bits are stored and read back as signed, so -1 goes out as 65535 and returns
        // as -1.
        ar << static_cast<WORD>(m_nFontIndex);
        ar << static_cast<int32_t>(m_nX) << static_cast<int32_t>(m_nY);
        // The order must match the reads below. A byte holds 0 to 255, so a creation value of 300
        // would come back as 44.
        for (int v : {m_bVerticalFromTop, m_bHorizontalFromLeft, m_bFirstPage, m_bLeftPages,
                      m_bRightPages, m_nCreation[0], m_nCreation[1], m_nCreation[2]}) {
            ar << static_cast<BYTE>(v);
        }
        WriteEnumAsWord(ar, m_nAlignment);
        return;
    }
    ar >> m_pSong >> m_text;
    m_nFontIndex = ReadInt16(ar);
    int32_t x = 0;
    int32_t y = 0;
    ar >> x >> y;
    m_nX = x;
    m_nY = y;
    m_bVerticalFromTop = ReadByte(ar);
    m_bHorizontalFromLeft = ReadByte(ar);
    m_bFirstPage = ReadByte(ar);
    m_bLeftPages = ReadByte(ar);
    m_bRightPages = ReadByte(ar);
    // Dropping this byte keeps the later fields in step. A schema 430 record has five flags, this
    // byte, three creation bytes and the alignment; in a schema 400 record the alignment follows
    // the flags directly.
    if (nSchema >= 420 && nSchema <= 441) {
        ReadByte(ar);
    }
    if (nSchema >= 420) {
        for (int& v : m_nCreation) {
            v = ReadByte(ar);
        }
    } else {
        // Set explicitly because the default constructor leaves 1 in the second value, not 0.
        m_nCreation[0] = 1;
        m_nCreation[1] = 0;
        m_nCreation[2] = 0;
    }
    ReadEnumAsWord(ar, m_nAlignment);
    // Must follow the read of m_bFirstPage, which picks the value. The stored position was still
    // read above to move the archive past it.
    if (nSchema < 442) {
        m_nY = m_bFirstPage != 0 ? -750 : -250;
    }
}

void CEngravePageText::Delete(CUndoManager* pUndo, bool bRemoveFromOwner) {
    SaveUndoState(pUndo);
    // The notation pointer is not part of the undo state, so restoring the snapshot does not bring
    // it back.
    m_pNotation = nullptr;
    if (m_pSong != nullptr && m_pSong->GetPageTexts() != nullptr) {
        CEngravePageTextList* pList = m_pSong->GetPageTexts();
        // Find gives null for a text that is not in the list, and the removal is then skipped.
        if (POSITION pos = pList->Find(this)) {
            pList->RemoveAt(pUndo, pos);
        }
    }
    CEngrave::Delete(pUndo, bRemoveFromOwner);
}

// Has to run before the first field is assigned, or the recorded state would already hold the new
// value.
void CEngravePageText::BeginPageTextChange(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
}

void CEngravePageText::EndPageTextChange() {
    if (m_pSong != nullptr) {
        m_pSong->SetPageTextsChanged(true);
    }
}

void CEngravePageText::SetText(CUndoManager* pUndo, const std::string& text) {
    BeginPageTextChange(pUndo);
    m_text = text;
    EndPageTextChange();
}

void CEngravePageText::SetFontIndex(CUndoManager* pUndo, int nIndex) {
    BeginPageTextChange(pUndo);
    m_nFontIndex = nIndex;
    EndPageTextChange();
}

void CEngravePageText::SetPlacement(CUndoManager* pUndo, int bVerticalFromTop,
                                    int bHorizontalFromLeft, int x, int y) {
    BeginPageTextChange(pUndo);
    m_bVerticalFromTop = bVerticalFromTop;
    m_bHorizontalFromLeft = bHorizontalFromLeft;
    m_nX = x;
    m_nY = y;
    EndPageTextChange();
}

void CEngravePageText::SetPages(CUndoManager* pUndo, int bFirstPage, int bLeftPages,
                                int bRightPages) {
    BeginPageTextChange(pUndo);
    m_bFirstPage = bFirstPage;
    m_bLeftPages = bLeftPages;
    m_bRightPages = bRightPages;
    EndPageTextChange();
}

void CEngravePageText::SetAlignment(CUndoManager* pUndo, int nAlignment) {
    BeginPageTextChange(pUndo);
    m_nAlignment = nAlignment;
    EndPageTextChange();
}

// Sets the first two creation values and leaves the third to SetCreationValue.
void CEngravePageText::SetCreationFlags(CUndoManager* pUndo, int nFirst, int nSecond) {
    BeginPageTextChange(pUndo);
    m_nCreation[0] = nFirst;
    m_nCreation[1] = nSecond;
    EndPageTextChange();
}

void CEngravePageText::SetCreationValue(CUndoManager* pUndo, int nThird) {
    BeginPageTextChange(pUndo);
    m_nCreation[2] = nThird;
    EndPageTextChange();
}

CUndoSnapshot* CEngravePageText::CreateUndoSnapshot() {
    return new CEngravePageTextUndoSnapshot;
}

// Base fields go first, then the fields of CEngravePageTextUndoState. The song pointer lies
// outside that state, so it still holds when the flag is set after a restore.
void CEngravePageText::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngrave::ExchangeUndoData(bSave, pData);
    ExchangeUndoState<CEngravePageTextUndoSnapshot>(bSave, *this, pData);
    if (!bSave) {
        // An undone change is a change of the song's page texts too.
        EndPageTextChange();
    }
}

// ---- CEngravePageTextList

IMPLEMENT_SERIAL(CEngravePageTextList, CUndoableObList, 513 | VERSIONABLE_SCHEMA)

CEngravePageTextList::~CEngravePageTextList() {
    // A virtual call in a destructor reaches this class's own version, so the texts are deleted
    // here, with no undo manager.
    if (!IsDetachedFromUndo()) {
        OnUndoableDelete(nullptr);
    }
}

void CEngravePageTextList::Serialize(CArchive& ar) {
    CUndoableObList::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_pSong;
    } else {
        // The list owns its page texts: each is there once.
        std::unordered_set<const CObject*> texts;
        // Checked right after loading because OnUndoableDelete calls into its elements without a
        // test: a null would be dereferenced, and a text listed twice would be deleted twice.
        for (POSITION pos = GetHeadPosition(); pos != nullptr;) {
            const CObject* p = CObList::GetNext(pos);
            if (p == nullptr || !texts.insert(p).second) {
                throw CArchiveException(CArchiveException::badIndex,
                                        "A page text is missing or stands twice");
            }
        }
        ar >> m_pSong;
    }
}

void CEngravePageTextList::OnUndoableDelete(CUndoManager* pUndo) {
    POSITION pos = GetHeadPosition();
    while (pos != nullptr) {
        // GetNext moves pos on before the text is deleted, so the loop does not step from an
        // element that is gone. The base call follows the loop because it empties the list.
        static_cast<CEngravePageText*>(GetNext(pos))->UndoableDelete(pUndo);
    }
    CUndoableObList::OnUndoableDelete(pUndo);
}

CEngravePageText* CEngravePageTextList::GetFirst(POSITION& position) const {
    // With an empty list the position is null and GetNext returns null. Otherwise the position
    // already points past the returned text.
    position = GetHeadPosition();
    return GetNext(position);
}

CEngravePageText* CEngravePageTextList::GetNext(POSITION& position) const {
    if (position == nullptr) {
        return nullptr;
    }
    return static_cast<CEngravePageText*>(CObList::GetNext(position));
}

} // namespace QV
