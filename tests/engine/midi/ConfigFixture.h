// Helpers of the configuration tests: a manager over capture ports, the report as text,
// and files in a folder of their own.
#pragma once

#include "engine/midi/CfgMgr.h"
#include "platform/midi/CaptureMidi.h"

#include <filesystem>
#include <string>
#include <vector>

// The report as one text (lines ended by newlines). The context value carries the text's
// address in 32 bits only where that fits, so the text lives in a static buffer.
inline std::string ConfigReportText(const QV::CMidiDeviceConfigManager& manager) {
    static std::vector<std::string> texts;
    texts.emplace_back();
    const size_t index = texts.size() - 1;
    manager.Report(static_cast<DWORD>(index), [](DWORD context, const char* line) {
        texts[context].append(line).append("\n");
    });
    return texts[index];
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
