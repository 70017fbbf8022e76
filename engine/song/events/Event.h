// The base of every event kept in a track, and the base of events shown by a chain of
// engravings.
//
// An event has a time in ticks (480 per quarter note) and lives in at most one event
// stream, linked to its neighbours there (CEventStream keeps the order). Every setter
// records the event's state for undo under the manager it is given (a null manager
// records nothing) and then stores. The classes of the concrete events override the
// virtual operations below; what the base does is noted with each.
//
// Event-list rows: column 1 the track, 2 empty, 3 the location "measure / beat / tick",
// 4 the type, 5 to 10 the class's own labels and values. Display modes: 0 decimal, 1
// hexadecimal, 2 musical units.
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Object.h"
#include "platform/core/Types.h"

#include <atomic>
#include <cstddef>
#include <string>

// A colour, 0x00BBGGRR: the drawing layer's alias, repeated here because the song library
// does not use the drawing layer otherwise.
using COLORREF = DWORD;

namespace QV {

class CEngraveManyToOneEvent;
class CEventListFilter;
class CEventStream;
class CMidiFile;
class CNotation;
class CPlaybackQueue;
class CSong;
class CTrack;

// What a graph of continuous values shows: events of one run-time class and sub-kind
// (the controller number, the pressure kind) and, for key pressure, one pitch.
struct CGraphKind {
    const CRuntimeClass* pClass = nullptr;
    int nSubKind = 0;
    int nPitch = 0;
};

class CEvent;

// The undoable fields of CEvent.
// The time comes last: the event's sent time then takes the struct's tail padding.
struct CEventUndoState {
    CEventStream* m_pStream = nullptr;
    CEvent* m_pNext = nullptr;
    CEvent* m_pPrev = nullptr;
    int m_nTime = 0;
};
using CEventUndoSnapshot = CUndoStateSnapshot<CEventUndoState, CUndoSnapshot>;

class CEvent : public CObject, public CUndoObj, protected CEventUndoState {
    DECLARE_SERIAL(CEvent)
public:
    // For the archive.
    CEvent();
    // Recorded as created in the open transaction of pUndo; not in a stream.
    CEvent(CUndoManager* pUndo, int nTime);
    ~CEvent() override;

    // Events are many and small: every class of event takes its storage from the events'
    // store of small blocks (engine/song/runtime/SmallBlocks.h). Each event is still freed
    // on its own (by its owner or by the undo atom that keeps it).
    static void* operator new(std::size_t nSize);
    static void operator delete(void* p, std::size_t nSize) noexcept;

    void Serialize(CArchive& ar) override;

    // ---- Virtual operations (the base behaviour in brackets).

