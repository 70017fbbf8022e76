// The bookmark dialogs: a folder's name (template 375, the parent folder shown) and a
// bookmark's title and address (template 376, the folder shown; in its save mode the
// address is fixed and the caption is "Save Bookmark").
#pragma once

#include "app/shell/help/DialogWithHelp.h"

#include <string>

class CBookmarkFolderDlg : public CDialogWithHelp {
public:
    enum { IDD = 375, IDC_NAME = 1185, IDC_PARENT = 1709 };
    explicit CBookmarkFolderDlg(QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;

    std::string m_strName;
    std::string m_strParent;
};

class CBookmarkDlg : public CDialogWithHelp {
public:
    enum { IDD = 376, IDC_FOLDER = 1185, IDC_ADDRESS = 1710, IDC_TITLE = 1711 };
    explicit CBookmarkDlg(BOOL bSave = FALSE, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;

    std::string m_strTitle;
    std::string m_strAddress;
    std::string m_strFolder;
    BOOL m_bSave = FALSE;
};
