#include "app/view/EditTextCtl.h"

#include "Undo/src/Undotrns.h"
#include "app/view/QLView.h"
#include "app/view/ViewToolHooks.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/GlobalFonts.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/texts/Lyric.h"
#include "engine/notation/texts/Pagetext.h"
#include "engine/notation/texts/Textcell.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/fonts/Font.h"
#include "platform/core/Codec.h"
#include "platform/ui/UiTypes.h"

#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

using namespace QV;

namespace {

struct EditorContextDeleter {
    void operator()(CDurevaDC* p) const { DeleteDurevaDC(p); }
};

// The hidden flag set on the object while it is edited.
constexpr DWORD kEditedObjectHidden = 8;
// The flag of selected objects, whose drawing colour the text is typed in.
constexpr DWORD kSelectedFlag = 1;

QString ToEditor(const std::string& text) {
    std::string utf8 = Cp1252ToUtf8(text);
    // The song keeps CR LF between lines; the box one line end.
    std::string lines;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue;
        lines.push_back(utf8[i] == '\r' ? '\n' : utf8[i]);
    }
    return QString::fromStdString(lines);
}

std::string FromEditor(const QString& text) {
    std::string cp = Utf8ToCp1252(text.toStdString());
    std::string out;
    for (char c : cp) {
        if (c == '\n')
            out += "\r\n";
        else
            out.push_back(c);
    }
    return out;
}

// Points of the editor's font: the text's size (tenths of a point) at the view's zoom,
// rounded down to a whole point and drawn half a point smaller, as the page engraves it.
double EditorPointSize(int nSizeTenths, int nZoomPercent) {
    const int nTwips = (nSizeTenths * nZoomPercent / 1000) * 20 - 10;
    return std::max(nTwips, 20) / 20.0;
}

// The box's frame (a pen of the width, in pixels) and the typed text's colour.
QString EditorStyleSheet(int nFrameWidth, COLORREF textColor) {
    return QStringLiteral("QPlainTextEdit { border: %1px solid rgb(128, 128, 255); "
                          "color: rgb(%2, %3, %4); }")
        .arg(nFrameWidth)
        .arg(GetRValue(textColor))
        .arg(GetGValue(textColor))
        .arg(GetBValue(textColor));
}

} // namespace

CEditTextCtl::CEditTextCtl(CQLView* pView) : QPlainTextEdit(pView), m_pView(pView) {
    setFrameStyle(QFrame::Box);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(EditorStyleSheet(m_nFrame, RGB(0, 0, 0)));
    // The mouse shows the arrow over the box, never the text beam.
    setCursor(Qt::ArrowCursor);
    viewport()->setCursor(Qt::ArrowCursor);
    hide();
}

COLORREF CEditTextCtl::SelectionColor(CQLView* pView) {
    std::unique_ptr<CDurevaDC, EditorContextDeleter> dc(pView != nullptr ? pView->CreateDurevaDC()
                                                                         : nullptr);
    return dc ? dc->GetColorForFlagBits(kSelectedFlag) : RGB(0, 0, 0);
}

CEditTextCtl::~CEditTextCtl() {
    delete m_pLocator;
}

void CEditTextCtl::ForgetObject() {
    m_bOpen = FALSE;
    hide();
    delete m_pLocator;
    m_pLocator = nullptr;
    m_pObject = nullptr;
    m_pLyricTrack = nullptr;
}

CNotation* CEditTextCtl::GetObject() const {
    CScore* pScore = m_pView->GetScore();
    if (pScore == nullptr)
        return nullptr;
    if (m_pLyricTrack != nullptr)
        return FindLyric(pScore, m_pLyricTrack, m_lyricLocation.m_nMeasure, m_lyricLocation.m_offset);
    if (m_pLocator != nullptr)
        return m_pLocator->Resolve(TRUE);
    return m_pObject;
}

void CEditTextCtl::SetObjectHidden(CNotation* pObject, BOOL bHidden) {
    if (pObject != nullptr)
        pObject->ModifyFlags(kEditedObjectHidden, bHidden ? FALSE : TRUE);
}

