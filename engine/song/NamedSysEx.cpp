/*
 * Keeps a song's named blocks of system-exclusive bytes through editing, storing, undo, MIDI-file
 * export and sending to devices. A batch's setters save its state with the undo manager before
 * they change it, and ExchangeUndoData carries that state to and from the snapshot. Events refer
 * to a batch by pointer, so the list detaches them before it removes a batch. An export runs
 * ClearSentMarks first, then WriteBatchesForDevice for a device name, and CountUnsent tells what
 * is left; SendToDevices works apart from those marks.
 */
#include "engine/song/NamedSysEx.h"

#include "engine/song/events/Evntstrm.h"
#include "engine/song/events/EventSysEx.h"
#include "engine/song/midifile/MidiFile.h"
#include "engine/song/runtime/MidiHooks.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"
#include "platform/core/Archive.h"

#include <cstdint>

namespace QV {

namespace {

// Doubles as the mark of a batch without a name: SetName detaches the events when a batch goes
// back to it.
constexpr const char* kDefaultName = "unnamed";

} // namespace

// ---------------------------------------------------------------------------------------
// CNamedSysEx

IMPLEMENT_SERIAL(CNamedSysEx, CObject, 513 | VERSIONABLE_SCHEMA)

CNamedSysEx::CNamedSysEx() = default;

CNamedSysEx::CNamedSysEx(CUndoManager* pUndo) : CUndoObj(pUndo), m_strName(kDefaultName) {}

// Both branches must keep the same field order. The length is stored ahead of the flag and the
// device name, but the bytes it counts come last, so the reader holds on to it until then.
void CNamedSysEx::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strName;
        ar << static_cast<DWORD>(m_data.size());
        ar << static_cast<BYTE>(m_bSendToDevice != 0 ? 1 : 0);
        ar << m_strDeviceName;
        if (!m_data.empty()) {
            ar.Write(m_data.data(), static_cast<UINT>(m_data.size()));
        }
        return;
    }
    ar >> m_strName;
    DWORD nLength = 0;
    ar >> nLength;
    BYTE bSend = 0;
    ar >> bSend;
    m_bSendToDevice = bSend;
    ar >> m_strDeviceName;
    // Checked before the resize, so a damaged length, say 4,000,000,000 with 20 bytes left, throws
    // instead of asking for that much memory. The name, flag and device name are already replaced
    // by then; the bytes are not.
    if (nLength > ar.BytesRemaining()) {
        throw CArchiveException(CArchiveException::endOfFile, "Unexpected end of file");
    }
    m_data.resize(nLength);
    if (nLength > 0) {
        ar.Read(m_data.data(), nLength);
    }
}

CUndoSnapshot* CNamedSysEx::CreateUndoSnapshot() {
    return new CNamedSysExUndoSnapshot;
}

// The bytes are copied, not shared, so later edits leave the snapshot as it was. A new field that
// undo should cover needs a line in both branches.
void CNamedSysEx::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CNamedSysExUndoSnapshot*>(pData);
    if (bSave) {
        p->m_strName = m_strName;
        p->m_data = m_data;
        p->m_bSendToDevice = m_bSendToDevice;
        p->m_strDeviceName = m_strDeviceName;
    } else {
        m_strName = p->m_strName;
        m_data = p->m_data;
        m_bSendToDevice = p->m_bSendToDevice;
        m_strDeviceName = p->m_strDeviceName;
    }
}

// A null pointer, or a length of zero or less, empties the batch. pData must not point into this
// batch's own bytes, since a vector cannot be assigned from itself this way.
void CNamedSysEx::SetData(CUndoManager* pUndo, const BYTE* pData, int nLength) {
    SaveUndoState(pUndo);
    if (nLength > 0 && pData != nullptr) {
        m_data.assign(pData, pData + nLength);
    } else {
        m_data.clear();
    }
}

void CNamedSysEx::SetName(CUndoManager* pUndo, const std::string& name, CSong* pSong) {
    // Only a step from another name to the default detaches: "A" to "B" leaves the events
    // attached.
    if (m_strName != kDefaultName && name == kDefaultName) {
        DetachEvents(pUndo, pSong);
    }
    SaveUndoState(pUndo);
    m_strName = name;
}

void CNamedSysEx::SetDeviceName(CUndoManager* pUndo, const std::string& name) {
    SaveUndoState(pUndo);
    m_strDeviceName = name;
}

void CNamedSysEx::SetSendToDevice(CUndoManager* pUndo, bool bSend) {
    SaveUndoState(pUndo);
    m_bSendToDevice = bSend ? 1 : 0;
}

// Compares batch pointers, not names, so events of another batch with the same name are left
// alone. The walk goes on from the event just detached, so DetachFromBatch must leave it in its
// stream. Without a song or a track list the answer is 0.
int CNamedSysEx::DetachEvents(CUndoManager* pUndo, CSong* pSong) {
    CTrackList* pList = pSong != nullptr ? pSong->GetTrackList() : nullptr;
    if (pList == nullptr) {
        return 0;
    }
    int nCount = 0;
    POSITION pos = nullptr;
    for (CTrack* pTrack = pList->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = pList->GetNextTrack(pos)) {
        CEventStream* pStream = pTrack->GetEventStream();
        for (CEvent* p = pStream != nullptr ? pStream->GetFirst() : nullptr; p != nullptr;
             p = p->GetNext()) {
            if (p->IsKindOf(RUNTIME_CLASS(CEventSysEx)) &&
                static_cast<CEventSysEx*>(p)->GetBatch() == this) {
                static_cast<CEventSysEx*>(p)->DetachFromBatch(pUndo);
                ++nCount;
            }
        }
    }
    return nCount;
}

