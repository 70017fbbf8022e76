#include "app/dialogs/GoToDlgs.h"

#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "platform/ui/UiTypes.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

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
    dx.MinMaxInt(m_nMeasure, m_nLowest, m_nHighest);
}

CGoToPageDlg::CGoToPageDlg(QV::CScore* pScore, QWidget* pParent) : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Go to Page"));
    pScore->GetPageNumberRange(m_nFirst, m_nLast);
    m_nNumber = m_nFirst;
    AddGoToBody(this, "Page Number:", IDC_PAGE);
}

void CGoToPageDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_PAGE, m_nNumber);
    dx.MinMaxInt(m_nNumber, m_nFirst, m_nLast);
}

void CGoToPageDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    m_nPage = m_nNumber - m_nFirst + 1;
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
    layout()->addWidget(pTip);
    QPushButton* pSave = pButtons->addButton(QStringLiteral("Save As Default"), QDialogButtonBox::ActionRole);
    SetControlId(pSave, IDC_SAVE_DEFAULT);
    QObject::connect(pSave, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
}

void CStretchRulerDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_SPACING, m_nSpacing);
    dx.MinMaxInt(m_nSpacing, 0, 20);
}

void CStretchRulerDlg::OnSaveAsDefault() {
    if (!UpdateData(TRUE))
        return;
    GetShellSettings().WriteSetting("SetupOptions", "MinPixelsPerRulerMark", m_nSpacing);
}
