// Moving the view: the measure and the page to go to, and the ruler's spacing.
#pragma once

#include "app/shell/help/DialogWithHelp.h"
#include "engine/song/music/Location.h"

class QListWidget;

namespace QV {
class CScore;
class CSong;
} // namespace QV

// A measure number from the song's first to the first plus its measure count.
class CGoToMeasureDlg : public CDialogWithHelp {
public:
    enum { IDD = 1606, IDC_MEASURE = 1284 };
    CGoToMeasureDlg(QV::CSong* pSong, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    int m_nMeasure = 1;

private:
    int m_nLowest = 1;
    int m_nHighest = 1;
};

// A page number of the score; after OK m_nPage is its ordinal from 1.
class CGoToPageDlg : public CDialogWithHelp {
public:
    enum { IDD = 304, IDC_PAGE = 1185 };
    CGoToPageDlg(QV::CScore* pScore, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    int m_nNumber = 1;
    int m_nPage = 1;

private:
    int m_nFirst = 1;
    int m_nLast = 1;
};

// One of the score's rehearsal marks, by its text; after OK its location.
class CGoToRehearsalMarkDlg : public CDialogWithHelp {
public:
    enum { IDD = 471, IDC_MARKS = 1812 };
    CGoToRehearsalMarkDlg(QV::CScore* pScore, QWidget* pParent = nullptr);
    void OnOK() override;
    QListWidget* Marks() const { return m_pList; }
    QV::CLocation m_location;

private:
    QListWidget* m_pList;
};

class CStretchRulerDlg : public CDialogWithHelp {
public:
    enum { IDD = 2037, IDC_SPACING = 1541, IDC_SAVE_DEFAULT = 1700 };
    CStretchRulerDlg(int nSpacing, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    void OnSaveAsDefault();
    int m_nSpacing;
};
