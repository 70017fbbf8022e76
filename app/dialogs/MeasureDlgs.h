// The score view's measure and clean-up dialogs: collapsing runs of whole-measure rests,
// copying lyrics between staves over a range, deleting a range of measures, removing notes
// too short or too soft to be heard, and one velocity for the selected notes.
#pragma once

#include "app/shell/help/DialogWithHelp.h"
#include "engine/song/music/Location.h"

#include <string>

class QComboBox;

namespace QV {
class CScore;
class CSong;
class CTrack;
} // namespace QV

class CCollapseMultipleMeasureRestsDlg : public CDialogWithHelp {
public:
    enum { IDD = 2025, IDC_COLLAPSE = 1511, IDC_SAVE_DEFAULT = 42942 };
    CCollapseMultipleMeasureRestsDlg(QV::CScore* pScore, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    // The check box clicked: its value is the default at once.
    void OnCollapseClicked();
    BOOL m_bCollapse = FALSE;

private:
    QV::CScore* m_pScore;
    QV::CSong* m_pSong;
};

// Measure numbers here are the index plus one; beats count from 1, ticks from 0.
class CCopyObjectForRangeDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 1795,
        IDC_FROM_STAFF = 1383,
        IDC_TO_STAFF = 1386,
        IDC_FROM_MEASURE = 1022,
        IDC_FROM_BEAT = 1353,
        IDC_FROM_TICK = 1354,
        IDC_TO_MEASURE = 1023,
        IDC_TO_BEAT = 1355,
        IDC_TO_TICK = 1356,
    };
    CCopyObjectForRangeDlg(const std::string& title, QV::CTrack* pFrom, QV::CTrack* pTo,
                           const QV::CLocation& from, const QV::CLocation& to,
                           QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    QComboBox* FromStaff() const { return m_pFromCombo; }
    QComboBox* ToStaff() const { return m_pToCombo; }

    QV::CTrack* m_pFrom;
    QV::CTrack* m_pTo;
    QV::CLocation m_from;
    QV::CLocation m_to;
    int m_nFromMeasure = 1, m_nFromBeat = 1, m_nFromTick = 0;
    int m_nToMeasure = 1, m_nToBeat = 1, m_nToTick = 0;

private:
    QV::CSong* m_pSong;
    QComboBox* m_pFromCombo;
    QComboBox* m_pToCombo;
};

class CDeleteMeasureDlg : public CDialogWithHelp {
public:
    enum { IDD = 1605, IDC_FROM = 1302, IDC_TO = 1303 };
    // With a region, its first and last measure indices are proposed; else the last measure.
    CDeleteMeasureDlg(QV::CSong* pSong, bool bRegion, int nFirst, int nLast,
                      QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    int m_nFrom = 1;
    int m_nTo = 1;
    // After OK: measure indices.
    int m_nFirstIndex = 0;
    int m_nLastIndex = 0;

private:
    QV::CSong* m_pSong;
    int m_nSongFirst = 1;
    int m_nSongLast = 1;
};

class CRemoveInaudibleNotesDlg : public CDialogWithHelp {
public:
    enum { IDD = 1784, IDC_SHORT = 1361, IDC_SOFT = 1362, IDC_TICKS = 1185, IDC_VELOCITY = 1363 };
    explicit CRemoveInaudibleNotesDlg(QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    BOOL m_bShort = TRUE;
    BOOL m_bSoft = TRUE;
    int m_nTicks = 30;
    int m_nVelocity = 20;
};

class CNoteVelocityConstantDlg : public CDialogWithHelp {
public:
    enum { IDD = 2015, IDC_VELOCITY = 1363 };
    explicit CNoteVelocityConstantDlg(QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    int m_nVelocity = 0;
};
