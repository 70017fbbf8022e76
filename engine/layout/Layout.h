// What the measures use of the layout: the per-layout records that a conductor measure
// and a track measure keep for each staff arrangement (the layout key), and the layout
// that holds them as a singly linked list.
//
// The least forms the measures need: the items with their values, their setters and
// their records. The layout passes complete them under the same names.
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Object.h"

class CArchive;

namespace QV {

class CConductorMeasure;
class CLocation;
class CStaffArrangement;
class CTrack;

// One record of a layout: the staff arrangement it belongs to and the next record.
class CLayoutItem : public CObject, public CUndoObj {
    DECLARE_SERIAL(CLayoutItem)
public:
    CLayoutItem() = default;
    CLayoutItem(CUndoManager* pUndo, CStaffArrangement* pKey) : CUndoObj(pUndo), m_pKey(pKey) {}

    // The layout key as an object reference. The next item is not part of the record.
    void Serialize(CArchive& ar) override;

    CStaffArrangement* GetKey() const { return m_pKey; }
    CLayoutItem* GetNextItem() const { return m_pNextItem; }
    // Records the item and stores the link.
    void SetNext(CUndoManager* pUndo, CLayoutItem* pNext);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    // Whether the record still holds a value other than its default (the base holds none).
    virtual BOOL IsNonDefault() const { return FALSE; }

    CStaffArrangement* m_pKey = nullptr;
    CLayoutItem* m_pNextItem = nullptr;
};

class CLayoutItemUndoSnapshot : public CUndoSnapshot {
public:
    CStaffArrangement* m_pKey = nullptr;
    CLayoutItem* m_pNextItem = nullptr;
};

// A conductor measure's values in one layout. The three breaks exclude one another.
class CConductorMeasureLayoutItem : public CLayoutItem {
    DECLARE_SERIAL(CConductorMeasureLayoutItem)
public:
    CConductorMeasureLayoutItem() = default;
    // Spacing 100, every other value 0, no owner.
    CConductorMeasureLayoutItem(CUndoManager* pUndo, CStaffArrangement* pKey)
        : CLayoutItem(pUndo, pKey) {}

    // The key, the owner (a reference), spacing and the two system values (16-bit words,
    // read back sign-extended), the three breaks and flag D (a byte each).
    void Serialize(CArchive& ar) override;

    // Each records the item, stores, and marks the owner's track measures (and those of the
    // measure before it) as needing engraving.
    void SetSpacingPercent(CUndoManager* pUndo, int nPercent);
    void SetSystemValue1(CUndoManager* pUndo, int nValue);
    void SetSystemValue2(CUndoManager* pUndo, int nValue);
    void SetPageBreak(CUndoManager* pUndo, int bOn);
    void SetSystemBreak(CUndoManager* pUndo, int bOn);
    void SetKeepOnSystem(CUndoManager* pUndo, int bOn);
    void SetFlagD(CUndoManager* pUndo, int bOn);
    // No undo record.
    void SetOwner(CConductorMeasure* pOwner) { m_pOwner = pOwner; }

    CConductorMeasureLayoutItem* GetNext() const {
        return static_cast<CConductorMeasureLayoutItem*>(m_pNextItem);
    }

    // Spacing other than 100 or any other value set.
    BOOL IsNonDefault() const override;
    // The break the record sets: 1 page break, 2 system break, 3 measure kept with the
    // previous one, 0 none. Keeping the system on the page is the separate kind 4.
    enum { kNoBreak = 0, kPageBreak = 1, kSystemBreak = 2, kKeepMeasure = 3, kKeepSystem = 4 };
    int GetBreakKind() const;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int m_nSpacingPercent = 100;
    int m_nSystemValue1 = 0;
    int m_nSystemValue2 = 0;
    int m_bPageBreak = 0;
    int m_bSystemBreak = 0;
    int m_bKeepOnSystem = 0;
    int m_bFlagD = 0;
    CConductorMeasure* m_pOwner = nullptr;

private:
    void MarkOwner();
};

class CConductorMeasureLayoutItemUndoSnapshot : public CLayoutItemUndoSnapshot {
public:
    int m_nSpacingPercent = 0;
    int m_nSystemValue1 = 0;
    int m_nSystemValue2 = 0;
    int m_bPageBreak = 0;
    int m_bSystemBreak = 0;
    int m_bKeepOnSystem = 0;
    int m_bFlagD = 0;
    CConductorMeasure* m_pOwner = nullptr;
};

// A track measure's value in one layout (a signed 16-bit adjustment).
class CTrackMeasureLayoutItem : public CLayoutItem {
    DECLARE_SERIAL(CTrackMeasureLayoutItem)
public:
    CTrackMeasureLayoutItem() = default;
    // Value 0.
    CTrackMeasureLayoutItem(CUndoManager* pUndo, CStaffArrangement* pKey)
        : CLayoutItem(pUndo, pKey) {}

