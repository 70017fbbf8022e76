// A MIDI device: an instrument played through a port, a synthesizer inside the computer or
// outside hardware. It knows how it selects banks, its banks, its drum channels and how it
// takes system-exclusive messages, and keeps what playback needs per device: the handles
// it sends to, the sounding notes, the last bank and controller values per channel and the
// table of its 16 output channels with their owners (under the device's lock).
#pragma once

#include "engine/midi/config/Bank.h"
#include "engine/song/runtime/MidiHooks.h"
#include "platform/sync/Sync.h"

#include <string>
#include <vector>

struct HMIDIIN__;
struct HMIDIOUT__;

namespace QV {

class CListMidiDevice;
class CMidiDeviceConnection;
class CTrack;

class CMidiDevice : public CMidiConfigNode {
    DECLARE_SERIAL(CMidiDevice)
public:
    // Bank-select modes: 0 controllers 0 and 32, 1 controller 0 only, 2 controller 32
    // only, 3 the bank value as a program change, 4 none (the song's kMidiBank values).
    enum {
        kBankNormal = kMidiBankNormal,
        kBankController0 = kMidiBankController0,
        kBankController32 = kMidiBankController32,
        kBankProgram = kMidiBankProgram,
        kBankNone = kMidiBankNone
    };
    // Channel states of the channel table.
    enum { kChannelFree = 0, kChannelFixed = 1, kChannelReserved = 2, kChannelInUse = 3 };

    CMidiDevice();
    // With bConnect, every configuration gets an unassigned connection for the device;
    // a template gives the flags, mode, delay and system-exclusive settings.
    CMidiDevice(CListMidiDevice* pList, const std::string& name, BOOL bConnect,
                const CMidiDevice* pTemplate);
    ~CMidiDevice() override;

    void Serialize(CArchive& ar) override;
    void Report(DWORD_PTR context, ReportLineCallback pCallback) const;

    CMidiDevice* Duplicate(CListMidiDevice* pList, const std::string& name) const;
    // Removes the device's connections from every configuration, then deletes it.
    void Delete();

    void SetName(const std::string& name);
    void SetBankSelectMode(int nMode);
    void SetInput(BOOL b);
    void SetOutput(BOOL b);
    void SetExternal(BOOL b);
    void SetEcho(BOOL b);
    void SetHardwareDelay(int nMs);
    void SetSysExSettings(BOOL bRecord, BOOL bSend, WORD nBufferCount, WORD nBufferSize,
                          WORD nDelay);

    // ---- Banks
    CListMidiBank* GetBanks() const { return m_pBanks; }
    CMidiBank* FindBank(int nValue) const {
        if (m_pBanks != nullptr) {
            for (CMidiBank* p : *m_pBanks) {
                if (p->m_nBankValue == nValue) {
                    return p;
                }
            }
        }
        return nullptr;
    }
    CMidiBank* GetFirstBank() const { return m_pBanks != nullptr ? m_pBanks->GetHead() : nullptr; }
    int GetFirstBankValue() const {
        const CMidiBank* p = GetFirstBank();
        return p != nullptr ? p->m_nBankValue : 0;
    }
    CMidiProgram* FindProgram(int nBankValue, int nProgram) const {
        const CMidiBank* p = FindBank(nBankValue);
        return p != nullptr ? p->FindProgram(nProgram) : nullptr;
    }
    void MoveBankToFront(CMidiBank* pBank);
    CMidiBank* FindBankByName(const std::string& name) const;
    int GetBankValueByName(const std::string& name) const;
    CMidiBank* AddBank(int nValue, const std::string& name);
    void DeleteBank(CMidiBank* pBank);
    void AddGeneralMidiBank();

    // ---- Drum channels (0-based)
    void SetDrumChannels(const BOOL drums[16]);
    void GetDrumChannels(BOOL drums[16]) const;
    int GetDrumChannel(int nChannel) const { return FindChannelOfKind(nChannel, TRUE); }
    int GetNonDrumChannel(int nChannel) const { return FindChannelOfKind(nChannel, FALSE); }
    BOOL FormatDrumChannels(std::string& text) const;
    BOOL ParseDrumChannels(const std::string& text);

