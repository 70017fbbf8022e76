// The bank value editor, the patches grid and Staff Setup for one staff, offscreen.
#include "tests/app/shell/AppTestEnv.h"
#include "SongBytes.h"

#include "app/dialogs/NewSongWizard.h"
#include "app/dialogs/OneTrackSetupDlg.h"
#include "app/dialogs/PatchesCtl.h"
#include "app/dialogs/ViewDialogHooks.h"
#include "app/midisetup/MidiDeviceConfigWnd.h"
#include "app/midisetup/BankPropertiesDlg.h"
#include "app/midisetup/BankValueEditor.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/services/MidiNoteIndicator.h"
#include "app/view/QLView.h"
#include "engine/midi/MidiMessages.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/config/Bank.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Wnd.h"
#include "tests/common/BuildFolders.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A dialog with the bank value editor and nothing else.
class BankDialog : public CDialog, public CMIMidiBankValueEditor {
public:
    BankDialog() : CDialog(194) {
        // The dialog and the editor are two bases of one object, so the owner given to the editor
        // is this same dialog.
        m_pOwner = this;
        auto* pLayout = new QVBoxLayout(this);
        pLayout->addWidget(CreateBankControls(this, false));
    }
    // Routes the dialog's data exchange into the editor. That is what lets UpdateData(TRUE) check
    // the edits and read them into m_nBankValue, and UpdateData(FALSE) write the value back into
    // them.
    void DoDataExchange(CDataExchange& dx) override { CMIMidiBankValueEditor::DoDataExchange(dx); }
    // The id must belong to a line edit, because the result of the cast is used unchecked; the
    // same holds for Set.
    QString Text(int nId) { return qobject_cast<QLineEdit*>(GetDlgItem(nId))->text(); }
    void Set(int nId, const char* text) { qobject_cast<QLineEdit*>(GetDlgItem(nId))->setText(text); }
};

class SetupFixture : public QV::test::SongFixture {
public:
    SetupFixture() {
        AppTestEnv::Get();
        // The hook takes each warning text and answers IDOK, so a refused value is recorded for
        // the test to compare. It holds this fixture's address.
        CDialog::s_warningHook = [this](const std::string& text) {
            messages.push_back(text);
            return IDOK;
        };
    }
    // The hook is static and outlives the fixture, so it must be cleared here or a later warning
    // would write into a destroyed vector.
    ~SetupFixture() override { CDialog::s_warningHook = nullptr; }
    // Gives an empty string when nothing was recorded, so comparing the result with "" also checks
    // that no warning came.
    std::string Last() const { return messages.empty() ? std::string() : messages.back(); }
    std::vector<std::string> messages;
};

using BankEditorTest = SetupFixture;
using OneStaffSetupTest = SetupFixture;

