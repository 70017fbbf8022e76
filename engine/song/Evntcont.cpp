/*
 * Gives controller and tempo events their storage, comparison, copying, MIDI output and undo. A
 * constructor given a stream inserts the event and then announces it, and Clone goes through that
 * same constructor. Value changes record the old state first, and the paired snapshot methods
 * carry the value back on undo. Comparison looks at the class and the value but not at the time,
 * so equal events at different ticks count as the same.
 */
#include "engine/song/Evntcont.h"

#include "engine/song/Engine.h"
#include "engine/song/Evntstrm.h"
#include "engine/song/Midifile.h"
#include "engine/song/Song.h"
#include "platform/core/Archive.h"

#include <cstdint>

namespace QV {

// VERSIONABLE_SCHEMA lets the archive load objects written with an older schema number;
// CEventControlChange relies on this to read its earlier records.
IMPLEMENT_SERIAL(CEventContinuous, CEvent, 513 | VERSIONABLE_SCHEMA)

void CEventContinuous::SetValue(CUndoManager*, int) {}

// ---------------------------------------------------------------------------------------
// CEventControlChange

IMPLEMENT_SERIAL(CEventControlChange, CEventContinuous, 513 | VERSIONABLE_SCHEMA)

CEventControlChange::CEventControlChange(CUndoManager* pUndo, CEventStream* pStream, int nTime,
                                         int nController, int nValue, bool bAppend)
    : CEventContinuous(pUndo, nTime), m_nController(static_cast<BYTE>(nController)),
      m_nValue(nValue) {
    // Without a stream the event stays free-standing and no creation notice is sent. With one, the
    // notice follows the insertion, so receivers find the event already in its stream.
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventControlChange::Serialize(CArchive& ar) {
    // The schema is fetched before the base class reads its part, because in MFC's CArchive it can
    // be fetched only once per object.
    const UINT nSchema = ar.GetObjectSchema();
    CEventContinuous::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_nController;
        // The value is stored in 16 bits, so it must lie between 0 and 65535 to come back
        // unchanged.
        ar << static_cast<WORD>(m_nValue);
        return;
    }
    ar >> m_nController;
    // Records before schema 448 hold the value in one byte, and those before 440 have one more
    // byte after it. That byte is read and dropped; otherwise the next object would start one byte
    // too early. Schema 445, for example, reads one value byte, and schema 439 reads two bytes.
    if (nSchema < 448) {
        BYTE b = 0;
        ar >> b;
        m_nValue = b;
        if (nSchema < 440) {
            ar >> b;
        }
    } else {
        WORD w = 0;
        ar >> w;
        m_nValue = w;
    }
}

// The exact class is checked before the cast, so a derived class does not match. The other event
// must not be null.
bool CEventControlChange::IsSameAs(const CEvent* pOther) const {
    if (!pOther->IsExactly(GetRuntimeClass())) {
        return false;
    }
    const auto* p = static_cast<const CEventControlChange*>(pOther);
    return p->m_nController == m_nController && p->m_nValue == m_nValue;
}

bool CEventControlChange::IsSameStateAs(const CEvent* pOther) const {
    return IsSameAs(pOther);
}

// The copy is shifted by the offset: an event at tick 480 with offset 1920 is copied to tick 2400.
// A null stream gives a copy that belongs to no stream.
CEvent* CEventControlChange::Clone(CUndoManager* pUndo, CEventStream* pStream,
                                   int nTickOffset) const {
    return new CEventControlChange(pUndo, pStream, m_nTime + nTickOffset, m_nController, m_nValue,
                                   true);
}

void CEventControlChange::WriteMidi(CMidiFile* pFile, int nChannel) const {
    pFile->WriteController(m_nTime, nChannel, m_nController, m_nValue);
}

// Recording must come before the assignment, or undo would restore the new value.
void CEventControlChange::SetValue(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nValue = nValue;
}

CUndoSnapshot* CEventControlChange::CreateUndoSnapshot() {
    return new CEventControlChangeUndoSnapshot;
}

// A field added to this event must go into the snapshot class and both branches here, or undo will
// not restore it.
void CEventControlChange::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEventContinuous::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEventControlChangeUndoSnapshot*>(pData);
    if (bSave) {
        p->m_nController = m_nController;
        p->m_nValue = m_nValue;
    } else {
        m_nController = p->m_nController;
        m_nValue = p->m_nValue;
    }
}

// ---------------------------------------------------------------------------------------
// CEventTempo

IMPLEMENT_SERIAL(CEventTempo, CEventContinuous, 513 | VERSIONABLE_SCHEMA)

CEventTempo::CEventTempo(CUndoManager* pUndo, CEventStream* pStream, int nTime, int nTempo,
                         bool bAppend)
    : CEventContinuous(pUndo, nTime), m_nTempo(nTempo) {
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventTempo::Serialize(CArchive& ar) {
    CEventContinuous::Serialize(ar);
    if (ar.IsStoring()) {
        // The fixed 32-bit type keeps the record the same size whatever the width of int.
        ar << static_cast<std::int32_t>(m_nTempo);
    } else {
        std::int32_t n = 0;
        ar >> n;
        m_nTempo = n;
    }
}

bool CEventTempo::IsSameAs(const CEvent* pOther) const {
    return pOther->IsExactly(GetRuntimeClass()) &&
           static_cast<const CEventTempo*>(pOther)->m_nTempo == m_nTempo;
}

bool CEventTempo::IsSameStateAs(const CEvent* pOther) const {
    return IsSameAs(pOther);
}

CEvent* CEventTempo::Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const {
    return new CEventTempo(pUndo, pStream, m_nTime + nTickOffset, m_nTempo, true);
}

// The channel is ignored because a tempo in a MIDI file applies to the whole file. The value is in
// microseconds per quarter note, so 500000 means 120 quarter notes per minute.
void CEventTempo::WriteMidi(CMidiFile* pFile, int) const {
    pFile->WriteTempo(m_nTime, m_nTempo);
}

void CEventTempo::SetValue(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nTempo = nValue;
}

CUndoSnapshot* CEventTempo::CreateUndoSnapshot() {
    return new CEventTempoUndoSnapshot;
}

// The base part is exchanged first, then the tempo; the cast relies on the snapshot coming from
// CreateUndoSnapshot above.
void CEventTempo::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEventContinuous::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEventTempoUndoSnapshot*>(pData);
    if (bSave) {
        p->m_nTempo = m_nTempo;
    } else {
        m_nTempo = p->m_nTempo;
    }
}

} // namespace QV
