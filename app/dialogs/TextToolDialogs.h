// Gives the text tools their dialogs: the symbol, font, mixed-text, chord-name and sound
// change requests of the tools are answered by this library's dialogs.
#pragma once

void InstallTextToolDialogs();
