// Staff Setup for all staves, offscreen: the working copy of the shown part, adding,
// deleting and moving staves, the refusal of a part without a visible staff, and Cancel
// giving the song back to its exact bytes.
#include "tests/app/shell/AppTestEnv.h"
#include "SongBytes.h"

#include "app/dialogs/MultiTrackSetupDlg.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/tracks/Track.h"
#include "tests/common/BuildFolders.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QV::CTrack;

class AllStavesTest : public QV::test::SongFixture {
public:
    AllStavesTest() {
        AppTestEnv::Get();
        oboe = song->GetTrackList()->AddTrack(nullptr, true, track, false);
        oboe->SetName(nullptr, "Oboe");
        horn = song->GetTrackList()->AddTrack(nullptr, true, oboe, false);
        horn->SetName(nullptr, "");
        song->SyncStaffArrangements(nullptr);
        song->GetStaffArrangement()->UpdateTrackMuting(nullptr);
        song->EnableUndo(TRUE);
        CDialog::s_warningHook = [this](const std::string& text) {
            messages.push_back(text);
            return answer;
        };
    }
    ~AllStavesTest() override {
        CDialog::s_warningHook = nullptr;
        g_runAllStavesSetup = nullptr;
    }
    int Arrangements() const { return song->GetArrangementList()->GetCount(); }
    std::string Last() const { return messages.empty() ? std::string() : messages.back(); }

    CTrack* oboe = nullptr;
    CTrack* horn = nullptr;
    std::vector<std::string> messages;
    int answer = IDOK;
};

