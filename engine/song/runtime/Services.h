// What the engine runtime calls of the subsystems above and beside it: the drawing
// context, the music font and the application's debug hook. The drawing context and the
// application complete the least forms here. The MIDI system is reached through the MIDI
// runtime's hooks (MidiHooks.h).
#pragma once

namespace QV {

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
