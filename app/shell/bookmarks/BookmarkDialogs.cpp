/*
 * Builds the two bookmark dialogs from shared helpers and exchanges their edit fields with public
 * strings. Each constructor creates the fields under the ids that its DoDataExchange uses; the
 * caller fills the strings beforehand and reads them afterwards.
 */
#include "app/shell/bookmarks/BookmarkDialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The dialog owns the edit field, so the returned pointer is only for further setup. The id needs
// to be unique within one dialog only: 1185 is the name in one and the folder in the other.
QLineEdit* AddEdit(CDialog* pDialog, QFormLayout* pForm, const char* pszLabel, int nID,
                   bool bReadOnly) {
    auto* pEdit = new QLineEdit(pDialog);
    pEdit->setReadOnly(bReadOnly);
    pEdit->setMinimumWidth(360);
    CDialog::SetControlId(pEdit, nID);
    pForm->addRow(QString::fromUtf8(pszLabel), pEdit);
    return pEdit;
}

// Called after the form has been added, because the order of adding puts the buttons at the
// bottom.
QDialogButtonBox* AddButtons(CDialogWithHelp* pDialog, QVBoxLayout* pLayout) {
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
    pDialog->AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, pDialog, &CDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, pDialog, &CDialog::reject);
    pLayout->addWidget(pButtons);
    return pButtons;
}

} // namespace

CBookmarkFolderDlg::CBookmarkFolderDlg(QWidget* pParent) : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Bookmark Folder"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    AddEdit(this, pForm, "Folder name:", IDC_NAME, false);
    AddEdit(this, pForm, "Parent folder:", IDC_PARENT, true);
    pLayout->addLayout(pForm);
    AddButtons(this, pLayout);
}

void CBookmarkFolderDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_NAME, m_strName);
    dx.Text(IDC_PARENT, m_strParent);
}

CBookmarkDlg::CBookmarkDlg(BOOL bSave, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_bSave(bSave) {
    setWindowTitle(bSave ? QStringLiteral("Save Bookmark") : QStringLiteral("Bookmark"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    AddEdit(this, pForm, "Title:", IDC_TITLE, false);
    QLineEdit* pAddress = AddEdit(this, pForm, "Address:", IDC_ADDRESS, false);
    // Disabled, unlike the read-only folder field, so it cannot take the focus either.
    // DoDataExchange still covers it, so m_strAddress has to be set in save mode too.
    pAddress->setEnabled(!bSave);
    AddEdit(this, pForm, "Folder:", IDC_FOLDER, true);
    pLayout->addLayout(pForm);
    AddButtons(this, pLayout);
}

void CBookmarkDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_TITLE, m_strTitle);
    dx.Text(IDC_ADDRESS, m_strAddress);
    dx.Text(IDC_FOLDER, m_strFolder);
}
