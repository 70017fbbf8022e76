// The built-in device test song: a short phrase on one track that the MIDI setup plays to
// let the user hear a device. It opens as the document "MIDI Device Test".
#pragma once

#include "engine/song/Song.h"

class CUndoManager;

// The phrase's notes: the measure, the start in ticks within it, the length, the pitch.
struct CDeviceTestNote {
    int nMeasure;
    int nStart;
    int nLength;
    int nPitch;
};

// The rising C major arpeggio in quarters, then its chord held for a whole measure, in two
// measures of 4/4.
inline constexpr CDeviceTestNote kDeviceTestNotes[] = {
    {0, 0, 480, 60},  {0, 480, 480, 64}, {0, 960, 480, 67}, {0, 1440, 480, 72},
    {1, 0, 1920, 60}, {1, 0, 1920, 64},  {1, 0, 1920, 67},  {1, 0, 1920, 72},
};
inline constexpr int kDeviceTestMeasures = 2;
inline constexpr int kDeviceTestVelocity = 96;

// A new song with the hooks and the undo history: one track, the two measures and the
// phrase, undo recording on and the song unmodified.
QV::CSong* CreateDeviceTestSong(QV::CSong::BeforeCommandCallback pBefore,
                                QV::CSong::AfterCommandCallback pAfter, void* pArgument,
                                CUndoManager* pUndo);
