// Chord styles: which chord types (4 qualities by 11 extensions) chord-name transcription
// may name, kept by name in the program's settings file. The grid edits one style's matrix,
// a click on a row or column header cycling that line through the user's pattern, the
// built-in "Normal" pattern and none; the style dialog chooses, adds, removes and saves
// styles.
#pragma once

#include "app/shell/help/DialogWithHelp.h"
#include "engine/transcribe/ChordStyle.h"
#include "platform/ui/GridWnd.h"

#include <QSpinBox>
#include <QString>
#include <QValidator>

#include <memory>
#include <string>
#include <vector>

class CIniFileEnumSection;
class QComboBox;

namespace dialogs {
// The cycle of clicks on one kind of header (rows or columns).
struct CHeaderCycle {
    int nState = 2;
    int nLast = -1;
    std::vector<bool> saved;
};
// The line's new flags after a click on header nIndex (cells: the line now, normal: the
// "Normal" style's line).
std::vector<bool> HeaderClick(CHeaderCycle& cycle, int nIndex, const std::vector<bool>& cells,
                              const std::vector<bool>& normal);
// The settings file's list of chord styles.
std::unique_ptr<CIniFileEnumSection> ChordStyleList();
} // namespace dialogs

// 11 rows (extensions) by 4 columns (qualities) of check boxes.
class CChordTypeGridCtl : public CGridWnd {
public:
    enum { IDC_GRID = 1342 };
    explicit CChordTypeGridCtl(QWidget* pParent = nullptr);
    // The headers from the style's names, the cells white where "Normal" has the type.
    void Initialize(const QV::CChordStyle& style, const QV::CChordStyle& normal);
    void SetTypeChecked(int nQuality, int nExtension, bool bChecked);
    bool IsTypeChecked(int nQuality, int nExtension) const;
    void SetTypeInNormalStyle(int nQuality, int nExtension, bool bInNormal);
    bool HasCheckedType() const;
    void ShowStyle(const QV::CChordStyle& style);
    void ReadStyle(QV::CChordStyle& style) const;
    void ClickRowHeader(int nRow);
    void ClickColumnHeader(int nCol);
    void OnHeaderClicked(int nCol) override { ClickColumnHeader(nCol); }
    void OnCheckToggled(int nRow, int nCol, bool bChecked) override;
    bool m_bModified = false;

private:
    const QV::CChordStyle* m_pNormal = nullptr;
    dialogs::CHeaderCycle m_rows;
    dialogs::CHeaderCycle m_columns;
};

class CAddChordStyleDlg : public CDialogWithHelp {
public:
    enum { IDD = 1733, IDC_NAME = 1185 };
    explicit CAddChordStyleDlg(QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    std::string m_strName;
};

// A style chosen or defined; after OK its name (also the most recent one) and its matrix.
class CChordStyleDlg : public CDialogWithHelp {
public:
    enum { IDD = 1746, IDC_STYLE = 1338, IDC_ADD = 1344, IDC_REMOVE = 1345, IDC_SAVE = 1343 };
    CChordStyleDlg(const std::string& styleName, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnStyleChosen();
    void OnAdd();
    void OnRemove();
    void OnSave();
    CChordTypeGridCtl* Grid() const { return m_pGrid; }
    QComboBox* Styles() const { return m_pStyles; }
    std::string m_strStyle;
    QV::CChordStyle m_style{nullptr};

private:
    void FillStyleList(const std::string& select);
    void LoadStyle(const std::string& name);
    std::unique_ptr<CIniFileEnumSection> m_pList;
    QV::CChordStyle m_normal{nullptr};
    CChordTypeGridCtl* m_pGrid;
    QComboBox* m_pStyles;
};

class QLineEdit;
class QListWidget;

namespace QV {
class CSong;
class CTrack;
} // namespace QV

// An up-down control over a list of values: it steps through the list and shows the value
// it stands on (its value() is the index in the list).
class CValueListSpin : public QSpinBox {
public:
    explicit CValueListSpin(QWidget* pParent = nullptr);
    void SetValues(const std::vector<int>& values, int nChosen);
    // The value shown, or the fallback when the list is empty.
    int CurrentValue(int nFallback) const;

protected:
    QString textFromValue(int nIndex) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& nPos) const override;

private:
    std::vector<int> m_values;
};

// The chord-name transcription's choices: the range, the staves that carry the harmony, the
// beat the names align to and the style; after OK measure indices and the tracks.
class CChordNameDlg : public CChordStyleDlg {
public:
    enum {
        IDD = 420,
        IDC_FROM = 1022,
        IDC_TO = 1023,
        IDC_UNKNOWN_TEXT = 1754,
        IDC_STAVES = 1819,
        IDC_ALIGNMENT = 1817,
        IDC_ALL_STAVES = 1822,
        IDC_VIEWED_STAVES = 1823,
    };
    CChordNameDlg(QV::CSong* pSong, int nFirst, int nLast, const std::string& styleName,
                  QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void ListStaves(bool bAll);
    QListWidget* Staves() const { return m_pStaves; }
    CValueListSpin* Alignment() const { return m_pAlignment; }
    int m_nFirst;
    int m_nLast;
    int m_nAlignTicks = 480;
    std::vector<int> m_alignments;
    std::vector<QV::CTrack*> m_tracks;
    std::string m_strUnknown;

private:
    QV::CSong* m_pSong;
    QLineEdit* m_pFrom;
    QLineEdit* m_pTo;
    QLineEdit* m_pUnknown;
    QListWidget* m_pStaves;
    CValueListSpin* m_pAlignment;
};