TEST_F(BankEditorTest, TheValueFormsOfTheMethods) {
    BankDialog dialog;
    dialog.show();
    // Normal: Ctrl 0 and Ctrl 32.
    dialog.SetBankValue(300, TRUE);
    // 300 = 2 * 128 + 44: the quotient goes to Ctrl 0 and the remainder to Ctrl 32.
    EXPECT_EQ(dialog.Text(CMIMidiBankValueEditor::IDC_CTRL0), "2");
    EXPECT_EQ(dialog.Text(CMIMidiBankValueEditor::IDC_CTRL32), "44");
    EXPECT_TRUE(dialog.GetDlgItem(CMIMidiBankValueEditor::IDC_CTRL0)->isVisible());
    EXPECT_FALSE(dialog.GetDlgItem(CMIMidiBankValueEditor::IDC_NUMBER)->isVisible());
    dialog.Set(CMIMidiBankValueEditor::IDC_CTRL0, "1");
    dialog.Set(CMIMidiBankValueEditor::IDC_CTRL32, "5");
    // The way back: 1 * 128 + 5 = 133.
    ASSERT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_EQ(dialog.m_nBankValue, 133);
    dialog.Set(CMIMidiBankValueEditor::IDC_CTRL0, "128");
    EXPECT_FALSE(dialog.UpdateData(TRUE));
    EXPECT_EQ(Last(), "Please enter an integer between 0 and 127.");
    // Ctrl 32 still holds 5 here. The exchange succeeds but the stored value stays 133; an empty
    // edit is not read as 0, which would have made it 5.
    dialog.Set(CMIMidiBankValueEditor::IDC_CTRL0, "");
    EXPECT_TRUE(dialog.UpdateData(TRUE)) << "an empty edit is not an error";
    EXPECT_EQ(dialog.m_nBankValue, 133);

    // "Ctl 0": the old value modulo 128 in the single edit, nothing else converted.
    dialog.SetBankSelectMethod(CMIMidiBankValueEditor::kControl0, TRUE);
    dialog.UpdateData(FALSE);
    // 133 - 128 = 5. The two forms also swap places: the single edit is shown and the Ctrl 0 edit
    // is hidden.
    EXPECT_EQ(dialog.Text(CMIMidiBankValueEditor::IDC_NUMBER), "5");
    EXPECT_TRUE(dialog.GetDlgItem(CMIMidiBankValueEditor::IDC_NUMBER)->isVisible());
    EXPECT_FALSE(dialog.GetDlgItem(CMIMidiBankValueEditor::IDC_CTRL0)->isVisible());
    // Patch numbers 100 to 127; "None" 0 to 16383.
    const struct {
        int method;
        int nId;
        const char* text;
        bool ok;
        const char* message;
    } cases[] = {
        {CMIMidiBankValueEditor::kPatch, CMIMidiBankValueEditor::IDC_PATCH, "99", false,
         "Please enter an integer between 100 and 127."},
        {CMIMidiBankValueEditor::kPatch, CMIMidiBankValueEditor::IDC_PATCH, "127", true, ""},
        {CMIMidiBankValueEditor::kNone, CMIMidiBankValueEditor::IDC_NUMBER, "16383", true, ""},
        {CMIMidiBankValueEditor::kNone, CMIMidiBankValueEditor::IDC_NUMBER, "16384", false,
         "Please enter an integer between 0 and 16383."},
        {CMIMidiBankValueEditor::kControl32, CMIMidiBankValueEditor::IDC_NUMBER, "127", true, ""},
    };
    // All rows run on the same dialog, so each one starts from the method and value the row before
    // it left.
    for (const auto& c : cases) {
        dialog.SetBankSelectMethod(c.method, TRUE);
        dialog.Set(c.nId, c.text);
        // Without this, an accepted row would find the message of an earlier refused row in
        // Last().
        messages.clear();
        EXPECT_EQ(dialog.UpdateData(TRUE) != FALSE, c.ok) << c.method << " " << c.text;
        EXPECT_EQ(Last(), c.message);
        // In these single-edit forms the typed number is the bank value itself, with no factor of
        // 128: 16383 is stored as 16383. After a refused row the value is not checked.
        if (c.ok) {
            EXPECT_EQ(dialog.m_nBankValue, std::stoi(c.text));
        }
    }
}

