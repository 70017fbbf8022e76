/*
 * Keeps a chord symbol's text as an undoable event, which can be stored, compared and copied but
 * writes no MIDI.
 */
#include "engine/song/events/EventChordName.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Evntstrm.h"
#include "platform/core/Archive.h"

namespace QV {

IMPLEMENT_SERIAL(CEventChordName, CEvent, 513 | VERSIONABLE_SCHEMA)

CEventChordName::CEventChordName(CUndoManager* pUndo, CEventStream* pStream, int nTime,
                                 const std::string& text, bool bAppend)
    : CEvent(pUndo, nTime), CEventChordNameUndoState{.m_strText = text} {
    // The notification follows the insertion, so listeners find the event in its stream. Without a
    // stream there is neither, and the caller has to place the event.
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventChordName::Serialize(CArchive& ar) {
    CEvent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_strText;
    } else {
        ar >> m_strText;
    }
}

// The exact class test comes first and makes the cast valid. The time is not compared, so equal
// texts at different ticks count as the same.
bool CEventChordName::IsSameAs(const CEvent* pOther) const {
    return pOther->IsExactly(GetRuntimeClass()) &&
           static_cast<const CEventChordName*>(pOther)->m_strText == m_strText;
}

// A chord name at tick 960 with an offset of 1920 is copied to tick 2880.
CEvent* CEventChordName::Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const {
    return new CEventChordName(pUndo, pStream, m_nTime + nTickOffset, m_strText, true);
}

void CEventChordName::WriteMidi(CMidiFile*, int) const {}

bool CEventChordName::IsShownByFilter(const CEventListFilter&) const {
    return false;
}

void CEventChordName::SetText(CUndoManager* pUndo, const std::string& text) {
    SaveUndoState(pUndo);
    m_strText = text;
}

IMPLEMENT_UNDO_STATE(CEventChordName, CEvent, CEventChordNameUndoSnapshot)

} // namespace QV
