/*
 * Runs dialogs whose controls are found by number and whose values pass between members and
 * controls. UpdateData builds a CDataExchange with the direction and calls DoDataExchange; each
 * exchange method finds its control through PrepareCtrl and copies one way. A failed check goes to
 * Fail, which warns, sets the focus and throws; UpdateData catches that and answers FALSE. The
 * first exec or show runs OnInitDialog, which loads the controls, and OnOK closes the dialog only
 * when saving succeeded.
 */
#include "platform/ui/Dialog.h"

#include "platform/ui/ModelText.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/WinApp.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QCheckBox>
#include <QString>
#include <QTextEdit>

#include <cctype>
#include <climits>
#include <stdexcept>

namespace {

// Ends a data exchange whose check failed; never leaves UpdateData.
struct DataExchangeFailed {};

QString IdName(int nID) {
    return QString::number(nID);
}

// The framework's reading of a number: blanks, an optional sign, digits, blanks, nothing
// else; a value beyond the int's range does not read either.
bool ReadInteger(const std::string& text, int& value) {
    size_t i = 0;
    const size_t n = text.size();
    // The cast is needed because isspace is undefined for negative char values, which the bytes of
    // UTF-8 text can be.
    while (i < n && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    const size_t digitsFrom = i;
    long long v = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
        v = v * 10 + (text[i] - '0');
        // One more than INT_MAX is let through because the sign is applied later: 2147483648 fails
        // the last range check, -2147483648 passes it. Stopping here also keeps v from overflowing
        // on a long row of digits.
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
        ++i;
    }
    // At least one digit is needed, so empty text or a lone sign does not read.
    if (i == digitsFrom)
        return false;
    while (i < n && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i != n)
        return false;
    if (negative)
        v = -v;
    if (v > INT_MAX || v < INT_MIN)
        return false;
    value = static_cast<int>(v);
    return true;
}

QString WidgetText(QWidget* w) {
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(w))
        return text->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(w))
        return rich->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    return w->windowTitle();
}

// An editable combo box takes any text; one that is not editable only switches to an item with
// that text, and keeps its selection when there is none.
void SetWidgetText(QWidget* w, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        plain->setPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(w))
        rich->setPlainText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->setCurrentText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
}

} // namespace

std::function<int(const std::string& text)> CDialog::s_warningHook;

// ---- data exchange

CDataExchange::CDataExchange(CDialog* pDialog, BOOL bSaveAndValidate)
    : m_pDlgWnd(pDialog), m_bSaveAndValidate(bSaveAndValidate) {}

// Remembers the control for a later Fail and clears the edit mark, so the text exchanges must set
// the mark after this call, not before. The logic_error is not the exception UpdateData catches
// and passes through it.
QWidget* CDataExchange::PrepareCtrl(int nIDC) {
    QWidget* w = m_pDlgWnd->GetDlgItem(nIDC);
    if (w == nullptr)
        throw std::logic_error("dialog " + std::to_string(m_pDlgWnd->GetTemplateId()) +
                               " has no control " + std::to_string(nIDC));
    m_pLastControl = w;
    m_bLastWasEdit = false;
    return w;
}

void CDataExchange::Fail(const std::string& text) {
    m_pDlgWnd->ShowWarning(text);
    if (m_pLastControl != nullptr) {
        m_pLastControl->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(m_pLastControl); edit && m_bLastWasEdit)
            edit->selectAll();
    }
    // The throw skips the rest of DoDataExchange. Members saved before the failing check keep
    // their new values.
    throw DataExchangeFailed{};
}

void CDataExchange::Text(int nIDC, int& value) {
    QWidget* w = PrepareCtrl(nIDC);
    m_bLastWasEdit = true;
    if (!m_bSaveAndValidate) {
        SetWidgetText(w, QString::number(value));
        return;
    }
    // Read into a local, so the member keeps its old value when the text is not a number.
    int read = 0;
    if (!ReadInteger(WidgetText(w).toStdString(), read))
        Fail(kPromptInteger);
    value = read;
}

void CDataExchange::Text(int nIDC, std::string& value) {
    QWidget* w = PrepareCtrl(nIDC);
    m_bLastWasEdit = true;
    if (m_bSaveAndValidate)
        value = WidgetText(w).toStdString();
    else
        SetWidgetText(w, QString::fromStdString(value));
}

void CDataExchange::ModelText(int nIDC, std::string& value) {
    QWidget* w = PrepareCtrl(nIDC);
    m_bLastWasEdit = true;
    if (m_bSaveAndValidate)
        value = TypedName(WidgetText(w));
    else
        SetWidgetText(w, ShownName(value));
}

