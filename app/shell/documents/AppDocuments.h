// What the application object hands its templates and the engine: the score and MIDI
// documents, the settings and messages the documents use, and the MIDI system with the
// application's callbacks and the configuration chosen for this run.
#pragma once

class CAppMidiDevices;
class CQLApp;

// The templates make score documents (".vqs") and MIDI documents (".mid", ".kar", ".rmi");
// the documents read the application's settings and tell the user through its windows.
void InstallScoreDocuments(CQLApp& app);

// Creates the MIDI system's controller with the application's callbacks, installs the
// service callback and the pitch-to-command switches, and applies the configuration
// chosen for this run.
void OpenAppMidiEngine(CQLApp& app);

// The application's MIDI device services.
CAppMidiDevices& GetAppMidiDevices();

class CLiveDrawingContexts;
// Every drawing context the application made and has not deleted.
CLiveDrawingContexts& GetLiveDrawingContexts();
