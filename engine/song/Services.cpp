/*
 * Holds one process-wide MIDI system, made by the first CreateMidiSystem and null before that and
 * after DestroyMidiSystem.
 */
#include "engine/song/Services.h"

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
    // The pointer is cleared before the delete, so GetMidiSystem answers null while the destructor
    // runs.
    delete g_midiSystem.exchange(nullptr);
}

void InitGlyphOffsetTable() {}

void FreeCachedDrawingObjects() {}

void DeleteAllGlobalFonts() {}

void RemoveMusicFont() {}

} // namespace QV

void DebugHook(const char*) {}
