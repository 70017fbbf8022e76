/*
 * Holds the song's time line: its measures carry the meters, start ticks, repeats, endings and
 * barlines, and its event stream carries the tempo. Conversions between locations and ticks go
 * through the measure array, so that array has to be changed before the tracks that depend on it.
 * Inserting and deleting measures follow that order: branch targets, the conductor's own measures,
 * the tracks' notes, events and measures, and then the viewed range and the branches. SetMeter
 * changes the barlines of a whole range through SplitMeasure and JoinMeasures. While it runs, the
 * shared state m_reBar makes the smaller steps leave out their song-wide work, and SetMeter does
 * that work once when it has ended.
 */
#include "engine/song/measures/Conductr.h"

#include "engine/song/measures/Branpass.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/Enbarlne.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/song/measures/TieRecon.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/runtime/Engine.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/events/Event.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/EventPassThrough.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/Utility.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace QV {

namespace {

using i64 = std::int64_t;

// The callers add or multiply in 64 bits and narrow here, so the arithmetic itself cannot
// overflow. The result is the low 32 bits and no limit is applied, so a caller that needs a floor
// sets it afterwards, as AddTicksToLocation does with 0.
int NarrowTicks(i64 v) {
    return static_cast<int>(static_cast<std::int32_t>(v));
}

// A measure index moved by a count, kept inside the int range (the viewed range's last
// measure is 2147483647 when it is open).
int AddClamped(int nValue, int nDelta) {
    // The sum is made in 64 bits before it is limited. An open viewed range with last measure
    // 2147483647 that grows by 2 therefore stays at 2147483647 and remains open, where a plain int
    // addition would overflow.
    return static_cast<int>(std::clamp<i64>(static_cast<i64>(nValue) + nDelta, INT_MIN, INT_MAX));
}

// Truncated toward zero into the int range.
int TruncateTempo(double v) {
    // The test is written in the negative so that a NaN, which fails both comparisons, also ends
    // here and gives 0. It must come before the cast, because converting a double outside the int
    // range is undefined. Within the range 499999.9 gives 499999; far above it the result is
    // INT_MAX, far below it 0.
    if (!(v > INT_MIN && v < INT_MAX)) {
        return v > 0 ? INT_MAX : 0;
    }
    return static_cast<int>(v);
}

// One text serves all refusals in ParseLocation, so it lists the full set of rules and does not
// say which one was broken.
const char* const kParseLocationMessage =
    "Expecting location in format 'measure/beat/tick'.\n\nColon ':' or backslash (\\) can be "
    "used instead of '/'.\n\nSpaces are ignored.\n\nThe measure number and beat must be "
    "greater than 0.\n\nThe beat is based on the meter of the measure.\n\nThe tick is relative "
    "to the beat, starting at tick 0.\n\nThere are 480 ticks per quarter note.";

// The notes that move with measures: those engraved from the measure on, and notes not
// engraved at all when they start at or after the tick.
bool NoteMovesWith(const CEventNoteOn* pOn, int nMeasure, int nTick) {
    // The engraved place outranks the time. A note engraved in measure 5 but played a few ticks
    // before its barline still moves with measure 5; judged by its time it would stay behind while
    // its notation moved away.
    const CEngraveNote* pNote = pOn->GetEngraveNote();
    if (pNote != nullptr) {
        return pNote->GetLocation().m_nMeasure >= nMeasure;
    }
    return pOn->GetTime() >= nTick;
}

// Moves the sounding notes that belong to the measures from nMeasure on. The notes are gathered
// first and repositioned afterwards, since changing times during the walk could change the order
// of the links being followed.
void ShiftNotes(CTrack* pTrack, CUndoManager* pUndo, int nMeasure, int nTick, int nDelta) {
    CEventStream* pStream = pTrack->GetEventStream();
    if (pStream == nullptr || nDelta == 0) {
        return;
    }
    std::vector<CEventNoteOn*> notes;
    for (CEvent* p = pStream->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOn() && NoteMovesWith(static_cast<CEventNoteOn*>(p), nMeasure, nTick)) {
            notes.push_back(static_cast<CEventNoteOn*>(p));
        }
    }
    for (CEventNoteOn* pOn : notes) {
        // The note-on and its note-off move by the same delta, so the note keeps its length. The
        // note-off is moved through its note-on and not by its own time, which matters when it
        // lies on the other side of the tick.
        pOn->Reposition(pUndo, pOn->GetTime() + nDelta);
        if (CEventNoteOff* pOff = pOn->GetNoteOff()) {
            pOff->Reposition(pUndo, pOff->GetTime() + nDelta);
        }
    }
}

// The notes held across a point where time is inserted (a positive delta) or removed from
// (a negative one): they start before the tick, do not move with the measures, and end
// after it (at or after the end of the removed time). Their ends move with the time after
// the point, so that a held note sounds through inserted measures and loses the removed
// time; the notation's releases move with the measures the same way.
void StretchHeldNotes(CTrack* pTrack, CUndoManager* pUndo, int nMeasure, int nTick, int nDelta) {
    CEventStream* pStream = pTrack->GetEventStream();
    if (pStream == nullptr || nDelta == 0) {
        return;
    }
    // With time removed, the delta is negative and this is the end of the removed stretch: tick
    // 1920 and delta -960 give 2880. A note from 1000 to 3000 then ends at 2040, while one that
    // ends at 2400, inside the stretch, is not handled here.
    const int nEnd = nDelta > 0 ? nTick : nTick - nDelta;
    std::vector<CEventNoteOff*> ends;
    // The walk stops at the first event at or after the tick, which relies on the stream being in
    // time order. Notes that start there are not held across the point.
    for (CEvent* p = pStream->GetFirst(); p != nullptr && p->GetTime() < nTick; p = p->GetNext()) {
        if (!p->IsNoteOn()) {
            continue;
        }
        auto* pOn = static_cast<CEventNoteOn*>(p);
        CEventNoteOff* pOff = pOn->GetNoteOff();
        // The two directions treat an end exactly on the limit differently. On insertion a note
        // ending at the tick does not cross it and must keep its length, hence the strict
        // comparison. On removal a note ending exactly where the removed time ends has sounded
        // through the whole of it and must lose it.
        const bool bHeld =
            pOff != nullptr && (nDelta > 0 ? pOff->GetTime() > nEnd : pOff->GetTime() >= nEnd);
        // A note that moves with the measures gets its end moved by ShiftNotes. Stretching it here
        // as well would move that end twice.
        if (bHeld && !NoteMovesWith(pOn, nMeasure, nTick)) {
            ends.push_back(pOff);
        }
    }
    for (CEventNoteOff* pOff : ends) {
        pOff->Reposition(pUndo, pOff->GetTime() + nDelta);
    }
}

// The notes of the measure before an inserted measure that sound on across its start get
// a piece in it, tied from the piece before.
void ContinueHeldNotesInto(CTrack* pTrack, CUndoManager* pUndo, int nMeasure) {
    // Neither measure is created here. A track that does not store both of them has no notation to
    // continue across the barline.
    CTrackMeasure* pPrevious = pTrack->GetMeasure(nMeasure - 1, pUndo, false);
    CTrackMeasure* pMeasure = pTrack->GetMeasure(nMeasure, pUndo, false);
    if (pPrevious == nullptr || pMeasure == nullptr) {
        return;
    }
    const CLocation start(nMeasure, g_tvZero);
    CTrackMeasureSlice* pSlice = nullptr;
    for (CTrackMeasureSlice* s = pPrevious->GetEarliestSlice(); s != nullptr; s = s->GetLater()) {
        for (CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
            const CEngraveNote* pNext = n->GetNextPiece();
            // A note is skipped when it ends at or before the new measure's start, and also when
            // its next piece still lies before that measure. In the second case the later piece is
            // the one that reaches the barline, and continuing both would give the same note two
            // pieces.
            if (!(n->GetRelease() > start) ||
                (pNext != nullptr && pNext->GetLocation().m_nMeasure < nMeasure)) {
                continue;
            }
            // The slice is made when the first held note turns up, so a measure into which nothing
            // sounds gets no slice from here. Further held notes share the same one.
            if (pSlice == nullptr) {
                pSlice = pMeasure->FindOrCreateSlice(g_tvZero, pUndo, true, false);
            }
            // A new measure is a one-voice region.
            auto* pPiece = new CEngraveNote(pUndo, pSlice, n->GetRelease(), n->GetNoteOn(), 0);
            // The piece was built with the note-on of the piece before, so both stand for one
            // sounding note. The tie shows it as a continuation and not as a new attack.
            pPiece->SetTiedFromPrevious(pUndo, true);
        }
    }
}

// A slice at the start of the track's measure, the notes sounding into it continued
// there, so that the notes before and after the measure's start keep their slices.
void MakeSliceAtMeasureStart(CTrack* pTrack, CUndoManager* pUndo, int nMeasure) {
    // A measure the track does not store is left alone, so calling this for a position past the
    // track's end does not lengthen the track.
    if (nMeasure >= 0 && nMeasure < pTrack->GetMeasureCount()) {
        pTrack->GetSliceAt(nMeasure, g_tvZero, pUndo, true, true);
    }
}

// How many measures past the measure the farthest of its places lies: the releases of its
// notes, its ornaments' places and its spanning objects' ends.
int ReachOfMeasure(const CTrackMeasure* pMeasure) {
    // Measure 4 with a note released in measure 5 and a spanning object ending in measure 7 has a
    // reach of 3. The count starts at 0, so places before the measure do not make it negative.
    // BringMeasuresInStep uses the result to widen m_reBar.nReach, which tells later shifts how
    // far back they have to look.
    const int nIndex = pMeasure->GetMeasureIndex();
    int nReach = 0;
    for (const CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
         s = s->GetLater()) {
        for (const CEngraveNote* p = s->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
            nReach = std::max(nReach, p->GetRelease().m_nMeasure - nIndex);
        }
        for (const CEngraveOrnament* p = s->GetFirstOrnament(); p != nullptr;
             p = p->m_pNextOrnament) {
            nReach = std::max({nReach, p->m_start.m_nMeasure - nIndex, p->m_end.m_nMeasure - nIndex});
        }
    }
    for (const CEngraveSpanningObject* p = pMeasure->GetFirstSpanningObject(); p != nullptr;
         p = p->m_pNextObject) {
        nReach = std::max(nReach, p->m_end.m_nMeasure - nIndex);
    }
    return nReach;
}

} // namespace

// VERSIONABLE_SCHEMA is combined with the schema number so that loading can deal with more than
// one schema. A change to the stored layout has to be matched by a change to the number.
IMPLEMENT_SERIAL(CConductor, CTrack, 513 | VERSIONABLE_SCHEMA)

CConductor::CConductor() {
    // IMPLEMENT_SERIAL needs this constructor without arguments to create the object before its
    // contents are read from an archive.
    m_bMuted = 1;
}

// Virtual calls made while the base class is being constructed do not reach this class, so an
// array made there is not a conductor's array. It is replaced here, because GetConductorMeasures
// casts m_pMeasures to CConductorMeasureArray without a run-time check other than an assertion.
CConductor::CConductor(CUndoManager* pUndo, CTrackList* pTrackList)
    : CTrack(pUndo, pTrackList, false) {
    m_bKeySignatureFromFile = 0;
    m_bMuted = 1;
    if (m_pMeasures != nullptr) {
        CTrackMeasureArray* pOld = m_pMeasures;
        // The member is cleared before the old array is deleted, so that code reached during the
        // deletion does not find a dying array. GetConductorMeasure and GetMeasure answer null in
        // this state.
        m_pMeasures = nullptr;
        pOld->UndoableDelete(pUndo);
    }
    CreateMeasureArray(pUndo);
}

