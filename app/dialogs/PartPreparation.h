// Parts prepared from a song: the staff picker that merges chosen staves, and the piano
// reduction, which merges them into one piano staff, splits that into two hands and shows
// the hands in a part of their own, all in one undoable command.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

#include <string>
#include <vector>

class CQLView;
class CRangeSelection;
class QLineEdit;
class QListWidget;

namespace QV {
class CStaffArrangement;
class CTrack;
} // namespace QV

class CMergeTrackDlg : public CDialogWithHelp {
public:
    enum {
        IDD_WITH_NAMES = 2042,
        IDD_WITHOUT_NAMES = 2135,
        IDC_STAVES = 1103,
        IDC_LONG_NAME = 1185,
        IDC_ABBREVIATION = 1186,
        IDC_TRANSCRIPTION_OPTIONS = 1415,
    };
    // With piano names there are no name fields and the names are "Piano" and "Pno".
    CMergeTrackDlg(UINT nIDTemplate, const std::string& title, QV::CStaffArrangement* pArrangement,
                   bool bVisibleOnly, bool bPianoNames, const CRangeSelection* pRange,
                   QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnSelectionChanged();
    QListWidget* Staves() const { return m_pList; }

    std::vector<QV::CTrack*> m_tracks;
    std::string m_strLongName;
    std::string m_strAbbreviation;

private:
    QV::CStaffArrangement* m_pArrangement;
    bool m_bVisibleOnly;
    bool m_bPianoNames;
    const CRangeSelection* m_pRange;
    QListWidget* m_pList;
    QLineEdit* m_pLongName = nullptr;
    QLineEdit* m_pAbbreviation = nullptr;
    bool m_bLongNameTyped = false;
    bool m_bAbbreviationTyped = false;
};

namespace dialogs {
// The piano reduction of the tracks as one command on the view: FALSE when the view refused
// it or the hands could not be split (nothing then changes).
BOOL PreparePianoReduction(CQLView& view, const std::vector<QV::CTrack*>& tracks);
// The chosen tracks merged into one new staff after the first, named as given, as the command
// "Merge Staves" on the view: FALSE when refused or nothing could be merged (nothing changes).
BOOL MergeStaves(CQLView& view, const std::vector<QV::CTrack*>& tracks,
                 const std::string& strName, const std::string& strShortName);
// The merge dialog over the view's part and region, then the merge.
void RunMergeStaves(CQLView& view);
// The view's command: the staff picker, then the reduction.
void RunPianoReduction(CQLView& view);
} // namespace dialogs