    // The key, then the value as a 16-bit word (read back sign-extended).
    void Serialize(CArchive& ar) override;

    void SetValue(CUndoManager* pUndo, int nValue);
    // The spacing above set.
    BOOL IsNonDefault() const override { return m_nValue != 0 ? TRUE : FALSE; }
    CTrackMeasureLayoutItem* GetNext() const {
        return static_cast<CTrackMeasureLayoutItem*>(m_pNextItem);
    }

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int m_nValue = 0;
};

class CTrackMeasureLayoutItemUndoSnapshot : public CLayoutItemUndoSnapshot {
public:
    int m_nValue = 0;
};

// The layout records of one measure, as a list through the items' next links. It keeps
// its undo state as a second layout (the first item). Its record is inline in the
// measure's: a 16-bit count, then each item's record from the first.
template <class ITEM> class CLayout : public CObject, public CUndoObj {
public:
    CLayout() = default;
    explicit CLayout(CUndoManager* pUndo) : CUndoObj(pUndo) {}
    // Frees the items unless the undo library took the layout over.
    ~CLayout() override {
        if (!IsDetachedFromUndo()) {
            DeleteItems(nullptr);
        }
    }

    ITEM* GetFirst() const { return m_pFirst; }
    // Records the layout and stores the head.
    void SetFirst(CUndoManager* pUndo, ITEM* pFirst) {
        SaveUndoState(pUndo);
        m_pFirst = pFirst;
    }
    int GetCount() const {
        int n = 0;
        for (ITEM* p = m_pFirst; p != nullptr; p = static_cast<ITEM*>(p->m_pNextItem)) {
            ++n;
        }
        return n;
    }
    // Deletes every item undoably and empties the list.
    void DeleteItems(CUndoManager* pUndo) {
        SaveUndoState(pUndo);
        ITEM* p = m_pFirst;
        m_pFirst = nullptr;
        while (p != nullptr) {
            ITEM* pNext = static_cast<ITEM*>(p->m_pNextItem);
            p->UndoableDelete(pUndo);
            p = pNext;
        }
    }

    void Serialize(CArchive& ar) override;

    CUndoObj* CreateUndoCopy() override { return new CLayout<ITEM>(); }
    void CopyUndoStateFrom(CUndoObj* pObject) override {
        m_pFirst = static_cast<CLayout<ITEM>*>(pObject)->m_pFirst;
    }

    ITEM* m_pFirst = nullptr;
};

// The layout record's count and the archive's direction, for the template below.
void WriteLayoutCount(CArchive& ar, int nCount);
int ReadLayoutCount(CArchive& ar);
bool IsStoringArchive(const CArchive& ar);

template <class ITEM> void CLayout<ITEM>::Serialize(CArchive& ar) {
    if (IsStoringArchive(ar)) {
        WriteLayoutCount(ar, GetCount());
        for (ITEM* p = m_pFirst; p != nullptr; p = static_cast<ITEM*>(p->m_pNextItem)) {
            p->Serialize(ar);
        }
        return;
    }
    const int nCount = ReadLayoutCount(ar);
    ITEM* pLast = nullptr;
    for (int i = 0; i < nCount; ++i) {
        auto* pItem = new ITEM();
        if (pLast == nullptr) {
            m_pFirst = pItem;
        } else {
            pLast->m_pNextItem = pItem;
        }
        pLast = pItem;
        pItem->Serialize(ar);
    }
}

// Whether any conductor measure of the song, or any track measure of a staff of the
// arrangement that is shown, holds a record of the key with a value set.
class CSong;
BOOL HasLayoutItems(CSong* pSong, CStaffArrangement* pKey);
// Every record of the old key takes the new key (undoably); for an arrangement that
// replaces another.
void ReplaceLayoutKey(CSong* pSong, CStaffArrangement* pOldKey, CUndoManager* pUndo,
                      CStaffArrangement* pNewKey);

// The note splitter of the beam and tie pass (Beamtie.cpp): where the written part of a
// note (nFlagA non-zero) or rest running from `from` toward the limit ends, written into
// `end`: at the limit at the latest, no later than the barline, where a tuplet zone begins
// or where the written rhythm needs a tied continuation. Without a track measure at
// `from`, the limit. The out values are the written note value and dot count.
void EngraveBeamsAndTies(CTrack* pTrack, CLocation& end, const CLocation& from,
                         const CLocation& limit, int nFlagA, int nFlagB, int& nOutA, int& nOutB);

// ---------------------------------------------------------------------------------------
// The engraving passes that the song's engraving run calls, in the run's order. The
// passes themselves are the layout's; until they stand, the run calls them through this
// interface, whose default does nothing. Tests install a double that records the calls.

class CDurevaDC;
class CEngravingFilter;
class CMeasure;
class CScore;
class CStaff;
class CStaffDescription;
class CSystem;
class CTrack;
class CTrackMeasure;
class CConductor;
class CEngraveSpanningObject;

// The passes of one staff measure: stems, heads, rests, accidentals, dots and ties (Stems,
// NOTEHD, Restpos, Accidntl, DOTS).
enum class MeasurePass {
    ChooseBeamStemDirections,
    ChooseStemDirections,
    ChooseGraceStemDirections,
    SetNoteHeadKinds,
    SetNoteHeadSides,
    PlaceAccidentals,
    PlaceRests,
    ResolveVoiceCollisions,
    SetStemEnds,
    SetAccidentalOffsets,
    PlaceDots,
    PlaceTies,
};

// The measure passes in the order the run calls them.
inline constexpr MeasurePass kMeasurePassOrder[] = {
    MeasurePass::ChooseBeamStemDirections,
    MeasurePass::ChooseStemDirections,
    MeasurePass::ChooseGraceStemDirections,
    MeasurePass::SetNoteHeadKinds,
    MeasurePass::SetNoteHeadSides,
    MeasurePass::PlaceAccidentals,
    MeasurePass::PlaceRests,
    MeasurePass::ResolveVoiceCollisions,
    MeasurePass::SetStemEnds,
    MeasurePass::SetAccidentalOffsets,
    MeasurePass::PlaceDots,
    MeasurePass::PlaceTies,
};

// The pass's name, as its function is called.
const char* GetMeasurePassName(MeasurePass pass);

class CEngravingPasses {
public:
    virtual ~CEngravingPasses() = default;

