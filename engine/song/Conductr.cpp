/*
 * Turns song positions into ticks and back by way of the conductor's measure array, and keeps that
 * array and the event stream under undo. The conversions reach the array through
 * GetConductorMeasures, which insists on the conductor's own array type, so a track must hold one
 * before they are called. Text input runs from ParseLocation to MeasureBeatTickToLocation; text
 * output runs from FormatLocation to LocationToMeasureBeatTick. Stored locations use a measure
 * index from 0, while the displayed measure number adds the song's first measure number. The
 * layout methods walk the same measures to set, clear or test their marks.
 */
#include "engine/song/Conductr.h"

#include "engine/song/Cndrmeas.h"
#include "engine/song/Engine.h"
#include "engine/song/Event.h"
#include "engine/song/Evntstrm.h"
#include "engine/song/Song.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace QV {

IMPLEMENT_SERIAL(CConductor, CTrack, 513 | VERSIONABLE_SCHEMA)

CConductor::CConductor() {
    m_bMuted = 1;
}

// While the CTrack constructor runs, a virtual call cannot reach CConductor, so an array made
// there would not come from this class's CreateMeasureArray. Such an array is dropped here and
// replaced with a conductor array, which GetConductorMeasures asserts.
CConductor::CConductor(CUndoManager* pUndo, CTrackList* pTrackList)
    : CTrack(pUndo, pTrackList, false) {
    m_bKeySignatureFromFile = 0;
    m_bMuted = 1;
    if (m_pMeasures != nullptr) {
        CTrackMeasureArray* pOld = m_pMeasures;
        // The member is cleared before the deletion, so the track no longer points to the array
        // while it is being deleted.
        m_pMeasures = nullptr;
        pOld->UndoableDelete(pUndo);
    }
    CreateMeasureArray(pUndo);
}

void CConductor::CreateMeasureArray(CUndoManager* pUndo) {
    m_pMeasures = new CConductorMeasureArray(pUndo, this);
}

void CConductor::Reset(CUndoManager* pUndo, bool, bool) {
    // The state is recorded before the stream is emptied and the array pointer replaced, so that
    // undo has the earlier state to return to.
    SaveUndoState(pUndo);
    if (m_pEventStream != nullptr) {
        m_pEventStream->DeleteAll(pUndo, false);
    }
    if (m_pMeasures != nullptr) {
        CTrackMeasureArray* pOld = m_pMeasures;
        m_pMeasures = nullptr;
        pOld->UndoableDelete(pUndo);
    }
    CreateMeasureArray(pUndo);
}

// CTrack finds the first candidate; from there the loop follows the event links past note-ons and
// note-offs. The result is null when no other event follows.
CEvent* CConductor::GetNextEvent(CEvent* pEvent) const {
    CEvent* p = CTrack::GetNextEvent(pEvent);
    while (p != nullptr && p->IsNoteOnOrOff()) {
        p = p->GetNext();
    }
    return p;
}

// The cast is unchecked apart from the assertion, so code that replaces m_pMeasures must put in a
// CConductorMeasureArray.
CConductorMeasureArray* CConductor::GetConductorMeasures() const {
    QV_ASSERT(m_pMeasures != nullptr &&
              m_pMeasures->IsKindOf(RUNTIME_CLASS(CConductorMeasureArray)));
    return static_cast<CConductorMeasureArray*>(m_pMeasures);
}

CConductorMeasure* CConductor::GetConductorMeasure(int nIndex) const {
    return GetConductorMeasures()->GetConductorMeasure(nIndex);
}

// A negative index gives null here and never reaches the array; other indices go on with the
// caller's choice about creating the measure.
CTrackMeasure* CConductor::GetMeasure(int nIndex, CUndoManager* pUndo, bool bCreate) {
    if (nIndex < 0) {
        return nullptr;
    }
    return GetConductorMeasures()->GetMeasure(nIndex, pUndo, bCreate);
}

void CConductor::AppendMeasures(CUndoManager* pUndo, int nCount, const METER* pMeter) {
    GetConductorMeasures()->AppendMeasures(pUndo, nCount, pMeter);
}

void CConductor::GetMeter(METER& meter, int nMeasure) const {
    meter = GetConductorMeasures()->GetMeterAt(nMeasure);
}