BOOL CEditTextCtl::BeginEditing(CNotation* pObject, BOOL bNew, int nCaretLine, COLORREF textColor) {
    if (m_bOpen)
        EndEditing(TRUE);
    CMIText* pText = pObject != nullptr ? pObject->GetMIText() : nullptr;
    CScore* pScore = m_pView->GetScore();
    if (pText == nullptr || pScore == nullptr)
        return FALSE;
    // The selection's locators are the song's, which the repagination worker walks: it
    // must be paused before they change.
    pScore->WaitForRepaginationPause();
    CSong* pSong = m_pView->GetSong();
    CUndoManager* pUndo = pSong->GetUndoManager();
    // The typing of a new object joins the step of the command that made it. When that
    // command left no step (it found the object there already), the newest step is an
    // earlier one, which the edit must not join (nor take away when it is dropped): the
    // object is edited as one that stood there.
    if (bNew && pUndo != nullptr && pUndo->GetOpenTransaction() == nullptr &&
        !m_pView->LastCommandLeftAStep())
        bNew = FALSE;
    if (!bNew) {
        const std::string label = std::string("Edit ") + pObject->GetTypeName();
        if (!m_pView->BeginCommand(label.c_str(), 0, FALSE, TRUE))
            return FALSE;
    } else if (pUndo != nullptr && pUndo->GetOpenTransaction() == nullptr) {
        // The typing joins the command that added the object.
        pUndo->ReopenLastTransaction();
    }
    m_bNew = bNew;
    delete m_pLocator;
    m_pLocator = nullptr;
    m_pLyricTrack = nullptr;
    m_pObject = pObject;
    if (auto* pLyric = dynamic_cast<CLyric*>(pObject)) {
        m_pLyricTrack = pLyric->GetStaffContext();
        m_lyricLocation = pLyric->GetLocation();
    } else {
        m_pLocator = pObject->CreateNotationPtr();
    }
    m_nMeasure = pObject->GetMeasureNumber();
    m_bCentred = pText->GetAlignment() == 0 ? TRUE : FALSE;
    m_bFormatChanged = FALSE;
    pText->GetText(m_strOldText, 0);
    SetObjectHidden(pObject, TRUE);
    m_bOpen = TRUE;
    pScore->ClearSelection(FALSE);
    pScore->SelectNotation(pObject, FALSE);
    m_pView->InvalidateScore(FALSE);

    // The frame: one logical unit at the view's zoom, at least a pixel.
    m_nFrame = std::max(1, m_pView->GetZoomPercent() / 100);
    setStyleSheet(EditorStyleSheet(m_nFrame, textColor));
    viewport()->setCursor(Qt::ArrowCursor);

    // The text is typed in the object's own font at the view's zoom, with no format left
    // from an earlier edit.
    setCurrentCharFormat(QTextCharFormat());
    const int nFont = pText->GetGdiFont();
    if (nFont >= 0) {
        const CFontDescription description = CGlobalFontArray::Instance().GetDescription(nFont);
        QFont typed(QString::fromStdString(Cp1252ToUtf8(description.m_strFace)));
        typed.setBold(description.m_nWeight > 599);
        typed.setItalic(description.m_bItalic != 0);
        typed.setPointSizeF(EditorPointSize(description.m_nSize, m_pView->GetZoomPercent()));
        setFont(typed);
        document()->setDefaultFont(typed);
    }

    // The text, with lines up to the caret's.
    std::string text = m_strOldText;
    int nLines = 1;
    for (char c : text)
        nLines += c == '\n' ? 1 : 0;
    while (nLines < nCaretLine + 1) {
        text += "\r\n";
        ++nLines;
    }
    setPlainText(ToEditor(text));
    QTextCursor cursor(document()->findBlockByNumber(std::max(0, nCaretLine)));
    cursor.movePosition(QTextCursor::EndOfBlock);
    setTextCursor(cursor);
    RefitToText(TRUE);
    show();
    setFocus();
    return TRUE;
}

