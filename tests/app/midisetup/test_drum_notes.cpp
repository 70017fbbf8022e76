// The drum-note grid and the Drum Notes dialog over the test's own MIDI system: the cell
// texts and what they store, adding, removing and moving notes, the patch list's marks,
// copy mode (a patch copied onto itself keeps its notes) and a played key filling a cell.
#include "MidiSetupFixture.h"

#include "app/devicesetup/DrumNoteDlg.h"
#include "app/devicesetup/DrumNoteGridCtl.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Device.h"
#include "tests/common/BuildFolders.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QV;

// Text from a cell is read as a leading number and limited to 0 to 127. "36 (C3)" gives 36, "200"
// and a number too long for an int give 127, and "-5" and "x" give 0.
TEST(DrumNoteCellsTest, PitchesSymbolsAndColumnWidths) {
    const struct {
        const char* text;
        int pitch;
    } pitches[] = {{"200", 127}, {"36 (C3)", 36}, {"  42", 42}, {"x", 0}, {"127", 127},
                   {"300", 127}, {"99999999999", 127}, {"-5", 0}};
    for (const auto& c : pitches)
        EXPECT_EQ(devicesetup::ParseDrumPitch(c.text), c.pitch) << c.text;
    EXPECT_TRUE(devicesetup::DrumPitchText(36).startsWith("36 ("));
    // The text shown for a pitch must parse back to the same pitch, because a cell displays it and
    // stores what is read from it.
    EXPECT_EQ(devicesetup::ParseDrumPitch(devicesetup::DrumPitchText(99)), 99);
    const struct {
        const char* name;
        int code;
    } symbols[] = {{"notehead", 4}, {"X", 220}, {"+", 222}, {"Diamond", 228}, {"bogus", 220}};
    // An unknown name falls back to 220, the code of "X", so "bogus" is not an error.
    for (const auto& c : symbols)
        EXPECT_EQ(devicesetup::DrumSymbolOfName(c.name), c.code) << c.name;
    const struct {
        const char* stored;
        int width;
        std::vector<int> widths;
    } columns[] = {{"", 231, {18, 103, 30, 40, 40}},
                   {"", 462, {36, 206, 60, 80, 80}},
                   {"10,-5,20,30,40", 231, {10, 0, 20, 30, 40}}};
    // With nothing stored the widths share out the full width: 18 + 103 + 30 + 40 + 40 is 231, and
    // 462 doubles each of them. Stored widths are used as they are, whatever the grid's width,
    // with a negative one raised to 0.
    for (const auto& c : columns) {
        int widths[5] = {};
        devicesetup::DrumGridColumnWidths(c.stored, c.width, widths);
        EXPECT_EQ(std::vector<int>(widths, widths + 5), c.widths) << c.stored;
    }
}

class DrumNotesTest : public ::testing::Test, public CMidiSetupSystem {
protected:
    // Program 0 has two drum notes and program 1 has none, so the tests can compare a marked patch
    // with an unmarked one and copy from an empty one.
    DrumNotesTest() {
        kit = keys->AddBank(0, "Kit");
        kick = new CMidiProgram(kit->GetPrograms(), 0, "Kick Kit");
        AddNote(kick, "Kick", 36);
        AddNote(kick, "Snare", 38);
        piano = new CMidiProgram(kit->GetPrograms(), 1, "Piano");
    }
    static void AddNote(CMidiProgram* pProgram, const char* name, int pitch) {
        // Passing null adds the note at the end of the list. The order of the calls is thus the
        // order of the rows, with "Kick" as the head and "Snare" as the tail.
        CDrumNote* pNote = pProgram->GetDrumNotes()->AddDrumNote(nullptr);
        pNote->m_strName = name;
        pNote->m_nPlaybackPitch = static_cast<BYTE>(pitch);
        pNote->m_nRecordingPitch = static_cast<BYTE>(pitch);
    }
    static std::vector<std::string> Names(const CMidiProgram* pProgram) {
        std::vector<std::string> names;
        for (const CDrumNote* p : *pProgram->GetDrumNotes())
            names.push_back(p->m_strName);
        return names;
    }
    static QComboBox* Combo(CDialog& d, int nID) { return dynamic_cast<QComboBox*>(d.GetDlgItem(nID)); }
    // Setting the index from code does not count as a user's choice in Qt, so the handler is
    // called directly. The index must be set first, as the handler takes no argument. Entry 0 is
    // the default patch, so entry 1 is program 0.
    static void ChoosePatch(CDrumNoteDlg& d, int index) {
        Combo(d, CDrumNoteDlg::IDC_PATCH)->setCurrentIndex(index);
        d.OnPatchChosen();
    }

