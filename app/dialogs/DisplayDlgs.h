// What the score shows: measure numbering, instrument names, the staves of the current part,
// the types of objects hidden and the range of measures viewed. Those that change the song
// do it as one score command of their own.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

#include <string>
#include <vector>

class CQLView;
class CUndoManager;
class QButtonGroup;
class QLabel;
class QListWidget;

namespace QV {
class CScore;
class CSong;
class CStaffArrangement;
class CStaffDescription;
class CTrack;
} // namespace QV

namespace dialogs {
// The numbering choice (0 first measure of every system, 1 every measure, 2 every 5,
// 3 every 10, 4 none) of the song's pair, and the pair of a choice.
int NumberingChoice(bool bShown, int nInterval);
void NumberingOfChoice(int nChoice, bool& bShown, int& nInterval);
} // namespace dialogs

class CMeasureNumbersDlg : public CDialogWithHelp {
public:
    enum { IDD = 240, IDC_FREQUENCY = 1240, IDC_FIRST = 1185 };
    CMeasureNumbersDlg(QV::CScore* pScore, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    int m_nChoice = 0;
    int m_nFirst = 1;

private:
    QV::CScore* m_pScore;
    QV::CSong* m_pSong;
};

class CInstrumentNamesDlg : public CDialogWithHelp {
public:
    enum { IDD = 1612, IDC_HIDE = 1862 };
    static constexpr int kRowIds[4] = {1316, 1319, 1310, 1313};
    CInstrumentNamesDlg(QV::CScore* pScore, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    QButtonGroup* Row(int nRow) const { return m_pRows[nRow]; }
    int m_nValues[4] = {};
    BOOL m_bHide = FALSE;

private:
    QV::CScore* m_pScore;
    QV::CSong* m_pSong;
    QButtonGroup* m_pRows[4] = {};
};

// The staves of the current part to show; the view shows them and hides the rest.
class CShowAndHideTracksDlg : public CDialogWithHelp {
public:
    enum { IDD = 2128, IDC_STAVES = 1103, IDC_SHOW_ALL = 1575, IDC_HIDE_ALL = 1576,
           IDC_NEW_NOTE = 1577, IDC_NOTE = 1578 };
    CShowAndHideTracksDlg(QV::CStaffArrangement* pPart, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    QListWidget* Staves() const { return m_pList; }
    std::vector<QV::CStaffDescription*> m_staves;

private:
    QV::CStaffArrangement* m_pPart;
    QListWidget* m_pList;
    QLabel* m_pNewNote;
    QLabel* m_pNote;
};

// Which types of objects the part (or every part) hides; with "Transcribe chord names" the
// dialog ends with the transcription's command id, which the view then runs.
class CHideTypesOfObjectsDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 2011,
        IDC_LYRICS = 1005,
        IDC_CHORD_NAMES = 1006,
        IDC_REHEARSAL_MARKS = 1007,
        IDC_SOUND_CHANGES = 1008,
        IDC_ALL_PARTS = 1467,
        IDC_TRANSCRIBE = 1572,
        ID_TRANSCRIBE_CHORD_NAMES = 35045,
    };
    explicit CHideTypesOfObjectsDlg(CQLView* pView, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    BOOL m_bHide[4] = {};
    int m_nWhere = 1; // 0 every part, 1 this part
    BOOL m_bTranscribe = FALSE;

private:
    CQLView* m_pView;
};

// The staves whose lyrics are hidden.
class CHideLyricsDlg : public CDialogWithHelp {
public:
    enum { IDD = 2044, IDC_STAVES = 1103 };
    CHideLyricsDlg(const std::string& title, QV::CStaffArrangement* pPart, bool bVisibleOnly,
                   const class CRangeSelection* pRange, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    QListWidget* Staves() const { return m_pList; }
    std::vector<QV::CTrack*> m_tracks;

private:
    QV::CStaffArrangement* m_pPart;
    bool m_bVisibleOnly;
    const CRangeSelection* m_pRange;
    QListWidget* m_pList;
};

// Which staves hide when empty (each track's flag, changed undoably inside the caller's
// command) and the two switches the caller applies.
class CHideEmptyStavesDlg : public CDialogWithHelp {
public:
    enum { IDD = 1553, IDC_HIDE = 1775, IDC_NOT_WITH_CONTROLS = 1280, IDC_STAVES = 1103,
           IDC_SELECT_ALL = 1278, IDC_UNSELECT_ALL = 1279 };
    CHideEmptyStavesDlg(CUndoManager* pUndo, QV::CStaffArrangement* pPart, BOOL bHide,
                        BOOL bNotWithControls, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    QListWidget* Staves() const { return m_pList; }
    BOOL m_bHide;
    BOOL m_bNotWithControls;
    bool m_bChanged = false;

private:
    CUndoManager* m_pUndo;
    QV::CStaffArrangement* m_pPart;
    BOOL m_bHideAtStart;
    QListWidget* m_pList;
};

// The shown staves (drums left out) whose notes show Easy-Note letters.
class CEasyNoteTracksDlg : public CDialogWithHelp {
public:
    enum { IDD = 2053, IDC_STAVES = 1551 };
    CEasyNoteTracksDlg(QV::CStaffArrangement* pPart, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    QListWidget* Staves() const { return m_pList; }
    std::vector<QV::CTrack*> m_tracks;

private:
    QV::CStaffArrangement* m_pPart;
    QListWidget* m_pList;
};

class CViewMeasureRangeDlg : public CDialogWithHelp {
public:
    enum { IDD = 472, IDC_FIRST = 1185, IDC_LAST = 1186, IDC_VIEW_ALL = 1480 };
    CViewMeasureRangeDlg(QV::CSong* pSong, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnViewAll();
    int m_nFirst = 1;
    int m_nLast = 1;
    // After OK: measure indices.
    int m_nFirstIndex = 0;
    int m_nLastIndex = 0;

private:
    QV::CSong* m_pSong;
    int m_nSongFirst = 1;
    int m_nSongLast = 1;
};
