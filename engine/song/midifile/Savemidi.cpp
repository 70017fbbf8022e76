// Writing a song as a Standard MIDI File.
#include "engine/song/midifile/Savemidi.h"

#include "engine/song/events/Evntlyrc.h"

#include "engine/song/measures/Conductr.h"
#include "engine/song/events/EVNTKYSG.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/MidiHooks.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/NamedSysEx.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"
#include "platform/core/File.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <memory>
#include <string>

namespace QV {

namespace {

constexpr int kFormat = 1;
constexpr int kDivision = 480;
constexpr int kChannelCount = 16;
constexpr int kDrumChannel = 9;
constexpr int kNoProgram = 128;
constexpr int kSavedOverlapReleaseVelocity = 127;
constexpr int kMetaCopyright = 2;
constexpr int kMetaTrackName = 3;
constexpr int kSavedMetaTimeSignature = 0x58;

// The transaction in which a track is prepared for writing; undone and discarded when
// the track is written or writing fails. A song that keeps no undo history is prepared
// under a manager of its own, so that its preparation is undone all the same.
class CWritePreparation {
public:
    explicit CWritePreparation(CSong* pSong) {
        m_pUndo = pSong->GetRecordingManager();
        if (m_pUndo == nullptr) {
            m_pOwnManager = std::make_unique<CUndoManager>();
            m_pUndo = m_pOwnManager.get();
        }
        m_pUndo->BeginTransaction("Internal WriteTrack", 0);
    }
    CWritePreparation(const CWritePreparation&) = delete;
    CWritePreparation& operator=(const CWritePreparation&) = delete;
    ~CWritePreparation() { m_pUndo->UndoAndDiscardLastTransaction(); }

    CUndoManager* Undo() const { return m_pUndo; }

private:
    std::unique_ptr<CUndoManager> m_pOwnManager;
    CUndoManager* m_pUndo = nullptr;
};

int BankModeOf(CMidiDeviceConfig* pConfig, const std::string& deviceName) {
    if (pConfig != nullptr) {
        const CMidiRuntimeHooks& midi = GetMidiRuntimeHooks();
        if (const CMidiDevice* pDevice = midi.FindDevice(pConfig, deviceName)) {
            return midi.GetBankSelectMode(pDevice);
        }
    }
    return kMidiBankNormal;
}

// The power of two of a denominator; 0 when it is none.
int DenominatorPower(int denominator) {
    for (int power = 0; power < 8; ++power) {
        if ((1 << power) == denominator) {
            return power;
        }
    }
    return 0;
}

} // namespace

void SaveMidiFile(CStaffArrangement* pArrangement, CSong* pSong, CFile* pFile,
                  CMidiDeviceConfig* pConfig, bool* pChannelShortage) {
    pSong->ConnectTracksToDevices(pConfig, false);
    CSaveMidiFile writer(pArrangement, pSong, pFile);
    writer.WriteFile(kFormat, writer.GetTrackCount(), kDivision, pFile, pConfig);
    if (pChannelShortage != nullptr) {
        *pChannelShortage = writer.IsChannelShortage();
    }
}

CSaveMidiFile::CSaveMidiFile(CStaffArrangement* pArrangement, CSong* pSong, CFile* pFile)
    : m_pArrangement(pArrangement), m_pSong(pSong), m_pTrackList(pSong->GetTrackList()),
      m_pFile(pFile) {
    QV_ASSERT(pArrangement != nullptr);
    POSITION pos = nullptr;
    for (CTrack* p = m_pTrackList->GetFirstTrack(pos); p != nullptr;
         p = m_pTrackList->GetNextTrack(pos)) {
        if (!p->IsConductor() && p->GetChannel() >= 0 && p->GetChannel() < kChannelCount) {
            m_bChannelInUse[p->GetChannel()] = true;
        }
    }
    if (CNamedSysExList* pBatches = pSong->GetNamedSysExList()) {
        pBatches->ClearSentMarks();
    }
    // The conductor goes first whatever its staff's position; every other staff once.
    POSITION staff = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(staff); p != nullptr;
         p = pArrangement->GetNextStaff(staff)) {
        if (p->GetTrack() != nullptr && !p->GetTrack()->IsConductor()) {
            m_staffTracks.push_back(p->GetTrack());
        }
    }
}

int CSaveMidiFile::PutChar(int c) {
    const BYTE b = static_cast<BYTE>(c);
    m_pFile->Write(&b, 1);
    return 0;
}

void CSaveMidiFile::WriteTrack(int index, CMidiDeviceConfig* pConfig) {
    if (index == 0) {
        WriteConductorTrack(pConfig);
        return;
    }
    QV_ASSERT(index >= 1 && index <= static_cast<int>(m_staffTracks.size()));
    WriteStaffTrack(m_staffTracks[static_cast<size_t>(index - 1)], pConfig);
}

void CSaveMidiFile::WriteCopyright() {
    const std::string& text = m_pSong->GetCopyright();
    if (!text.empty()) {
        WriteMetaEvent(0, kMetaCopyright, reinterpret_cast<const BYTE*>(text.data()),
                       static_cast<int>(text.size()));
    }
}

void CSaveMidiFile::WriteTimeSignature(int tick, const METER& meter) {
    const BYTE data[4] = {static_cast<BYTE>(meter.GetNumerator()),
                          static_cast<BYTE>(DenominatorPower(meter.m_denominator)), 24, 8};
    WriteMetaEvent(tick, kSavedMetaTimeSignature, data, 4);
}

