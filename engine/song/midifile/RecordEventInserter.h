// The record event inserter: turns MIDI messages that arrive in time order (from a MIDI
// file being imported, or from live recording) into the events of one track's stream.
//
// Notes are paired through a pending-note table: a note-on opens its pitch, the matching
// note-off closes it. Of several open note-ons of one pitch, each new one ends the one
// before it a tick earlier, and the last note-off ends the last one. No note gets a
// length of 0.
//
// Controllers with a fine partner (0 to 31 but volume 7 and pan 10, and the parameter
// numbers 99 and 101) keep 14-bit values: the coarse controller stores its value * 128
// and the fine partner that follows adds its 7 bits to that event. Data entry (6 and 38)
// right after a registered or non-registered parameter event goes into its parameter
// value.
//
// The inserter keeps pointers to the events it made; the stream must not be edited by
// anyone else while it is in use.
#pragma once

#include "platform/core/Types.h"

#include <memory>
#include <string>

class CUndoManager;

namespace QV {

class CEvent;
class CEventControlChange;
class CEventLyric;
class CEventNoteOff;
class CEventNoteOn;
class CEventStream;
class CTempoContext;

// The notes that are sounding: for each pitch the open note-on and the number of
// note-ons of that pitch that are still open.
struct CPendingNotes {
    CEventNoteOn* m_pNotes[128];
    int m_nCounts[128];
};

// Zeroes both halves of the table.
void ClearPendingNotes(CPendingNotes* pTable);

class CRecordEventInserter {
public:
    // With bTicksAsTimes, the times given are stored where a time in milliseconds goes
    // (recording in free time); otherwise they are ticks, and notes are stamped with
    // their time in milliseconds over the conductor's tempo map. The stream must belong
    // to a track of a song.
    CRecordEventInserter(CEventStream* pStream, BOOL bTicksAsTimes);
    CRecordEventInserter(const CRecordEventInserter&) = delete;
    CRecordEventInserter& operator=(const CRecordEventInserter&) = delete;
    ~CRecordEventInserter();

    // A packed short message (status in the low byte, then the two data bytes): note-on,
    // note-off, controller, program change and pitch bend; everything else is ignored.
    // The new note-on, or null for every other message.
    CEventNoteOn* AddShortMessage(int tick, DWORD message);

    // The new note-on, or null (a pitch of 128 or more; velocity 0 is a note-off).
    CEventNoteOn* NoteOn(int tick, int pitch, int velocity);
    // The note-off made or moved, or null when the message ended no note.
    CEventNoteOff* NoteOff(int tick, int pitch, int velocity);
    void ControlChange(int tick, int controller, int value);
    void ProgramChange(int tick, int program);
    void PitchBend(int tick, int low7, int high7);
    // The message, beginning with 0xF0.
    void SysEx(int tick, int length, const BYTE* data);
    // The same, taking over the block.
    void AddSysEx(int tick, int length, std::unique_ptr<BYTE[]> data);
    // A tempo event in the conductor; a tempo of 0 (or below) is ignored.
    void Tempo(int tick, int microsecondsPerQuarter);
    void AddTempo(int tick, int microsecondsPerQuarter) { Tempo(tick, microsecondsPerQuarter); }
    // The lyric event that received the text (a new one, or the one already at the tick);
    // null for an empty text. pHint, an event of the stream near the tick, speeds up the
    // search.
    CEventLyric* Lyric(int tick, const char* text, CEvent* pHint);

    // Lyric texts were counted, and fewer than a quarter of them ended with a blank.
    bool HasFewBlankEndings() const;
    int GetBlankEndingCount() const { return m_nBlankEndings; }
    int GetContinuedCount() const { return m_nContinued; }

    // A pointer that the caller keeps to an event of the stream (as a hint for Lyric): the
    // inserter sets it to null when it deletes that event. Null for none.
    void SetAnchorSlot(CEvent** ppAnchor) { m_ppAnchor = ppAnchor; }

    CEventStream* GetEventStream() const { return m_pStream; }
    CPendingNotes* GetPendingNotes() const { return m_pPending.get(); }

private:
    // The time stamped on a note at the tick.
    int NoteTime(int tick);
    // The last controller event of the number at or before the tick, or null.
    CEventControlChange* FindLastController(int controller, int tick);
    void RememberController(CEventControlChange* pEvent);
    void DeleteNote(CUndoManager* pUndo, CEventNoteOn* pNote);

    CEventStream* m_pStream = nullptr;
    CEventStream* m_pConductorStream = nullptr;
    std::unique_ptr<CPendingNotes> m_pPending;
    std::unique_ptr<CTempoContext> m_pTempoContext;
    BOOL m_bTicksAsTimes = FALSE;
    int m_nBlankEndings = 0;
    int m_nContinued = 0;
    // The last controller event of each number that the stream holds (made here or found
    // in the stream once), so that pairing never walks the stream again.
    CEventControlChange* m_pLastController[128] = {};
    bool m_bControllerKnown[128] = {};
    CEvent** m_ppAnchor = nullptr;
};

} // namespace QV
