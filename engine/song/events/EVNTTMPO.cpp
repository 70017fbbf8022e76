/*
 * Stores tempo as microseconds per quarter note and shows and edits it as quarter notes per
 * minute. The two are reciprocal, so each conversion divides 60000000 by the other value, and
 * whole-number division drops the fraction. Edits from the event list, the continuous value and
 * the tempo factor all go through SetMicroseconds, which records undo state first. The stored
 * value must stay at least 1, because GetValue divides by it.
 */
#include "engine/song/events/EVNTTMPO.h"

#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/EventListFilter.h"
#include "engine/song/events/EventFormat.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/midifile/MidiFile.h"
#include "engine/song/Song.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace QV {

namespace {

constexpr int kMicrosecondsPerMinute = 60000000;

// Microseconds kept within 1 .. INT_MAX: a tempo of 0 microseconds has no value.
int ClampMicroseconds(double v) {
    // Written as a negation so that a NaN, which fails every comparison, also ends up as 1.
    if (!(v >= 1.0)) {
        return 1;
    }
    // The upper bound is tested before the cast, since converting a double outside the range of
    // int is undefined.
    return v >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

} // namespace

IMPLEMENT_SERIAL(CEventTempo, CEventContinuous, 513 | VERSIONABLE_SCHEMA)

CEventTempo::CEventTempo(CUndoManager* pUndo, CEventStream* pStream, int nTime, int nMicroseconds,
                         bool bAppend)
    : CEventContinuous(pUndo, nTime), CEventTempoUndoState{.m_nTempo = nMicroseconds} {
    QV_ASSERT(nMicroseconds >= 1);
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventTempo::Serialize(CArchive& ar) {
    CEventContinuous::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<std::int32_t>(m_nTempo);
    } else {
        std::int32_t n = 0;
        ar >> n;
        // A stored tempo of 0 or less cannot be a tempo; it reads as the shortest one.
        m_nTempo = n >= 1 ? n : 1;
    }
}

bool CEventTempo::IsSameAs(const CEvent* pOther) const {
    // Requires the exact class and equal microseconds; two tempos can show the same whole number
    // per minute and still differ here.
    return pOther->IsExactly(GetRuntimeClass()) &&
           static_cast<const CEventTempo*>(pOther)->m_nTempo == m_nTempo;
}

CEvent* CEventTempo::Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const {
    return new CEventTempo(pUndo, pStream, m_nTime + nTickOffset, m_nTempo, true);
}

void CEventTempo::SetDefaultValue(CUndoManager* pUndo) {
    SetMicroseconds(pUndo, 1000000);
}

bool CEventTempo::IsSameStateAs(const CEvent* pOther) const {
    return pOther->IsTempo();
}

bool CEventTempo::GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                              int nCallerWord2, std::string& text, COLORREF* pBackground) const {
    switch (nColumn) {
    case 4:
        text = "Tempo";
        return true;
    case 5:
        text = "qtr notes per minute ";
        return true;
    case 6:
        text = FormatText("%i", GetValue());
        return true;
    default:
        return CEventContinuous::GetListText(nColumn, bHighlight, nDisplayMode, nCallerWord1,
                                             nCallerWord2, text, pBackground);
    }
}

bool CEventTempo::SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, int nDisplayMode,
                                  int nCallerWord, const char* text, std::string& error) {
    if (nColumn != 6) {
        return CEvent::SetFromListText(pSong, pUndo, nColumn, nDisplayMode, nCallerWord, text,
                                       error);
    }
    int nBpm = 0;
    // Above 60000000 per minute a quarter note would last less than a microsecond.
    if (!ScanListNumber(text, false, nBpm) || nBpm < 1 || nBpm > kMicrosecondsPerMinute) {
        error = "Expecting tempo value (qtr notes per minuteond) > 0.";
        return false;
    }
    if (pSong == nullptr) {
        return false;
    }
    pSong->BeginTransaction("Set Tempo", 0);
    // Entering 120 stores 500000. The range check above keeps the result between 1 and 60000000.
    SetMicroseconds(pUndo, kMicrosecondsPerMinute / nBpm);
    pSong->EndTransaction(0, TRUE);
    return true;
}