// Overwrites m_pMeasures without releasing what it points to. The constructor and ClearEvents
// therefore take the old array away first.
void CConductor::CreateMeasureArray(CUndoManager* pUndo) {
    m_pMeasures = new CConductorMeasureArray(pUndo, this);
}

// ---------------------------------------------------------------------------------------
// Track operations

void CConductor::Reset(CUndoManager* pUndo, bool, bool) {
    // The two flags of the signature are ignored: tempo events, other events and measures are
    // cleared whatever the caller passes.
    ClearEvents(pUndo, true, true, true);
}

// With both event flags set, the whole stream is emptied at once, or created if there was none, so
// that a stream exists afterwards. With just one flag the events are picked out one by one, and a
// missing stream stays missing. The measures are replaced independently of the events.
void CConductor::ClearEvents(CUndoManager* pUndo, bool bTempo, bool bNonTempo, bool bNewMeasures) {
    if (bTempo && bNonTempo) {
        SaveUndoState(pUndo);
        if (m_pEventStream != nullptr) {
            m_pEventStream->DeleteAll(pUndo, false);
        } else {
            CreateEventStream(pUndo);
        }
    } else if (m_pEventStream != nullptr && (bTempo || bNonTempo)) {
        CEvent* p = m_pEventStream->GetFirst();
        while (p != nullptr) {
            // The successor is read before the event is deleted, since the event's own link cannot
            // be relied on afterwards.
            CEvent* pNext = p->GetNext();
            // This branch runs with exactly one of the two flags set, so a single comparison
            // covers both cases. With bTempo true the tempo events match and go; with bTempo
            // false, which means bNonTempo is true, the events that are not tempo events match.
            if (p->IsTempo() == bTempo) {
                p->Delete(pUndo);
            }
            p = pNext;
        }
    }
    if (bNewMeasures) {
        SaveUndoState(pUndo);
        if (m_pMeasures != nullptr) {
            CTrackMeasureArray* pOld = m_pMeasures;
            m_pMeasures = nullptr;
            pOld->UndoableDelete(pUndo);
        }
        CreateMeasureArray(pUndo);
    }
}

void CConductor::DeleteTempoEvents(CUndoManager* pUndo) {
    ClearEvents(pUndo, true, false, false);
}

void CConductor::Transpose(CUndoManager* pUndo, int nSemitones, int nFirst, int nLast) {
    // The base class transposes what a track has in general. The two passes below handle what it
    // does not: chords kept as pass-through events in the stream, and chord names engraved in the
    // measures.
    CTrack::Transpose(pUndo, nSemitones, nFirst, nLast);
    // The chord meta events of the range, spelled in the sounding key of their measure.
    if (m_pEventStream != nullptr) {
        for (CEvent* p = m_pEventStream->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (!p->IsKindOf(RUNTIME_CLASS(CEventPassThrough)) ||
                !static_cast<CEventPassThrough*>(p)->IsXFChord()) {
                continue;
            }
            CLocation location;
            TicksToLocation(p->GetTime(), location);
            const CConductorMeasure* pMeasure = GetConductorMeasure(location.m_nMeasure);
            // The range is given in measures and the events in ticks, so each chord event is first
            // located. The measure found this way also supplies the key, so a chord after a key
            // change is spelled in the new key.
            if (pMeasure != nullptr && location.m_nMeasure >= nFirst &&
                location.m_nMeasure <= nLast) {
                static_cast<CEventPassThrough*>(p)->TransposeXFChordRoot(pUndo, nSemitones,
                                                                         pMeasure->GetConcertKey());
            }
        }
    }
    // The chord names of the range: root and bass move, the quality stays.
    for (int m = std::max(nFirst, 0); m <= nLast && m < GetMeasureCount(); ++m) {
        const CConductorMeasure* pMeasure = GetConductorMeasure(m);
        for (CTrackMeasureSlice* pSlice = pMeasure->GetEarliestSlice(); pSlice != nullptr;
             pSlice = pSlice->GetLater()) {
            auto* pChord = static_cast<CEngraveChordName*>(
                pSlice->FindEngravingOfClass(RUNTIME_CLASS(CEngraveChordName)));
            char root = ' ';
            char rootAccidental = ' ';
            char bass = ' ';
            char bassAccidental = ' ';
            std::string quality;
            int nRootPitchClass = 0;
            // The null test must stand first, because the same condition goes on to read the text.
            // A text that does not parse as a chord is left as it is.
            if (pChord == nullptr ||
                !ParseRootAndBass(pChord->GetText(), nRootPitchClass, root, rootAccidental, bass,
                                  bassAccidental, quality)) {
                continue;
            }
            TransposeNoteName(root, rootAccidental, nSemitones, pMeasure->GetConcertKey());
            // A blank bass means that the name has none. In a name such as F#m7/C#, moved up by 2,
            // root and bass are spelled separately in the same key, and the quality m7 is put back
            // unchanged by BuildChordName.
            if (bass != ' ') {
                TransposeNoteName(bass, bassAccidental, nSemitones, pMeasure->GetConcertKey());
            }
            std::string text;
            BuildChordName(text, root, rootAccidental, bass, bassAccidental, quality);
            pChord->SetText(pUndo, text);
        }
    }
    // The mark goes to the other tracks as well and not just to this one, over the whole range,
    // whether or not a chord was found in it.
    SetMeasuresNeedEngravingInAllTracks(nFirst, nLast);
}

CEvent* CConductor::GetNextEvent(CEvent* pEvent) const {
    // Note events in the conductor's stream are passed over, so a caller that steps with this
    // method sees tempo and other events without the notes between them. Null means the end of the
    // stream.
    CEvent* p = CTrack::GetNextEvent(pEvent);
    while (p != nullptr && p->IsNoteOnOrOff()) {
        p = p->GetNext();
    }
    return p;
}

CConductorMeasureArray* CConductor::GetConductorMeasures() const {
    // The caller must know that an array exists. The cast holds because CreateMeasureArray makes
    // this kind of array; a different kind in m_pMeasures would break the methods that go through
    // here.
    QV_ASSERT(m_pMeasures != nullptr &&
              m_pMeasures->IsKindOf(RUNTIME_CLASS(CConductorMeasureArray)));
    return static_cast<CConductorMeasureArray*>(m_pMeasures);
}

CConductorMeasure* CConductor::GetConductorMeasure(int nIndex) const {
    // While the measure array is replaced there is none.
    return m_pMeasures != nullptr ? GetConductorMeasures()->GetConductorMeasure(nIndex) : nullptr;
}

CConductorMeasure* CConductor::GetConductorMeasure(int nIndex, CUndoManager* pUndo, bool bCreate) {
    return static_cast<CConductorMeasure*>(GetMeasure(nIndex, pUndo, bCreate));
}

CTrackMeasure* CConductor::GetMeasure(int nIndex, CUndoManager* pUndo, bool bCreate) {
    // A negative index gives null even when creation is asked for. So does a missing array, which
    // happens while ClearEvents is replacing it.
    if (nIndex < 0 || m_pMeasures == nullptr) {
        return nullptr;
    }
    CConductorMeasureArray* pArray = GetConductorMeasures();
    if (nIndex < pArray->GetSize()) {
        return pArray->GetAt(nIndex);
    }
    if (!bCreate) {
        return nullptr;
    }
    const int nSize = pArray->GetSize();
    // Measures that come into being on demand continue the last measure's meter and beam grouping,
    // or 4/4 in an empty song.
    const METER meter = nSize > 0 ? pArray->GetAt(nSize - 1)->GetMeter() : g_meter4over4;
    const METER grouping =
        nSize > 0 ? pArray->GetAt(nSize - 1)->GetBeamGrouping() : g_meter4over4.GetBeamGrouping();
    // AddMeasures takes the new total and not the number to add. Asking for index 9 in a song of 4
    // measures passes 10, which creates the measures 4 to 9.
    AddMeasures(pUndo, meter, grouping, nIndex + 1, false);
    // The first flag limits this to moving an existing final barline from the former last measure
    // to the new one. A song without a final barline does not gain one merely because a measure
    // was asked for.
    EnsureFinalBarline(pUndo, true, true);
    return pArray->GetAt(nIndex);
}

// ---------------------------------------------------------------------------------------
// Measures and meters

void CConductor::GetMeter(METER& meter, int nMeasure, bool* pChanged) const {
    const CConductorMeasureArray* pArray = GetConductorMeasures();
    meter = pArray->GetMeterAt(nMeasure);
    if (pChanged != nullptr) {
        // The index is limited here so that a request past the end compares the last two measures.
        // In an empty song the limit is 0, and measure 0 is not reported as a change because it
        // has no predecessor.
        const int nIndex = std::clamp(nMeasure, 0, std::max(pArray->GetSize() - 1, 0));
        *pChanged = nIndex > 0 && pArray->GetMeterAt(nIndex - 1) != meter;
    }
}

void CConductor::GetBeamGrouping(METER& grouping, int nMeasure, bool* pChanged) const {
    const CConductorMeasureArray* pArray = GetConductorMeasures();
    const int nSize = pArray->GetSize();
    if (nSize == 0) {
        grouping = g_meter4over4.GetBeamGrouping();
        if (pChanged != nullptr) {
            *pChanged = false;
        }
        return;
    }
    // A measure beyond either end takes the grouping of the nearest stored one. This needs at
    // least one measure, which the branch above has ensured.
    const int nIndex = std::clamp(nMeasure, 0, nSize - 1);
    grouping = pArray->GetAt(nIndex)->GetBeamGrouping();
    if (pChanged != nullptr) {
        *pChanged = nIndex > 0 && pArray->GetAt(nIndex - 1)->GetBeamGrouping() != grouping;
    }
}

void CConductor::GetLastMeter(METER& meter) const {
    meter = GetConductorMeasures()->GetMeterAt(GetMeasureCount() - 1);
}

void CConductor::GetBeamGroupingOrMeter(METER& meter, int nMeasure) const {
    GetMeter(meter, nMeasure);
    // A meter with a single group of 1 to 4 is returned as it is. Other meters, for example one
    // whose single group is 6 or one with several groups, are overwritten by the measure's beam
    // grouping.
    if (meter.GetGroupCount() == 1 && meter.m_groups[0] >= 1 && meter.m_groups[0] <= 4) {
        return;
    }
    GetBeamGrouping(meter, nMeasure);
}

int CConductor::GetNextMeterChange(int nMeasure) const {
    const int nCount = GetMeasureCount();
    METER meter;
    GetMeter(meter, nMeasure);
    // With the meters 4/4, 4/4, 3/4 the answer from measure 0 is 2. From measure 2 it is 3, the
    // measure count, so the result can be used as the exclusive end of a stretch with one meter.
    for (int i = std::max(nMeasure + 1, 0); i < nCount; ++i) {
        if (GetConductorMeasure(i)->GetMeter() != meter) {
            return i;
        }
    }
    return nCount;
}

TIMEVALUE CConductor::GetMeasureLength(int nMeasure) const {
    return GetConductorMeasures()->GetMeterAt(nMeasure).GetLength();
}

void CConductor::AppendMeasures(CUndoManager* pUndo, int nCount, bool bFinalBarline,
                                const METER* pMeter, const METER* pGrouping) {
    METER meter = g_meter4over4;
    // A meter given by the caller comes first, then the last measure's, then 4/4. Without a given
    // grouping, the chosen meter's own grouping is used, even if the last measure had a different
    // one.
    if (pMeter != nullptr) {
        meter = *pMeter;
    } else if (GetMeasureCount() > 0) {
        GetLastMeter(meter);
    }
    const METER grouping = pGrouping != nullptr ? *pGrouping : meter.GetBeamGrouping();
    // AddMeasures expects the resulting number of measures, so the present count is added to
    // nCount.
    AddMeasures(pUndo, meter, grouping, GetMeasureCount() + nCount, bFinalBarline);
}

