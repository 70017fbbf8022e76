// Drum Notes: the drum notes of the programs of one bank of a device (which drum sounds a
// patch has, their note heads, and the pitches that play them and that stand for them when
// recording). While it is open, the keyboard plays the device with the bank and patch
// being edited, and a played key fills the current pitch cell. It can also copy every drum
// note of another device's patch.
#pragma once

#include "app/shell/help/DialogWithHelp.h"
#include "app/shell/services/MidiNoteIndicator.h"

#include <functional>
#include <memory>

class CDrumNoteGridCtl;
class CWnd;
class QComboBox;
class QPushButton;

namespace QV {
class CMidiBank;
class CMidiProgram;
} // namespace QV

class CDrumNoteDlg : public CDialogWithHelp, public CMidiNoteOnOffIndicatorWnd {
public:
    enum {
        IDD = 1821,
        IDC_DEVICE = 1060,
        IDC_BANK = 1062,
        IDC_PATCH = 1063,
        IDC_GRID = 1447,
        IDC_ADD = 1445,
        IDC_COPY = 1448,
        IDC_REMOVE = 1446,
        IDC_UP = 1031,
        IDC_DOWN = 1032,
        IDC_SHOW_PLAYBACK = 1033,
        IDC_SHOW_RECORDING = 1034,
    };
    static constexpr const char* kSongShown =
        "A new song has been created, showing the drum notes for the device, bank, and patch "
        "that you selected.  You will be able to see the score for the drum notes after you "
        "exit these dialog boxes.";

    explicit CDrumNoteDlg(QV::CMidiBank* pBank, QWidget* pParent = nullptr);
    ~CDrumNoteDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnDeviceChosen();
    void OnBankChosen();
    void OnPatchChosen();
    void OnAddDrumNote();
    void OnCopyFromOtherPatch();
    void OnShowPitches(bool bPlayback);
    bool IsCopyMode() const { return m_bCopyMode; }
    CDrumNoteGridCtl* GetGrid() const { return m_pGrid; }
    int GetCurrentProgram() const { return m_nProgram; }

    // A note received from the keyboard: its key fills the current pitch cell.
    void OnMidiInputNote(DWORD dwMessage);
    // The mix-in.
    void* GetIndicatorWindow() override;

    // Opens a new song showing the program's drum notes at their playback or recording
    // pitches and activates its view; false when none was made. The Show buttons are
    // disabled while none is installed.
    static std::function<bool(QV::CMidiBank* pBank, int nProgram, bool bPlayback)> s_showDrumNotesSong;

private:
    void FillDevices(const QV::CMidiBank* pSelect);
    void FillBanks(const QV::CMidiBank* pSelect);
    void FillPatches(const QV::CMidiProgram* pSelect);
    void PrepareAudition();
    void EndCopyMode(bool bCopy);
    void EnableEditButtons(bool bEnable);

    QComboBox* m_pDevices = nullptr;
    QComboBox* m_pBanks = nullptr;
    QComboBox* m_pPatches = nullptr;
    QV::CMidiBank* m_pBank;
    CDrumNoteGridCtl* m_pGrid = nullptr;
    int m_nProgram = 0;
    bool m_bCopyMode = false;
    std::unique_ptr<CWnd> m_pMailbox;
};