    // Same class and equal content [false].
    virtual bool IsSameAs(const CEvent* pOther) const;
    // A copy at time + nTickOffset, appended to pStream when one is given [assertion].
    virtual CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const;
    // Takes the event out of its stream and deletes it undoably.
    virtual void Delete(CUndoManager* pUndo);
    virtual void SetDefaultValue(CUndoManager* pUndo);
    virtual int GetTime() const;
    // Events whose value holds until the next one of their kind [false].
    virtual bool IsStateEvent() const;
    virtual bool IsSameStateAs(const CEvent* pOther) const;
    virtual bool IsNote() const;
    // The event has its own row in the event list [true].
    virtual bool IsListedSeparately() const;
    // The text of one column of the event's row; the background colour is set by the
    // classes that colour their rows. False when the column has no text.
    virtual bool GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                             int nCallerWord2, std::string& text, COLORREF* pBackground) const;
    virtual bool HasChoiceList() const;
    virtual bool GetChoiceList(int nColumn, int nDisplayMode, std::string& text) const;
    virtual int GetDisplayOffset(int nColumn, int nDisplayMode) const;
    // Applies an edited cell. False, with a message in error, when the text is refused;
    // the song is then unchanged.
    virtual bool SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, int nDisplayMode,
                                 int nCallerWord, const char* text, std::string& error);
    virtual CNotation* GetNotationObject() const;
    // The stream's track, null without stream.
    virtual CTrack* GetTrack() const;
    // While a whole stream is emptied: forgets the stream and deletes the event undoably;
    // the links are left as they are.
    virtual void RemoveFromStream(CUndoManager* pUndo);
    virtual void DetachEngravings(CUndoManager* pUndo);
    virtual bool IsChasedOnPlay(CPlaybackQueue* pContext) const;
    virtual bool IsInMeasure(int nMeasure) const;
    // Queues the event's playback. pTrack is the track whose play state the context uses.
    virtual void AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                                    int nChannel);
    virtual bool IsNotePairPart() const;
    virtual bool IsInstrumentSoundChange() const;
    // [assertion]
    virtual void WriteMidi(CMidiFile* pFile, int nChannel) const;
    // Earlier time; at equal times, whether the other event follows this one.
    virtual bool IsBefore(const CEvent* pOther) const;
    virtual bool IsNoteOn() const;
    virtual bool IsNoteOff() const;
    virtual bool IsTempo() const;
    virtual bool IsLyric() const;
    virtual bool IsChordName() const;
    virtual bool IsMarker() const;
    virtual bool IsControlChange() const;
    virtual bool IsPassThrough() const;
    virtual bool IsShownByFilter(const CEventListFilter& filter) const;
    // time = time * nNewLength / nOldLength (undoable).
    virtual void StretchTime(CUndoManager* pUndo, int nOldLength, int nNewLength);
    virtual bool MatchesGraphKind(const CGraphKind& kind) const;

    // ---- Undo
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
    // Tells the application that the event came back (kinds 1 and 5) or went (2, 4, 6).
    void OnUndoKindChanged(int nKind) override;

    // ---- Time and position
    // Stores the time; with bReorder the event moves when a neighbour no longer brackets
    // the new time.
    void SetTime(CUndoManager* pUndo, int nNewTime, bool bReorder);
    void Reposition(CUndoManager* pUndo, int nNewTime);
    // Always takes the event out and inserts it again, starting at pHint.
    void RepositionNear(CUndoManager* pUndo, int nNewTime, CEvent* pHint);
    // The nearest later (earlier) event of the class or a class derived from it.
    CEvent* FindNextEventOfClass(const CRuntimeClass* pClass) const;
    CEvent* FindPrevEventOfClass(const CRuntimeClass* pClass) const;

    CEventStream* GetStream() const { return m_pStream; }
    CEvent* GetNext() const { return m_pNext; }
    CEvent* GetPrev() const { return m_pPrev; }
    // A note-on or a note-off: the events that follow every other event of their tick.
    bool IsNoteOnOrOff() const { return IsNoteOn() || IsNoteOff(); }

    // The system time (timeGetTime) at which playback last sent the event's message, 0
    // before. The timer thread writes it while windows read it, so both go atomically.
    DWORD GetSentTime() const {
        return std::atomic_ref<DWORD>(const_cast<DWORD&>(m_dwSentTime)).load();
    }
    void SetSentTime(DWORD dwTime) { std::atomic_ref<DWORD>(m_dwSentTime).store(dwTime); }

protected:
    friend class CEventStream;

    // Reads a location text of the event list into a song tick; refuses locations at or
    // past the song's end with a message.
    bool ParseListLocation(const CSong* pSong, const char* text, int& nTicks,
                           std::string& error) const;
    // The common edits of columns 3 (location) and 4 (type).
    bool SetBaseFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, const char* text,
                             std::string& error);

    alignas(std::atomic_ref<DWORD>::required_alignment) DWORD m_dwSentTime = 0;
};

// The undoable fields of CEventOneToManyEngrave.
struct CEventOneToManyEngraveUndoState {
    CEngraveManyToOneEvent* m_pFirstEngrave = nullptr;
};
using CEventOneToManyEngraveUndoSnapshot =
    CUndoStateSnapshot<CEventOneToManyEngraveUndoState, CEventUndoSnapshot>;

// An event shown by a chain of engravings (a note split into tied pieces has one note
// engraving per piece). The event holds the head of the chain; each engraving links back
// to the event and to its neighbours in the chain.
class CEventOneToManyEngrave : public CEvent, protected CEventOneToManyEngraveUndoState {
    DECLARE_SERIAL(CEventOneToManyEngrave)
public:
    CEventOneToManyEngrave();
    // With an engraving that belongs to no event yet, that engraving becomes the chain.
    CEventOneToManyEngrave(CUndoManager* pUndo, int nTime, CEngraveManyToOneEvent* pEngrave);

    void Serialize(CArchive& ar) override;

    // Deletes every engraving of the chain first.
    void Delete(CUndoManager* pUndo) override;
    // Unlinks every engraving of the chain; the chain becomes empty.
    void DetachEngravings(CUndoManager* pUndo) override;
    bool IsNotePairPart() const override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CEngraveManyToOneEvent* GetFirstEngrave() const { return m_pFirstEngrave; }
    // Stores the head of the chain, recording the event's state first.
    void SetFirstEngrave(CUndoManager* pUndo, CEngraveManyToOneEvent* pEngrave);
};

} // namespace QV
