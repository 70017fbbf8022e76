/*
 * Finds texts by id through a binary search and either copies them out under a length limit or
 * returns the stored pointer itself. Both LoadString forms and FindString share that search, so
 * the table must stay sorted by id.
 */
#include "platform/core/StringTable.h"

#include <algorithm>
#include <cstring>

const StringTableEntry* FindStringEntry(const StringTableEntry* table, unsigned count, UINT id) {
    const StringTableEntry* end = table + count;
    // Gives the first row whose id is not below the wanted one: with ids 10 and 30, asking for 20
    // lands on 30, so the id is compared again.
    const StringTableEntry* it = std::lower_bound(
        table, end, id, [](const StringTableEntry& e, UINT value) { return e.id < value; });
    return it != end && it->id == id ? it : nullptr;
}

int CopyLoadString(const StringTableEntry* entry, std::string& out) {
    if (entry == nullptr) {
        out.clear();
        return 0;
    }
    const unsigned n = std::min<unsigned>(entry->length, kMaxLoadStringLength);
    out.assign(entry->text, n);
    return static_cast<int>(n);
}

int LoadString(UINT id, std::string& out) {
    return CopyLoadString(FindStringEntry(g_stringTable, g_stringTableSize, id), out);
}

int LoadString(UINT id, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    const StringTableEntry* entry = FindStringEntry(g_stringTable, g_stringTableSize, id);
    const unsigned n =
        entry == nullptr ? 0u : std::min<unsigned>(entry->length, static_cast<unsigned>(size - 1));
    if (n > 0) {
        std::memcpy(buffer, entry->text, n);
    }
    // Also runs for an absent id, leaving an empty text.
    buffer[n] = '\0';
    return static_cast<int>(n);
}

const char* FindString(UINT id) {
    const StringTableEntry* entry = FindStringEntry(g_stringTable, g_stringTableSize, id);
    return entry != nullptr ? entry->text : nullptr;
}