int CConductor::GetAbsoluteTicks(const CLocation& location) const {
    const CConductorMeasureArray* pArray = GetConductorMeasures();
    // The end of a measure is the same tick as the start of the next one. In 4/4 with 480 ticks
    // per quarter note, the end of measure index 0 is tick 1920, as is the start of index 1.
    // Sentinels must be handled before GetTicks, which is meant here for ordinary offsets.
    if (location.m_offset.IsMeasureEndSentinel()) {
        return pArray->GetStartTick(location.m_nMeasure + 1);
    }
    if (location.m_offset.IsMeasureStartSentinel()) {
        return pArray->GetStartTick(location.m_nMeasure);
    }
    QV_ASSERT(location.m_offset.IsOrdinary());
    return pArray->GetStartTick(location.m_nMeasure) + location.m_offset.GetTicks();
}

void CConductor::TicksToLocation(int nTick, CLocation& location) const {
    GetConductorMeasures()->TicksToLocation(nTick, location);
}

void CConductor::GetEndLocation(CLocation& location) const {
    location = CLocation(GetMeasureCount(), 0);
}

// The measure count used as an index names the first position after the last measure, so four
// measures of 4/4 end at tick 7680. GetEndLocation expresses the same point as a location.
int CConductor::GetEndTick() const {
    return GetConductorMeasures()->GetStartTick(GetMeasureCount());
}

// Reduces the offset to plain ticks, then splits it by the beat length of the measure's meter.
// With first number 1 and 480-tick beats, index 2 with offset 1000 gives measure 3, beat 3, tick
// 40.
void CConductor::LocationToMeasureBeatTick(const CLocation& location, int& nMeasure, int& nBeat,
                                           int& nTick, bool bAtEndOfPrevious) const {
    const CSong* pSong = GetSong();
    const int nFirstNumber = pSong != nullptr ? pSong->GetFirstMeasureNumber() : 1;
    int nIndex = location.m_nMeasure;
    const TIMEVALUE& offset = location.m_offset;
    const CConductorMeasureArray* pArray = GetConductorMeasures();
    int nOffset = 0;
    if (offset.IsMeasureStartSentinel()) {
        nOffset = 0;
    } else if (offset.IsMeasureEndSentinel() || !offset.IsDefined()) {
        // A measure end, or an undefined offset, is shown as the last tick inside the measure. In
        // 4/4 that is 1919, or beat 4 tick 479, rather than a beat 5 that the meter does not have.
        nOffset = pArray->GetMeasureLengthTicks(nIndex) - 1;
    } else {
        nOffset = offset.GetTicks();
    }
    if (bAtEndOfPrevious && nOffset <= 0 && nIndex > nFirstNumber) {
        --nIndex;
        nOffset = pArray->GetMeasureLengthTicks(nIndex) - 1;
    }
    int nBeatTicks = pArray->GetMeterAt(nIndex).GetBeatUnitTicks();
    // The fallback of one quarter note keeps the division and remainder below from dividing by
    // zero.
    if (nBeatTicks <= 0) {
        nBeatTicks = 480;
    }
    nMeasure = nFirstNumber + nIndex;
    nBeat = nOffset / nBeatTicks + 1;
    nTick = nOffset % nBeatTicks;
}

// The format must take int conversions in the order measure, beat, tick. The result is cut to 127
// characters by the buffer, and snprintf still terminates it.
void CConductor::FormatLocation(std::string& text, const CLocation& location,
                                const char* format) const {
    int nMeasure = 0;
    int nBeat = 0;
    int nTick = 0;
    LocationToMeasureBeatTick(location, nMeasure, nBeat, nTick, false);
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, nMeasure, nBeat, nTick);
    text = buffer;
}

