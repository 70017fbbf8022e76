// Picking what a command acts on: one staff of the part, or a region of staves and
// measures typed in.
#pragma once

#include "app/dialogs/RangeDlg.h"
#include "app/shell/help/DialogWithHelp.h"

#include <string>

class CRangeSelection;
class QListWidget;

namespace QV {
class CStaffArrangement;
class CTrack;
} // namespace QV

class CSelectTrackDlg : public CDialogWithHelp {
public:
    enum { IDD = 430, IDD_SPLIT_HANDS = 1805, IDC_STAVES = 1103, IDC_LABEL = 1771,
           IDC_TRANSCRIPTION_OPTIONS = 1415 };
    CSelectTrackDlg(const std::string& title, QV::CStaffArrangement* pArrangement,
                    bool bVisibleOnly, QV::CTrack* pPreselected, UINT nIDTemplate = IDD,
                    QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    QListWidget* Staves() const { return m_pList; }
    QV::CTrack* m_pTrack = nullptr;

private:
    QV::CStaffArrangement* m_pArrangement;
    bool m_bVisibleOnly;
    QV::CTrack* m_pPreselected;
    QListWidget* m_pList;
};

// The staves from the first to the last and the range between two locations.
class CSelectRangeDlg : public CRangeDlg {
public:
    enum { IDD = 2009, IDC_SELECT_ALL = 1278 };
    CSelectRangeDlg(QV::CSong* pSong, QV::CTrack* pFirst, QV::CTrack* pLast,
                    const QV::CLocation& from, const QV::CLocation& to, QWidget* pParent = nullptr);
    void OnOK() override;
    void OnSelectAll();
};

// A type of controller data for the graph editing: every controller of the table but volume,
// pan and sustain, an asterisk on those with events in the region's visible staves (all
// visible staves without a region).
class CSelectGenericControlTypeDlg : public CDialogWithHelp {
public:
    enum { IDD = 1818, IDC_LIST = 1441 };
    CSelectGenericControlTypeDlg(int nCurrent, QV::CStaffArrangement* pPart,
                                 const CRangeSelection* pRange, QWidget* pParent = nullptr);
    void OnOK() override;
    QListWidget* List() const { return m_pList; }
    int m_nController;

private:
    QListWidget* m_pList;
};
