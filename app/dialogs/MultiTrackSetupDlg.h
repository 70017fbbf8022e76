// Staff Setup for all staves of the shown part: the staff setup grid lists every staff of
// a working copy of the shown staff arrangement, the buttons add, delete and reorder
// staves, and the controls below the grid edit the sound and drum options of the staff of
// the grid's current row. Staff-level edits go to the copy, which becomes the shown
// arrangement on OK; track-level edits go to the tracks at once. The caller opens the
// command "Staff Setup": OK closes it, Cancel aborts it and gives everything back.
#pragma once

#include "app/dialogs/OneTrackSetupDlg.h"
#include "app/dialogs/TrackGridCtl.h"

#include <QSize>

#include <vector>

class QPushButton;
class QSpacerItem;

namespace QV {
class CStaffArrangement;
} // namespace QV

class CMultiTrackSetupDlg : public COneTrackSetupDlg {
public:
    enum {
        IDC_GRID = 1103,
        IDC_ADD = 1019,
        IDC_MOVE_UP = 1031,
        IDC_MOVE_DOWN = 1032,
        IDC_DELETE = 1030,
    };
    CMultiTrackSetupDlg(CUndoManager* pUndo, QV::CSong* pSong, QV::CStaffArrangement* pArrangement,
                        QV::CTrack* pCurrentTrack, bool bAllowNoteheadStyle,
                        QV::CMidiDeviceConfigManager* pManager, QV::CMidiDeviceConfig* pConfig,
                        CView* pView, QWidget* pParent = nullptr);
    ~CMultiTrackSetupDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnChangeTrackName(const std::string& name, const std::string& abbreviation) override;
    // The program goes to the current row's track at once; a name that followed the old
    // program follows the new one.
    void OnProgramSelected(int nProgram) override;

    void OnRowChanged(int nRow);
    void OnAdd();
    void OnDelete();
    void OnMove(bool bUp);
    void UpdateMoveButtons();

    CTrackGridCtl* Grid() const { return m_pGrid; }
    QV::CStaffArrangement* WorkingArrangement() const { return m_pWorking; }
    QPushButton* Button(int nId) const;

protected:
    // The grid's columns keep their weights at every size.
    void resizeEvent(QResizeEvent* pEvent) override;
    // OK, Cancel, Add, Move Up, Move Down, Delete and Help stacked at the right edge.
    void PlaceButtons();

private:
    void LoadCurrentRow();

    QV::CStaffArrangement* m_pWorking = nullptr;
    CTrackGridCtl* m_pGrid = nullptr;
    std::vector<QV::CTrack*> m_added;
    int m_nShownRow = 0;
    int m_nFullHeight = 0;
    std::vector<QPushButton*> m_stack;
    QSize m_buttonSize;
    QSpacerItem* m_pButtonSpace = nullptr;
};

// Runs the all-staves Staff Setup on the song's shown arrangement inside the command
// "Staff Setup". Answers IDOK or IDCANCEL.
int RunAllStavesSetup(QV::CSong* pSong, QV::CTrack* pCurrentTrack, CView* pView, QWidget* pParent);
// The dialog run by RunAllStavesSetup and by the view's staff setup, for tests: given, it
// answers instead of exec.
extern std::function<int(CMultiTrackSetupDlg& dialog)> g_runAllStavesSetup;