    CRecordedMessages messages;
    CMidiBank* kit = nullptr;
    CMidiProgram* kick = nullptr;
    CMidiProgram* piano = nullptr;
};

TEST_F(DrumNotesTest, TheGridStoresEachCellInTheDrumNote) {
    CDrumNoteGridCtl grid(kit);
    grid.resize(600, 300);
    grid.show();
    grid.Initialize();
    grid.SetProgram(kick);
    // The count covers the notes only. Row 0 holds the headings, so the first note is in row 1.
    ASSERT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(grid.GetValue(1, CDrumNoteGridCtl::COL_NAME), "Kick");
    EXPECT_EQ(grid.GetValue(0, CDrumNoteGridCtl::COL_SYMBOL), "Notehead");
    grid.StoreCell(1, CDrumNoteGridCtl::COL_PLAYBACK, "200");
    EXPECT_EQ(kick->GetDrumNotes()->GetHead()->m_nPlaybackPitch, 127);
    // The cell shows the stored pitch, formatted again, and not the typed text: "200" is limited
    // to 127 and appears as the text for 127.
    EXPECT_EQ(grid.GetValue(1, CDrumNoteGridCtl::COL_PLAYBACK), devicesetup::DrumPitchText(127));
    grid.OnListChosen(2, CDrumNoteGridCtl::COL_SYMBOL, "notehead");
    EXPECT_EQ(kick->GetDrumNotes()->GetTail()->m_nSymbol, 4);
    EXPECT_EQ(grid.GetValue(2, CDrumNoteGridCtl::COL_SYMBOL), "notehead");
    // Moves stop at the ends; the moved row stays current.
    grid.SetCurrentCell(1, 1);
    // true moves the note up and false moves it down. At row 1 an upward move has nowhere to go
    // and changes nothing.
    grid.MoveDrumNote(true);
    EXPECT_EQ(Names(kick), std::vector<std::string>({"Kick", "Snare"}));
    grid.MoveDrumNote(false);
    EXPECT_EQ(Names(kick), std::vector<std::string>({"Snare", "Kick"}));
    EXPECT_EQ(grid.GetValue(2, CDrumNoteGridCtl::COL_NAME), "Kick");
    int nRow = 0;
    int nCol = 0;
    ASSERT_TRUE(grid.GetCurrentCell(nRow, nCol));
    EXPECT_EQ(nRow, 2);
    // Adding before the current row; removing the last row makes the one above current.
    grid.SetCurrentCell(1, 1);
    grid.AddDrumNote();
    EXPECT_EQ(Names(kick), std::vector<std::string>({"", "Snare", "Kick"}));
    // Row 3 is "Kick", the last of three notes. After its removal two rows remain, so the current
    // row has to step back to 2.
    grid.SetCurrentCell(3, 1);
    grid.RemoveDrumNote();
    ASSERT_TRUE(grid.GetCurrentCell(nRow, nCol));
    EXPECT_EQ(nRow, 2);
    // A patch without drum notes: the first note goes to the bank's "Default Patch".
    grid.SetProgram(nullptr);
    grid.AddDrumNote();
    // Asking with FALSE finds the default patch, which must exist by now because adding the note
    // to a grid without a program created it.
    ASSERT_NE(kit->GetDefaultPatch(FALSE), nullptr);
    EXPECT_EQ(grid.GetProgram(), kit->GetDefaultPatch(FALSE));
    grid.RemoveDrumNote();
    EXPECT_EQ(grid.GetRowCount(), 0);
    // With no notes left there may be no current cell, or it may be in the heading row. Either is
    // accepted, but not a note row. nRow is looked at only when the call succeeds.
    EXPECT_FALSE(grid.GetCurrentCell(nRow, nCol) && nRow >= 1);
}

