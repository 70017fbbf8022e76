// The dialogs that act on a stretch of the song: a "from" and a "to" location, each shown
// as measure number, beat and tick, and one or two staves. The base converts between
// locations and the numbers the user reads, fills the staff lists, checks the range and
// orders the two staves top to bottom; the dialogs built on it add the value their command
// needs. The caller applies the result inside its own command after OK.
#pragma once

#include "app/dialogs/DialogControls.h"
#include "app/shell/help/DialogWithHelp.h"
#include "engine/song/music/Location.h"

#include <vector>

class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;
class QVBoxLayout;

namespace QV {
class CSong;
class CTrack;
} // namespace QV

class CRangeDlg : public CDialogWithHelp {
public:
    enum {
        IDC_FROM_STAFF = 1493,
        IDC_TO_STAFF = 1494,
        IDC_FROM_MEASURE = 1022,
        IDC_TO_MEASURE = 1023,
        IDC_FROM_BEAT = 1353,
        IDC_FROM_TICK = 1354,
        IDC_TO_BEAT = 1355,
        IDC_TO_TICK = 1356,
    };

    CRangeDlg(UINT nIDTemplate, QV::CSong* pSong, bool bShowFromStaff, bool bShowToStaff,
              QV::CTrack* pFromStaff, QV::CTrack* pToStaff, const QV::CLocation& from,
              const QV::CLocation& to, bool bShowBeats, QWidget* pParent = nullptr);

    void DoDataExchange(CDataExchange& dx) override;
    BOOL OnInitDialog() override;
    // Loads the data, turns the numbers back into locations and checks the range and the
    // staves (the "to" staff above the "from" staff swaps them). FALSE after a message.
    BOOL ValidateRange();
    // Load, the range, the dialog's own conversions (OnRangeAccepted), then OK.
    void OnOK() override;

    // The results after OK.
    QV::CTrack* m_pFromStaff;
    QV::CTrack* m_pToStaff;
    QV::CLocation m_fromLocation;
    QV::CLocation m_toLocation;

    // The numbers the user reads: measure numbers (the index plus the song's first measure
    // number), beats from 1, ticks from 0 within the beat.
    int m_nFromMeasure = 0;
    int m_nFromBeat = 1;
    int m_nFromTick = 0;
    int m_nToMeasure = 0;
    int m_nToBeat = 1;
    int m_nToTick = 0;

    QComboBox* FromStaffCombo() const { return m_pFromCombo; }
    QComboBox* ToStaffCombo() const { return m_pToCombo; }

protected:
    // The dialog's own conversions after the range passed; FALSE keeps the dialog open.
    virtual BOOL OnRangeAccepted() { return TRUE; }
    // The place of the dialog's own controls, under the range.
    QVBoxLayout* ExtraLayout() const { return m_pExtra; }
    // An edit box with its id.
    QLineEdit* AddEdit(int nId);
    // A group of radio buttons with consecutive ids from the first, in a row of their own.
    QButtonGroup* AddRadioGroup(int nFirstId, const QStringList& texts, QLayout* pInto);
    // Moves the "from" and "to" location rows out of the range's grid into two captioned
    // groups at the end of the dialog's own controls, each row then reading "Measure:".
    void PutLocationsInGroups(const QString& fromCaption, const QString& toCaption);

    QV::CSong* m_pSong;

private:
    bool m_bShowFromStaff;
    bool m_bShowToStaff;
    bool m_bShowBeats;
    QComboBox* m_pFromCombo = nullptr;
    QComboBox* m_pToCombo = nullptr;
    QVBoxLayout* m_pExtra = nullptr;
    QGridLayout* m_pGrid = nullptr;
    // The widgets of the "from" and "to" location rows, label first.
    std::vector<QWidget*> m_locationRows[2];
};

