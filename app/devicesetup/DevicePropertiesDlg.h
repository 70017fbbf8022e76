// Device Properties: one configured MIDI device's name, whether it plays, records and
// echoes, whether it is the default output device, its bank-select method, its anticipated
// playback delay, its drum channels and its banks, with the doors to the patch names and
// drum notes of a bank. The banks, names, drum notes and the echo flag change the device
// while the dialog is open; the rest waits for OK.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;

namespace QV {
class CMidiBank;
class CMidiDevice;
class CMidiDeviceConfig;
} // namespace QV

class CDevicePropertiesDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 192,
        IDC_DEFAULT = 1798,
        IDC_BANKS = 1792,
        IDC_METHOD = 1081,
        IDC_NAME = 1077,
        IDC_DELAY = 1185,
        IDC_KIND = 1801,
        IDC_DRUM_CHANNELS = 1838,
        IDC_OUTPUT = 1797,
        IDC_INPUT = 1082,
        IDC_ECHO = 1102,
        IDC_ADD_BANK = 42940,
        IDC_EDIT_BANK = 42946,
        IDC_DELETE_BANK = 32948,
        IDC_PATCH_NAMES = 42947,
        IDC_DRUM_NOTES = 42948,
        IDC_GENERAL_MIDI = 42949,
    };
    static constexpr const char* kSelectToEdit = "Select bank to edit.";
    static constexpr const char* kSelectToDelete = "Select bank to delete.";
    static constexpr const char* kDeleteQuestion =
        "Are you sure you want to remove the description of this MIDI bank?";
    static constexpr const char* kSelectForNames = "Select bank to edit its patch names.";
    static constexpr const char* kSelectForDrums = "Select bank to edit its drum notes.";
    static constexpr const char* kGeneralMidiQuestion =
        "Do you wish to replace the list of patches and drum notes for bank '%s' with the "
        "General MIDI standard list of patches and drum notes?";
    static constexpr const char* kComma = "The device name cannot include any commas.";
    static constexpr const char* kNameTaken =
        "This device cannot be saved with this name, because another device has the same name.";
    static constexpr const char* kBadDrumChannels =
        "Enter zero, one, or more channel numbers that this device dedicates to drum sounds.";
    static constexpr const char* kOtherDefault =
        "Because you have chosen to deselect this as the default output device,\nQuillora has "
        "arbitarily chosen the following as the default output device:\n   %s\nYou may need or "
        "want to change the default to another output device.";

    CDevicePropertiesDlg(QV::CMidiDeviceConfig* pConfig, QV::CMidiDevice* pDevice,
                         QWidget* pParent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;

    void OnInputClicked();
    void OnEchoClicked();
    void OnMethodChosen();
    void OnAddBank();
    void OnEditBank();
    void OnDeleteBank();
    void OnEditPatchNames();
    void OnEditDrumNotes();
    void OnSetGeneralMidi();

    // The bank dialogs, for the tests: each answers IDOK or IDCANCEL. The standard ones run
    // the Bank Properties, Patch Names and Drum Notes dialogs.
    std::function<int(QV::CMidiBank* pBank, bool bNew, std::string& name, int& nValue, BOOL& bDefault)> m_bankDialog;
    std::function<int(QV::CMidiBank* pBank)> m_patchNamesDialog;
    std::function<int(QV::CMidiBank* pBank)> m_drumNotesDialog;

    std::string m_strName;
    int m_nDelay = 0;
    std::string m_strKind;
    BOOL m_bDefault = FALSE;
    std::string m_strDrumChannels;
    BOOL m_bOutput = FALSE;
    BOOL m_bInput = FALSE;
    BOOL m_bEcho = FALSE;
    int m_nMethod = 0;

private:
    void FillBanks(const QV::CMidiBank* pSelect);
    QV::CMidiBank* SelectedBank() const;
    // Stores a Bank Properties result in the bank; answers whether it was OK.
    bool RunBankDialog(QV::CMidiBank* pBank, bool bNew);

    QCheckBox* m_pDefault = nullptr;
    QListWidget* m_pBanks = nullptr;
    QComboBox* m_pMethods = nullptr;
    QCheckBox* m_pOutput = nullptr;
    QCheckBox* m_pInput = nullptr;
    QCheckBox* m_pEcho = nullptr;
    QLabel* m_pKind = nullptr;
    BOOL m_bSysExRecord = FALSE;
    BOOL m_bSysExSend = FALSE;
    WORD m_nSysExBufferCount = 0;
    WORD m_nSysExBufferSize = 0;
    WORD m_nSysExDelay = 0;
    QV::CMidiDeviceConfig* m_pConfig;
    QV::CMidiDevice* m_pDevice;
};