// Widths the user drags are written back when the grid goes and read by the next grid; the
// grid's own sizing writes nothing.
TEST_F(DrumNotesTest, ColumnWidthsTheUserChangesAreKeptForTheNextGrid) {
    CQLAppSettings& settings = GetShellSettings();
    // The settings are shared beyond this test, so a width stored earlier would replace the
    // computed ones expected below.
    settings.WriteProfileString("Window State", CDrumNoteGridCtl::kProfileKey, "");
    auto stored = [&settings] {
        return settings.GetProfileString("Window State", CDrumNoteGridCtl::kProfileKey, "");
    };
    {
        // The inner block matters: widths are written when the grid is destroyed, so it has to end
        // before the stored text is read.
        CDrumNoteGridCtl grid(kit);
        grid.resize(462, 300);
        grid.Initialize();
        grid.SetProgram(kick);
    }
    EXPECT_EQ(stored(), "") << "nothing changed";
    {
        CDrumNoteGridCtl grid(kit);
        grid.resize(462, 300);
        grid.Initialize();
        EXPECT_EQ(grid.GetColWidth(CDrumNoteGridCtl::COL_NAME), 206);
        // The grid's column 0 is not a section of Qt's horizontal header, so section numbers are
        // one less than the grid's column numbers.
        grid.horizontalHeader()->resizeSection(CDrumNoteGridCtl::COL_NAME - 1, 150);
    }
    // Only the dragged column changes, from 206 to 150. The others keep the widths computed for
    // 462 and are stored along with it.
    EXPECT_EQ(stored(), "36,150,60,80,80");
    CDrumNoteGridCtl next(kit);
    // Narrower than the grid that stored the widths, to show that 150 and 36 come back unscaled.
    next.resize(300, 300);
    next.Initialize();
    EXPECT_EQ(next.GetColWidth(CDrumNoteGridCtl::COL_NAME), 150);
    EXPECT_EQ(next.GetColWidth(0), 36);
}