void CConductor::AppendMeasures(CUndoManager* pUndo, int nCount, const METER* pMeter) {
    AppendMeasures(pUndo, nCount, false, pMeter, nullptr);
}

void CConductor::AddMeasures(CUndoManager* pUndo, const METER& meter, const METER& grouping,
                             int nNewCount, bool bFinalBarline) {
    // The last index has to be read before the array grows, as it is compared with the viewed
    // range afterwards. An empty song gives -1 and is left out of that comparison.
    const int nOldLast = GetMeasureCount() - 1;
    GetConductorMeasures()->AddMeasures(pUndo, meter, grouping, nNewCount);
    // A viewed range that reached the song's last measure takes in the measures added
    // after it, so that they are engraved and laid out.
    CSong* pSong = GetSong();
    const int nNewLast = GetMeasureCount() - 1;
    // With 8 measures and a view ending at index 7, growing to 12 measures moves the end of the
    // view to 11. A view ending at 5 stays, and so does an open one, whose last measure is
    // 2147483647 and matches no stored index.
    if (pSong != nullptr && nOldLast >= 0 && pSong->GetViewRangeLastMeasure() == nOldLast &&
        nNewLast > nOldLast) {
        pSong->SetViewRangeLastMeasure(pUndo, nNewLast);
    }
    if (bFinalBarline) {
        EnsureFinalBarline(pUndo, false, true);
    }
}

// Callers choose among three uses with the flags. True and true move an existing final barline and
// otherwise do nothing. False and true set one on the last measure and clear the nearest earlier
// one. False and false, used after the end of the song was deleted, set one and leave earlier
// measures untouched.
void CConductor::EnsureFinalBarline(CUndoManager* pUndo, bool bOnlyIfMoved, bool bClearEarlier) {
    const int nCount = GetMeasureCount();
    if (nCount == 0) {
        return;
    }
    // The nearest earlier final barline. A measure that ends a repeat shows its repeat
    // sign in the same style: that barline is the repeat's, not a final one.
    CConductorMeasure* pEarlier = nullptr;
    // The search starts at the last measure but one, since the last measure is the target. It ends
    // at the first hit, so a single earlier barline is cleared per call.
    for (int i = nCount - 2; i >= 0; --i) {
        CConductorMeasure* pMeasure = GetConductorMeasure(i);
        const CEngraveBarline* pBarline = pMeasure->GetEngraveBarline(pUndo, false);
        if (pBarline != nullptr && pBarline->GetStyle() == kBarlineEndRepeat &&
            !pMeasure->IsEndRepeat()) {
            pEarlier = pMeasure;
            break;
        }
    }
    if (bClearEarlier && pEarlier != nullptr) {
        pEarlier->GetEngraveBarline(pUndo, false)->Delete(pUndo, true);
    }
    if (bOnlyIfMoved && pEarlier == nullptr) {
        return;
    }
    GetConductorMeasure(nCount - 1)
        ->GetEngraveBarline(pUndo, true)
        ->SetStyle(pUndo, kBarlineEndRepeat);
}

void CConductor::SetMeterOptionForMeasures(CUndoManager* pUndo, int nFirst, int nLast, int nValue) {
    // The last measure is not cut to the song's length: missing measures are created on the way.
    // An open end such as INT_MAX, which the layout methods accept, must therefore not be passed
    // here.
    for (int i = std::max(nFirst, 0); i <= nLast; ++i) {
        GetConductorMeasure(i, pUndo, true)->SetMeterOption(pUndo, nValue);
    }
}

void CConductor::SetMeasureGroupingOption(CUndoManager* pUndo, int nMeasure, int nValue) {
    GetConductorMeasure(nMeasure, pUndo, true)->SetGroupingOption(pUndo, nValue);
}

void CConductor::SetStartRepeat(int nMeasure, bool bOn, bool bRebuild) {
    CUndoManager* pUndo = GetSongUndoManager();
    GetConductorMeasure(nMeasure, pUndo, true)->SetStartRepeat(pUndo, bOn, bRebuild);
}

void CConductor::SetEndRepeat(int nMeasure, bool bOn, bool bRebuild) {
    CUndoManager* pUndo = GetSongUndoManager();
    GetConductorMeasure(nMeasure, pUndo, true)->SetEndRepeat(pUndo, bOn, bRebuild);
}

int CConductor::FindNextStartRepeat(int nFrom, bool& bFound) const {
    const int nCount = GetMeasureCount();
    // The search includes nFrom itself. When nothing is found the result is the measure count and
    // bFound is false, so the return value alone still works as an exclusive end.
    for (int i = std::max(nFrom, 0); i < nCount; ++i) {
        if (GetConductorMeasure(i)->IsStartRepeat()) {
            bFound = true;
            return i;
        }
    }
    bFound = false;
    return nCount;
}

void CConductor::SetMeasureEnding(int nMeasure, int nEndingNumbers, int nSpan, int nOption,
                                  bool bRebuildBranches) {
    CUndoManager* pUndo = GetSongUndoManager();
    CConductorMeasure* pMeasure = GetConductorMeasure(nMeasure, pUndo, true);
    // The state is saved before the first setter runs, so that undo returns to the ending as it
    // was before the numbers, span and option changed. Passing zeros for all three removes the
    // ending, which is how ClearEnding uses this method.
    pMeasure->SaveUndoState(pUndo);
    pMeasure->SetEndingNumbers(pUndo, nEndingNumbers, bRebuildBranches);
    pMeasure->SetEndingSpan(pUndo, nSpan);
    pMeasure->SetEndingOption(pUndo, nOption);
    pMeasure->SetNeedsEngraving(true, true);
}

void CConductor::ClearEnding(int nMeasure) {
    const CConductorMeasure* pMeasure = GetConductorMeasure(nMeasure);
    // The measure given may lie in the middle of an ending. If the ending starts at measure 4 with
    // a span of 2, a call for measure 5 finds and clears measure 4. Where no ending covers the
    // measure, the target is -1 and nothing happens.
    int nTarget = nMeasure;
    if (pMeasure == nullptr || pMeasure->GetEndingNumbers() == 0) {
        nTarget = FindPrecedingEnding(nMeasure);
    }
    if (nTarget >= 0 && GetConductorMeasure(nTarget) != nullptr) {
        SetMeasureEnding(nTarget, 0, 0, 0, true);
    }
}

int CConductor::FindPrecedingEnding(int nMeasure) const {
    for (int i = std::min(nMeasure, GetMeasureCount() - 1); i >= 0; --i) {
        const CConductorMeasure* pMeasure = GetConductorMeasure(i);
        if (pMeasure->GetEndingNumbers() != 0) {
            // The nearest ending settles the question, whether or not it reaches far enough. An
            // ending at 4 with span 2 covers measure 5, since 4 + 2 > 5, but not measure 6, where
            // the result is -1.
            return i + pMeasure->GetEndingSpan() > nMeasure ? i : -1;
        }
        // A start repeat opens a new section, so endings before it do not count. The test comes
        // after the one for endings, so an ending on the same measure as the start repeat is still
        // found.
        if (pMeasure->IsStartRepeat()) {
            return -1;
        }
    }
    return -1;
}

CEngraveBarline* CConductor::GetEngraveBarline(int nMeasure, CUndoManager* pUndo, bool bCreate) {
    CConductorMeasure* pMeasure = GetConductorMeasure(nMeasure, pUndo, bCreate);
    return pMeasure != nullptr ? pMeasure->GetEngraveBarline(pUndo, bCreate) : nullptr;
}

CEngraveBracketList* CConductor::GetEngraveBracketList(int nMeasure, CUndoManager* pUndo,
                                                       bool bCreate) {
    CConductorMeasure* pMeasure = GetConductorMeasure(nMeasure, pUndo, bCreate);
    return pMeasure != nullptr ? pMeasure->GetEngraveBracketList(pUndo, bCreate) : nullptr;
}

CEngraveBracketList* CConductor::FindEngraveBracketList(int nFirst, int nLast) const {
    // Searching from the back returns the list closest to the end of the range, which is the one
    // in force there. The extra test on 0 keeps a negative nFirst from reaching invalid indices.
    for (int i = std::min(nLast, GetMeasureCount() - 1); i >= nFirst && i >= 0; --i) {
        if (CEngraveBracketList* pList = GetConductorMeasure(i)->m_pBracketList) {
            return pList;
        }
    }
    return nullptr;
}

void CConductor::SetAdjustmentBarlinesToCurrent(CUndoManager* pUndo) {
    const int nCount = GetMeasureCount();
    for (int i = 0; i < nCount; ++i) {
        CConductorMeasure* pMeasure = GetConductorMeasure(i);
        // The old adjustment barlines go first, so that calling this again does not pile up more
        // of them. The new objects receive their measure in the constructor, and no pointer to
        // them is kept here.
        pMeasure->DeleteAdjustmentBarlines(pUndo);
        new CEngraveAdjustmentBarline(pUndo, pMeasure, g_tvMeasureStart);
    }
    if (nCount > 0) {
        // The first measure gets a second one, at the ordinary offset 0 in addition to the
        // measure-start marker set in the loop.
        new CEngraveAdjustmentBarline(pUndo, GetConductorMeasure(0), g_tvZero);
    }
}

// ---------------------------------------------------------------------------------------
// Layout marks

void CConductor::InvalidateAllMeasureLayouts(CUndoManager* pUndo) {
    InvalidateMeasureLayouts(pUndo, 0, INT_MAX);
}

void CConductor::InvalidateMeasureLayouts(CUndoManager* pUndo, int nFirst, int nLast) {
    // During a re-barring this would run over the rest of the song for each split and join.
    // SetMeter calls it once after its scope has ended, and by then the flag is off.
    if (m_reBar.bActive) {
        return;
    }
    const int nEnd = std::min(nLast, GetMeasureCount() - 1);
    for (int i = std::max(nFirst, 0); i <= nEnd; ++i) {
        GetConductorMeasure(i)->InvalidateLayout(pUndo);
    }
}

void CConductor::ClearLayoutFlags() {
    for (int i = 0; i < GetMeasureCount(); ++i) {
        GetConductorMeasure(i)->ClearLayoutState();
    }
}

bool CConductor::AnyMeasureNeedsLayout() const {
    for (int i = 0; i < GetMeasureCount(); ++i) {
        if (GetConductorMeasure(i)->NeedsLayout()) {
            return true;
        }
    }
    return false;
}

void CConductor::SetMeasuresNeedEngravingInAllTracks(int nFirst, int nLast) {
    CTrackList* pList = GetTrackList();
    // A conductor that belongs to no track list can still mark its own measures.
    if (pList == nullptr) {
        SetMeasuresNeedEngraving(nFirst, nLast);
        return;
    }
    POSITION pos = nullptr;
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        p->SetMeasuresNeedEngraving(nFirst, nLast);
    }
}

// Renumbers the measures of a track after nCount of them have moved by n places. In a re-barring
// it touches just the places in the nReach measures before nAt that point past it, and leaves the
// moved measures to BringMeasuresInStep, so the cost of one split does not grow with the song.
void CConductor::ShiftMeasuresOf(CTrack* pTrack, int nAt, int n, int nCount) {
    if (!m_reBar.bActive) {
        pTrack->ShiftMeasuresFrom(nAt, n, nCount);
        return;
    }
    // An insertion with no measures behind it has nothing to move. A removal must go on even then,
    // since notes or spanning objects in front may still point beyond the removed measure.
    if (nCount <= 0 && n >= 0) {
        return;
    }
    m_reBar.nReach =
        std::max(m_reBar.nReach, pTrack->ShiftPlacesReachingInto(nAt, n, m_reBar.nReach));
}

