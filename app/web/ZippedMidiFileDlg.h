// The choice among the MIDI files unpacked from a downloaded zip file (template 378): the
// folder they went to and the list of their names; OK gives the selected name.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

#include <string>
#include <vector>

class COpenOneOfMultipleZippedMidiFilesDlg : public CDialogWithHelp {
public:
    enum { IDD = 378, IDC_FOLDER = 1185, IDC_NAMES = 1712 };
    // The names are not owned; they must outlive the dialog.
    explicit COpenOneOfMultipleZippedMidiFilesDlg(const std::vector<std::string>& names,
                                                  QWidget* pParent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    std::string m_strFolder;
    // The chosen name: empty when none was selected.
    std::string m_strChosen;

private:
    const std::vector<std::string>& m_names;
};
