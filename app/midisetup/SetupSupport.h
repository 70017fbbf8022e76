// What the MIDI setup's windows share: questions and messages in the program's message
// boxes, the main frame, and the channel value that lets playback pick a free channel.
#pragma once

#include <string>

class CMainFrame;

// Channel 16: the play-along sound picks a free channel.
inline constexpr int kAutomaticChannel = 16;

// Yes or No; true for Yes.
bool AskSetupQuestion(const std::string& text, bool bNoIsDefault = false);
void ShowSetupMessage(const std::string& text);
// The program's main frame, or null.
CMainFrame* GetSetupMainFrame();
