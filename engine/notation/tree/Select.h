// A score's selection: the objects the user picked in that view, kept as locators so
// that the selection survives the rebuilding of the tree. A deselected entry stays, with
// its mark cleared, so that a conversion that deselected it can select it again.
#pragma once

#include "engine/notation/tree/NOTNPTR.h"
#include "engine/song/music/Location.h"

#include <list>
#include <string>
#include <vector>

namespace QV {

class CConductor;
class CNotation;
class CScore;

// The engine's selection listener: (selected, object).
using SelectionCallback = void (*)(BOOL bSelected, CNotation* pObject);
void SetAppSelectionCallback(SelectionCallback callback);

class CSelectedNotationList {
public:
    using Position = std::list<CNotationPtr*>::iterator;

    explicit CSelectedNotationList(CScore* pScore);
    ~CSelectedNotationList();
    CSelectedNotationList(const CSelectedNotationList&) = delete;
    CSelectedNotationList& operator=(const CSelectedNotationList&) = delete;

    void AddPtr(const CNotationPtr* pPtr, BOOL bAtHead);
    void AddNotation(CNotation* pObject, BOOL bAtHead);
    void DeselectPtr(const CNotationPtr* pPtr);
    void DeselectNotation(CNotation* pObject);
    void RemovePtr(const CNotationPtr* pPtr);
    void RemoveAll(BOOL bKeepRemembered);
    void ForgetRemembered();
    void Copy(const CSelectedNotationList& other);
    // Removes and deletes every entry whose mark is clear.
    void PurgeDeselected();
    // Empties the list without deleting the locators it held (they stay registered with
    // the song, which deletes them with itself).
    void DropAllEntries();

    // The objects of marked entries that resolve (each call searches).
    CNotation* GetFirstNotation(Position& pos);
    CNotation* GetNextNotation(Position& pos);
    CNotation* GetFirstNotationOfClass(Position& pos, const CRuntimeClass* pClass);
    CNotation* GetNextNotationOfClass(Position& pos, const CRuntimeClass* pClass);
    // Every resolved object of a marked entry, in list order.
    std::vector<CNotation*> GetSelectedObjects();
    // The locators of the marked entries, in list order, whether or not they resolve now.
    std::vector<const CNotationPtr*> GetMarkedPtrs() const;
    CNotationPtr* FindPtr(const CNotationPtr* pPtr) const;
    // Whether this very locator is still an entry of the list.
    BOOL HoldsEntry(const CNotationPtr* pEntry) const;
    CNotationPtr* FindNotation(const CNotation* pObject) const;
    BOOL IsSelected(const CNotation* pObject) const;
    int GetSelectedCount() const;
    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    BOOL HasSelectedOfClass(const CRuntimeClass* pClass);
    BOOL GetMeasureRange(int& nFirst, int& nLast);
    void ApplyHighlights(BOOL bPurge);
    void SetHighlightMode(BOOL b) { m_bHighlightMode = b; }
    void NotifyChanged(BOOL bSelected, CNotation* pObject);
    int GetChangeCount() const { return m_nChangeCount; }
    // An edit that changed no choice of the user's gives the count back, so that the next
    // edit of its kind continues the same undo step.
    void SetChangeCount(int nCount) { m_nChangeCount = nCount; }
    BOOL IsChanged() const { return m_bChanged; }
    BOOL IsRaisedToChords() const { return m_bRaisedToChords; }
    BOOL IsRaisedToBeams() const { return m_bRaisedToBeams; }
    void SetRemovalLock(BOOL b) { m_bRemovalLock = b; }

    // Class filter.
    void InitClassFilter();
    void ClearClassFilter() { m_filter.clear(); }
    void AddClassToFilter(const CRuntimeClass* pClass);
    void RemoveClassFromFilter(const CRuntimeClass* pClass);
    BOOL IsClassAllowed(const CRuntimeClass* pClass) const;
    // The filter's class names, in order.
    const std::vector<std::string>& GetClassFilter() const { return m_filter; }

    // Conversions; each answers whether the selection changed.
    BOOL ConvertChordsAndNoteHeads(BOOL bToChords);
    BOOL ConvertBeamsAndChords(BOOL bToBeams);
    BOOL ConvertTiesAndNoteHeads(BOOL bToTies);
    BOOL ConvertArticulationsAndChords(BOOL bToArticulations);
    BOOL LowerAll();

private:
    void Highlight(CNotation* pObject, BOOL bOn);
    // Unmarks the entry, clears its object's highlight and tells the listener.
    void DeselectEntry(CNotationPtr* pEntry, CNotation* pObject);
    // The entries when the call began, from the head: those that no longer resolve are
    // unlinked and deleted with bDropUnresolved.
    std::vector<CNotationPtr*> Snapshot() const;
    void DeleteEntry(CNotationPtr* pEntry);

    std::list<CNotationPtr*> m_entries;
    BOOL m_bHighlightMode = FALSE;
    std::vector<std::string> m_filter;
    CScore* m_pScore;
    int m_nChangeCount = 1000;
    BOOL m_bRaisedToChords = FALSE;
    BOOL m_bRaisedToBeams = FALSE;
    BOOL m_bRemovalLock = FALSE;
    BOOL m_bChanged = FALSE;
};

struct CSelectionRegion {
    CTrack* pTrack = nullptr;
    CLocation start;
    CLocation end;
    BOOL bSeveralStarts = FALSE;
    BOOL bVoice[3] = {FALSE, FALSE, FALSE};
};

class CSelectionRegionList {
public:
    CSelectionRegionList() = default;
    ~CSelectionRegionList() { RemoveAll(); }
    CSelectionRegionList(const CSelectionRegionList&) = delete;
    CSelectionRegionList& operator=(const CSelectionRegionList&) = delete;

    void RemoveAll();
    void AddRegion(CTrack* pTrack, const CLocation& start, const CLocation& end);
    void BuildFromSelection(CSelectedNotationList& selection, BOOL bJoinTouching,
                            BOOL bSkipRests, BOOL bSeparateVoices, BOOL bUseDurations,
                            CConductor* pConductor);
    int GetCount() const { return static_cast<int>(m_regions.size()); }
    const CSelectionRegion& Get(int i) const { return *m_regions[static_cast<size_t>(i)]; }

private:
    std::vector<CSelectionRegion*> m_regions;
};

} // namespace QV
