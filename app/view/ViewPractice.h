// The score view's practice runs: a loop between two places of the song played a number
// of times, after a pause counted down in seconds, the tempo moving from a start percent to
// an end percent over the passes.
#pragma once

#include <string>

struct CPracticeState {
    // "~tick~" and a decimal tick count, or a rehearsal mark's text.
    std::string loopStart = "~tick~0";
    std::string loopEnd = "~tick~0";
    int nRepeats = 1;
    int nRemaining = 0;
    int nInitialPause = 0;
    int nPauseBetweenLoops = 0;
    int nCountDown = 0;
    int nStartTempo = 100;
    int nEndTempo = 100;
    int nSavedTempo = 100;
    bool bRunning = false;
    // The pass being played: its tempo and its ticks.
    int nPassTempo = 100;
    int nPassStartTick = 0;
    int nPassEndTick = 0;
};

// The tempo percent of the pass: the start tempo with one repeat, 100 without, else moving
// evenly from the start to the end over the repeats (integer division).
int PracticePassTempo(int nRepeats, int nRemaining, int nStartTempo, int nEndTempo);

// The tick of a "~tick~" loop end, or -1 when the text is a rehearsal mark's.
int ParseLoopTick(const std::string& text);
