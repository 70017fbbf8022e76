/*
 * Holds a named point of the song as an event: its text and five small numbers are saved with the
 * song, while only the text goes into a MIDI file. Setters save the undo state before they write,
 * so undo can bring back the old contents. Copies made by Clone start with the five numbers at 0.
 */
#include "engine/song/events/EventMarker.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/midifile/MidiFile.h"
#include "platform/core/Archive.h"

namespace QV {

IMPLEMENT_SERIAL(CEventMarker, CEvent, 513 | VERSIONABLE_SCHEMA)

CEventMarker::CEventMarker(CUndoManager* pUndo, CEventStream* pStream, int nTime,
                           const std::string& text, bool bAppend)
    : CEvent(pUndo, nTime), CEventMarkerUndoState{.m_strText = text} {
    // A marker made without a stream is neither inserted nor announced. With one, insertion comes
    // first, so the listener finds the marker already in its stream.
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventMarker::Serialize(CArchive& ar) {
    CEvent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_strText;
        for (int v : m_nValues) {
            // One byte per value means that only 0 to 255 survive saving and reading: 300 comes
            // back as 44.
            ar << static_cast<BYTE>(v);
        }
        return;
    }
    ar >> m_strText;
    for (int& v : m_nValues) {
        BYTE b = 0;
        ar >> b;
        v = b;
    }
}

bool CEventMarker::IsSameAs(const CEvent*) const {
    return false;
}

CEvent* CEventMarker::Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const {
    return new CEventMarker(pUndo, pStream, m_nTime + nTickOffset, m_strText, true);
}

bool CEventMarker::IsSameStateAs(const CEvent* pOther) const {
    return pOther->IsMarker();
}

void CEventMarker::WriteMidi(CMidiFile* pFile, int) const {
    pFile->WriteMetaEvent(m_nTime, 6, reinterpret_cast<const BYTE*>(m_strText.data()),
                          static_cast<int>(m_strText.size()));
}

bool CEventMarker::IsShownByFilter(const CEventListFilter&) const {
    return false;
}

void CEventMarker::SetText(CUndoManager* pUndo, const std::string& text) {
    // The snapshot has to be taken before the assignment, or undo would restore the new text.
    SaveUndoState(pUndo);
    m_strText = text;
}

void CEventMarker::SetFirstValues(CUndoManager* pUndo, int n0, int n1, int n2) {
    SaveUndoState(pUndo);
    m_nValues[0] = n0;
    m_nValues[1] = n1;
    m_nValues[2] = n2;
}

void CEventMarker::SetLastValues(CUndoManager* pUndo, int n3, int n4) {
    SaveUndoState(pUndo);
    m_nValues[3] = n3;
    m_nValues[4] = n4;
}

IMPLEMENT_UNDO_STATE(CEventMarker, CEvent, CEventMarkerUndoSnapshot)

} // namespace QV
