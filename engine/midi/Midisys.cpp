/*
 * Wraps the Windows multimedia MIDI handles in owning objects and keeps them in two lists guarded
 * by one mutex. Opening a port adds a wrapper, ApplyDeviceConfiguration copies the device settings
 * of the current configuration into the wrappers, and closing takes the wrapper out of its list
 * and lets its destructor shut the handle. Input timing needs its calls in order: ResyncInputs
 * restarts the clocks, StampInputTimes ties them to the start of playback, and GetInputTime
 * converts timestamps from then on. One process-wide CMidiSystem is reached through the functions
 * at the end.
 */
#include "engine/midi/Midisys.h"

#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/playback/RecordPlayback.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace QV {

// ---- Input wrapper

CMidiInPortBuffers::~CMidiInPortBuffers() {
    // The reset makes the driver hand back the buffers it still has queued. Without it, unprepare
    // and close would fail with a still-playing error, so the order is reset, unprepare, close.
    if (m_hInput != nullptr) {
        midiInReset(m_hInput);
    }
    ReleaseBuffers();
    if (m_hInput != nullptr) {
        midiInClose(m_hInput);
    }
}

// Headers are unprepared while their memory still exists, and dropped before the buffers that
// their lpData points into.
void CMidiInPortBuffers::ReleaseBuffers() {
    for (auto& pHeader : m_headers) {
        if (m_hInput != nullptr) {
            midiInUnprepareHeader(m_hInput, pHeader.get(), sizeof(MIDIHDR));
        }
    }
    m_headers.clear();
    m_buffers.clear();
}

void CMidiInPortBuffers::Attach(CWindowsMidiPort* pPort, CMidiDevice* pDevice) {
    m_pPort = pPort;
    m_pDevice = pDevice;
    m_bEcho = pDevice != nullptr ? pDevice->m_bEcho : FALSE;
    m_bSysExRecord = pDevice != nullptr ? pDevice->m_bSysExRecord : FALSE;
    // Any earlier time offset is void after a new attachment; GetInputTime refuses this port until
    // StampInputTimes runs again.
    m_bOffsetValid = FALSE;
    const int nCount = pDevice != nullptr ? pDevice->m_nSysExBufferCount : 32;
    const int nSize = pDevice != nullptr ? pDevice->m_nSysExBufferSize : 1024;
    // An unchanged count and size keep the memory already allocated. The test for empty headers
    // forces the first attachment to build its buffers even if the numbers happen to match.
    if (nCount == m_nBufferCount && nSize == m_nBufferSize && !m_headers.empty()) {
        for (auto& pHeader : m_headers) {
            if (m_hInput != nullptr) {
                midiInPrepareHeader(m_hInput, pHeader.get(), sizeof(MIDIHDR));
            }
        }
        return;
    }
    ReleaseBuffers();
    m_nBufferCount = nCount;
    m_nBufferSize = nSize;
    for (int i = 0; i < nCount; ++i) {
        m_buffers.emplace_back(static_cast<size_t>(std::max(nSize, 1)));
        // The driver keeps the header's address, so each header is allocated on its own: growing
        // m_headers then moves the pointers but not the headers. dwUser leads back from a header
        // to this wrapper.
        auto pHeader = std::make_unique<MIDIHDR>();
        pHeader->lpData = m_buffers.back().data();
        pHeader->dwBufferLength = static_cast<DWORD>(m_buffers.back().size());
        pHeader->dwUser = reinterpret_cast<DWORD_PTR>(this);
        if (m_hInput != nullptr) {
            midiInPrepareHeader(m_hInput, pHeader.get(), sizeof(MIDIHDR));
            midiInAddBuffer(m_hInput, pHeader.get(), sizeof(MIDIHDR));
        }
        m_headers.push_back(std::move(pHeader));
    }
}

// ---- Output wrapper

