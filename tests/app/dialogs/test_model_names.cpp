// Names outside ASCII through the dialogs and grids that show and edit the song's and the
// MIDI setup's names: the model holds Windows-1252 bytes, the widgets show the characters,
// and a plain OK (or a name typed in) gives the model the Windows-1252 bytes of the text.
#include "tests/app/shell/AppTestEnv.h"
#include "SongBytes.h"

#include "app/dialogs/MultiTrackSetupDlg.h"
#include "app/dialogs/OneTrackSetupDlg.h"
#include "app/dialogs/PartDlgs.h"
#include "app/dialogs/PatchesCtl.h"
#include "app/dialogs/SongOptionDlgs.h"
#include "app/dialogs/TrackGridCtl.h"
#include "app/midisetup/BankPropertiesDlg.h"
#include "app/midisetup/BankValueEditor.h"
#include "app/shell/documents/QLDoc.h"
#include "app/view/QLView.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/Device.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/tracks/Track.h"

#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace {

// The names as the model holds them (Windows-1252) and as the widgets show them.
const std::string kFloete = "Fl\xF6te";
// A hex escape takes in every hex digit that follows it. These literals work because the next
// letter, r or v, is not one of a to f; a name with such a letter in that place needs its literal
// split in two.
const std::string kHoerner = "H\xF6rner";
const std::string kKlaevier = "Kl\xE4vier";
// The same letter is one byte in the model (F6) and two in UTF-8 (C3 B6). A name that missed its
// conversion in either direction therefore cannot compare equal.
const QString kShownFloete = QString::fromUtf8("Fl\xC3\xB6te");
const QString kShownHoerner = QString::fromUtf8("H\xC3\xB6rner");
const QString kShownKlaevier = QString::fromUtf8("Kl\xC3\xA4vier");

// Gives null when the id is not that of a line edit. The callers use the result directly, so they
// must pass the id of an edit field.
QLineEdit* Edit(CDialog& dialog, int nId) {
    return qobject_cast<QLineEdit*>(dialog.GetDlgItem(nId));
}

// Gives the fixture's staff the same non-ASCII text as name and abbreviation, so each test starts
// with bytes that a wrong conversion would change.
class ModelNamesTest : public QV::test::SongFixture {
public:
    ModelNamesTest() {
        AppTestEnv::Get();
        track->SetName(nullptr, kFloete);
        track->SetShortName(nullptr, kFloete);
    }
    ~ModelNamesTest() override {
        // The hooks are globals and would outlast the test. Clearing them here also covers a test
        // that an ASSERT ends early.
        g_runOneStaffSetup = nullptr;
        g_runAllStavesSetup = nullptr;
    }
};

