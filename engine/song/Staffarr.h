// Staff arrangements: the parts of a song (a printed part, or the full score). An
// arrangement says which tracks appear as staves and in which order, which staves are
// hidden, muted, soloed or played along with, and holds the part's page setup, spacing,
// fonts, instrument-name display and hidden object types. A song keeps its arrangements in
// an undoable owner list linked both ways and shows one of them (its current arrangement).
// Each staff of an arrangement is a staff description that refers to one track.
//
// Every setter records the object's state for undo under the manager it is given (a null
// manager records nothing) and then stores. "Invalidates the layout" means: the layout of
// the song of the score that shows the arrangement is invalidated (nothing when no score
// shows it).
#pragma once

#include "Undo/src/Undo.h"
#include "engine/song/music/Hidetype.h"
#include "platform/core/Collections.h"
#include "platform/core/Object.h"

#include <string>
#include <vector>

namespace QV {

class CListStaffArrangement;
class CScore;
class CSong;
class CStaffArrangement;
class CTrack;
class CTrackList;

// ---------------------------------------------------------------------------------------
// An undoable owner list of children linked both ways. The parent keeps the first and the
// last child and their count; each child keeps its neighbours and answers its parent
// through GetParentList and SetParentList. The parent owns the children.

template <class PARENT, class CHILD> class CDoubleLinkListParent;

template <class PARENT, class CHILD> class CDoubleLinkListChild : public CObject, public CUndoObj {
public:
    CDoubleLinkListChild() = default;
    explicit CDoubleLinkListChild(CUndoManager* pUndo) : CUndoObj(pUndo) {}

    virtual PARENT* GetParentList() const = 0;
    virtual void SetParentList(PARENT* pList) = 0;

    CHILD* GetNextChild() const { return m_pNextChild; }
    CHILD* GetPrevChild() const { return m_pPrevChild; }

protected:
    friend class CDoubleLinkListParent<PARENT, CHILD>;

    CHILD* m_pNextChild = nullptr;
    CHILD* m_pPrevChild = nullptr;
};

template <class CHILD> class CDoubleLinkListParentUndoSnapshot : public CUndoSnapshot {
public:
    CHILD* m_pFirst = nullptr;
    CHILD* m_pLast = nullptr;
    int m_nCount = 0;
};

template <class PARENT, class CHILD> class CDoubleLinkListParent : public CObject, public CUndoObj {
public:
    CDoubleLinkListParent() = default;
    explicit CDoubleLinkListParent(CUndoManager* pUndo) : CUndoObj(pUndo) {}

    CHILD* GetFirst() const { return m_pFirstChild; }
    CHILD* GetLast() const { return m_pLastChild; }
    int GetCount() const { return m_nChildCount; }

    // Links the child in at the end, recording the list, the child and the old last child.
    void Append(CUndoManager* pUndo, CHILD* pChild) {
        SaveUndoState(pUndo);
        pChild->SaveUndoState(pUndo);
        if (m_pLastChild != nullptr) {
            m_pLastChild->SaveUndoState(pUndo);
            m_pLastChild->m_pNextChild = pChild;
        } else {
            m_pFirstChild = pChild;
        }
        pChild->m_pPrevChild = m_pLastChild;
        pChild->m_pNextChild = nullptr;
        pChild->SetParentList(static_cast<PARENT*>(this));
        m_pLastChild = pChild;
        ++m_nChildCount;
    }

    // Unlinks the child, recording the list and both neighbours; the child keeps its own
    // links (it is deleted next, and undo gives it back with them).
    void Unlink(CUndoManager* pUndo, CHILD* pChild) {
        SaveUndoState(pUndo);
        CHILD* pPrev = pChild->m_pPrevChild;
        CHILD* pNext = pChild->m_pNextChild;
        if (pPrev != nullptr) {
            pPrev->SaveUndoState(pUndo);
            pPrev->m_pNextChild = pNext;
        } else {
            m_pFirstChild = pNext;
        }
        if (pNext != nullptr) {
            pNext->SaveUndoState(pUndo);
            pNext->m_pPrevChild = pPrev;
        } else {
            m_pLastChild = pPrev;
        }
        --m_nChildCount;
    }

    // Deletes every child with the same manager and empties the list.
    void OnUndoableDelete(CUndoManager* pUndo) override {
        SaveUndoState(pUndo);
        CHILD* p = m_pFirstChild;
        m_pFirstChild = nullptr;
        m_pLastChild = nullptr;
        m_nChildCount = 0;
        while (p != nullptr) {
            CHILD* pNext = p->m_pNextChild;
            p->UndoableDelete(pUndo);
            p = pNext;
        }
    }

    CUndoSnapshot* CreateUndoSnapshot() override {
        return new CDoubleLinkListParentUndoSnapshot<CHILD>;
    }

    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override {
        auto* p = static_cast<CDoubleLinkListParentUndoSnapshot<CHILD>*>(pData);
        if (bSave) {
            p->m_pFirst = m_pFirstChild;
            p->m_pLast = m_pLastChild;
            p->m_nCount = m_nChildCount;
        } else {
            m_pFirstChild = p->m_pFirst;
            m_pLastChild = p->m_pLast;
            m_nChildCount = p->m_nCount;
        }
    }

protected:
    CHILD* m_pFirstChild = nullptr;
    CHILD* m_pLastChild = nullptr;
    int m_nChildCount = 0;
};

// ---------------------------------------------------------------------------------------
// A staff of an arrangement: one track, with its playing state and display choices.

class CStaffDescription : public CObject, public CUndoObj {
    DECLARE_SERIAL(CStaffDescription)
public:
    CStaffDescription();
    // Hidden starts from the track's old hidden flag.
    CStaffDescription(CUndoManager* pUndo, CStaffArrangement* pOwner, CTrack* pTrack);

