#include "engine/song/fonts/Songfont.h"

#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"
#include "platform/core/Archive.h"

#include <set>

// The font table's assertions name the font source, as its descriptions' do.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/song/fonts/Font.cpp"

namespace QV {

namespace {

// Slots that the font records of older files do not carry.
bool SlotMissingBefore(int nSlot, int nSchema) {
    switch (nSlot) {
    case 14:
        return nSchema < 416;
    case 15:
        return nSchema < 420;
    case 16:
        return nSchema < 450;
    case 17:
        return nSchema < 451;
    case 18:
        return nSchema < 513;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Undo of an appended font

void CSongFontManagerUndoableData::Apply(CUndoObj* pObject) {
    auto* pManager = dynamic_cast<CSongFontManager*>(pObject);
    QV_ASSERT(pManager != nullptr);
    CObArray& fonts = pManager->m_fonts;
    if (m_bInTable) {
        QV_ASSERT(m_nIndex < fonts.GetSize() && fonts.GetAt(m_nIndex) == m_pFont);
        fonts.RemoveAt(m_nIndex);
    } else {
        QV_ASSERT(m_nIndex <= fonts.GetSize());
        fonts.InsertAt(m_nIndex, m_pFont);
    }
    m_bInTable = !m_bInTable;
}

// The record owns a font that undo took out of the table.
class CSongFontAppendRecord : public CSongFontManagerUndoableData {
public:
    using CSongFontManagerUndoableData::CSongFontManagerUndoableData;
    ~CSongFontAppendRecord() override {
        if (!m_bInTable) {
            delete m_pFont;
        }
    }
};

// ---------------------------------------------------------------------------
// The table

namespace {
// The array refuses elements of other classes as it reads them.
class CSongFontArrayReader : public CTypedPtrArray<CObArray, CSongFont*> {
public:
    const CRuntimeClass* GetElementClass() const override { return RUNTIME_CLASS(CSongFont); }
};
} // namespace

IMPLEMENT_SERIAL(CSongFontManager, CObject, 513 | VERSIONABLE_SCHEMA)

CSongFontManager::CSongFontManager() : CUndoObj(nullptr) {}

CSongFontManager::CSongFontManager(CUndoManager* pUndo, CSong* pSong, BOOL bCreateDefaults)
    : CUndoObj(pUndo), m_pSong(pSong) {
    CStaffArrangement* pArrangement = GetCurrentArrangement();
    if (!bCreateDefaults || pArrangement == nullptr) {
        return;
    }
    SetFont(nullptr, pArrangement, 0,
            CFontDescription(nullptr, 20, "Times New Roman", 90, 500, FALSE));
    SetFont(nullptr, pArrangement, 1,
            CFontDescription(nullptr, 0, kMusicFontFaceName, 0, 500, FALSE));
    for (int nSlot = 2; nSlot < kSlotCount; ++nSlot) {
        SetFont(nullptr, pArrangement, nSlot, CFontDescription());
    }
    ApplyToAllSlots(nullptr, pArrangement);
}

CSongFontManager::~CSongFontManager() {
    ReleaseUndoAtoms();
    DeleteFonts();
}

void CSongFontManager::DeleteFonts() {
    for (int i = 0; i < m_fonts.GetSize(); ++i) {
        delete m_fonts.GetAt(i);
    }
    m_fonts.RemoveAll();
}

void CSongFontManager::OnUndoableDelete(CUndoManager*) {
    // The fonts are the table's own: they go with it, into its atom or away.
}

void CSongFontManager::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        m_fonts.Serialize(ar);
        ar << static_cast<const CObject*>(m_pSong);
        return;
    }
    const int nSchema = static_cast<int>(ar.GetObjectSchema());
    DeleteFonts();
    // What a failed read made, the archive frees, each object once (a damaged file may name
    // one font twice).
    CSongFontArrayReader read;
    read.Serialize(ar);
    // A damaged file may name one font twice (or none): each entry is a font of its own.
    std::set<CSongFont*> seen;
    for (int i = 0; i < read.GetSize(); ++i) {
        CSongFont* p = read.GetAt(i);
        if (p == nullptr || !seen.insert(p).second) {
            read.RemoveAll();
            throw CArchiveException(CArchiveException::badIndex,
                                    "The font table names a font twice or not at all.");
        }
    }
    for (int i = 0; i < read.GetSize(); ++i) {
        m_fonts.Add(read.GetAt(i));
    }
    read.RemoveAll();
    ar >> m_pSong;
    if (nSchema < 484) {
        ReadOldFileSlots(ar, nSchema);
    } else if (nSchema <= 492) {
        ar >> m_pOldFileArrangement;
    }
}

void CSongFontManager::ReadOldFileSlots(CArchive& ar, int nSchema) {
    WORD wDefault = 0;
    ar >> wDefault;
    m_nDefaultFontIndex = wDefault;
    const CFontDescription inheritAll;
    bool bRead[kSlotCount] = {};
    CFontDescription read[kSlotCount];
    if (nSchema >= 410) {
        for (int nSlot = 0; nSlot < kSlotCount; ++nSlot) {
            if (!SlotMissingBefore(nSlot, nSchema)) {
                read[nSlot].Serialize(ar);
                bRead[nSlot] = true;
            }
        }
    } else {
        // The numbering of these files has no music-font slot and no lyrics slot: number
        // n from 2 on is slot n + 1, as far as slot 13 (number 13, which only 407 on has,
        // would be slot 14, which these files lack).
        read[0].Serialize(ar);
        bRead[0] = true;
        for (int n = 2; n <= 12; ++n) {
            read[n + 1].Serialize(ar);
            bRead[n + 1] = true;
        }
        if (nSchema >= 407) {
            CFontDescription unused;
            unused.Serialize(ar);
        }
    }
    for (int nSlot = 0; nSlot < kSlotCount; ++nSlot) {
        m_nSlotIndexes[nSlot] =
            FindOrAddFont(bRead[nSlot] ? read[nSlot] : inheritAll, TRUE, nullptr);
    }
    if (m_nDefaultFontIndex >= m_fonts.GetSize()) {
        // An index that names no font would fail every text: the default font's slot.
        m_nDefaultFontIndex = m_nSlotIndexes[0];
    }
    m_bOldFileSlots = true;
}

void CSongFontManager::ForgetOldFileSlots() {
    m_bOldFileSlots = false;
    m_pOldFileArrangement = nullptr;
}

CSongFont* CSongFontManager::GetSongFont(int nIndex) const {
    if (nIndex < 0 || nIndex >= m_fonts.GetSize()) {
        return nullptr;
    }
    return m_fonts.GetAt(nIndex);
}

int CSongFontManager::FindOrAddFont(const CFontDescription& description, BOOL bAdd,
                                    CUndoManager* pUndo) {
    for (int i = 0; i < m_fonts.GetSize(); ++i) {
        if (m_fonts.GetAt(i)->m_description.IsSameFont(description)) {
            return i;
        }
    }
    if (!bAdd) {
        return kNoSongFont;
    }
    auto* pFont = new CSongFont(nullptr, description);
    const int nIndex = m_fonts.Add(pFont);
    RecordIncrementalData(pUndo,
                          new CSongFontAppendRecord(GetCurrentArrangement(), -1, nIndex, pFont));
    return nIndex;
}

int CSongFontManager::GetSlotIndex(const CStaffArrangement* pArrangement, int nSlot) const {
    QV_ASSERT(pArrangement != nullptr && nSlot >= 0 && nSlot < kSlotCount);
    return pArrangement->GetFontSlot(nSlot);
}

const CFontDescription* CSongFontManager::GetFontDescription(int nIndex) const {
    const CSongFont* p = GetSongFont(nIndex);
    return p != nullptr ? &p->m_description : nullptr;
}

const CFontDescription* CSongFontManager::GetSlotDescription(const CStaffArrangement* pArrangement,
                                                             int nSlot) const {
    return GetFontDescription(GetSlotIndex(pArrangement, nSlot));
}

const CFontDescription*
CSongFontManager::GetObjectFont(const CStaffArrangement* pArrangement) const {
    QV_ASSERT(pArrangement != nullptr);
    return GetFontDescription(pArrangement->GetDefaultTextFont());
}

void CSongFontManager::SetFont(CUndoManager* pUndo, CStaffArrangement* pArrangement, int nSlot,
                               const CFontDescription& description) {
    QV_ASSERT(pArrangement != nullptr && nSlot >= 0 && nSlot < kSlotCount);
    const CFontDescription* pCurrent = GetSlotDescription(pArrangement, nSlot);
    if (pCurrent != nullptr && pCurrent->IsSameFont(description)) {
        return;
    }
    const int nIndex = FindOrAddFont(description, TRUE, pUndo);
    if (pArrangement->GetFontSlot(nSlot) != nIndex ||
        (nSlot == 0 && pArrangement->GetDefaultTextFont() != nIndex)) {
        // The arrangement keeps the slot (and for slot 0 the default font) with its undo.
        pArrangement->SetFontSlot(pUndo, nSlot, nIndex);
    }
    if (nSlot == 0) {
        ApplyToAllSlots(pUndo, pArrangement);
    }
}

void CSongFontManager::ApplyToAllSlots(CUndoManager* pUndo, CStaffArrangement* pArrangement) {
    QV_ASSERT(pArrangement != nullptr);
    const CFontDescription* pDefault = GetObjectFont(pArrangement);
    if (pDefault == nullptr) {
        return;
    }
    const CFontDescription base(*pDefault);
    for (int nSlot = 0; nSlot < kSlotCount; ++nSlot) {
        CSongFont* pFont = GetSongFont(pArrangement->GetFontSlot(nSlot));
        if (pFont == nullptr) {
            continue;
        }
        pFont->m_description.InheritFrom(pUndo, base);
        const int nGlobal = pFont->m_nGlobalIndex.exchange(CSongFont::kNoGlobalIndex);
        // Only the drawing layer's table hands out global indexes.
        if (nGlobal != CSongFont::kNoGlobalIndex &&
            GetEngineHooks().releaseGlobalFonts != nullptr) {
            GetEngineHooks().releaseGlobalFonts(nGlobal);
        }
    }
}

int CSongFontManager::GetGdiFontForSlot(const CStaffArrangement* pArrangement, int nSlot) {
    return GetGdiFont(pArrangement, GetSlotIndex(pArrangement, nSlot));
}

int CSongFontManager::GetGdiFont(const CStaffArrangement* pArrangement, int nIndex) {
    if (nIndex == kNoSongFont || GetEngineHooks().findOrAddGlobalFont == nullptr) {
        return kNoGlobalFont;
    }
    const CFontDescription* pDefault =
        pArrangement != nullptr ? GetObjectFont(pArrangement) : nullptr;
    const CFontDescription base = pDefault != nullptr ? *pDefault : CFontDescription();
    CSongFont* pFont = GetSongFont(nIndex);
    if (pFont == nullptr) {
        // An index that names none of the song's fonts (a slot of a damaged file): the
        // part's default font stands in.
        return GetEngineHooks().findOrAddGlobalFont(base, base);
    }
    int nGlobal = pFont->m_nGlobalIndex.load();
    if (nGlobal == CSongFont::kNoGlobalIndex) {
        nGlobal = GetEngineHooks().findOrAddGlobalFont(base, pFont->m_description);
        pFont->m_nGlobalIndex.store(nGlobal);
    }
    return nGlobal;
}

int CSongFontManager::TranslateFontIndex(CUndoManager* pUndo, int nIndex,
                                         const CSongFontManager* pOther) {
    if (pOther == this || pOther == nullptr) {
        return nIndex;
    }
    const CFontDescription* p = pOther->GetFontDescription(nIndex);
    if (p == nullptr) {
        return kNoSongFont;
    }
    return FindOrAddFont(*p, TRUE, pUndo);
}

CStaffArrangement* CSongFontManager::GetCurrentArrangement() const {
    return m_pSong != nullptr ? m_pSong->GetStaffArrangement() : nullptr;
}

} // namespace QV

#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE __FILE__