TEST_F(AllStavesTest, AddingAndDeletingStavesAndCancelGivesTheSongBack) {
    const QV::test::Bytes before = Current();
    const int nArrangements = Arrangements();
    g_runAllStavesSetup = [this](CMultiTrackSetupDlg& dialog) {
        dialog.show();
        CTrackGridCtl* grid = dialog.Grid();
        EXPECT_EQ(grid->GetRowCount(), 3);
        EXPECT_EQ(grid->GetCurrentRow(), 2) << "the view's current staff";
        EXPECT_EQ(Arrangements(), 2) << "the working copy";
        // Move buttons by row.
        grid->SetCurrentCell(1, CTrackGridCtl::COL_STAFF);
        EXPECT_FALSE(dialog.Button(CMultiTrackSetupDlg::IDC_MOVE_UP)->isEnabled());
        EXPECT_TRUE(dialog.Button(CMultiTrackSetupDlg::IDC_MOVE_DOWN)->isEnabled());
        dialog.Button(CMultiTrackSetupDlg::IDC_MOVE_DOWN)->click();
        EXPECT_EQ(grid->GetValue(2, CTrackGridCtl::COL_STAFF), "Flute");
        EXPECT_EQ(grid->GetCurrentRow(), 2);
        grid->SetCurrentCell(3, CTrackGridCtl::COL_STAFF);
        EXPECT_FALSE(dialog.Button(CMultiTrackSetupDlg::IDC_MOVE_DOWN)->isEnabled());
        // Add after the last staff; then delete the unnamed one, with its question.
        dialog.Button(CMultiTrackSetupDlg::IDC_ADD)->click();
        EXPECT_EQ(grid->GetRowCount(), 4);
        EXPECT_EQ(grid->GetCurrentRow(), 4);
        grid->SetCurrentCell(3, CTrackGridCtl::COL_STAFF);
        // A staff without a name (the dialog's opening named the unnamed horn after its
        // instrument, inside the command).
        grid->GetStaffOfRow(3)->GetTrack()->SetName(song->GetRecordingManager(), "");
        answer = IDNO;
        dialog.Button(CMultiTrackSetupDlg::IDC_DELETE)->click();
        EXPECT_EQ(Last(), "Do you really want to delete this unnamed staff rather than just hide it?");
        EXPECT_EQ(grid->GetRowCount(), 4);
        answer = IDYES;
        dialog.Button(CMultiTrackSetupDlg::IDC_DELETE)->click();
        EXPECT_EQ(grid->GetRowCount(), 3);
        // A program picked for the added staff, named after its instrument: the name follows.
        QV::CTrack* added = grid->GetCurrentStaffTrack();
        if (added == nullptr) {
            ADD_FAILURE() << "no current staff";
            return IDCANCEL;
        }
        const QString violin = dialog.Patches()->GetProgramName(40);
        if (!violin.isEmpty() && added->GetName() == dialog.Patches()->GetProgramName(added->GetProgram()).toStdString()) {
            dialog.Patches()->SelectProgram(40);
            EXPECT_EQ(added->GetProgram(), 40);
            EXPECT_EQ(added->GetName(), violin.toStdString());
            EXPECT_EQ(grid->GetValue(grid->GetCurrentRow(), CTrackGridCtl::COL_STAFF), violin);
        } else {
            ADD_FAILURE() << "the test needs a device whose bank names its programs";
        }
        EXPECT_TRUE(dialog.grab().save((QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/all_staves_setup.png"))));
        dialog.reject();
        return IDCANCEL;
    };
    EXPECT_EQ(RunAllStavesSetup(song.get(), oboe, nullptr, nullptr), IDCANCEL);
    EXPECT_EQ(Arrangements(), nArrangements);
    // The place and the column widths are kept (Cancel too).
    EXPECT_FALSE(GetShellSettings().GetProfileString("Window State", "TrackSetupDlgPos", "").empty());
    EXPECT_FALSE(GetShellSettings().GetProfileString("Window State", "TrackSetupCols", "").empty());
    song->GetStaffArrangement()->UpdateTrackMuting(nullptr);
    EXPECT_TRUE(QV::test::SameBytes(before, Current())) << "Cancel undoes every change";
}

TEST_F(AllStavesTest, OkNeedsAVisibleStaffAndReplacesTheEquivalentPart) {
    QV::CStaffArrangement* shown = song->GetStaffArrangement();
    g_runAllStavesSetup = [this](CMultiTrackSetupDlg& dialog) {
        dialog.show();
        CTrackGridCtl* grid = dialog.Grid();
        grid->m_runDialog = [](QDialog& assign) {
            assign.show();
            static_cast<CDialog&>(assign).GetDlgItem(1022)->setProperty("checked", true);
            return IDOK;
        };
        grid->OnHeaderClicked(CTrackGridCtl::COL_HIDE);
        dialog.accept();
        EXPECT_EQ(Last(), "At least one staff must be visible.  Turn off the 'Hide' checkmark for "
                          "at least one of the staves.");
        EXPECT_TRUE(dialog.isVisible());
        grid->m_runDialog = [](QDialog& assign) {
            assign.show();
            return IDOK;
        };
        grid->OnHeaderClicked(CTrackGridCtl::COL_HIDE);
        // Only a channel changes: the edited part takes the place of the shown one.
        grid->OnHeaderClicked(CTrackGridCtl::COL_CHANNEL);
        dialog.accept();
        return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    const int nArrangements = Arrangements();
    EXPECT_EQ(RunAllStavesSetup(song.get(), track, nullptr, nullptr), IDOK);
    EXPECT_EQ(Arrangements(), nArrangements);
    EXPECT_NE(song->GetStaffArrangement(), shown);
    EXPECT_EQ(track->GetChannel(), 0);
    EXPECT_EQ(oboe->GetChannel(), 1);
}

// OK, Cancel, Add, Move Up, Move Down, Delete and Help stand stacked at the right edge, a
// sixth of a button in from it, each a quarter of a button below the one before; the grid
// leaves them their room at every size.
TEST_F(AllStavesTest, TheSevenButtonsStandStackedAtTheRightEdge) {
    g_runAllStavesSetup = [](CMultiTrackSetupDlg& dialog) {
        dialog.show();
        const int ids[7] = {IDOK,
                            IDCANCEL,
                            CMultiTrackSetupDlg::IDC_ADD,
                            CMultiTrackSetupDlg::IDC_MOVE_UP,
                            CMultiTrackSetupDlg::IDC_MOVE_DOWN,
                            CMultiTrackSetupDlg::IDC_DELETE,
                            1786};
        const char* texts[7] = {"OK", "Cancel", "&Add", "Move &Up", "&Move Down", "&Delete",
                                "&Help"};
        for (const QSize size : {QSize(900, 760), QSize(1100, 820)}) {
            dialog.resize(size);
            QApplication::processEvents();
            QPushButton* first = dialog.Button(IDOK);
            if (first == nullptr) {
                ADD_FAILURE() << "no OK button";
                return IDCANCEL;
            }
            const int w = first->width();
            const int h = first->height();
            for (int i = 0; i < 7; ++i) {
                QPushButton* button = dialog.Button(ids[i]);
                if (button == nullptr) {
                    ADD_FAILURE() << texts[i];
                    continue;
                }
                EXPECT_EQ(button->text(), texts[i]);
                EXPECT_EQ(button->size(), first->size()) << texts[i];
                EXPECT_EQ(button->x(), dialog.width() - w - w / 6) << texts[i];
                EXPECT_EQ(button->y(), first->y() + i * (h + h / 4)) << texts[i];
            }
            EXPECT_EQ(first->y(), dialog.Grid()->y());
            const int nLeft = dialog.Grid()->x();
            EXPECT_EQ(dialog.Grid()->width(), dialog.width() - 4 * nLeft - w);
        }
        EXPECT_TRUE(dialog.grab().save((QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/all_staves_buttons.png"))));
        // The stacked OK and Cancel still answer.
        dialog.Button(IDCANCEL)->click();
        return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    EXPECT_EQ(RunAllStavesSetup(song.get(), oboe, nullptr, nullptr), IDCANCEL);
}

} // namespace