// Set Clef In Range: the "from" staff and measures only, with a clef spin over eight
// positions that wraps at both ends, and the clef drawn beside it.
class CSetClefInRangeDlg : public CRangeDlg {
public:
    enum { IDD = 2051, IDC_CLEF_SPIN = 1254, IDC_CLEF_PREVIEW = 1253 };
    CSetClefInRangeDlg(QV::CSong* pSong, QV::CTrack* pStaff, const QV::CLocation& from,
                       const QV::CLocation& to, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnClefStep(int nSteps);

    int m_nClef;
    int m_nSpinPosition;
    CStepSpin* Spin() const { return m_pSpin; }
    CMusicPreview* Preview() const { return m_pPreview; }

private:
    CStepSpin* m_pSpin = nullptr;
    CMusicPreview* m_pPreview = nullptr;
};

// Set Controller Value in Region: an initial and an ending value of one controller, with
// the range the controller's display kind allows.
class CGenericControllerValueDlg : public CRangeDlg {
public:
    enum {
        IDD = 1819,
        IDC_INITIAL = 1443,
        IDC_ENDING = 1444,
        IDC_INITIAL_RANGE = 1442,
        IDC_ENDING_RANGE = 1445,
        IDC_SAME = 1503,
    };
    CGenericControllerValueDlg(QV::CSong* pSong, QV::CTrack* pStaff, const QV::CLocation& from,
                               const QV::CLocation& to, int nController,
                               QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;

    int m_nInitialValue = 0;
    int m_nEndingValue = 0;
    int m_nSameOrDifferent = 0; // 0 same, 1 different
    int m_nDisplayKind = -1;
};

// Set Pan in Region: each pan shown as a side and a magnitude.
class CPanDlg : public CRangeDlg {
public:
    enum {
        IDD = 1794,
        IDC_INITIAL_MAGNITUDE = 1270,
        IDC_ENDING_MAGNITUDE = 1271,
        IDC_INITIAL_SIDE = 1379,
        IDC_ENDING_SIDE = 1381,
        IDC_SAME = 1501,
    };
    // The initial pan is the value in effect (0 to 127).
    CPanDlg(QV::CSong* pSong, QV::CTrack* pStaff, const QV::CLocation& from,
            const QV::CLocation& to, int nInitialPan, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;

    // Results: pans 0 to 127.
    int m_nInitialPan;
    int m_nEndingPan;
    int m_nSameOrDifferent = 0;
    // The controls' values: side 0 Left, 1 Right.
    int m_nInitialSide = 0;
    int m_nInitialMagnitude = 0;
    int m_nEndingSide = 0;
    int m_nEndingMagnitude = 0;

protected:
    BOOL OnRangeAccepted() override;
};

// Set Volume in Region.
class CVolumeDlg : public CRangeDlg {
public:
    enum { IDD = 1779, IDC_INITIAL = 1884, IDC_ENDING = 1186, IDC_SAME = 1500 };
    CVolumeDlg(QV::CSong* pSong, QV::CTrack* pStaff, const QV::CLocation& from,
               const QV::CLocation& to, int nInitialVolume, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;

    int m_nInitialVolume;
    int m_nEndingVolume;
    int m_nSameOrDifferent = 0;
};

// Note Selection Filter: both staves, a criterion and an accent mark.
class CNoteFilterDlg : public CRangeDlg {
public:
    enum { IDD = 2016, IDC_CRITERION = 1486, IDC_MARK = 1496 };
    CNoteFilterDlg(QV::CSong* pSong, QV::CTrack* pFromStaff, QV::CTrack* pToStaff,
                   const QV::CLocation& from, const QV::CLocation& to, int nCriterion,
                   QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;

    int m_nCriterion;
    int m_nMarkChoice = 0;
    // The articulation code of the chosen mark, after OK.
    int m_nMarkCode = 0;

protected:
    BOOL OnRangeAccepted() override;
};

// Transcribe Grace Notes: both staves and the range only.
class CTranscribeGraceNotesDlg : public CRangeDlg {
public:
    enum { IDD = 2036 };
    CTranscribeGraceNotesDlg(QV::CSong* pSong, QV::CTrack* pFromStaff, QV::CTrack* pToStaff,
                             const QV::CLocation& from, const QV::CLocation& to,
                             QWidget* pParent = nullptr);
};

// The articulation code of the note filter's mark choice (Stacatto, Tenuto, Light,
// Medium, Strong accent).
int NoteFilterMarkCode(int nChoice);
