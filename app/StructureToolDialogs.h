// The dialogs the structure and mark tools ask for, answered by the program's dialogs.
#pragma once

// Has the tools' requests open their dialogs: meter, key signature, ending, clef, clef in
// a range, ornament accidentals, page layout default, dynamic mark and the graph tool's
// values.
void InstallStructureToolDialogs();
