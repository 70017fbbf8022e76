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
namespace QV {
class CMidiDeviceDescriptionList;
}
// After a description file was read for an import: says so when it gave no device (a file
// that is not a description file, or one in another text encoding). True when it did.
bool CheckDescriptionsFound(const QV::CMidiDeviceDescriptionList& list, const std::string& path);
// The program's main frame, or null.
CMainFrame* GetSetupMainFrame();
