// "Select Play-Along Sound": the sound with which notes played on the MIDI input are echoed
// while the user plays along (not while recording): a device, one of its banks, a channel
// and a program, or drums picked by the played pitch. Every change is heard at once;
// Cancel puts back the sound the dialog opened with. The user's default is saved and
// restored here too.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

class CPatchesCtl;
class QCheckBox;
class QComboBox;

namespace QV {
class CMidiBank;
class CMidiDevice;
} // namespace QV

class CPlayAlongSoundDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 1748,
        IDC_DEVICE = 1060,
        IDC_BANK = 1062,
        IDC_CHANNEL = 1061,
        IDC_DRUMS = 1839,
        IDC_PATCHES = 1093,
        IDC_SAVE_AS_DEFAULT = 42942,
        IDC_RESTORE_DEFAULT = 42945,
    };

    CPlayAlongSoundDlg(QV::CMidiDevice* pDevice, QV::CMidiBank* pBank, int nChannel, int nProgram,
                       BOOL bDrum, QWidget* pParent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;

    void OnDeviceChosen();
    void OnBankChosen();
    void OnChannelChosen();
    void OnDrumsClicked();
    void OnProgramSelected(int nProgram);
    void OnSaveAsDefault();
    void OnRestoreDefault();

    QComboBox* DeviceCombo() const { return m_pDeviceCombo; }
    QComboBox* BankCombo() const { return m_pBankCombo; }
    QComboBox* ChannelCombo() const { return m_pChannelCombo; }
    CPatchesCtl* Patches() const { return m_pPatches; }

    QV::CMidiDevice* m_pDevice;
    QV::CMidiBank* m_pBank;
    int m_nChannel; // 0..15, 16 automatic
    int m_nProgram; // 0..128, 128 the bank's default patch
    BOOL m_bDrum;

private:
    void Apply();
    void FillBanks();
    void ShowBankPrograms();
    void SelectByName();

    QV::CMidiDevice* m_pGivenDevice;
    QV::CMidiBank* m_pGivenBank;
    int m_nGivenChannel;
    int m_nGivenProgram;
    BOOL m_bGivenDrum;
    QComboBox* m_pDeviceCombo = nullptr;
    QComboBox* m_pBankCombo = nullptr;
    QComboBox* m_pChannelCombo = nullptr;
    QCheckBox* m_pDrums = nullptr;
    CPatchesCtl* m_pPatches = nullptr;
};

// The frame's command: the dialog on the remembered sound; OK sets the result once more.
void RunPlayAlongSoundSetup();
