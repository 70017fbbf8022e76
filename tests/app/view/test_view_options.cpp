// The score view's display options, pitch and part name commands, clean-up and split
// commands, its undo state and the piano roll manager: the step rules as tables, each
// command with its undo label and its undo to the song's exact bytes, split hands from the
// Staff menu on a piano file of the corpus, and the region and selection brought back by
// undo.
#include "ViewTestSupport.h"
#include "SmfBuild.h"
#include "SongBytes.h"

#include "app/shell/documents/QLDoc.h"
#include "app/shell/documents/SongViewSource.h"
#include "app/shell/frames/EditCommands.h"
#include "app/shell/frames/ScoreOptionCommands.h"
#include "app/shell/frames/ViewCommands.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/EditDialogs.h"
#include "app/view/PianoRollManager.h"
#include "app/view/RangeSelection.h"
#include "app/view/TunewrightView.h"
#include "app/view/ViewDisplayOptions.h"
#include "app/view/ViewToolHooks.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/texts/Tempo.h"
#include "engine/notation/texts/Textcell.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/fonts/Font.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Hidetype.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/File.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/CommandRouter.h"
#include "Undo/src/Undo.h"
#include "tests/common/BuildFolders.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// ---- The step rules

TEST(DisplayOptionSteps, FontSizeSpacingAndViewedRangeItem) {
    struct FontCase {
        int nSize;
        BOOL bUp;
        int nExpected;
    };
    const FontCase fonts[] = {
        // Going down the remainder is added: 150 to 140 and 145 to 130.
        {150, FALSE, 140}, {145, FALSE, 130}, {180, FALSE, 160}, {160, FALSE, 140},
        {140, FALSE, 120}, {130, FALSE, 120}, {120, FALSE, 110}, {110, FALSE, 100},
        {70, FALSE, 60},   {60, FALSE, 60},   {50, FALSE, 50},
        // Going up: 10 below 110, then to the next multiple of 20.
        {100, TRUE, 110},  {110, TRUE, 120},  {120, TRUE, 140},  {140, TRUE, 160},
        {160, TRUE, 180},  {145, TRUE, 160},  {60, TRUE, 70},
    };
    for (const FontCase& c : fonts)
        EXPECT_EQ(c.nExpected, StepMusicFontSizeValue(c.nSize, c.bUp)) << c.nSize << " " << c.bUp;

    struct SpacingCase {
        int nPercent;
        BOOL bUp;
        BOOL bLarge;
        int nExpected;
    };
    const SpacingCase spacings[] = {
        {41, FALSE, TRUE, 40}, {42, FALSE, TRUE, 40}, {80, FALSE, TRUE, 70},
        {81, FALSE, TRUE, 80}, {100, FALSE, TRUE, 80}, {40, FALSE, TRUE, 35},
        {26, FALSE, TRUE, 25}, {25, FALSE, TRUE, 25}, {25, FALSE, FALSE, 25},
        {26, FALSE, FALSE, 25}, {100, TRUE, TRUE, 120}, {79, TRUE, TRUE, 80},
        {80, TRUE, TRUE, 100}, {37, TRUE, TRUE, 40}, {35, TRUE, TRUE, 40},
        {40, TRUE, TRUE, 50}, {299, TRUE, TRUE, 300}, {300, TRUE, TRUE, 300},
        {300, TRUE, FALSE, 300}, {100, TRUE, FALSE, 101},
    };
    for (const SpacingCase& c : spacings) {
        EXPECT_EQ(c.nExpected, StepSpacingPercent(c.nPercent, c.bUp, c.bLarge))
            << c.nPercent << " up " << c.bUp << " large " << c.bLarge;
    }

    struct RangeCase {
        int nFirst, nLast, nCount, nFirstNumber;
        const char* text;
    };
    const RangeCase ranges[] = {
        {0, 15, 16, 1, "View Measures 1 to 16 of 16...\tqvm"},
        {2, 5, 16, 1, "View Measures 3 to 6 of 16...\tqvm"},
        {0, 15, 16, 0, "View Measures (0 to 15) of (0 to 15)...\tqvm"},
        {2, 5, 16, 5, "View Measures (7 to 10) of (5 to 20)...\tqvm"},
    };
    for (const RangeCase& c : ranges)
        EXPECT_EQ(c.text, ViewRangeItemText(c.nFirst, c.nLast, c.nCount, c.nFirstNumber));
}

// ---- The piano roll manager

TEST(PianoRollMgr, PaletteButtonsModesAndPalettes) {
    CPianoRollMgr roll;
    std::vector<UINT> loaded;
    std::vector<UINT> switched;
    int nSelectModes = 0;
    UINT nCurrent = 1721;
    roll.m_currentPalette = [&] { return nCurrent; };
    roll.m_loadPalette = [&](UINT n) { loaded.push_back(n); };
    roll.m_switchPalette = [&](UINT n) {
        switched.push_back(n);
        return TRUE;
    };
    roll.m_selectMode = [&] { ++nSelectModes; };
    EXPECT_FALSE(roll.IsShown());
    EXPECT_EQ(3, roll.GetMode());

    // A mode button shows the piano roll in its mode; the same button again leaves no
    // edit mode, still shown.
    struct Step {
        UINT nID;
        BOOL bHandled;
        BOOL bShown;
        int nMode; // GetMode
        BOOL bAdjust;
    };
    const Step steps[] = {
        {42295, TRUE, TRUE, 1, FALSE},  {42295, TRUE, TRUE, 3, FALSE},
        {42294, TRUE, TRUE, 0, FALSE},  {42292, TRUE, TRUE, 2, FALSE},
        {42296, TRUE, TRUE, 2, TRUE},   {42292, TRUE, TRUE, 3, FALSE},
        {42293, FALSE, TRUE, 3, FALSE}, {42290, TRUE, FALSE, 3, FALSE},
        {42291, TRUE, TRUE, 3, FALSE},  {42294, TRUE, TRUE, 0, FALSE},
    };
    int nHandled = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(s.bHandled, roll.OnPaletteCommand(s.nID, nCurrent)) << s.nID;
        nHandled += s.bHandled ? 1 : 0;
        EXPECT_EQ(s.bShown, roll.IsShown()) << s.nID;
        EXPECT_EQ(s.nMode, roll.GetMode()) << s.nID;
        EXPECT_EQ(s.bAdjust, roll.IsAdjustingDurations()) << s.nID;
    }
    EXPECT_EQ(nHandled, nSelectModes);
    EXPECT_EQ(std::vector<UINT>{128}, switched);

    // Hiding answers no edit mode whatever was chosen; showing again gives it back.
    roll.ToggleShown();
    EXPECT_FALSE(roll.IsShown());
    EXPECT_EQ(3, roll.GetMode());
    EXPECT_EQ(0, roll.GetChosenMode());
    roll.ToggleShown();
    EXPECT_EQ(0, roll.GetMode());
    EXPECT_EQ(std::vector<UINT>{1770}, loaded);

    // 42291 while shown hides only from the piano roll's own palettes.
    EXPECT_FALSE(roll.OnPaletteCommand(42291, 1721));
    EXPECT_TRUE(roll.IsShown());
    EXPECT_TRUE(roll.OnPaletteCommand(42291, 1770));
    EXPECT_FALSE(roll.IsShown());

    // The note tool's palette for the state.
    EXPECT_EQ(1771u, roll.GetPaletteForState(FALSE, FALSE));
    EXPECT_EQ(1764u, roll.GetPaletteForState(FALSE, TRUE));
    EXPECT_EQ(1770u, roll.GetPaletteForState(TRUE, FALSE));
    roll.OnPaletteCommand(42296, 0);
    EXPECT_EQ(1778u, roll.GetPaletteForState(TRUE, FALSE));
    roll.OnPaletteCommand(42295, 0);
    EXPECT_EQ(1769u, roll.GetPaletteForState(TRUE, TRUE));
    roll.OnPaletteCommand(42292, 0);
    EXPECT_EQ(1764u, roll.GetPaletteForState(TRUE, FALSE));

    // The menu item is checked while shown.
    CCmdUI ui(ID_SHOW_PIANO_ROLL);
    roll.OnCmdMsg(ID_SHOW_PIANO_ROLL, CmdCode::UpdateUI, &ui);
    EXPECT_EQ(1, ui.m_check.value_or(-1));
    roll.OnCmdMsg(ID_SHOW_PIANO_ROLL, CmdCode::Command, nullptr);
    EXPECT_FALSE(roll.IsShown());
}

