/*
 * Edits one tick count, m_nTicks, which the text field, the spin and the painted note symbol
 * share. The spin moves through the table of steps and rewrites the text. Typing goes the other
 * way, from the text into m_nTicks. Both then ask the symbol to repaint, since it reads the number
 * only while painting. The install function at the end hooks the dialog into the score view, which
 * gets the new number back only on OK.
 */
#include "app/midisetup/PageTurnDlg.h"

#include "app/midisetup/NoteValuePreview.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/QLView.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "platform/ui/UiTypes.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <string>

namespace {

// The fallback handed to the settings when the user's default is asked for. It is also the step at
// position 4, the one PositionOf falls back to.
constexpr int kDefaultAnticipation = 480;

// The anticipation's note value, drawn on white.
class CPageTurnNoteValue : public QWidget {
public:
    // Keeps a pointer to the dialog's number rather than a copy, so update() is enough to show a
    // change. The int must live as long as the widget can paint.
    CPageTurnNoteValue(const int* pTicks, QWidget* pParent) : QWidget(pParent), m_pTicks(pTicks) {
        setFixedSize(36, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        CDC dc(new CPainterDevice(&painter, 96, 96, width(), height()));
        CNoteValuePreview(RECT{0, 0, width(), height()}).Draw(&dc, *m_pTicks);
    }

private:
    const int* m_pTicks;
};

// Only the arrows: the positions have no text of their own.
class CArrowsOnlySpin : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int) const override { return QString(); }
};

// Only an exact match finds its step: 720 gives 5, while 500 is in no step and gives 4, the
// position of 480.
int PositionOf(int nTicks) {
    for (int i = 0; i < CPageTurnDlg::kStepCount; ++i)
        if (CPageTurnDlg::kSteps[i] == nTicks)
            return i;
    return 4;
}

} // namespace

CPageTurnDlg::CPageTurnDlg(int nTicks, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_nTicks(nTicks) {
    setWindowTitle(QStringLiteral("Anticipate Page Turn"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(new QLabel(QStringLiteral("Page Turn Anticipation:"), this));
    auto* pTicks = new QLineEdit(this);
    SetControlId(pTicks, IDC_TICKS);
    pTicks->setMaximumWidth(70);
    pRow->addWidget(pTicks);
    m_pSpin = new CArrowsOnlySpin(this);
    SetControlId(m_pSpin, IDC_SPIN);
    // The spin's value is an index into kSteps, 0 to 9, not a number of ticks.
    m_pSpin->setRange(0, kStepCount - 1);
    m_pSpin->setFixedWidth(24);
    m_pSpin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    pRow->addWidget(m_pSpin);
    pRow->addWidget(new QLabel(QStringLiteral("ticks"), this));
    m_pNoteValue = new CPageTurnNoteValue(&m_nTicks, this);
    SetControlId(m_pNoteValue, IDC_NOTE_VALUE);
    pRow->addWidget(m_pNoteValue);
    pRow->addStretch();
    pLayout->addLayout(pRow);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    auto* pSave =
        pButtons->addButton(QStringLiteral("Save As Default"), QDialogButtonBox::ActionRole);
    SetControlId(pSave, IDC_SAVE_AS_DEFAULT);
    auto* pRestore =
        pButtons->addButton(QStringLiteral("Restore Default"), QDialogButtonBox::ActionRole);
    SetControlId(pRestore, IDC_RESTORE_DEFAULT);
    pButtons->addButton(QDialogButtonBox::Cancel);
    // Push buttons in a QDialog are auto-default, so Enter could press one of these two instead of
    // OK.
    for (QPushButton* pButton : {pSave, pRestore})
        pButton->setAutoDefault(false);
    AddHelpButton(pButtons);
    pLayout->addWidget(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &CPageTurnDlg::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &CPageTurnDlg::reject);
    QObject::connect(pSave, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
    QObject::connect(pRestore, &QPushButton::clicked, this, [this] { OnRestoreDefault(); });
    QObject::connect(m_pSpin, &QSpinBox::valueChanged, this, [this](int n) { OnSpin(n); });
    // textEdited comes from the user's typing only. The setText in OnSpin therefore does not lead
    // back into OnTicksTyped.
    QObject::connect(pTicks, &QLineEdit::textEdited, this, [this] { OnTicksTyped(); });
}

BOOL CPageTurnDlg::OnInitDialog() {
    {
        // Unblocked, setValue would run OnSpin and replace the caller's number by a step: 500
        // would be placed at position 4 and turn into 480.
        const QSignalBlocker block(m_pSpin);
        m_pSpin->setValue(PositionOf(m_nTicks));
    }
    return CDialogWithHelp::OnInitDialog();
}

void CPageTurnDlg::DoDataExchange(CDataExchange& dx) {
    CDialogWithHelp::DoDataExchange(dx);
    dx.Text(IDC_TICKS, m_nTicks);
    // No negative anticipation.
    dx.MinMaxInt(m_nTicks, 0, 99999);
}

void CPageTurnDlg::OnSpin(int nPosition) {
    if (nPosition < 0 || nPosition >= kStepCount)
        return;
    m_nTicks = kSteps[nPosition];
    if (auto* pTicks = qobject_cast<QLineEdit*>(GetDlgItem(IDC_TICKS)))
        pTicks->setText(QString::number(m_nTicks));
    m_pNoteValue->update();
}

// Empty or unreadable text leaves the last good number in place, so the symbol does not change in
// the middle of an edit. The limits are applied in DoDataExchange, not here.
void CPageTurnDlg::OnTicksTyped() {
    auto* pTicks = qobject_cast<QLineEdit*>(GetDlgItem(IDC_TICKS));
    if (pTicks == nullptr || pTicks->text().trimmed().isEmpty())
        return;
    bool bNumber = false;
    const int nTicks = pTicks->text().trimmed().toInt(&bNumber);
    if (!bNumber)
        return;
    m_nTicks = nTicks;
    m_pNoteValue->update();
}

// The number is stored only if the exchange accepts the field, and the dialog stays open.
void CPageTurnDlg::OnSaveAsDefault() {
    if (UpdateData(TRUE))
        GetShellSettings().SetDefaultPageTurnAnticipation(m_nTicks);
}

void CPageTurnDlg::OnRestoreDefault() {
    m_nTicks = GetShellSettings().GetDefaultPageTurnAnticipation(kDefaultAnticipation);
    {
        // Blocked for the same reason as in OnInitDialog: a saved default that is no step must not
        // be rounded to one.
        const QSignalBlocker block(m_pSpin);
        m_pSpin->setValue(PositionOf(m_nTicks));
    }
    UpdateData(FALSE);
    m_pNoteValue->update();
}

// nTicks is both the starting value and the result; on anything but OK it is left as it was.
void InstallPageTurnSetup() {
    CQLView::s_pageTurnSetup = [](CQLView* pView, int& nTicks) {
        CPageTurnDlg dialog(nTicks, pView);
        if (dialog.DoModal() != IDOK)
            return FALSE;
        nTicks = dialog.m_nTicks;
        return TRUE;
    };
}
