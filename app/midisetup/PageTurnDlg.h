// "Anticipate Page Turn": how long before the end of a page the playing view turns to the
// next one, in ticks, chosen from ten note values by the spin or typed, with the note value
// drawn beside it and the user's default saved and restored.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

class QSpinBox;
class QWidget;

class CPageTurnDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 2129,
        IDC_TICKS = 1804,
        IDC_NOTE_VALUE = 1805,
        IDC_SPIN = 1806,
        IDC_SAVE_AS_DEFAULT = 1700,
        IDC_RESTORE_DEFAULT = 1701,
    };
    // The spin's positions.
    static constexpr int kStepCount = 10;
    static constexpr int kSteps[kStepCount] = {120, 180, 240, 360, 480, 720, 960, 1440, 1920, 2880};

    explicit CPageTurnDlg(int nTicks, QWidget* pParent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnSpin(int nPosition);
    void OnTicksTyped();
    void OnSaveAsDefault();
    void OnRestoreDefault();

    QSpinBox* Spin() const { return m_pSpin; }
    QWidget* NoteValue() const { return m_pNoteValue; }

    int m_nTicks;

private:
    QSpinBox* m_pSpin = nullptr;
    QWidget* m_pNoteValue = nullptr;
};

// The score view's page-turn command gets the dialog.
void InstallPageTurnSetup();
