// Conversion between the Windows-1252 text that the model and the files hold and the
// UTF-8 text of the user interface and the system.
//
// The five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to
// the C1 code points of the same value, so every byte string survives the round trip
// to UTF-8 and back unchanged.
#pragma once

#include <string>
#include <string_view>

std::string Cp1252ToUtf8(std::string_view text);

// Characters that Windows-1252 cannot hold, and each ill-formed UTF-8 sequence (its
// longest valid prefix counts as one), become the replacement byte.
std::string Utf8ToCp1252(std::string_view text, char replacement = '?');

// Windows-1252 text in which the character references of HTML (named, as "&copy;", and
// numbered, as "&#169;" and "&#xA9;") stand for characters, with each reference that
// names a character Windows-1252 holds replaced by it. A reference that names no such
// character, or is no reference, stays as it is written.
std::string DecodeCharacterReferences(std::string_view text);
