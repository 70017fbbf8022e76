// What the song model uses of the engraving records: the engraving base with its owner,
// the chain of engravings that show one event, the note engraving, the song's page-text
// list and the engraving run. These are the least forms the events, tracks and song need;
// the engraving records complete them under the same names.
#pragma once

#include "Undo/src/Undo.h"
#include "engine/song/Location.h"
#include "platform/core/Object.h"

namespace QV {

class CConductor;
class CDurevaDC;
class CEngravingFilter;
class CEventOneToManyEngrave;
class CMidiDeviceConfig;
class CNotation;
class CNoteHead;
class CScore;
class CSong;
class CTrack;
class CTrackMeasure;
class CTrackPosition;

class CEngrave : public CObject, public CUndoObj {
    DECLARE_SERIAL(CEngrave)
public:
    // For the archive.
    CEngrave();
    explicit CEngrave(CUndoManager* pUndo);

    // The owner as an object reference.
    void Serialize(CArchive& ar) override;

    virtual void SetNotationObject(CNotation* pNotation);
    virtual CNotation* GetNotationObject() const;
    // Marks the measure it leaves, unlinks it from its owner when asked and deletes it
    // undoably.
    virtual void Delete(CUndoManager* pUndo, bool bRemoveFromOwner);
    // The owner's track measure; the engraving must have an owner.
    virtual CTrackMeasure* GetTrackMeasure() const;
    // Marks the track measure as needing engraving, then records the engraving's state.
    virtual void PrepareChange(CUndoManager* pUndo);
    virtual bool IsNote() const;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
    // Any undo or redo sets the pending re-engraving flag.
    void OnUndoKindChanged(int nKind) override;

    CTrackPosition* GetOwner() const { return m_pOwner; }
    void SetOwner(CUndoManager* pUndo, CTrackPosition* pOwner);
    // Marks the track measure (when there is one) without recording the engraving.
    void SetNeedsEngraving();

    CTrackPosition* m_pOwner = nullptr;
    int m_bPendingEngraving = 0;
};

class CEngraveUndoSnapshot : public CUndoSnapshot {
public:
    CTrackPosition* m_pOwner = nullptr;
};

// One of the engravings of an event; the event holds the head of their chain.
class CEngraveManyToOneEvent : public CEngrave {
    DECLARE_SERIAL(CEngraveManyToOneEvent)
public:
    CEngraveManyToOneEvent();
    // With an event, SetEvent puts the engraving at the head of the event's chain.
    CEngraveManyToOneEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent);

    // The base record, then the event, the next and the previous engraving.
    void Serialize(CArchive& ar) override;

    virtual void SetEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent);
    // Unlinks the engraving from its event first.
    void Delete(CUndoManager* pUndo, bool bRemoveFromOwner) override;
    // Unlinks the engraving from the event's chain. The last engraving of an event,
    // unlinked with bDeleteEventIfLast, deletes the event.
    void DetachFromEvent(CUndoManager* pUndo, bool bDeleteEventIfLast);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CEventOneToManyEngrave* GetEvent() const { return m_pEvent; }
    CEngraveManyToOneEvent* GetNextEngrave() const { return m_pNextEngrave; }
    CEngraveManyToOneEvent* GetPrevEngrave() const { return m_pPrevEngrave; }

    CEventOneToManyEngrave* m_pEvent = nullptr;
    CEngraveManyToOneEvent* m_pNextEngrave = nullptr;
    CEngraveManyToOneEvent* m_pPrevEngrave = nullptr;
};

class CEngraveManyToOneEventUndoSnapshot : public CEngraveUndoSnapshot {
public:
    CEventOneToManyEngrave* m_pEvent = nullptr;
    CEngraveManyToOneEvent* m_pNextEngrave = nullptr;
    CEngraveManyToOneEvent* m_pPrevEngrave = nullptr;
};

// One durevad piece of a note: where it is written and the note head that shows it.
class CEngraveNote : public CEngraveManyToOneEvent {
    DECLARE_SERIAL(CEngraveNote)
public:
    CEngraveNote();
    CEngraveNote(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent, const CLocation& location);

    // The many-to-one record, then the location.
    void Serialize(CArchive& ar) override;

    bool IsNote() const override { return true; }
    void SetNotationObject(CNotation* pNotation) override;
    CNotation* GetNotationObject() const override;

    // Sets the pitch of the note's note-on (recording it) and marks the measure.
    void SetPitch(CUndoManager* pUndo, int nPitch);
    const CLocation& GetLocation() const { return m_location; }
    CNoteHead* GetNoteHead() const { return m_pNoteHead; }
    // The word the note-on's playback passes with its attack.
    DWORD GetPlaybackWord() const { return m_dwPlaybackWord; }

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CLocation m_location;
    CNoteHead* m_pNoteHead = nullptr; // the note head in the current score; not stored
    DWORD m_dwPlaybackWord = 0;       // not stored
};

class CEngraveNoteUndoSnapshot : public CEngraveManyToOneEventUndoSnapshot {
public:
    CLocation m_location;
};

// The song's page texts: an undoable list; its record is the list's.
class CEngravePageTextList : public CUndoableObList {
    DECLARE_SERIAL(CEngravePageTextList)
public:
    CEngravePageTextList() = default;
    explicit CEngravePageTextList(CUndoManager* pUndo) : CUndoableObList(pUndo) {}
};

// The engraving run over a range of measures of one score: answers 0 when the current
// staff arrangement shows no visible staff of a non-conductor track, else 1, and then
// marks every track measure of the song as engraved. *pnLayoutCount receives the count
// of measures the layout must reach.
BOOL EngraveSong(CUndoManager* pUndo, BOOL bLayoutOnly, CScore* pScore, CSong* pSong,
                 CConductor* pConductor, CMidiDeviceConfig* pDeviceConfig, CDurevaDC* pDC,
                 void* pReserved, int* pnLayoutCount, int nFirstMeasure, int nLastMeasure,
                 CEngravingFilter* pFilter);

} // namespace QV