// ---- The view

class COptionMessages : public CUserMessages {
public:
    int MessageBox(const std::string& text, UINT) override {
        boxes.push_back(text);
        return nAnswer;
    }
    void SetStatusText(const std::string& text) override { status = text; }
    void SetDefaultStatusText() override { status.clear(); }
    std::vector<std::string> boxes;
    std::string status;
    int nAnswer = IDCANCEL;
};

// A file of the test data imported and transcribed as a MIDI document is, shown in a view.
class OptionsTest : public ::testing::Test {
public:
    void Open(const std::string& name) {
        ViewTestApp();
        song = smf::NewSong();
        std::ifstream in(std::string(QUILLORA_TEST_DATA) + name, std::ios::binary);
        const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        ASSERT_FALSE(bytes.empty()) << name;
        CMemFile file(bytes.data(), bytes.size());
        int nKaraoke = 0;
        ASSERT_EQ(1, ImportMidiFile(&file, true, song.get(), nullptr, &nKaraoke, nullptr));
        CTranscriptionOptions options;
        ASSERT_EQ(
            1, TranscribeSong(&options, nullptr, true, false, song->GetTrackList(), -1, 0, false));
        song->SyncStaffArrangements(nullptr);
        song->SetUndoManager(&undo);
        song->EnableUndo(TRUE);
        m_pOldMessages = SetUserMessages(&messages);
        m_bMessagesSet = true;
        CQLView::s_nMinRestKept = 7680;
        doc = std::make_unique<CViewSongDoc>(song.get());
        view = std::make_unique<CTunewrightView>();
        doc->AddView(view.get());
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
        Settle();
    }
    ~OptionsTest() override {
        if (view != nullptr) {
            doc->RemoveView(view.get());
            view.reset();
        }
        CQLView::s_nMinRestKept = 0;
        if (m_bMessagesSet)
            SetUserMessages(m_pOldMessages);
        CSelectTrackRequest::s_hook = nullptr;
        CPartNameRequest::s_hook = nullptr;
        CViewMeasureRangeRequest::s_hook = nullptr;
        CRemoveInaudibleNotesRequest::s_hook = nullptr;
        CNoteFilterRequest::s_hook = nullptr;
    }

    void Settle() {
        view->GetScore()->WaitForRepaginationPause();
        QApplication::processEvents();
        view->PaintNow();
    }

    // The command runs; it adds one undo step of the label, and undo, redo and undo again
    // give back the song's exact bytes. Answers whether the song's bytes changed; a command
    // that changed nothing leaves no undo step, unless it changes what the file does not
    // keep (bUnstoredChange).
    bool RunAndUndo(UINT nID, const char* pszLabel, bool bUnstoredChange = false) {
        // The steps undone before go, so that the command's own is counted.
        undo.Clear();
        const Bytes before = SongBytes(*song);
        EXPECT_TRUE(view->OnCmdMsg(nID, CmdCode::Command, nullptr)) << nID;
        Settle();
        const Bytes after = SongBytes(*song);
        const bool bChanged = !SameBytes(before, after);
        if (!bChanged && !bUnstoredChange) {
            EXPECT_EQ(0, undo.GetTransactionCount()) << nID << " changed nothing";
            return false;
        }
        EXPECT_EQ(1, undo.GetTransactionCount()) << nID;
        if (undo.GetLastTransaction() == nullptr)
            return bChanged;
        EXPECT_STREQ(pszLabel, undo.GetLastTransaction()->GetNameText()) << nID;
        for (const bool bUndo : {true, false, true}) {
            EXPECT_TRUE(bUndo ? undo.Undo() : undo.Redo()) << nID;
            view->OnUpdate(nullptr, bUndo ? 8 : 9, nullptr);
            Settle();
            EXPECT_TRUE(SameBytes(bUndo ? before : after, SongBytes(*song))) << nID << " " << bUndo;
        }
        return bChanged;
    }

    CCmdUI Update(UINT nID) {
        CCmdUI ui(nID);
        view->OnCmdMsg(nID, CmdCode::UpdateUI, &ui);
        return ui;
    }

    std::vector<CTrack*> NoteTracks() const {
        std::vector<CTrack*> tracks;
        POSITION pos = nullptr;
        CStaffArrangement* pArrangement = song->GetStaffArrangement();
        for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
             p = pArrangement->GetNextStaff(pos)) {
            CTrack* t = p->GetTrack();
            if (t != nullptr && !t->IsConductor() && !p->IsHidden())
                tracks.push_back(t);
        }
        return tracks;
    }

    int MusicFontSize() const { return view->GetMusicFontSize(); }

    CUndoManager undo;
    std::unique_ptr<CSong> song;
    COptionMessages messages;
    CUserMessages* m_pOldMessages = nullptr;
    bool m_bMessagesSet = false;
    std::unique_ptr<CViewSongDoc> doc;
    std::unique_ptr<CTunewrightView> view;
};