CMidiOutPortBuffer::~CMidiOutPortBuffer() {
    if (m_hOutput != nullptr) {
        midiOutReset(m_hOutput);
        // A header that no SendSysEx call has prepared must not be unprepared, hence the flag.
        if (m_bPrepared) {
            midiOutUnprepareHeader(m_hOutput, &m_header, sizeof(MIDIHDR));
        }
        midiOutClose(m_hOutput);
    }
}

// A null device changes the links but leaves the earlier SysEx settings in force. The size is held
// to at least 1, because SendSysEx advances by it and would loop forever on 0.
void CMidiOutPortBuffer::Configure(CWindowsMidiPort* pPort, CMidiDevice* pDevice) {
    m_pPort = pPort;
    m_pDevice = pDevice;
    if (pDevice != nullptr) {
        m_bSysExSend = pDevice->m_bSysExSend;
        m_nBufferSize = std::max<int>(pDevice->m_nSysExBufferSize, 1);
        m_nDelay = pDevice->m_nSysExDelay;
    }
}

// Returns 0 only when the device has SysEx sending switched off; 1 also covers empty data and a
// missing output. Long data goes out in pieces of the buffer size: 2500 bytes with a size of 1024
// make 1024, 1024 and 452. The delay blocks the calling thread before every piece, the first
// included, so a delay of 20 ms adds 60 ms here.
int CMidiOutPortBuffer::SendSysEx(int nLength, const BYTE* pData, BOOL bNoDelay) {
    if (!m_bSysExSend) {
        return 0;
    }
    if (nLength < 1 || pData == nullptr || m_hOutput == nullptr) {
        return 1;
    }
    const int nChunk = std::max(m_nBufferSize, 1);
    if (static_cast<int>(m_buffer.size()) != nChunk) {
        m_buffer.assign(static_cast<size_t>(nChunk), 0);
    }
    for (int nAt = 0; nAt < nLength; nAt += nChunk) {
        const int n = std::min(nChunk, nLength - nAt);
        // Our ports take a long message synchronously (done on return), so the buffer is
        // free again for the next chunk.
        std::memcpy(m_buffer.data(), pData + nAt, static_cast<size_t>(n));
        m_header.lpData = m_buffer.data();
        m_header.dwBufferLength = static_cast<DWORD>(n);
        m_header.dwBytesRecorded = static_cast<DWORD>(n);
        // midiOutPrepareHeader expects cleared flags, and the previous piece has left its own in
        // this shared header.
        m_header.dwFlags = 0;
        m_header.dwUser = reinterpret_cast<DWORD_PTR>(this);
        if (!bNoDelay && m_nDelay > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_nDelay));
        }
        midiOutPrepareHeader(m_hOutput, &m_header, sizeof(MIDIHDR));
        m_bPrepared = TRUE;
        midiOutLongMsg(m_hOutput, &m_header, sizeof(MIDIHDR));
    }
    return 1;
}

void CMidiOutPortBuffer::OutputProc(HMIDIOUT hOut, UINT wMsg, DWORD_PTR dwInstance,
                                    DWORD_PTR dwParam1, DWORD_PTR) {
    auto* pHeader = reinterpret_cast<MIDIHDR*>(dwParam1);
    // Open and close notifications arrive here too; only MOM_DONE carries a header address in
    // dwParam1.
    if (wMsg != MOM_DONE || pHeader == nullptr || dwInstance == 0) {
        return;
    }
    midiOutPrepareHeader(hOut, pHeader, sizeof(MIDIHDR));
    pHeader->dwBytesRecorded = 0;
    pHeader->dwBufferLength = 1024;
}

// ---- The system

CMidiSystem::CMidiSystem() = default;

CMidiSystem::~CMidiSystem() {
    // The controller was built with a pointer to this system, so it goes first, while the manager
    // and the ports still exist. With the manager gone, CloseAllPorts skips the clearing of model
    // handles and just closes the ports.
    m_pController.reset();
    m_pManager.reset();
    CloseAllPorts();
}