    // The owner (a reference) and the track, four words, the playing flags, hidden, the
    // display values and the mark; older schemas read what they had.
    void Serialize(CArchive& ar) override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    // A new staff of the arrangement (appended to it) with every field of this one but the
    // mark, which starts at 0.
    CStaffDescription* CloneInto(CUndoManager* pUndo, CStaffArrangement* pArrangement) const;

    CTrack* GetTrack() const { return m_pTrack; }
    CStaffArrangement* GetOwner() const { return m_pOwner; }
    bool IsHidden() const { return m_bHidden != 0; }
    bool IsPlay() const { return m_bPlay != 0; }
    bool IsSolo() const { return m_bSolo != 0; }
    bool IsPlayAlong() const { return m_bPlayAlong != 0; }
    bool IsHideLyrics() const { return m_bHideLyrics != 0; }
    bool IsMarked() const { return m_bMark != 0; }
    int GetEasyNotesOption1() const { return m_nEasyNotes[0]; }
    int GetEasyNotesOption2() const { return m_nEasyNotes[1]; }
    int GetStaffHeight() const { return m_nStaffHeight; }
    int GetSecondSize() const { return m_nSecondSize; }

    // The playing flags only store; the arrangement's UpdateTrackMuting brings the tracks'
    // muting up to date.
    void SetPlay(CUndoManager* pUndo, bool bPlay);
    void SetSolo(CUndoManager* pUndo, bool bSolo);
    void SetPlayAlong(CUndoManager* pUndo, bool bPlayAlong);
    // Nothing when equal; otherwise the song's layout changes from measure 0 and the
    // conductor's measures are marked for engraving.
    void SetHidden(CUndoManager* pUndo, bool bHidden);
    // Marks the track's measures for engraving when it changes.
    void SetHideLyrics(CUndoManager* pUndo, bool bHide);
    void SetEasyNotesOption1(CUndoManager* pUndo, int nValue);
    void SetEasyNotesOption2(CUndoManager* pUndo, int nValue);
    void SetMark(CUndoManager* pUndo, bool bMark);
    void SetSizes(CUndoManager* pUndo, int nStaffHeight, int nSecondSize);
    // The stored values that the program keeps without using them.
    void SetStoredValues(CUndoManager* pUndo, int nFirst, int nSecond, int nFlag, int nLast);

private:
    friend class CStaffArrangement;

