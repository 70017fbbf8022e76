// Picking, naming, deleting and extracting the song's parts (its staff arrangements): the
// part name (refused blank or taken), the part to show or to delete, the staves of one new
// part (which becomes current), and the named parts of a list box.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

#include <QListWidget>

#include <string>
#include <vector>

class CQLView;
class QCheckBox;
class QComboBox;

namespace QV {
class CListStaffArrangement;
class CSong;
class CStaffArrangement;
class CTrack;
} // namespace QV

// The named parts of the song, every one selected as it is added.
class CStaffArrangementListBox : public QListWidget {
public:
    explicit CStaffArrangementListBox(QWidget* pParent = nullptr);
    void Fill(const QV::CSong* pSong);
    void SelectAll();
    void SelectNone();
    // Appends the selected entries' parts, in list order.
    void GetSelected(std::vector<QV::CStaffArrangement*>& parts) const;
};

class CPartNameDlg : public CDialogWithHelp {
public:
    enum { IDD = 2007, IDC_NAME = 1185 };
    CPartNameDlg(const std::string& title, const QV::CListStaffArrangement* pParts,
                 const std::string& initialName, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    std::string m_strName;

private:
    const QV::CListStaffArrangement* m_pParts;
    std::string m_strInitial;
};

class CSelectPartDlg : public CDialogWithHelp {
public:
    enum { IDD = 2154, IDC_PARTS = 1185 };
    CSelectPartDlg(QV::CSong* pSong, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    QListWidget* Parts() const { return m_pList; }
    // After OK: the part chosen, or none with m_bAllStaves for a new part of every staff.
    QV::CStaffArrangement* m_pChosen = nullptr;
    bool m_bAllStaves = false;

private:
    QV::CSong* m_pSong;
    QListWidget* m_pList;
};

class CDeletePartDlg : public CDialogWithHelp {
public:
    enum { IDD = 2023, IDC_PARTS = 1451 };
    CDeletePartDlg(const QV::CListStaffArrangement* pParts, QV::CStaffArrangement* pPreselected,
                   QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    QComboBox* Parts() const { return m_pCombo; }
    QV::CStaffArrangement* m_pChosen = nullptr;

private:
    const QV::CListStaffArrangement* m_pParts;
    QV::CStaffArrangement* m_pPreselected;
    QComboBox* m_pCombo;
};

// The staves of a new part: when a part shows exactly these staves it becomes current,
// else a named copy of the current part showing only them does; both as "Select Part".
class CAddPartDlg : public CDialogWithHelp {
public:
    enum { IDD = 2155, IDC_STAVES = 1103, IDC_SELECT_ALL = 1278, IDC_MUTE_OTHERS = 1772 };
    explicit CAddPartDlg(CQLView* pView, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    QListWidget* Staves() const { return m_pList; }
    BOOL m_bMuteOthers = FALSE;

private:
    CQLView* m_pView;
    QListWidget* m_pList;
};

// The staves to make one part each of.
class CExtractPartsDlg : public CDialogWithHelp {
public:
    enum { IDD = 2130, IDC_STAVES = 1103, IDC_SELECT_ALL = 1278, IDC_UNSELECT_ALL = 1279 };
    explicit CExtractPartsDlg(QV::CSong* pSong, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    QListWidget* Staves() const { return m_pList; }
    std::vector<QV::CTrack*> m_tracks;

private:
    QV::CSong* m_pSong;
    QListWidget* m_pList;
};

// The parts that take the source part's formatting.
class CCopyFormattingDlg : public CDialogWithHelp {
public:
    enum { IDD = 2134, IDC_SOURCE = 1581, IDC_PARTS = 1582, IDC_SELECT_ALL = 1561, IDC_UNSELECT_ALL = 1562 };
    CCopyFormattingDlg(QV::CSong* pSong, QV::CStaffArrangement* pSource, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    CStaffArrangementListBox* Parts() const { return m_pList; }
    std::vector<QV::CStaffArrangement*> m_parts;

private:
    QV::CSong* m_pSong;
    CStaffArrangementListBox* m_pList;
};

namespace dialogs {
// One part per track, each a copy of the current part showing only that staff and named
// after it, with the template's formatting when one is given; the last one made becomes
// current. One command; FALSE when refused.
BOOL ExtractParts(CQLView& view, const std::vector<QV::CTrack*>& tracks,
                  const QV::CStaffArrangement* pTemplate = nullptr);
// The source part's formatting given to each target, as one command.
BOOL CopyFormatting(CQLView& view, QV::CStaffArrangement* pSource,
                    const std::vector<QV::CStaffArrangement*>& targets);
// The current part takes the formatting of the current part of the score file at path, as
// the command "Apply Template to Part"; a file that does not load leaves the part as it was.
// FALSE when the view refused the command.
BOOL ApplyPartTemplate(CQLView& view, const std::string& path);
// The score file chosen in the templates folder, then ApplyPartTemplate.
void RunApplyPartTemplate(CQLView& view);
} // namespace dialogs