// The name and the device go through OK untouched while the abbreviation is typed in, so both the
// round trip and the conversion of new text are covered.
TEST_F(ModelNamesTest, OneStaffSetupShowsAndKeepsTheNamesAndTheDevice) {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    QV::CMidiDeviceConfigManager* pManager =
        pSystem != nullptr ? pSystem->GetConfigManager() : nullptr;
    ASSERT_NE(pManager, nullptr);
    // The track needs a device name before the device can be looked up by it, so the first
    // assignment comes ahead of FindDeviceByName.
    track->AssignDevice(pManager->GetCurrentConfig(), false);
    QV::CMidiDevice* pDevice = pManager->FindDeviceByName(track->GetDeviceName());
    ASSERT_NE(pDevice, nullptr) << "the test needs a device";
    // The device belongs to the MIDI system's configuration and not to the song, so its name is
    // kept here to be put back at the end.
    const std::string deviceName = pDevice->m_strName;
    pDevice->m_strName = kKlaevier;
    // Assigned again after the renaming, so that the track carries the new name; the next line
    // confirms it before the dialog opens.
    track->AssignDevice(pManager->GetCurrentConfig(), false);
    ASSERT_EQ(track->GetDeviceName(), kKlaevier);
    song->EnableUndo(TRUE);
    // The hook plays the user: it has to show the dialog, close it and return the matching answer,
    // which RunOneStaffSetup passes on.
    g_runOneStaffSetup = [](COneTrackSetupDlg& dialog) {
        dialog.show();
        EXPECT_EQ(Edit(dialog, COneTrackSetupDlg::IDC_NAME)->text(), kShownFloete);
        EXPECT_EQ(dialog.DeviceCombo()->currentText(), kShownKlaevier);
        Edit(dialog, COneTrackSetupDlg::IDC_ABBREVIATION)->setText(kShownHoerner);
        dialog.accept();
        return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    EXPECT_EQ(RunOneStaffSetup(song.get(), track, nullptr, nullptr), IDOK);
    EXPECT_EQ(track->GetName(), kFloete);
    EXPECT_EQ(track->GetShortName(), kHoerner);
    EXPECT_EQ(track->GetDeviceName(), kKlaevier);
    pDevice->m_strName = deviceName;
}

TEST_F(ModelNamesTest, AllStavesSetupAndItsGridShowAndKeepTheNames) {
    QV::CTrack* horn = song->GetTrackList()->AddTrack(nullptr, true, track, false);
    horn->SetName(nullptr, "Horn");
    song->SyncStaffArrangements(nullptr);
    song->GetStaffArrangement()->UpdateTrackMuting(nullptr);
    // Undo is switched on last, when the second staff is already in the arrangement, so the
    // dialog's changes are the first ones made with it.
    song->EnableUndo(TRUE);
    g_runAllStavesSetup = [](CMultiTrackSetupDlg& dialog) {
        dialog.show();
        CTrackGridCtl* grid = dialog.Grid();
        // Staff rows count from 1: row 1 is the fixture's staff and row 2 the added horn.
        EXPECT_EQ(grid->GetValue(1, CTrackGridCtl::COL_STAFF), kShownFloete);
        EXPECT_EQ(grid->GetValue(1, CTrackGridCtl::COL_ABBR), kShownFloete);
        // A name typed into the grid's cell.
        grid->SetValue(2, CTrackGridCtl::COL_STAFF, kShownHoerner, true);
        // No cell editor is opened here, so the end of the editing is reported by hand, with the
        // same row, column and text that SetValue was given.
        grid->OnEndEditing(2, CTrackGridCtl::COL_STAFF, kShownHoerner);
        dialog.accept();
        return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    EXPECT_EQ(RunAllStavesSetup(song.get(), track, nullptr, nullptr), IDOK);
    // The first staff was shown but not edited, and OK must still leave its bytes as they were.
    EXPECT_EQ(track->GetName(), kFloete);
    EXPECT_EQ(track->GetShortName(), kFloete);
    EXPECT_EQ(horn->GetName(), kHoerner);
}

// Three places that hold a name are checked in turn: a plain string handed to a dialog, a bank
// behind a dialog, and the programs of a bank loaded into a grid and stored back.
TEST_F(ModelNamesTest, PartNameBankPropertiesAndThePatchesGridKeepTheBytes) {
    {
        CPartNameDlg dialog("Rename Part", song->GetArrangementList(), kFloete);
        dialog.show();
        EXPECT_EQ(Edit(dialog, CPartNameDlg::IDC_NAME)->text(), kShownFloete);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.m_strName, kFloete);
    }
    QV::CListMidiDevice devices;
    auto* pDevice = new QV::CMidiDevice(&devices, kKlaevier, FALSE, nullptr);
    auto* pBank = new QV::CMidiBank(pDevice->GetBanks(), 0, kHoerner);
    // Constructing the program with the bank's list is what enters it there: no other call adds
    // it, and the grid finds it under number 3 below.
    new QV::CMidiProgram(pBank->GetPrograms(), 3, kKlaevier);
    {
        CBankPropertiesDlg dialog(pDevice, pBank, CMIMidiBankValueEditor::kNormal);
        dialog.show();
        EXPECT_EQ(Edit(dialog, CBankPropertiesDlg::IDC_BANK_NAME)->text(), kShownHoerner);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The dialog's own result is read here, before it goes out of scope, and must hold the
        // model's bytes and not UTF-8.
        EXPECT_EQ(dialog.m_strName, kHoerner);
    }
    CPatchesCtl grid;
    grid.resize(600, 300);
    grid.show();
    grid.Initialize(false, pBank);
    EXPECT_EQ(grid.GetProgramName(3), kShownKlaevier);
    // Number 4 is new and typed as shown text, while number 3 stays untouched. The name set here
    // is in the grid until StoreIntoBank writes it to the bank, so the order of these two calls
    // matters.
    grid.SetProgramName(4, kShownFloete);
    grid.StoreIntoBank(pBank);
    ASSERT_NE(pBank->FindProgram(3), nullptr);
    EXPECT_EQ(pBank->FindProgram(3)->GetName(), kKlaevier);
    ASSERT_NE(pBank->FindProgram(4), nullptr);
    EXPECT_EQ(pBank->FindProgram(4)->GetName(), kFloete);
}

// Song Title and Authors on the song of an open document: OK keeps every text's bytes.
TEST(ModelNamesProgramTest, SongTitleAndAuthorsKeepsTheTexts) {
    // The dialog works on a view's score, so this test opens a real document. The other documents
    // are closed first, so that the active view is that of the new one.
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    env.App().OnFileNew();
    auto* view = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
    ASSERT_NE(view, nullptr);
    QV::CSong* song = view->GetSong();
    song->SetTitle(nullptr, kFloete);
    song->SetComposer(nullptr, kHoerner);
    song->SetLyricist(nullptr, kKlaevier);
    {
        // The block ends the dialog's life before the document is closed, since the dialog was
        // given the view's score.
        CSongInfoDlg dialog(view->GetScore());
        dialog.show();
        EXPECT_EQ(Edit(dialog, CSongInfoDlg::IDC_TITLE)->text(), kShownFloete);
        EXPECT_EQ(Edit(dialog, CSongInfoDlg::IDC_COMPOSER)->text(), kShownHoerner);
        Edit(dialog, CSongInfoDlg::IDC_ARRANGER)->setText(kShownKlaevier);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(song->GetTitle(), kFloete);
    EXPECT_EQ(song->GetComposer(), kHoerner);
    // The lyricist was neither looked at nor typed over in the dialog, and OK must still write
    // back the same bytes.
    EXPECT_EQ(song->GetLyricist(), kKlaevier);
    EXPECT_EQ(song->GetArranger(), kKlaevier);
    // The song belongs to the open document, so it is closed only after the last look at the song.
    env.CloseAll();
}

} // namespace