// List entries count patches from 1 while programs count from 0, so program 0 appears as "(  1
// d)", where the d marks drum notes. The default patch has an entry of its own even before the
// bank contains one, which makes three entries for two programs.
TEST_F(DrumNotesTest, ThePatchListMarksPatchesWithDrumNotes) {
    CDrumNoteDlg dialog(kit);
    dialog.show();
    QComboBox* pPatches = Combo(dialog, CDrumNoteDlg::IDC_PATCH);
    ASSERT_EQ(pPatches->count(), 3);
    EXPECT_EQ(pPatches->itemText(0), "Default Patch");
    EXPECT_EQ(pPatches->itemText(1), "(  1 d) Kick Kit");
    EXPECT_EQ(pPatches->itemText(2), "(  2 ) Piano");
    EXPECT_EQ(Combo(dialog, CDrumNoteDlg::IDC_DEVICE)->currentText(), "Keys");
    ChoosePatch(dialog, 2);
    EXPECT_EQ(dialog.GetCurrentProgram(), 1);
    EXPECT_EQ(dialog.GetGrid()->GetRowCount(), 0);
    // The first drum note gives the patch its mark, and it stays chosen.
    dialog.OnAddDrumNote();
    EXPECT_EQ(pPatches->itemText(2), "(  2 d) Piano");
    EXPECT_EQ(pPatches->currentIndex(), 2);
    EXPECT_TRUE(piano->HasDrumNotes());
    ChoosePatch(dialog, 1);
    EXPECT_EQ(dialog.GetGrid()->GetRowCount(), 2);
    // A played key fills the current pitch cell, and only a pitch cell.
    dialog.GetGrid()->SetCurrentCell(1, CDrumNoteGridCtl::COL_RECORDING);
    dialog.OnMidiInputNote(0x00402A90); // note-on, key 42
    // In 0x00402A90 the key is the second byte from the right, 0x2A, which is 42. Only the
    // recording pitch of the current row is set.
    EXPECT_EQ(kick->GetDrumNotes()->GetHead()->m_nRecordingPitch, 42);
    dialog.GetGrid()->SetCurrentCell(2, CDrumNoteGridCtl::COL_NAME);
    // The same kind of message with key 43, but the current cell is in the name column, so the
    // name must stay as it was.
    dialog.OnMidiInputNote(0x00402B90);
    EXPECT_EQ(kick->GetDrumNotes()->GetTail()->m_strName, "Snare");
    dialog.grab().save((QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/drum_notes.png")));
}

TEST_F(DrumNotesTest, CopyModeCopiesAnotherPatchAndKeepsAPatchCopiedOntoItself) {
    // All cases edit the same patch, so the one that empties it comes last. Copying replaces the
    // notes, and a source without any leaves "Kick Kit" with none.
    const struct {
        int source; // patch entry chosen in copy mode
        bool bOk;   // finish (else Cancel)
        std::vector<std::string> kickNotes;
    } cases[] = {
        {1, true, {"Kick", "Snare"}}, // itself
        {2, false, {"Kick", "Snare"}}, // Cancel
        {2, true, {}},                 // a patch without drum notes
    };
    for (const auto& c : cases) {
        // Tells the cases apart in a failure report: 11, 20 and 21 for source 1 with OK, source 2
        // with Cancel and source 2 with OK.
        SCOPED_TRACE(c.source * 10 + c.bOk);
        CDrumNoteDlg dialog(kit);
        dialog.show();
        ChoosePatch(dialog, 1);
        dialog.OnCopyFromOtherPatch();
        EXPECT_TRUE(dialog.IsCopyMode());
        EXPECT_TRUE(Combo(dialog, CDrumNoteDlg::IDC_DEVICE)->isEnabled());
        // The grid shows the source patch in copy mode, so the buttons that would change its notes
        // are disabled until the mode ends.
        for (const int nID : {int(CDrumNoteDlg::IDC_ADD), int(CDrumNoteDlg::IDC_REMOVE),
                              int(CDrumNoteDlg::IDC_UP), int(CDrumNoteDlg::IDC_DOWN)})
            EXPECT_FALSE(dialog.GetDlgItem(nID)->isEnabled()) << nID;
        ChoosePatch(dialog, c.source);
        if (c.bOk)
            dialog.accept();
        else
            dialog.reject();
        EXPECT_FALSE(dialog.IsCopyMode());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.windowTitle(), c.bOk ? "Drum notes" : "Drum Notes");
        EXPECT_EQ(Names(kick), c.kickNotes);
        // Whatever patch was chosen as the source, the list returns to entry 1, the patch being
        // edited.
        EXPECT_EQ(Combo(dialog, CDrumNoteDlg::IDC_PATCH)->currentIndex(), 1);
        EXPECT_TRUE(dialog.GetDlgItem(CDrumNoteDlg::IDC_ADD)->isEnabled());
    }
}

TEST_F(DrumNotesTest, TheShowButtonsOpenASongOfTheEditedPatch) {
    struct Shown {
        CMidiBank* bank;
        int program;
        bool playback;
    };
    std::vector<Shown> shown;
    bool bMade = true;
    // The hook is static and outlives this test, and its replacement captures local variables by
    // reference. The earlier hook is therefore kept here and put back at the end.
    const auto previous = CDrumNoteDlg::s_showDrumNotesSong;
    CDrumNoteDlg::s_showDrumNotesSong = [&](CMidiBank* pBank, int nProgram, bool bPlayback) {
        shown.push_back({pBank, nProgram, bPlayback});
        return bMade;
    };
    const struct {
        int nID;
        bool bPlayback;
        bool bMade;
    } cases[] = {{CDrumNoteDlg::IDC_SHOW_PLAYBACK, true, true},
                 {CDrumNoteDlg::IDC_SHOW_RECORDING, false, true},
                 {CDrumNoteDlg::IDC_SHOW_PLAYBACK, true, false}};
    for (const auto& c : cases) {
        shown.clear();
        messages.shown.clear();
        bMade = c.bMade;
        CDrumNoteDlg dialog(kit);
        dialog.show();
        ChoosePatch(dialog, 1);
        auto* pButton = dynamic_cast<QPushButton*>(dialog.GetDlgItem(c.nID));
        ASSERT_TRUE(pButton->isEnabled());
        pButton->click();
        // Fatal, because the next lines read the first element. It also proves that one click asks
        // for one song.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].bank, kit);
        EXPECT_EQ(shown[0].program, 0);
        EXPECT_EQ(shown[0].playback, c.bPlayback);
        // The dialog reports the song only when the hook says it was made. When the hook returns
        // false, the dialog adds no message of its own.
        EXPECT_EQ(messages.shown, c.bMade ? std::vector<std::string>{CDrumNoteDlg::kSongShown}
                                          : std::vector<std::string>{});
    }
    CDrumNoteDlg::s_showDrumNotesSong = previous;
}

} // namespace