TEST_F(BankEditorTest, BankPropertiesRefusesOnlyTheSameName) {
    QV::CListMidiDevice devices;
    // The device and its banks get their list as the first constructor argument, and the test
    // neither adds them to it separately nor deletes them.
    auto* pDevice = new QV::CMidiDevice(&devices, "Module", FALSE, nullptr);
    ASSERT_NE(pDevice->GetBanks(), nullptr);
    auto* pGeneral = new QV::CMidiBank(pDevice->GetBanks(), 0, "General MIDI");
    new QV::CMidiBank(pDevice->GetBanks(), 300, "Strings");
    {
        // A null bank makes this the dialog for a new bank; the second dialog below is given an
        // existing one.
        CBankPropertiesDlg add(pDevice, nullptr, CMIMidiBankValueEditor::kNormal);
        add.show();
        EXPECT_EQ(add.windowTitle(), "Add Bank");
        // Accepting without typing anything is refused, so the name the dialog starts with is one
        // the device already has. The refusal must also leave the dialog open, which lets the same
        // dialog go on with another name.
        add.accept();
        EXPECT_EQ(Last(), "The device already has a bank with this name.");
        EXPECT_TRUE(add.isVisible());
        // "General" is the beginning of the existing "General MIDI", so a comparison of prefixes
        // would wrongly refuse it.
        qobject_cast<QLineEdit*>(add.GetDlgItem(CBankPropertiesDlg::IDC_BANK_NAME))->setText("General");
        messages.clear();
        add.accept();
        EXPECT_TRUE(messages.empty()) << "a name that only begins like another is accepted";
        EXPECT_EQ(add.result(), QDialog::Accepted);
    }
    // Here the bank being edited is itself in the device's list, so the search for an equal name
    // has to pass over it; otherwise OK without a change would be refused.
    CBankPropertiesDlg edit(pDevice, pGeneral, CMIMidiBankValueEditor::kNormal);
    edit.show();
    EXPECT_EQ(edit.m_bDefault, TRUE) << "the first bank is the default";
    messages.clear();
    edit.accept();
    EXPECT_TRUE(messages.empty()) << "its own name";
    EXPECT_EQ(edit.result(), QDialog::Accepted);
}

TEST(PatchesGridTest, CellsOfProgramsAndTheSmallestWindow) {
    // Twenty rows: 7 pairs; program 0 at row 1 column 2, 127 at row 8 column 14.
    EXPECT_EQ(dialogs::PatchPairsForRows(20), 7);
    int nRow = 0;
    int nCol = 0;
    dialogs::PatchCellOfProgram(0, 20, nRow, nCol);
    // Program rows count from 1, and each pair takes two columns, the number and then the name. So
    // program 0 has its name in column 2, not 1.
    EXPECT_EQ(nRow, 1);
    EXPECT_EQ(nCol, 2);
    dialogs::PatchCellOfProgram(127, 20, nRow, nCol);
    // 127 / 20 = 6 with remainder 7: row 7 + 1 = 8, and the name column of the seventh pair is 2 *
    // 7 = 14.
    EXPECT_EQ(nRow, 8);
    EXPECT_EQ(nCol, 14);
    EXPECT_EQ(dialogs::PatchProgramOfCell(8, 14, 20), 127);
    // The seven pairs have 140 cells for 128 programs. The cells left over give 128, one past the
    // last valid program, so a caller must test for it. Row 20 of the last pair would be 139 by
    // plain counting and gives 128 too.
    EXPECT_EQ(dialogs::PatchProgramOfCell(9, 14, 20), 128) << "below the last program";
    EXPECT_EQ(dialogs::PatchProgramOfCell(20, 13, 20), 128);
    EXPECT_EQ(dialogs::PatchProgramOfCell(1, 1, 20), 0) << "a number cell's program";
    // A window too small for one row still gets one (no division by zero).
    EXPECT_EQ(dialogs::PatchRowsForHeight(10, 16, 22), 1);
    // With a single row every program needs its own pair.
    EXPECT_EQ(dialogs::PatchPairsForRows(1), 128);
    EXPECT_EQ(dialogs::PatchRowsForHeight(456, 16, 22), 20);
}

