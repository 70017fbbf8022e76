/*
 * Keeps a score's selection as a list of owned locators, each with a mark that says whether it is
 * selected now. Deselecting clears the mark but leaves the entry in place. The conversions between
 * heads, chords, beams, ties and articulations build on this: raising leaves unmarked entries
 * behind, and lowering can use them to find what was selected before. Adding, deselecting and
 * clearing also set the highlight and report to one application callback. The region list turns
 * the marked notes and rests into merged time spans per track. The last method deletes a note, or
 * hands the deletion to the ornament it belongs to.
 */
#include "engine/notation/tree/Select.h"

#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/elements/Articult.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace QV {

namespace {

// One slot shared by all selection lists; null means nobody is told.
std::atomic<SelectionCallback> g_selectionCallback{nullptr};

// The chord of a chord or note head; a rest only when allowed.
CChord* ChordOf(CNotation* pObject, BOOL bAllowRest) {
    // The kind-of tests also accept derived classes, which is how a rest gets as far as the check
    // below. Objects of other kinds give null.
    CChord* pChord = nullptr;
    if (pObject->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
        pChord = static_cast<CNoteHead*>(pObject)->GetChord();
    } else if (pObject->IsKindOf(RUNTIME_CLASS(CChord))) {
        pChord = static_cast<CChord*>(pObject);
    }
    if (pChord != nullptr && pChord->IsRest() && !bAllowRest) {
        return nullptr;
    }
    return pChord;
}

// The locator of an object, owned for the length of a search.
std::unique_ptr<CNotationPtr> LocatorOf(const CNotation* pObject) {
    // May come back null, so callers test it before use. The cast is needed because
    // CreateNotationPtr isn't const.
    return std::unique_ptr<CNotationPtr>(const_cast<CNotation*>(pObject)->CreateNotationPtr());
}

} // namespace

void SetAppSelectionCallback(SelectionCallback callback) {
    g_selectionCallback.store(callback);
}

CSelectedNotationList::CSelectedNotationList(CScore* pScore) : m_pScore(pScore) {
    InitClassFilter();
}

CSelectedNotationList::~CSelectedNotationList() {
    // Frees the entries without changing highlights or calling the callback; RemoveAll does both.
    for (CNotationPtr* p : m_entries) {
        delete p;
    }
}

// Accepts null, because callers pass on the result of Resolve unchecked. The flag handed down is
// the reverse of bOn, so it asks for clearing.
void CSelectedNotationList::Highlight(CNotation* pObject, BOOL bOn) {
    if (pObject != nullptr) {
        pObject->HighlightObjectAndDescendents(kNotationSelected, !bOn, TRUE, nullptr, nullptr,
                                               FALSE);
    }
}

void CSelectedNotationList::NotifyChanged(BOOL bSelected, CNotation* pObject) {
    m_bChanged = TRUE;
    // The callback is loaded once into a local, so the null test and the call see the same value
    // even if another thread replaces it in between. The object may be null when an added locator
    // didn't resolve.
    if (SelectionCallback callback = g_selectionCallback.load()) {
        callback(bSelected, pObject);
    }
}

// Stores a clone, so the caller keeps its own locator. If an equal entry exists it is marked again
// where it stands: there are no duplicates, and bAtHead has no effect then.
void CSelectedNotationList::AddPtr(const CNotationPtr* pPtr, BOOL bAtHead) {
    ++m_nChangeCount;
    CNotationPtr* pEntry = FindPtr(pPtr);
    if (pEntry == nullptr) {
        pEntry = pPtr->Clone();
        if (bAtHead) {
            m_entries.push_front(pEntry);
        } else {
            m_entries.push_back(pEntry);
        }
    }
    pEntry->SetMarked(TRUE);
    CNotation* pObject = pEntry->Resolve(TRUE);
    Highlight(pObject, TRUE);
    NotifyChanged(TRUE, pObject);
}

