// Recording from the score view: the window that carries a take's MIDI input from the
// input thread to the song, made through a maker that the program installs (the window
// lives above the view), and the view's part of a take.
#pragma once

#include "platform/ui/Wnd.h"

#include <functional>
#include <memory>

class CQLView;

namespace QV {
class CTrack;
} // namespace QV

// The MIDI-input notification window of a take, as the view holds it.
class CRecordInputWindow : public CWnd {
public:
    // The end of the take: what is left of the input goes into the record track, and every
    // note still held is released at that time (ticks, or milliseconds in free time).
    virtual void FinishTake(int nEndTime) = 0;
};

// Makes the window of a take into the record track (notes drawn on the view as they come).
using RecordInputWindowMaker = std::function<std::unique_ptr<CRecordInputWindow>(
    CQLView* pView, QV::CTrack* pRecordTrack, QV::CTrack* pTargetTrack, BOOL bFreeTime)>;
