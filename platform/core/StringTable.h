// The program's string table: texts by id, compiled into the program from
// res/strings/*.txt (see tools/gen_strings.py for the file format). Texts are
// Windows-1252, like every text of the model.
#pragma once

#include "platform/core/Types.h"

#include <string>

// The longest text LoadString gives, as with the buffers of 256 characters the callers use.
constexpr int kMaxLoadStringLength = 255;

// The text of the id, cut to at most 255 characters; answers its length, or 0 (with an
// empty text) when the table has no such id.
int LoadString(UINT id, std::string& out);

// The same into a caller's buffer of size characters: at most size - 1 characters and a
// zero; answers the number of characters copied (0 when absent or size is 0).
int LoadString(UINT id, char* buffer, int size);

// The whole text of the id, or null when the table has none. The text lives as long as the
// program; reading it is safe anywhere, also in a signal handler.
const char* FindString(UINT id);

// One row of the generated table; the rows are sorted by id.
struct StringTableEntry {
    UINT id;
    unsigned length;
    const char* text;
};

// The row of the id in a sorted table, or null.
const StringTableEntry* FindStringEntry(const StringTableEntry* table, unsigned count, UINT id);

// Copies a row's text as LoadString does.
int CopyLoadString(const StringTableEntry* entry, std::string& out);

// The generated table (StringTableData.cpp in the build folder).
extern const StringTableEntry* const g_stringTable;
extern const unsigned g_stringTableSize;