void CEventTempo::WriteMidi(CMidiFile* pFile, int) const {
    // A MIDI tempo event also counts microseconds per quarter note, so the value needs no
    // conversion.
    pFile->WriteTempo(m_nTime, m_nTempo);
}

bool CEventTempo::IsShownByFilter(const CEventListFilter& filter) const {
    return filter.Get(CEventListFilter::kTempo);
}

void CEventTempo::StretchTime(CUndoManager* pUndo, int nOldLength, int nNewLength) {
    QV_ASSERT(nOldLength != 0 && nNewLength != 0);
    CEventContinuous::StretchTime(pUndo, nOldLength, nNewLength);
    // Stretching 480 ticks to 960 turns 500000 into 250000: twice the ticks at half the time each.
    // The product is formed in 64 bits because 500000 times a length of 5000 already exceeds an
    // int.
    const std::int64_t n = static_cast<std::int64_t>(m_nTempo) * nOldLength / nNewLength;
    m_nTempo = static_cast<int>(std::clamp<std::int64_t>(n, 1, INT_MAX));
}

void CEventTempo::GetTypeText(std::string& text) const {
    text = "Tempo";
}

void CEventTempo::SetValue(CUndoManager* pUndo, int nValue) {
    QV_ASSERT(nValue >= 1);
    // Values above 60000000 divide to 0 and are raised to 1. A value of 0 must be rejected
    // beforehand, for example with ValidateContinuousEventValue.
    SetMicroseconds(pUndo, std::max(kMicrosecondsPerMinute / nValue, 1));
}

bool CEventTempo::ValidateContinuousEventValue(int nValue, std::string& error) const {
    if (nValue > 0) {
        return true;
    }
    error = "Tempo value must be more than 0 (qtr notes per minuteond).";
    return false;
}

int CEventTempo::GetValue() const {
    // Rounds down, so a value may not read back exactly: 11000 per minute is stored as 5454
    // microseconds and reads as 11001. Anything slower than 60000000 microseconds reads as 0.
    return kMicrosecondsPerMinute / m_nTempo;
}

IMPLEMENT_UNDO_STATE(CEventTempo, CEventContinuous, CEventTempoUndoSnapshot)

void CEventTempo::SetMicroseconds(CUndoManager* pUndo, int nMicroseconds) {
    QV_ASSERT(nMicroseconds >= 1);
    SaveUndoState(pUndo);
    m_nTempo = nMicroseconds;
}

// A factor above 1 speeds the song up: with 1.25, 500000 becomes 400000, that is 120 per minute
// becomes 150. Results outside the int range are clamped, and the factor must not be 0.
void ApplyTempoFactor(CUndoManager* pUndo, CConductor* pConductor, double factor) {
    QV_ASSERT(pConductor != nullptr && factor > 0.0);
    CEventStream* pStream = pConductor->GetEventStream();
    bool bFound = false;
    for (CEvent* p = pStream->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (!p->IsTempo()) {
            continue;
        }
        bFound = true;
        // The cast relies on IsTempo being true only for CEventTempo objects.
        auto* pTempo = static_cast<CEventTempo*>(p);
        pTempo->SetMicroseconds(pUndo, ClampMicroseconds(pTempo->GetMicroseconds() / factor));
    }
    if (!bFound && factor != 1.0) {
        // Without tempo events the base is 500000, so a factor of 2 creates one of 250000. The
        // constructor inserts the event into the stream, which is why the pointer is not kept.
        new CEventTempo(pUndo, pStream, 0, ClampMicroseconds(500000 / factor), false);
    }
}

} // namespace QV