void CMidiSystem::CreateRecordPlayback(const std::string& configFile, BOOL bIncludeInputs,
                                       LPTIMECALLBACK pTimerProc, MidiSendCallback pSend,
                                       MidiPostCallback pPost, MidiInputProc pInputProc) {
    m_pManager.reset(CMidiDeviceConfigManager::LoadOrCreate(configFile, bIncludeInputs));
    m_pInputProc = pInputProc;
    m_pController =
        std::make_unique<CRecordPlayback>(this, pTimerProc, pSend, pPost, pInputProc);
}

// Takes ownership of the pointer and destroys the previous manager. The new settings reach the
// controller and the wrappers only through ApplyDeviceConfiguration.
void CMidiSystem::SetConfigManager(CMidiDeviceConfigManager* pManager) {
    m_pManager.reset(pManager);
}

void CMidiSystem::ApplyDeviceConfiguration() {
    CMidiDeviceConfig* pConfig = m_pManager != nullptr ? m_pManager->GetCurrentConfig() : nullptr;
    // The controller is told even when there is no configuration, so that it does not go on with
    // an old one.
    if (m_pController != nullptr) {
        m_pController->SetDeviceConfiguration(pConfig);
    }
    if (pConfig == nullptr || pConfig->GetConnections() == nullptr) {
        return;
    }
    for (CMidiDeviceConnection* p : *pConfig->GetConnections()) {
        if (p->m_pPort == nullptr || p->m_pDevice == nullptr) {
            continue;
        }
        // Port and device must agree on the direction, and the port must have an open wrapper;
        // otherwise the connection is passed over for that direction.
        if (p->m_pPort->m_bOutput && p->m_pDevice->m_bOutput) {
            if (CMidiOutPortBuffer* pOut = FindOutputPort(p->m_pPort->m_hOutput, FALSE)) {
                pOut->Configure(p->m_pPort, p->m_pDevice);
            }
        }
        if (p->m_pPort->m_bInput && p->m_pDevice->m_bInput) {
            if (CMidiInPortBuffers* pIn = FindInputPort(p->m_pPort->m_hInput, FALSE)) {
                pIn->Attach(p->m_pPort, p->m_pDevice);
            }
        }
    }
}

MMRESULT CMidiSystem::OpenInputPort(HMIDIIN* phInput, UINT uDeviceId, MidiInputProc pInputProc) {
    // The wrapper must exist before the open call, because its address becomes the callback's
    // instance value; moving the unique_ptr into the list does not change that address. If the
    // open fails, the wrapper is dropped with a null handle, its destructor closes nothing, and
    // *phInput stays untouched.
    auto pWrapper = std::make_unique<CMidiInPortBuffers>();
    HMIDIIN h = nullptr;
    const MMRESULT r =
        midiInOpen(&h, uDeviceId, reinterpret_cast<DWORD_PTR>(pInputProc),
                   reinterpret_cast<DWORD_PTR>(pWrapper.get()),
                   pInputProc != nullptr ? CALLBACK_FUNCTION : CALLBACK_NULL);
    if (r != MMSYSERR_NOERROR) {
        return r;
    }
    pWrapper->m_hInput = h;
    *phInput = h;
    std::lock_guard lock(m_mutex);
    m_inputs.push_back(std::move(pWrapper));
    return MMSYSERR_NOERROR;
}

MMRESULT CMidiSystem::OpenOutputPort(HMIDIOUT* phOutput, UINT uDeviceId) {
    auto pWrapper = std::make_unique<CMidiOutPortBuffer>();
    HMIDIOUT h = nullptr;
    const MMRESULT r = midiOutOpen(&h, uDeviceId,
                                   reinterpret_cast<DWORD_PTR>(&CMidiOutPortBuffer::OutputProc),
                                   reinterpret_cast<DWORD_PTR>(pWrapper.get()), CALLBACK_FUNCTION);
    if (r != MMSYSERR_NOERROR) {
        return r;
    }
    pWrapper->m_hOutput = h;
    *phOutput = h;
    std::lock_guard lock(m_mutex);
    m_outputs.push_back(std::move(pWrapper));
    return MMSYSERR_NOERROR;
}

