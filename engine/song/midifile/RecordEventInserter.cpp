// The record event inserter.
#include "engine/song/midifile/RecordEventInserter.h"

#include "engine/song/measures/Conductr.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/EventPitchBend.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntlyrc.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/EventParameterNumber.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/events/EventSysEx.h"
#include "engine/song/Song.h"
#include "engine/song/midifile/TMPOCNTX.h"
#include "engine/song/tracks/Track.h"

#include <climits>
#include <cstring>

namespace QV {

namespace {

// Size of the pending note tables; NoteOn and NoteOff check the pitch against it before they
// index.
constexpr int kPitchCount = 128;
// Given to a note that a new note-on of the same pitch cuts short, while kReleaseVelocity goes to
// a note ended by its own note-off.
constexpr int kOverlapReleaseVelocity = 96;
constexpr int kReleaseVelocity = 64;

constexpr int kDataEntry = 6;
constexpr int kDataEntryFine = 38;
constexpr int kVolume = 7;
constexpr int kControllerPan = 10;
constexpr int kNrpn = 99;
constexpr int kNrpnFine = 98;
constexpr int kRpn = 101;
constexpr int kRpnFine = 100;

// A coarse controller whose fine partner adds the low 7 bits.
bool IsCoarseWithPartner(int c) {
    // Data entry (6) lies in 0..31 and so counts as coarse when no parameter number takes it.
    // Volume and pan are left out because their values are stored unscaled, as 0..127.
    return (c >= 0 && c <= 31 && c != kVolume && c != kControllerPan) || c == kNrpn || c == kRpn;
}

// The coarse controller of a fine partner, or -1. The partners of volume and pan answer
// their coarse number too; the caller drops them.
int CoarseOfFine(int c) {
    // 33 gives 1, while 39 and 42 give 7 and 10, the volume and pan numbers that the caller must
    // filter.
    if (c >= 32 && c <= 63) {
        return c - 32;
    }
    if (c == kNrpnFine) {
        return kNrpn;
    }
    if (c == kRpnFine) {
        return kRpn;
    }
    return -1;
}

// Null goes through as null, so the result of a stream or controller lookup can be passed in
// unchecked.
CEventRPNorNRPN* AsParameterEvent(CEvent* pEvent) {
    if (pEvent != nullptr && pEvent->IsKindOf(RUNTIME_CLASS(CEventRPNorNRPN))) {
        return static_cast<CEventRPNorNRPN*>(pEvent);
    }
    return nullptr;
}

} // namespace

// Zeroes raw memory, so CPendingNotes must stay a plain struct of counts and pointers. The notes
// pointed to are not deleted.
void ClearPendingNotes(CPendingNotes* pTable) {
    if (pTable != nullptr) {
        std::memset(pTable, 0, sizeof *pTable);
    }
}

// The stream must already belong to a track with a conductor: the tempo context is built from that
// conductor, and tempo events go to the conductor's stream instead of pStream.
CRecordEventInserter::CRecordEventInserter(CEventStream* pStream, BOOL bTicksAsTimes)
    : m_pStream(pStream), m_pPending(new CPendingNotes), m_bTicksAsTimes(bTicksAsTimes) {
    QV_ASSERT(pStream != nullptr && pStream->GetTrack() != nullptr);
    ClearPendingNotes(m_pPending.get());
    CConductor* pConductor = pStream->GetTrack()->GetConductor();
    QV_ASSERT(pConductor != nullptr);
    m_pTempoContext = std::make_unique<CTempoContext>(pConductor);
    m_pConductorStream = pConductor->GetEventStream();
}

CRecordEventInserter::~CRecordEventInserter() {
    ClearPendingNotes(m_pPending.get());
}

namespace {

// A track without a song gives a null manager, and the edits then run without undo history.
CUndoManager* UndoOf(const CEventStream* pStream) {
    CSong* pSong = pStream->GetTrack()->GetSong();
    return pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
}

} // namespace

// With m_bTicksAsTimes set, the incoming tick values already are milliseconds and need no tempo
// conversion.
int CRecordEventInserter::NoteTime(int tick) {
    return m_bTicksAsTimes ? tick : m_pTempoContext->TicksToMilliseconds(tick);
}

// The status is in the low byte and the data bytes follow: 0x643C90 is a note-on of pitch 60 with
// velocity 100. The channel nibble is ignored, and so are pressure and system messages. The result
// is null unless a new note was inserted.
CEventNoteOn* CRecordEventInserter::AddShortMessage(int tick, DWORD message) {
    const int status = static_cast<int>(message & 0xFF);
    const int data1 = static_cast<int>((message >> 8) & 0x7F);
    const int data2 = static_cast<int>((message >> 16) & 0x7F);
    switch (status & 0xF0) {
    case 0x80:
        NoteOff(tick, data1, data2);
        return nullptr;
    case 0x90:
        return NoteOn(tick, data1, data2);
    case 0xB0:
        ControlChange(tick, data1, data2);
        return nullptr;
    case 0xC0:
        ProgramChange(tick, data1);
        return nullptr;
    case 0xE0:
        PitchBend(tick, data1, data2);
        return nullptr;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------- notes

CEventNoteOn* CRecordEventInserter::NoteOn(int tick, int pitch, int velocity) {
    if (pitch < 0 || pitch >= kPitchCount) {
        return nullptr;
    }
    if (velocity == 0) {
        NoteOff(tick, pitch, kReleaseVelocity);
        return nullptr;
    }
    CUndoManager* pUndo = UndoOf(m_pStream);
    const int nTime = NoteTime(tick);
    CPendingNotes& table = *m_pPending;

    // Counted before the overlap test, so a count above 1 means that an earlier note-on of this
    // pitch still lacks its note-off.
    ++table.m_nCounts[pitch];
    CEventNoteOn* pOpen = table.m_pNotes[pitch];
    if (table.m_nCounts[pitch] > 1 && pOpen != nullptr) {
        // A note of this pitch still sounds: it ends just before the new one, or goes
        // when it would be shorter than two ticks.
        if (static_cast<LONGLONG>(pOpen->GetTime()) < static_cast<LONGLONG>(tick) - 1) {
            // With an open note at 100, a new one at 102 ends it at 101, whereas a new one at 101
            // or earlier deletes it. The comparison is done in 64 bits so that tick - 1 cannot
            // overflow there.
            const int nEnd = tick - 1 < 0 ? 0 : tick - 1;
            if (pOpen->GetNoteOff() != nullptr) {
                pOpen->SetReleaseTime(pUndo, nEnd, true);
            } else {
                new CEventNoteOff(pUndo, pOpen, m_pStream, nEnd, true, kOverlapReleaseVelocity);
            }
            // One millisecond before the new note's start; the test keeps the subtraction from
            // overflowing at INT_MIN.
            pOpen->SetTimeMs(nTime > INT_MIN ? nTime - 1 : nTime);
        } else {
            DeleteNote(pUndo, pOpen);
            table.m_pNotes[pitch] = nullptr;
            // The deleted note no longer waits for a note-off, so the next one ends the new note.
            // A note that was merely shortened keeps its count: after two note-ons, the first
            // note-off just lowers 2 to 1.
            --table.m_nCounts[pitch];
        }
    }

    auto* pNoteOn = new CEventNoteOn(pUndo, m_pStream, nullptr, m_pStream->GetTrack(), pitch, tick,
                                     velocity, true);
    pNoteOn->SetWorkStartMs(nTime);
    // The table holds the newest note-on of a pitch, and that is the one the final note-off ends.
    table.m_pNotes[pitch] = pNoteOn;
    return pNoteOn;
}

// The velocity is ignored in favour of kReleaseVelocity. A note that starts and ends at 480 is
// given the end 481. The result is null when no note was ended.
CEventNoteOff* CRecordEventInserter::NoteOff(int tick, int pitch, int /*velocity*/) {
    if (pitch < 0 || pitch >= kPitchCount) {
        return nullptr;
    }
    CPendingNotes& table = *m_pPending;
    if (table.m_nCounts[pitch] < 1) {
        return nullptr; // a stray note-off
    }
    if (--table.m_nCounts[pitch] > 0) {
        return nullptr; // the last note-off ends the last of several note-ons
    }
    // The slot is emptied before the note may be deleted below, so the table cannot keep a pointer
    // to a deleted note.
    CEventNoteOn* pOpen = table.m_pNotes[pitch];
    table.m_pNotes[pitch] = nullptr;
    table.m_nCounts[pitch] = 0;
    if (pOpen == nullptr) {
        return nullptr;
    }
    CUndoManager* pUndo = UndoOf(m_pStream);
    // A note-off earlier than its note-on would give a negative length, so the note is removed.
    if (pOpen->GetTime() > tick) {
        DeleteNote(pUndo, pOpen);
        return nullptr;
    }
    // No note has a length of 0.
    const int nEnd = pOpen->GetTime() == tick && tick < INT_MAX ? tick + 1 : tick;
    if (pOpen->GetNoteOff() != nullptr) {
        pOpen->SetReleaseTime(pUndo, nEnd, true);
        return pOpen->GetNoteOff();
    }
    return new CEventNoteOff(pUndo, pOpen, m_pStream, nEnd, true, kReleaseVelocity);
}

// Without undo history the note is freed at once: the caller's anchor must not outlive it.
void CRecordEventInserter::DeleteNote(CUndoManager* pUndo, CEventNoteOn* pNote) {
    if (m_ppAnchor != nullptr && *m_ppAnchor == pNote) {
        *m_ppAnchor = nullptr;
    }
    pNote->Delete(pUndo);
}

// ---------------------------------------------------------------- controllers

void CRecordEventInserter::RememberController(CEventControlChange* pEvent) {
    const int c = pEvent->GetController() & 0x7F;
    m_pLastController[c] = pEvent;
    m_bControllerKnown[c] = true;
}

// The first request for a number walks back from the stream's end, and a failed search is
// remembered too. Later requests look at the remembered event alone and answer null if it lies
// after the tick, so messages are expected in rising time order.
CEventControlChange* CRecordEventInserter::FindLastController(int controller, int tick) {
    controller &= 0x7F;
    if (!m_bControllerKnown[controller]) {
        // Only once per number: events that were in the stream before the inserter.
        CEventControlChange* pFound = nullptr;
        for (CEvent* p = m_pStream->GetLast(); p != nullptr; p = p->GetPrev()) {
            if (p->GetTime() <= tick && p->IsControlChange() &&
                static_cast<CEventControlChange*>(p)->GetController() == controller) {
                pFound = static_cast<CEventControlChange*>(p);
                break;
            }
        }
        m_pLastController[controller] = pFound;
        m_bControllerKnown[controller] = true;
    }
    CEventControlChange* pEvent = m_pLastController[controller];
    return pEvent != nullptr && pEvent->GetTime() <= tick ? pEvent : nullptr;
}

// Joins 7-bit halves into one 14-bit value: controller 1 with value 64 is stored as 8192, and
// controller 33 with value 5 then raises that same event to 8197.
void CRecordEventInserter::ControlChange(int tick, int controller, int value) {
    const int c = controller & 0x7F;
    const int v = value & 0x7F;
    CUndoManager* pUndo = UndoOf(m_pStream);

    // Data entry right after a parameter number goes into its value.
    if (c == kDataEntry || c == kDataEntryFine) {
        // Applies only while the parameter event is the last in the stream. From a value of 0,
        // coarse entry 2 gives 256 and fine entry 5 then makes 261. Otherwise data entry is
        // handled below like other controllers.
        if (CEventRPNorNRPN* pParameter = AsParameterEvent(m_pStream->GetLast())) {
            const int nAdd = c == kDataEntry ? v * 128 : v;
            pParameter->SetParameterValue(pUndo, pParameter->GetParameterValue() + nAdd);
            return;
        }
    }

    int nStored = v;
    if (IsCoarseWithPartner(c)) {
        nStored = v * 128;
    } else if (const int coarse = CoarseOfFine(c); coarse >= 0) {
        if (coarse == kVolume || coarse == kControllerPan) {
            return; // volume and pan are 7-bit controllers
        }
        CEventControlChange* pCoarse = FindLastController(coarse, tick);
        // A fine value without a coarse event at or before the tick has nothing to refine and is
        // dropped.
        if (pCoarse == nullptr) {
            return;
        }
        CEventRPNorNRPN* pParameter = AsParameterEvent(pCoarse);
        // The mask keeps the upper seven of 14 bits: after parameter 136 (128 + 8), a further fine
        // value of 9 gives 128 + 9 = 137, in a new event with parameter value 0.
        if (pParameter != nullptr && !pParameter->IsPending()) {
            // The parameter already has its low half: a new parameter number.
            auto* pNew =
                new CEventRPNorNRPN(pUndo, m_pStream, tick, coarse,
                                    (pParameter->GetParameter() & 0x3F80) + v, 0, false, true);
            RememberController(pNew);
            return;
        }
        // The coarse event is changed where it stands, at its own time. Clearing the pending flag
        // records that the low half has arrived, so the next fine value starts a new event.
        pCoarse->SetValue(pUndo, pCoarse->GetValue() + v);
        if (pParameter != nullptr) {
            pParameter->SetPending(false);
        }
        return;
    }

    CEventControlChange* pEvent = nullptr;
    if (c == kNrpn || c == kRpn) {
        // Created as pending, since its low half is still to come.
        pEvent = new CEventRPNorNRPN(pUndo, m_pStream, tick, c, nStored, 0, true, true);
    } else {
        pEvent = new CEventControlChange(pUndo, m_pStream, tick, c, nStored, true);
    }
    RememberController(pEvent);
}

// ---------------------------------------------------------------- other messages

void CRecordEventInserter::ProgramChange(int tick, int program) {
    new CEventProgramChange(UndoOf(m_pStream), m_pStream, tick, program & 0x7F, true);
}

void CRecordEventInserter::PitchBend(int tick, int low7, int high7) {
    new CEventPitchBend(UndoOf(m_pStream), m_pStream, tick, low7 & 0x7F, high7 & 0x7F, true);
}

void CRecordEventInserter::SysEx(int tick, int length, const BYTE* data) {
    // An empty message is accepted even with null data; a negative length, or null data with a
    // positive length, is dropped silently.
    if (length < 0 || (length > 0 && data == nullptr)) {
        return;
    }
    new CEventSysEx(UndoOf(m_pStream), m_pStream, tick, data, length, true);
}

// Takes over the buffer, which is freed when the call ends, so nothing may keep the raw pointer
// lent to SysEx.
void CRecordEventInserter::AddSysEx(int tick, int length, std::unique_ptr<BYTE[]> data) {
    SysEx(tick, length, data.get());
}

// Works on the conductor's stream. The context is consulted for this time before it receives the
// new event; keep that order, because NoteTime converts through the same context.
void CRecordEventInserter::Tempo(int tick, int microsecondsPerQuarter) {
    if (microsecondsPerQuarter <= 0 || m_pConductorStream == nullptr) {
        return;
    }
    int nTick = tick;
    if (m_bTicksAsTimes) {
        nTick = m_pTempoContext->MillisecondsToTicks(tick);
    } else {
        m_pTempoContext->TicksToTime(tick);
    }
    auto* pTempo =
        new CEventTempo(UndoOf(m_pStream), m_pConductorStream, nTick, microsecondsPerQuarter, true);
    m_pTempoContext->SetNextTempoEvent(pTempo);
}

// ---------------------------------------------------------------- lyrics

namespace {

// Meant for line breaks only, as any character other than a carriage return yields a slash.
char LineEndMark(char c) {
    return c == '\r' ? '\\' : '/';
}

bool IsLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// The lyric event exactly at the tick, searched around the hint.
CEventLyric* FindLyricAt(CEventStream* pStream, int tick, CEvent* pHint) {
    // A hint from another stream is ignored, and the search starts at the end.
    CEvent* p = pHint != nullptr && pHint->GetStream() == pStream ? pHint : pStream->GetLast();
    while (p != nullptr && p->GetTime() > tick) {
        p = p->GetPrev();
    }
    // Moves on to the last event at or before the tick, so the backward loop below sees every
    // event that shares the tick.
    while (p != nullptr && p->GetNext() != nullptr && p->GetNext()->GetTime() <= tick) {
        p = p->GetNext();
    }
    for (CEvent* q = p; q != nullptr && q->GetTime() == tick; q = q->GetPrev()) {
        if (q->IsLyric()) {
            return static_cast<CEventLyric*>(q);
        }
    }
    return nullptr;
}

} // namespace

// The ending decides the stored form: "la " becomes "la", "la" becomes "la-", and "la" with a
// carriage return and a line feed becomes "la\/". Null or empty text adds nothing.
CEventLyric* CRecordEventInserter::Lyric(int tick, const char* text, CEvent* pHint) {
    if (text == nullptr || *text == '\0') {
        return nullptr;
    }
    std::string syllable(text);
    const size_t n = syllable.size();
    const char last = syllable[n - 1];
    if (IsLineBreak(last)) {
        // Line and paragraph ends.
        syllable[n - 1] = LineEndMark(last);
        if (n >= 2 && IsLineBreak(syllable[n - 2])) {
            syllable[n - 2] = LineEndMark(syllable[n - 2]);
        }
    } else if (last == ' ') {
        // For text of nothing but spaces the search yields npos, which plus 1 wraps to 0, so the
        // whole string is erased.
        syllable.erase(syllable.find_last_not_of(' ') + 1);
        ++m_nBlankEndings;
    } else {
        syllable += '-';
        ++m_nContinued;
    }

    CUndoManager* pUndo = UndoOf(m_pStream);
    // One lyric event per tick: further text for the same tick is appended to it.
    if (CEventLyric* pExisting = FindLyricAt(m_pStream, tick, pHint)) {
        pExisting->SetText(pUndo, pExisting->GetText() + syllable);
        return pExisting;
    }
    return new CEventLyric(pUndo, m_pStream, tick, syllable, true);
}

// Texts ending in a line break are not counted. One blank ending in five is 20 percent and answers
// true, one in four is 25 and answers false. With nothing counted the answer is false, which also
// avoids dividing by zero.
bool CRecordEventInserter::HasFewBlankEndings() const {
    const int nCounted = m_nBlankEndings + m_nContinued;
    return nCounted > 0 && m_nBlankEndings * 100 / nCounted < 25;
}

} // namespace QV
