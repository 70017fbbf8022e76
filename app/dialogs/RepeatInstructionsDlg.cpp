/*
 * Shows a song's repeat instructions as rows of measure ranges in playing order, and turns edited
 * rows back into jumps between measures. RowsOfInstructions unrolls the conductor's branches into
 * rows for the two grids, and StoreRepeatRows does the reverse for the editable one. The dialog
 * opens a score command in its constructor and must close it exactly once, through Close; m_bOpen
 * records whether that is still due. Inserting, deleting and typing change only the grid until OK,
 * whereas taking the defaults writes to the song at once.
 */
#include "app/dialogs/RepeatInstructionsDlg.h"

#include "app/dialogs/DialogControls.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Branpass.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "platform/ui/UiTypes.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>
#include <cstdio>

namespace dialogs {

// Measure indexes count from 0 and the rows show numbers, so nFirstNumber is added: with a first
// number of 1, a segment from 0 to 7 reads "1" to "8". A song without measures gives no rows.
std::vector<CRepeatRow> RowsOfInstructions(QV::CConductor* pConductor, int nWhich,
                                           int nFirstNumber) {
    std::vector<CRepeatRow> rows;
    const int nCount = pConductor->GetMeasureCount();
    if (nCount <= 0)
        return rows;
    QV::CPlaySegmentList list;
    pConductor->UnrollBranchInstructions(list, nWhich);
    for (const QV::CPlaySegment& segment : list.m_segments)
        rows.push_back({std::to_string(segment.nFirst + nFirstNumber),
                        std::to_string(segment.nLast + nFirstNumber), segment.strLabel});
    // The segments stop at the last jump, so the stretch from its target to the final measure gets
    // a row of its own. With 16 measures and a last target of 8, that row is "9" to "16". A last
    // jump to the end of the song leaves nothing more to play.
    if (list.m_nLastTarget != kRepeatEndOfSong)
        rows.push_back({std::to_string(list.m_nLastTarget + nFirstNumber),
                        std::to_string(nCount - 1 + nFirstNumber), "end of song"});
    return rows;
}

// Skips leading spaces and reads digits up to the first other character: " 12a" gives 12. Empty
// text, or text that starts with a letter or a minus sign, gives 0, which StoreRepeatRows takes as
// invalid.
int LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    int n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
        n = n * 10 + (text[i] - '0');
        // Stops a long run of digits before the int can overflow.
        if (n > 1000000)
            break;
    }
    return n;
}

// Returns an empty string on success, otherwise the message for the first bad row. The old
// instructions are cleared before the rows are checked, so an empty list leaves none, and after an
// error the jumps of the rows before the bad one are already set.
std::string StoreRepeatRows(QV::CConductor* pConductor, CUndoManager* pUndo,
                            const std::vector<CRepeatRow>& rows, int nFirstNumber) {
    pConductor->ClearBranchInstructions(pUndo, QV::kBranchEffective);
    if (rows.empty())
        return {};
    const int nCount = pConductor->GetMeasureCount();
    const int nFirst = nFirstNumber;
    const int nLast = nFirstNumber + nCount - 1;
    // Counts how often each measure has been played so far, by index. A jump is tied to the pass
    // on which it is taken, so one measure can lead to different places.
    std::vector<int> passes(static_cast<size_t>(std::max(0, nCount)), 0);
    char text[160];
    for (size_t r = 0; r < rows.size(); ++r) {
        const int nRow = static_cast<int>(r) + 1;
        const int nFrom = LeadingNumber(rows[r].from);
        const int nTo = LeadingNumber(rows[r].thru);
        if (nFrom == 0) {
            std::snprintf(text, sizeof text, "Invalid 'from' measure at row %i", nRow);
            return text;
        }
        if (nTo == 0) {
            std::snprintf(text, sizeof text, "Invalid 'to' measure at row %i", nRow);
            return text;
        }
        if (nFrom < nFirst || nFrom > nLast || nTo < nFirst || nTo > nLast) {
            std::snprintf(text, sizeof text,
                          "Measure must be between first measure %i and last measure %i of song.",
                          nFirst, nLast);
            return text;
        }
        if (nFrom > nTo) {
            std::snprintf(text, sizeof text,
                          "The 'to' measure must be greater then the 'from' measure in row %i",
                          nRow);
            return text;
        }
        // The jump out of the previous row is set only now, when this row's start is known and
        // checked. With a first number of 1 and rows 1-8, 1-8, 9-16, row 2 sets a jump from index
        // 7 on pass 1 to index 0, and row 3 one from index 7 on pass 2 to index 8. Each jump
        // carries the comment of the row it leaves.
        if (r > 0) {
            const int nJumpFrom = LeadingNumber(rows[r - 1].thru) - nFirstNumber;
            pConductor->SetBranchInstruction(pUndo, QV::kBranchEffective, nJumpFrom,
                                             passes[nJumpFrom], nFrom - nFirstNumber,
                                             rows[r - 1].comment);
        }
        // Must follow the jump above, which needs the counts as they stood at the end of the
        // previous row.
        for (int m = nFrom; m <= nTo; ++m)
            ++passes[m - nFirstNumber];
    }
    const int nEnd = LeadingNumber(rows.back().thru);
    // If the last row stops short of the final measure, a jump to the end of the song keeps the
    // remaining measures from being played.
    if (nEnd < nLast)
        pConductor->SetBranchInstruction(pUndo, QV::kBranchEffective, nEnd - nFirstNumber,
                                         passes[nEnd - nFirstNumber], kRepeatEndOfSong,
                                         rows.back().comment);
    return {};
}

} // namespace dialogs