void CEditTextCtl::RefitToText(BOOL bRecomputeAnchor) {
    if (bRecomputeAnchor) {
        CNotation* pObject = GetObject();
        CPage* pPage = m_pView->GetCurrentPage();
        std::unique_ptr<CDurevaDC, EditorContextDeleter> dc(m_pView->CreateDurevaDC());
        if (pObject == nullptr || pPage == nullptr || !dc) {
            if (m_bOpen && pObject == nullptr)
                EndEditing(TRUE);
            return;
        }
        RECT r = pObject->CalcAbsoluteRect(dc.get());
        if (r.right <= r.left) {
            // A lyric hidden for the edit, or not drawn yet, stands under its note, half a
            // staff space clear of it as the rows are stacked, and no higher than its own
            // line (deeper when the staff's lines or other lyrics push the row down).
            if (m_pLyricTrack != nullptr) {
                const int nOwnTop = r.top;
                int nTop = nOwnTop;
                if (CChord* pChord = m_pView->GetScore()->FindChord(
                        m_pLyricTrack, m_lyricLocation.m_nMeasure, m_lyricLocation.m_offset, 0)) {
                    r = pChord->CalcAbsoluteRect(dc.get());
                    nTop = std::max(nOwnTop, r.bottom + dc->Metrics().halfStaffSpaceLog);
                }
                r.top = nTop;
            }
        }
        dc->ScaleRect(r);
        OffsetRect(&r, dc->GetOriginX(), dc->GetOriginY());
        m_anchor = POINT{r.left, r.top};
        m_nAnchorWidth = r.right - r.left;
    }
    const QFontMetrics metrics(font());
    int nWidth = metrics.horizontalAdvance(QStringLiteral("M|"));
    int nHeight = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        nWidth = std::max(nWidth, metrics.horizontalAdvance(b.text() + QStringLiteral("M|")));
        nHeight += metrics.height();
    }
    // A centred text stays centred over its anchor as it grows; any other starts there.
    const int nCentring = m_bCentred ? (m_nAnchorWidth - nWidth) / 2 : 0;
    const int nLeft = m_anchor.x + nCentring - m_nFrame - 2;
    setGeometry(nLeft, m_anchor.y - m_nFrame, nWidth + 6 + 2 * frameWidth(),
                nHeight + 2 * m_nFrame + 2 * frameWidth() + 4);
}

void CEditTextCtl::GetAllText(std::string& text) const {
    text = FromEditor(toPlainText());
}

void CEditTextCtl::ReplaceAllText(const std::string& text) {
    setPlainText(ToEditor(text));
    moveCursor(QTextCursor::End);
    RefitToText(FALSE);
}

void CEditTextCtl::InsertText(const std::string& text) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(cursor.selectionStart());
    cursor.insertText(ToEditor(text));
    setTextCursor(cursor);
    RefitToText(FALSE);
}

void CEditTextCtl::ApplyCharFormat(const QTextCharFormat& format) {
    if (!m_bOpen)
        return;
    // The box's font takes the format too: the text is measured by it.
    QTextCharFormat merged;
    merged.setFont(font());
    merged.merge(format);
    const QFont typed = merged.font();
    setFont(typed);
    document()->setDefaultFont(typed);
    const QTextCursor caret = textCursor();
    QTextCursor whole(document());
    whole.select(QTextCursor::Document);
    whole.mergeCharFormat(format);
    setTextCursor(caret);
    // What is typed next.
    mergeCurrentCharFormat(format);
    m_bFormatChanged = TRUE;
    RefitToText(FALSE);
}

void CEditTextCtl::SetBold(BOOL bBold) {
    QTextCharFormat format;
    format.setFontWeight(bBold ? QFont::Bold : QFont::Normal);
    ApplyCharFormat(format);
}

void CEditTextCtl::SetItalic(BOOL bItalic) {
    QTextCharFormat format;
    format.setFontItalic(bItalic != FALSE);
    ApplyCharFormat(format);
}

void CEditTextCtl::SetFontSize(int nTenthsOfPoint) {
    // As the editor opened: whole points at the view's zoom, half a point smaller, so that
    // a size step does not also jump by that half point.
    QTextCharFormat format;
    format.setFontPointSize(EditorPointSize(nTenthsOfPoint, m_pView->GetZoomPercent()));
    ApplyCharFormat(format);
}

void CEditTextCtl::SetFaceName(const std::string& face) {
    QTextCharFormat format;
    format.setFontFamilies(QStringList{QString::fromStdString(Cp1252ToUtf8(face))});
    ApplyCharFormat(format);
}

int CEditTextCtl::GetCaretLine() const {
    return textCursor().blockNumber();
}

