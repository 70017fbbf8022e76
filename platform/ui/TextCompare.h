// Comparing names without regard to the case of ASCII letters, as paths and switches are
// compared.
#pragma once

#include "platform/core/Ascii.h"

#include <string_view>

inline bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii::ToLower(a[i]) != ascii::ToLower(b[i]))
            return false;
    }
    return true;
}

inline bool EndsWithNoCaseAscii(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           EqualsNoCaseAscii(text.substr(text.size() - end.size()), end);
}