void CConductor::MeasureBeatTickToLocation(int nMeasure, int nBeat, int nTick,
                                           CLocation& location) const {
    const CSong* pSong = GetSong();
    const int nFirstNumber = pSong != nullptr ? pSong->GetFirstMeasureNumber() : 1;
    const int nIndex = nMeasure - nFirstNumber;
    const CConductorMeasureArray* pArray = GetConductorMeasures();
    int nBeatTicks = pArray->GetMeterAt(nIndex).GetBeatUnitTicks();
    if (nBeatTicks <= 0) {
        nBeatTicks = 480;
    }
    const int nLength = pArray->GetMeasureLengthTicks(nIndex);
    // Beats count from 1, ticks from 0. The tick may exceed a beat: with 480-tick beats, beat 1
    // tick 960 is the same offset as beat 3 tick 0. The 64-bit product keeps a large beat number
    // from overflowing before the clamp.
    long long nOffset = static_cast<long long>(nBeat - 1) * nBeatTicks + nTick;
    // A beat beyond the meter stays bound to the named measure: beat 9 in 4/4 gives 3840, which is
    // clamped to 1920.
    nOffset = std::clamp<long long>(nOffset, 0, nLength);
    if (nOffset == nLength - 1) {
        location = CLocation(nIndex + 1, 0);
    } else {
        location = CLocation(nIndex, static_cast<int>(nOffset));
    }
}

// Splits the text into three fields, checks each as a number and leaves the meter arithmetic to
// MeasureBeatTickToLocation. With first number 1 in 4/4, "3/2/120" becomes index 2, offset 600. On
// failure the location is left untouched; on success the message is.
bool CConductor::ParseLocation(const char* text, CLocation& location, std::string& message) const {
    std::string fields[3];
    int nField = 0;
    bool bValid = text != nullptr;
    // Testing bValid first also covers null text, which is then never dereferenced.
    for (const char* p = text; bValid && *p != '\0'; ++p) {
        const char c = *p;
        if (c == ' ') {
            continue;
        }
        if (c == '/' || c == ':' || c == '\\') {
            ++nField;
            // A third separator ends the loop before nField could index past the three fields.
            if (nField > 2) {
                bValid = false;
            }
            continue;
        }
        // Six characters at most keep each number well within the range of int.
        if (fields[nField].size() >= 6) {
            bValid = false;
            continue;
        }
        fields[nField] += c;
    }
    int values[3] = {0, 0, 0};
    if (bValid && nField == 2) {
        for (int i = 0; i < 3 && bValid; ++i) {
            char extra = 0;
            // The extra %c catches trailing characters: "12x" converts two items and fails, as
            // does an empty field, which converts none.
            bValid = std::sscanf(fields[i].c_str(), "%i%c", &values[i], &extra) == 1;
        }
    } else {
        bValid = false;
    }
    if (bValid && values[0] > 0 && values[1] > 0 && values[2] >= 0) {
        MeasureBeatTickToLocation(values[0], values[1], values[2], location);
        return true;
    }
    message = "Expecting location in format 'measure/beat/tick'.\n\nColon ':' or backslash (\\) "
              "can be used instead of '/'.\n\nSpaces are ignored.\n\nThe measure number and "
              "beat must be greater than 0.\n\nThe beat is based on the meter of the "
              "measure.\n\nThe tick is relative to the beat, starting at tick 0.\n\nThere are "
              "480 ticks per quarter note.";
    return false;
}

void CConductor::InvalidateAllMeasureLayouts(CUndoManager* pUndo) {
    InvalidateMeasureLayouts(pUndo, 0, INT_MAX);
}

// Both ends are inclusive and are cut to the existing measures, so INT_MAX can stand for the end
// of the song. Without measures nEnd is -1 and the loop does not run.
void CConductor::InvalidateMeasureLayouts(CUndoManager* pUndo, int nFirst, int nLast) {
    const int nEnd = std::min(nLast, GetMeasureCount() - 1);
    for (int i = std::max(nFirst, 0); i <= nEnd; ++i) {
        if (CConductorMeasure* pMeasure = GetConductorMeasure(i)) {
            pMeasure->InvalidateLayout(pUndo);
        }
    }
}

void CConductor::ClearLayoutFlags() {
    for (int i = 0; i < GetMeasureCount(); ++i) {
        if (CConductorMeasure* pMeasure = GetConductorMeasure(i)) {
            pMeasure->ClearLayoutMark();
        }
    }
}

bool CConductor::AnyMeasureNeedsLayout() const {
    for (int i = 0; i < GetMeasureCount(); ++i) {
        const CConductorMeasure* pMeasure = GetConductorMeasure(i);
        if (pMeasure != nullptr && pMeasure->NeedsLayout()) {
            return true;
        }
    }
    return false;
}

} // namespace QV
