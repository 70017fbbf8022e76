// What the engine runtime calls of the subsystems above and beside it: the MIDI system,
// the drawing context, the music font and the application's debug hook. These are the
// least forms that starting and stopping the engine needs; the MIDI runtime, the drawing
// context and the application complete them.
#pragma once

namespace QV {

// The one MIDI system of the process. The MIDI runtime gives it its ports.
class CMidiSystem {
public:
    CMidiSystem() = default;
    CMidiSystem(const CMidiSystem&) = delete;
    CMidiSystem& operator=(const CMidiSystem&) = delete;
    virtual ~CMidiSystem();

    // Closes and deletes every open MIDI port of the system; the system stays.
    void CloseAllPorts();
};

// Creates the MIDI system (once; later calls answer the same system).
CMidiSystem* CreateMidiSystem();
// The MIDI system, or null before EngineStart and after EngineStop.
CMidiSystem* GetMidiSystem();
// Destroys the MIDI system.
void DestroyMidiSystem();

// Fills the drawing context's table of vertical offsets of the music-font glyphs.
void InitGlyphOffsetTable();
// Frees the drawing context's cache of drawing objects.
void FreeCachedDrawingObjects();
// Deletes every font of the process-wide font table.
void DeleteAllGlobalFonts();
// Removes the music font from the system's fonts when the engine added it.
void RemoveMusicFont();

// The drawing layer sits above the engine's foundation; it hands its release routines
// down here when it is loaded, so that engine start and stop reach it.
struct DrawingResourceHooks {
    void (*freeCachedDrawingObjects)() = nullptr;
    void (*deleteAllGlobalFonts)() = nullptr;
    void (*removeMusicFont)() = nullptr;
};
void SetDrawingResourceHooks(const DrawingResourceHooks& hooks);

} // namespace QV

// The application's debug hook: returns at once.
void DebugHook(const char* text);