    CStaffArrangement* m_pOwner = nullptr;
    int m_nStoredValue1 = 0;
    int m_nStoredValue2 = 64;
    CTrack* m_pTrack = nullptr;
    int m_nStaffHeight = 640;
    int m_nSecondSize = 192;
    int m_bPlay = 1;
    int m_bStoredFlag = 0;
    int m_bHidden = 0;
    int m_bSolo = 0;
    int m_bPlayAlong = 0;
    int m_bHideLyrics = 0;
    int m_nEasyNotes[2] = {0, 0};
    int m_bMark = 0;
    int m_nStoredValue3 = 0;
};

class CStaffDescriptionUndoSnapshot : public CUndoSnapshot {
public:
    CStaffArrangement* m_pOwner = nullptr;
    int m_nStoredValue1 = 0;
    int m_nStoredValue2 = 0;
    CTrack* m_pTrack = nullptr;
    int m_nStaffHeight = 0;
    int m_nSecondSize = 0;
    int m_bPlay = 0;
    int m_bStoredFlag = 0;
    int m_bHidden = 0;
    int m_bSolo = 0;
    int m_bPlayAlong = 0;
    int m_bHideLyrics = 0;
    int m_nEasyNotes[2] = {0, 0};
    int m_bMark = 0;
    int m_nStoredValue3 = 0;
};

using CStaffList = CUndoableTypedPtrList<CUndoableObList, CStaffDescription*>;

// ---------------------------------------------------------------------------------------

class CStaffArrangement : public CDoubleLinkListChild<CListStaffArrangement, CStaffArrangement> {
    DECLARE_SERIAL(CStaffArrangement)
public:
    static constexpr int kFontSlotCount = 19;
    static constexpr int kMaxStaffSpacing = 480;
    static constexpr int kMaxSystemSpacing = 960;

    // For loading: the defaults, no staves.
    CStaffArrangement();
    // Appends itself to the list when one is given. The application may fill the page
    // layout and the hidden object types from the user's defaults; otherwise they are the
    // defaults.
    CStaffArrangement(CUndoManager* pUndo, CListStaffArrangement* pList);
    ~CStaffArrangement() override;

    // The staves (count and objects), the stored values and the name, the page layout,
    // the page value, the paper, concert pitch and staff marks, the instrument names, the
    // hidden object types, the default font, the spacing and the font slots (a raw block).
    void Serialize(CArchive& ar) override;

    CListStaffArrangement* GetParentList() const override { return m_pParentList; }
    void SetParentList(CListStaffArrangement* pList) override { m_pParentList = pList; }
    CStaffArrangement* GetNextArrangement() const { return m_pNextChild; }
    CStaffArrangement* GetPrevArrangement() const { return m_pPrevChild; }

    // Removes every staff and deletes the staff list with the same manager.
    void OnUndoableDelete(CUndoManager* pUndo) override;
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    // ---- Copies
    // A new arrangement at the end of the list, a copy of this one (layout and staves).
    CStaffArrangement* CreateCopy(CUndoManager* pUndo, CListStaffArrangement* pList) const;
    // The source's layout, and a clone of each of its staves appended to this one.
    void CopyFrom(CUndoManager* pUndo, const CStaffArrangement* pSource);
    // Everything but the name and the staves: fonts, spacing, stored values, paper, page
    // layout, concert pitch, staff marks, hidden object types and instrument names.
    void CopyLayoutFrom(CUndoManager* pUndo, const CStaffArrangement* pSource);
    // The default font and the font slots, slot by slot.
    void CopyFontsFrom(CUndoManager* pUndo, const CStaffArrangement* pSource);
    // Removes the staves, unlinks the arrangement from its list (recording the list and
    // the neighbours) and deletes it. The song's current arrangement is the caller's to
    // change.
    void DeleteArrangement(CUndoManager* pUndo);

    // ---- Staves (the song's staves-changed flag is set on insertion and removal)
    // A staff for the track before or after the reference staff (at the end when none).
    CStaffDescription* AddStaff(CUndoManager* pUndo, CTrack* pTrack, bool bAfter,
                                CStaffDescription* pReference);
    // The same with an existing staff description, which becomes this arrangement's.
    void InsertStaff(CUndoManager* pUndo, CStaffDescription* pStaff, bool bAfter,
                     CStaffDescription* pReference);
    void AddAllTracks(CUndoManager* pUndo, CTrackList* pTrackList);
    void RemoveStaff(CUndoManager* pUndo, CStaffDescription* pStaff);
    void RemoveAllStaves(CUndoManager* pUndo, bool bKeepConductor);
    void MoveStaff(CUndoManager* pUndo, CStaffDescription* pStaff, bool bAfter,
                   CStaffDescription* pReference);
    // Moves the staves at positions nFirst..nLast (from 1, the conductor's staff not
    // counted) as one run, so that the first of them stands at position nTarget among the
    // others; the moved tracks and the conductor are marked for engraving and the layout
    // is invalidated. A run that cannot be collected whole fails the assertion.
    void MoveStaves(CUndoManager* pUndo, int nFirst, int nLast, int nTarget);