    // The notation of every staff measure whose track measure needs engraving goes, and
    // so do the vertical objects of measures whose conductor measure needs it.
    virtual void ClearChangedMeasureNotation(CScore* pScore, int nFirst, int nLast);
    // Populating (Populate.h), then the chord spans and grace offsets (CHORDDUR.h).
    virtual void PopulateMeasure(CUndoManager* pUndo, BOOL bNoSongChange, CScore* pScore,
                                 CConductor* pConductor, CStaffDescription* pStaff,
                                 CTrack* pTrack, int nMeasure, BOOL bNewMeasure,
                                 CTrackMeasure* pTrackMeasure, CEngravingFilter* pFilter);
    virtual void SetChordDurations(CMeasure* pMeasure, CConductor* pConductor, int nMeasure,
                                   CEngravingFilter* pFilter);
    virtual void FinishChordGroups(CMeasure* pMeasure);
    // The beam and tie pass, then the user's beam groups (Beamtie.cpp).
    virtual void EngraveMeasureBeamsAndTies(CMeasure*, CUndoManager*, CConductor*, int, CStaff*,
                                            CSystem*, CEngravingFilter*);
    virtual void EngraveBeamGroups(CTrackMeasure*, CUndoManager*, CScore*, CTrack*, int);
    virtual CEngraveSpanningObject* FindOctaveLineInEffect(CTrack*, int) { return nullptr; }
    // The measure's clef changes again from its track measure's.
    virtual void RebuildClefs(CMeasure* pMeasure, CDurevaDC* pDC);
    // The spelling pass (SPELL.h); the octave line in force goes in and comes out.
    virtual void SpellMeasure(CUndoManager* pUndo, CScore* pScore, CStaffArrangement* pArrangement,
                              CTrack* pTrack, int nMeasure, CEngraveSpanningObject*& pOctave,
                              CEngravingFilter* pFilter);
    virtual void UpdateOrnamentAccidentals(CUndoManager*, CTrackMeasure*, CScore*) {}
    virtual void EngraveChordNames(CScore*, CUndoManager*, int, int) {}
    // The rests the user hid, per track measure (Restpos).
    virtual void ApplyHiddenRests(CTrackMeasure* pTrackMeasure, CTrack* pTrack, int nMeasure,
                                  CStaff* pStaff, CMeasure* pMeasure, CEngravingFilter* pFilter);
    // One of the passes of one staff measure (the run calls them in kMeasurePassOrder).
    virtual void RunMeasurePass(MeasurePass pass, CMeasure* pMeasure, CTrack* pTrack,
                                CDurevaDC* pDC);
    virtual void CreateSliceEngravingNotation(CUndoManager*, CScore*, CStaffArrangement*,
                                              CEngravingFilter*) {}
    // Each tuplet of the measure decides whether it shows a bracket, and its side.
    virtual void EngraveTupletBrackets(CMeasure* pMeasure, CDurevaDC* pDC);
    // Whether any slice of the conductor measure holds a rehearsal mark.
    virtual BOOL HasRehearsalMark(CConductorMeasure*) { return FALSE; }
};

// The passes the run calls: the installed ones, else the default.
CEngravingPasses& GetEngravingPasses();
// Installs passes (null: the default again); answers the ones installed before.
CEngravingPasses* SetEngravingPasses(CEngravingPasses* pPasses);

} // namespace QV
