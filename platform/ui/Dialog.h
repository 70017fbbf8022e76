// The framework's dialog: a Qt dialog that knows its template id, finds its controls by
// their control ids (each control's object name is its id in decimal), and moves values
// between members and controls through data exchange.
//
// Data exchange runs DoDataExchange with a CDataExchange in one direction: loading
// (members into controls) or saving (controls into members, with the checks). A check that
// fails shows the framework's prompt, puts the focus on the control, and ends the
// exchange: UpdateData answers FALSE and the dialog stays open with its values.
#pragma once

#include "platform/core/Types.h"

#include <QDialog>

#include <functional>
#include <string>

class CDialog;
class QKeyEvent;
class QWidget;

// The prompts of the framework's checks.
inline constexpr const char* kPromptInteger = "Please enter an integer.";
inline constexpr const char* kPromptIntegerRange = "Please enter an integer between %1 and %2.";

class CDataExchange {
public:
    CDataExchange(CDialog* pDialog, BOOL bSaveAndValidate);

    // A number in an edit box: loading writes it in decimal; saving reads an optional sign
    // and digits between blanks, else the integer prompt.
    void Text(int nIDC, int& value);
    // Free text in an edit box (UTF-8).
    void Text(int nIDC, std::string& value);
    // A name of the model (Windows-1252) in an edit box or a combo box's field.
    void ModelText(int nIDC, std::string& value);
    // A check box: 0 unchecked, 1 checked, 2 indeterminate (a tri-state box).
    void Check(int nIDC, BOOL& value);
    // A group of radio buttons from the first one's id up: the index of the checked one,
    // -1 when none is.
    void Radio(int nIDCFirst, int& index);
    // A combo box's selected index, -1 for none.
    void CBIndex(int nIDC, int& index);
    // Saving only: the value of the control exchanged last must lie in [min, max], else
    // the range prompt.
    void MinMaxInt(int value, int min, int max);

    // The control with the id; a missing control is a programming error (thrown).
    QWidget* PrepareCtrl(int nIDC);
    // Shows the text as a warning, focuses the control exchanged last and ends the
    // exchange (throws; UpdateData catches it).
    [[noreturn]] void Fail(const std::string& text);

    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;

private:
    QWidget* m_pLastControl = nullptr;
    bool m_bLastWasEdit = false;
};

class CDialog : public QDialog {
public:
    explicit CDialog(UINT nIDTemplate, QWidget* pParent = nullptr);
    ~CDialog() override;

    UINT GetTemplateId() const { return m_nIDHelp; }
    // The control with the id (its object name), or null.
    QWidget* GetDlgItem(int nID) const;
    // Gives a control its id (its object name).
    static void SetControlId(QWidget* pControl, int nID);

    // Runs the data exchange: FALSE when a check failed (the message was shown).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange& dx);

    // Shown: loads the members into the controls.
    virtual BOOL OnInitDialog();
    // OK: saves and checks, then closes with IDOK; a failed check keeps the dialog open.
    virtual void OnOK();
    virtual void OnCancel();
    // Closes the dialog with the result (OK ends with IDOK, Cancel with the Qt dialog's
    // rejected code, so exec keeps Qt's answers).
    void EndDialog(int nResult);
    // Modal: IDOK or IDCANCEL.
    int DoModal();

    // F1 anywhere in the dialog: TRUE when help was shown. The base shows none.
    virtual BOOL OnHelpInfo();

    // The warnings of the checks: the hook when one is set, else the application's message
    // box when there is one, else a plain one.
    virtual int ShowWarning(const std::string& text);
    static std::function<int(const std::string& text)> s_warningHook;

    void accept() override;
    void reject() override;
    int exec() override;

protected:
    void showEvent(QShowEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

    UINT m_nIDHelp;

private:
    bool m_bInitialised = false;
};