// ---- the grid

CRepeatInstructionsGridCtl::CRepeatInstructionsGridCtl(QWidget* pParent) : CGridWnd(pParent) {
    SetColCount(3);
    HideRowHeaders();
    // Wide enough for four digits, four digits and 44 letters.
    const QFontMetrics metrics(font());
    SetColWidth(COL_FROM, metrics.horizontalAdvance(QStringLiteral("8888")) + 12);
    SetColWidth(COL_THRU, metrics.horizontalAdvance(QStringLiteral("8888")) + 12);
    SetColWidth(COL_COMMENT, metrics.horizontalAdvance(QString(44, QLatin1Char('x'))) + 12);
    SetColHeader(COL_FROM, QStringLiteral("From"));
    SetColHeader(COL_THRU, QStringLiteral("Thru"));
    SetColHeader(COL_COMMENT, QStringLiteral("Comment"));
}

// Grid rows count from 1 and the vector from 0. The index c - 1 also relies on the column
// constants running from 1 to 3 in the order from, thru, comment.
void CRepeatInstructionsGridCtl::SetRows(const std::vector<dialogs::CRepeatRow>& rows,
                                         bool bReadOnly) {
    SetRowCount(0);
    SetRowCount(static_cast<int>(rows.size()));
    for (int r = 1; r <= GetRowCount(); ++r) {
        const dialogs::CRepeatRow& row = rows[static_cast<size_t>(r - 1)];
        const std::string* values[3] = {&row.from, &row.thru, &row.comment};
        for (int c = COL_FROM; c <= COL_COMMENT; ++c) {
            CGridStyle style;
            style.value = QString::fromStdString(*values[c - 1]);
            style.bReadOnly = bReadOnly;
            SetStyle(r, c, style);
        }
    }
}

std::vector<dialogs::CRepeatRow> CRepeatInstructionsGridCtl::GetRows() const {
    std::vector<dialogs::CRepeatRow> rows;
    for (int r = 1; r <= GetRowCount(); ++r)
        rows.push_back({GetValue(r, COL_FROM).toStdString(), GetValue(r, COL_THRU).toStdString(),
                        GetValue(r, COL_COMMENT).toStdString()});
    return rows;
}

// The new row goes below nAfter, so 0 puts it at the top. Its cells get a default style to start
// out blank.
void CRepeatInstructionsGridCtl::InsertEmptyRow(int nAfter) {
    InsertRows(nAfter + 1, 1);
    for (int c = COL_FROM; c <= COL_COMMENT; ++c)
        SetStyle(nAfter + 1, c, CGridStyle());
}

// Reports a change only if the text differs from the cell's current value, so leaving a cell
// untouched does not mark the dialog as modified. The edit is accepted either way; the numbers are
// checked in StoreRepeatRows.
bool CRepeatInstructionsGridCtl::OnEndEditing(int nRow, int nCol, const QString& text) {
    if (text != GetValue(nRow, nCol) && m_onChanged)
        m_onChanged();
    return true;
}

// ---- the dialog