void CConductor::BringMeasuresInStep(CUndoManager* pUndo, int nFirst, int nLast) {
    CTrackList* pList = GetTrackList();
    POSITION pos = nullptr;
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        const int nEnd = std::min(nLast, p->GetMeasureCount() - 1);
        for (int i = std::max(nFirst, 0); i <= nEnd; ++i) {
            CTrackMeasure* pMeasure = p->GetMeasure(i, pUndo, false);
            if (pMeasure == nullptr) {
                continue;
            }
            // The position in the array is the truth and the stored index follows it. A measure at
            // position 7 that still carries index 6 is shifted by 1, together with the places it
            // holds.
            if (pMeasure->GetMeasureIndex() != i) {
                pMeasure->ShiftMeasureIndex(pUndo, i - pMeasure->GetMeasureIndex());
            }
            // The reach is taken after the renumbering and does not shrink while the re-barring
            // lasts. If it were too small, ShiftPlacesReachingInto would miss a long note or
            // spanning object that starts further back.
            m_reBar.nReach = std::max(m_reBar.nReach, ReachOfMeasure(pMeasure));
        }
    }
}

void CConductor::MarkAllTrackMeasures() {
    if (m_reBar.bActive) {
        return;
    }
    SetMeasuresNeedEngravingInAllTracks(0, INT_MAX);
}

// ---------------------------------------------------------------------------------------
// Location and time

int CConductor::GetAbsoluteTicks(const CLocation& location) const {
    // The two markers are not real offsets and have to be replaced before any arithmetic. The end
    // of measure 3 becomes the start of measure 4, and the start marker becomes offset 0 of its
    // own measure.
    if (location.m_offset.IsMeasureEndSentinel()) {
        return GetConductorMeasures()->GetAbsoluteTicks(CLocation(location.m_nMeasure + 1, 0));
    }
    if (location.m_offset.IsMeasureStartSentinel()) {
        return GetConductorMeasures()->GetAbsoluteTicks(CLocation(location.m_nMeasure, 0));
    }
    QV_ASSERT(location.m_offset.IsOrdinary());
    return GetConductorMeasures()->GetAbsoluteTicks(location);
}

void CConductor::TicksToLocation(int nTick, CLocation& location) const {
    GetConductorMeasures()->TicksToLocation(nTick, location);
}

int CConductor::GetTicksBetween(const CLocation& a, const CLocation& b) const {
    return GetAbsoluteTicks(b) - GetAbsoluteTicks(a);
}

CLocation CConductor::AddTicksToLocation(const CLocation& location, int nTicks) const {
    // The sum is limited at the bottom: going back 960 ticks from tick 480 gives -480, which
    // becomes 0, the start of the song.
    const int nTick =
        std::max(NarrowTicks(static_cast<i64>(GetAbsoluteTicks(location)) + nTicks), 0);
    CLocation result;
    TicksToLocation(nTick, result);
    return result;
}

CLocation CConductor::AddTime(const CLocation& location, const TIMEVALUE& time) const {
    QV_ASSERT(GetMeasureCount() > 0);
    int nMeasure = location.m_nMeasure;
    TIMEVALUE offset = location.m_offset + time;
    TIMEVALUE length = GetMeasureLength(nMeasure);
    // In 4/4, measure 2 with offset 1440 plus 960 gives 2400, which becomes measure 3 with offset
    // 480. Reaching a barline exactly gives the start of the next measure, because equality also
    // carries over. The loop only moves forward, so the time must not bring the offset below zero.
    while (offset >= length) {
        offset -= length;
        ++nMeasure;
        length = GetMeasureLength(nMeasure);
    }
    CLocation result;
    result.m_nMeasure = nMeasure;
    result.m_offset = offset;
    return result;
}

CLocation CConductor::SubtractTime(const CLocation& location, const TIMEVALUE& time) const {
    int nMeasure = location.m_nMeasure;
    TIMEVALUE offset = location.m_offset - time;
    while (offset < g_tvZero) {
        // The index is lowered before the length is read, because the time is borrowed from the
        // earlier measure. In 4/4, measure 3 with offset 480 minus 960 gives -480, and adding the
        // 1920 of measure 2 gives offset 1440 there. Going back past measure 0 is a caller's
        // error.
        --nMeasure;
        QV_ASSERT(nMeasure >= 0);
        offset += GetMeasureLength(nMeasure);
    }
    CLocation result;
    result.m_nMeasure = nMeasure;
    result.m_offset = offset;
    return result;
}

TIMEVALUE CConductor::GetTimeBetween(const CLocation& from, const CLocation& to) const {
    QV_ASSERT(from <= to);
    if (from.m_nMeasure == to.m_nMeasure) {
        return to.m_offset - from.m_offset;
    }
    // The sum is the rest of the first measure, the whole measures between and the offset in the
    // last one. In 4/4 from measure 1, offset 1440, to measure 3, offset 480, that is 480 + 1920 +
    // 480 = 2880. It works on time values, while GetTicksBetween works on whole ticks.
    TIMEVALUE total = GetMeasureLength(from.m_nMeasure) - from.m_offset;
    for (int i = from.m_nMeasure + 1; i < to.m_nMeasure; ++i) {
        total += GetMeasureLength(i);
    }
    total += to.m_offset;
    QV_ASSERT(total >= g_tvZero);
    return total;
}

CLocation CConductor::GetSoundingLocation(const CLocation& location, bool bStayInMeasure) const {
    int nGrace = location.m_offset.m_nGrace;
    // Values below -3080 are raised by 5000 before they count as ticks: -4900 becomes 100 ticks
    // after the place, while -120 stays 120 ticks before it.
    if (nGrace < -3080) {
        nGrace += 5000;
    }
    CLocation plain = location;
    // The grace part is removed from the copy so that it enters the tick once, through nGrace,
    // after the adjustment above.
    plain.m_offset.m_nGrace = 0;
    const int nTick = GetAbsoluteTicks(plain) + nGrace;
    // With bStayInMeasure the result keeps the measure of the notation: a grace note 120 ticks
    // before offset 0 is held at 0 and does not slip into the measure before. Otherwise the tick
    // alone decides the measure.
    if (bStayInMeasure) {
        const int nStart = GetAbsoluteTicks(CLocation(location.m_nMeasure, 0));
        const int nLength = GetConductorMeasures()->GetMeasureLengthTicks(location.m_nMeasure);
        return CLocation(location.m_nMeasure, std::clamp(nTick - nStart, 0, nLength));
    }
    CLocation result;
    TicksToLocation(nTick, result);
    return result;
}

CLocation CConductor::ToEndOfPreviousMeasure(const CLocation& location) const {
    // Offset 0 of a measure and the full length of the one before are the same moment: measure 5
    // at 0 becomes measure 4 at 1920 if measure 4 is in 4/4. The first measure, the start and end
    // markers and other offsets come back unchanged.
    if (location.m_nMeasure > 0 && location.m_offset.IsOrdinary() && location.m_offset.IsZero()) {
        CLocation result;
        result.m_nMeasure = location.m_nMeasure - 1;
        result.m_offset = GetMeasureLength(location.m_nMeasure - 1);
        return result;
    }
    return location;
}

CLocation CConductor::StepBeat(const CLocation& location, bool bBackwards) const {
    METER meter;
    GetMeter(meter, location.m_nMeasure);
    int offsets[64];
    int nUnit = 0;
    const int nStored = meter.GetBeatOffsets(offsets, 64, nUnit);
    std::vector<int> beats;
    for (int i = 0; i < nStored; ++i) {
        // Negative entries are not beat positions and are skipped. The searches below need the
        // remaining ones in ascending order.
        if (offsets[i] >= 0) {
            beats.push_back(offsets[i]);
        }
    }
    // The start of the measure must count as a beat, or a step back from within the first beat
    // would leave the measure.
    if (beats.empty() || beats.front() != 0) {
        beats.insert(beats.begin(), 0);
    }
    const int nTick = location.m_offset.GetTicks();
    // With beats at 0, 480, 960 and 1440, a step forward from 500 goes to 960, and from 1440 to
    // the start of the next measure. A step back from 500 goes to 480, from 480 to 0, and from 0
    // to the last beat of the measure before.
    if (!bBackwards) {
        for (int b : beats) {
            if (b > nTick) {
                return CLocation(location.m_nMeasure, b);
            }
        }
        return CLocation(location.m_nMeasure + 1, 0);
    }
    // Inside a beat: its start; on a beat: the one before.
    for (auto it = beats.rbegin(); it != beats.rend(); ++it) {
        if (*it < nTick) {
            return CLocation(location.m_nMeasure, *it);
        }
    }
    if (location.m_nMeasure == 0) {
        return CLocation(0, 0);
    }
    METER previous;
    // The measure before can have another meter, so its own beats are fetched and the last usable
    // one is taken. If it reports none, the step lands on its start.
    GetMeter(previous, location.m_nMeasure - 1);
    const int nPrevStored = previous.GetBeatOffsets(offsets, 64, nUnit);
    int nLastBeat = 0;
    for (int i = 0; i < nPrevStored; ++i) {
        if (offsets[i] >= 0) {
            nLastBeat = offsets[i];
        }
    }
    return CLocation(location.m_nMeasure - 1, nLastBeat);
}

void CConductor::GetEndLocation(CLocation& location) const {
    // The end is the start of a measure one past the last, not an offset within the last measure.
    location = CLocation(GetMeasureCount(), 0);
}

int CConductor::GetTotalTicks() const {
    const int nCount = GetMeasureCount();
    return nCount > 0 ? GetConductorMeasure(nCount - 1)->GetEndTime() : 0;
}

int CConductor::GetEndTick() const {
    return GetConductorMeasures()->GetAbsoluteTicks(CLocation(GetMeasureCount(), 0));
}

int CConductor::GetSongEndTick() const {
    // This end comes from the events and not from the barlines, so it can differ from
    // GetTotalTicks and GetEndTick. It takes the last event of a stream as its latest one and
    // gives 0 when there are no events.
    int nEnd = 0;
    CTrackList* pList = GetTrackList();
    if (pList == nullptr) {
        return m_pEventStream != nullptr && m_pEventStream->GetLast() != nullptr
                   ? m_pEventStream->GetLast()->GetTime()
                   : 0;
    }
    POSITION pos = nullptr;
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        const CEventStream* pStream = p->GetEventStream();
        if (pStream != nullptr && pStream->GetLast() != nullptr) {
            nEnd = std::max(nEnd, pStream->GetLast()->GetTime());
        }
    }
    return nEnd;
}

// ---------------------------------------------------------------------------------------
// Location texts

void CConductor::LocationToMeasureBeatTick(const CLocation& location, int& nMeasure, int& nBeat,
                                           int& nTick, bool bAtEndOfPrevious) const {
    const CSong* pSong = GetSong();
    const int nFirstNumber = pSong != nullptr ? pSong->GetFirstMeasureNumber() : 1;
    const CConductorMeasureArray* pArray = GetConductorMeasures();
    int nIndex = location.m_nMeasure;
    const TIMEVALUE& offset = location.m_offset;
    int nOffset = 0;
    if (offset.IsMeasureStartSentinel()) {
        nOffset = 0;
    } else if (offset.IsMeasureEndSentinel() || !offset.IsDefined()) {
        // The last tick of the measure is used, because the full length would read as a beat the
        // meter does not have: 1920 / 480 + 1 is beat 5 in 4/4, whereas 1919 gives beat 4, tick
        // 479. MeasureBeatTickToLocation knows this form and reads it back as the next measure's
        // start.
        nOffset = pArray->GetMeasureLengthTicks(nIndex) - 1;
    } else {
        nOffset = offset.GetTicks();
    }
    // The start of any measure after the first is written as the end of the one before.
    if (bAtEndOfPrevious && nOffset <= 0 && nIndex > 0) {
        --nIndex;
        nOffset = pArray->GetMeasureLengthTicks(nIndex) - 1;
    }
    int nBeatTicks = pArray->GetMeterAt(nIndex).GetBeatUnitTicks();
    // A meter without a usable beat unit falls back to the quarter note, which also keeps the
    // division below from dividing by zero.
    if (nBeatTicks <= 0) {
        nBeatTicks = 480;
    }
    nMeasure = nFirstNumber + nIndex;
    // Beats count from 1 and ticks from 0. With a first measure number of 1, index 2 and offset
    // 1000 in 4/4 give measure 3, beat 3, tick 40.
    nBeat = nOffset / nBeatTicks + 1;
    nTick = nOffset % nBeatTicks;
}

