// Note events: a note is a note-on at its attack and a note-off at its release, linked to
// each other. The note-off's constructor pairs the two (or PairWith, right after copying);
// nothing else links notes. The note-off's time is at or after the note-on's.
#pragma once

#include "engine/song/events/Event.h"

#include <cstddef>

namespace QV {

class CEngraveNote;
class CEventNoteOff;
class CWorkNote;

// The undoable fields of CEventNoteOn.
// The pointers first, so that the two bytes leave no hole (songs hold millions of notes).
struct CEventNoteOnUndoState {
    CTrack* m_pTrack = nullptr;
    CEventNoteOff* m_pNoteOff = nullptr;
    BYTE m_nPitch = 60;
    BYTE m_nVelocity = 64;
};
using CEventNoteOnUndoSnapshot =
    CUndoStateSnapshot<CEventNoteOnUndoState, CEventOneToManyEngraveUndoSnapshot>;

class CEventNoteOn : public CEventOneToManyEngrave, protected CEventNoteOnUndoState {
    DECLARE_SERIAL(CEventNoteOn)
public:
    CEventNoteOn();
    // Inserted into the stream when one is given.
    CEventNoteOn(CUndoManager* pUndo, CEventStream* pStream, CEngraveManyToOneEvent* pEngrave,
                 CTrack* pTrack, int nPitch, int nTime, int nVelocity, bool bAppend);
    ~CEventNoteOn() override;

    void Serialize(CArchive& ar) override;

    // Another note-on of the same pitch.
    bool IsSameAs(const CEvent* pOther) const override;
    // Pitch and velocity at time + offset, on the destination stream's track, unpaired and
    // without engraving; a drum track on a percussion staff gives it its display pitch.
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    // Deletes the note-off first.
    void Delete(CUndoManager* pUndo) override;
    bool IsNote() const override { return true; }
    bool IsNoteOn() const override { return true; }
    bool IsListedSeparately() const override { return true; }
    CTrack* GetTrack() const override { return m_pTrack; }
    void RemoveFromStream(CUndoManager* pUndo) override;
    // The note head of the note engraving, null when not engraved.
    CNotation* GetNotationObject() const override;
    bool IsInMeasure(int nMeasure) const override;
    void AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                            int nChannel) override;
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    bool IsShownByFilter(const CEventListFilter& filter) const override;
    bool GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                     int nCallerWord2, std::string& text, COLORREF* pBackground) const override;
    bool SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, int nDisplayMode,
                         int nCallerWord, const char* text, std::string& error) override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int GetPitch() const { return m_nPitch; }
    int GetVelocity() const { return m_nVelocity; }
    CEventNoteOff* GetNoteOff() const { return m_pNoteOff; }
    // The note engraving at the head of the chain (asserted to be one).
    CEngraveNote* GetEngraveNote() const;
    CWorkNote* GetWorkNote();
    // Frees the work note, when there is one: a transcription that is done with the times.
    void DeleteWorkNote();
    int GetWorkStartMs();
    void SetWorkStartMs(int nMs);
    int GetWorkEndMs();
    void SetTimeMs(int nMs);

    void SetPitch(CUndoManager* pUndo, int nPitch);
    void SetVelocity(CUndoManager* pUndo, int nVelocity);
    void SetStartTime(CUndoManager* pUndo, int nTick, bool bReposition);
    void SetReleaseTime(CUndoManager* pUndo, int nTick, bool bReorder);
    // The note-off's time, or time + 1 when unpaired.
    int GetReleaseTime() const;
    // The note-off's time; the note-off must exist.
    int GetNoteOffTime() const;
    int GetDuration() const;
    int GetDurationOrZero() const;
    void SetReleaseVelocity(CUndoManager* pUndo, int nVelocity);
    // 64 when unpaired.
    int GetReleaseVelocity() const;
    // Links the two events, without undo records.
    void PairWith(CEventNoteOff* pNoteOff);

protected:
    friend class CEventNoteOff;
    friend class CWorkNote;

    CWorkNote* m_pWorkNote = nullptr;
};

// The undoable fields of CEventNoteOff.
struct CEventNoteOffUndoState {
    CEventNoteOn* m_pNoteOn = nullptr;
    BYTE m_nVelocity = 64;
};
using CEventNoteOffUndoSnapshot = CUndoStateSnapshot<CEventNoteOffUndoState, CEventUndoSnapshot>;

class CEventNoteOff : public CEvent, protected CEventNoteOffUndoState {
    DECLARE_SERIAL(CEventNoteOff)
public:
    CEventNoteOff();
    // Pairs itself with the note-on (without recording the note-on) and is inserted.
    CEventNoteOff(CUndoManager* pUndo, CEventNoteOn* pNoteOn, CEventStream* pStream, int nTime,
                  bool bAppend, int nVelocity);

    void Serialize(CArchive& ar) override;

    // Another paired note-off whose note-on is the same as this one's.
    bool IsSameAs(const CEvent* pOther) const override;
    // A note-off deleted on its own first leaves its note-on (recording it), which is then
    // unpaired.
    void Delete(CUndoManager* pUndo) override;
    // At time + offset with the same velocity, unpaired.
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    bool IsNote() const override { return true; }
    bool IsNoteOff() const override { return true; }
    // Shown in its note-on's row.
    bool IsListedSeparately() const override { return false; }
    bool IsNotePairPart() const override { return true; }
    void AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                            int nChannel) override;
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    bool IsShownByFilter(const CEventListFilter& filter) const override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CEventNoteOn* GetNoteOn() const { return m_pNoteOn; }
    int GetVelocity() const { return m_nVelocity; }
    void SetVelocity(CUndoManager* pUndo, int nVelocity);
    // Queues the release (also for the note-on's playback): of two overlapping notes of
    // one pitch only the later release is queued.
    void QueueRelease(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext, int nChannel);

protected:
    friend class CEventNoteOn;
};

// Working times of a note for transcription and recording, in milliseconds; never stored
// and never undone.
class CWorkNote : public CObject {
    DECLARE_DYNAMIC(CWorkNote)
public:
    explicit CWorkNote(CEventNoteOn* pNoteOn);
    ~CWorkNote() override;

    // From the work notes' store of small blocks (engine/song/runtime/SmallBlocks.h): once
    // a transcription has freed its work notes, their blocks go back.
    static void* operator new(std::size_t nSize);
    static void operator delete(void* p, std::size_t nSize) noexcept;

    CEventNoteOn* m_pNoteOn;
    int m_nFirstMs = 0;
    int m_nSecondMs = 0;
};

} // namespace QV