void CSelectedNotationList::AddNotation(CNotation* pObject, BOOL bAtHead) {
    ++m_nChangeCount;
    // The new locator is owned here until release() passes it to the list. If an equal entry is
    // already listed, it is freed on return.
    std::unique_ptr<CNotationPtr> pNew = LocatorOf(pObject);
    if (pNew == nullptr) {
        return;
    }
    CNotationPtr* pEntry = FindPtr(pNew.get());
    if (pEntry == nullptr) {
        pEntry = pNew.release();
        if (bAtHead) {
            m_entries.push_front(pEntry);
        } else {
            m_entries.push_back(pEntry);
        }
    }
    pEntry->SetMarked(TRUE);
    Highlight(pObject, TRUE);
    NotifyChanged(TRUE, pObject);
}

// Leaves the entry in the list with its mark cleared, so that a later lowering can still find it.
void CSelectedNotationList::DeselectEntry(CNotationPtr* pEntry, CNotation* pObject) {
    pEntry->SetMarked(FALSE);
    Highlight(pObject, FALSE);
    NotifyChanged(FALSE, pObject);
}

void CSelectedNotationList::DeselectPtr(const CNotationPtr* pPtr) {
    ++m_nChangeCount;
    for (CNotationPtr* p : m_entries) {
        if (p->IsEqual(pPtr)) {
            DeselectEntry(p, p->Resolve(TRUE));
        }
    }
}

void CSelectedNotationList::DeselectNotation(CNotation* pObject) {
    std::unique_ptr<CNotationPtr> pTemp = LocatorOf(pObject);
    if (pTemp != nullptr) {
        DeselectPtr(pTemp.get());
    }
}

// Takes the entry out by its address and frees it. Code walking m_entries must not stand on this
// entry, which is why the conversions walk a Snapshot.
void CSelectedNotationList::DeleteEntry(CNotationPtr* pEntry) {
    m_entries.remove(pEntry);
    delete pEntry;
}

void CSelectedNotationList::RemovePtr(const CNotationPtr* pPtr) {
    // While the lock is set, the request is dropped, not postponed.
    if (m_bRemovalLock) {
        return;
    }
    if (CNotationPtr* p = FindPtr(pPtr)) {
        DeleteEntry(p);
    }
}

void CSelectedNotationList::RemoveAll(BOOL bKeepRemembered) {
    if (!bKeepRemembered) {
        // Has to come before the swap below, because ForgetRemembered walks m_entries.
        ForgetRemembered();
    }
    ++m_nChangeCount;
    m_bRaisedToChords = FALSE;
    m_bRaisedToBeams = FALSE;
    std::list<CNotationPtr*> entries;
    // The entries are moved out first, so a callback fired in the loop finds the list already
    // empty, and anything it adds goes into the new list and survives. Entries that no longer
    // resolve are freed without a notification.
    entries.swap(m_entries);
    for (CNotationPtr* p : entries) {
        p->SetMarked(FALSE);
        if (CNotation* pObject = p->Resolve(TRUE)) {
            Highlight(pObject, FALSE);
            NotifyChanged(FALSE, pObject);
        }
        delete p;
    }
}

void CSelectedNotationList::ForgetRemembered() {
    for (CNotationPtr* p : m_entries) {
        p->ForgetRemembered();
    }
}

void CSelectedNotationList::Copy(const CSelectedNotationList& other) {
    // The other list must be a different object: copying a list onto itself would free its entries
    // before they are read.
    RemoveAll(FALSE);
    for (CNotationPtr* p : other.m_entries) {
        AddPtr(p, FALSE);
        // AddPtr marks whatever it adds, so the cleared mark of a deselected entry has to be put
        // back afterwards.
        if (!p->IsMarked()) {
            FindPtr(p)->SetMarked(FALSE);
        }
    }
}

