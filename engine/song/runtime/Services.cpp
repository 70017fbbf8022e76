/*
 * Forwards the engine's release calls to the routines the drawing layer registered, and does
 * nothing for a routine that is null.
 */
#include "engine/song/runtime/Services.h"

#include <atomic>

namespace QV {

void InitGlyphOffsetTable() {}

namespace {
DrawingResourceHooks g_drawingHooks;
}

void SetDrawingResourceHooks(const DrawingResourceHooks& hooks) {
    // The struct is copied whole, so a later call replaces all three routines, including with
    // null.
    g_drawingHooks = hooks;
}

void FreeCachedDrawingObjects() {
    if (g_drawingHooks.freeCachedDrawingObjects != nullptr) {
        g_drawingHooks.freeCachedDrawingObjects();
    }
}

void DeleteAllGlobalFonts() {
    if (g_drawingHooks.deleteAllGlobalFonts != nullptr) {
        g_drawingHooks.deleteAllGlobalFonts();
    }
}

void RemoveMusicFont() {
    if (g_drawingHooks.removeMusicFont != nullptr) {
        g_drawingHooks.removeMusicFont();
    }
}

} // namespace QV

void DebugHook(const char*) {}