    // ---- Walks and queries
    // The list of the staves, null elements included (for the checks of a read file).
    const CStaffList* GetStaffList() const { return m_pStaves; }
    CStaffDescription* GetFirstStaff(POSITION& position) const;
    CStaffDescription* GetNextStaff(POSITION& position, bool bSkipHidden = false) const;
    CStaffDescription* GetNextStaffAfter(const CStaffDescription* pStaff, bool bSkipHidden) const;
    CStaffDescription* GetPreviousStaff(const CStaffDescription* pStaff, bool bSkipHidden) const;
    int GetStaffCount(bool bSkipHidden = false, bool bSkipConductor = false) const;
    CStaffDescription* GetFirstVisibleStaff(bool bSkipConductor) const;
    CStaffDescription* GetLastVisibleStaff() const;
    CStaffDescription* FindStaffOfTrack(const CTrack* pTrack) const;
    // The track to take as the melody: the first non-conductor track in staff order named
    // "Melody" or "Vocal" (in any case); else, among the playing staves of other tracks,
    // the one whose notes weigh most, each note weighing the square of its length in ticks
    // times its velocity (on equal weights a non-drum track replaces a drum track). Null
    // when no staff qualifies.
    CTrack* FindMelodyTrack() const;
    // The track of the staff after (or before) the track's staff, skipping hidden or
    // silent staves as asked; null at the end or when the track has no staff.
    CTrack* GetAdjacentTrack(const CTrack* pTrack, bool bForward, bool bSkipHidden,
                             bool bSkipSilent) const;
    // Both tracks have staves and a's comes first.
    bool IsTrackAbove(const CTrack* pA, const CTrack* pB) const;
    // The track's staff lies from the first track's staff to the last track's, both
    // included.
    bool IsTrackBetween(const CTrack* pTrack, const CTrack* pFirst, const CTrack* pLast) const;
    int GetVisibleStaffHeightSum() const;
    bool HasVisibleNonConductorStaff() const;

    // ---- Playing state
    bool AnyStaffSoloed() const;
    // A staff sounds when it plays, is not the play-along staff, and is soloed or no staff
    // is soloed.
    bool IsStaffSilent(const CStaffDescription* pStaff) const;
    CStaffDescription* GetPlayAlongStaff() const;
    // Each staff's track is muted when the staff is silent, and plays only when the staff
    // is hidden and sounds.
    void UpdateTrackMuting(CUndoManager* pUndo);
    // Toggles the staff's play-along flag and clears its solo; any other play-along staff
    // loses both; then the muting is brought up to date.
    void TogglePlayAlongStaff(CUndoManager* pUndo, CStaffDescription* pStaff);

    // ---- Part selection
    // The tracks of the visible staves in order; muted tracks other than the conductor
    // only with bIncludeMuted, the conductor not with bSkipConductor.
    void CollectVisibleTracks(std::vector<CTrack*>& tracks, bool bIncludeMuted,
                              bool bSkipConductor) const;
    // Hides every staff (but the conductor's with bKeepConductor), then shows the staff of
    // each given track.
    void ShowOnlyTracks(CUndoManager* pUndo, const std::vector<CTrack*>& tracks,
                        bool bKeepConductor);
    // With staff marks enabled: whether a marked staff holds a track other than the
    // conductor. With marks disabled every marked staff is hidden and unmarked without
    // undo, and the answer is false.
    bool CheckStaffMarks();
    void ClearStaffMarks(CUndoManager* pUndo);

