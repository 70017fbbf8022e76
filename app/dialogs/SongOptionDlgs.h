// The song's own options: its title and authors, the pickup beats of playback and recording,
// and the tempo range of the tempo graph. Each changes the song on OK as one score command;
// "Save As Default" and "Restore Default" write or read the program's defaults.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

#include <string>

namespace QV {
class CScore;
class CSong;
} // namespace QV

class CSongInfoDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 2024,
        IDC_TITLE = 1185,
        IDC_COMPOSER = 1192,
        IDC_ARRANGER = 1193,
        IDC_LYRICIST = 1194,
        IDC_COPYIST = 1195,
        IDC_COPYRIGHT = 1196,
        IDC_OTHER = 1197,
    };
    CSongInfoDlg(QV::CScore* pScore, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    std::string m_strTitle, m_strComposer, m_strArranger, m_strLyricist, m_strCopyist,
        m_strCopyright, m_strOther;

private:
    QV::CScore* m_pScore;
    QV::CSong* m_pSong;
};

class CPickupBeatsDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 172,
        IDC_MEASURES = 1036,
        IDC_EVEN_IF_SILENT = 1380,
        IDC_RECORDING_ONLY = 1381,
        IDC_SAVE_DEFAULT = 42942,
        IDC_RESTORE_DEFAULT = 42945,
    };
    CPickupBeatsDlg(QV::CScore* pScore, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnSaveAsDefault();
    void OnRestoreDefault();
    // The song's eight values, in their stored order.
    int m_nValues[8] = {};

private:
    QV::CScore* m_pScore;
    QV::CSong* m_pSong;
    int m_nChoice = 0;
    BOOL m_bEvenIfSilent = TRUE;
};

class CTempoGraphMinMaxDlg : public CDialogWithHelp {
public:
    enum { IDD = 1793, IDC_MIN = 1185, IDC_MAX = 1186, IDC_SAVE_DEFAULT = 42942 };
    CTempoGraphMinMaxDlg(QV::CScore* pScore, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnSaveAsDefault();
    int m_nMin = 20;
    int m_nMax = 240;

private:
    bool CheckRange();
    QV::CScore* m_pScore;
    QV::CSong* m_pSong;
};

namespace QV {
class CNoteDurationAdjustmentTable;
} // namespace QV

// How much shorter each written duration is played: one offset per duration class, edited
// on a copy that the caller takes on OK. "Import..." reads the table of a score file.
class CNoteDurationAdjustmentDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 1791,
        IDC_FIRST_EDIT = 2000,
        IDC_CLEAR = 42943,
        IDC_IMPORT = 1324,
        IDC_SAVE_DEFAULT = 1700,
        IDC_RESTORE_DEFAULT = 1701,
    };
    CNoteDurationAdjustmentDlg(QV::CNoteDurationAdjustmentTable* pTable, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnClear();
    // The table of the score file (false, nothing changed, when it does not load).
    bool ImportFrom(const std::string& path);
    void OnImport();
    void OnSaveAsDefault();
    void OnRestoreDefault();
    // The edits into the table: at most six characters of each read as a number.
    void ReadEdits(QV::CNoteDurationAdjustmentTable& table) const;
    void FillEdits();

private:
    QV::CNoteDurationAdjustmentTable* m_pTable;
};
