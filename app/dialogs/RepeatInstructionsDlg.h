// The repeat instructions: the order in which playback visits the measures, shown as rows of
// play segments (play the measures From to Thru, then go on with the next row). One grid
// edits the song's own instructions, the other shows the default ones that the repeat
// barlines and endings give. The dialog keeps one score command open from its start to OK
// or Cancel, so that Cancel takes back everything it changed.
#pragma once

#include "app/shell/help/DialogWithHelp.h"
#include "platform/ui/GridWnd.h"

#include <functional>
#include <string>
#include <vector>

class CUndoManager;

namespace QV {
class CConductor;
class CScore;
class CSong;
} // namespace QV

namespace dialogs {
// The measure after the last that playback goes to: the end of the song.
inline constexpr int kRepeatEndOfSong = 16001;

struct CRepeatRow {
    std::string from;
    std::string thru;
    std::string comment;
};
// The list (0 the song's own, 1 the default) unrolled into rows of measure numbers; when
// the last segment does not end the song, a row on to the last measure, "end of song".
std::vector<CRepeatRow> RowsOfInstructions(QV::CConductor* pConductor, int nWhich,
                                           int nFirstNumber);
// The leading number of a cell (its leading digits), 0 without any.
int LeadingNumber(const std::string& text);
// The rows as the song's own instructions (each change undoable). Empty on success, else the
// message of the first invalid row, the rows before it stored.
std::string StoreRepeatRows(QV::CConductor* pConductor, CUndoManager* pUndo,
                            const std::vector<CRepeatRow>& rows, int nFirstNumber);
} // namespace dialogs

// Rows of From, Thru and Comment.
class CRepeatInstructionsGridCtl : public CGridWnd {
public:
    enum { COL_FROM = 1, COL_THRU, COL_COMMENT };
    explicit CRepeatInstructionsGridCtl(QWidget* pParent = nullptr);
    void SetRows(const std::vector<dialogs::CRepeatRow>& rows, bool bReadOnly);
    std::vector<dialogs::CRepeatRow> GetRows() const;
    void InsertEmptyRow(int nAfter);
    bool OnEndEditing(int nRow, int nCol, const QString& text) override;
    std::function<void()> m_onChanged;
};

class CRepeatInstructionsDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 2030,
        IDC_OWN = 1535,
        IDC_DEFAULT = 1537,
        IDC_INSERT = 1538,
        IDC_DELETE = 1030,
        IDC_USE_DEFAULT = 1536,
    };
    // Opens the dialog's command on the score.
    explicit CRepeatInstructionsDlg(QV::CScore* pScore, QWidget* pParent = nullptr);
    ~CRepeatInstructionsDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnInsert();
    void OnDelete();
    void OnUseDefault();
    CRepeatInstructionsGridCtl* OwnGrid() const { return m_pOwn; }
    CRepeatInstructionsGridCtl* DefaultGrid() const { return m_pDefault; }
    bool IsModified() const { return m_bModified; }

private:
    bool Store();
    void Close(bool bKeep);

    QV::CScore* m_pScore;
    QV::CSong* m_pSong;
    bool m_bModified = false;
    bool m_bOpen = false;
    CRepeatInstructionsGridCtl* m_pOwn;
    CRepeatInstructionsGridCtl* m_pDefault;
};