    // ---- Display
    const std::string& GetName() const { return m_strName; }
    // With bUnique, an empty name becomes "Keyboard" and a name that another arrangement
    // of the list has gets its trailing number raised until no other has it.
    void SetName(CUndoManager* pUndo, const std::string& name, bool bUnique);
    int GetHorizontalSpacingPercent() const { return m_nHorizontalSpacing; }
    void SetHorizontalSpacingPercent(CUndoManager* pUndo, int nPercent);
    void GetStaffAndSystemSpacing(int& nStaff, int& nSystem) const;
    void SetStaffAndSystemSpacing(CUndoManager* pUndo, int nStaff, int nSystem);
    void GetMaxStaffAndSystemSpacing(int& nStaff, int& nSystem) const;
    BOOL IsPortrait() const { return m_bPortrait; }
    void SetPortrait(CUndoManager* pUndo, BOOL bPortrait);
    int GetPaperSize() const { return m_nPaperSize; }
    void SetPaperSize(CUndoManager* pUndo, int nPaperSize);
    // Margins in this order: first-page top, other-pages top, bottom, left, right, sixth.
    void SetPageLayout(CUndoManager* pUndo, int nUnits, int nFirstTop, int nTop, int nBottom,
                       int nLeft, int nRight, int nSixth, BOOL bOddPagesLeft);
    void GetPageMargins(int& nUnits, int margins[6], BOOL& bOddPagesLeft) const;
    // Converts the margins into the unit (0 centimetres, 1 inches).
    void SetMarginUnits(CUndoManager* pUndo, int nUnits);
    int GetPageValue() const { return m_nPageValue; }
    void SetPageValue(CUndoManager* pUndo, int nValue);
    // The value the page layout keeps with the arrangement.
    int GetLayoutPageValue() const { return m_nLayoutPageValue; }
    void SetLayoutPageValue(CUndoManager* pUndo, int nValue);
    // The stored values that the program keeps without using them.
    void SetStoredValues(CUndoManager* pUndo, int nFirstByte, int nSecondByte, int nWord);
    const CHideTypesOfObjects& GetHiddenObjectTypes() const { return m_hiddenTypes; }
    void GetHiddenObjectTypes(CHideTypesOfObjects& types) const { types = m_hiddenTypes; }
    // Then every track measure of the song is marked for engraving.
    void SetHiddenObjectTypes(CUndoManager* pUndo, const CHideTypesOfObjects& types);
    BOOL IsConcertPitch() const { return m_bConcertPitch; }
    // Then the measures of every visible staff's transposing track are marked.
    void SetConcertPitch(CUndoManager* pUndo, BOOL bConcert);
    BOOL AreStaffMarksEnabled() const { return m_bStaffMarksEnabled; }
    // Switching the marks off clears the mark of every staff.
    void SetStaffMarksEnabled(CUndoManager* pUndo, BOOL bEnabled);
    BOOL IsShowInstrumentNames() const { return m_bShowInstrumentNames; }
    // Invalidates the layout only when the value changes.
    void SetShowInstrumentNames(CUndoManager* pUndo, BOOL bShow);
    int GetInstrumentNameOption(int nIndex) const { return m_nInstrumentNameValues[nIndex]; }
    void SetInstrumentNameOptions(CUndoManager* pUndo, int n0, int n1, int n2, int n3);

    // ---- Fonts: indices into the song's font table
    int GetDefaultTextFont() const { return m_nDefaultTextFont; }
    void SetDefaultTextFont(CUndoManager* pUndo, int nFont);
    int GetFontSlot(int nSlot) const { return m_nFontSlots[nSlot]; }
    // Slot 0 also sets the default text font.
    void SetFontSlot(CUndoManager* pUndo, int nSlot, int nFont);

    // ---- Synchronisation
    // Every track without a staff gets one after the staff of the track before it, marked,
    // hidden unless this is the song's current arrangement, its measures marked for
    // engraving; staves of tracks that left the list are removed.
    void SyncWithTrackList(CUndoManager* pUndo, CTrackList* pTrackList);

    // The score that shows the arrangement and that score's song (neither owned nor
    // stored).
    CScore* GetScore() const { return m_pScore; }
    void SetScore(CScore* pScore, CSong* pScoreSong) {
        m_pScore = pScore;
        m_pScoreSong = pScoreSong;
    }

private:
    friend class CListStaffArrangement;

    // The song of the showing score, else of the staves' tracks; null when neither.
    CSong* GetSong() const;
    void InvalidateLayout(CUndoManager* pUndo);
    void SetStavesChanged();
    void SetDefaults();
    void ReadFontSlots(CArchive& ar, int nCount);