    // ---- Sending (to the output handle)
    void SendActiveNoteOffs();
    void ClearActiveNotes();
    virtual void ResetAllControllers();
    virtual void ResetChannels(bool bKeepVolumeAndPedals);
    void SetLastBankSent(int nValue, int nChannel);
    void ResetLastBankSent();
    void SendController(int nController, int nValue, int nChannel);
    void StoreControllerValue(int nController, int nValue, int nChannel);
    void ResetControllers(BOOL bSend, int nChannel);
    void CopyControllerValues(int nFromChannel, int nToChannel);
    void ResendControllerValues(int nChannel);
    void DescribeBankSelect(int nValue, std::string& text) const;
    // Tells the output port the device's bank-select mode and drum channels (ports that
    // select sounds themselves follow them).
    void ApplyToOutputPort() const;

    // ---- Channel table, under the lock
    // Every state free and no owner.
    void ResetChannelTable();
    int GetChannelState(int nChannel) const;
    void SetChannelState(int nChannel, int nState, void* pOwner);
    // Marks the channel used by the track (or frees it).
    void ReserveChannel(CTrack* pTrack, int nChannel, bool bUse) {
        if (nChannel < 0 || nChannel >= 16) {
            return;
        }
        CSingleLock lock(&m_lock);
        m_nChannelStates[nChannel] = bUse ? kChannelInUse : kChannelFree;
        m_pChannelOwners[nChannel] = bUse ? pTrack : nullptr;
    }

    std::string m_strName;
    BOOL m_bInput = FALSE;
    BOOL m_bOutput = FALSE;
    BOOL m_bExternal = TRUE;
    BOOL m_bEcho = TRUE;
    int m_nBankSelectMode = kBankNormal;
    CListMidiBank* m_pBanks = nullptr;
    WORD m_activeNotes[128] = {};
    int m_nLastBankSent[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    BOOL m_bDrumChannels[16] = {};
    CMidiDeviceConnection* m_pOutputConnection = nullptr;
    int m_nChannelStates[16] = {};
    void* m_pChannelOwners[16] = {};
    mutable CCriticalSection m_lock;
    HMIDIIN__* m_hInput = nullptr;
    HMIDIOUT__* m_hOutput = nullptr;
    int m_nHardwareDelay = 0;
    std::vector<int> m_controllerValues; // controller count x 16
    int m_nControllerCount = 0;
    BOOL m_bSysExRecord = FALSE;
    BOOL m_bSysExSend = FALSE;
    WORD m_nSysExBufferCount = 32;
    WORD m_nSysExBufferSize = 1024;
    WORD m_nSysExDelay = 60;
    // Copied into a track when the track is resolved for playback.
    int m_nPlaybackValue = 0;

private:
    int FindChannelOfKind(int nChannel, BOOL bDrum) const {
        if (nChannel >= 0 && nChannel < 16 && (m_bDrumChannels[nChannel] != FALSE) == bDrum) {
            return nChannel;
        }
        for (int c = 0; c < 16; ++c) {
            if ((m_bDrumChannels[c] != FALSE) == bDrum) {
                return c;
            }
        }
        return nChannel;
    }
    void SizeControllerTable();
    int ControllerRow(int nController) const;
    void SendShort(int nStatus, int nData1, int nData2) const;
};

class CListMidiDevice : public ClistWithMoveUpAndDown<CMidiDevice> {
    DECLARE_SERIAL(CListMidiDevice)
public:
    CListMidiDevice() = default;
    explicit CListMidiDevice(CMidiConfigNode* pOwner) : ClistWithMoveUpAndDown(pOwner) {}
    ~CListMidiDevice() override;
    void Serialize(CArchive& ar) override;
    void SetOwner(CMidiConfigNode* pOwner) override { m_pOwner = pOwner; }
    CMidiConfigNode* HitTest(POINT pt, CMidiDeviceConfig* pConfig) override;
    void Deselect(BOOL bClearRect) override;
    void Report(DWORD_PTR context, ReportLineCallback pCallback) const;

    CMidiDevice* FindByName(const std::string& name) const {
        for (CMidiDevice* p : *this) {
            if (p->m_strName == name) {
                return p;
            }
        }
        return nullptr;
    }
};

} // namespace QV