void CMidiSystem::CloseInputPort(HMIDIIN hInput) {
    // Declared outside the locked block so that the destructor, which resets and closes the
    // device, runs after the mutex is released. An input callback arriving during the reset could
    // otherwise block on the same mutex in GetInputTime.
    std::unique_ptr<CMidiInPortBuffers> pWrapper;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_inputs.begin(), m_inputs.end(),
                               [hInput](const auto& p) { return p->m_hInput == hInput; });
        if (it != m_inputs.end()) {
            pWrapper = std::move(*it);
            m_inputs.erase(it);
        }
    }
    // A handle that no wrapper owns is closed directly.
    if (pWrapper == nullptr && hInput != nullptr) {
        midiInClose(hInput);
    }
}

void CMidiSystem::CloseOutputPort(HMIDIOUT hOutput) {
    std::unique_ptr<CMidiOutPortBuffer> pWrapper;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_outputs.begin(), m_outputs.end(),
                               [hOutput](const auto& p) { return p->m_hOutput == hOutput; });
        if (it != m_outputs.end()) {
            pWrapper = std::move(*it);
            m_outputs.erase(it);
        }
    }
    if (pWrapper == nullptr && hOutput != nullptr) {
        midiOutClose(hOutput);
    }
}

// The pointer returned still belongs to the list and is used after the lock is gone, so it holds
// only until the port is closed.
CMidiInPortBuffers* CMidiSystem::FindInputPort(HMIDIIN hInput, BOOL bCountHit) {
    std::lock_guard lock(m_mutex);
    for (auto& p : m_inputs) {
        if (p->m_hInput == hInput) {
            if (bCountHit) {
                ++p->m_nHits;
            }
            return p.get();
        }
    }
    return nullptr;
}

CMidiOutPortBuffer* CMidiSystem::FindOutputPort(HMIDIOUT hOutput, BOOL bCountHit) {
    std::lock_guard lock(m_mutex);
    for (auto& p : m_outputs) {
        if (p->m_hOutput == hOutput) {
            if (bCountHit) {
                ++p->m_nHits;
            }
            return p.get();
        }
    }
    return nullptr;
}

void CMidiSystem::CloseUnusedInputs(CMidiDeviceConfig* pConfig) {
    // Handles are collected under the lock and closed after it, since CloseInputPort takes the
    // same mutex. With no configuration every input counts as unused.
    std::vector<HMIDIIN> unused;
    {
        std::lock_guard lock(m_mutex);
        for (auto& w : m_inputs) {
            bool bUsed = false;
            if (pConfig != nullptr && pConfig->GetConnections() != nullptr) {
                for (CMidiDeviceConnection* c : *pConfig->GetConnections()) {
                    if (c->m_pPort != nullptr && c->m_pPort->m_hInput == w->m_hInput &&
                        c->m_pPort->m_bInput && c->m_bInput) {
                        bUsed = true;
                    }
                }
            }
            if (!bUsed) {
                unused.push_back(w->m_hInput);
            }
        }
    }
    for (HMIDIIN h : unused) {
        // The configuration's ports forget the handle before it is closed, so none of its
        // connections is left with a dead one.
        if (pConfig != nullptr && pConfig->GetConnections() != nullptr) {
            for (CMidiDeviceConnection* c : *pConfig->GetConnections()) {
                if (c->m_pPort != nullptr && c->m_pPort->m_hInput == h) {
                    c->m_pPort->m_hInput = nullptr;
                }
            }
        }
        CloseInputPort(h);
    }
}

void CMidiSystem::CloseUnusedOutputs(CMidiDeviceConfig* pConfig) {
    std::vector<HMIDIOUT> unused;
    {
        std::lock_guard lock(m_mutex);
        for (auto& w : m_outputs) {
            bool bUsed = false;
            if (pConfig != nullptr && pConfig->GetConnections() != nullptr) {
                for (CMidiDeviceConnection* c : *pConfig->GetConnections()) {
                    if (c->m_pPort != nullptr && c->m_pPort->m_hOutput == w->m_hOutput &&
                        c->m_pPort->m_bOutput && c->m_bOutput) {
                        bUsed = true;
                    }
                }
            }
            if (!bUsed) {
                unused.push_back(w->m_hOutput);
            }
        }
    }
    for (HMIDIOUT h : unused) {
        if (pConfig != nullptr && pConfig->GetConnections() != nullptr) {
            for (CMidiDeviceConnection* c : *pConfig->GetConnections()) {
                if (c->m_pPort != nullptr && c->m_pPort->m_hOutput == h) {
                    c->m_pPort->m_hOutput = nullptr;
                }
            }
        }
        CloseOutputPort(h);
    }
}