void CDataExchange::Check(int nIDC, BOOL& value) {
    auto* box = qobject_cast<QCheckBox*>(PrepareCtrl(nIDC));
    if (box == nullptr)
        throw std::logic_error("control " + std::to_string(nIDC) + " is not a check box");
    if (m_bSaveAndValidate) {
        const Qt::CheckState state = box->checkState();
        // Saving gives only 0, 1 or 2; a member holding 5 loads as checked and is saved back as 1.
        value = state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
    } else {
        if (value == 2 && !box->isTristate())
            box->setTristate(true);
        box->setCheckState(value == 2 ? Qt::PartiallyChecked : value ? Qt::Checked : Qt::Unchecked);
    }
}

void CDataExchange::Radio(int nIDCFirst, int& index) {
    PrepareCtrl(nIDCFirst);
    // The group: the radio buttons with consecutive ids from the first.
    int found = -1;
    // The first id that is missing or not a radio button ends the group, so the ids must have no
    // gaps. With buttons 10, 11 and 12 and the last one checked, saving gives 2.
    for (int i = 0;; ++i) {
        auto* radio = qobject_cast<QRadioButton*>(m_pDlgWnd->GetDlgItem(nIDCFirst + i));
        if (radio == nullptr)
            break;
        if (m_bSaveAndValidate) {
            if (radio->isChecked() && found < 0)
                found = i;
        } else {
            // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is
            // lifted for the change. This lets an index of -1 clear them all.
            const bool wasExclusive = radio->autoExclusive();
            radio->setAutoExclusive(false);
            radio->setChecked(i == index);
            radio->setAutoExclusive(wasExclusive);
        }
    }
    if (m_bSaveAndValidate)
        index = found;
}

void CDataExchange::CBIndex(int nIDC, int& index) {
    auto* combo = qobject_cast<QComboBox*>(PrepareCtrl(nIDC));
    if (combo == nullptr)
        throw std::logic_error("control " + std::to_string(nIDC) + " is not a combo box");
    if (m_bSaveAndValidate)
        index = combo->currentIndex();
    else
        combo->setCurrentIndex(index);
}

// Call it right after the exchange of the control it checks, as Fail focuses the last one
// prepared. If the value comes from a member just saved, that member already holds the number out
// of range.
void CDataExchange::MinMaxInt(int value, int min, int max) {
    if (!m_bSaveAndValidate || (value >= min && value <= max))
        return;
    QString text = QString::fromLatin1(kPromptIntegerRange).arg(min).arg(max);
    Fail(text.toStdString());
}

// ---- the dialog

CDialog::CDialog(UINT nIDTemplate, QWidget* pParent) : QDialog(pParent), m_nIDHelp(nIDTemplate) {}

CDialog::~CDialog() = default;

QWidget* CDialog::GetDlgItem(int nID) const {
    // The search goes through all descendants, so a control inside a group box is found too.
    return findChild<QWidget*>(IdName(nID));
}

void CDialog::SetControlId(QWidget* pControl, int nID) {
    pControl->setObjectName(IdName(nID));
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(dx);
    } catch (const DataExchangeFailed&) {
        return FALSE;
    }
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange&) {}

BOOL CDialog::OnInitDialog() {
    // An override must reach this base method: while the flag is unset, exec and then showEvent
    // would each initialise the dialog. The flag is not cleared again, so a second exec does not
    // reload the controls.
    m_bInitialised = true;
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(QDialog::Rejected);
}

void CDialog::EndDialog(int nResult) {
    // Calls done because accept and reject are overridden to run OnOK and OnCancel, which end here
    // and would recurse.
    done(nResult);
}

int CDialog::DoModal() {
    // A dialog closed by the window manager or Escape answers Cancel.
    return exec() == IDOK ? IDOK : IDCANCEL;
}

int CDialog::exec() {
    if (!m_bInitialised)
        OnInitDialog();
    return QDialog::exec();
}

// Buttons connected to Qt's accept thus go through the saving and checks of OnOK, just as Escape,
// through reject, reaches OnCancel.
void CDialog::accept() {
    OnOK();
}

void CDialog::reject() {
    OnCancel();
}

BOOL CDialog::OnHelpInfo() {
    return FALSE;
}

void CDialog::showEvent(QShowEvent* pEvent) {
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(pEvent);
}

void CDialog::keyPressEvent(QKeyEvent* pEvent) {
    if (pEvent->key() == Qt::Key_F1 && pEvent->modifiers() == Qt::NoModifier) {
        OnHelpInfo();
        // Accepted whatever OnHelpInfo answers, so a plain F1 does not travel on to a parent
        // widget. F1 with a modifier takes Qt's usual path.
        pEvent->accept();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

int CDialog::ShowWarning(const std::string& text) {
    if (s_warningHook)
        return s_warningHook(text);
    if (CWinApp* app = CWinApp::Current())
        return app->MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    QMessageBox::warning(nullptr, QStringLiteral("Quillora"), QString::fromStdString(text));
    return IDOK;
}
