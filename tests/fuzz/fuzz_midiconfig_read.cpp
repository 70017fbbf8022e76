// Fuzz target: a block of bytes as the MIDI device configuration file. A file that cannot
// be read is moved aside with one message (the start then makes a fresh configuration); a
// file that reads gives a configuration that detects the ports, saves, and loads again.
#include "engine/midi/config/ConfigManager.h"
#include "platform/midi/CaptureMidi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
}

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CCaptureMidiBackend* const pCapture = [] {
        auto* p = new CCaptureMidiBackend;
        p->AddPort("Synth Port", true, false, MOD_SWSYNTH);
        p->AddPort("Ext MIDI [1]", true, true, MOD_MIDIPORT);
        SetMidiBackends({p});
        QV::SetConfigMessageHook([](const std::string& text) { Messages().push_back(text); });
        return p;
    }();
    (void)pCapture;
    const std::string path = "MidiDev.cfg";
    std::filesystem::remove(path + ".bad");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Messages().clear();
    QV::CMidiDeviceConfigManager* pManager = QV::CMidiDeviceConfigManager::LoadFromFile(path);
    if (pManager == nullptr) {
        if (Exists(path) || !Exists(path + ".bad") || Messages().size() != 1) {
            Fail("an unreadable configuration was not moved aside with one message");
        }
        return 0;
    }
    if (!Messages().empty()) {
        Fail("a configuration that loaded was reported unreadable");
    }
    pManager->DetectPorts(TRUE);
    const std::string saved = "Saved.cfg";
    if (!pManager->SaveToFile(saved)) {
        Fail("a configuration could not be saved");
    }
    delete pManager;
    Messages().clear();
    QV::CMidiDeviceConfigManager* pAgain = QV::CMidiDeviceConfigManager::LoadFromFile(saved);
    if (pAgain == nullptr) {
        Fail("a saved configuration does not load again");
    }
    delete pAgain;
    return 0;
}
