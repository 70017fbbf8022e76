// The application's MIDI device services: the configuration chosen for this run at
// start-up, applying a configuration to the MIDI system, the play-along sound that echoes
// live input, the device test's channel check, and the commands of the MIDI menu that
// need no window. User-interface thread only.
#pragma once

#include "platform/core/Types.h"

#include <functional>
#include <string>

class CView;

namespace QV {
class CMidiBank;
class CMidiDevice;
class CMidiDeviceConfig;
} // namespace QV

// The MIDI system's current configuration, or null without a configuration manager.
QV::CMidiDeviceConfig* GetCurrentMidiDeviceConfiguration();
// TRUE while the playback controller plays.
BOOL IsPlaybackActive();

// The command ids of the MIDI menu that these services handle.
inline constexpr UINT ID_MIDI_SELECT_CONFIGURATION = 32962;
inline constexpr UINT ID_MIDI_DEVICE_CONFIGURATION = 33004;
inline constexpr UINT ID_MIDI_QUICK_SETUP = 33885;
inline constexpr UINT ID_MIDI_IGNORE_REPEATS = 42018;
inline constexpr UINT ID_MIDI_PITCH_TO_COMMAND = 42700;
inline constexpr UINT ID_MIDI_PITCH_TO_COMMAND_SETUP = 42701;
inline constexpr UINT ID_MIDI_HIGHLIGHTING_OPTIONS = 42397;
inline constexpr UINT ID_MIDI_TRANSCRIPTION_OPTIONS = 42968;

// The string of the configuration made when there is none, and of the device test's
// refusal.
inline constexpr const char* kDefaultConfigurationName = "Default Configuration";
inline constexpr const char* kTemporaryConfigurationName = "Temporary Configuration";
inline constexpr const char* kNoTestChannelsMessage =
    "Cannot test playback for this device because no MIDI channels have been enabled for it.  "
    "Turn on at least one of the channel buttons.";

// The windows of the MIDI setup that the MIDI menu opens. The setup's library installs
// them when the program starts; a command without its window stays greyed.
struct CMidiSetupWindows {
    std::function<void()> selectConfiguration; // the current configuration
    std::function<void()> quickSetup;          // the quick device setup
    std::function<void()> configurationWindow; // the configuration window
    // The playback panels: the metronome setup (over the score view, or none), the
    // play-along sound, and the pitch-to-command setup.
    std::function<void(CView* pScoreView)> metronomeSetup;
    std::function<void()> playAlongSound;
    std::function<void()> pitchToCommandSetup;
};
CMidiSetupWindows& GetMidiSetupWindows();

class CAppMidiDevices {
public:
    // Picks the configuration for this run, makes it current and applies it.
    void ChooseStartupConfiguration();
    // Applies the configuration to the MIDI system (closing its ports first when asked).
    void ApplyMidiDeviceConfiguration(QV::CMidiDeviceConfig* pConfig, BOOL bCloseFirst);
    // Opens the configuration's ports, the inputs with the application's input procedure.
    void OpenConfigurationPorts(BOOL bWithInput, QV::CMidiDeviceConfig* pConfig);

    // The play-along sound: null device or bank for the configuration's default output and
    // its first bank; channel 16 picks a free channel. TRUE when the sound was set; unless
    // temporary, it is remembered.
    BOOL SetPlayAlongSound(QV::CMidiDevice* pDevice, QV::CMidiBank* pBank, int nChannel,
                           int nProgram, BOOL bDrumSound, BOOL bTemporary);
    void ReapplyPlayAlongSound();
    void GetPlayAlongSound(QV::CMidiDevice*& pDevice, QV::CMidiBank*& pBank, int& nChannel,
                           int& nProgram, BOOL& bDrumSound) const;
    // Reads the remembered sound from the settings ("?" follows the default output).
    void ReadPlayAlongSoundSetting(QV::CMidiDeviceConfig* pConfig);

    // FALSE (with the message) when none of the device's 16 channel switches is on.
    BOOL CheckDeviceChannelsForTest(QV::CMidiDevice* pDevice);

    // The commands that need no window.
    void OnIgnoreRepeats();
    BOOL IsIgnoringRepeats() const { return m_bIgnoreRepeats; }
    void OnTogglePitchToCommand();

private:
    QV::CMidiDevice* m_pPlayAlongDevice = nullptr;
    QV::CMidiBank* m_pPlayAlongBank = nullptr;
    int m_nPlayAlongChannel = 16;
    int m_nPlayAlongProgram = 0;
    BOOL m_bPlayAlongDrum = FALSE;
    BOOL m_bIgnoreRepeats = FALSE;
};
