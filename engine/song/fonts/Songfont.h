// The song's font table: the distinct text fonts of a song, which the 19 font slots of
// each staff arrangement name by index, with undo of slot changes.
#pragma once

#include "Undo/src/Undo.h"
#include "engine/song/fonts/Font.h"
#include "platform/core/Collections.h"
#include "platform/core/Object.h"

namespace QV {

class CSong;
class CStaffArrangement;

// One undoable change of the table: a song font appended at an index (or taken away again
// by undo). The slot's own index is the arrangement's state, restored by its undo.
class CSongFontManagerUndoableData : public CUndoIncrementalData {
public:
    CSongFontManagerUndoableData(CStaffArrangement* pArrangement, int nSlot, int nIndex,
                                 CSongFont* pFont)
        : m_pArrangement(pArrangement), m_nSlot(nSlot), m_nIndex(nIndex), m_pFont(pFont) {}
    void Apply(CUndoObj* pObject) override;

    CStaffArrangement* m_pArrangement;
    int m_nSlot;
    int m_nIndex;
    CSongFont* m_pFont;
    // Whether the font stands in the table at the index (else undo took it out).
    bool m_bInTable = true;
};

class CSongFontManager : public CObject, public CUndoObj {
    DECLARE_SERIAL(CSongFontManager)
public:
    static constexpr int kSlotCount = 19;
    // No entry in the process-wide table / no such song font.
    static constexpr int kNoGlobalFont = 32000;
    static constexpr int kNoSongFont = 32001;

    CSongFontManager();
    // With bCreateDefaults the song's current arrangement gets the default fonts: slot 0
    // "Times New Roman" 9 pt, slot 1 the music font, the others inheriting everything.
    CSongFontManager(CUndoManager* pUndo, CSong* pSong, BOOL bCreateDefaults);
    ~CSongFontManager() override;

    // The font array, the owner song; files of older schemas keep the slots here too.
    void Serialize(CArchive& ar) override;

    // The index of the first font that is the same font as the description; else with
    // bAdd a new entry (recorded for undo), else kNoSongFont.
    int FindOrAddFont(const CFontDescription& description, BOOL bAdd, CUndoManager* pUndo);

    int GetFontCount() const { return m_fonts.GetSize(); }
    int GetSlotIndex(const CStaffArrangement* pArrangement, int nSlot) const;
    // Null for an index that names no font.
    const CFontDescription* GetFontDescription(int nIndex) const;
    const CFontDescription* GetSlotDescription(const CStaffArrangement* pArrangement,
                                               int nSlot) const;
    // The arrangement's default font.
    const CFontDescription* GetObjectFont(const CStaffArrangement* pArrangement) const;

    // Sets a slot to the font of the description (slot 0 also the default font, after
    // which every slot inherits from it again).
    void SetFont(CUndoManager* pUndo, CStaffArrangement* pArrangement, int nSlot,
                 const CFontDescription& description);
    // Each slot's font inherits from the arrangement's default font, and its GDI fonts
    // are released.
    void ApplyToAllSlots(CUndoManager* pUndo, CStaffArrangement* pArrangement);

    // The global font index of a slot's font or of a song font, entered in the
    // process-wide table on first use (kNoSongFont answers kNoGlobalFont, and so does
    // every font while no drawing layer has handed its table down). An index that names
    // no font of the song answers the arrangement's default font.
    int GetGdiFontForSlot(const CStaffArrangement* pArrangement, int nSlot);
    int GetGdiFont(const CStaffArrangement* pArrangement, int nIndex);

    // The index in this table of another table's font (the same index for this table).
    int TranslateFontIndex(CUndoManager* pUndo, int nIndex, const CSongFontManager* pOther);

    CStaffArrangement* GetCurrentArrangement() const;
    CSong* GetSong() const { return m_pSong; }

    // What an old file's record held of the slots, for the song's font upgrade: the
    // default font index and the 19 slot indexes (files before 484), or an arrangement
    // (files from 484 to 492). The upgrade takes them.
    bool HasOldFileSlots() const { return m_bOldFileSlots; }
    int GetOldDefaultFontIndex() const { return m_nDefaultFontIndex; }
    int GetOldSlotIndex(int nSlot) const { return m_nSlotIndexes[nSlot]; }
    CStaffArrangement* GetOldFileArrangement() const { return m_pOldFileArrangement; }
    void ForgetOldFileSlots();

    BOOL IsIncremental() const override { return TRUE; }
    void OnUndoableDelete(CUndoManager* pUndo) override;

private:
    friend class CSongFontManagerUndoableData;

    CSongFont* GetSongFont(int nIndex) const;
    void ReadOldFileSlots(CArchive& ar, int nSchema);
    void DeleteFonts();

    CTypedPtrArray<CObArray, CSongFont*> m_fonts;
    int m_nDefaultFontIndex = 0;
    int m_nSlotIndexes[kSlotCount] = {};
    bool m_bOldFileSlots = false;
    CSong* m_pSong = nullptr;
    // Not owned: the song's upgrade takes it.
    CStaffArrangement* m_pOldFileArrangement = nullptr;
};

} // namespace QV
