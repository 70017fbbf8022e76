// Sending the song's named system-exclusive batches to their devices through the MIDI
// system's open output ports (capture ports here).
#include "tests/engine/song/DeviceSetup.h"
#include "tests/engine/song/SongBytes.h"

#include "engine/midi/Midisys.h"
#include "engine/midi/config/Port.h"
#include "engine/song/NamedSysEx.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

class NamedSysExSendTest : public SongFixture {
public:
    NamedSysExSendTest() { system = CreateMidiSystem(); }
    ~NamedSysExSendTest() override {
        for (CWindowsMidiPort* p : ports) {
            p->Close();
        }
        DestroyMidiSystem();
    }

    // A device that takes system-exclusive messages at once, on a capture port of its
    // name opened through the MIDI system.
    CMidiDevice* AddDevice(const std::string& name) {
        auto* pDevice = new CMidiDevice(devices.manager.m_pDevices, name, FALSE, nullptr);
        pDevice->m_bOutput = TRUE;
        pDevice->m_bSysExSend = TRUE;
        pDevice->m_nSysExDelay = 0;
        devices.capture.AddPort(name, true, false);
        auto* pPort = new CWindowsMidiPort(devices.manager.m_pPorts, name);
        pPort->m_bOutput = TRUE;
        pPort->m_bDetected = TRUE;
        BOOL bReport = FALSE;
        pPort->Open(system, 0, FALSE, TRUE, TRUE, bReport);
        EXPECT_TRUE(pPort->m_hOutput != nullptr);
        devices.config->GetConnections()->AddConnection(pPort, pDevice);
        system->FindOutputPort(pPort->m_hOutput, FALSE)->Configure(pPort, pDevice);
        ports.push_back(pPort);
        return pDevice;
    }

    CNamedSysEx* AddBatch(const std::string& device, bool bSend, std::vector<BYTE> data) {
        CNamedSysEx* p = song->GetNamedSysExList()->AddNew(nullptr);
        p->SetData(nullptr, data.data(), static_cast<int>(data.size()));
        p->SetDeviceName(nullptr, device);
        p->SetSendToDevice(nullptr, bSend);
        return p;
    }

    CTestDeviceSetup devices;
    CMidiSystem* system = nullptr;
    std::vector<CWindowsMidiPort*> ports;
};

TEST_F(NamedSysExSendTest, MarkedBatchesGoToTheirDevicesInListOrder) {
    AddDevice("Synth");
    AddDevice("Drums");
    // A device of the configuration whose port is not open.
    devices.AddDevice("Sleeping", false);
    const std::vector<BYTE> gmOn = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    const std::vector<BYTE> reverb = {0xF0, 0x41, 0x10, 0x42, 0xF7};
    const std::vector<BYTE> drums = {0xF0, 0x43, 0x10, 0xF7};
    AddBatch("Synth", true, gmOn);
    AddBatch("Synth", false, {0xF0, 0x01, 0xF7}); // not marked
    AddBatch("Drums", true, drums);
    AddBatch("Sleeping", true, {0xF0, 0x02, 0xF7});
    AddBatch("Nowhere", true, {0xF0, 0x03, 0xF7}); // no such device
    AddBatch("Synth", true, reverb);
    AddBatch("Synth", true, {}); // nothing to send

    CNamedSysExList* pList = song->GetNamedSysExList();
    pList->SendToDevices(nullptr);
    EXPECT_TRUE(devices.capture.Sent("Synth").empty()) << "nothing without a configuration";

    pList->SendToDevices(devices.config);
    const auto synth = devices.capture.Sent("Synth");
    ASSERT_EQ(2u, synth.size());
    EXPECT_EQ(gmOn, synth[0].bytes);
    EXPECT_EQ(reverb, synth[1].bytes);
    const auto drum = devices.capture.Sent("Drums");
    ASSERT_EQ(1u, drum.size());
    EXPECT_EQ(drums, drum[0].bytes);
    // Each look-up of a batch's port counts as a hit of that port.
    EXPECT_EQ(3u, system->FindOutputPort(ports[0]->m_hOutput, FALSE)->m_nHits);
}

} // namespace
} // namespace QV::test