TEST_F(OneStaffSetupTest, TheGridPicksProgramsAndWrapsItsKeys) {
    QV::CListMidiBank banks;
    auto* pBank = new QV::CMidiBank(&banks, 0, "General MIDI");
    pBank->FillGeneralMidi();
    CPatchesCtl grid;
    // The real number of rows depends on the style's section height, so the checks below use
    // Rows() and Pairs() instead of fixed numbers.
    grid.resize(700, 20 * grid.verticalHeader()->defaultSectionSize() + 40);
    grid.show();
    grid.Initialize(true, pBank);
    ASSERT_GE(grid.Rows(), 1);
    std::vector<int> picked;
    grid.m_onProgramSelected = [&](int nProgram) { picked.push_back(nProgram); };
    grid.SelectProgram(0);
    EXPECT_EQ(grid.GetSelectedProgram(), 0);
    EXPECT_FALSE(grid.GetProgramName(0).isEmpty());
    // A click on a number cell picks the name beside it.
    grid.SetCurrentCell(2, 3);
    EXPECT_EQ(grid.GetSelectedProgram(), grid.Rows() + 1);
    EXPECT_EQ(picked.back(), grid.Rows() + 1);
    // Up from the first row of the first pair: the last row of the last pair.
    grid.SelectProgram(0);
    QTest::keyClick(&grid, Qt::Key_Up);
    int nRow = 0;
    int nCol = 0;
    ASSERT_TRUE(grid.GetCurrentCell(nRow, nCol));
    // The keys wrap over cells, not programs. With 20 rows and 7 pairs this is row 20, column 14,
    // a cell past program 127, and Down must still lead from it to program 0.
    EXPECT_EQ(nRow, grid.Rows());
    EXPECT_EQ(nCol, 2 * grid.Pairs());
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.GetSelectedProgram(), 0) << "down from the last row of the last pair";
    // Typed initials: the next name with that letter.
    const QChar initial = grid.GetProgramName(0).front();
    int nNext = -1;
    // Works out the expected answer independently: the first program after 0 whose name starts
    // with the same letter. It relies on all the names it visits being non-empty, since front()
    // needs a character.
    for (int p = 1; p < 128 && nNext < 0; ++p)
        if (grid.GetProgramName(p).front() == initial)
            nNext = p;
    grid.keyboardSearch(QString(initial));
    // The search starts after the current program. If no other name has the letter, the selection
    // stays on 0.
    EXPECT_EQ(grid.GetSelectedProgram(), nNext < 0 ? 0 : nNext);
    EXPECT_TRUE(grid.grab().save((QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/patches_grid.png"))));
}

TEST_F(OneStaffSetupTest, TheGridInEditModeWritesTheNamesBack) {
    QV::CListMidiBank banks;
    auto* pBank = new QV::CMidiBank(&banks, 0, "Mine");
    new QV::CMidiProgram(pBank->GetPrograms(), 0, "Organ");
    new QV::CMidiProgram(pBank->GetPrograms(), 5, "Harp");
    CPatchesCtl grid;
    grid.resize(600, 300);
    grid.show();
    grid.Initialize(false, pBank);
    EXPECT_EQ(grid.GetProgramName(5), "Harp");
    // A program the bank does not have appears as an empty name.
    EXPECT_TRUE(grid.GetProgramName(6).isEmpty());
    // One edit for each case of writing back: an existing program loses its name, another is
    // renamed, and program 9, which the bank lacked, gets its first name.
    grid.SetProgramName(0, "");
    grid.SetProgramName(5, "Concert Harp");
    grid.SetProgramName(9, "Bells");
    grid.StoreIntoBank(pBank);
    EXPECT_EQ(pBank->FindProgram(0), nullptr) << "an empty name deletes the program";
    ASSERT_NE(pBank->FindProgram(5), nullptr);
    EXPECT_EQ(pBank->FindProgram(5)->GetName(), "Concert Harp");
    ASSERT_NE(pBank->FindProgram(9), nullptr);
    EXPECT_EQ(pBank->FindProgram(9)->GetName(), "Bells");
}

TEST_F(OneStaffSetupTest, OkWritesTheStaffAndCancelGivesTheSongBack) {
    song->EnableUndo(TRUE);
    track->SetChannel(nullptr, 4);
    // Taken after the channel is set, so Cancel and the later Undo must both come back to a song
    // with channel 4.
    const QV::test::Bytes before = Current();
    const size_t nTransactions = static_cast<size_t>(undo.GetTransactionCount());
    // Cancel after changes in the controls: the song as it was, and no new history.
    g_runOneStaffSetup = [](COneTrackSetupDlg& dialog) {
        dialog.show();
        qobject_cast<QLineEdit*>(dialog.GetDlgItem(COneTrackSetupDlg::IDC_NAME))->setText("Alto");
        QComboBox* channel = dialog.ChannelCombo();
        channel->setCurrentIndex(channel->findText("9"));
        // Qt emits activated for a choice by the user but not for setCurrentIndex, so the test has
        // to emit it by hand.
        emit channel->activated(channel->currentIndex());
        qobject_cast<QLineEdit*>(dialog.GetDlgItem(COneTrackSetupDlg::IDC_VOLUME))->setText("50");
        dialog.reject();
        return IDCANCEL;
    };
    EXPECT_EQ(RunOneStaffSetup(song.get(), track, nullptr, nullptr), IDCANCEL);
    EXPECT_TRUE(QV::test::SameBytes(before, Current()));
    EXPECT_EQ(static_cast<size_t>(undo.GetTransactionCount()), nTransactions);

    // OK: the name, the channel and the volume go to the track in one command.
    g_runOneStaffSetup = [](COneTrackSetupDlg& dialog) {
        dialog.show();
        // These starting values also show that the cancelled run left nothing behind. The list
        // counts channels from 1, so the track's channel 4 appears as "5".
        EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.GetDlgItem(COneTrackSetupDlg::IDC_NAME))->text(),
                  "Flute");
        EXPECT_EQ(dialog.ChannelCombo()->currentText(), "5");
        EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.GetDlgItem(COneTrackSetupDlg::IDC_VOLUME))->text(),
                  "96");
        EXPECT_FALSE(dialog.DrumGroup()->isVisible()) << "no drum section for a plain staff";
        qobject_cast<QLineEdit*>(dialog.GetDlgItem(COneTrackSetupDlg::IDC_NAME))->setText("Alto");
        QComboBox* channel = dialog.ChannelCombo();
        channel->setCurrentIndex(channel->findText("9"));
        emit channel->activated(channel->currentIndex());
        auto* volume = qobject_cast<QLineEdit*>(dialog.GetDlgItem(COneTrackSetupDlg::IDC_VOLUME));
        volume->setText("128");
        // The refused OK must leave the dialog open and usable, because the corrected volume is
        // then entered in the same one.
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << "128 is refused";
        volume->setText("50");
        EXPECT_TRUE(dialog.grab().save((QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/one_staff_setup.png"))));
        dialog.accept();
        return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    EXPECT_EQ(RunOneStaffSetup(song.get(), track, nullptr, nullptr), IDOK);
    // The hook is global and would otherwise run for the next test that opens the dialog.
    g_runOneStaffSetup = nullptr;
    // Exactly one message in the whole test: neither the cancelled run nor the second OK gave a
    // warning.
    EXPECT_EQ(messages, std::vector<std::string>{"Please enter an integer between 0 and 127."});
    EXPECT_EQ(track->GetName(), "Alto");
    // "9" in the list is channel 8 in the track, which counts from 0.
    EXPECT_EQ(track->GetChannel(), 8);
    EXPECT_EQ(track->GetInitialVolume(nullptr, nullptr), 50);
    char description[128] = {};
    undo.GetUndoDescription(description, sizeof description);
    // The description carries the name the staff had before the command, not the new "Alto".
    EXPECT_STREQ(description, "Staff Setup (Flute)");
    // A single Undo has to bring back name, channel and volume together, which shows they were
    // written as one step.
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(QV::test::SameBytes(before, Current()));
}

// A change of the device configuration (or of the muting), passed on by the view, sends
// the staff's bank and program to its device again on its channel.
TEST_F(OneStaffSetupTest, AConfigurationChangeSendsTheSoundAgain) {
    struct Sent {
        QV::CMidiDevice* pDevice;
        int nChannel, nBank, nProgram;
    };
    std::vector<Sent> sent;
    // The hook records each sound the dialog sends. It refers to the local vector, so it must be
    // reset before the test returns.
    COneTrackSetupDlg::s_audition = [&sent](QV::CMidiDevice* pDevice, int nChannel, int nBank,
                                            int nProgram) {
        sent.push_back({pDevice, nChannel, nBank, nProgram});
    };
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    QV::CMidiDeviceConfigManager* pManager =
        pSystem != nullptr ? pSystem->GetConfigManager() : nullptr;
    ASSERT_NE(pManager, nullptr);
    track->AssignDevice(pManager->GetCurrentConfig(), false);
    track->SetChannel(nullptr, 3);
    g_runOneStaffSetup = [&sent](COneTrackSetupDlg& dialog) {
        dialog.show();
        // ASSERT macros return without a value and cannot be used in a function that returns an
        // int, hence the failure added by hand and the explicit return.
        if (dialog.CurrentDevice() == nullptr) {
            ADD_FAILURE() << "the test needs a device";
            return IDCANCEL;
        }
        // Drops whatever was sent while the dialog opened, so that the count below covers just the
        // message posted next.
        sent.clear();
        EXPECT_TRUE(::PostMessage(static_cast<HWND>(dialog.GetIndicatorWindow()),
                                  0x46D /* the configuration changed */, 0, 0));
        // A posted message is handled when events are processed, so the loop has to pump them. The
        // limit turns a missing reply into a failed check instead of a hang.
        for (int i = 0; i < 200 && sent.empty(); ++i)
            QApplication::processEvents();
        EXPECT_EQ(sent.size(), 1u);
        if (!sent.empty()) {
            EXPECT_EQ(sent[0].pDevice, dialog.CurrentDevice());
            EXPECT_EQ(sent[0].nChannel, 3);
            EXPECT_EQ(sent[0].nProgram, dialog.m_nProgram);
        }
        dialog.reject();
        return IDCANCEL;
    };
    EXPECT_EQ(RunOneStaffSetup(song.get(), track, nullptr, nullptr), IDCANCEL);
    g_runOneStaffSetup = nullptr;
    COneTrackSetupDlg::s_audition = nullptr;
}

// In the program: a change of the device configuration reaches every window below the main
// frame; the score view passes it on to the staff setup dialog it has open, which sends its
// sound again. Closed, the dialog is forgotten.
TEST(ViewStaffSetupTest, AConfigurationChangeReachesTheOpenStaffSetupThroughTheView) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    InstallNewSongWizard();
    InstallViewDialogs();
    // Held true just around File New, which must still produce a song with an active score view,
    // as checked below.
    NewSongWizardSuspended() = true;
    ASSERT_TRUE(env.Frame().GetRouter().Execute(ID_FILE_NEW));
    NewSongWizardSuspended() = false;
    SetNewSongWizard(nullptr);
    QCoreApplication::processEvents();
    auto* view = dynamic_cast<CQLView*>(env.Frame().GetActiveView());
    ASSERT_NE(view, nullptr);
    QV::CStaffDescription* staff = view->GetStaffArrangement()->GetFirstVisibleStaff(true);
    ASSERT_NE(staff, nullptr);
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    ASSERT_TRUE(pSystem != nullptr && pSystem->GetConfigManager() != nullptr);
    // Must come before the dialog opens, which needs a current device for the check inside the
    // hook to pass.
    staff->GetTrack()->AssignDevice(pSystem->GetConfigManager()->GetCurrentConfig(), false);
    int nSent = 0;
    COneTrackSetupDlg::s_audition = [&nSent](QV::CMidiDevice*, int, int, int) { ++nSent; };
    // Proves that the hook ran; without it the test could pass with none of the checks inside the
    // hook carried out.
    bool bAsked = false;
    g_runOneStaffSetup = [&](COneTrackSetupDlg& dialog) {
        bAsked = true;
        dialog.show();
        EXPECT_TRUE(view->GetOpenStaffSetup() == static_cast<HWND>(dialog.GetIndicatorWindow()));
        EXPECT_TRUE(view->IsStaffSetupRunning());
        if (dialog.CurrentDevice() == nullptr) {
            ADD_FAILURE() << "the new song's staff has no device";
            return IDCANCEL;
        }
        nSent = 0;
        SendMidiConfigChangedBelowFrame();
        // Ends at the first sound or after 200 rounds, since the change may reach the dialog
        // through queued events.
        for (int i = 0; i < 200 && nSent == 0; ++i)
            QApplication::processEvents();
        EXPECT_EQ(nSent, 1);
        dialog.reject();
        return IDCANCEL;
    };
    // False because the hook cancelled the dialog.
    EXPECT_FALSE(view->SetupOneStaff(staff->GetTrack(), nullptr));
    g_runOneStaffSetup = nullptr;
    COneTrackSetupDlg::s_audition = nullptr;
    EXPECT_TRUE(bAsked);
    EXPECT_TRUE(view->GetOpenStaffSetup() == nullptr);
    EXPECT_FALSE(view->IsStaffSetupRunning());
    env.CloseAll();
    // The environment is shared between tests, so its collected messages must not be left for the
    // next one.
    env.m_messages.clear();
}

// A key struck on the MIDI keyboard picks the single drum instrument of a one-line staff
// of one drum; a released key, a note-on of velocity 0, or a staff of several drum pitches
// leave it. The dialog takes the notes from its initialisation until it goes.
TEST_F(OneStaffSetupTest, AKeyStruckOnTheKeyboardPicksTheSingleDrum) {
    // Each case starts from pitch 38, so an expected pitch of 38 means that the key was ignored.
    struct Case {
        const char* what;
        bool bSeveralPitches;
        // A packed MIDI short message: status in the lowest byte, then the key, then the velocity.
        // 0x00642D99 is a note-on (0x9_) for key 0x2D = 45 with velocity 100; status 0x89 is a
        // note-off.
        DWORD dwMessage;
        int nPitch;
    } const cases[] = {
        {"struck", false, 0x00642D99, 45},
        {"struck on another channel", false, 0x00503090, 48},
        {"released", false, 0x00402D89, 38},
        {"velocity 0", false, 0x00002D99, 38},
        {"several drum pitches", true, 0x00642D99, 38},
    };
    song->EnableUndo(TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the pitch back to 38 in every round, so that a drum picked by one case cannot carry
        // over into the next. The snapshot follows it for the same reason.
        track->SetPercussionOptions(nullptr, true, 1, c.bSeveralPitches, 38);
        const QV::test::Bytes before = Current();
        // Kept for its address alone: after the run it is compared with the listeners, not
        // dereferenced, as the dialog is gone by then.
        COneTrackSetupDlg* pOpen = nullptr;
        g_runOneStaffSetup = [&](COneTrackSetupDlg& dialog) {
            dialog.show();
            pOpen = &dialog;
            const std::vector<CMidiNoteOnOffIndicatorWnd*>& listeners =
                GetMidiInListeners().Listeners();
            EXPECT_NE(std::find(listeners.begin(), listeners.end(), &dialog), listeners.end());
            CWnd* pWindow = CWnd::FromHandle(static_cast<HWND>(dialog.GetIndicatorWindow()));
            EXPECT_NE(nullptr, pWindow);
            // SendMessage returns after the window has handled the note, so the combo can be
            // checked at once, without pumping events as for a posted message.
            if (pWindow != nullptr)
                pWindow->SendMessage(QV::WM_MIDI_INPUT_NOTE, 0, static_cast<LPARAM>(c.dwMessage));
            EXPECT_EQ(c.nPitch, dialog.SingleDrumCombo()->currentData().toInt());
            dialog.accept();
            return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        };
        EXPECT_EQ(IDOK, RunOneStaffSetup(song.get(), track, nullptr, nullptr));
        g_runOneStaffSetup = nullptr;
        const std::vector<CMidiNoteOnOffIndicatorWnd*>& listeners = GetMidiInListeners().Listeners();
        // The dialog must have left the list by now; a pointer still in it would receive notes for
        // a destroyed window.
        EXPECT_EQ(std::find(listeners.begin(), listeners.end(), pOpen), listeners.end());
        EXPECT_EQ(c.nPitch, track->GetDisplayPitch());
        // Undo is tried just where the pitch changed. The cases that stay at 38 have no new drum
        // to take back.
        if (c.nPitch != 38) {
            ASSERT_TRUE(undo.Undo());
            EXPECT_TRUE(QV::test::SameBytes(before, Current()));
        }
    }
}

} // namespace