void CConductor::FormatLocation(std::string& text, const CLocation& location,
                                const char* format) const {
    int nMeasure = 0;
    int nBeat = 0;
    int nTick = 0;
    LocationToMeasureBeatTick(location, nMeasure, nBeat, nTick, false);
    char buffer[256];
    // The format must take three ints in the order measure, beat, tick. Text beyond 255 characters
    // is cut off and still ends properly.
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
    // The reverse of the split into beat and tick: beat 3, tick 40 gives 2 * 480 + 40 = 1000. The
    // product is made in 64 bits and then limited to the measure, so a beat that the meter does
    // not have ends at the measure's end and does not run into the next one.
    const i64 nOffset =
        std::clamp<i64>(static_cast<i64>(nBeat - 1) * nBeatTicks + nTick, 0, nLength);
    // The last tick of a measure is how LocationToMeasureBeatTick writes a measure's end, so it is
    // taken as the start of the next measure. In 4/4, beat 4, tick 479 gives offset 0 of the
    // following one.
    if (nOffset == nLength - 1) {
        location = CLocation(nIndex + 1, 0);
    } else {
        location = CLocation(nIndex, static_cast<int>(nOffset));
    }
}

bool CConductor::ParseLocation(const char* text, CLocation& location, std::string& message) const {
    std::string fields[3];
    int nSeparators = 0;
    bool bValid = text != nullptr;
    for (const char* p = text; bValid && *p != '\0'; ++p) {
        const char c = *p;
        // Spaces are dropped wherever they stand, also inside a number: "1 2/1/0" names measure
        // 12.
        if (c == ' ') {
            continue;
        }
        if (c == '/' || c == ':' || c == '\\') {
            ++nSeparators;
            continue;
        }
        // The separator count is tested first, since it serves as the index into the three fields.
        // The limit of six characters per field bounds the numbers before they are converted.
        if (nSeparators > 2 || fields[nSeparators].size() >= 6) {
            bValid = false;
            continue;
        }
        fields[nSeparators] += c;
    }
    int values[3] = {0, 0, 0};
    // Exactly two separators are required, so "3/1" is refused as well as "3/1/0/0".
    bValid = bValid && nSeparators == 2;
    for (int i = 0; i < 3 && bValid; ++i) {
        const char* end = ReadNumber(fields[i].c_str(), NumberSyntax::anyBase, values[i]);
        // The number must use up its whole field. Trailing characters, as in "12x", make the text
        // invalid and are not ignored.
        bValid = end != nullptr && *end == '\0';
    }
    if (bValid && values[0] > 0 && values[1] > 0 && values[2] >= 0) {
        const CSong* pSong = GetSong();
        const int nFirstNumber = pSong != nullptr ? pSong->GetFirstMeasureNumber() : 1;
        // A measure number below the song's first names no measure.
        if (values[0] >= nFirstNumber) {
            MeasureBeatTickToLocation(values[0], values[1], values[2], location);
            return true;
        }
    }
    message = kParseLocationMessage;
    return false;
}

// ---------------------------------------------------------------------------------------
// Tempo

int CConductor::FindTempoEvent(int nTick, bool bTakeNext, int& nStart, int& nEnd) const {
    // Finds the tempo in effect and the stretch it covers. With tempo events at 0, 960 and 1920,
    // tick 500 gives the event at 0 and the stretch 0 to 960; with bTakeNext it gives the event at
    // 960 and the stretch 960 to 1920. The second event after the tick is gathered just to close
    // that later stretch.
    const CEvent* pLast = nullptr;
    const CEvent* pNext = nullptr;
    const CEvent* pAfterNext = nullptr;
    if (m_pEventStream != nullptr) {
        for (const CEvent* p = m_pEventStream->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (!p->IsTempo()) {
                continue;
            }
            // Each match replaces the one before, so of several tempo events at the same tick the
            // last in the stream counts.
            if (p->GetTime() <= nTick) {
                pLast = p;
            } else if (pNext == nullptr) {
                pNext = p;
            } else {
                pAfterNext = p;
                break;
            }
        }
    }
    const CEvent* pInEffect = pLast;
    const CEvent* pEnd = pNext;
    if (bTakeNext && pNext != nullptr) {
        pInEffect = pNext;
        pEnd = pAfterNext;
    }
    nStart = pInEffect != nullptr ? pInEffect->GetTime() : 0;
    // Without a following tempo event the stretch runs to the end of the measures. Without one in
    // effect it starts at 0 and has the default tempo.
    nEnd = pEnd != nullptr ? pEnd->GetTime() : GetEndTick();
    return pInEffect != nullptr ? static_cast<const CEventTempo*>(pInEffect)->GetMicroseconds()
                                : kDefaultTempo;
}

int CConductor::GetTempoInRange(const CLocation& from, const CLocation& to, bool& bVaries) const {
    const int a = GetAbsoluteTicks(from);
    const int b = GetAbsoluteTicks(to);
    bVaries = false;
    int nStart = 0;
    int nEnd = 0;
    // An empty or reversed range has no average, and the division at the end would fail. The tempo
    // in effect at its start is returned.
    if (b <= a) {
        return FindTempoEvent(a, false, nStart, nEnd);
    }
    int nTempo = FindTempoEvent(a, false, nStart, nEnd);
    double sum = 0.0;
    int nPosition = a;
    int nSegments = 0;
    const CEvent* p = m_pEventStream != nullptr ? m_pEventStream->GetFirst() : nullptr;
    // Events up to and including the start are passed over, because FindTempoEvent has already
    // taken them into account.
    while (p != nullptr && p->GetTime() <= a) {
        p = p->GetNext();
    }
    for (; p != nullptr && p->GetTime() < b; p = p->GetNext()) {
        if (p->IsTempo()) {
            // The average is weighted by ticks. With 500000 for 480 ticks and 1000000 for the next
            // 1440, it is (240000000 + 1440000000) / 1920 = 875000. The sum is kept in a double,
            // as such products soon exceed the int range.
            sum += static_cast<double>(nTempo) * (p->GetTime() - nPosition);
            ++nSegments;
            nPosition = p->GetTime();
            nTempo = static_cast<const CEventTempo*>(p)->GetMicroseconds();
        }
    }
    // The last segment counts in the average up to the range end; it counts as closed
    // only when an event stands at or after the range end.
    sum += static_cast<double>(nTempo) * (b - nPosition);
    if (p != nullptr) {
        ++nSegments;
    }
    // One tempo change inside the range counts as one segment. The second comes from a further
    // change, or from an event of whatever kind at or after the range's end.
    bVaries = nSegments >= 2;
    return TruncateTempo(sum / (b - a));
}

void CConductor::SetTempoRange(CUndoManager* pUndo, int nValue, int nFromTick, int nToTick,
                               int nTolerance) {
    // The tempo that held at the end of the range must be read before the deletion below removes
    // its event. Zero stands for no earlier tempo event, in which case nothing is restored at the
    // end.
    const CEvent* pLast = m_pEventStream->FindLastEventOfKindBefore(RUNTIME_CLASS(CEventTempo), 0,
                                                                    nToTick + nTolerance);
    const int nRemembered =
        pLast != nullptr ? static_cast<const CEventTempo*>(pLast)->GetMicroseconds() : 0;
    m_pEventStream->DeleteEventsOfKindInRange(pUndo, RUNTIME_CLASS(CEventTempo), 0,
                                              nFromTick - nTolerance, nToTick + nTolerance);
    new CEventTempo(pUndo, m_pEventStream, nFromTick, nValue, false);
    // Setting B from 480 to 960 over a tempo A puts B at 480 and A again at 960, so the music
    // after the range keeps its speed. When the range reaches the end of the measures within the
    // tolerance, there is nothing left to restore.
    if (nToTick < GetTotalTicks() - nTolerance && nRemembered > 0) {
        new CEventTempo(pUndo, m_pEventStream, nToTick, nRemembered, false);
    }
}

int CConductor::ChangeTempo(double factor, int nFromTick, int nToTick, int nTolerance) {
    CSong* pSong = GetSong();
    QV_ASSERT(pSong != nullptr);
    pSong->BeginOrContinueTransaction("Change Tempo", 101);
    try {
        CUndoManager* pUndo = GetSongUndoManager();
        // The stored value is a duration in microseconds, so a factor of 0.5 turns 500000 into
        // 250000 and makes the music twice as fast.
        auto scaled = [factor](int nValue) { return TruncateTempo(nValue * factor); };
        const bool bEmpty = m_pEventStream->IsEmpty();
        int nPrevious = kDefaultTempo;
        bool bStartPresent = false;
        bool bEndPresent = false;
        // The end can be kNoTickLimit, so the tolerance is added in 64 bits.
        const i64 nWalkEnd = static_cast<i64>(nToTick) + nTolerance;
        // The walk reaches the events within the tolerance of the end, so that one standing
        // exactly at the end (tolerance 0) counts as the end.
        CEvent* p = m_pEventStream->GetFirst();
        while (p != nullptr && p->GetTime() <= nWalkEnd) {
            // The successor is fetched before a start event is inserted ahead of the present one,
            // so new events do not disturb the walk.
            CEvent* pNext = p->GetNext();
            if (!p->IsTempo()) {
                p = pNext;
                continue;
            }
            auto* pTempo = static_cast<CEventTempo*>(p);
            const int nTime = pTempo->GetTime();
            // An event within the tolerance of the start is the start event, also when it
            // stands just before the start.
            const bool bAtStart = std::abs(static_cast<i64>(nTime) - nFromTick) <= nTolerance;
            if (bAtStart) {
                bStartPresent = true;
            }
            if (std::abs(static_cast<i64>(nTime) - nToTick) <= nTolerance) {
                bEndPresent = true;
                // The event at the end already starts the tempo after the range. The walk leaves
                // it unscaled, and no end event is added later.
                break;
            }
            const int nOld = pTempo->GetMicroseconds();
            if (nTime >= nFromTick || bAtStart) {
                // The first tempo event found past the start shows that the stretch before it had
                // no event of its own. An event at the start with the scaled previous tempo covers
                // that stretch.
                if (!bStartPresent) {
                    new CEventTempo(pUndo, m_pEventStream, nFromTick, scaled(nPrevious), false);
                    bStartPresent = true;
                }
                pTempo->SetMicroseconds(pUndo, scaled(nOld));
            }
            // The unscaled value is remembered, since the event added at the end has to bring back
            // the old tempo and not the changed one.
            nPrevious = nOld;
            p = pNext;
        }
        // This handles a range with no tempo event in it. With 500000 at tick 0 and a factor of
        // 0.5 from 480 to 960, the walk ends without a start event, so 250000 is placed at 480
        // here and 500000 at 960 below.
        if (bEmpty || !bStartPresent) {
            new CEventTempo(pUndo, m_pEventStream, nFromTick, scaled(nPrevious), false);
        }
        if (!bEndPresent && nToTick != kNoTickLimit) {
            new CEventTempo(pUndo, m_pEventStream, nToTick, nPrevious, false);
        }
    } catch (...) {
        // An error part way would leave some tempos scaled and others not. The transaction is
        // aborted before the exception goes on to the caller.
        pSong->AbortTransaction(0);
        throw;
    }
    return pSong->EndTransaction(0, TRUE);
}