TEST_F(OptionsTest, DisplayOptionCommandsWithTheirLabelsChecksAndExactUndo) {
    Open("/transcribe/abc/waltz-in-f.mid");
    struct Row {
        UINT nID;
        const char* label;
        bool bChanges;
    };
    const Row rows[] = {
        {ID_SHOW_LYRICS, "Hide Lyrics", true},
        {ID_SHOW_CHORD_NAMES, "Hide Chord Names", true},
        {ID_SHOW_REHEARSAL_MARKS, "Hide RehearsalMarks", true},
        {ID_SHOW_SOUND_CHANGES, "Hide InstrumentSoundChanges", true},
        {ID_SHOW_ORNAMENTS, "Hide Ornaments", true},
        {ID_SHOW_BRACKETS, "Hide Brackets", true},
        {ID_SHOW_ADJUSTMENT_BARLINES, "Hide Adjustment Barlines", true},
        {ID_FONT_SIZE_UP, "Increase Font Size", true},
        {ID_FONT_SIZE_DOWN, "Decrease Font Size", true},
        {ID_SPACING_UP_LARGE, "Increase Horizontal Spacing", true},
        {ID_SPACING_DOWN_LARGE, "Decrease Horizontal Spacing", true},
        {ID_SPACING_UP_SMALL, "Increase Horizontal Spacing", true},
        {ID_SPACING_DOWN_SMALL, "Decrease Horizontal Spacing", true},
        {ID_SHOW_CONCERT_PITCHES, "Show Concert Pitches", true},
        {ID_REFRESH_PAGE, "Refresh Current Page", false},
        {ID_REFRESH_SCORE, "Refresh Entire Score", false},
        // Without a main toolbar the tempo is kept at 100 percent: nothing changes.
        {ID_KEEP_ADJUSTED_TEMPO, "Save Adjusted Tempo", false},
    };
    for (const Row& row : rows) {
        // Every toggle's item is checked while its objects are shown.
        if (row.nID == ID_SHOW_LYRICS || row.nID == ID_SHOW_ADJUSTMENT_BARLINES) {
            EXPECT_EQ(1, Update(row.nID).m_check.value_or(-1)) << row.nID;
        }
        EXPECT_EQ(row.bChanges, RunAndUndo(row.nID, row.label)) << row.nID;
        EXPECT_TRUE(messages.boxes.empty()) << row.nID;
    }
    EXPECT_EQ("Adjusted tempo saved", messages.status);

    // Hiding the lyrics unchecks the item; the undo brings it back.
    ASSERT_TRUE(view->OnCmdMsg(ID_SHOW_LYRICS, CmdCode::Command, nullptr));
    EXPECT_EQ(0, Update(ID_SHOW_LYRICS).m_check.value_or(-1));
    EXPECT_STREQ("Hide Lyrics", undo.GetLastTransaction()->GetNameText());
    EXPECT_FALSE(view->AreOrnamentsShown() == FALSE);
    ASSERT_TRUE(undo.Undo());
    view->OnUpdate(nullptr, 8, nullptr);
    EXPECT_EQ(1, Update(ID_SHOW_LYRICS).m_check.value_or(-1));

    // The spacing step tells what it did in the status bar.
    ASSERT_TRUE(view->OnCmdMsg(ID_SPACING_UP_LARGE, CmdCode::Command, nullptr));
    EXPECT_EQ("Spacing changed from 100% to 120%", messages.status);
    EXPECT_EQ(120, song->GetStaffArrangement()->GetHorizontalSpacingPercent());

    // The font size steps down to 60, where one more step still opens and closes an undo
    // step that changes nothing.
    ASSERT_TRUE(view->OnCmdMsg(ID_FONT_SIZE_DOWN, CmdCode::Command, nullptr));
    int nSize = MusicFontSize();
    for (int i = 0; i < 30 && nSize > 60; ++i) {
        ASSERT_TRUE(view->OnCmdMsg(ID_FONT_SIZE_DOWN, CmdCode::Command, nullptr));
        const int nNew = MusicFontSize();
        EXPECT_EQ(StepMusicFontSizeValue(nSize, FALSE), nNew);
        nSize = nNew;
    }
    ASSERT_EQ(60, nSize);
    Settle();
    EXPECT_FALSE(RunAndUndo(ID_FONT_SIZE_DOWN, "Decrease Font Size"));

    // The single part's pitch commands ask nothing; the checks follow the part.
    EXPECT_EQ(0, Update(ID_SHOW_CONCERT_PITCHES).m_check.value_or(-1));
    EXPECT_EQ(1, Update(ID_SHOW_TRANSPOSED_PITCHES).m_check.value_or(-1));
    ASSERT_TRUE(view->OnCmdMsg(ID_SHOW_CONCERT_PITCHES, CmdCode::Command, nullptr));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(1, Update(ID_SHOW_CONCERT_PITCHES).m_check.value_or(-1));
    EXPECT_EQ(0, Update(ID_SHOW_TRANSPOSED_PITCHES).m_check.value_or(-1));

    // Playing notes when they are selected is the view's own setting: no undo step.
    const int nSteps = undo.GetTransactionCount();
    const int nPlay = Update(ID_PLAY_SELECTED_NOTES).m_check.value_or(-1);
    for (const int nCheck : {1 - nPlay, nPlay}) {
        ASSERT_TRUE(view->OnCmdMsg(ID_PLAY_SELECTED_NOTES, CmdCode::Command, nullptr));
        EXPECT_EQ(nCheck, Update(ID_PLAY_SELECTED_NOTES).m_check.value_or(-1));
        EXPECT_EQ(nCheck, GetShellSettings().ReadSetting("SetupOptions", "PlaySelectedNotes"));
    }
    EXPECT_EQ(nSteps, undo.GetTransactionCount());
}