// ---------------------------------------------------------------------------------------
// CNamedSysExList

IMPLEMENT_SERIAL(CNamedSysExList, CUndoableObList, 513 | VERSIONABLE_SCHEMA)

CNamedSysExList::~CNamedSysExList() {
    if (!IsDetachedFromUndo()) {
        // The null manager means that nothing is recorded for undo.
        OnUndoableDelete(nullptr);
    }
}

CNamedSysEx* CNamedSysExList::AddNew(CUndoManager* pUndo) {
    auto* pBatch = new CNamedSysEx(pUndo);
    AddTail(pUndo, pBatch);
    return pBatch;
}

void CNamedSysExList::Remove(CUndoManager* pUndo, CNamedSysEx* pBatch, CSong* pSong,
                             int& nDetached) {
    // Events go first, while the batch still has the bytes they copy.
    nDetached = pBatch->DetachEvents(pUndo, pSong);
    if (POSITION pos = Find(pBatch)) {
        RemoveAt(pUndo, pos);
    }
    // Comes after the list has let go of the pointer, and runs even when the batch was not found
    // in the list.
    pBatch->UndoableDelete(pUndo);
}

CNamedSysEx* CNamedSysExList::FindByName(const std::string& name) const {
    POSITION pos = nullptr;
    for (CNamedSysEx* p = GetHeadBatch(pos); p != nullptr; p = GetNextBatch(pos)) {
        if (p->GetName() == name) {
            return p;
        }
    }
    return nullptr;
}

// Starts a walk: the position is left on the entry after the one returned. With two batches, this
// returns the first, GetNextBatch the second, and the next call null. An empty list gives null at
// once.
CNamedSysEx* CNamedSysExList::GetHeadBatch(POSITION& position) const {
    position = GetHeadPosition();
    return GetNextBatch(position);
}

CNamedSysEx* CNamedSysExList::GetNextBatch(POSITION& position) const {
    return position != nullptr ? GetNext(position) : nullptr;
}

CNamedSysEx* CNamedSysExList::GetTailBatch(POSITION& position) const {
    position = GetTailPosition();
    return GetPrevBatch(position);
}

CNamedSysEx* CNamedSysExList::GetPrevBatch(POSITION& position) const {
    return position != nullptr ? GetPrev(position) : nullptr;
}

void CNamedSysExList::ClearSentMarks() {
    POSITION pos = nullptr;
    for (CNamedSysEx* p = GetHeadBatch(pos); p != nullptr; p = GetNextBatch(pos)) {
        p->SetSent(false);
    }
}

int CNamedSysExList::CountUnsent() const {
    int n = 0;
    POSITION pos = nullptr;
    for (CNamedSysEx* p = GetHeadBatch(pos); p != nullptr; p = GetNextBatch(pos)) {
        if (p->IsSendToDevice() && !p->IsSent()) {
            ++n;
        }
    }
    return n;
}

void CNamedSysExList::WriteBatchesForDevice(CMidiFile* pFile, const std::string& deviceName) {
    POSITION pos = nullptr;
    for (CNamedSysEx* p = GetHeadBatch(pos); p != nullptr; p = GetNextBatch(pos)) {
        // A batch without a whole message (at least F0 and F7) has nothing to send.
        if (p->IsSendToDevice() && !p->IsSent() && p->GetDeviceName() == deviceName &&
            p->GetLength() >= 2) {
            pFile->WriteSysEx(0, p->GetData(), p->GetLength());
            // Keeps a second call for the same device from writing the batch again, until
            // ClearSentMarks runs.
            p->SetSent(true);
        }
    }
}

CMidiOutPortBuffer* CNamedSysExList::GetOutputPort(CMidiDeviceConfig* pConfig,
                                                   const CNamedSysEx* pBatch) {
    if (pConfig == nullptr || pBatch == nullptr) {
        return nullptr;
    }
    return GetMidiRuntimeHooks().FindOutputPort(pConfig, pBatch->GetDeviceName());
}

void CNamedSysExList::SendToDevices(CMidiDeviceConfig* pConfig) {
    if (pConfig == nullptr) {
        return;
    }
    POSITION pos = nullptr;
    for (CNamedSysEx* p = GetHeadBatch(pos); p != nullptr; p = GetNextBatch(pos)) {
        if (!p->IsSendToDevice()) {
            continue;
        }
        if (CMidiOutPortBuffer* pPort = GetOutputPort(pConfig, p)) {
            // Sent marks are neither read nor set here, so each call sends the batches again.
            GetMidiRuntimeHooks().SendSysEx(pPort, p->GetLength(), p->GetData());
        }
    }
}

void CNamedSysExList::OnUndoableDelete(CUndoManager* pUndo) {
    while (!IsEmpty()) {
        // Fetched anew each round, because RemoveAt ends the use of the old position. A null entry
        // is just taken out.
        POSITION pos = GetHeadPosition();
        CNamedSysEx* pBatch = GetAt(pos);
        if (pBatch != nullptr) {
            pBatch->UndoableDelete(pUndo);
        }
        RemoveAt(pUndo, pos);
    }
}

} // namespace QV
