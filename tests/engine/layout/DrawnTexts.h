// The texts a recorded drawing wrote, one per glyph run.
#pragma once

#include "platform/gdi/Devices.h"

#include <string>
#include <vector>

namespace QV::test {

// Turns the glyph lines of a device's log back into strings, in drawing order, and skips the other
// lines.
inline std::vector<std::string> DrawnTexts(const CRecordingDevice& device) {
    std::vector<std::string> texts;
    for (const std::string& line : device.Log()) {
        if (line.rfind("Glyphs ", 0) != 0) {
            continue;
        }
        std::string text;
        const size_t colon = line.find(": ");
        // Here at stands on the space before each item, and the number up to '@' is a character
        // code: 72 and then 105 give "Hi".
        for (size_t at = colon == std::string::npos ? colon : colon + 1; at != std::string::npos;
             at = line.find(' ', at + 1)) {
            const size_t end = line.find('@', at);
            if (end == std::string::npos) {
                break;
            }
            text += static_cast<char>(std::stoi(line.substr(at + 1, end - at - 1)));
        }
        texts.push_back(text);
    }
    return texts;
}

} // namespace QV::test
