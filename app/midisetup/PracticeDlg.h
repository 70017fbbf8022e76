// "Practice Setup": the range of a practice run (from a measure or a rehearsal mark, to a
// measure, a rehearsal mark or the end of the song), its pauses, its tempo from the first
// loop to the last, its repeats and lead-in measures, with the user's defaults.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

#include <string>
#include <vector>

class CQLView;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace QV {
class CRehearsalMark;
class CScore;
class CSong;
} // namespace QV

class CPracticeDlg : public CDialogWithHelp {
public:
    enum : int {
        IDD = 470,
        IDC_FROM_MEASURE_KIND = 1837,
        IDC_FROM_MARK_KIND = 1836,
        IDC_FROM_MEASURE = 1832,
        IDC_FROM_MARK = 1803,
        IDC_TO_MEASURE_KIND = 1260,
        IDC_TO_MARK_KIND = 1833,
        IDC_TO_END_KIND = 1586,
        IDC_TO_MEASURE = 1834,
        IDC_TO_MARK = 1802,
        IDC_INITIAL_PAUSE = 1185,
        IDC_PAUSE_BETWEEN = 1807,
        IDC_START_PERCENT = 1808,
        IDC_END_PERCENT = 1809,
        IDC_REPEATS = 1813,
        IDC_COUNT_IN = 1449,
        IDC_SAVE_AND_EXIT = 1810,
        IDC_SAVE_AND_BEGIN = 1811,
        IDC_SAVE_AS_DEFAULT = 1700,
        IDC_RESTORE_DEFAULT = 1701,
    };
    static constexpr const char* kRangeMessage =
        "The 'to' location must be past the 'from' location in the practice range.";

    CPracticeDlg(QV::CSong* pSong, QV::CScore* pScore, const std::string& from,
                 const std::string& to, int nRepeats, int nInitialPause, int nPauseBetween,
                 int nStartPercent, int nEndPercent, int nCountIn, QWidget* pParent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    // The range and the settings from the controls: FALSE (the dialog stays) when a check
    // or the range fails.
    BOOL Save();
    void OnSaveAsDefault();
    void OnRestoreDefault();
    // The result the dialog ended with: 1810, 1811, or 2 for Cancel.
    int GetResult() const { return m_nResult; }

    int m_nFromKind = 0; // 0 measure number, 1 rehearsal mark
    int m_nToKind = 0;   // 0 measure number, 1 rehearsal mark, 2 to the end of the song
    int m_nFromMeasure = 1;
    int m_nToMeasure = 1;
    int m_nInitialPause = 0;
    int m_nPauseBetween = 0;
    int m_nStartPercent = 100;
    int m_nEndPercent = 100;
    int m_nRepeats = 1;
    int m_nCountIn = 0;
    std::string m_strFrom;
    std::string m_strTo;
    int m_nFromTick = 0;
    int m_nToTick = 0;

private:
    void End(int nResult);
    QV::CSong* m_pSong;
    QV::CScore* m_pScore;
    int m_nFirstNumber = 1;
    int m_nLastNumber = 1;
    int m_nResult = 2;
    std::vector<QV::CRehearsalMark*> m_marks;
    int m_nFromMarkIndex = -1;
    int m_nToMarkIndex = -1;
    QComboBox* m_pFromMark = nullptr;
    QComboBox* m_pToMark = nullptr;
    QRadioButton* m_radios[5] = {};
};

// The score view's practice setup runs this dialog (the program installs it).
void InstallPracticeSetup();
