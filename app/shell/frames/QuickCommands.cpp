/*
 * Turns letters typed in the main window into menu commands. An event filter on the application
 * hands plain printable keys to the frame's OnQuickCommandChar, which leaves them to text fields
 * first and otherwise grows m_typedText until it equals a name in the table. A complete name posts
 * its command and empties the buffer; a buffer that begins no name is dropped or restarted. The
 * status bar mirrors the buffer through ShowTypedText.
 */
#include "app/shell/frames/QuickCommands.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/program/TunewrightApp.h"
#include "platform/ui/CommandRouter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

#include <string>

namespace {

// The names in their order; several names may lead to one command. "qps" and "qpc" end
// the typing before "qpss" and "qpcss" can be reached.
const CQuickCommand kQuickCommands[] = {
    {"qbi", 33897},   {"qps", 57606},   {"qselr", 42791}, {"qpl", 42794},   {"qcpl", 42973},
    {"qcnr", 42401},  {"qcrn", 42400},  {"qcrs", 42404},  {"qcrl", 42805},  {"qcrr", 43902},
    {"qrr", 42361},   {"qro", 42362},   {"qfn", 42814},   {"qrfp", 42988},  {"qrfs", 42989},
    {"qmet", 32830},  {"qpra", 35357},  {"qstr", 42841},  {"qpgs", 57605},  {"qfs", 35365},
    {"qin", 42022},   {"qsin", 42021},  {"qsis", 42745},  {"qsl", 32816},   {"qsab", 43896},
    {"qsk", 43001},   {"qscn", 35047},  {"qsor", 42874},  {"qsbr", 43049},  {"qmn", 42395},
    {"qsob", 42793},  {"qcmr", 35319},  {"qhes", 35000},  {"qim", 35254},   {"qam", 35254},
    {"qrm", 35253},   {"qdm", 35253},   {"qrin", 42844},  {"qkte", 42992},  {"qktm", 42992},
    {"qclp", 43022},  {"qxp", 43045},   {"qssu", 32785},  {"qas", 33048},   {"qselp", 33895},
    {"qdp", 42829},   {"qsels", 43030}, {"qsas", 33896},  {"qsplh", 32787}, {"qspld", 42756},
    {"qsplm", 43026}, {"qms", 41001},   {"qcls", 42830},  {"qpcss", 43728}, {"qpss", 43729},
    {"qds", 42013},   {"qrt", 32796},   {"qtp", 42034},   {"qti", 42035},   {"qscp", 42836},
    {"qsip", 42837},  {"qtc", 35045},   {"qrc", 35046},   {"qpv", 32773},   {"qwv", 32774},
    {"qgp", 35246},   {"qgm", 35255},   {"qgr", 38004},   {"qvm", 35364},   {"qz%", 32780},
    {"qzp", 32780},   {"qstb", 32775},  {"qspal", 36065}, {"qssc", 32777},  {"qspp", 43051},
    {"qssb", 42277},  {"qpnr", 35360},  {"qppr", 35359},  {"qsar", 41009},  {"qqds", 33885},
    {"qdc", 33004},   {"qto", 42968},   {"qpc", 42700},   {"qste", 33887},  {"qstm", 33887},
    {"qrec", 42849},  {"qafr", 42850},
    {" ", 0},
};

class CQuickCommandFilter : public QObject {
public:
    // The frame is the parent, so it deletes the filter, and Qt then drops the filter from the
    // application by itself.
    explicit CQuickCommandFilter(CMainFrame* pFrame) : QObject(pFrame), m_pFrame(pFrame) {}

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        if (pEvent->type() != QEvent::KeyPress || m_pFrame == nullptr)
            return false;
        // Once per key: where the key is first delivered (the focus widget, else the
        // active window), and only inside the frame's window.
        QWidget* pTarget = QApplication::focusWidget();
        if (pTarget == nullptr)
            pTarget = QApplication::activeWindow();
        // Qt offers an ignored key to the parent widgets in turn, and an application filter sees
        // each offer. Without this test one "q" could be counted several times.
        if (pWatched != pTarget || pTarget == nullptr || pTarget->window() != m_pFrame)
            return false;
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        // Shift is left out of the mask, so a capital "Q" still reaches the frame and gets its
        // message, while Ctrl, Alt and Meta combinations pass by untouched.
        const Qt::KeyboardModifiers mods =
            pKey->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const QString text = pKey->text();
        // Just printable ASCII goes on, which keeps Backspace and Enter out of the buffer and lets
        // the cast to char lose nothing.
        if (mods != Qt::NoModifier || text.size() != 1 || text[0].unicode() < 0x20 ||
            text[0].unicode() > 0x7E)
            return false;
        return m_pFrame->OnQuickCommandChar(static_cast<char>(text[0].unicode()), pTarget) !=
               FALSE;
    }

private:
    QPointer<CMainFrame> m_pFrame;
};

} // namespace

