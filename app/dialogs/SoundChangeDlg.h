// "Instrument Sound Change": the bank and program an instrument sound change switches its
// staff to, picked in the device's banks and the patches grid and heard at once on the
// staff's channel, and the text the score shows for it.
#pragma once

#include "app/midisetup/BankValueEditor.h"
#include "app/shell/help/DialogWithHelp.h"

#include <functional>
#include <string>

class CPatchesCtl;
class QLabel;

namespace QV {
class CMidiBank;
class CMidiDevice;
class CMidiDeviceConfig;
class CTrack;
} // namespace QV

class CInstrumentSoundChangeDlg : public CDialogWithHelp, public CMIMidiBankValueEditor {
public:
    enum { IDD = 1820, IDC_TEXT = 1444, IDC_PATCHES = 1100, IDC_PROGRAM = 1099,
           IDC_PROGRAM_NAME = 1101 };
    CInstrumentSoundChangeDlg(int nBank, int nProgram, const std::string& text,
                              QV::CTrack* pTrack, QV::CMidiDevice* pDevice,
                              QV::CMidiDeviceConfig* pConfig, QWidget* pParent = nullptr);
    ~CInstrumentSoundChangeDlg() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;

    void OnBankChosen();
    void OnBankValueTyped();
    void OnProgramPicked(int nProgram);

    std::string m_strText;
    int m_nProgram;
    int m_nReturnedBank = 0;
    CPatchesCtl* Patches() const { return m_pPatches; }
    // Tests hear the auditions here instead of the MIDI system (device, channel, bank
    // value, program).
    static std::function<void(QV::CMidiDevice*, int, int, int)> s_audition;

private:
    void ShowBank(BOOL bAudition);
    void Audition();
    QV::CTrack* m_pTrack;
    QV::CMidiDevice* m_pDevice;
    QV::CMidiDeviceConfig* m_pConfig;
    QV::CMidiBank* m_pBank = nullptr;
    int m_nChannel;
    std::string m_strProgramName;
    CPatchesCtl* m_pPatches;
    QLabel* m_pProgramNumber;
    QLabel* m_pProgramName;
};
