/*
 * Builds four small modal dialogs that ask where to move the view or how wide the ruler marks are.
 * Three of them share AddGoToBody, which lays out one labelled number field and the buttons; the
 * rehearsal mark dialog builds a list instead. A dialog reads its limits or marks from the song or
 * score in its constructor, the exchange checks the typed number against those limits, and the
 * caller reads the public members after OK.
 */
#include "app/dialogs/GoToDlgs.h"

#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "platform/ui/UiTypes.h"
#include "engine/notation/elements/Rehearsl.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// Installs the layout on the dialog itself, so a caller must not have set one before. The button
// box is returned so that the caller can add buttons of its own, as the ruler dialog does.
QDialogButtonBox* AddGoToBody(CDialogWithHelp* pDialog, const char* label, int nId) {
    auto* pLayout = new QVBoxLayout(pDialog);
    auto* pForm = new QFormLayout;
    auto* pEdit = new QLineEdit(pDialog);
    CDialog::SetControlId(pEdit, nId);
    pForm->addRow(QString::fromLatin1(label), pEdit);
    pLayout->addLayout(pForm);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
    pDialog->AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, pDialog, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, pDialog, &QDialog::reject);
    pLayout->addWidget(pButtons);
    return pButtons;
}

} // namespace

// The limits are read once, while the dialog is built, and the field starts at the lowest number.
CGoToMeasureDlg::CGoToMeasureDlg(QV::CSong* pSong, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Go to Measure"));
    m_nLowest = pSong->GetFirstMeasureNumber();
    m_nHighest = m_nLowest + pSong->GetConductor()->GetMeasureCount();
    m_nMeasure = m_nLowest;
    AddGoToBody(this, "Measure Number:", IDC_MEASURE);
}

void CGoToMeasureDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_MEASURE, m_nMeasure);
    // MinMaxInt tests the member, so it has to follow the Text call that fills it from the field.
    dx.MinMaxInt(m_nMeasure, m_nLowest, m_nHighest);
}

CGoToPageDlg::CGoToPageDlg(QV::CScore* pScore, QWidget* pParent) : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Go to Page"));
    // Page numbers need not start at 1; the range found here serves both the check and the
    // conversion in OnOK.
    pScore->GetPageNumberRange(m_nFirst, m_nLast);
    m_nNumber = m_nFirst;
    AddGoToBody(this, "Page Number:", IDC_PAGE);
}

void CGoToPageDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_PAGE, m_nNumber);
    dx.MinMaxInt(m_nNumber, m_nFirst, m_nLast);
}

// Turns the printed page number into an ordinal. With pages numbered from 5, typing 7 gives 7 - 5
// + 1 = 3. A number that fails the check leaves the dialog open and m_nPage untouched.
void CGoToPageDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    m_nPage = m_nNumber - m_nFirst + 1;
    EndDialog(IDOK);
}

CGoToRehearsalMarkDlg::CGoToRehearsalMarkDlg(QV::CScore* pScore, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Go To Rehearsal Mark"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Rehearsal Mark:"), this));
    m_pList = new QListWidget(this);
    SetControlId(m_pList, IDC_MARKS);
    pLayout->addWidget(m_pList);
    std::vector<QV::CRehearsalMark*> marks;
    QV::CRehearsalMark::ListAll(pScore, marks);
    for (QV::CRehearsalMark* pMark : marks) {
        const char* text = pMark->GetTextPointer();
        // A mark without text still gets a row, with an empty label, because a string can't be
        // made from a null pointer. Passing the list as parent appends the item and gives the list
        // its ownership.
        auto* pItem = new QListWidgetItem(QString::fromStdString(text != nullptr ? text : ""), m_pList);
        const QV::CLocation at = pMark->GetLocation();
        // The location is kept in the item as two plain numbers, measure and ticks, so OnOK needs
        // neither the mark nor the score again.
        pItem->setData(Qt::UserRole, at.m_nMeasure);
        pItem->setData(Qt::UserRole + 1, at.m_offset.GetTicks());
    }
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
}

void CGoToRehearsalMarkDlg::OnOK() {
    QListWidgetItem* pItem = m_pList->currentItem();
    // A list can have a current item that is not selected, so both are tested before the choice
    // counts.
    if (pItem == nullptr || !pItem->isSelected()) {
        ShowWarning("Select a rehearsal mark.");
        return;
    }
    // The two roles must match those the constructor filled: the measure first, then the ticks
    // within it.
    m_location = QV::CLocation(pItem->data(Qt::UserRole).toInt(), pItem->data(Qt::UserRole + 1).toInt());
    EndDialog(IDOK);
}

CStretchRulerDlg::CStretchRulerDlg(int nSpacing, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_nSpacing(nSpacing) {
    setWindowTitle(QStringLiteral("Stretch Ruler"));
    QDialogButtonBox* pButtons = AddGoToBody(this, "Minimum pixels per ruler mark: ", IDC_SPACING);
    auto* pTip = new QLabel(QStringLiteral("TIP:  To change the ruler mark interval, such as "
                                           "sixteenth or thirty-second note intervals, navigate "
                                           "to the Ruler Palette by first typing Shift + N (Note "
                                           "Duration Palette) and then type \"ru\" (Ruler)."),
                            this);
    pTip->setWordWrap(true);
    // The tip goes into the layout that AddGoToBody installed, and so appears below the buttons.
    layout()->addWidget(pTip);
    // The action role keeps this button apart from accept and reject, so a click on it leaves the
    // dialog open.
    QPushButton* pSave = pButtons->addButton(QStringLiteral("Save As Default"), QDialogButtonBox::ActionRole);
    SetControlId(pSave, IDC_SAVE_DEFAULT);
    QObject::connect(pSave, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
}

void CStretchRulerDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_SPACING, m_nSpacing);
    dx.MinMaxInt(m_nSpacing, 0, 20);
}

// Stores the default at once, whether the dialog is later closed with OK or Cancel. The field is
// read and checked first, so a number outside 0 to 20 is not written.
void CStretchRulerDlg::OnSaveAsDefault() {
    if (!UpdateData(TRUE))
        return;
    GetShellSettings().WriteSetting("SetupOptions", "MinPixelsPerRulerMark", m_nSpacing);
}
