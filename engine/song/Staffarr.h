// Staff arrangements (the parts of a song: which tracks appear as staves, in which order,
// which are hidden) and their staff descriptions, kept in the song's arrangement list.
//
// The least form the song model needs: staves that refer to tracks and can be hidden,
// added after another staff and kept in step with the track list, the concert-pitch
// choice and the hidden object types. Page setup, fonts, muting and the part operations
// join them with the arrangements' own code.
#pragma once

#include "Undo/src/Undo.h"
#include "engine/song/NotationServices.h"
#include "platform/core/Collections.h"
#include "platform/core/Object.h"

#include <string>

namespace QV {

class CListStaffArrangement;
class CStaffArrangement;
class CTrack;
class CTrackList;

class CStaffDescription : public CObject, public CUndoObj {
    DECLARE_SERIAL(CStaffDescription)
public:
    CStaffDescription();
    CStaffDescription(CUndoManager* pUndo, CStaffArrangement* pOwner, CTrack* pTrack);

    // The owner arrangement, the track (an object), play and hidden (a byte each).
    void Serialize(CArchive& ar) override;

    CTrack* GetTrack() const { return m_pTrack; }
    bool IsHidden() const { return m_bHidden != 0; }
    void SetHidden(CUndoManager* pUndo, bool bHidden);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CStaffArrangement* m_pOwner = nullptr;
    CTrack* m_pTrack = nullptr;
    int m_bPlay = 1;
    int m_bHidden = 0;
};

class CStaffDescriptionUndoSnapshot : public CUndoSnapshot {
public:
    CStaffArrangement* m_pOwner = nullptr;
    CTrack* m_pTrack = nullptr;
    int m_bPlay = 0;
    int m_bHidden = 0;
};

using CStaffList = CUndoableTypedPtrList<CUndoableObList, CStaffDescription*>;

class CStaffArrangement : public CObject, public CUndoObj {
    DECLARE_SERIAL(CStaffArrangement)
public:
    CStaffArrangement();
    // Appends itself to the list when one is given.
    CStaffArrangement(CUndoManager* pUndo, CListStaffArrangement* pList);
    ~CStaffArrangement() override;

    // The staves (inline: count and objects), the name, the concert-pitch byte and the
    // seven hidden-type words.
    void Serialize(CArchive& ar) override;

    // Removes every staff and deletes the staff list.
    void OnUndoableDelete(CUndoManager* pUndo) override;
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    // A staff for the track, before or after the reference staff (at the end when none).
    CStaffDescription* AddStaff(CUndoManager* pUndo, CTrack* pTrack, bool bAfter,
                                CStaffDescription* pReference);
    void RemoveStaff(CUndoManager* pUndo, CStaffDescription* pStaff);
    CStaffDescription* FindStaffOfTrack(const CTrack* pTrack) const;
    CStaffDescription* GetFirstStaff(POSITION& position) const;
    CStaffDescription* GetNextStaff(POSITION& position) const;
    int GetStaffCount() const;
    bool HasVisibleNonConductorStaff() const;
    // Every track without a staff gets one after the staff of the track before it
    // (hidden unless this is the current arrangement); staves of tracks that left the
    // list go.
    void SyncWithTrackList(CUndoManager* pUndo, CTrackList* pTrackList, bool bCurrent);

    BOOL IsConcertPitch() const { return m_bConcertPitch; }
    // Then the measures of every visible staff's transposing track are marked.
    void SetConcertPitch(CUndoManager* pUndo, BOOL bConcert);
    const CHideTypesOfObjects& GetHiddenObjectTypes() const { return m_hiddenTypes; }
    void SetHiddenObjectTypes(CUndoManager* pUndo, const CHideTypesOfObjects& types);
    const std::string& GetName() const { return m_strName; }

    CListStaffArrangement* GetParentList() const { return m_pParentList; }
    void SetParentList(CListStaffArrangement* pList) { m_pParentList = pList; }
    CStaffArrangement* GetNextArrangement() const { return m_pNext; }

    CStaffArrangement* m_pNext = nullptr;
    CStaffArrangement* m_pPrev = nullptr;
    CListStaffArrangement* m_pParentList = nullptr;
    CStaffList* m_pStaves = nullptr;
    std::string m_strName;
    BOOL m_bConcertPitch = FALSE;
    CHideTypesOfObjects m_hiddenTypes;
};

class CStaffArrangementUndoSnapshot : public CUndoSnapshot {
public:
    CStaffArrangement* m_pNext = nullptr;
    CStaffArrangement* m_pPrev = nullptr;
    CListStaffArrangement* m_pParentList = nullptr;
    CStaffList* m_pStaves = nullptr;
    std::string m_strName;
    BOOL m_bConcertPitch = FALSE;
    CHideTypesOfObjects m_hiddenTypes;
};

// The song's arrangements, linked both ways; the list owns them.
class CListStaffArrangement : public CObject, public CUndoObj {
    DECLARE_SERIAL(CListStaffArrangement)
public:
    CListStaffArrangement();
    explicit CListStaffArrangement(CUndoManager* pUndo);
    ~CListStaffArrangement() override;

    // Inline in the song's record: the count (a word), the first and the last arrangement
    // and then every arrangement in link order.
    void Serialize(CArchive& ar) override;

    // Deletes every arrangement with the same manager.
    void OnUndoableDelete(CUndoManager* pUndo) override;
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    void Append(CUndoManager* pUndo, CStaffArrangement* pArrangement);
    CStaffArrangement* GetFirst() const { return m_pFirst; }
    CStaffArrangement* GetLast() const { return m_pLast; }
    int GetCount() const { return m_nCount; }

    CStaffArrangement* m_pFirst = nullptr;
    CStaffArrangement* m_pLast = nullptr;
    int m_nCount = 0;
};

class CListStaffArrangementUndoSnapshot : public CUndoSnapshot {
public:
    CStaffArrangement* m_pFirst = nullptr;
    CStaffArrangement* m_pLast = nullptr;
    int m_nCount = 0;
};

} // namespace QV
