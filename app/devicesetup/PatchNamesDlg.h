// Patch Names: the names of the 128 programs of one bank of a device, typed in a patches
// grid, filled with the General MIDI names, or copied from another device's bank. The
// names reach the bank only with OK. A clicked patch plays on the device from the keyboard.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

class CPatchesCtl;
class QComboBox;
class QPushButton;

namespace QV {
class CMidiBank;
class CMidiDevice;
} // namespace QV

class CPatchNamesDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 198,
        IDC_SET_GENERAL_MIDI = 1247,
        IDC_COPY = 1795,
        IDC_DEVICE = 1060,
        IDC_BANK = 1062,
        IDC_PATCHES = 1093,
    };
    static constexpr const char* kGeneralMidiQuestion =
        "Any patch names and drum names previously assigned to the selected MIDI bank will be "
        "replaced with standard General MIDI patch names.  Do you wish to continue?";

    explicit CPatchNamesDlg(QV::CMidiBank* pBank, QWidget* pParent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnSetGeneralMidi();
    void OnCopyFromOtherBank();
    bool IsCopyMode() const { return m_bCopyMode; }
    CPatchesCtl* GetPatches() const { return m_pPatches; }

private:
    void ShowEditedBank();
    void FillCopyBanks();
    void ShowCopyBank();
    void OnProgramSelected(int nProgram);

    QPushButton* m_pSetGeneralMidi = nullptr;
    QPushButton* m_pCopy = nullptr;
    QComboBox* m_pDevices = nullptr;
    QComboBox* m_pBanks = nullptr;
    QV::CMidiBank* m_pBank;
    CPatchesCtl* m_pPatches = nullptr;
    bool m_bCopyMode = false;
    int m_nProgram = 0;
};