void CConductor::EnsureInitialTempo(CUndoManager* pUndo) {
    const CEvent* pFirst = m_pEventStream->FindFirstEventOfClass(RUNTIME_CLASS(CEventTempo));
    // A tempo event at tick 0 is enough. Otherwise the first later one is copied to the start, so
    // a song with its first tempo of 400000 at tick 1920 also begins with 400000; without a tempo
    // event the default is used.
    if (pFirst != nullptr && pFirst->GetTime() == 0) {
        return;
    }
    const int nValue = pFirst != nullptr
                           ? static_cast<const CEventTempo*>(pFirst)->GetMicroseconds()
                           : kDefaultTempo;
    new CEventTempo(pUndo, m_pEventStream, 0, nValue, false);
}

void CConductor::EnsureInitialEvents(CUndoManager* pUndo) {
    EnsureInitialTempo(pUndo);
    CTrackList* pList = GetTrackList();
    if (pList == nullptr) {
        return;
    }
    POSITION pos = nullptr;
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        if (!p->IsConductor()) {
            p->AddInitialControllerEvents(pUndo);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Measure structure

void CConductor::InsertTrackMeasures(CTrack* pTrack, CUndoManager* pUndo, int nAt, int nCount) {
    CTrackMeasureArray* pArray = pTrack->GetMeasureArray();
    const int nSize = pTrack->GetMeasureCount();
    if (pArray == nullptr || nAt >= nSize) {
        // Measures past the track's end come into being when first asked for.
        return;
    }
    // The slice must exist before the measures move apart, while the notes sounding into measure
    // nAt can still be followed across its barline.
    MakeSliceAtMeasureStart(pTrack, pUndo, nAt);
    ShiftMeasuresOf(pTrack, nAt, nCount, nSize - nAt);
    for (int k = 0; k < nCount; ++k) {
        // The conductor must already have its new measures, as the track's measure is bound here
        // to the conductor's measure of the same index. InsertMeasures keeps to this order.
        auto* pMeasure = new CTrackMeasure(pUndo, nAt + k, pArray, GetConductorMeasure(nAt + k));
        pArray->InsertAt(pUndo, nAt + k, pMeasure, 1);
    }
    // A re-barring leaves the marking to SetMeter, which marks the measures of the tracks once at
    // its end.
    if (!m_reBar.bActive) {
        pTrack->SetMeasuresNeedEngraving(nAt, INT_MAX);
    }
}

void CConductor::DeleteTrackMeasures(CTrack* pTrack, CUndoManager* pUndo, int nFirst, int nCount) {
    CTrackMeasureArray* pArray = pTrack->GetMeasureArray();
    const int nSize = pTrack->GetMeasureCount();
    if (pArray == nullptr || nFirst >= nSize) {
        return;
    }
    MakeSliceAtMeasureStart(pTrack, pUndo, nFirst);
    // A track can hold fewer measures than the song. For one with 6 measures, deleting 4 from
    // index 4 removes just 2.
    const int n = std::min(nCount, nSize - nFirst);
    // The measures empty themselves before their slots are taken out of the array. A slot may be
    // null and is skipped, but it is still removed with the others.
    for (int i = nFirst + n - 1; i >= nFirst; --i) {
        if (CTrackMeasure* pMeasure = pArray->GetAt(i)) {
            pMeasure->Delete(pUndo, false);
        }
    }
    pArray->RemoveAt(pUndo, nFirst, n);
    // The count is taken after the removal, so it covers exactly the measures that closed up and
    // now need lower numbers.
    ShiftMeasuresOf(pTrack, nFirst, -n, pTrack->GetMeasureCount() - nFirst);
    if (!m_reBar.bActive) {
        pTrack->SetMeasuresNeedEngraving(nFirst, INT_MAX);
    }
}

void CConductor::PropagateMeasureState(CUndoManager* pUndo, int nAt, int nCount) {
    CTrackList* pList = GetTrackList();
    if (pList == nullptr) {
        return;
    }
    POSITION pos = nullptr;
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        // The measure before the new ones, or the first moved one when they open the song.
        const int nSource = nAt > 0 ? nAt - 1 : nAt + nCount;
        const CTrackMeasure* pSource = p->GetMeasure(nSource, pUndo, false);
        if (pSource == nullptr) {
            continue;
        }
        // Clef and keys are read from the source once, before the new measures are written. The
        // concert key and the written key are set separately, because a track can have a written
        // key that differs from the sounding one.
        const int nClef = pSource->GetClef();
        const KEYSIG concert = pSource->GetConcertKey();
        const KEYSIG written = pSource->GetWrittenKey();
        for (int i = nAt; i < nAt + nCount; ++i) {
            CTrackMeasure* pMeasure = p->GetMeasure(i, pUndo, false);
            if (pMeasure == nullptr) {
                continue;
            }
            pMeasure->SetClef(pUndo, nClef);
            pMeasure->SetKey(pUndo, concert.m_nAccidentals, concert.m_nKind, true);
            pMeasure->SetKey(pUndo, written.m_nAccidentals, written.m_nKind, false);
        }
    }
}

void CConductor::InsertMeasures(CUndoManager* pUndo, const METER& meter, const METER& grouping,
                                int nAt, int nCount, bool bShiftTracks, bool bShiftNotes,
                                CListTieReConnect*) {
    if (nCount <= 0) {
        return;
    }
    // The length is checked before anything changes, so that a refused meter leaves the song as it
    // was.
    CheckMeasureLength(meter.GetLengthTicks());
    // 1. Branch targets, and whether the new measures go at the end.
    ShiftBranchTargets(pUndo, true, nAt, nAt + nCount - 1);
    // This has to be decided before the conductor's array grows, because afterwards nAt lies
    // inside the song.
    const bool bAppending = nAt >= GetMeasureCount();
    // 2. The conductor's measures.
    GetConductorMeasures()->InsertMeasures(pUndo, meter, grouping, nAt, nCount);
    if (!bShiftTracks) {
        return;
    }
    // 3. Every track's events and measures.
    const int S = GetConductorMeasure(nAt)->GetStartTick();
    // The inserted time is the meter's length times the count: two measures of 3/4 give 2 * 1440 =
    // 2880 ticks.
    const int D = NarrowTicks(static_cast<i64>(meter.GetLengthTicks()) * nCount);
    CTrackList* pList = GetTrackList();
    POSITION pos = nullptr;
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        // The notes move before the track's measures do, since NoteMovesWith compares the engraved
        // measure numbers with nAt and these must still be the old ones. SplitMeasure passes
        // false, because its new measure is filled later by SplitContentAt.
        if (bShiftNotes) {
            MakeSliceAtMeasureStart(p, pUndo, nAt);
            ShiftNotes(p, pUndo, nAt, S, D);
            StretchHeldNotes(p, pUndo, nAt, S, D);
        }
        // A re-barring's split puts the time back at once: it leaves the events where they are.
        CEventStream* pStream = p->GetEventStream();
        if (pStream != nullptr && !m_reBar.bActive) {
            pStream->ShiftTimes(pUndo, S, D, true);
        }
        if (!p->IsConductor()) {
            InsertTrackMeasures(p, pUndo, nAt, nCount);
            if (bShiftNotes) {
                // The order from front to back matters: each new measure continues the pieces of
                // the one before, and these may have been made by the previous round. A note held
                // across two inserted measures thus gets a piece in both.
                for (int i = nAt; i < nAt + nCount; ++i) {
                    ContinueHeldNotesInto(p, pUndo, i);
                }
            }
        }
        // State events of the song's start stay at its start.
        if (nAt == 0 && p->GetEventStream() != nullptr) {
            p->GetEventStream()->MoveStateEventsAtTickToStart(pUndo, D);
        }
    }
    // 4. The new measures continue the clef and key before them.
    PropagateMeasureState(pUndo, nAt, nCount);
    // 5. The final barline.
    if (bAppending) {
        EnsureFinalBarline(pUndo, true, true);
    }
    // 6. Layout.
    InvalidateMeasureLayouts(pUndo, nAt, INT_MAX);
    // 7. The viewed range.
    if (CSong* pSong = GetSong()) {
        const int nViewFirst = pSong->GetViewRangeFirstMeasure();
        const int nViewLast = pSong->GetViewRangeLastMeasure();
        // A view that starts after the insertion point is widened to begin with the new measures.
        // Otherwise its first measure stays.
        if (nAt < nViewFirst) {
            pSong->SetViewRangeFirstMeasure(pUndo, nAt);
        }
        pSong->SetViewRangeLastMeasure(pUndo, nAt < nViewLast ? AddClamped(nViewLast, nCount)
                                                              : AddClamped(nAt, nCount));
    }
    // 8. Branches.
    BuildBranchInstructions(pUndo);
    // 9. The brackets that applied from the old measure at nAt apply from the new one.
    if (CConductorMeasure* pAfter = GetConductorMeasure(nAt + nCount)) {
        pAfter->MoveEngraveBracketList(pUndo, GetConductorMeasure(nAt));
    }
}

void CConductor::DeleteMeasures(CUndoManager* pUndo, int nFirst, int nCount,
                                bool bDeleteTrackMeasures) {
    const int nSize = GetMeasureCount();
    if (nFirst >= nSize || nFirst < 0 || nCount <= 0) {
        return;
    }
    // The block is cut to the song: deleting 5 measures from index 8 of a song with 10 removes 2.
    nCount = std::min(nCount, nSize - nFirst);
    const int nLast = nFirst + nCount - 1;
    // 1. The measure after the block keeps the brackets that applied at the block's end.
    if (CConductorMeasure* pAfter = GetConductorMeasure(nLast + 1)) {
        if (pAfter->m_pBracketList == nullptr) {
            for (int i = nLast; i >= nFirst; --i) {
                CConductorMeasure* pMeasure = GetConductorMeasure(i);
                if (pMeasure->m_pBracketList != nullptr) {
                    pMeasure->MoveEngraveBracketList(pUndo, pAfter);
                    break;
                }
            }
        }
    }
    // 2. Branch targets.
    ShiftBranchTargets(pUndo, false, nFirst, nLast);
    // 3. The block's ticks and final barline.
    const int S = GetConductorMeasure(nFirst)->GetStartTick();
    // Start and length in ticks are read while the block still exists. They later tell the tracks
    // which events to remove and how far to close up.
    const int D = GetConductorMeasure(nLast)->GetEndTime() - S;
    const CConductorMeasure* pLastMeasure = GetConductorMeasure(nSize - 1);
    // This is noted before the deletion, because pLastMeasure may be one of the measures that go.
    const bool bFinalDeleted = nLast == nSize - 1 && pLastMeasure->m_pBarline != nullptr &&
                               pLastMeasure->m_pBarline->GetStyle() == kBarlineEndRepeat;
    // Each track's slice at the block's start is made while the block's conductor measures
    // still give its measure's length: without a manager they are freed at once.
    CTrackList* pList = GetTrackList();
    POSITION pos = nullptr;
    for (CTrack* p = pList->GetFirstTrack(pos); bDeleteTrackMeasures && p != nullptr;
         p = pList->GetNextTrack(pos)) {
        if (!p->IsConductor()) {
            MakeSliceAtMeasureStart(p, pUndo, nFirst);
        }
    }
    // 4. The conductor's measures.
    GetConductorMeasures()->DeleteMeasures(pUndo, nFirst, nCount);
    // 5. Every track's events and measures.
    pos = nullptr;
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        CEventStream* pStream = p->GetEventStream();
        if (pStream != nullptr) {
            // The block's events go first, and what lies behind it closes up afterwards. In the
            // opposite order the later events would move into the stretch that is about to be
            // emptied.
            pStream->DeleteRange(pUndo, S, S + D, false, true);
        }
        if (bDeleteTrackMeasures && !p->IsConductor()) {
            if (nFirst == 0 && pStream != nullptr) {
                // When the start of the song is removed, its state events are set to the end of
                // the block. The shift by -D below then brings them back to tick 0: with D = 1920
                // they go to 1920 and return.
                pStream->MoveStartStateEventsToTick(pUndo, S + D);
            }
            DeleteTrackMeasures(p, pUndo, nFirst, nCount);
        }
        StretchHeldNotes(p, pUndo, nFirst, S, -D);
        // By now the track's later measures carry their new numbers, so nFirst is the first of
        // those that moved and the engraved notes are matched by it. The tick, however, is still
        // the old one, S + D, because the times have yet to change.
        ShiftNotes(p, pUndo, nFirst, S + D, -D);
        if (pStream != nullptr) {
            pStream->ShiftTimes(pUndo, S + D, -D, true);
        }
    }
    // 6. The final barline.
    if (bFinalDeleted) {
        EnsureFinalBarline(pUndo, false, false);
    }
    // 7. The viewed range.
    if (CSong* pSong = GetSong()) {
        const int nViewFirst = pSong->GetViewRangeFirstMeasure();
        const int nViewLast = pSong->GetViewRangeLastMeasure();
        if (nFirst < nViewFirst) {
            pSong->SetViewRangeFirstMeasure(pUndo, nFirst);
        }
        pSong->SetViewRangeLastMeasure(pUndo, nFirst < nViewLast ? nViewLast - nCount : nFirst - 1);
    }
    // 8. Branches.
    BuildBranchInstructions(pUndo);
}

