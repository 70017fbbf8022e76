// The song's named system-exclusive batches: blocks of system-exclusive bytes with a
// name, which system-exclusive events can refer to instead of holding their own bytes,
// and which can be marked to be sent to a named output device.
//
// The song's list owns its batches. Names need not be unique; look-ups take the first.
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Object.h"

#include <string>
#include <vector>

namespace QV {

class CMidiDeviceConfig;
class CMidiFile;
class CMidiOutPortBuffer;
class CSong;

class CNamedSysEx : public CObject, public CUndoObj {
    DECLARE_SERIAL(CNamedSysEx)
public:
    // For the archive: empty names.
    CNamedSysEx();
    // Recorded as created; named "unnamed", no data, not sent to a device.
    explicit CNamedSysEx(CUndoManager* pUndo);

    // The name, the length (32 bits), the send flag (a byte), the device name, the data.
    void Serialize(CArchive& ar) override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    const std::string& GetName() const { return m_strName; }
    int GetLength() const { return static_cast<int>(m_data.size()); }
    // Null when there are no bytes.
    const BYTE* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
    bool IsSendToDevice() const { return m_bSendToDevice != 0; }
    const std::string& GetDeviceName() const { return m_strDeviceName; }
    bool IsSent() const { return m_bSent != 0; }
    // The sent mark of one MIDI-file export; neither stored nor undone.
    void SetSent(bool b) { m_bSent = b ? 1 : 0; }

    void SetData(CUndoManager* pUndo, const BYTE* pData, int nLength);
    // Renaming a named batch to "unnamed" first gives every event that refers to it a
    // copy of the bytes of its own.
    void SetName(CUndoManager* pUndo, const std::string& name, CSong* pSong);
    void SetDeviceName(CUndoManager* pUndo, const std::string& name);
    void SetSendToDevice(CUndoManager* pUndo, bool bSend);
    // Every system-exclusive event of the song (the conductor's included) that refers to
    // this batch takes a copy of its bytes and forgets it; answers how many did.
    int DetachEvents(CUndoManager* pUndo, CSong* pSong);

private:
    std::string m_strName;
    std::vector<BYTE> m_data;
    int m_bSendToDevice = 0;
    std::string m_strDeviceName;
    int m_bSent = 0;
};

class CNamedSysExUndoSnapshot : public CUndoSnapshot {
public:
    std::string m_strName;
    std::vector<BYTE> m_data;
    int m_bSendToDevice = 0;
    std::string m_strDeviceName;
};

class CNamedSysExList : public CUndoableTypedPtrList<CUndoableObList, CNamedSysEx*> {
    DECLARE_SERIAL(CNamedSysExList)
public:
    CNamedSysExList() = default;
    explicit CNamedSysExList(CUndoManager* pUndo) : CUndoableTypedPtrList(pUndo) {}
    // Deletes the batches unless the undo library took the list over.
    ~CNamedSysExList() override;

    // A new batch named "unnamed" at the tail.
    CNamedSysEx* AddNew(CUndoManager* pUndo);
    // Detaches the batch's events (their count in nDetached), takes the batch out and
    // deletes it undoably.
    void Remove(CUndoManager* pUndo, CNamedSysEx* pBatch, CSong* pSong, int& nDetached);
    // The first batch of that name (exact, case-sensitive comparison), or null.
    CNamedSysEx* FindByName(const std::string& name) const;

    CNamedSysEx* GetHeadBatch(POSITION& position) const;
    CNamedSysEx* GetNextBatch(POSITION& position) const;
    CNamedSysEx* GetTailBatch(POSITION& position) const;
    CNamedSysEx* GetPrevBatch(POSITION& position) const;

    // Before an export.
    void ClearSentMarks();
    // Batches marked for a device and not sent yet.
    int CountUnsent() const;
    // Writes (at tick 0) every batch marked for this device (exact name) that was not
    // written yet, and marks it as sent.
    void WriteBatchesForDevice(CMidiFile* pFile, const std::string& deviceName);

    // Sends every batch marked for a device through that device's open output port, in
    // list order; nothing without a configuration, and nothing for a batch whose device
    // has no open port in the MIDI system.
    void SendToDevices(CMidiDeviceConfig* pConfig);
    // The open output port of the batch's device (its cached port, else the one the
    // configuration gives it), its hit count raised; null when there is none.
    static CMidiOutPortBuffer* GetOutputPort(CMidiDeviceConfig* pConfig, const CNamedSysEx* pBatch);

    // Deletes every batch undoably and takes it out of the list.
    void OnUndoableDelete(CUndoManager* pUndo) override;
};

} // namespace QV
