/*
 * Builds the auto-save settings dialog in code and exchanges its two controls with the public
 * members. The control ids set in the constructor are the ones DoDataExchange uses, so the two
 * must be changed together.
 */
#include "app/shell/autosave/AutoSaveFreqDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CAutoSaveFreqDlg::CAutoSaveFreqDlg(QWidget* pParent) : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Auto-Save Frequency"));
    auto* pEnable = new QCheckBox(QStringLiteral("Enable auto-save (backup) of song data"), this);
    SetControlId(pEnable, IDC_ENABLE);
    auto* pMinutes = new QLineEdit(this);
    SetControlId(pMinutes, IDC_MINUTES);
    // The row has no parent here; addLayout below hands it to the dialog's layout, which then owns
    // it.
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(new QLabel(QStringLiteral("Automatically back up file every:  "), this));
    pRow->addWidget(pMinutes);
    pRow->addWidget(new QLabel(QStringLiteral("minutes"), this));
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &CAutoSaveFreqDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CAutoSaveFreqDlg::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pEnable);
    pLayout->addLayout(pRow);
    pLayout->addWidget(pButtons);
}

void CAutoSaveFreqDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_MINUTES, m_nMinutes);
    // The range test follows the exchange of the same value. The member starts at 0, outside 1 to
    // 30, so the caller should set it before showing the dialog.
    dx.MinMaxInt(m_nMinutes, 1, 30);
    dx.Check(IDC_ENABLE, m_bEnabled);
}