void CConductor::SplitMeasure(CUndoManager* pUndo, const CLocation& location, bool bRemoveTuplets) {
    SplitMeasure(pUndo, location.m_nMeasure, location.m_offset, bRemoveTuplets);
}

void CConductor::SplitMeasure(CUndoManager* pUndo, int nMeasure, const TIMEVALUE& time,
                              bool bRemoveTuplets) {
    // 1. Only on the 128th-note grid.
    if (!time.IsWhole128ths()) {
        ThrowNotationError(10821, "Cannot split measure in the middle of a triplet or tuplet");
    }
    CConductorMeasure* pMeasure = GetConductorMeasure(nMeasure);
    QV_ASSERT(pMeasure != nullptr);
    // The time must lie strictly inside the measure, because a split at either end would leave a
    // measure of no length.
    QV_ASSERT(time > g_tvZero && time.GetTicks() < pMeasure->GetLengthTicks());
    // The meter is copied, since the measure's own one is replaced further down while the whole
    // length is still needed until then.
    const METER meter = pMeasure->GetMeter();
    METER first;
    METER firstGrouping;
    METER second;
    METER secondGrouping;
    meter.SplitAt(time, first, firstGrouping, second, secondGrouping);
    // 2. The ties across the split.
    CListTieReConnect ties;
    // The ties are recorded while the notes still stand in one measure. They are restored by
    // Reconnect near the end, when both measures have their final content.
    ties.AddTiedNotesAtLocation(GetTrackList(), CLocation(nMeasure, time));
    // 4. A measure of the same meter after it; the tracks' events and measures move.
    const int S = pMeasure->GetStartTick();
    const int L = pMeasure->GetLengthTicks();
    // A whole measure is inserted first and the surplus time is taken back afterwards. For a 4/4
    // measure at tick 3840 split at 480, later events move from 5760 to 7680 and back again, the
    // new measure starts at 4320, and the two meters get lengths of 480 and 1440.
    InsertMeasures(pUndo, meter, pMeasure->GetBeamGrouping(), nMeasure + 1, 1, true, false, &ties);
    CConductorMeasure* pNext = GetConductorMeasure(nMeasure + 1);
    QV_ASSERT(pNext != nullptr);
    CTrackList* pList = GetTrackList();
    POSITION pos = nullptr;
    if (m_reBar.bActive) {
        // In a re-barring the later events and measures kept their times, and the
        // measures after the new one are renumbered now.
        BringMeasuresInStep(pUndo, nMeasure + 2, nMeasure + 3);
    } else {
        // 6. The events after the old measure go back to their places.
        for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
            if (CEventStream* pStream = p->GetEventStream()) {
                pStream->ShiftTimes(pUndo, S + L, -L, true);
            }
        }
        // 7. The measures' start ticks.
        for (int i = nMeasure + 2; i < GetMeasureCount(); ++i) {
            CConductorMeasure* p = GetConductorMeasure(i);
            // The insertion moved these starts by the length of a whole measure. Since the two
            // parts together are just as long as the old measure, the full L is taken off again.
            p->SetStartTick(pUndo, p->GetStartTick() - L);
        }
    }
    pNext->SetStartTick(pUndo, S + time.GetTicks());
    // 3 and 9. Every track's content from the time on goes into the new measure, the notes
    // sounding across it continued there. This runs while the measure still has its whole
    // length, so that its zones and sustained notes divide on the old measure.
    pos = nullptr;
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        CTrackMeasure* pOld = p->GetMeasure(nMeasure, pUndo, false);
        if (pOld == nullptr) {
            continue;
        }
        // The new measure is created if the track does not reach that far, because it is about to
        // receive content. Tracks without the old measure have nothing to divide and are skipped.
        CTrackMeasure* pNew = p->GetMeasure(nMeasure + 1, pUndo, true);
        pOld->SplitContentAt(pUndo, time, bRemoveTuplets && !p->IsConductor(), pNew);
    }
    // 8. The two meters.
    pMeasure->SetMeter(pUndo, first, firstGrouping);
    pNext->SetMeter(pUndo, second, secondGrouping);
    // Notes ending at either new barline end at the next measure's start.
    pos = nullptr;
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        for (int i = nMeasure; i <= nMeasure + 1; ++i) {
            if (CTrackMeasure* pTrackMeasure = p->GetMeasure(i, pUndo, false)) {
                pTrackMeasure->MoveNoteEndsAtBarline(pUndo);
            }
        }
    }
    // The measure's end barline and end repeat now end the second part.
    if (CEngraveBarline* pBarline = pMeasure->GetEngraveBarline(pUndo, false)) {
        // The style is read before the barline is deleted, and then given to a barline of the
        // second part.
        const int nStyle = pBarline->GetStyle();
        pBarline->Delete(pUndo, true);
        pNext->GetEngraveBarline(pUndo, true)->SetStyle(pUndo, nStyle);
    }
    if (pMeasure->IsEndRepeat()) {
        // The flags are written directly, so the undo state of both measures has to be saved by
        // hand first. The barline has already moved, and the branches are rebuilt below.
        pMeasure->SaveUndoState(pUndo);
        pMeasure->m_bEndRepeat = 0;
        pNext->SaveUndoState(pUndo);
        pNext->m_bEndRepeat = 1;
    }
    if (pMeasure->GetEndingNumbers() != 0 && pMeasure->GetEndingSpan() > 0) {
        // The ending that starts here now covers one more measure: a span of 1 becomes 2, so it
        // still reaches the same point in the music.
        pMeasure->SetEndingSpan(pUndo, pMeasure->GetEndingSpan() + 1);
    }
    BuildBranchInstructions(pUndo);
    ties.Reconnect(pUndo);
    InvalidateMeasureLayouts(pUndo, nMeasure, INT_MAX);
    MarkAllTrackMeasures();
    if (m_reBar.bActive) {
        BringMeasuresInStep(pUndo, nMeasure, nMeasure + 3);
    }
}

void CConductor::JoinMeasures(CUndoManager* pUndo, int nMeasure, const METER& meter,
                              CListTieReConnect* pTies) {
    CConductorMeasure* pMeasure = GetConductorMeasure(nMeasure);
    CConductorMeasure* pNext = GetConductorMeasure(nMeasure + 1);
    QV_ASSERT(pMeasure != nullptr && pNext != nullptr);
    // 1. The meter covers both measures (refused, before anything changes, when no meter
    // or no stored measure can be that long).
    METER joined = meter;
    METER grouping = meter.GetBeamGrouping();
    const int nFirstLength = pMeasure->GetLengthTicks();
    const int nSecondLength = pNext->GetLengthTicks();
    CheckMeasureLength(nFirstLength + nSecondLength);
    // When the lengths add up to the requested meter, as 480 + 1440 = 1920 does for 4/4, that
    // meter is used. Otherwise one is built from the two parts, so the stored meter matches the
    // real length and no time is lost.
    if (nFirstLength + nSecondLength != meter.GetLengthTicks()) {
        joined.BuildFromLengths(pMeasure->GetMeter(), pNext->GetMeter());
        grouping = joined.GetBeamGrouping();
    }
    // 2. The ties across the barline that goes.
    CListTieReConnect ownTies;
    // SetMeter passes its own list, which gathers the ties of many joins and reconnects them once
    // at its end. Without one, a local list is used and reconnected in this method.
    CListTieReConnect* pList = pTies != nullptr ? pTies : &ownTies;
    pList->AddTiedNotesAtLocation(GetTrackList(), CLocation(nMeasure + 1, 0));
    // Every track's content of the second measure joins the first, and the second goes.
    const TIMEVALUE offset(nFirstLength);
    CTrackList* pTracks = GetTrackList();
    POSITION pos = nullptr;
    for (CTrack* p = pTracks->GetFirstTrack(pos); p != nullptr; p = pTracks->GetNextTrack(pos)) {
        CTrackMeasure* pSecond = p->GetMeasure(nMeasure + 1, pUndo, false);
        if (pSecond == nullptr) {
            continue;
        }
        CTrackMeasure* pFirst = p->GetMeasure(nMeasure, pUndo, false);
        pFirst->AppendContentFrom(pUndo, pSecond, offset);
        // The conductor's second measure has to stay for now, because its barline, end repeat,
        // ending and brackets are still read below. It goes with the call to DeleteMeasures on the
        // conductor's array.
        if (!p->IsConductor()) {
            DeleteTrackMeasures(p, pUndo, nMeasure + 1, 1);
        }
    }
    // The joined measure ends with the second one's barline and end repeat.
    const bool bEndRepeat = pNext->IsEndRepeat();
    // The value -1 stands for a second measure without a barline. The first measure's barline is
    // removed in either case, as it stood at the barline that goes.
    int nStyle = -1;
    if (CEngraveBarline* pBarline = pNext->GetEngraveBarline(pUndo, false)) {
        nStyle = pBarline->GetStyle();
    }
    if (CEngraveBarline* pBarline = pMeasure->GetEngraveBarline(pUndo, false)) {
        pBarline->Delete(pUndo, true);
    }
    if (nStyle >= 0) {
        pMeasure->GetEngraveBarline(pUndo, true)->SetStyle(pUndo, nStyle);
    }
    if (bEndRepeat != pMeasure->IsEndRepeat()) {
        pMeasure->SaveUndoState(pUndo);
        pMeasure->m_bEndRepeat = bEndRepeat ? 1 : 0;
    }
    // An ending on the first measure takes precedence. The second one's is carried over just when
    // the first has none, and without a rebuild of the branches, which follows later.
    if (pMeasure->GetEndingNumbers() == 0 && pNext->GetEndingNumbers() != 0) {
        pMeasure->SetEndingNumbers(pUndo, pNext->GetEndingNumbers(), false);
        pMeasure->SetEndingSpan(pUndo, pNext->GetEndingSpan());
        pMeasure->SetEndingOption(pUndo, pNext->GetEndingOption());
    }
    // The conductor: the second measure goes without moving the later ones in time.
    if (CConductorMeasure* pAfter = GetConductorMeasure(nMeasure + 2)) {
        if (pAfter->m_pBracketList == nullptr && pNext->m_pBracketList != nullptr) {
            pNext->MoveEngraveBracketList(pUndo, pAfter);
        }
    }
    ShiftBranchTargets(pUndo, false, nMeasure + 1, nMeasure + 1);
    GetConductorMeasures()->DeleteMeasures(pUndo, nMeasure + 1, 1);
    if (m_reBar.bActive) {
        // In a re-barring the later measures kept their start ticks, and those after the
        // joined one are renumbered now.
        BringMeasuresInStep(pUndo, nMeasure + 1, nMeasure + 2);
    } else {
        for (int i = nMeasure + 1; i < GetMeasureCount(); ++i) {
            CConductorMeasure* p = GetConductorMeasure(i);
            // The removal from the array pulled the later measures forward by the second measure's
            // length. The joined measure still takes up that time, so the length is added again.
            p->SetStartTick(pUndo, p->GetStartTick() + nSecondLength);
        }
    }
    pMeasure->SetMeter(pUndo, joined, grouping);
    // 5. Notes ending at the joined measure's end end at the next measure's start.
    pos = nullptr;
    for (CTrack* p = pTracks->GetFirstTrack(pos); p != nullptr; p = pTracks->GetNextTrack(pos)) {
        if (CTrackMeasure* pTrackMeasure = p->GetMeasure(nMeasure, pUndo, false)) {
            pTrackMeasure->MoveNoteEndsAtBarline(pUndo);
        }
    }
    if (CSong* pSong = GetSong()) {
        const int nViewLast = pSong->GetViewRangeLastMeasure();
        // The view loses one measure if the removed one lay within it. The open value INT_MAX is
        // left as it is, as taking 1 off would turn it into a closed range.
        if (nMeasure + 1 <= nViewLast && nViewLast != INT_MAX) {
            pSong->SetViewRangeLastMeasure(pUndo, nViewLast - 1);
        }
    }
    BuildBranchInstructions(pUndo);
    if (pList == &ownTies) {
        ownTies.Reconnect(pUndo);
    }
    InvalidateMeasureLayouts(pUndo, nMeasure, INT_MAX);
    MarkAllTrackMeasures();
    if (m_reBar.bActive) {
        BringMeasuresInStep(pUndo, nMeasure, nMeasure + 2);
    }
}