    CScore* m_pScore = nullptr;
    CSong* m_pScoreSong = nullptr;
    int m_nDefaultTextFont = 0;
    int m_nFontSlots[kFontSlotCount] = {};
    int m_nHorizontalSpacing = 100;
    int m_nSystemSpacing = 96;
    int m_nStaffSpacing = 64;
    CListStaffArrangement* m_pParentList = nullptr;
    CStaffList* m_pStaves = nullptr;
    int m_nStoredByte1 = 1;
    int m_nLayoutPageValue = 0;
    int m_nStoredByte2 = 0;
    int m_nStoredWord = 192;
    std::string m_strName;
    BOOL m_bPortrait = TRUE;
    int m_nPaperSize = 1;
    int m_nMarginUnits = 1;
    int m_nMargins[6] = {750, 750, 500, 500, 500, 0};
    BOOL m_bOddPagesLeft = TRUE;
    int m_nPageValue = 1;
    BOOL m_bConcertPitch = FALSE;
    BOOL m_bStaffMarksEnabled = TRUE;
    CHideTypesOfObjects m_hiddenTypes;
    BOOL m_bShowInstrumentNames = FALSE;
    int m_nInstrumentNameValues[4] = {0, 1, 0, 1};
};

class CStaffArrangementUndoSnapshot : public CUndoSnapshot {
public:
    CStaffArrangement* m_pNext = nullptr;
    CStaffArrangement* m_pPrev = nullptr;
    CListStaffArrangement* m_pParentList = nullptr;
    CStaffList* m_pStaves = nullptr;
    int m_nDefaultTextFont = 0;
    int m_nFontSlots[CStaffArrangement::kFontSlotCount] = {};
    int m_nHorizontalSpacing = 0;
    int m_nSystemSpacing = 0;
    int m_nStaffSpacing = 0;
    int m_nStoredByte1 = 0;
    int m_nLayoutPageValue = 0;
    int m_nStoredByte2 = 0;
    int m_nStoredWord = 0;
    std::string m_strName;
    BOOL m_bPortrait = FALSE;
    int m_nPaperSize = 0;
    int m_nMarginUnits = 0;
    int m_nMargins[6] = {};
    BOOL m_bOddPagesLeft = FALSE;
    int m_nPageValue = 0;
    BOOL m_bConcertPitch = FALSE;
    BOOL m_bStaffMarksEnabled = FALSE;
    CHideTypesOfObjects m_hiddenTypes;
    BOOL m_bShowInstrumentNames = FALSE;
    int m_nInstrumentNameValues[4] = {};
};

// ---------------------------------------------------------------------------------------
// The song's arrangements; the list owns them.

class CListStaffArrangement
    : public CDoubleLinkListParent<CListStaffArrangement, CStaffArrangement> {
    DECLARE_SERIAL(CListStaffArrangement)
public:
    CListStaffArrangement();
    explicit CListStaffArrangement(CUndoManager* pUndo);
    ~CListStaffArrangement() override;

    // Inline in the song's record: the count (a word), the first and the last arrangement
    // and then every arrangement in link order.
    void Serialize(CArchive& ar) override;

    // The first arrangement with exactly this name, or null.
    CStaffArrangement* FindByName(const std::string& name) const;
    // The first arrangement but the excluded one in which every given track has a visible
    // staff and every visible staff other than the conductor's holds a given track.
    CStaffArrangement* FindArrangementShowing(const std::vector<CTrack*>& tracks,
                                              const CStaffArrangement* pExcluded) const;
    // The other arrangement that shows the same tracks (muted ones included, the
    // conductor left out) as the given one.
    CStaffArrangement* FindEquivalentArrangement(const CStaffArrangement* pArrangement) const;

    // After tracks were added, deleted or extracted. An empty list first gets an
    // arrangement (made current) with a silent staff for the conductor. Each arrangement
    // is synchronised; one left without a visible staff other than the conductor's is
    // removed and deleted, unless it is the last one the list would keep (then the current
    // one stays). When the current arrangement went, the first becomes current.
    void SyncWithTrackList(CUndoManager* pUndo, CTrackList* pTrackList);

    // The arrangement's own setter on the given arrangement, or on every arrangement when
    // none is given.
    void SetPortrait(CUndoManager* pUndo, CStaffArrangement* pArrangement, BOOL bPortrait);
    void SetPaperSize(CUndoManager* pUndo, CStaffArrangement* pArrangement, int nPaperSize);
    void SetPageLayout(CUndoManager* pUndo, CStaffArrangement* pArrangement, int nUnits,
                       int nFirstTop, int nTop, int nBottom, int nLeft, int nRight, int nSixth,
                       BOOL bOddPagesLeft);
    void SetPageValue(CUndoManager* pUndo, CStaffArrangement* pArrangement, int nValue);
    void SetHiddenObjectTypes(CUndoManager* pUndo, CStaffArrangement* pArrangement,
                              const CHideTypesOfObjects& types);
};

} // namespace QV