// Drops the entries that lowering relies on. After heads were raised to chords and then purged,
// their chords can't be turned back into those heads.
void CSelectedNotationList::PurgeDeselected() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!(*it)->IsMarked()) {
            delete *it;
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

void CSelectedNotationList::DropAllEntries() {
    m_entries.clear();
}

CNotation* CSelectedNotationList::GetFirstNotation(Position& pos) {
    pos = m_entries.begin();
    return GetNextNotation(pos);
}

CNotation* CSelectedNotationList::GetNextNotation(Position& pos) {
    while (pos != m_entries.end()) {
        CNotationPtr* p = *pos;
        // The position moves on before the object is returned, so the caller may remove the entry
        // just delivered. It must not remove the entry that pos now stands on.
        ++pos;
        if (!p->IsMarked()) {
            continue;
        }
        if (CNotation* pObject = p->Resolve(FALSE)) {
            return pObject;
        }
    }
    return nullptr;
}

CNotation* CSelectedNotationList::GetFirstNotationOfClass(Position& pos,
                                                          const CRuntimeClass* pClass) {
    pos = m_entries.begin();
    return GetNextNotationOfClass(pos, pClass);
}

CNotation* CSelectedNotationList::GetNextNotationOfClass(Position& pos,
                                                         const CRuntimeClass* pClass) {
    for (CNotation* p = GetNextNotation(pos); p != nullptr; p = GetNextNotation(pos)) {
        // Derived classes count here, whereas HasSelectedOfClass asks for the exact class.
        if (p->IsKindOf(pClass)) {
            return p;
        }
    }
    return nullptr;
}

std::vector<CNotation*> CSelectedNotationList::GetSelectedObjects() {
    // Collects the objects into a separate vector, so callers can change the selection while they
    // go through it.
    std::vector<CNotation*> out;
    Position pos;
    for (CNotation* p = GetFirstNotation(pos); p != nullptr; p = GetNextNotation(pos)) {
        out.push_back(p);
    }
    return out;
}

// Finds an equal entry whether or not it is marked. Being listed is not the same as being
// selected; IsSelected tests both.
CNotationPtr* CSelectedNotationList::FindPtr(const CNotationPtr* pPtr) const {
    for (CNotationPtr* p : m_entries) {
        if (p->IsEqual(pPtr)) {
            return p;
        }
    }
    return nullptr;
}

BOOL CSelectedNotationList::HoldsEntry(const CNotationPtr* pEntry) const {
    // Compares addresses and never looks inside pEntry, so it can also be asked about an entry
    // that may have been freed.
    return std::find(m_entries.begin(), m_entries.end(), pEntry) != m_entries.end() ? TRUE
                                                                                     : FALSE;
}

CNotationPtr* CSelectedNotationList::FindNotation(const CNotation* pObject) const {
    std::unique_ptr<CNotationPtr> pTemp = LocatorOf(pObject);
    return pTemp != nullptr ? FindPtr(pTemp.get()) : nullptr;
}

BOOL CSelectedNotationList::IsSelected(const CNotation* pObject) const {
    CNotationPtr* p = FindNotation(pObject);
    return p != nullptr && p->IsMarked();
}

// The pointers still belong to the list and hold only as long as their entries stay in it.
std::vector<const CNotationPtr*> CSelectedNotationList::GetMarkedPtrs() const {
    std::vector<const CNotationPtr*> marked;
    for (const CNotationPtr* p : m_entries) {
        if (p->IsMarked()) {
            marked.push_back(p);
        }
    }
    return marked;
}

int CSelectedNotationList::GetSelectedCount() const {
    // Counts marks without resolving. With five entries, three of them marked and one of those no
    // longer resolving, this gives 3 while GetSelectedObjects returns 2.
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const CNotationPtr* p) { return p->IsMarked(); }));
}