CRepeatInstructionsDlg::CRepeatInstructionsDlg(QV::CScore* pScore, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pScore(pScore), m_pSong(pScore->GetSong()) {
    setWindowTitle(QStringLiteral("Repeat Instructions"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(
        QStringLiteral("Specify instructions for playing and repeating ranges of measures:"), this));
    m_pOwn = new CRepeatInstructionsGridCtl(this);
    SetControlId(m_pOwn, IDC_OWN);
    // Only the editable grid gets this handler; the grid of defaults is filled read-only.
    m_pOwn->m_onChanged = [this] { m_bModified = true; };
    pLayout->addWidget(m_pOwn);
    auto* pRow = new QHBoxLayout;
    const std::pair<const char*, int> buttons[3] = {
        {"Insert New Repeat Instruction", IDC_INSERT},
        {"Delete Repeat Instruction", IDC_DELETE},
        {"Use Default Repeat Instructions", IDC_USE_DEFAULT}};
    for (const auto& [text, nId] : buttons) {
        auto* pButton = new QPushButton(QString::fromLatin1(text), this);
        SetControlId(pButton, nId);
        pRow->addWidget(pButton);
        // The id is copied into the lambda under its own name because the loop variable is a
        // structured binding and is gone by the time a button is clicked.
        QObject::connect(pButton, &QPushButton::clicked, this, [this, nId = nId] {
            if (nId == IDC_INSERT)
                OnInsert();
            else if (nId == IDC_DELETE)
                OnDelete();
            else
                OnUseDefault();
        });
    }
    pLayout->addLayout(pRow);
    pLayout->addWidget(new QLabel(
        QStringLiteral("These are the default repeat instructions for repeat marks and endings:"),
        this));
    m_pDefault = new CRepeatInstructionsGridCtl(this);
    SetControlId(m_pDefault, IDC_DEFAULT);
    pLayout->addWidget(m_pDefault);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
    // The score's bracket: the repagination worker pauses while the dialog changes the song.
    m_pScore->BeginCommand("Edit Repeat Instructions", 0);
    m_bOpen = true;
}

CRepeatInstructionsDlg::~CRepeatInstructionsDlg() {
    // Never left open: a dialog destroyed unanswered changes nothing.
    if (m_bOpen)
        Close(false);
}

// The defaults come from the automatic instructions and the editable rows from the effective ones,
// both numbered from the song's first measure number.
BOOL CRepeatInstructionsDlg::OnInitDialog() {
    const int nFirstNumber = m_pSong->GetFirstMeasureNumber();
    QV::CConductor* pConductor = m_pSong->GetConductor();
    m_pDefault->SetRows(dialogs::RowsOfInstructions(pConductor, QV::kBranchAutomatic, nFirstNumber),
                        true);
    m_pOwn->SetRows(dialogs::RowsOfInstructions(pConductor, QV::kBranchEffective, nFirstNumber),
                    false);
    return CDialogWithHelp::OnInitDialog();
}

void CRepeatInstructionsDlg::OnInsert() {
    int nRow = 0;
    int nCol = 0;
    // With no current cell the new row goes to the end; otherwise it goes right below the current
    // row.
    if (!m_pOwn->GetCurrentCell(nRow, nCol))
        nRow = m_pOwn->GetRowCount();
    m_pOwn->InsertEmptyRow(std::min(nRow, m_pOwn->GetRowCount()));
    m_bModified = true;
}

void CRepeatInstructionsDlg::OnDelete() {
    int nRow = 0;
    int nCol = 0;
    // Does nothing without a current cell or when the cell lies outside the data rows.
    if (!m_pOwn->GetCurrentCell(nRow, nCol) || nRow < 1 || nRow > m_pOwn->GetRowCount())
        return;
    m_pOwn->RemoveRows(nRow, nRow);
    m_bModified = true;
}

// Applies the automatic instructions to the song and then reads the effective ones back, which
// replaces any rows typed so far. The flag is set so that OK stores and Cancel asks.
void CRepeatInstructionsDlg::OnUseDefault() {
    QV::CConductor* pConductor = m_pSong->GetConductor();
    pConductor->ApplyAutomaticInstructions(m_pSong->GetRecordingManager(), false, 0, -1);
    m_bModified = true;
    m_pOwn->SetRows(dialogs::RowsOfInstructions(pConductor, QV::kBranchEffective,
                                                m_pSong->GetFirstMeasureNumber()),
                    false);
}

// Shows the message of the first bad row and returns false, so that OnOK can leave the dialog open
// for correction.
bool CRepeatInstructionsDlg::Store() {
    const std::string message =
        dialogs::StoreRepeatRows(m_pSong->GetConductor(), m_pSong->GetRecordingManager(),
                                 m_pOwn->GetRows(), m_pSong->GetFirstMeasureNumber());
    if (!message.empty()) {
        ShowWarning(message);
        return false;
    }
    return true;
}

void CRepeatInstructionsDlg::Close(bool bKeep) {
    // Cleared first so that the destructor does not close the command a second time.
    m_bOpen = false;
    if (bKeep)
        m_pScore->UpdateNotation(-1, TRUE, 0);
    else
        m_pScore->CloseCommand(-1);
}

// Without changes the song's instructions are not rewritten and the command is simply closed. If
// storing fails, the command stays open along with the dialog.
void CRepeatInstructionsDlg::OnOK() {
    if (m_bModified) {
        if (!Store())
            return;
        Close(true);
    } else {
        Close(false);
    }
    EndDialog(IDOK);
}

void CRepeatInstructionsDlg::OnCancel() {
    if (m_bModified &&
        AskYesNo("Do you wish to save your changes to the repeat instructions?") == IDYES) {
        // Saving from Cancel takes the same path as OK, so a bad row keeps the dialog open here
        // too.
        OnOK();
        return;
    }
    Close(false);
    CDialogWithHelp::OnCancel();
}