void CEditTextCtl::DropEdit() {
    m_bOpen = FALSE;
    CScore* pScore = m_pView->GetScore();
    if (pScore == nullptr)
        return;
    // A new object leaves the score before the command that made it is undone, so that
    // nothing shows the record the undo takes away.
    if (m_bNew) {
        if (CNotation* pObject = GetObject()) {
            pScore->Deselect(pObject);
            pScore->DeleteNotation(pObject);
        }
        m_pObject = nullptr;
        delete m_pLocator;
        m_pLocator = nullptr;
    }
    pScore->CloseCommand(m_nMeasure);
}

BOOL CEditTextCtl::EndEditing(BOOL bClearSelection) {
    if (!m_bOpen || m_bHold)
        return FALSE;
    CNotation* pObject = GetObject();
    CScore* pScore = m_pView->GetScore();
    BOOL bResult = FALSE;
    if (pObject != nullptr && pScore != nullptr) {
        bResult = TRUE;
        std::string text;
        GetAllText(text);
        CMIText* pText = pObject->GetMIText();
        // A format set while typing is committed with the text, changed or not.
        if (text != m_strOldText || m_strOldText.empty() || m_bFormatChanged) {
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
                text.pop_back();
            if (!text.empty() && pText != nullptr) {
                pText->SetText(text);
                SetObjectHidden(pObject, FALSE);
                m_bOpen = FALSE;
                pScore->UpdateNotation(dynamic_cast<CTextCell*>(pObject) != nullptr ? m_nMeasure : -1,
                                       TRUE, 0);
            } else if (!m_bNew && !m_pView->IsFrameInAddMode()) {
                // An existing text emptied in select mode is deleted, in the edit's step.
                pScore->Deselect(pObject);
                pObject->OnUnlink();
                m_bOpen = FALSE;
                pScore->UpdateNotation(dynamic_cast<CTextCell*>(pObject) != nullptr ? m_nMeasure : -1,
                                       TRUE, 0);
            } else {
                // Nothing typed: the edit and (for a new object) its adding go.
                DropEdit();
            }
        } else {
            SetObjectHidden(pObject, FALSE);
            DropEdit();
            if (bClearSelection)
                pScore->ClearSelection(FALSE);
        }
    }
    m_bOpen = FALSE;
    m_bFormatChanged = FALSE;
    hide();
    delete m_pLocator;
    m_pLocator = nullptr;
    m_pObject = nullptr;
    if (m_pLyricTrack == nullptr && bClearSelection && pScore != nullptr)
        pScore->ClearSelection(FALSE);
    m_pView->InvalidateScore(FALSE);
    m_pView->setFocus();
    return bResult;
}

void CEditTextCtl::Hyphenate() {
    // The part before the caret keeps a hyphen; the rest of its line goes to the next
    // syllable.
    QTextCursor cursor = textCursor();
    const int nLine = cursor.blockNumber();
    QTextBlock block = cursor.block();
    const QString line = block.text();
    const int nAt = cursor.positionInBlock();
    const QString remainder = line.mid(nAt);
    QTextCursor edit(block);
    edit.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit.insertText(line.left(nAt) + QStringLiteral("-"));
    const std::string rest = Utf8ToCp1252(remainder.toStdString());
    m_pView->OnLyricKey(FALSE, nLine);
    // The next syllable's editor: the caret's line becomes the remainder.
    if (m_bOpen && !rest.empty()) {
        QTextBlock next = document()->findBlockByNumber(nLine);
        if (next.isValid()) {
            QTextCursor c(next);
            c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            c.insertText(QString::fromStdString(Cp1252ToUtf8(rest)));
            setTextCursor(c);
        }
        RefitToText(FALSE);
        EndEditing(TRUE);
    }
}

