// The dialog base's data exchange: numbers read as the framework reads them, its two
// prompts, a failed check that keeps the member and the dialog, and F1.
#include "UiTestApp.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/UiTypes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// sendEvent delivers the key before it returns, so the effect can be checked on the next line, and
// the widget does not need the focus. A line edit inserts the text, not the key code.
void PressKey(QWidget* w, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

// A dialog with one control of each exchanged kind. The ids given in the constructor are what
// DoDataExchange uses to find the controls, so the two must agree; the controls are children of
// the dialog, which deletes them.
class CNumberDialog : public CDialog {
public:
    CNumberDialog() : CDialog(7000) {
        m_pEdit = new QLineEdit(this);
        SetControlId(m_pEdit, 1000);
        m_pBox = new QCheckBox(this);
        SetControlId(m_pBox, 1001);
        for (int i = 0; i < 3; ++i) {
            m_pRadios[i] = new QRadioButton(this);
            // The buttons get the consecutive ids 1010 to 1012. The exchange names just the first,
            // and the member holds the position in the group: 2 stands for 1012.
            SetControlId(m_pRadios[i], 1010 + i);
        }
        m_pCombo = new QComboBox(this);
        m_pCombo->addItems({QStringLiteral("a"), QStringLiteral("b")});
        SetControlId(m_pCombo, 1020);
    }
    void DoDataExchange(CDataExchange& dx) override {
        // The range check must directly follow the read of its value. If either fails, the rest of
        // the function is skipped, so the order also decides which members keep their old values.
        dx.Text(1000, m_nValue);
        dx.MinMaxInt(m_nValue, m_nMin, m_nMax);
        // Never reached after a failed check above.
        dx.Check(1001, m_bBox);
        dx.Radio(1010, m_nRadio);
        dx.CBIndex(1020, m_nCombo);
    }
    BOOL OnHelpInfo() override {
        ++m_nHelp;
        return TRUE;
    }
    QLineEdit* m_pEdit;
    QCheckBox* m_pBox;
    QRadioButton* m_pRadios[3];
    QComboBox* m_pCombo;
    int m_nValue = 0, m_nMin = 1, m_nMax = 30;
    BOOL m_bBox = FALSE;
    int m_nRadio = -1, m_nCombo = -1, m_nHelp = 0;
};

// Collects the prompts and answers them with IDOK, so no box blocks the test. The hook is static
// and captures this object, so the destructor has to clear it before the object is gone.
struct Warnings {
    Warnings() {
        CDialog::s_warningHook = [this](const std::string& text) {
            shown.push_back(text);
            return IDOK;
        };
    }
    ~Warnings() { CDialog::s_warningHook = nullptr; }
    std::vector<std::string> shown;
};

} // namespace

// Text that is no integer and a number out of range get different prompts. Spaces around a number
// and a plus sign are accepted, a space inside is not. 99999999999 does not fit an int, so it
// draws the integer prompt and not the range one.
TEST(DialogDataExchange, NumbersAndRangesAsTheFrameworkChecksThem) {
    TestApp();
    struct Case {
        const char* text;
        bool saved;
        int value;           // when saved
        const char* prompt;  // when refused
    } cases[] = {
        {"12", true, 12, ""},
        {"  7  ", true, 7, ""},
        {"+30", true, 30, ""},
        {"1", true, 1, ""},
        {"0", false, 0, "Please enter an integer between 1 and 30."},
        {"31", false, 0, "Please enter an integer between 1 and 30."},
        {"-4", false, 0, "Please enter an integer between 1 and 30."},
        {"", false, 0, "Please enter an integer."},
        {"12a", false, 0, "Please enter an integer."},
        {"1 2", false, 0, "Please enter an integer."},
        {"-", false, 0, "Please enter an integer."},
        {"99999999999", false, 0, "Please enter an integer."},
    };
    for (const Case& c : cases) {
        Warnings warnings;
        CNumberDialog dialog;
        // 5 differs from the numbers that the accepted cases expect, so a member left unread
        // cannot pass for a saved one.
        dialog.m_nValue = 5;
        dialog.m_bBox = FALSE;
        dialog.m_pEdit->setText(QString::fromUtf8(c.text));
        // The control is checked while the member is FALSE. The member thus turns TRUE only if the
        // exchange got past both number checks.
        dialog.m_pBox->setChecked(true);
        EXPECT_EQ(dialog.UpdateData(TRUE) != FALSE, c.saved) << c.text;
        if (c.saved) {
            EXPECT_EQ(dialog.m_nValue, c.value) << c.text;
            EXPECT_TRUE(warnings.shown.empty()) << c.text;
            EXPECT_EQ(dialog.m_bBox, TRUE) << c.text;
        } else {
            ASSERT_EQ(warnings.shown.size(), 1u) << c.text;
            EXPECT_EQ(warnings.shown[0], c.prompt) << c.text;
            // The exchange stopped at the failed check: the box was not read.
            EXPECT_EQ(dialog.m_bBox, FALSE) << c.text;
        }
    }
}

TEST(DialogDataExchange, LoadingFillsTheControlsAndOkStaysOpenOnAFailedCheck) {
    TestApp();
    Warnings warnings;
    CNumberDialog dialog;
    dialog.m_nValue = 17;
    dialog.m_bBox = TRUE;
    dialog.m_nRadio = 2;
    dialog.m_nCombo = 1;
    // FALSE copies the members into the controls; TRUE, used further down, copies the controls
    // back into the members.
    ASSERT_TRUE(dialog.UpdateData(FALSE));
    EXPECT_EQ(dialog.m_pEdit->text(), QStringLiteral("17"));
    EXPECT_TRUE(dialog.m_pBox->isChecked());
    EXPECT_TRUE(dialog.m_pRadios[2]->isChecked());
    EXPECT_FALSE(dialog.m_pRadios[0]->isChecked());
    EXPECT_EQ(dialog.m_pCombo->currentIndex(), 1);

    // Radio buttons with the same parent exclude each other, so checking the first clears the
    // third, and the read returns 0 in place of 2.
    dialog.m_pRadios[0]->setChecked(true);
    ASSERT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_EQ(dialog.m_nRadio, 0);

    // OK with a value out of range: the prompt, and the dialog stays open.
    dialog.show();
    dialog.m_pEdit->setText(QStringLiteral("40"));
    dialog.OnOK();
    EXPECT_TRUE(dialog.isVisible());
    // One prompt in total also means that the two exchanges before it raised none.
    ASSERT_EQ(warnings.shown.size(), 1u);
    // 30 is the upper limit itself and is accepted, so OK now saves it and closes the dialog.
    dialog.m_pEdit->setText(QStringLiteral("30"));
    dialog.OnOK();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.m_nValue, 30);
}

TEST(DialogDataExchange, F1InAControlAsksTheDialogForHelp) {
    TestApp();
    CNumberDialog dialog;
    dialog.show();
    // Emptied so that the text at the end is exactly the typed letter; the default members have
    // not been loaded into the controls here.
    dialog.m_pEdit->clear();
    PressKey(dialog.m_pEdit, Qt::Key_F1);
    PressKey(dialog.m_pBox, Qt::Key_F1);
    // One request came from the line edit and one from the check box, so the key reaches the
    // dialog from either kind of control.
    EXPECT_EQ(dialog.m_nHelp, 2);
    // Other keys are the controls' own.
    PressKey(dialog.m_pEdit, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(dialog.m_nHelp, 2);
    EXPECT_EQ(dialog.m_pEdit->text(), QStringLiteral("a"));
}