TEST_F(OptionsTest, ViewedRangeItemAndCommandWithItsUndoState) {
    Open("/transcribe/abc/waltz-in-f.mid");
    const int nCount = song->GetConductor()->GetMeasureCount();
    ASSERT_GT(nCount, 6);
    EXPECT_EQ("View Measures 1 to " + std::to_string(nCount) + " of " + std::to_string(nCount) +
                  "...\tqvm",
              Update(ID_VIEW_MEASURE_RANGE).m_text.value_or(""));
    EXPECT_FALSE(Update(ID_VIEW_MEASURE_RANGE).m_enabled.value_or(true));

    // A region over measures 2 and 3 of the first staff, its notes selected.
    CTrack* pTrack = NoteTracks().front();
    view->GetRangeSelection().SetRange(pTrack, pTrack, CLocation(1, TIMEVALUE(0)),
                                       CLocation(3, TIMEVALUE(0)));
    CSelectedNotationList* pSelection = view->GetScore()->GetSelection();
    view->GetRangeSelection().ConvertToNoteSelection();
    view->GetRangeSelection().SetRange(pTrack, pTrack, CLocation(1, TIMEVALUE(0)),
                                       CLocation(3, TIMEVALUE(0)));
    const int nSelected = pSelection->GetSelectedCount();
    ASSERT_GT(nSelected, 0);

    // Measures 3 to 6 viewed: the selection and region go, the item names the range.
    CViewMeasureRangeRequest::s_hook = [](CViewMeasureRangeRequest& dlg) {
        dlg.m_nFirst = 2;
        dlg.m_nLast = 5;
        return IDOK;
    };
    // The viewed range is not kept in the score file: the bytes stay.
    EXPECT_FALSE(RunAndUndo(ID_VIEW_MEASURE_RANGE, "View Range of Measures", true));
    EXPECT_EQ(0, song->GetViewRangeFirstMeasure());
    // After the undo: the region and the selection are back as they were.
    EXPECT_TRUE(view->GetRangeSelection().IsComplete());
    EXPECT_EQ(CLocation(1, TIMEVALUE(0)), view->GetRangeSelection().GetStart());
    EXPECT_EQ(nSelected, pSelection->GetSelectedCount());
    EXPECT_EQ(static_cast<size_t>(nSelected), pSelection->GetSelectedObjects().size());
    // The whole song is laid out again, the band and the selected notes drawn.
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/range_undone.png";
    ASSERT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));
    EXPECT_EQ(nCount - 1, view->GetScore()->GetPage(view->GetScore()->GetPageCount() - 1)
                              ->GetLastMeasure());

    ASSERT_TRUE(view->OnCmdMsg(ID_VIEW_MEASURE_RANGE, CmdCode::Command, nullptr));
    Settle();
    EXPECT_FALSE(view->GetRangeSelection().IsComplete());
    EXPECT_EQ(0, pSelection->GetSelectedCount());
    EXPECT_EQ("View Measures 3 to 6 of " + std::to_string(nCount) + "...\tqvm",
              Update(ID_VIEW_MEASURE_RANGE).m_text.value_or(""));
    song->SetFirstMeasureNumber(0);
    EXPECT_EQ("View Measures (2 to 5) of (0 to " + std::to_string(nCount - 1) + ")...\tqvm",
              Update(ID_VIEW_MEASURE_RANGE).m_text.value_or(""));
}

TEST_F(OptionsTest, PitchQuestionForSeveralPartsAndThePartName) {
    Open("/transcribe/abc/waltz-in-f.mid");
    CStaffArrangement* pFirst = song->GetStaffArrangement();
    CStaffArrangement* pSecond = pFirst->CreateCopy(nullptr, song->GetArrangementList());
    pSecond->SetName(nullptr, "Flute", false);
    song->SetStaffArrangement(nullptr, pSecond);
    view->OnUpdate(nullptr, 0, nullptr);
    Settle();
    const std::string tail =
        "\n\nChoose 'Yes' to apply to all parts.\nChoose 'No' to apply to only to the current part";

    // Cancel changes nothing; No changes the current part only; Yes every part.
    messages.nAnswer = IDCANCEL;
    const int nSteps = undo.GetTransactionCount();
    ASSERT_TRUE(view->OnCmdMsg(ID_SHOW_CONCERT_PITCHES, CmdCode::Command, nullptr));
    ASSERT_EQ(1u, messages.boxes.size());
    EXPECT_EQ("Do you wish to show concert pitches for all parts?" + tail + " (Flute).",
              messages.boxes[0]);
    EXPECT_EQ(nSteps, undo.GetTransactionCount());
    messages.nAnswer = IDNO;
    EXPECT_TRUE(RunAndUndo(ID_SHOW_CONCERT_PITCHES, "Show Concert Pitches"));
    ASSERT_TRUE(view->OnCmdMsg(ID_SHOW_CONCERT_PITCHES, CmdCode::Command, nullptr));
    EXPECT_TRUE(pSecond->IsConcertPitch());
    EXPECT_FALSE(pFirst->IsConcertPitch());
    messages.nAnswer = IDYES;
    EXPECT_TRUE(RunAndUndo(ID_SHOW_TRANSPOSED_PITCHES, "Show Instrument Transposed Pitches"));

    // An unnamed part leaves the parenthesis out.
    pSecond->SetName(nullptr, "", false);
    messages.boxes.clear();
    messages.nAnswer = IDCANCEL;
    ASSERT_TRUE(view->OnCmdMsg(ID_SHOW_TRANSPOSED_PITCHES, CmdCode::Command, nullptr));
    ASSERT_EQ(1u, messages.boxes.size());
    EXPECT_EQ("Do you wish to show instrument pitch transpositions for all parts?" + tail + ".",
              messages.boxes[0]);

    // The part's name, under the title "Part Name".
    std::string title;
    CPartNameRequest::s_hook = [&title](CPartNameRequest& dlg) {
        title = dlg.m_strTitle;
        dlg.m_strName = "Oboe";
        return IDOK;
    };
    EXPECT_TRUE(RunAndUndo(ID_EDIT_PART_NAME, "Part Name"));
    EXPECT_EQ("Part Name", title);
    ASSERT_TRUE(undo.Redo());
    EXPECT_EQ("Oboe", pSecond->GetName());
}

