// "Set Up Pitch to Command": switches the feature on or off and learns the trigger key from
// the next key played on the music keyboard. While it is open the dialog is a note
// indicator, so the notes of every input reach it; the values are the caller's to keep on OK.
#pragma once

#include "app/shell/help/DialogWithHelp.h"
#include "app/shell/services/MidiNoteIndicator.h"

#include <memory>

class CWnd;
class QLabel;

class CPitchToCommandSetupDlg : public CDialogWithHelp, public CMidiNoteOnOffIndicatorWnd {
public:
    enum { IDD = 1808, IDC_ENABLE = 1420, IDC_TRIGGER_NAME = 1421 };

    CPitchToCommandSetupDlg(BOOL bEnabled, int nTriggerKey, QWidget* pParent = nullptr);
    ~CPitchToCommandSetupDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    // WM_MIDI_INPUT_NOTE: the other listeners get the note, then its key becomes the trigger.
    void OnMidiInputNote(DWORD_PTR wParam, DWORD dwMessage);
    void* GetIndicatorWindow() override;

    BOOL m_bEnabled;
    int m_nTriggerKey; // one byte

private:
    void ShowTriggerName();

    QLabel* m_pTriggerName = nullptr;
    std::unique_ptr<CWnd> m_pMailbox;
    bool m_bRegistered = false;
};

// The application's command: the dialog with the current values; OK keeps both.
void RunPitchToCommandSetup();
