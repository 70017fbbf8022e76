// The staff setup grid, offscreen: its rows and cells, edits made as a user makes them (a
// name typed, a staff muted, a channel chosen), the clash colour as drawn, the header
// commands, and every change undone to the song's exact bytes.
#include "tests/app/shell/AppTestEnv.h"
#include "SongBytes.h"

#include "app/dialogs/AssignAllDlgs.h"
#include "app/dialogs/TrackGridCtl.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/tracks/Track.h"
#include "tests/common/BuildFolders.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QV::CTrack;

TEST(StaffGridTablesTest, ChannelClashesAndSequentialAssignment) {
    // Two playing staves on one channel clash; a muted one does not count; Auto never does.
    const struct {
        std::vector<int> channels;
        std::vector<bool> plays;
        std::vector<bool> clashes;
    } cases[] = {
        {{2, 2, 3}, {true, true, true}, {true, true, false}},
        {{2, 2, 3}, {true, false, true}, {false, false, false}},
        {{16, 16}, {true, true}, {false, false}},
        {{0, 5, 0, 0}, {true, true, false, true}, {true, false, true, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialogs::ChannelClashes(c.channels, c.plays), c.clashes);

    // Twelve staves, one on the drum channel 9 (shown 10), with the drum option: it keeps
    // 9, the others 0 to 8, 10 and 11.
    std::vector<int> twelve(12, 16);
    twelve[4] = 9;
    EXPECT_EQ(dialogs::SequentialChannels(twelve, true),
              (std::vector<int>{0, 1, 2, 3, 9, 4, 5, 6, 7, 8, 10, 11}));
    // Without the option 17 staves run 0 to 15 and then 0 again.
    std::vector<int> expected;
    for (int i = 0; i < 17; ++i)
        expected.push_back(i % 16);
    EXPECT_EQ(dialogs::SequentialChannels(std::vector<int>(17, 3), false), expected);

    const struct {
        const char* text;
        int value;
    } cells[] = {{"200", 127}, {"0", 0}, {"64", 64}, {"x", -1}, {"-5", -1},
                 {"VAR", -1},  {"Var", -1}, {"00", -1}, {"12abc", 12}};
    for (const auto& c : cells)
        EXPECT_EQ(dialogs::ParseControllerCell(c.text), c.value) << c.text;

    int sum = 0;
    for (int c = 0; c < 13; ++c)
        sum += dialogs::TrackGridWeight(c);
    EXPECT_EQ(sum, dialogs::kTrackGridWeightSum);
    EXPECT_EQ(dialogs::kTrackGridStoredOrder[7], 8) << "Device before Channel";
}

class StaffGridTest : public QV::test::SongFixture {
public:
    StaffGridTest() {
        AppTestEnv::Get();
        oboe = song->GetTrackList()->AddTrack(nullptr, true, track, false);
        oboe->SetName(nullptr, "Oboe");
        horn = song->GetTrackList()->AddTrack(nullptr, true, oboe, false);
        horn->SetName(nullptr, "Horn");
        song->SyncStaffArrangements(nullptr);
        song->GetStaffArrangement()->FindStaffOfTrack(horn)->SetHidden(nullptr, true);
        track->SetChannel(nullptr, 2);
        oboe->SetChannel(nullptr, 3);
        horn->SetChannel(nullptr, 16);
        song->GetStaffArrangement()->UpdateTrackMuting(nullptr);
        song->EnableUndo(TRUE);
        CDialog::s_warningHook = [this](const std::string& text) {
            messages.push_back(text);
            return IDOK;
        };
    }
    ~StaffGridTest() override { CDialog::s_warningHook = nullptr; }

    static QRgb CellPixel(CTrackGridCtl& grid, int nRow, int nCol) {
        const QImage picture = grid.viewport()->grab().toImage();
        const QRect cell = grid.CellRect(nRow, nCol);
        return picture.pixel(cell.left() + 3, cell.top() + 3) & 0xFFFFFFu;
    }
    // Opens the cell's editor as a click on the current cell does.
    template <class Editor> static Editor* OpenEditor(CTrackGridCtl& grid, int nRow, int nCol) {
        grid.SetCurrentCell(nRow, nCol);
        grid.edit(grid.Model().index(nRow - 1, nCol - 1));
        QApplication::processEvents();
        // The editors closed before go first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return grid.viewport()->findChild<Editor*>();
    }

    CTrack* oboe = nullptr;
    CTrack* horn = nullptr;
    std::vector<std::string> messages;
};

TEST_F(StaffGridTest, NamesMutingAndChannelsGoToTheSongAndTheClashShowsYellow) {
    const QV::test::Bytes before = Current();
    song->BeginTransaction("Staff Setup", 0);
    CTrackGridCtl grid(song->GetRecordingManager(), song.get(), nullptr, nullptr);
    grid.SetArrangement(song->GetStaffArrangement());
    grid.SetCurrentTrack(oboe);
    grid.resize(900, 200);
    grid.show();
    grid.Initialize();
    QApplication::processEvents();
    // Every staff but the conductor's, the hidden one with Hide checked.
    ASSERT_EQ(grid.GetRowCount(), 3);
    EXPECT_EQ(grid.GetValue(1, CTrackGridCtl::COL_STAFF), "Flute");
    EXPECT_EQ(grid.GetValue(3, CTrackGridCtl::COL_STAFF), "Horn");
    EXPECT_EQ(grid.GetValue(3, CTrackGridCtl::COL_HIDE), "1");
    EXPECT_EQ(grid.GetValue(1, CTrackGridCtl::COL_CHANNEL), "3");
    EXPECT_EQ(grid.GetValue(3, CTrackGridCtl::COL_CHANNEL), "Auto");
    EXPECT_EQ(grid.GetValue(1, CTrackGridCtl::COL_VOL), "96");
    EXPECT_EQ(grid.GetValue(1, CTrackGridCtl::COL_PAN), "64");
    EXPECT_EQ(grid.GetCurrentRow(), 2) << "the view's current staff";
    EXPECT_EQ(grid.GetStyle(1, CTrackGridCtl::COL_DEVICE).interior, kGridGrey);
    EXPECT_EQ(CellPixel(grid, 1, CTrackGridCtl::COL_CHANNEL), 0xFFFFFFu);

    // A name typed into the Staff cell.
    auto* edit = OpenEditor<QLineEdit>(grid, 1, CTrackGridCtl::COL_STAFF);
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "Piccolo");
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(track->GetName(), "Piccolo");
    EXPECT_EQ(grid.GetValue(1, CTrackGridCtl::COL_NAME_FOLLOWS), "0");

    // Oboe's channel chosen as 3, as Flute's: both cells turn yellow.
    auto* combo = OpenEditor<QComboBox>(grid, 2, CTrackGridCtl::COL_CHANNEL);
    ASSERT_NE(combo, nullptr);
    const int three = combo->findText("3");
    combo->setCurrentIndex(three);
    emit combo->activated(three);
    QApplication::processEvents();
    EXPECT_EQ(oboe->GetChannel(), 2);
    grid.SetCurrentCell(3, CTrackGridCtl::COL_STAFF);
    QApplication::processEvents();
    EXPECT_EQ(CellPixel(grid, 1, CTrackGridCtl::COL_CHANNEL), 0xFFFF00u);
    EXPECT_EQ(CellPixel(grid, 2, CTrackGridCtl::COL_CHANNEL), 0xFFFF00u);
    EXPECT_EQ(CellPixel(grid, 3, CTrackGridCtl::COL_CHANNEL), 0xFFFFFFu);
    EXPECT_TRUE(grid.grab().save((QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/staff_grid_clash.png"))));

    // Muting the oboe: it stops playing, and the clash goes.
    grid.Model().setData(grid.Model().index(1, CTrackGridCtl::COL_MUTE - 1), Qt::Checked,
                         Qt::CheckStateRole);
    QApplication::processEvents();
    EXPECT_TRUE(oboe->IsMuted());
    EXPECT_FALSE(song->GetStaffArrangement()->FindStaffOfTrack(oboe)->IsPlay());
    EXPECT_EQ(CellPixel(grid, 1, CTrackGridCtl::COL_CHANNEL), 0xFFFFFFu);
    EXPECT_EQ(CellPixel(grid, 2, CTrackGridCtl::COL_CHANNEL), 0xFFFFFFu);

    // Volume typed: 200 is 127 over the whole song; a letter changes nothing.
    edit = OpenEditor<QLineEdit>(grid, 1, CTrackGridCtl::COL_VOL);
    ASSERT_NE(edit, nullptr);
    edit->setText("200");
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(grid.GetValue(1, CTrackGridCtl::COL_VOL), "127");
    EXPECT_EQ(track->GetInitialVolume(nullptr, nullptr), 127);
    edit = OpenEditor<QLineEdit>(grid, 1, CTrackGridCtl::COL_VOL);
    ASSERT_NE(edit, nullptr);
    edit->setText("x");
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(grid.GetValue(1, CTrackGridCtl::COL_VOL), "127");

    // The widths are kept in the stored order.
    grid.SaveColumnWidths();
    ASSERT_EQ(song->EndTransaction(0, TRUE), 1);
    ASSERT_TRUE(song->GetRecordingManager() != nullptr);
    ASSERT_TRUE(undo.Undo());
    // The tracks' muting is playback state that follows the staves' play flags (undo gives
    // the flags back; the program brings the muting up to date after it).
    song->GetStaffArrangement()->UpdateTrackMuting(nullptr);
    EXPECT_TRUE(QV::test::SameBytes(before, Current())) << "one undo gives the song back";
}

TEST_F(StaffGridTest, HeaderCommandsGiveOneValueToEveryStaff) {
    const QV::test::Bytes before = Current();
    song->BeginTransaction("Staff Setup", 0);
    CTrackGridCtl grid(song->GetRecordingManager(), song.get(), nullptr, nullptr);
    grid.SetArrangement(song->GetStaffArrangement());
    grid.show();
    grid.Initialize();
    // Channels: sequential, keeping drums; then the pan dialog refuses 128 and takes 10.
    grid.m_runDialog = [](QDialog& dialog) {
        dialog.show();
        return IDOK;
    };
    grid.OnHeaderClicked(CTrackGridCtl::COL_CHANNEL);
    EXPECT_EQ(track->GetChannel(), 0);
    EXPECT_EQ(oboe->GetChannel(), 1);
    EXPECT_EQ(horn->GetChannel(), 2);
    EXPECT_EQ(grid.GetValue(3, CTrackGridCtl::COL_CHANNEL), "3");
    grid.m_runDialog = [](QDialog& dialog) {
        dialog.show();
        auto* edit = dialog.findChild<QLineEdit*>();
        edit->setText("10");
        return IDOK;
    };
    grid.OnHeaderClicked(CTrackGridCtl::COL_PAN);
    EXPECT_EQ(oboe->GetInitialPan(nullptr, nullptr), 10);
    EXPECT_EQ(grid.GetValue(2, CTrackGridCtl::COL_PAN), "10");
    grid.m_runDialog = [](QDialog& dialog) {
        dialog.show();
        static_cast<CDialog&>(dialog).GetDlgItem(CAssignMuteAllTracksDlg::IDC_MUTE)
            ->setProperty("checked", true);
        return IDOK;
    };
    grid.OnHeaderClicked(CTrackGridCtl::COL_MUTE);
    EXPECT_TRUE(track->IsMuted() && oboe->IsMuted() && horn->IsMuted());
    EXPECT_EQ(grid.GetValue(1, CTrackGridCtl::COL_MUTE), "1");
    grid.OnHeaderClicked(CTrackGridCtl::COL_BANK);
    EXPECT_EQ(messages, std::vector<std::string>{"Click the  Device column header to assign the "
                                                 "same device and bank to all staves."});
    ASSERT_EQ(song->EndTransaction(0, TRUE), 1);
    ASSERT_TRUE(undo.Undo());
    song->GetStaffArrangement()->UpdateTrackMuting(nullptr);
    EXPECT_TRUE(QV::test::SameBytes(before, Current()));

    // The pan dialog's range.
    CAssignPanAllTracksDlg pan;
    pan.show();
    EXPECT_EQ(pan.m_nValue, 64);
    qobject_cast<QLineEdit*>(pan.GetDlgItem(CAssignPanAllTracksDlg::IDC_PAN))->setText("128");
    pan.accept();
    EXPECT_EQ(messages.back(), "Please enter an integer between 0 and 127.");
    EXPECT_TRUE(pan.isVisible());
}

} // namespace
