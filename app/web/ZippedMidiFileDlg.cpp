/*
 * Lets the user pick one of several unzipped MIDI file names. The constructor only builds the
 * widgets and gives the folder line and the list control ids; OnInitDialog finds them by those ids
 * and fills them, so m_strFolder must be set before it runs. OnOK turns the selected row into
 * m_strChosen, which the caller reads afterwards.
 */
#include "app/web/ZippedMidiFileDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

COpenOneOfMultipleZippedMidiFilesDlg::COpenOneOfMultipleZippedMidiFilesDlg(
    const std::vector<std::string>& names, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_names(names) {
    setWindowTitle(QStringLiteral("Open Zipped MIDI File"));
    auto* pFolder = new QLineEdit(this);
    pFolder->setReadOnly(true);
    SetControlId(pFolder, IDC_FOLDER);
    auto* pList = new QListWidget(this);
    SetControlId(pList, IDC_NAMES);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this,
            &COpenOneOfMultipleZippedMidiFilesDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this,
            &COpenOneOfMultipleZippedMidiFilesDlg::reject);
    // A double click on a name goes through the same accept as the OK button.
    connect(pList, &QListWidget::itemDoubleClicked, this,
            &COpenOneOfMultipleZippedMidiFilesDlg::accept);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(
        QStringLiteral("Multiple MIDI files have been unziped into the directory listed below:"),
        this));
    pLayout->addWidget(pFolder);
    pLayout->addWidget(new QLabel(QStringLiteral("Select one of the MIDI files to open now.  You "
                                                 "can open other MIDI files later from the same "
                                                 "directory."),
                                  this));
    pLayout->addWidget(pList);
    pLayout->addWidget(pButtons);
}

BOOL COpenOneOfMultipleZippedMidiFilesDlg::OnInitDialog() {
    static_cast<QLineEdit*>(GetDlgItem(IDC_FOLDER))->setText(QString::fromStdString(m_strFolder));
    auto* pList = static_cast<QListWidget*>(GetDlgItem(IDC_NAMES));
    pList->clear();
    for (const std::string& name : m_names)
        pList->addItem(QString::fromStdString(name));
    // The first row starts selected, so OK without a click gives the first name; an empty list
    // keeps no current row.
    if (pList->count() > 0)
        pList->setCurrentRow(0);
    return CDialogWithHelp::OnInitDialog();
}

void COpenOneOfMultipleZippedMidiFilesDlg::OnOK() {
    auto* pList = static_cast<QListWidget*>(GetDlgItem(IDC_NAMES));
    const int nRow = pList->currentRow();
    // Rows were added in the order of m_names, so row 2 is m_names[2]. currentRow is -1 when
    // nothing is selected, which gives an empty name.
    m_strChosen = nRow >= 0 && nRow < static_cast<int>(m_names.size())
                      ? m_names[static_cast<size_t>(nRow)]
                      : std::string();
    CDialogWithHelp::OnOK();
}
