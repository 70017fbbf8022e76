// Typed quick commands: a lower-case "q" and two to four more letters, typed anywhere in
// the main window but an edit box or the web view, post the menu command they name. The
// table pairs each name with its command; the frame's filter catches the characters before
// the window with the focus sees them.
#pragma once

#include "platform/core/Types.h"

#include <cstdint>

class CMainFrame;
class QWidget;

struct CQuickCommand {
    const char* name;
    std::uint32_t nID;
};

// The table, ended by a pair whose command is 0 (its name a single blank).
const CQuickCommand* GetQuickCommands();
// How many pairs stand before the end.
int GetQuickCommandCount();

// The message for a capital "Q".
inline constexpr const char* kQuickCommandShiftMessage =
    "All Quick (Q) commands should be typed without use of the Shift key or Caps Lock.";

// Whether the widget or one of its parents takes typed text itself (an edit box, a text
// editor, a spin box's field, or a widget marked with the property "takesTypedText", as
// the web view is).
bool TakesTypedText(const QWidget* pWidget);

// Catches the characters typed inside the frame's window (one filter on the application).
void InstallQuickCommandFilter(CMainFrame* pFrame);
