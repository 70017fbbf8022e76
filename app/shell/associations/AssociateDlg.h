// The file-association dialog (template 494): makes the program the desktop's choice for
// MIDI, karaoke and score files, or gives a type back to the application it had before.
#pragma once

#include "app/shell/associations/FileAssociations.h"
#include "app/shell/help/DialogWithHelp.h"

#include <string>

class CAssociateWithMidFileDlg : public CDialogWithHelp {
public:
    enum { IDD = 494, IDC_MIDI = 1863, IDC_KARAOKE = 1864, IDC_SCORE = 1865 };
    // Reads the three associations once; the desktop is written only on OK.
    explicit CAssociateWithMidFileDlg(QWidget* pParent = nullptr,
                                      ProgramRunner runner = RunProgram);

    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;

    CFileAssociations m_associations;
    // The program file the desktop entry starts.
    std::string m_strProgramPath;
    BOOL m_bKaraokeChecked = FALSE;
    BOOL m_bMidiChecked = FALSE;
    BOOL m_bScoreChecked = FALSE;
    BOOL m_bKaraokeAtStart = FALSE;
    BOOL m_bMidiAtStart = FALSE;
    BOOL m_bScoreAtStart = FALSE;
};
