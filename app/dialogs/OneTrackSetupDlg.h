// Staff Setup for one staff: the name, abbreviation and comment of its track, its MIDI
// device, channel, bank and program (picked in the patches grid and heard at once on the
// device), its initial volume and pan, and the drum options. The caller opens the command
// "Staff Setup (name)" around it: OK closes the command, Cancel aborts it, which gives the
// song back as it was. The all-staves dialog is built on it.
#pragma once

#include "app/dialogs/PatchesCtl.h"
#include "app/midisetup/BankValueEditor.h"
#include "app/shell/help/DialogWithHelp.h"
#include "app/shell/services/MidiNoteIndicator.h"

#include <functional>
#include <memory>
#include <string>

class CUndoManager;
class CView;
class CWnd;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

namespace QV {
class CMidiDevice;
class CMidiDeviceConfig;
class CMidiDeviceConfigManager;
class CSong;
class CTrack;
} // namespace QV

class COneTrackSetupDlg : public CDialogWithHelp,
                          public CMIMidiBankValueEditor,
                          public CMidiNoteOnOffIndicatorWnd {
public:
    enum {
        IDD = 199,
        IDD_ALL_STAVES = 142,
        IDC_NAME = 1034,
        IDC_ABBREVIATION = 1035,
        IDC_COMMENT = 1611,
        IDC_DEVICE = 1060,
        IDC_CHANNEL = 1061,
        IDC_PATCHES = 1100,
        IDC_PROGRAM_NUMBER = 1099,
        IDC_PROGRAM_NAME = 1101,
        IDC_VOLUME = 1883,
        IDC_PAN = 1270,
        IDC_DRUM = 1448,
        IDC_KIND_FIVE_LINE = 1459,
        IDC_KIND_ONE_LINE = 1464,
        IDC_KIND_SINGLE = 1461,
        IDC_SINGLE_DRUM = 1451,
        IDC_USE_DEFAULT = 1463,
        IDC_NOTEHEAD = 1462,
        IDC_SHARED_CHANNEL = 1589,
        IDC_DRUM_GROUP = 1613,
    };

    COneTrackSetupDlg(CUndoManager* pUndo, CView* pView, QV::CSong* pSong, QV::CTrack* pTrack,
                      bool bAllowNoteheadStyle, QV::CMidiDeviceConfigManager* pManager,
                      QV::CMidiDeviceConfig* pConfig, UINT nIDTemplate = IDD,
                      QWidget* pParent = nullptr);
    ~COneTrackSetupDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;

    void LoadTrack(QV::CTrack* pTrack, bool bInitialise, bool bKeepForCancel);
    void ApplyToTrack();
    virtual void OnChangeTrackName(const std::string& name, const std::string& abbreviation) {
        (void)name, (void)abbreviation;
    }
    void AuditionSound(int nChannel);
    // The program picked in the patches grid.
    virtual void OnProgramSelected(int nProgram);
    void OnDeviceChosen();
    void OnChannelChosen();
    void OnBankChosen();
    void OnBankValueTyped();
    void OnDrumToggled();
    void OnDrumKindChosen(int nKind);
    void GetDefaultStaffName(std::string& name, std::string& abbreviation) const;
    void UpdateSharedChannelText();
    void FillDrumInstrumentList();
    // A note from the MIDI keyboard (the short message): on a staff of one drum instrument
    // its key becomes that instrument.
    void OnMidiInputNote(DWORD dwMessage);
    // WM_MIDI_CONFIG_CHANGED from the view: the bank and program are sent again.
    void OnMidiConfigChanged();
    // Notes played on the MIDI keyboard reach the dialog from initialisation on.
    void* GetIndicatorWindow() override;

    // The sound sent to the device for an audition (device, channel, bank, program); the
    // program's MIDI system installs it, tests read it.
    static std::function<void(QV::CMidiDevice* pDevice, int nChannel, int nBank, int nProgram)>
        s_audition;

    // The values shown.
    std::string m_strName;
    std::string m_strAbbreviation;
    std::string m_strComment;
    int m_nChannel = 16;
    int m_nProgram = 0;
    std::string m_strVolume;
    std::string m_strPan;
    BOOL m_bDrum = FALSE;
    int m_nDrumKind = 0;
    int m_nSinglePitch = 36;
    BOOL m_bUseDefault = TRUE;
    int m_nNotehead = 220;

    QV::CMidiDevice* CurrentDevice() const { return m_pDevice; }
    QV::CMidiBank* CurrentBank() const;
    CPatchesCtl* Patches() const { return m_pPatches; }
    QComboBox* DeviceCombo() const { return m_pDeviceCombo; }
    QComboBox* ChannelCombo() const { return m_pChannelCombo; }
    QComboBox* SingleDrumCombo() const { return m_pSingleDrum; }
    QGroupBox* DrumGroup() const { return m_pDrumGroup; }
    bool IsAllStaves() const { return m_bAllStaves; }

protected:
    QV::CTrack* m_pTrack;
    QV::CSong* m_pSong;
    CUndoManager* m_pUndo;
    CView* m_pView;
    QV::CMidiDeviceConfigManager* m_pManager;
    QV::CMidiDeviceConfig* m_pConfig;

private:
    void FillDeviceList();
    void ShowProgram();
    void ApplyHeight();
    bool NameIsDefault() const;

    bool m_bAllStaves;
    bool m_bShowVolumeAndPan;
    bool m_bAllowNoteheadStyle;
    QV::CMidiDevice* m_pDevice = nullptr;
    // Kept for Cancel and to see what changed.
    std::string m_strCancelDevice;
    int m_nCancelChannel = 16;
    int m_nCancelBank = 0;
    int m_nCancelProgram = 0;
    int m_nCancelNotehead = 220;
    BOOL m_bCancelUseDefault = TRUE;
    BOOL m_bLoadedDrum = FALSE;
    int m_nLoadedKind = 0;
    std::string m_strInitialVolume;
    std::string m_strInitialPan;

    QComboBox* m_pDeviceCombo = nullptr;
    QComboBox* m_pChannelCombo = nullptr;
    CPatchesCtl* m_pPatches = nullptr;
    QLabel* m_pProgramNumber = nullptr;
    QLabel* m_pProgramName = nullptr;
    QLabel* m_pShared = nullptr;
    QCheckBox* m_pDrumCheck = nullptr;
    QButtonGroup* m_pKinds = nullptr;
    QComboBox* m_pSingleDrum = nullptr;
    QComboBox* m_pNotehead = nullptr;
    QGroupBox* m_pDrumGroup = nullptr;
    bool m_bLoading = false;
    // Receives the MIDI system's note messages while the dialog is registered.
    std::unique_ptr<CWnd> m_pMailbox;
    bool m_bRegistered = false;
};

// Runs Staff Setup on the track inside the command "Staff Setup (name)": OK closes the
// command, Cancel aborts it. Answers IDOK or IDCANCEL.
int RunOneStaffSetup(QV::CSong* pSong, QV::CTrack* pTrack, CView* pView, QWidget* pParent);
// The dialog run by RunOneStaffSetup and by the view's staff setup, for tests: given, it
// answers instead of exec.
extern std::function<int(COneTrackSetupDlg& dialog)> g_runOneStaffSetup;