int CSaveMidiFile::TakeFreeChannel() {
    for (int channel = 0; channel < kChannelCount; ++channel) {
        if (channel != kDrumChannel && !m_bChannelInUse[channel]) {
            m_bChannelInUse[channel] = true;
            return channel;
        }
    }
    m_bChannelShortage = true;
    return 0;
}

void CSaveMidiFile::WriteStaffTrack(CTrack* pTrack, CMidiDeviceConfig* pConfig) {
    const std::string& name = pTrack->GetName();
    if (!name.empty()) {
        WriteMetaEvent(0, kMetaTrackName, reinterpret_cast<const BYTE*>(name.data()),
                       static_cast<int>(name.size()));
    }
    if (CNamedSysExList* pBatches = m_pSong->GetNamedSysExList()) {
        pBatches->WriteBatchesForDevice(this, pTrack->GetDeviceName());
    }

    int nChosenChannel = pTrack->GetChannel();
    if (nChosenChannel < 0 || nChosenChannel >= kChannelCount) {
        nChosenChannel = TakeFreeChannel();
    }
    if (pTrack->GetProgram() >= 0 && pTrack->GetProgram() < kNoProgram) {
        // The bank's selection is always written: the unchanged-bank value differs.
        WriteProgramChange(0, nChosenChannel, BankModeOf(pConfig, pTrack->GetDeviceName()),
                           pTrack->GetBank() + 1, pTrack->GetBank(), pTrack->GetProgram());
    }

    CWritePreparation preparation(m_pSong);
    CUndoManager* pUndo = preparation.Undo();
    // The lyrics the score shows become the track's lyric events, written and deleted
    // below.
    CreateLyricEventsFromEngravings(pTrack, pUndo);
    // The sound changes write their banks and programs through the track's writing state,
    // which starts from the bank and program written above.
    pTrack->ResetPlaybackState();
    // Where each pitch's latest note ends; -1 while none of it has sounded, so that only a
    // note that is still sounding gets a release before the next note of its pitch.
    int noteEnd[128];
    std::fill(std::begin(noteEnd), std::end(noteEnd), -1);

    CEventStream* pStream = pTrack->GetEventStream();
    for (CEvent* p = pStream != nullptr ? pStream->GetFirst() : nullptr; p != nullptr;) {
        CEvent* pNext = p->GetNext();
        int channel =
            pTrack->GetChannelOverride() >= 0 ? pTrack->GetChannelOverride() : pTrack->GetChannel();
        if (channel < 0 || channel >= kChannelCount) {
            channel = nChosenChannel;
        }
        if (p->IsNoteOff()) {
            const CEventNoteOn* pNoteOn = static_cast<CEventNoteOff*>(p)->GetNoteOn();
            // A note-off inside a later note of its pitch would cut that note short.
            if (pNoteOn != nullptr && p->GetTime() >= noteEnd[pNoteOn->GetPitch() & 0x7F]) {
                p->WriteMidi(this, channel);
            }
        } else if (p->IsNoteOn()) {
            const auto* pNoteOn = static_cast<CEventNoteOn*>(p);
            int& nEnd = noteEnd[pNoteOn->GetPitch() & 0x7F];
            if (nEnd >= p->GetTime()) {
                WriteNoteOff(p->GetTime(), channel, pNoteOn->GetPitch(),
                             kSavedOverlapReleaseVelocity);
            }
            if (pNoteOn->GetReleaseTime() > nEnd) {
                nEnd = pNoteOn->GetReleaseTime();
            }
            p->WriteMidi(this, channel);
        } else {
            p->WriteMidi(this, channel);
            if (p->IsLyric()) {
                p->Delete(pUndo);
            }
        }
        p = pNext;
    }
}

void CSaveMidiFile::WriteConductorTrack(CMidiDeviceConfig* /*pConfig*/) {
    CConductor* pConductor = m_pSong->GetConductor();
    QV_ASSERT(pConductor != nullptr);
    CWritePreparation preparation(m_pSong);
    BuildKeySignatureEvents(preparation.Undo(), pConductor);

    WriteCopyright();

    // Time signatures at measure 0 and wherever the meter changes, merged in time order
    // with the tempo and key-signature events.
    const int nMeasures = pConductor->GetMeasureCount();
    int nDue = 0;
    auto writeDueSignaturesUpTo = [&](LONGLONG tick) {
        while (nDue < nMeasures) {
            const int nStart = pConductor->GetAbsoluteTicks(CLocation(nDue));
            if (nStart > tick) {
                break;
            }
            METER meter;
            pConductor->GetMeter(meter, nDue);
            WriteTimeSignature(nStart, meter);
            const int nNext = pConductor->GetNextMeterChange(nDue);
            nDue = nNext > nDue ? nNext : nDue + 1;
        }
    };

    CEventStream* pStream = pConductor->GetEventStream();
    for (CEvent* p = pStream != nullptr ? pStream->GetFirst() : nullptr; p != nullptr;
         p = p->GetNext()) {
        if (!p->IsTempo() && !p->IsKindOf(RUNTIME_CLASS(CEventKeySig))) {
            continue;
        }
        writeDueSignaturesUpTo(p->GetTime());
        p->WriteMidi(this, 0);
    }
    // The meters after the last event.
    writeDueSignaturesUpTo(LLONG_MAX);
}

} // namespace QV