bool CConductor::SetMeter(int nFirst, int nLast, const METER& meter, const METER& grouping,
                          bool bKeepFinalBarline) {
    CUndoManager* pUndo = GetSongUndoManager();
    CSong* pSong = GetSong();
    const int nLength = meter.GetLengthTicks();
    QV_ASSERT(nLength > 0);
    CheckMeasureLength(nLength);
    // 1. The final barline counts only when the range ends the song with one.
    const CConductorMeasure* pLastMeasure = GetConductorMeasure(GetMeasureCount() - 1);
    // The barline can be judged only now, before the splits and joins change which measure is
    // last. It is put back at the end if the caller asked for that.
    const bool bKeep = bKeepFinalBarline && nLast == GetMeasureCount() - 1 &&
                       pLastMeasure != nullptr && pLastMeasure->m_pBarline != nullptr &&
                       pLastMeasure->m_pBarline->GetStyle() == kBarlineEndRepeat;
    // 2. The viewed range, as ticks.
    const int nViewFirst = pSong != nullptr ? pSong->GetViewRangeFirstMeasure() : 0;
    const int nViewLast = pSong != nullptr ? pSong->GetViewRangeLastMeasure() : INT_MAX;
    const bool bViewOpen = nViewLast >= GetMeasureCount() - 1;
    // Measure numbers lose their meaning once the barlines move, but ticks do not. The view is
    // therefore remembered in ticks and turned back into measures at the end.
    const int nViewFirstTick = GetAbsoluteTicks(CLocation(std::max(nViewFirst, 0), 0));
    const int nViewEndTick = bViewOpen ? 0 : GetAbsoluteTicks(CLocation(nViewLast + 1, 0));
    // 3. The range in ticks.
    const int A = GetAbsoluteTicks(CLocation(nFirst, 0));
    const int B = GetAbsoluteTicks(CLocation(nLast + 1, 0));
    // 4. Ties at the old barlines that leave the grid.
    CListTieReConnect ties;
    for (int i = nFirst + 1; i <= nLast; ++i) {
        const int nTick = GetConductorMeasure(i)->GetStartTick();
        // A barline stays if its distance from the range's start is a multiple of the new length.
        // Going from 4/4 to 3/4 from tick 0, the barline at 1920 leaves 480 over and goes, while
        // one at 5760 is the fourth on the new grid and stays.
        if ((nTick - A) % nLength != 0) {
            ties.AddTiedNotesAtLocation(GetTrackList(), CLocation(i, 0));
        }
    }
    // Steps 5 to 7 run as one re-barring: the song-wide work of each split and join waits
    // for its end.
    struct SReBarScope {
        explicit SReBarScope(SReBar& state) : reBar(state) { reBar.bActive = true; }
        // The destructor also ends the re-barring when a split or join throws, so the flag does
        // not stay set and silence later layout marks. The explicit End comes earlier, and
        // resetting a second time changes nothing.
        ~SReBarScope() { End(); }
        void End() { reBar = SReBar{}; }
        SReBar& reBar;
    } scope(m_reBar);
    BringMeasuresInStep(pUndo, 0, INT_MAX);
    // 5. A barline at every grid position.
    for (i64 p = static_cast<i64>(A) + nLength; p < B; p += nLength) {
        CLocation location;
        TicksToLocation(static_cast<int>(p), location);
        if (!location.m_offset.IsZero()) {
            // Just the measures around the split are renumbered beforehand, because SplitMeasure
            // needs right numbers there. The rest wait for the pass over the song after step 7.
            BringMeasuresInStep(pUndo, location.m_nMeasure - 1, location.m_nMeasure + 2);
            SplitMeasure(pUndo, location, true);
        } else {
            ties.AddTiedNotesAtLocation(GetTrackList(), location);
        }
    }
    // 6. The old barlines off the grid go, from the back.
    int nEnd = nFirst;
    // The splits have added measures, so nLast no longer marks the end of the range. Its last
    // measure is found again by tick, as the first one that ends at B or later.
    while (nEnd < GetMeasureCount() && GetConductorMeasure(nEnd)->GetEndTime() < B) {
        ++nEnd;
    }
    // Going from the back keeps the indices still to be visited valid, since a join takes away the
    // measure at i and renumbers just those behind it.
    for (int i = nEnd; i > nFirst; --i) {
        const int nTick = GetConductorMeasure(i)->GetStartTick();
        if ((nTick - A) % nLength != 0) {
            BringMeasuresInStep(pUndo, i - 2, i + 1);
            JoinMeasures(pUndo, i - 1, meter, &ties);
            --nEnd;
        }
    }
    // 7. The measures of the new length take the meter.
    for (int i = nFirst; i <= nEnd && i < GetMeasureCount(); ++i) {
        CConductorMeasure* pMeasure = GetConductorMeasure(i);
        pMeasure->SaveUndoState(pUndo);
        // A range that is not a multiple of the new length leaves a shorter last measure. One 4/4
        // measure set to 3/4 gives 1440 and 480 ticks, and the second part keeps the meter it got
        // from the split.
        if (pMeasure->GetLengthTicks() == nLength) {
            pMeasure->SetMeter(pUndo, meter, grouping);
        }
    }
    BringMeasuresInStep(pUndo, 0, INT_MAX);
    // The flag has to be read before the scope ends, because End resets the whole state.
    const bool bStructureChanged = m_reBar.bChainsCleared;
    scope.End();
    if (bStructureChanged) {
        BuildBranchInstructions(pUndo);
    }
    // 8. The viewed range back from the ticks, the ties, the final barline.
    if (pSong != nullptr) {
        CLocation location;
        TicksToLocation(nViewFirstTick, location);
        pSong->SetViewRangeFirstMeasure(pUndo, location.m_nMeasure);
        if (!bViewOpen) {
            // The remembered tick is the start of the measure after the view, so the last viewed
            // measure is the one before the place found.
            TicksToLocation(nViewEndTick, location);
            pSong->SetViewRangeLastMeasure(pUndo, location.m_nMeasure - 1);
        }
    }
    // The ties wait until here because the notes are now in their final measures and the measures
    // have their final numbers.
    ties.Reconnect(pUndo);
    if (bKeep) {
        EnsureFinalBarline(pUndo, false, true);
    }
    InvalidateMeasureLayouts(pUndo, nFirst, INT_MAX);
    MarkAllTrackMeasures();
    return true;
}

// ---------------------------------------------------------------------------------------
// Tracks

CTrack* CConductor::CreateTrack(CUndoManager* pUndo, bool bAddStaff, bool bAfter,
                                CTrack* pReference, bool bAddInitialControllers) {
    CTrackList* pList = GetTrackList();
    CTrack* pTrack = pList->AddTrack(pUndo, bAfter, pReference, bAddInitialControllers);
    if (pTrack == nullptr) {
        return nullptr;
    }
    if (GetMeasureCount() > 0) {
        // Asking for the last measure makes the track create what it lacks up to there, so the new
        // track is as long as the song.
        pTrack->GetMeasure(GetMeasureCount() - 1, pUndo, true);
    }
    CSong* pSong = GetSong();
    CStaffArrangement* pArrangement = pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
    if (bAddStaff && pArrangement != nullptr) {
        CStaffDescription* pReferenceStaff =
            pReference != nullptr ? pArrangement->FindStaffOfTrack(pReference) : nullptr;
        pArrangement->AddStaff(pUndo, pTrack, bAfter, pReferenceStaff);
        // A new track has no notes yet. With hiding turned off, its staff is visible although it
        // is empty.
        pTrack->SetHideWhenEmpty(pUndo, false);
    }
    return pTrack;
}

void CConductor::CopyFrom(const CConductor* pSource) {
    CUndoManager* pUndo = GetSongUndoManager();
    // This conductor is emptied before anything is read from the source, so pSource must be
    // another object. The measures are copied before the base class part.
    Reset(pUndo, true, true);
    GetConductorMeasures()->CopyFrom(pUndo, pSource->GetConductorMeasures());
    CTrack::CopyFrom(pSource);
}

void CConductor::TransposeNoteName(char& letter, char& accidental, int nSemitones,
                                   const KEYSIG& key) {
    static const int kPitchClass[7] = {9, 11, 0, 2, 4, 5, 7}; // A .. G
    const char upper = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter);
    if (upper < 'A' || upper > 'G') {
        return;
    }
    // The table is ordered from A, so A is 9 and C is 0. A letter outside A to G, including the
    // blank used for a missing bass, has already returned unchanged.
    int nPitch = kPitchClass[upper - 'A'];
    if (accidental == '#') {
        ++nPitch;
    } else if (accidental == 'b') {
        --nPitch;
    }
    // In C++ the remainder of a negative number is negative, so 12 is added and the remainder
    // taken again. C lowered by 1 gives -1 and then 11, and Bb raised by 2 gives 12 and then 0.
    nPitch = ((nPitch + nSemitones) % 12 + 12) % 12;
    int nLetter = 0;
    int nAccidental = ACC_NONE;
    key.GetDefaultSpelling(nPitch, nLetter, nAccidental);
    // The spelling counts its letters from C, unlike the table above. The key decides between two
    // names of the same pitch, such as F# and Gb, so the accidental passed in does not carry over.
    static const char kLetters[7] = {'C', 'D', 'E', 'F', 'G', 'A', 'B'};
    letter = kLetters[std::clamp(nLetter, 0, 6)];
    accidental = nAccidental == ACC_SHARP ? '#' : nAccidental == ACC_FLAT ? 'b' : ' ';
}

} // namespace QV
