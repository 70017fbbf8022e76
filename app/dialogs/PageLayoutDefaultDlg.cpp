/*
 * Asks with two radio buttons how far a reset of the page layout reaches. The group id of each
 * button is also the result: the constructor hands out 0 and 1 and checks 0. OnOK copies the
 * checked id into m_nChoice before it ends the dialog, so the caller can read it afterwards.
 */
#include "app/dialogs/PageLayoutDefaultDlg.h"

#include "app/dialogs/DialogControls.h"
#include "platform/ui/UiTypes.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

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
    // checkedId gives -1 when no button is checked; max turns that into 0, the current page.
    m_nChoice = std::max(0, m_pChoice->checkedId());
    EndDialog(IDOK);
}
