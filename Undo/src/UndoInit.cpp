/*
 * Keeps two plain process-wide values, the current undo manager and the module handle, and cuts
 * transaction names to length.
 */
#include "Undo/src/UndoInit.h"

#include "platform/core/StringTable.h"

namespace {

CUndoManager* g_pCurrentUndoManager = nullptr;
void* g_hUndoModule = nullptr;

} // namespace

void UndoInit(void* hModule) {
    g_hUndoModule = hModule;
    g_pCurrentUndoManager = nullptr;
}

void* GetUndoModule() {
    return g_hUndoModule;
}

void SetCurrentUndoManager(CUndoManager* pManager) {
    g_pCurrentUndoManager = pManager;
}

CUndoManager* GetCurrentUndoManager() {
    return g_pCurrentUndoManager;
}

int UndoLoadString(UINT nId, std::string& text) {
    const int n = LoadString(nId, text);
    if (n <= 0) {
        text.clear();
        return 0;
    }
    // A 300-character text is cut to its first 255, and 255 is answered.
    if (text.size() > 255) {
        text.resize(255);
    }
    return static_cast<int>(text.size());
}
