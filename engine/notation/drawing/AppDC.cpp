/*
 * Creates and frees drawing contexts while keeping a process-wide list of the live ones. One mutex
 * guards the list, and the contexts' constructors and destructors run outside it.
 */
#include "engine/notation/drawing/AppDC.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace QV {

namespace {

constexpr UINT kIdsMusicFontWarning = 41201;

std::mutex g_listMutex;
std::vector<CDurevaDC*> g_live;
// Atomic because it is set and read without the list's mutex.
std::atomic<StatusWarningCallback> g_warning{nullptr};

} // namespace

CDurevaDC* CreateDurevaDC(CDC* dc, int musicFontSize, int zoom, int originX, int originY,
                          BOOL ownsDC) {
    CDurevaDC* context = nullptr;
    try {
        context = new CDurevaDC(dc, musicFontSize, zoom, originX, originY, ownsDC, TRUE);
    } catch (const CNotationException&) {
        if (const StatusWarningCallback warn = g_warning.load()) {
            std::string text;
            EngineLoadString(kIdsMusicFontWarning, text);
            warn(text.c_str());
        }
        return nullptr;
    }
    std::lock_guard lock(g_listMutex);
    // Reached only once the constructor has succeeded, so a failed context is never listed.
    g_live.push_back(context);
    return context;
}

void DeleteDurevaDC(CDurevaDC* context) {
    if (context == nullptr) {
        return;
    }
    {
        std::lock_guard lock(g_listMutex);
        // The lock ends with this block, before the delete; an unlisted context is still deleted.
        g_live.erase(std::remove(g_live.begin(), g_live.end(), context), g_live.end());
    }
    delete context;
}

void ForgetDurevaDC(CDurevaDC* context) {
    std::lock_guard lock(g_listMutex);
    g_live.erase(std::remove(g_live.begin(), g_live.end(), context), g_live.end());
}

void DeleteAllDurevaDCs() {
    std::vector<CDurevaDC*> all;
    {
        std::lock_guard lock(g_listMutex);
        // Swapping empties the list under the lock, so a context's destructor may call
        // ForgetDurevaDC without locking the mutex twice.
        all.swap(g_live);
    }
    for (CDurevaDC* context : all) {
        delete context;
    }
}

int GetLiveDurevaDCCount() {
    std::lock_guard lock(g_listMutex);
    return static_cast<int>(g_live.size());
}

void SetStatusWarningCallback(StatusWarningCallback callback) {
    g_warning = callback;
}

} // namespace QV
