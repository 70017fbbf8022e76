#include "engine/song/runtime/Services.h"

#include <atomic>

namespace QV {

namespace {
std::atomic<CMidiSystem*> g_midiSystem{nullptr};
} // namespace

CMidiSystem::~CMidiSystem() {
    CloseAllPorts();
}

void CMidiSystem::CloseAllPorts() {}

CMidiSystem* CreateMidiSystem() {
    CMidiSystem* system = g_midiSystem.load();
    if (system == nullptr) {
        system = new CMidiSystem;
        g_midiSystem.store(system);
    }
    return system;
}

CMidiSystem* GetMidiSystem() {
    return g_midiSystem.load();
}

void DestroyMidiSystem() {
    delete g_midiSystem.exchange(nullptr);
}

void InitGlyphOffsetTable() {}

namespace {
DrawingResourceHooks g_drawingHooks;
}

void SetDrawingResourceHooks(const DrawingResourceHooks& hooks) {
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
