/*
 * Lets the user set how many ticks early a page turns, by typing a number or stepping through ten
 * fixed values. m_nTicks is the one current value: Show writes it to the text field, the spin box
 * and the note picture, while typing updates it and the picture. The spin box holds a position in
 * kSteps, not ticks. A second dialog asks whether one page or every page gets its default layout
 * back.
 */
#include "app/dialogs/PageTurnDlgs.h"

#include "app/dialogs/DialogControls.h"
#include "app/midisetup/NoteValuePreview.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

constexpr int kDefaultPageTurnTicks = 480;

} // namespace

int CPageTurnDlg::PositionOf(int nTicks) {
    // 960 is found at position 6; a number that is not a step, such as 500, gives 4, the position
    // of 480.
    const auto* it = std::find(std::begin(kSteps), std::end(kSteps), nTicks);
    return it != std::end(kSteps) ? static_cast<int>(it - std::begin(kSteps)) : 4;
}

CPageTurnDlg::CPageTurnDlg(int nTicks, QWidget* pParent)
    : CDialogWithHelp(IDD_PAGE_TURN, pParent), m_nTicks(nTicks) {
    setWindowTitle(QStringLiteral("Anticipate Page Turn"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(new QLabel(QStringLiteral("Page Turn Anticipation:"), this));
    m_pTicks = new QLineEdit(this);
    SetControlId(m_pTicks, IDC_TICKS);
    pRow->addWidget(m_pTicks);
    m_pSpin = new QSpinBox(this);
    m_pSpin->setRange(0, 9);
    SetControlId(m_pSpin, IDC_SPIN);
    pRow->addWidget(m_pSpin);
    m_pNote = new CMusicPreview(IDC_NOTE, QSize(28, 36), this);
    // The painter reads m_nTicks when it draws, so a change of the value needs just an update() of
    // the picture.
    m_pNote->SetPainter(
        [this](CDC* pDC, const RECT& area) { CNoteValuePreview(area).Draw(pDC, m_nTicks); });
    pRow->addWidget(m_pNote);
    pLayout->addLayout(pRow);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* pSave = pButtons->addButton(QStringLiteral("Save As Default"),
                                      QDialogButtonBox::ActionRole);
    auto* pRestore = pButtons->addButton(QStringLiteral("Restore Default"),
                                         QDialogButtonBox::ActionRole);
    SetControlId(pSave, IDC_SAVE_DEFAULT);
    SetControlId(pRestore, IDC_RESTORE_DEFAULT);
    AddHelpButton(pButtons);
    pLayout->addWidget(pButtons);
    Show(m_nTicks, true);
    connect(pButtons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(pButtons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    connect(pSave, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
    connect(pRestore, &QPushButton::clicked, this, [this] { OnRestoreDefault(); });
    // The spin box already stands at the new position, so Show is told not to move it. Position 6
    // shows 960.
    connect(m_pSpin, &QSpinBox::valueChanged, this, [this](int nPosition) {
        Show(kSteps[std::clamp(nPosition, 0, 9)], false);
    });
    // textEdited fires for the user's typing but not for setText, so Show does not come back here.
    // Empty, negative or non-numeric text leaves m_nTicks at the last good number.
    connect(m_pTicks, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool bNumber = false;
        const int n = text.toInt(&bNumber);
        if (!text.isEmpty() && bNumber && n >= 0) {
            m_nTicks = n;
            m_pNote->update();
        }
    });
}

void CPageTurnDlg::Show(int nTicks, bool bMoveSpin) {
    m_nTicks = nTicks;
    m_pTicks->setText(QString::number(nTicks));
    if (bMoveSpin) {
        // Without the blocker, showing 500 would move the spin box to position 4, and its
        // valueChanged handler would replace the 500 with 480.
        const QSignalBlocker block(m_pSpin);
        m_pSpin->setValue(PositionOf(nTicks));
    }
    m_pNote->update();
}

void CPageTurnDlg::OnOK() {
    bool bNumber = false;
    // Text that is no number, or is negative, does not stop OK: the last good value is the result.
    const int n = m_pTicks->text().toInt(&bNumber);
    if (bNumber && n >= 0)
        m_nTicks = n;
    EndDialog(IDOK);
}

void CPageTurnDlg::OnSaveAsDefault() {
    // Saves m_nTicks and not the text, so a half-typed entry is not stored.
    GetShellSettings().SetDefaultPageTurnAnticipation(m_nTicks);
}

void CPageTurnDlg::OnRestoreDefault() {
    // A stored number that is not among the steps is shown as it is, with the spin box at position
    // 4.
    Show(GetShellSettings().GetDefaultPageTurnAnticipation(kDefaultPageTurnTicks), true);
}

CPageLayoutDefaultDlg::CPageLayoutDefaultDlg(QWidget* pParent)
    : CDialogWithHelp(IDD_LAYOUT_DEFAULT, pParent), m_pChoice(new QButtonGroup(this)) {
    setWindowTitle(QStringLiteral("Set Page Layout to Default"));
    auto* pLayout = new QVBoxLayout(this);
    const char* kChoices[2] = {"Set current page layout to default",
                               "Set layout of all pages (entire score part) to default"};
    for (int i = 0; i < 2; ++i) {
        auto* pRadio = new QRadioButton(QString::fromLatin1(kChoices[i]), this);
        if (i == 0)
            SetControlId(pRadio, IDC_CHOICE);
        // The loop index becomes the button's id and later m_nChoice, so swapping the two texts
        // would swap the meaning of the result.
        m_pChoice->addButton(pRadio, i);
        pLayout->addWidget(pRadio);
    }
    m_pChoice->button(0)->setChecked(true);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(pButtons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
}

void CPageLayoutDefaultDlg::OnOK() {
    m_nChoice = std::max(0, m_pChoice->checkedId());
    EndDialog(IDOK);
}