TEST_F(OptionsTest, RemoveRestsOverlapsSilentNotesAndFilters) {
    Open("/transcribe/abc/waltz-in-f.mid");
    // Without a region or a selection the clean-up says how to make one.
    const int nSteps = undo.GetTransactionCount();
    for (const UINT nID : {ID_REMOVE_RESTS, ID_REMOVE_OVERLAPS, ID_REMOVE_RESTS_AND_OVERLAPS}) {
        messages.boxes.clear();
        ASSERT_TRUE(view->OnCmdMsg(nID, CmdCode::Command, nullptr));
        ASSERT_EQ(1u, messages.boxes.size()) << nID;
        EXPECT_EQ("Select a region, or select notes and rests, before using this command.",
                  messages.boxes[0]);
    }
    CRemoveInaudibleNotesRequest::s_hook = [](CRemoveInaudibleNotesRequest&) { return IDOK; };
    messages.boxes.clear();
    ASSERT_TRUE(view->OnCmdMsg(ID_REMOVE_SILENT_NOTES, CmdCode::Command, nullptr));
    ASSERT_EQ(1u, messages.boxes.size());
    EXPECT_EQ("Use the Select Region command in the Region menu, or use mouse Ctrl+drag, before "
              "using this command.",
              messages.boxes[0]);
    EXPECT_EQ(nSteps, undo.GetTransactionCount());
    messages.boxes.clear();

    // "8th rest" keeps rests of an eighth and more, and runs Remove rests at once; the
    // item names the size then.
    EXPECT_EQ("Remove rests\tqrr", Update(ID_REMOVE_RESTS).m_text.value_or(""));
    CTrack* pTrack = NoteTracks().front();
    const CLocation end(song->GetConductor()->GetMeasureCount(), TIMEVALUE(0));
    view->GetRangeSelection().SetRange(pTrack, pTrack, CLocation(0, TIMEVALUE(0)), end);
    RunAndUndo(ID_REMOVE_RESTS_8TH, "Remove Rests");
    EXPECT_EQ(240, CQLView::GetMinRestKept());
    EXPECT_EQ("Remove rests smaller than 8th rest\trr", Update(ID_REMOVE_RESTS).m_text.value_or(""));
    EXPECT_EQ(1, Update(ID_REMOVE_RESTS_8TH).m_check.value_or(-1));
    EXPECT_EQ(0, Update(ID_REMOVE_RESTS_HALF).m_check.value_or(-1));
    RunAndUndo(ID_REMOVE_OVERLAPS, "Remove Overlaps of Notes");
    RunAndUndo(ID_REMOVE_RESTS_AND_OVERLAPS, "Remove Rests and Overlaps of Notes");
    // Every note under 2000 ticks is too short: the region loses its notes.
    CRemoveInaudibleNotesRequest::s_hook = [](CRemoveInaudibleNotesRequest& dlg) {
        dlg.m_nTicks = 2000;
        return IDOK;
    };
    EXPECT_TRUE(RunAndUndo(ID_REMOVE_SILENT_NOTES, "Remove Inaudible Notes"));
    EXPECT_TRUE(messages.boxes.empty());

    // A quick filter with a region selects at once; without one it opens the filter
    // preset to its kind.
    CSelectedNotationList* pSelection = view->GetScore()->GetSelection();
    pSelection->RemoveAll(FALSE);
    ASSERT_TRUE(view->OnCmdMsg(ID_FILTER_MELODY, CmdCode::Command, nullptr));
    EXPECT_GT(pSelection->GetSelectedCount(), 0);
    view->GetRangeSelection().Clear();
    pSelection->RemoveAll(FALSE);
    int nKind = -1;
    CNoteFilterRequest::s_hook = [&nKind](CNoteFilterRequest& dlg) {
        nKind = dlg.m_nKind;
        EXPECT_NE(nullptr, dlg.m_pFirstTrack);
        return IDCANCEL;
    };
    ASSERT_TRUE(view->OnCmdMsg(ID_FILTER_LOWER_VOICE, CmdCode::Command, nullptr));
    EXPECT_EQ(4, nKind);
    EXPECT_EQ(0, pSelection->GetSelectedCount());
}

// The staff's staves and their names, in the arrangement's order.
std::vector<std::string> StaffNames(const CSong& song) {
    std::vector<std::string> names;
    POSITION pos = nullptr;
    CStaffArrangement* pArrangement = song.GetStaffArrangement();
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        if (p->GetTrack() != nullptr && !p->GetTrack()->IsConductor() && !p->IsHidden())
            names.push_back(p->GetTrack()->GetName());
    }
    return names;
}

// The staves of the current page's first system, the conductor's aside.
int ShownStavesOf(CQLView& view) {
    CPage* pPage = view.GetCurrentPage();
    if (pPage == nullptr || pPage->GetSystemCount() == 0)
        return -1;
    int n = 0;
    for (int i = 0; i < pPage->GetSystem(0)->GetStaffCount(); ++i) {
        const CTrack* pTrack = pPage->GetSystem(0)->GetStaff(i)->GetTrack();
        n += pTrack != nullptr && !pTrack->IsConductor() ? 1 : 0;
    }
    return n;
}