const CQuickCommand* GetQuickCommands() {
    return kQuickCommands;
}

int GetQuickCommandCount() {
    // The closing pair with command 0 is not counted.
    return static_cast<int>(sizeof kQuickCommands / sizeof kQuickCommands[0]) - 1;
}

bool TakesTypedText(const QWidget* pWidget) {
    // The focus can sit on an inner widget of an editor, so the parents are asked too. A null
    // widget gives false.
    for (const QWidget* w = pWidget; w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) != nullptr ||
            qobject_cast<const QTextEdit*>(w) != nullptr ||
            qobject_cast<const QPlainTextEdit*>(w) != nullptr ||
            qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
            w->property("takesTypedText").toBool())
            return true;
    }
    return false;
}

void InstallQuickCommandFilter(CMainFrame* pFrame) {
    qApp->installEventFilter(new CQuickCommandFilter(pFrame));
}

// ---- The frame's typing

const CQuickCommand* CMainFrame::GetQuickCommandTable() const {
    return GetQuickCommands();
}

void CMainFrame::ShowTypedText() {
    if (CCustomStatusBar* pBar = GetStatusBar())
        pBar->SetPaneTextById(m_typedText);
}

void CMainFrame::StartQuickCommand() {
    m_typedText = "q";
    ShowTypedText();
}

void CMainFrame::CancelQuickCommand() {
    m_typedText.clear();
    ShowTypedText();
}

void CMainFrame::ClearTypedText() {
    m_typedText.clear();
    ShowTypedText();
}

BOOL CMainFrame::IsTypingQuickCommand() const {
    // AppendTypedChar can put other typing in the same buffer; a leading "q" is what marks a quick
    // command.
    return !m_typedText.empty() && m_typedText[0] == 'q' ? TRUE : FALSE;
}

const std::string& CMainFrame::AppendTypedChar(UINT nChar) {
    // 8 is Backspace: it removes the last character and does nothing on an empty buffer.
    if (nChar == 8) {
        if (!m_typedText.empty())
            m_typedText.pop_back();
    } else {
        m_typedText.push_back(static_cast<char>(nChar));
    }
    ShowTypedText();
    return m_typedText;
}

// Adds the character and looks the whole buffer up. From "q", an "f" gives "qf", which begins
// "qfn", so TRUE; an "n" then completes "qfn" and posts 42814. On FALSE the rejected character is
// still in the buffer and the pane is not refreshed, so the caller must clear or restart the
// typing.
BOOL CMainFrame::AddQuickCommandChar(char c) {
    m_typedText.push_back(c);
    const CQuickCommand* pTable = GetQuickCommandTable();
    if (pTable == nullptr || pTable[0].nID == 0)
        return FALSE;
    bool bPrefix = false;
    for (const CQuickCommand* p = pTable; p->nID != 0; ++p) {
        const std::string name = p->name;
        // An equal name wins at once, even when a longer name starts the same way. The scan
        // therefore goes on after a prefix is found, since the equal name may stand further down.
        if (m_typedText == name) {
            const UINT nID = p->nID;
            // The buffer is emptied before posting, so the command starts with no typing pending.
            m_typedText.clear();
            ShowTypedText();
            if (m_postQuickCommand)
                m_postQuickCommand(nID);
            else
                GetRouter().Post(nID);
            return TRUE;
        }
        if (!bPrefix && name.size() > m_typedText.size() && name.starts_with(m_typedText))
            bPrefix = true;
    }
    if (!bPrefix)
        return FALSE;
    ShowTypedText();
    return TRUE;
}

// TRUE means the character was used up and the focus widget must not see it. The text field and
// in-place editing tests come first, so that a "q" in ordinary text stays text.
BOOL CMainFrame::OnQuickCommandChar(char c, QWidget* pFocus) {
    if (TakesTypedText(pFocus))
        return FALSE;
    if (m_isEditingTextInPlace && m_isEditingTextInPlace())
        return FALSE;
    if (c == 'Q') {
        if (CTunewrightApp* pApp = GetTheApp())
            pApp->MessageBox(kQuickCommandShiftMessage, MB_OK | MB_ICONINFORMATION);
        return FALSE;
    }
    if (IsTypingQuickCommand()) {
        if (AddQuickCommandChar(c))
            return TRUE;
        // A "q" that fits no name starts afresh: "qf" then "q" leaves "q". After a lone "q" it
        // doesn't restart, because "qq" begins "qqds".
        if (c == 'q') {
            StartQuickCommand();
            return TRUE;
        }
        ClearTypedText();
        return FALSE;
    }
    if (c == 'q') {
        StartQuickCommand();
        return TRUE;
    }
    return FALSE;
}
