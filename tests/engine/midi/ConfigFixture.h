// Helpers of the configuration tests: a manager over capture ports, the report as text,
// and files in a folder of their own.
#pragma once

#include "engine/midi/config/ConfigManager.h"
#include "platform/midi/CaptureMidi.h"

#include <filesystem>
#include <string>
#include <vector>

// The report as one text (lines ended by newlines).
inline std::string ConfigReportText(const QV::CMidiDeviceConfigManager& manager) {
    std::string text;
    manager.Report(reinterpret_cast<DWORD_PTR>(&text), [](DWORD_PTR context, const char* line) {
        reinterpret_cast<std::string*>(context)->append(line).append("\n");
    });
    return text;
}

// A folder under the temporary folder, removed at the end.
class CConfigTempFolder {
public:
    CConfigTempFolder() {
        path = std::filesystem::temp_directory_path() /
               ("quillora-midi-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(path);
    }
    ~CConfigTempFolder() { std::filesystem::remove_all(path); }
    std::string File(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;
};

// Messages the model shows, kept for the test.
inline std::vector<std::string>& ShownConfigMessages() {
    static std::vector<std::string> shown;
    return shown;
}

class CConfigMessageCapture {
public:
    CConfigMessageCapture() {
        ShownConfigMessages().clear();
        m_previous = QV::SetConfigMessageHook(
            [](const std::string& text) { ShownConfigMessages().push_back(text); });
    }
    ~CConfigMessageCapture() { QV::SetConfigMessageHook(m_previous); }

private:
    QV::ConfigMessageHook m_previous;
};
