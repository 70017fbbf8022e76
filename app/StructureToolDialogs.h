// The dialogs the structure tools ask for, answered by the program's dialogs.
#pragma once

// Has the meter and key requests of the tools open the meter and key signature dialogs.
void InstallStructureToolDialogs();