void CEditTextCtl::MoveToNextText(UINT nKey, BOOL bShift) {
    const int nLine = GetCaretLine();
    EndEditing(TRUE);
    // The newest step before the tool moves on: a text the move found empty is new only
    // when the move made it in a step of its own.
    const CUndoManager* pUndo = m_pView->GetSong()->GetUndoManager();
    const CUndoTransaction* pLast = pUndo != nullptr ? pUndo->GetLastTransaction() : nullptr;
    const std::uint64_t nStepBefore = pLast != nullptr ? pLast->GetSerialNumber() : 0;
    if (ViewToolHooks().onKeyDown)
        ViewToolHooks().onKeyDown(m_pView, nKey, 1, bShift, TRUE);
    CScore* pScore = m_pView->GetScore();
    if (m_bOpen || pScore == nullptr)
        return;
    // The tool moved to another text object: the editor opens over it on the same line.
    CSelectedNotationList::Position pos;
    CNotation* pNext = pScore->GetSelection()->GetFirstNotation(pos);
    CMIText* pText = pNext != nullptr ? pNext->GetMIText() : nullptr;
    if (pText == nullptr)
        return;
    std::string text;
    pText->GetText(text, 0);
    pLast = pUndo != nullptr ? pUndo->GetLastTransaction() : nullptr;
    const bool bMadeByTheMove = pLast != nullptr && pLast->GetSerialNumber() != nStepBefore;
    BeginEditing(pNext, text.empty() && bMadeByTheMove ? TRUE : FALSE, nLine,
                 SelectionColor(m_pView));
}

void CEditTextCtl::keyPressEvent(QKeyEvent* pEvent) {
    const bool bCtrl = (pEvent->modifiers() & Qt::ControlModifier) != 0;
    const bool bShift = (pEvent->modifiers() & Qt::ShiftModifier) != 0;
    if (bCtrl) {
        // Ctrl with an arrow or M: this text is committed and the tool moves on.
        static const struct {
            int nQtKey;
            UINT nKey;
        } kMoveKeys[] = {{Qt::Key_Left, VK_LEFT},
                         {Qt::Key_Up, VK_UP},
                         {Qt::Key_Right, VK_RIGHT},
                         {Qt::Key_Down, VK_DOWN},
                         {Qt::Key_M, 'M'}};
        for (const auto& k : kMoveKeys) {
            if (pEvent->key() == k.nQtKey) {
                MoveToNextText(k.nKey, bShift ? TRUE : FALSE);
                return;
            }
        }
        // Ctrl+Shift with a field's key: over a page text the current tool may insert the
        // field; the keys type nothing and reach nothing else.
        if (bShift) {
            static const struct {
                int nQtKey;
                UINT nKey;
            } kFieldKeys[] = {
                {Qt::Key_F, 'F'}, {Qt::Key_I, 'I'}, {Qt::Key_P, 'P'}, {Qt::Key_T, 'T'}};
            for (const auto& k : kFieldKeys) {
                if (pEvent->key() != k.nQtKey)
                    continue;
                if (dynamic_cast<CPageText*>(GetObject()) != nullptr &&
                    ViewToolHooks().onPageTextFieldKey)
                    ViewToolHooks().onPageTextFieldKey(m_pView, k.nKey);
                return;
            }
        }
    }
    switch (pEvent->key()) {
    case Qt::Key_Escape:
        EndEditing(TRUE);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (IsLyric())
            m_pView->OnLyricKey(bShift || pEvent->key() == Qt::Key_Backtab, GetCaretLine());
        else if (ViewToolHooks().onKeyDown)
            // Other texts: the current tool takes Tab (a chord name goes to the next beat).
            ViewToolHooks().onKeyDown(m_pView, VK_TAB, 1,
                                      bShift || pEvent->key() == Qt::Key_Backtab, bCtrl);
        return;
    case Qt::Key_Down:
        // Lyrics: Down on the last line starts a new verse.
        if (IsLyric() && textCursor().blockNumber() == document()->blockCount() - 1) {
            QTextCursor cursor = textCursor();
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringLiteral("\n"));
            setTextCursor(cursor);
            RefitToText(FALSE);
            return;
        }
        break;
    case Qt::Key_Space:
        if (IsLyric() && !bShift) {
            m_pView->OnLyricKey(FALSE, GetCaretLine());
            return;
        }
        break;
    case Qt::Key_Minus:
    case Qt::Key_Insert:
        if (bCtrl && IsLyric()) {
            Hyphenate();
            return;
        }
        break;
    default:
        break;
    }
    QPlainTextEdit::keyPressEvent(pEvent);
    RefitToText(FALSE);
}

void CEditTextCtl::focusOutEvent(QFocusEvent* pEvent) {
    // Losing the focus does not end the edit.
    QPlainTextEdit::focusOutEvent(pEvent);
}