// midiInStart sets the driver's millisecond timestamps back to zero, so the system time read right
// after it is the moment those timestamps count from.
void CMidiSystem::ResyncInputs() {
    std::lock_guard lock(m_mutex);
    for (auto& p : m_inputs) {
        midiInStop(p->m_hInput);
        midiInStart(p->m_hInput);
        p->m_dwTimeBase = timeGetTime();
    }
}

// dwPlaybackStart must be on the timeGetTime clock. With a base of 10000 and a start at 12000 the
// offset is 2000, and GetInputTime turns a timestamp of 2500 into 500 ms of playback. Unsigned
// subtraction keeps this right when the system clock wraps.
void CMidiSystem::StampInputTimes(DWORD dwPlaybackStart) {
    std::lock_guard lock(m_mutex);
    for (auto& p : m_inputs) {
        p->m_dwTimeOffset = dwPlaybackStart - p->m_dwTimeBase;
        p->m_bOffsetValid = TRUE;
    }
}

bool CMidiSystem::GetInputTime(HMIDIIN hInput, DWORD dwTimestamp, DWORD& dwTime) {
    std::lock_guard lock(m_mutex);
    for (auto& p : m_inputs) {
        if (p->m_hInput == hInput) {
            // The hit is counted even when no offset is set yet; in that case dwTime is left as it
            // was.
            ++p->m_nHits;
            if (!p->m_bOffsetValid) {
                return false;
            }
            dwTime = dwTimestamp - p->m_dwTimeOffset;
            return true;
        }
    }
    return false;
}

void CMidiSystem::CloseAllPorts() {
    // The swap empties the lists under the lock, but the wrappers live on in these locals until
    // the function returns. The loops below can therefore still compare handles, and the devices
    // close after the model has forgotten them and with the mutex free.
    std::vector<std::unique_ptr<CMidiInPortBuffers>> inputs;
    std::vector<std::unique_ptr<CMidiOutPortBuffer>> outputs;
    {
        std::lock_guard lock(m_mutex);
        inputs.swap(m_inputs);
        outputs.swap(m_outputs);
    }
    // The ports of the model forget the handles that close here.
    if (m_pManager != nullptr && m_pManager->m_pPorts != nullptr) {
        for (CWindowsMidiPort* pPort : *m_pManager->m_pPorts) {
            for (const auto& p : inputs) {
                if (pPort->m_hInput == p->m_hInput) {
                    pPort->m_hInput = nullptr;
                }
            }
            for (const auto& p : outputs) {
                if (pPort->m_hOutput == p->m_hOutput) {
                    pPort->m_hOutput = nullptr;
                }
            }
        }
    }
}

int CMidiSystem::CountInputs() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_inputs.size());
}

int CMidiSystem::CountOutputs() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_outputs.size());
}

namespace {
std::atomic<CMidiSystem*> g_midiSystem{nullptr};
} // namespace

CMidiSystem* CreateMidiSystem() {
    CMidiSystem* pSystem = g_midiSystem.load();
    if (pSystem == nullptr) {
        pSystem = new CMidiSystem;
        g_midiSystem.store(pSystem);
    }
    return pSystem;
}

CMidiSystem* GetMidiSystem() {
    return g_midiSystem.load();
}

void DestroyMidiSystem() {
    // The pointer is set to null before the delete, so GetMidiSystem gives null while the
    // destructor runs. A second call deletes null, which does nothing.
    delete g_midiSystem.exchange(nullptr);
}

} // namespace QV
