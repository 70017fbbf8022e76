// The window's sink for the computer's beep (the beep metronome): a beep asked for on any
// thread, the timer thread's in particular, is handed to the user-interface thread, which
// rings the desktop's bell. The asking thread never waits.
#pragma once

#include <functional>

// Makes the window's sink the platform's beep sink (the application object does, while
// it lives); removing it puts the previous sink back.
void InstallWindowBeepSink();
void RemoveWindowBeepSink();

// What the user-interface thread does for each beep: the desktop's bell unless replaced
// (null: the bell again). Answers the previous handler.
std::function<void()> SetWindowBeepHandler(std::function<void()> handler);
