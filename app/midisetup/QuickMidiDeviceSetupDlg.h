// Quick MIDI device setup: the small modeless window where a new user picks the device that
// plays (the configuration's default output) and sees whether notes played on the MIDI
// instrument arrive (a red lamp, and the name of the device they came from). From it the
// user tests playback, renames devices and gives the playback device its sound names from a
// device description (".mdd") or instrument definition (".ins") file.
#pragma once

#include "app/shell/help/DialogWithHelp.h"
#include "app/shell/services/MidiNoteIndicator.h"
#include "engine/midi/config/DeviceDescription.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class CWnd;
class QComboBox;
class QLabel;
class QListWidget;
class QWidget;

namespace QV {
class CMidiDevice;
class CMidiDeviceConfig;
class CWindowsMidiPort;
} // namespace QV

// A lamp: a light grey square with a coloured disc, lit or dark.
class CLampWidget;

class CQuickMidiDeviceSetupDlg : public CDialogWithHelp, public CMidiNoteOnOffIndicatorWnd {
public:
    enum {
        IDD = 288,
        IDC_DEVICES = 1259,
        IDC_TEST = 1260,
        IDC_RENAME_PLAYBACK = 1418,
        IDC_IMPORT = 1420,
        IDC_RECORDING_DEVICE = 1349,
        IDC_RENAME_RECORDING = 1419,
        IDC_PLAYBACK_LAMP = 1405,
        IDC_RECORDING_LAMP = 1406
    };
    static constexpr const char* kChooseDevice = "Please select a MIDI playback device, or choose Cancel.";
    static constexpr const char* kChooseImportDevice =
        "Please select a MIDI output port for which you want to import instrument sound names.";
    static constexpr const char* kAssignToStaves =
        "Do you wish to assign the new default MIDI output device (%s)\nto all of the staves of "
        "the currently viewed song?\n";
    // The playback lamp's colours, lit and dark, and the recording lamp's.
    static constexpr unsigned kPlaybackLit = 0x00FF00;
    static constexpr unsigned kPlaybackDark = 0x008000;
    static constexpr unsigned kRecordingLit = 0xFF0000;
    static constexpr unsigned kRecordingDark = 0x800000;

    explicit CQuickMidiDeviceSetupDlg(QV::CMidiDeviceConfig* pConfig, QWidget* pParent = nullptr);
    ~CQuickMidiDeviceSetupDlg() override;

    // The one window open, or null.
    static CQuickMidiDeviceSetupDlg* GetOpen();
    // Opens the window on the current configuration, unless playback runs or it is open.
    static void Open();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // The lamps and the detection of the recording device.
    void OnMidiNote(int nDirection, DWORD_PTR hDevice, int nStatus, int nChannel,
                    int nVelocity) override;
    void* GetIndicatorWindow() override;
    void OnPlaybackStopped() override;
    // Fills the list again (no configuration: the window closes).
    void OnDeviceConfigurationChanged(QV::CMidiDeviceConfig* pConfig) override;

    // The device chosen in the list becomes the default output at once.
    void OnSelectDevice();
    void OnTestPlayback();
    // Renames the playback device (1418) or the recording device (1419).
    void OnRenameDevice(bool bRecording);
    // Import Sound Names: asks for the file, then imports from it.
    void OnImportSoundNames();
    // Lets the user pick a model of the file and connects the device made from it.
    void ImportSoundNames(const std::string& path);

    QV::CMidiDevice* GetSelectedDevice() const;
    bool IsPlaybackLampLit() const;
    bool IsRecordingLampLit() const;
    QString GetRecordingDeviceText() const;

private:
    void SetPlayAlong(QV::CMidiDevice* pDevice, BOOL bTemporary);
    // A renamed device's entry takes the new name.
    void RenameEntry(const std::string& oldName, const std::string& newName);
    // Ends the window: leaves the note indicators and deletes itself later.
    void Close();

    QV::CMidiDeviceConfig* m_pConfig;
    QV::CMidiDevice* m_pPreviousDefault = nullptr;
    QPointer<QWidget> m_pTestView;
    DWORD_PTR m_hDetectedInput = 0;
    DWORD_PTR m_hSelectedOutput = 0;
    std::unique_ptr<CWnd> m_pMailbox; // receives the note and playback messages
    QComboBox* m_pDevices;
    QLabel* m_pRecordingDevice;
    CLampWidget* m_pPlaybackLamp;
    CLampWidget* m_pRecordingLamp;
    bool m_bClosed = false;
};

// Picks a manufacturer's model from a description or instrument definition file and makes a
// configured device of it, connected to a port that the user chooses.
class CQuickImportDeviceDlg : public CDialog {
public:
    enum { IDD = 2141, IDC_MODELS = 1594 };
    static constexpr const char* kChooseModel =
        "Please select a MIDI device manufacturer and model, or else Cancel.";
    static constexpr const char* kDuplicate =
        "This manufacturer device cannot be imported because there is already a device in "
        "your configuration with the same name (the model name).  To resolve this problem, use "
        "the MIDI Device Configuration command in the Setup menu, and rename the old device to "
        "something else; and then use this Quick MIDI Device Seutp again.";
    static constexpr const char* kImported =
        "Device '%s' has been successfully imported and connected to Windows MIDI port '%s'";
    static constexpr const char* kNoConnection = "Internal error: cannot find MIDI connection";
    static constexpr const char* kConnectFailed = "Internal error: cannot add MIDI connection";

    CQuickImportDeviceDlg(const std::string& path, BOOL bInstrumentDefinitions,
                          QV::CMidiDevice* pPlaybackDevice, QWidget* pParent = nullptr);
    ~CQuickImportDeviceDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // Chooses the port of the imported device; the standard form asks with a dialog. Null:
    // cancelled.
    std::function<QV::CWindowsMidiPort*(QV::CMidiDeviceConfig*, QV::CWindowsMidiPort*)> m_choosePort;

    QV::CMidiDevice* m_pResult = nullptr;

private:
    std::string m_path;
    BOOL m_bInstrumentDefinitions;
    QV::CMidiDevice* m_pPlaybackDevice;
    QV::CMidiDeviceDescriptionList m_descriptions;
    QListWidget* m_pModels;
};