TEST_F(OptionsTest, SplitHandsFromTheStaffMenuGivesTwoStavesAndUndoesExactly) {
    const auto ShownStavesOfFirstSystem = [this] { return ShownStavesOf(*view); };
    Open("/transcribe/piano/melody-and-chords.mid");
    ASSERT_EQ(1u, NoteTracks().size());
    CTrack* pPiano = NoteTracks().front();
    const std::string name = pPiano->GetName();
    CSelectTrackRequest::s_hook = [](CSelectTrackRequest& dlg) {
        POSITION pos = nullptr;
        for (CStaffDescription* p = dlg.m_pArrangement->GetFirstStaff(pos); p != nullptr;
             p = dlg.m_pArrangement->GetNextStaff(pos)) {
            if (p->GetTrack() != nullptr && !p->GetTrack()->IsConductor())
                dlg.m_pTrack = p->GetTrack();
        }
        return IDOK;
    };

    // The Staff menu's item, through the router to the view.
    std::vector<std::string> prompts;
    const auto choose = CSelectTrackRequest::s_hook;
    CSelectTrackRequest::s_hook = [&prompts, choose](CSelectTrackRequest& dlg) {
        prompts.push_back(dlg.m_strPrompt);
        return choose(dlg);
    };
    CCommandRouter router(view.get());
    QMenu staff;
    AddScoreSplitMenuItems(router, &staff);
    router.UpdateMenu(&staff);
    QAction* pSplit = router.Action(ID_SPLIT_HANDS);
    ASSERT_NE(nullptr, pSplit);
    EXPECT_EQ("Split hands\tqsplh", pSplit->text().toStdString());
    EXPECT_TRUE(pSplit->isEnabled());

    const Bytes before = SongBytes(*song);
    const int nSteps = undo.GetTransactionCount();
    pSplit->trigger();
    Settle();
    ASSERT_EQ(nSteps + 1, undo.GetTransactionCount());
    EXPECT_STREQ("Split Hands", undo.GetLastTransaction()->GetNameText());
    EXPECT_EQ((std::vector<std::string>{name + " RH", name + " LH"}), StaffNames(*song));
    EXPECT_EQ(nullptr, song->GetTrackList()->FindTrack(pPiano));
    EXPECT_TRUE(messages.status.empty());
    // The document lays the views out again after a command (this song has no document).
    view->OnUpdate(nullptr, 2, nullptr);
    Settle();
    EXPECT_EQ(2, ShownStavesOfFirstSystem());
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/split_hands.png";
    ASSERT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));
    const Bytes after = SongBytes(*song);

    for (const bool bUndo : {true, false, true}) {
        ASSERT_TRUE(bUndo ? undo.Undo() : undo.Redo());
        view->OnUpdate(nullptr, bUndo ? 8 : 9, nullptr);
        Settle();
        EXPECT_TRUE(SameBytes(bUndo ? before : after, SongBytes(*song))) << bUndo;
    }
    EXPECT_EQ(std::vector<std::string>{name}, StaffNames(*song));
    EXPECT_EQ(1, ShownStavesOfFirstSystem());

    // Melody and accompaniment split the staff in two as well; a drum split without a
    // device for the staff fails and leaves nothing.
    EXPECT_TRUE(RunAndUndo(ID_SPLIT_MELODY, "Split Melody and Accompaniment Notes"));
    ASSERT_TRUE(undo.Redo());
    view->OnUpdate(nullptr, 9, nullptr);
    Settle();
    EXPECT_EQ((std::vector<std::string>{"Melody", "Accompaniment"}), StaffNames(*song));
    ASSERT_TRUE(undo.Undo());
    view->OnUpdate(nullptr, 8, nullptr);
    Settle();
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
    undo.Clear();
    ASSERT_TRUE(view->OnCmdMsg(ID_SPLIT_DRUMS, CmdCode::Command, nullptr));
    EXPECT_EQ(0, undo.GetTransactionCount());
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));

    EXPECT_EQ((std::vector<std::string>{"Split Hands", "Split Melody and Accompaniment Notes",
                                        "Split Drums"}),
              prompts);

    // Cancel in the chooser changes nothing.
    CSelectTrackRequest::s_hook = [](CSelectTrackRequest&) { return IDCANCEL; };
    pSplit->trigger();
    EXPECT_EQ(0, undo.GetTransactionCount());
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));

    // The layout marks: every object of the score gets the mark, and loses it again in
    // window view.
    const auto marked = [this] {
        CPage* pPage = view->GetCurrentPage();
        return pPage != nullptr && (pPage->GetSystem(0)->GetFlags() & kNotationPrintSelection) != 0;
    };
    EXPECT_FALSE(marked());
    view->SetLayoutMarkMode(TRUE);
    EXPECT_TRUE(marked());
    view->SetLayoutMarkMode(FALSE);
    EXPECT_FALSE(marked());
}


// The tracks whose staves the current page's systems show, the conductor's aside.
std::vector<CTrack*> TracksOnPage(CQLView& view) {
    std::vector<CTrack*> tracks;
    CPage* pPage = view.GetCurrentPage();
    for (int s = 0; pPage != nullptr && s < pPage->GetSystemCount(); ++s) {
        for (int i = 0; i < pPage->GetSystem(s)->GetStaffCount(); ++i) {
            CTrack* pTrack = pPage->GetSystem(s)->GetStaff(i)->GetTrack();
            if (pTrack != nullptr && !pTrack->IsConductor() &&
                std::find(tracks.begin(), tracks.end(), pTrack) == tracks.end())
                tracks.push_back(pTrack);
        }
    }
    return tracks;
}

// The tracks of the staves that show the song's first tempo mark (measure 0, time 0).
std::vector<CTrack*> TracksWithTheFirstTempoMark(CQLView& view, const std::vector<CTrack*>& tracks) {
    std::vector<CTrack*> shown;
    for (CTrack* pTrack : tracks) {
        if (CTextCell::FindTextCell(view.GetScore(), pTrack, 0, TIMEVALUE(), CTempo::kRow,
                                    RUNTIME_CLASS(CTempo)) != nullptr)
            shown.push_back(pTrack);
    }
    return shown;
}

// Deleting one staff of a two-staff piano song from the Staff menu: the score shows the other
// staff only, and Undo, or any view command after the delete, gives the exact bytes back and
// both staves again, with the tempo mark over the top one.
TEST_F(OptionsTest, DeletingAStaffOfTwoShowsTheOtherAndUndoesExactly) {
    Open("/transcribe/piano/melody-and-chords.mid");
    song->SetCallbacks(nullptr, TellViewsAfterCommand, doc.get());
    CSelectTrackRequest::s_hook = [](CSelectTrackRequest& dlg) {
        POSITION pos = nullptr;
        for (CStaffDescription* p = dlg.m_pArrangement->GetFirstStaff(pos); p != nullptr;
             p = dlg.m_pArrangement->GetNextStaff(pos)) {
            if (p->GetTrack() != nullptr && !p->GetTrack()->IsConductor())
                dlg.m_pTrack = p->GetTrack();
        }
        return IDOK;
    };
    ASSERT_TRUE(view->OnCmdMsg(ID_SPLIT_HANDS, CmdCode::Command, nullptr));
    CSelectTrackRequest::s_hook = nullptr;
    Settle();
    const std::vector<CTrack*> hands = NoteTracks();
    ASSERT_EQ(2u, hands.size());
    ASSERT_EQ(hands, TracksOnPage(*view));

    CCommandRouter router(view.get());
    QMenu staff;
    AddScoreStaffMenuItems(router, &staff);
    ASSERT_EQ(std::vector<CTrack*>{hands[0]}, TracksWithTheFirstTempoMark(*view, hands));
    // The lower staff, after the delete nothing or one of the view's commands; the upper one.
    const struct {
        int nStaff;
        UINT nAfter;
    } cases[] = {{1, 0}, {1, ID_VIEW_ZOOM_IN}, {1, ID_VIEW_PAGE_VIEW}, {0, 0}};
    for (const auto& c : cases) {
        const UINT nAfter = c.nAfter;
        CTrack* pDeleted = hands[c.nStaff];
        CTrack* pKept = hands[1 - c.nStaff];
        SCOPED_TRACE(testing::Message() << "staff " << c.nStaff << ", then " << nAfter);
        const Bytes before = SongBytes(*song);
        const int nSteps = undo.GetTransactionCount();
        // The staff, whole, as the region: no chooser asks.
        view->GetRangeSelection().SelectStaves(pDeleted, pDeleted);
        router.UpdateMenu(&staff);
        QAction* pDelete = router.Action(ID_DELETE_STAFF);
        ASSERT_NE(nullptr, pDelete);
        EXPECT_EQ("Delete staff\tqds", pDelete->text().toStdString());
        pDelete->trigger();
        Settle();
        ASSERT_EQ(nSteps + 1, undo.GetTransactionCount());
        EXPECT_STREQ("Delete Staff", undo.GetLastTransaction()->GetNameText());
        EXPECT_FALSE(view->GetRangeSelection().IsComplete());
        EXPECT_EQ(std::vector<CTrack*>{pKept}, TracksOnPage(*view));
        if (nAfter != 0) {
            view->OnCmdMsg(nAfter, CmdCode::Command, nullptr);
            Settle();
            EXPECT_EQ(std::vector<CTrack*>{pKept}, TracksOnPage(*view));
        }
        EXPECT_EQ(std::vector<CTrack*>{pKept}, TracksWithTheFirstTempoMark(*view, {pKept}));
        if (nAfter == ID_VIEW_PAGE_VIEW) {
            const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/staff_deleted.png";
            ASSERT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));
        }
        const Bytes deleted = SongBytes(*song);
        for (const bool bUndo : {true, false, true}) {
            ASSERT_TRUE(bUndo ? undo.Undo() : undo.Redo());
            doc->UpdateAllViews(nullptr, bUndo ? kHintUndone : kHintRedone);
            Settle();
            EXPECT_TRUE(SameBytes(bUndo ? before : deleted, SongBytes(*song))) << bUndo;
            EXPECT_EQ(bUndo ? hands : std::vector<CTrack*>{pKept}, TracksOnPage(*view));
            EXPECT_EQ(std::vector<CTrack*>{bUndo ? hands[0] : pKept},
                      TracksWithTheFirstTempoMark(*view, bUndo ? hands : std::vector<CTrack*>{pKept}))
                << bUndo;
        }
        undo.Clear();
    }
}

