/*
 * Carries key signatures as events in a stream and derives them from the conductor's measures for
 * MIDI export. The builder walks the measures in order and creates an event wherever the concert
 * key changes; the event's constructor puts it into the stream, and WriteMidi later passes it to
 * the file. Both the builder and the event comparison use one rule for equal keys.
 */
#include "engine/song/events/EVNTKYSG.h"

#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/midifile/MidiFile.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/measures/Trckmeas.h"
#include "platform/core/Archive.h"

namespace QV {

namespace {

// With no accidentals the kind has no meaning and is ignored, so 0 of one kind equals 0 of
// another.
bool IsSameKey(const KEYSIG& a, const KEYSIG& b) {
    return a.m_nAccidentals == b.m_nAccidentals &&
           (a.m_nAccidentals == 0 || a.m_nKind == b.m_nKind);
}

} // namespace

IMPLEMENT_SERIAL(CEventKeySig, CEvent, 513 | VERSIONABLE_SCHEMA)

CEventKeySig::CEventKeySig(CUndoManager* pUndo, CEventStream* pStream, int nTime, const KEYSIG& key,
                           bool bAppend)
    : CEvent(pUndo, nTime), CEventKeySigUndoState{.m_key = key} {
    if (pStream != nullptr) {
        // Inserted before the notification, so that a receiver finds the event already in its
        // stream.
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventKeySig::Serialize(CArchive& ar) {
    CEvent::Serialize(ar);
    if (ar.IsStoring()) {
        WriteKeySig(ar, m_key);
    } else {
        ReadKeySig(ar, m_key);
    }
}

bool CEventKeySig::IsSameAs(const CEvent* pOther) const {
    return pOther->IsExactly(GetRuntimeClass()) &&
           IsSameKey(static_cast<const CEventKeySig*>(pOther)->m_key, m_key);
}

CEvent* CEventKeySig::Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const {
    return new CEventKeySig(pUndo, pStream, m_nTime + nTickOffset, m_key, true);
}

bool CEventKeySig::IsSameStateAs(const CEvent* pOther) const {
    // Ignores the key, unlike IsSameAs: two different keys are still the same kind of state.
    return pOther->IsKindOf(RUNTIME_CLASS(CEventKeySig));
}

void CEventKeySig::WriteMidi(CMidiFile* pFile, int) const {
    const CTrack* pTrack = GetTrack();
    if (pTrack != nullptr && pTrack->IsConductor()) {
        pFile->WriteKeySignature(m_nTime, m_key.m_nAccidentals, m_key.m_nKind);
    }
}

bool CEventKeySig::IsShownByFilter(const CEventListFilter&) const {
    return false;
}

void CEventKeySig::SetKey(CUndoManager* pUndo, const KEYSIG& key) {
    SaveUndoState(pUndo);
    m_key = key;
}

IMPLEMENT_UNDO_STATE(CEventKeySig, CEvent, CEventKeySigUndoSnapshot)

void BuildKeySignatureEvents(CUndoManager* pUndo, CConductor* pConductor) {
    KEYSIG previous{0, ACC_NONE};
    const int nCount = pConductor->GetMeasureCount();
    for (int i = 0; i < nCount; ++i) {
        // Creation is off, so a missing measure comes back as null and trips the assertion.
        const CTrackMeasure* pMeasure = pConductor->GetMeasure(i, nullptr, false);
        QV_ASSERT(pMeasure != nullptr);
        const KEYSIG& key = pMeasure->GetConcertKey();
        // Accidental counts of 0, 0, 2, 2, 0 give events at measures 2 and 4 only, counting from
        // 0. A first measure without accidentals gets none.
        if (!IsSameKey(key, previous)) {
            new CEventKeySig(pUndo, pConductor->GetEventStream(),
                             pConductor->GetAbsoluteTicks(CLocation(i)), key, true);
        }
        previous = key;
    }
}

} // namespace QV
