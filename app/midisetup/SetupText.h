// Texts of the MIDI setup's windows: the model's names are Windows-1252, the widgets show
// UTF-8 (ShownName and TypedName); messages fill their "%s" places in order.
#pragma once

#include "platform/ui/ModelText.h"

#include <QString>

#include <initializer_list>
#include <string>

// The pattern with each "%s" replaced by the next value, in order.
inline std::string FormatText(const char* pattern, std::initializer_list<std::string> values) {
    std::string text = pattern;
    std::size_t from = 0;
    for (const std::string& value : values) {
        const auto at = text.find("%s", from);
        if (at == std::string::npos) {
            break;
        }
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}