// The piano roll over a corpus waltz: each mode of the piano roll gives the notes' drawing
// its state, and the recorded drawing shows one performance rectangle per note, filled
// behind the head or over it in the mode's colours with its outline; hidden, none.
TEST_F(OptionsTest, ThePianoRollDrawsEachNotesPerformedTimesAsARectangleOverTheStaff) {
    Open("/transcribe/abc/waltz-in-f.mid");
    CPianoRollMgr roll;
    ViewToolHooks().pianoRollMgr = [&roll](CQLView*) { return &roll; };
    BOOL bLoudness = FALSE;
    ViewToolHooks().showsLoudness = [&bLoudness](CQLView*) { return bLoudness; };
    struct Guard {
        ~Guard() {
            ViewToolHooks().pianoRollMgr = nullptr;
            ViewToolHooks().showsLoudness = nullptr;
        }
    } guard;

    // What the view's context says, and what its drawing of the current page records.
    struct Drawn {
        int nState = -1;
        int nVelocityFlag = -1;
        std::vector<std::string> log;
    };
    const auto draw = [this] {
        Drawn out;
        CDC dc(new CRecordingDevice(96, 96, 1000, 700));
        CDurevaDC* pContext = view->CreateDurevaDCForDC(&dc);
        EXPECT_NE(nullptr, pContext);
        if (pContext == nullptr)
            return out;
        out.nState = pContext->GetDisplayState();
        out.nVelocityFlag = pContext->GetSecondViewFlag();
        view->DrawPage(view->GetCurrentPage(), pContext, nullptr, 0);
        DeleteDurevaDC(pContext);
        out.log = reinterpret_cast<CRecordingDevice*>(dc.GetSafeHdc())->Log();
        return out;
    };
    // The note heads that begin their note (a tie continuation has no rectangle).
    int nBars = 0;
    CDescendentIterator it;
    CPage* pPage = view->GetCurrentPage();
    ASSERT_NE(nullptr, pPage);
    for (CNotation* n =
             pPage->FindFirstDescendent(&it, RUNTIME_CLASS(CNoteHead), TRUE, FALSE, FALSE);
         n != nullptr; n = pPage->FindNextDescendent(&it)) {
        const CNoteHead* pFrom = static_cast<CNoteHead*>(n)->GetTiedFromNoteHead();
        if (pFrom == nullptr ||
            pFrom->GetChord()->GetStaff() != static_cast<CNoteHead*>(n)->GetChord()->GetStaff())
            ++nBars;
    }
    ASSERT_GE(nBars, 20);

    const Drawn hidden = draw();
    EXPECT_EQ(0, hidden.nState);
    EXPECT_EQ(0, hidden.nVelocityFlag);

    struct Case {
        std::vector<UINT> buttons; // pressed in turn, from the piano roll hidden
        int nMode;
        int nState;
        const char* pszFill;
        const char* pszOutline;
        bool bFillOverHead;
    };
    const Case cases[] = {
        {{ID_PIANO_ROLL_EDIT_WRITTEN}, 0, 3, "#FFFFFF", "#C08080", false},
        {{ID_PIANO_ROLL_EDIT_PERFORMED}, 1, 2, "#FFFF00", "#FF0000", true},
        {{ID_PIANO_ROLL_EDIT_BOTH}, 2, 1, "#FFFF00", "#FF0000", false},
        // The same button twice leaves no edit mode: each note chooses, and the
        // transcription's notes keep their played times apart from their written ones, so
        // each is drawn pale.
        {{ID_PIANO_ROLL_EDIT_PERFORMED, ID_PIANO_ROLL_EDIT_PERFORMED}, 3, 4, "#FFFFFF", "#C08080",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nState);
        roll.SetShown(FALSE);
        roll.OnPaletteCommand(ID_PIANO_ROLL_NONE, 0);
        for (const UINT nID : c.buttons)
            roll.OnPaletteCommand(nID, 0);
        ASSERT_TRUE(roll.IsShown());
        ASSERT_EQ(c.nMode, roll.GetMode());
        const Drawn shown = draw();
        EXPECT_EQ(c.nState, shown.nState);
        const std::string fill = std::string(" ") + c.pszFill;
        const std::string outline = std::string(" solid 1 ") + c.pszOutline;
        int nFills = 0;
        int nOutlines = 0;

        int nHeight = -1;
        for (size_t i = 0; i < shown.log.size(); ++i) {
            const std::string& line = shown.log[i];
            const bool bFill = line.rfind("FillRect ", 0) == 0 &&
                               line.size() >= fill.size() &&
                               line.compare(line.size() - fill.size(), fill.size(), fill) == 0;
            if (bFill && fill == " #FFFFFF" && i + 1 < shown.log.size() &&
                shown.log[i + 1].rfind("Glyphs ", 0) != 0)
                continue; // the white page behind, not a rectangle behind a head
            if (bFill) {
                ++nFills;
                int nLeft = 0;
                int nTop = 0;
                int nRight = 0;
                int nBottom = 0;
                ASSERT_EQ(4, std::sscanf(line.c_str(), "FillRect %d,%d,%d,%d", &nLeft, &nTop,
                                         &nRight, &nBottom));
                EXPECT_LT(nLeft, nRight) << line;
                // Every rectangle is as tall as the others: a band of the staff.
                if (nHeight < 0)
                    nHeight = nBottom - nTop;
                EXPECT_NEAR(nHeight, nBottom - nTop, 1) << line;
                // Behind the head the head's glyph follows; over it the outline does.
                ASSERT_LT(i + 1, shown.log.size());
                const std::string& next = shown.log[i + 1];
                if (c.bFillOverHead)
                    EXPECT_NE(std::string::npos, next.find(outline)) << next;
                else
                    EXPECT_EQ(0u, next.rfind("Glyphs ", 0)) << next;
            }
            if (line.rfind("Line ", 0) == 0 && line.size() >= outline.size() &&
                line.compare(line.size() - outline.size(), outline.size(), outline) == 0)
                ++nOutlines;
        }
        EXPECT_EQ(nBars, nFills);
        EXPECT_EQ(4 * nBars, nOutlines);
        EXPECT_GT(nHeight, 0);
        if (c.nState == 1) {
            view->InvalidateScore(TRUE);
            view->PaintNow();
            const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/piano_roll.png";
            ASSERT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));
        }
    }

    // With no edit mode a note whose played times follow its written ones is drawn as in
    // both modes: yellow behind its head, outlined in red.
    CDescendentIterator first;
    auto* pHead = static_cast<CNoteHead*>(
        pPage->FindFirstDescendent(&first, RUNTIME_CLASS(CNoteHead), TRUE, FALSE, FALSE));
    ASSERT_NE(nullptr, pHead);
    ASSERT_TRUE(pHead->IsPerformedEdited());
    pHead->SetPerformedEditedMark(nullptr, FALSE);
    int nYellow = 0;
    int nWhite = 0;
    const std::vector<std::string> marked = draw().log;
    for (size_t i = 0; i + 1 < marked.size(); ++i) {
        if (marked[i].rfind("FillRect ", 0) != 0 || marked[i + 1].rfind("Glyphs ", 0) != 0)
            continue;
        nYellow += marked[i].find(" #FFFF00") != std::string::npos ? 1 : 0;
        nWhite += marked[i].find(" #FFFFFF") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(1, nYellow);
    EXPECT_EQ(nBars - 1, nWhite);
    pHead->SetPerformedEditedMark(nullptr, TRUE);

    // The loudness display draws each note's velocity; hiding the piano roll gives the
    // plain notation back.
    bLoudness = TRUE;
    EXPECT_EQ(1, draw().nVelocityFlag);
    bLoudness = FALSE;
    roll.SetShown(FALSE);
    const Drawn again = draw();
    EXPECT_EQ(0, again.nState);
    EXPECT_EQ(hidden.log, again.log);
}