BOOL CSelectedNotationList::HasSelectedOfClass(const CRuntimeClass* pClass) {
    for (CNotation* p : GetSelectedObjects()) {
        if (p->IsExactly(pClass)) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CSelectedNotationList::GetMeasureRange(int& nFirst, int& nLast) {
    BOOL bAny = FALSE;
    for (CNotation* p : GetSelectedObjects()) {
        // Both bounds come from the measures in which the objects end, and objects with a negative
        // number are passed over. End measures 4, -1 and 9 give the range 4 to 9. When nothing
        // counts, the result is FALSE and the arguments keep their values.
        const int m = p->GetEndMeasureNumber();
        if (m < 0) {
            continue;
        }
        nFirst = bAny ? std::min(nFirst, m) : m;
        nLast = bAny ? std::max(nLast, m) : m;
        bAny = TRUE;
    }
    return bAny;
}

// Clears first and sets afterwards. Highlighting reaches an object's descendants, so clearing a
// deselected chord last would also take the highlight from a head of it that is still selected.
// With bPurge, only unmarked entries that no longer resolve are deleted.
void CSelectedNotationList::ApplyHighlights(BOOL bPurge) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        CNotationPtr* p = *it;
        if (p->IsMarked()) {
            ++it;
            continue;
        }
        if (CNotation* pObject = p->Resolve(FALSE)) {
            Highlight(pObject, FALSE);
            ++it;
        } else if (bPurge) {
            delete p;
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    for (CNotationPtr* p : m_entries) {
        if (p->IsMarked()) {
            Highlight(p->Resolve(TRUE), TRUE);
        }
    }
}

// ---- Class filter

void CSelectedNotationList::InitClassFilter() {
    // Classes are kept by their names: the filter names its classes whether or not they
    // are built into the program (a name is unique among the registered classes).
    m_filter = {"CNoteHead",  "CDynamicMark", "CArticulation", "CRehearsalMark",
                "CLyric",     "CSpelling",    "CFingering",    "CTie",
                "CClef",      "CKeySig",      "CCrescendo",    "CPedal",
                "COctave",    "CFreeText",    "CBracket",      "CTempo",
                "CChordName", "CBarline",     "CBeam",         "CInstrumentSoundChange"};
}

void CSelectedNotationList::AddClassToFilter(const CRuntimeClass* pClass) {
    // Keeps each name in the filter once, so that adding a class twice has no further effect.
    if (!IsClassAllowed(pClass)) {
        m_filter.emplace_back(pClass->m_lpszClassName);
    }
}

void CSelectedNotationList::RemoveClassFromFilter(const CRuntimeClass* pClass) {
    m_filter.erase(std::remove(m_filter.begin(), m_filter.end(), pClass->m_lpszClassName),
                   m_filter.end());
}

// Matches the class's own name, so a derived class isn't covered by its base. The starting set
// holds CNoteHead but neither CChord nor CRest, which must be added before whole chords or rests
// pass.
BOOL CSelectedNotationList::IsClassAllowed(const CRuntimeClass* pClass) const {
    return pClass != nullptr &&
           std::find(m_filter.begin(), m_filter.end(), pClass->m_lpszClassName) != m_filter.end();
}

// ---- Conversions

std::vector<CNotationPtr*> CSelectedNotationList::Snapshot() const {
    // Copies the entry pointers so that a conversion can add to m_entries or delete its current
    // entry during the walk. Entries added meanwhile aren't visited in the same pass.
    return std::vector<CNotationPtr*>(m_entries.begin(), m_entries.end());
}

// Raising replaces marked heads by their chord; two heads of one chord end in a single chord
// entry. Lowering restores what was there: if C and E of a C-E-G chord were selected and then
// raised, their unmarked entries remain, so lowering marks C and E again and leaves G alone. A
// chord selected directly, with no raise before, lowers to all its heads.
BOOL CSelectedNotationList::ConvertChordsAndNoteHeads(BOOL bToChords) {
    BOOL bChanged = FALSE;
    // Taken before the loop, which may delete entries or add new ones.
    const bool bWasEmpty = m_entries.empty();
    for (CNotationPtr* pEntry : Snapshot()) {
        CNotation* pObject = pEntry->Resolve(FALSE);
        if (pObject == nullptr) {
            // The list owns its entries: one that no longer resolves goes for good.
            DeleteEntry(pEntry);
            continue;
        }
        if (!pEntry->IsMarked()) {
            continue;
        }
        if (bToChords) {
            if (pObject->IsExactly(RUNTIME_CLASS(CNoteHead))) {
                DeselectEntry(pEntry, pObject);
                AddNotation(static_cast<CNoteHead*>(pObject)->GetChord(), FALSE);
                bChanged = TRUE;
            }
        } else if (pObject->IsExactly(RUNTIME_CLASS(CChord))) {
            DeselectEntry(pEntry, pObject);
            for (CNoteHead* pHead : static_cast<CChord*>(pObject)->GetNoteHeads()) {
                if (!m_bRaisedToChords || FindNotation(pHead) != nullptr) {
                    AddNotation(pHead, FALSE);
                }
            }
            bChanged = TRUE;
        }
    }
    // Raising an empty list doesn't set the flag, since there are no heads to remember. Chords
    // selected afterwards then still lower to all their heads. RemoveAll resets the flag.
    if (bToChords && !bWasEmpty) {
        m_bRaisedToChords = TRUE;
    }
    return bChanged;
}

// Raising adds the beam beside the marked chord or head, whose own mark stays. Lowering deselects
// the beam and marks only members still listed. In a beam of four chords where the second is
// listed itself and the third through one head, the second chord and that head come back, and the
// other two stay out.
BOOL CSelectedNotationList::ConvertBeamsAndChords(BOOL bToBeams) {
    BOOL bChanged = FALSE;
    for (CNotationPtr* pEntry : Snapshot()) {
        CNotation* pObject = pEntry->Resolve(FALSE);
        if (pObject == nullptr || !pEntry->IsMarked()) {
            continue;
        }
        if (bToBeams) {
            // Rests are refused here, so a marked rest never leads to a beam.
            CChord* pChord = ChordOf(pObject, FALSE);
            if (pChord != nullptr && pChord->GetBeam() != nullptr) {
                AddNotation(pChord->GetBeam(), FALSE);
                bChanged = TRUE;
            }
        } else if (pObject->IsExactly(RUNTIME_CLASS(CBeam))) {
            DeselectEntry(pEntry, pObject);
            for (CChord* pChord : static_cast<CBeam*>(pObject)->GetChords()) {
                // A listed chord stands for itself, so its heads are looked up only when the chord
                // isn't in the list.
                if (FindNotation(pChord) != nullptr) {
                    AddNotation(pChord, FALSE);
                    continue;
                }
                for (CNoteHead* pHead : pChord->GetNoteHeads()) {
                    if (FindNotation(pHead) != nullptr) {
                        AddNotation(pHead, FALSE);
                    }
                }
            }
            bChanged = TRUE;
        }
    }
    if (bToBeams) {
        m_bRaisedToBeams = TRUE;
    }
    return bChanged;
}

BOOL CSelectedNotationList::ConvertTiesAndNoteHeads(BOOL bToTies) {
    BOOL bChanged = FALSE;
    // Marked entries are gathered with their objects first, because raising must look at the whole
    // selection before it changes any of it. The loops below delete no entry, so the pairs stay
    // valid.
    std::vector<std::pair<CNotationPtr*, CNotation*>> marked;
    for (CNotationPtr* pEntry : Snapshot()) {
        CNotation* pObject = pEntry->Resolve(FALSE);
        if (pObject == nullptr) {
            DeleteEntry(pEntry);
        } else if (pEntry->IsMarked()) {
            marked.emplace_back(pEntry, pObject);
        }
    }
    if (!bToTies) {
        for (auto& [pEntry, pObject] : marked) {
            if (pObject->IsExactly(RUNTIME_CLASS(CTie))) {
                DeselectEntry(pEntry, pObject);
                // A tie without a start head is deselected with nothing put in its place.
                if (CNoteHead* pHead = static_cast<CTie*>(pObject)->GetStartNoteHead()) {
                    AddNotation(pHead, FALSE);
                }
                bChanged = TRUE;
            }
        }
        return bChanged;
    }
    // Only ties that leave a head count. A head at which a tie merely ends has none in this sense.
    auto hasTie = [](CNotation* pObject) {
        if (pObject->IsExactly(RUNTIME_CLASS(CTie))) {
            return true;
        }
        if (pObject->IsExactly(RUNTIME_CLASS(CNoteHead))) {
            return static_cast<CNoteHead*>(pObject)->GetOutgoingTie() != nullptr;
        }
        if (pObject->IsKindOf(RUNTIME_CLASS(CChord))) {
            for (CNoteHead* p : static_cast<CChord*>(pObject)->GetNoteHeads()) {
                if (p->GetOutgoingTie() != nullptr) {
                    return true;
                }
            }
        }
        return false;
    };
    // If nothing selected has a tie, the selection is left as it was instead of being emptied.
    if (std::none_of(marked.begin(), marked.end(), [&](auto& e) { return hasTie(e.second); })) {
        return FALSE;
    }
    for (auto& [pEntry, pObject] : marked) {
        if (pObject->IsExactly(RUNTIME_CLASS(CTie))) {
            continue;
        }
        // From here on, whatever isn't a tie loses its mark, whether or not it has one to offer.
        // With head A tied and head B untied, only A's tie remains selected.
        DeselectEntry(pEntry, pObject);
        bChanged = TRUE;
        std::vector<CNoteHead*> heads;
        if (pObject->IsExactly(RUNTIME_CLASS(CNoteHead))) {
            heads.push_back(static_cast<CNoteHead*>(pObject));
        } else if (pObject->IsKindOf(RUNTIME_CLASS(CChord))) {
            heads = static_cast<CChord*>(pObject)->GetNoteHeads();
        }
        for (CNoteHead* pHead : heads) {
            if (pHead->GetOutgoingTie() != nullptr) {
                AddNotation(pHead->GetOutgoingTie(), FALSE);
            }
        }
    }
    return bChanged;
}

BOOL CSelectedNotationList::ConvertArticulationsAndChords(BOOL bToArticulations) {
    BOOL bChanged = FALSE;
    for (CNotationPtr* pEntry : Snapshot()) {
        CNotation* pObject = pEntry->Resolve(FALSE);
        if (pObject == nullptr || !pEntry->IsMarked()) {
            continue;
        }
        if (bToArticulations) {
            CChord* pChord = ChordOf(pObject, TRUE);
            if (pChord == nullptr) {
                continue;
            }
            // A rest is just deselected. A chord without an articulation, by contrast, fails both
            // tests and stays selected.
            if (pChord->IsRest()) {
                DeselectEntry(pEntry, pObject);
                bChanged = TRUE;
            } else if (pChord->m_pArticulation != nullptr) {
                AddNotation(pChord->m_pArticulation, FALSE);
                DeselectEntry(pEntry, pObject);
                bChanged = TRUE;
            }
        } else if (pObject->IsExactly(RUNTIME_CLASS(CArticulation))) {
            DeselectEntry(pEntry, pObject);
            // Brings back the whole chord, even if a single head had led to the articulation.
            AddNotation(static_cast<CArticulation*>(pObject)->GetChord(), FALSE);
            bChanged = TRUE;
        }
    }
    return bChanged;
}

BOOL CSelectedNotationList::LowerAll() {
    // The chord step comes last because the articulation and beam steps can put chords into the
    // selection, which it then turns into heads. Each call stands left of the || so that it runs
    // even when an earlier step has already changed something.
    BOOL bChanged = ConvertArticulationsAndChords(FALSE);
    bChanged = ConvertTiesAndNoteHeads(FALSE) || bChanged;
    bChanged = ConvertBeamsAndChords(FALSE) || bChanged;
    bChanged = ConvertChordsAndNoteHeads(FALSE) || bChanged;
    return bChanged;
}

// ---- Regions

void CSelectionRegionList::RemoveAll() {
    for (CSelectionRegion* p : m_regions) {
        delete p;
    }
    m_regions.clear();
}

// Appends the region as given, without merging it with those it overlaps as BuildFromSelection
// does. No voice flag is set here.
void CSelectionRegionList::AddRegion(CTrack* pTrack, const CLocation& start,
                                     const CLocation& end) {
    auto* p = new CSelectionRegion;
    p->pTrack = pTrack;
    p->start = start;
    p->end = end;
    m_regions.push_back(p);
}

namespace {

bool VoicesEqual(const CSelectionRegion& a, const CSelectionRegion& b) {
    return std::equal(std::begin(a.bVoice), std::end(a.bVoice), std::begin(b.bVoice));
}

bool HasOtherVoice(const CSelectionRegion& r, int nVoice) {
    for (int v = 0; v < 3; ++v) {
        if (v != nVoice && r.bVoice[v]) {
            return true;
        }
    }
    return false;
}

bool Overlaps(const CLocation& start, const CLocation& end, const CLocation& regionStart,
              const CLocation& regionEnd, BOOL bJoinTouching) {
    // Decides about spans that merely meet. Within one measure, 0 to 480 and 480 to 960 count as
    // overlapping when bJoinTouching is set and as separate otherwise.
    if (bJoinTouching) {
        return !(regionEnd < start) && !(end < regionStart);
    }
    return start < regionEnd && regionStart < end;
}

} // namespace

void CSelectionRegionList::BuildFromSelection(CSelectedNotationList& selection,
                                              BOOL bJoinTouching, BOOL bSkipRests,
                                              BOOL bSeparateVoices, BOOL bUseDurations,
                                              CConductor* pConductor) {
    // Starts from an empty list, then takes the selected objects one at a time: each widens the
    // first region of its track that it overlaps or opens a new one. Objects other than note
    // heads, rests and chords are passed over.
    RemoveAll();
    for (CNotation* pObject : selection.GetSelectedObjects()) {
        CLocation start;
        CLocation end;
        int nVoice = 0;
        if (pObject->IsExactly(RUNTIME_CLASS(CNoteHead))) {
            auto* pHead = static_cast<CNoteHead*>(pObject);
            start = pHead->GetLocation();
            // With durations wanted, the end is the start plus the chord's duration; without a
            // conductor or a chord the head's own end location is used.
            end = bUseDurations && pConductor != nullptr && pHead->GetChord() != nullptr
                      ? pConductor->AddTicksToLocation(start, pHead->GetChord()->GetDurationTicks())
                      : pHead->GetEndLocation();
            nVoice = pHead->GetVoice();
        } else if (pObject->IsExactly(RUNTIME_CLASS(CRest))) {
            if (bSkipRests) {
                continue;
            }
            auto* pRest = static_cast<CRest*>(pObject);
            start = pRest->GetLocation();
            end = pRest->GetEndLocation();
            nVoice = pRest->GetVoice();
        } else if (pObject->IsExactly(RUNTIME_CLASS(CChord))) {
            auto* pChord = static_cast<CChord*>(pObject);
            start = pChord->GetLocation();
            if (bUseDurations && pConductor != nullptr) {
                end = pConductor->AddTicksToLocation(start, pChord->GetDurationTicks());
            } else {
                // Without durations, a chord lasts until the latest end among its heads.
                end = start;
                for (CNoteHead* pHead : pChord->GetNoteHeads()) {
                    if (end < pHead->GetEndLocation()) {
                        end = pHead->GetEndLocation();
                    }
                }
            }
            nVoice = pChord->GetVoice();
        } else {
            continue;
        }
        // Keeps the index within the three voice flags of a region: voice 3 or higher counts as 2,
        // and a negative one as 0.
        nVoice = std::clamp(nVoice, 0, 2);
        CTrack* pTrack = pObject->GetStaffContext();
        CSelectionRegion* pMerged = nullptr;
        for (CSelectionRegion* r : m_regions) {
            // With voices kept apart, a region that already holds another voice can't take this
            // object, even at the same time.
            if (r->pTrack != pTrack || (bSeparateVoices && HasOtherVoice(*r, nVoice))) {
                continue;
            }
            if (!Overlaps(start, end, r->start, r->end, bJoinTouching)) {
                continue;
            }
            // Must be tested before the start is moved below, or an object that begins earlier
            // would look as if it shared the region's start.
            if (start != r->start) {
                r->bSeveralStarts = TRUE;
            }
            if (start < r->start) {
                r->start = start;
            }
            if (r->end < end) {
                r->end = end;
            }
            r->bVoice[nVoice] = TRUE;
            pMerged = r;
            break;
        }
        if (pMerged == nullptr) {
            auto* p = new CSelectionRegion;
            p->pTrack = pTrack;
            p->start = start;
            p->end = end;
            p->bVoice[nVoice] = TRUE;
            m_regions.insert(m_regions.begin(), p);
            // A new region overlapped none it could have joined, so there is nothing to absorb.
            continue;
        }
        // The widened region absorbs the regions it now overlaps.
        for (auto it = m_regions.begin(); it != m_regions.end();) {
            // Take regions 960 to 1440 and 0 to 480 in that order. An object from 400 to 1000
            // widens the first to 400 to 1440. That now overlaps the second, which is taken in and
            // freed, leaving 0 to 1440 with bSeveralStarts set.
            CSelectionRegion* r = *it;
            if (r == pMerged || r->pTrack != pTrack ||
                (bSeparateVoices && !VoicesEqual(*r, *pMerged)) ||
                !Overlaps(r->start, r->end, pMerged->start, pMerged->end, bJoinTouching)) {
                ++it;
                continue;
            }
            if (r->start < pMerged->start) {
                pMerged->start = r->start;
            }
            if (pMerged->end < r->end) {
                pMerged->end = r->end;
            }
            if (r->start != pMerged->start || r->bSeveralStarts) {
                pMerged->bSeveralStarts = TRUE;
            }
            for (int v = 0; v < 3; ++v) {
                pMerged->bVoice[v] = pMerged->bVoice[v] || r->bVoice[v];
            }
            delete r;
            it = m_regions.erase(it);
        }
    }
}

// ---- Deleting a note

void CNotation::DeleteNoteOrOrnament(CUndoManager* pUndo) {
    // Rests are accepted here as well. An object that is neither a chord nor a note head is left
    // alone.
    CChord* pChord = ChordOf(this, TRUE);
    if (pChord == nullptr) {
        return;
    }
    CTrack* pTrack = pChord->GetStaffContext();
    const CLocation at = pChord->GetLocation();
    // An ornament that starts exactly at the chord is preferred; the search for a covering one
    // follows only if there is none.
    CEngraveOrnament* pOrnament =
        pTrack != nullptr ? pTrack->FindOrnamentStartingAt(at, nullptr) : nullptr;
    if (pOrnament == nullptr && pTrack != nullptr) {
        // A tremolo between two chords owns the second chord too: it stands halfway.
        CEngraveOrnament* pCovering = pTrack->FindOrnamentCovering(at, FALSE, nullptr);
        CConductor* pConductor = pTrack->GetConductor();
        if (pCovering != nullptr && pConductor != nullptr && pCovering->GetOrnamentCode() == 11) {
            CLocation start;
            CLocation end;
            pCovering->GetStartLocation(start);
            pCovering->GetEndLocation(end);
            // The middle is computed in absolute ticks, so it also works when the ornament crosses
            // a barline. From 960 to 1920 it is 1440, and only a chord standing exactly there
            // counts as the second one.
            const int nMiddle =
                (pConductor->GetAbsoluteTicks(start) + pConductor->GetAbsoluteTicks(end)) / 2;
            CLocation middle;
            pConductor->TicksToLocation(nMiddle, middle);
            if (middle == at) {
                pOrnament = pCovering;
            }
        }
    }
    if (pOrnament != nullptr) {
        // The ornament takes over the deletion and gets the object this was called on, which may
        // be a single head rather than its chord. Otherwise the object unlinks itself.
        pOrnament->OnNoteHeadDeleted(pUndo, this);
    } else {
        OnUnlink();
    }
}

} // namespace QV
