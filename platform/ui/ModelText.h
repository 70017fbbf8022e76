// The one conversion between the model's texts and the widgets': the song's and the MIDI
// setup's names are Windows-1252 (as the score and device files store them), the widgets
// show Unicode. Every name that goes into a widget goes through ShownName, and every name
// read back from one through TypedName.
#pragma once

#include "platform/core/Codec.h"

#include <QString>

#include <string>

inline QString ShownName(const std::string& name) {
    return QString::fromStdString(Cp1252ToUtf8(name));
}

// Characters that Windows-1252 cannot hold become "?".
inline std::string TypedName(const QString& text) {
    return Utf8ToCp1252(text.toStdString());
}