// The palettes drive the layout marks: entering the page-layout palette marks every object,
// leaving it gives plain pages back in page view too; message 0x48D leaves page view; the
// show and hide toggles are greyed while the song plays.
TEST_F(OptionsTest, PalettesLayoutMarksTheWindowViewMessageAndTogglesWhilePlaying) {
    Open("/transcribe/abc/waltz-in-f.mid");
    UINT nPalette = 1721;
    ViewToolHooks().currentPalette = [&nPalette](CQLView*) { return nPalette; };
    struct Guard {
        ~Guard() {
            ViewToolHooks().currentPalette = nullptr;
            CQLView::s_isPlaying = nullptr;
        }
    } guard;
    view->SwitchToPageView(FALSE);
    Settle();
    ASSERT_TRUE(view->IsPageView());
    // Whether the first system of the page, and every page text, carry the mark.
    const auto marks = [this] {
        CPage* pPage = view->GetCurrentPage();
        std::vector<bool> out;
        if (pPage == nullptr)
            return out;
        out.push_back((pPage->GetSystem(0)->GetFlags() & kNotationPrintSelection) != 0);
        pPage->ListPageTexts([&out](CNotation* p) {
            out.push_back((p->GetFlags() & kNotationPrintSelection) != 0);
        });
        return out;
    };
    const std::vector<bool> plain = marks();
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(std::vector<bool>(plain.size(), false), plain);

    struct Step {
        UINT nPalette;
        BOOL bMode;
        BOOL bPageTextPalette;
        bool bMarked;
    };
    const Step steps[] = {
        {1785, TRUE, FALSE, true},
        {1721, FALSE, FALSE, false},
        {1785, TRUE, FALSE, true},
        {1609, FALSE, TRUE, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.nPalette);
        nPalette = step.nPalette;
        view->SendMessage(WM_PALETTE_CHANGED);
        EXPECT_EQ(step.bMode, view->GetLayoutMarkMode());
        EXPECT_EQ(step.bPageTextPalette, view->IsLayoutPaletteShown());
        EXPECT_EQ(std::vector<bool>(plain.size(), step.bMarked), marks());
    }

    // The view's message leaves page view; in window view it changes nothing.
    for (int i = 0; i < 2; ++i) {
        view->SendMessage(WM_SWITCH_TO_WINDOW_VIEW);
        Settle();
        EXPECT_FALSE(view->IsPageView());
        EXPECT_NE(nullptr, view->GetCurrentPage());
    }

    for (const UINT nID : {ID_SHOW_LYRICS, ID_SHOW_CHORD_NAMES, ID_SHOW_REHEARSAL_MARKS,
                           ID_SHOW_SOUND_CHANGES, ID_SHOW_ORNAMENTS, ID_SHOW_BRACKETS,
                           ID_SHOW_ADJUSTMENT_BARLINES}) {
        SCOPED_TRACE(nID);
        CQLView::s_isPlaying = nullptr;
        EXPECT_TRUE(Update(nID).m_enabled.value_or(TRUE));
        EXPECT_TRUE(Update(nID).m_check.has_value());
        CQLView::s_isPlaying = [] { return true; };
        EXPECT_FALSE(Update(nID).m_enabled.value_or(TRUE));
    }
}

} // namespace
} // namespace QV::test
