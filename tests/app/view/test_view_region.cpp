// The score view's region and clipboard, driven through the real view with the mouse and
// keys: a region dragged with Ctrl held and drawn as a grey band, copied, pasted two
// measures on and undone and redone to the song's exact bytes; the region's drag rules
// (a press off the staves, dragging back before the start, Alt for every staff); the
// lyrics of a region on the system clipboard.
#include "ViewTestSupport.h"
#include "SmfBuild.h"
#include "SongBytes.h"

#include "app/shell/frames/EditCommands.h"
#include "app/shell/frames/ScoreOptionCommands.h"
#include "app/shell/services/ShellContext.h"
#include "app/view/EditDialogs.h"
#include "app/view/EditTextCtl.h"
#include "app/view/RangeSelection.h"
#include "app/view/TunewrightView.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/texts/Lyric.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Clipbrd.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "engine/notation/texts/ChrdName.h"
#include "engine/song/music/IniList.h"
#include "engine/transcribe/ChordNameTranscription.h"
#include "engine/transcribe/ChordStyle.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/Codec.h"
#include "platform/core/File.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/HeldKeys.h"
#include "Undo/src/Undo.h"
#include "tests/common/BuildFolders.h"

#include <QApplication>
#include <QClipboard>
#include <QAction>
#include <QFocusEvent>
#include <QImage>
#include <QMenu>
#include <QWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace QV::test {
namespace {

struct RegionContextDeleter {
    void operator()(CDurevaDC* p) const { DeleteDurevaDC(p); }
};

std::vector<BYTE> FileBytes(const std::string& name) {
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CQuietMessages : public CUserMessages {
public:
    int MessageBox(const std::string& text, UINT) override {
        boxes.push_back(text);
        return nAnswer;
    }
    void SetStatusText(const std::string& text) override { status = text; }
    void SetDefaultStatusText() override { status.clear(); }
    std::vector<std::string> boxes;
    std::string status;
    int nAnswer = IDNO;
};

// The waltz of the corpus transcribed as a MIDI document does, in a view large enough for
// several systems on the first page.
class RegionTest : public ::testing::Test {
public:
    RegionTest() {
        ViewTestApp();
        song = smf::NewSong();
        const std::vector<BYTE> bytes = FileBytes("/transcribe/abc/waltz-in-f.mid");
        CMemFile file(bytes.data(), bytes.size());
        int nKaraoke = 0;
        EXPECT_EQ(1, ImportMidiFile(&file, true, song.get(), nullptr, &nKaraoke, nullptr));
        CTranscriptionOptions options;
        EXPECT_EQ(
            1, TranscribeSong(&options, nullptr, true, false, song->GetTrackList(), -1, 0, false));
        song->SyncStaffArrangements(nullptr);
        song->SetUndoManager(&undo);
        song->EnableUndo(TRUE);
        m_pOldMessages = SetUserMessages(&messages);
        CQLView::s_pClipboard = &clipboard;
        clipboard.Clear();
        doc = std::make_unique<CViewSongDoc>(song.get());
        view = std::make_unique<CTunewrightView>();
        doc->AddView(view.get());
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
        Settle();
    }
    ~RegionTest() override {
        // The last input event's modifiers stay the application's until another event.
        QWidget other;
        QTest::mouseClick(&other, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
        QTest::keyClick(&other, Qt::Key_F20, Qt::NoModifier);
        doc->RemoveView(view.get());
        view.reset();
        CQLView::s_pClipboard = nullptr;
        SetUserMessages(m_pOldMessages);
        // The modifiers the mouse and keys carried are not held in the next test.
        CHeldKeys::Instance().ReleaseAll();
    }

    void Settle() {
        view->GetScore()->WaitForRepaginationPause();
        QApplication::processEvents();
        view->PaintNow();
    }

    // The tracks with notes, in staff order.
    std::vector<CTrack*> NoteTracks() const {
        std::vector<CTrack*> tracks;
        POSITION pos = nullptr;
        CStaffArrangement* pArrangement = song->GetStaffArrangement();
        for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
             p = pArrangement->GetNextStaff(pos)) {
            CTrack* t = p->GetTrack();
            if (t != nullptr && !t->IsConductor() && t->GetNextEvent(nullptr) != nullptr)
                tracks.push_back(t);
        }
        return tracks;
    }

    // The measure of the track's staff on the current page, in the window's pixels.
    QRect MeasureRect(CTrack* pTrack, int nMeasure) {
        std::unique_ptr<CDurevaDC, RegionContextDeleter> dc(view->CreateDurevaDC());
        CPage* pPage = view->GetCurrentPage();
        for (int s = 0; pPage != nullptr && s < pPage->GetSystemCount(); ++s) {
            CStaff* pStaff = pPage->GetSystem(s)->FindStaffForTrack(pTrack);
            CMeasure* pMeasure = pStaff != nullptr ? pStaff->GetMeasure(nMeasure) : nullptr;
            if (pMeasure == nullptr)
                continue;
            RECT r = pMeasure->CalcAbsoluteRect(dc.get());
            dc->ScaleRect(r);
            OffsetRect(&r, dc->GetOriginX(), dc->GetOriginY());
            return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
        }
        return QRect();
    }

    // Drags with the modifier held from the first measure's left to the second's right,
    // on the track's staff.
    void DragRegion(CTrack* pTrack, int nFirst, int nLast, Qt::KeyboardModifier modifier) {
        const QRect first = MeasureRect(pTrack, nFirst);
        const QRect last = MeasureRect(pTrack, nLast);
        ASSERT_FALSE(first.isEmpty());
        ASSERT_FALSE(last.isEmpty());
        const QPoint from(first.left() + 3, first.center().y());
        const QPoint to(last.right() - 3, last.center().y());
        QTest::mousePress(view.get(), Qt::LeftButton, modifier, from);
        QTest::mouseMove(view.get(), (from + to) / 2);
        QTest::mouseMove(view.get(), to);
        QTest::mouseRelease(view.get(), Qt::LeftButton, modifier, to);
        Settle();
    }

    // The pitches and starts (from the measure's start) of the track's notes in the
    // measures.
    std::vector<std::pair<int, int>> Notes(CTrack* pTrack, int nFirst, int nLast) const {
        const CConductor* pConductor = song->GetConductor();
        const int nFrom = pConductor->GetAbsoluteTicks(CLocation(nFirst, TIMEVALUE(0)));
        const int nTo = pConductor->GetAbsoluteTicks(CLocation(nLast + 1, TIMEVALUE(0)));
        std::vector<std::pair<int, int>> notes;
        for (CEvent* e = pTrack->GetNextEvent(nullptr); e != nullptr; e = pTrack->GetNextEvent(e)) {
            const auto* pOn = dynamic_cast<const CEventNoteOn*>(e);
            if (pOn == nullptr || pOn->GetVelocity() == 0)
                continue;
            if (pOn->GetTime() >= nFrom && pOn->GetTime() < nTo)
                notes.emplace_back(pOn->GetPitch(), pOn->GetTime() - nFrom);
        }
        return notes;
    }

    CUndoManager undo;
    std::unique_ptr<CSong> song;
    CClipboard clipboard;
    CQuietMessages messages;
    CUserMessages* m_pOldMessages = nullptr;
    std::unique_ptr<CViewSongDoc> doc;
    std::unique_ptr<CTunewrightView> view;
};

TEST_F(RegionTest, DraggedRegionCopiedAndPastedTwoMeasuresOnUndoesAndRedoesExactly) {
    const std::vector<CTrack*> tracks = NoteTracks();
    ASSERT_FALSE(tracks.empty());
    CTrack* pTrack = tracks.front();
    const CRangeSelection& region = view->GetRangeSelection();

    // Measures 2 and 3 (indices 1 and 2) dragged with Ctrl held.
    DragRegion(pTrack, 1, 2, Qt::ControlModifier);
    ASSERT_EQ(CRangeSelection::kComplete, region.GetState());
    EXPECT_EQ(pTrack, region.GetFirstTrack());
    EXPECT_EQ(pTrack, region.GetLastTrack());
    EXPECT_EQ(CLocation(1, TIMEVALUE(0)), region.GetStart());
    const CLocation end = region.GetEnd();
    EXPECT_TRUE(end == CLocation(3, TIMEVALUE(0)) || end == CLocation(2, TIMEVALUE(1440)))
        << end.m_nMeasure << ":" << end.m_offset.GetTicks();

    // The band is drawn behind the notation over the two measures of that staff only.
    const QImage& image = view->Surface().Image();
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/region_selected.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png)));
    const QRect inside = MeasureRect(pTrack, 1);
    int nGrey = 0;
    for (int x = inside.left(); x <= inside.right(); ++x)
        nGrey += image.pixel(x, inside.top() + 1) == qRgb(224, 224, 224) ? 1 : 0;
    EXPECT_GT(nGrey, inside.width() / 2);
    const QRect outside = MeasureRect(pTrack, 3);
    EXPECT_NE(qRgb(224, 224, 224), image.pixel(outside.center().x(), outside.top() + 1));

    // Copy with Ctrl+C: the music to the clipboard song, the staff's lyrics (none) to the
    // system clipboard, which is emptied.
    QGuiApplication::clipboard()->setText(QStringLiteral("stale"));
    const std::vector<std::pair<int, int>> copied = Notes(pTrack, 1, 2);
    ASSERT_FALSE(copied.empty());
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(clipboard.HasNoTracks());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

    // Measures 4 and 5 dragged, then Ctrl+V.
    DragRegion(pTrack, 3, 4, Qt::ControlModifier);
    ASSERT_EQ(CRangeSelection::kComplete, region.GetState());
    EXPECT_EQ(CLocation(3, TIMEVALUE(0)), region.GetStart());
    const Bytes before = SongBytes(*song);
    CUndoManager* pUndo = song->GetUndoManager();
    const int nSteps = pUndo->GetTransactionCount();
    QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
    Settle();
    EXPECT_TRUE(messages.boxes.empty()) << messages.boxes.front();
    ASSERT_EQ(nSteps + 1, pUndo->GetTransactionCount());
    EXPECT_STREQ("Edit Paste", pUndo->GetLastTransaction()->GetNameText());
    EXPECT_EQ(copied, Notes(pTrack, 3, 4));
    const Bytes after = SongBytes(*song);
    ASSERT_FALSE(SameBytes(before, after));

    for (const bool bUndo : {true, false, true, false}) {
        ASSERT_TRUE(bUndo ? pUndo->Undo() : pUndo->Redo());
        view->OnUpdate(nullptr, bUndo ? 8 : 9, nullptr);
        Settle();
        EXPECT_TRUE(SameBytes(bUndo ? before : after, SongBytes(*song))) << bUndo;
    }
    const std::string pasted = std::string(QUILLORA_TEST_OUTPUT) + "/region_pasted.png";
    ASSERT_TRUE(view->Surface().Image().save(QString::fromStdString(pasted)));
}

TEST_F(RegionTest, DragRulesOffTheStavesBackwardsAndWithAlt) {
    const std::vector<CTrack*> tracks = NoteTracks();
    ASSERT_FALSE(tracks.empty());
    CTrack* pTrack = tracks.front();
    const CRangeSelection& region = view->GetRangeSelection();

    // A press left of every system waits for a staff; a release there clears it without
    // drawing anything.
    const QImage clean = view->Surface().Image().copy();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(3, 400));
    EXPECT_EQ(CRangeSelection::kPending, region.GetState());
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(3, 400));
    Settle();
    EXPECT_EQ(CRangeSelection::kNone, region.GetState());
    EXPECT_EQ(clean, view->Surface().Image());

    // Dragging back before the start leaves the region as it was; releasing there clears.
    const QRect m2 = MeasureRect(pTrack, 2);
    const QRect m0 = MeasureRect(pTrack, 0);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::ControlModifier,
                      QPoint(m2.left() + 3, m2.center().y()));
    ASSERT_EQ(CRangeSelection::kDragging, region.GetState());
    const CLocation end = region.GetEnd();
    QTest::mouseMove(view.get(), QPoint(m0.left() + 3, m0.center().y()));
    EXPECT_EQ(end, region.GetEnd());
    EXPECT_EQ(CLocation(2, TIMEVALUE(0)), region.GetStart());
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::ControlModifier,
                        QPoint(m0.left() + 3, m0.center().y()));
    EXPECT_EQ(CRangeSelection::kNone, region.GetState());

    // With Alt the region takes every shown staff, whatever staff the pointer is over.
    DragRegion(pTrack, 0, 1, Qt::AltModifier);
    ASSERT_EQ(CRangeSelection::kComplete, region.GetState());
    CStaffArrangement* pArrangement = song->GetStaffArrangement();
    EXPECT_EQ(pArrangement->GetFirstVisibleStaff(true)->GetTrack(), region.GetFirstTrack());
    EXPECT_EQ(pArrangement->GetLastVisibleStaff()->GetTrack(), region.GetLastTrack());
    EXPECT_TRUE(region.IncludesTrack(pTrack));

    // Shift-press on a complete region extends it.
    const QRect m3 = MeasureRect(pTrack, 3);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(m3.right() - 3, m3.center().y()));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::ShiftModifier,
                        QPoint(m3.right() - 3, m3.center().y()));
    ASSERT_EQ(CRangeSelection::kComplete, region.GetState());
    EXPECT_EQ(CLocation(0, TIMEVALUE(0)), region.GetStart());
    EXPECT_GE(region.GetEnd().m_nMeasure, 3);

    // Measures inserted before the region move both ends; inside it only the end.
    CRangeSelection moved = region;
    const CLocation start = moved.GetStart();
    const CLocation stop = moved.GetEnd();
    moved.OnMeasuresInserted(1, 2);
    EXPECT_EQ(start, moved.GetStart());
    EXPECT_EQ(stop.m_nMeasure + 2, moved.GetEnd().m_nMeasure);

    // Un-select region clears it.
    ASSERT_TRUE(view->OnCmdMsg(42306, CmdCode::Command, nullptr));
    EXPECT_EQ(CRangeSelection::kNone, region.GetState());
}

TEST_F(RegionTest, CommandsWithoutARegionSayHowToMakeOne) {
    for (const UINT nID : {57634u, 57635u, 57632u, 57637u, 42991u, 42794u}) {
        messages.boxes.clear();
        QGuiApplication::clipboard()->clear();
        ASSERT_TRUE(view->OnCmdMsg(nID, CmdCode::Command, nullptr)) << nID;
        ASSERT_EQ(1u, messages.boxes.size()) << nID;
        EXPECT_EQ(CQLView::kRegionMessage, messages.boxes.front()) << nID;
    }
}

// ---- Clicks and sweeps, and the keys held with a click

// The status bar's texts for the pointer: the staff under it and its measure, beat and
// tick, with the measure numbered as the song numbers its measures.
TEST_F(RegionTest, PointerStatusTextsNameTheStaffAndThePosition) {
    const std::vector<CTrack*> tracks = NoteTracks();
    ASSERT_FALSE(tracks.empty());
    CTrack* pTrack = tracks.front();
    const QRect measure = MeasureRect(pTrack, 2);
    ASSERT_FALSE(measure.isEmpty());
    const int nFirstNumber = song->GetFirstMeasureNumber();
    for (const auto& [nFirst, expected] : {std::pair<int, const char*>{1, "3/1/0"}, {0, "2/1/0"}}) {
        song->SetFirstMeasureNumber(nFirst);
        std::string staff;
        std::string position;
        view->GetPointerStatusText(POINT{measure.left() + 2, measure.center().y()}, staff,
                                   position);
        EXPECT_EQ(pTrack->GetName(), staff);
        EXPECT_EQ(expected, position);
    }
    song->SetFirstMeasureNumber(nFirstNumber);
}

TEST_F(RegionTest, ClicksSweepsAndKeyClicks) {
    const std::vector<CTrack*> tracks = NoteTracks();
    ASSERT_FALSE(tracks.empty());
    CTrack* pTrack = tracks.front();
    CScore* pScore = view->GetScore();
    // The first note head of measure 2 and its rectangle in the window.
    std::unique_ptr<CDurevaDC, RegionContextDeleter> dc(view->CreateDurevaDC());
    CDescendentIterator it;
    CNotation* pHead = nullptr;
    for (CNotation* n = view->GetCurrentPage()->FindFirstDescendent(
             &it, RUNTIME_CLASS(CNoteHead), TRUE, FALSE, FALSE);
         n != nullptr; n = view->GetCurrentPage()->FindNextDescendent(&it)) {
        if (n->GetMeasureNumber() == 1) {
            pHead = n;
            break;
        }
    }
    ASSERT_NE(nullptr, pHead);
    RECT r = pHead->CalcAbsoluteRect(dc.get());
    dc->ScaleRect(r);
    OffsetRect(&r, dc->GetOriginX(), dc->GetOriginY());
    dc.reset();
    const QPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);

    // A click selects the head; Shift-clicking it again deselects it.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_EQ(1, pScore->GetSelectionCount());
    EXPECT_EQ(pHead, pScore->GetFirstSelected());
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ShiftModifier, centre);
    EXPECT_EQ(0, pScore->GetSelectionCount());

    // A sweep steps only once the mouse moved more than 4 pixels across or 3 down: from
    // 3 pixels left of the head, 4 across and 3 down select nothing, 5 across the head.
    const QPoint start(r.left - 3, centre.y());
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_EQ(0, pScore->GetSelectionCount());
    QTest::mouseMove(view.get(), start + QPoint(4, 3));
    EXPECT_EQ(0, pScore->GetSelectionCount());
    QTest::mouseMove(view.get(), start + QPoint(5, 3));
    EXPECT_EQ(1, pScore->GetSelectionCount());
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, start + QPoint(5, 3));
    EXPECT_EQ(TRUE, view->GetSelectionClickFlag(0));

    // R held: the staff under the click becomes the play-along staff in an undoable
    // command, and a second R-click ends that.
    CStaffDescription* pStaff = song->GetStaffArrangement()->FindStaffOfTrack(pTrack);
    const Bytes before = SongBytes(*song);
    CHeldKeys::Instance().Press('R');
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(pStaff->IsPlayAlong());
    EXPECT_STREQ("Change Play-Along Staff", undo.GetLastTransaction()->GetNameText());
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_FALSE(pStaff->IsPlayAlong());
    CHeldKeys::Instance().ReleaseAll();
    ASSERT_TRUE(undo.Undo());
    ASSERT_TRUE(undo.Undo());
    view->OnUpdate(nullptr, 8, nullptr);
    Settle();
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));

    // S held: the staff menu for the staff; off the staves nothing.
    std::vector<CTrack*> menus;
    CQLView::s_showStaffMenu = [&](CQLView*, CTrack* t) { menus.push_back(t); };
    CHeldKeys::Instance().Press('S');
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 400));
    CHeldKeys::Instance().ReleaseAll();
    CQLView::s_showStaffMenu = nullptr;
    EXPECT_EQ(std::vector<CTrack*>{pTrack}, menus);

    // P held: the playback position moves to the click.
    CHeldKeys::Instance().Press('P');
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centre);
    CHeldKeys::Instance().ReleaseAll();
    EXPECT_EQ(1, view->GetPlaybackPosition().m_nMeasure);
}

// ---- Lyrics through the system clipboard, the meter question, Esc

TEST_F(RegionTest, LyricsGoThroughTheSystemClipboardAsText) {
    const std::vector<CTrack*> tracks = NoteTracks();
    ASSERT_FALSE(tracks.empty());
    CTrack* pTrack = tracks.front();
    DragRegion(pTrack, 0, 1, Qt::ControlModifier);
    ASSERT_TRUE(view->GetRangeSelection().IsComplete());
    // Typed elsewhere in UTF-8; the song keeps its 8-bit text.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("caf\xC3\xA9 au lait-y"));
    ASSERT_TRUE(view->OnCmdMsg(42794, CmdCode::Command, nullptr));
    Settle();
    EXPECT_STREQ("Paste Lyrics", undo.GetLastTransaction()->GetNameText());
    std::string lyrics;
    pTrack->GetLyricsAsText(lyrics, CLocation(0, TIMEVALUE(0)), CLocation(2, TIMEVALUE(0)));
    EXPECT_NE(std::string::npos, lyrics.find("caf\xE9")) << lyrics;
    // Copy lyrics puts the region's lyrics on the system clipboard, as UTF-8 text.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(view->OnCmdMsg(42973, CmdCode::Command, nullptr));
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(Cp1252ToUtf8(lyrics), text);
    EXPECT_NE(std::string::npos, text.find("caf\xC3\xA9")) << text;
    EXPECT_NE(std::string::npos, text.find("lait-y")) << text;

    // Esc takes the region away.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(CRangeSelection::kNone, view->GetRangeSelection().GetState());
}

TEST_F(RegionTest, PastingIntoEmptyMeasuresOfOtherMetersAsksToReplaceThem) {
    const std::vector<CTrack*> tracks = NoteTracks();
    ASSERT_FALSE(tracks.empty());
    CTrack* pTrack = tracks.front();
    CConductor* pConductor = song->GetConductor();
    const int nCount = pConductor->GetMeasureCount();
    METER waltz;
    pConductor->GetMeter(waltz, 1);
    // Two empty measures of 4/4 appended.
    CInsertMeasureRequest::s_hook = [](CInsertMeasureRequest& dlg) {
        dlg.m_bInsert = FALSE;
        dlg.m_nCount = 2;
        dlg.m_meter = METER::FromGroups(4, 0, 0, 0, 4);
        dlg.m_grouping = dlg.m_meter;
        return IDOK;
    };
    view->GetRangeSelection().Clear();
    ASSERT_TRUE(view->OnCmdMsg(35254, CmdCode::Command, nullptr));
    CInsertMeasureRequest::s_hook = nullptr;
    // The document's update after a command: the song is laid out again.
    view->OnUpdate(nullptr, 1, nullptr);
    Settle();
    ASSERT_EQ(nCount + 2, pConductor->GetMeasureCount());
    METER added;
    pConductor->GetMeter(added, nCount);
    ASSERT_EQ(4, added.GetNumerator());

    DragRegion(pTrack, 1, 2, Qt::ControlModifier);
    view->OnEditCopy();
    for (const int nAnswer : {IDNO, IDYES}) {
        // The region over the two new measures (they may lie on a later page).
        ASSERT_TRUE(view->GoToPage(view->GetScore()->GetPageCount() - 1, TRUE, FALSE));
        Settle();
        DragRegion(pTrack, nCount, nCount + 1, Qt::ControlModifier);
        ASSERT_TRUE(view->GetRangeSelection().IsComplete());
        messages.boxes.clear();
        messages.nAnswer = nAnswer;
        const Bytes before = SongBytes(*song);
        view->OnEditPaste();
        view->OnUpdate(nullptr, 1, nullptr);
        Settle();
        ASSERT_EQ(1u, messages.boxes.size())
            << nAnswer << " region " << view->GetRangeSelection().GetStart().m_nMeasure << "-"
            << view->GetRangeSelection().GetEnd().m_nMeasure << " of " << nCount << " match "
            << song->MetersMatch(nCount, nCount + 1, &clipboard) << " clip "
            << clipboard.GetConductor()->GetMeasureCount();
        EXPECT_EQ(0u, messages.boxes.front().find("The meters of measures in the clipboard do not "
                                                   "match the meters of the destination measures."));
        METER now;
        pConductor->GetMeter(now, nCount);
        EXPECT_EQ(nAnswer == IDYES ? waltz.GetNumerator() : 4, now.GetNumerator()) << nAnswer;
        EXPECT_STREQ("Edit Paste", undo.GetLastTransaction()->GetNameText());
        ASSERT_TRUE(undo.Undo());
        view->OnUpdate(nullptr, 8, nullptr);
        Settle();
        EXPECT_TRUE(SameBytes(before, SongBytes(*song))) << nAnswer;
    }
    messages.nAnswer = IDNO;
}

// ---- Lyrics typed in place

TEST_F(RegionTest, LyricsTypedInPlaceWithTabAndAHyphenThenCopiedAsText) {
    const std::vector<CTrack*> tracks = NoteTracks();
    ASSERT_FALSE(tracks.empty());
    CTrack* pTrack = tracks.front();
    const Bytes before = SongBytes(*song);
    // The notes after the first, in order.
    std::vector<CLocation> notes;
    {
        CLocation at(0, TIMEVALUE(0));
        for (int i = 0; i < 3; ++i) {
            FindNextLyricPosition(view->GetScore(), pTrack, &at, nullptr, false, true, true,
                                  false);
            notes.push_back(at);
        }
    }
    // The first note's syllable, from the start of the song.
    ASSERT_TRUE(view->EditLyricAt(pTrack, CLocation(0, TIMEVALUE(0)), 0));
    CEditTextCtl& editor = view->GetTextEditor();
    ASSERT_TRUE(editor.IsOpen());
    EXPECT_TRUE(editor.isVisible());
    // The focus coming back to the view goes on to the open editor.
    view->setFocus(Qt::OtherFocusReason);
    {
        QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(view.get(), &focusIn);
    }
    EXPECT_EQ(&editor, view->window()->focusWidget());
    const CLocation first = editor.GetLyricLocation();
    // "Happy" split after "Hap" with Ctrl+Minus: "Hap-" here, "py" on the next note.
    QTest::keyClicks(&editor, QStringLiteral("Happy"));
    QTest::keyClick(&editor, Qt::Key_Left);
    QTest::keyClick(&editor, Qt::Key_Left);
    QTest::keyClick(&editor, Qt::Key_Minus, Qt::ControlModifier);
    Settle();
    EXPECT_FALSE(editor.IsOpen());
    // The third note: "birth", Tab, "day" on the fourth, Esc keeps what was typed.
    EXPECT_EQ(CLocation(0, TIMEVALUE(0)), first);
    ASSERT_TRUE(view->EditLyricAt(pTrack, notes[1], 0));
    QTest::keyClicks(&editor, QStringLiteral("birth"));
    QTest::keyClick(&editor, Qt::Key_Tab);
    ASSERT_TRUE(editor.IsOpen());
    EXPECT_EQ(notes[2], editor.GetLyricLocation());
    QTest::keyClicks(&editor, QStringLiteral("day"));
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/lyric_editing.png";
    view->PaintNow();
    ASSERT_TRUE(view->grab().save(QString::fromStdString(png)));
    QTest::keyClick(&editor, Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(editor.IsOpen());
    EXPECT_STREQ("Add Lyric", undo.GetLastTransaction()->GetNameText());
    // One syllable under each of the four notes.
    const std::pair<CLocation, const char*> syllables[] = {
        {first, "Hap-"}, {notes[0], "py"}, {notes[1], "birth"}, {notes[2], "day"}};
    for (const auto& [at, expected] : syllables) {
        CLyric* pLyric = FindLyric(view->GetScore(), pTrack, at.m_nMeasure, at.m_offset);
        ASSERT_NE(nullptr, pLyric) << expected;
        std::string syllable;
        pLyric->GetText(syllable, 0);
        EXPECT_EQ(expected, syllable);
    }

    // The document's update after the commands lays the lyrics out under the staff.
    view->OnUpdate(nullptr, 1, nullptr);
    Settle();
    // Copied to the system clipboard as text, from a region over those measures.
    DragRegion(pTrack, 0, 1, Qt::ControlModifier);
    ASSERT_TRUE(view->GetRangeSelection().IsComplete());
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(view->OnCmdMsg(42973, CmdCode::Command, nullptr));
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    const size_t nHap = text.find("Hap-");
    const size_t nPy = text.find("py", nHap);
    const size_t nBirth = text.find("birth", nPy);
    const size_t nDay = text.find("day", nBirth);
    EXPECT_NE(std::string::npos, nHap) << text;
    EXPECT_NE(std::string::npos, nPy) << text;
    EXPECT_NE(std::string::npos, nBirth) << text;
    EXPECT_NE(std::string::npos, nDay) << text;
    const std::string shot = std::string(QUILLORA_TEST_OUTPUT) + "/lyrics_typed.png";
    ASSERT_TRUE(view->Surface().Image().save(QString::fromStdString(shot)));

    // Every syllable is one undo step; all of them undone give back the song.
    while (undo.GetTransactionCount() > 0 && undo.Undo()) {
    }
    view->OnUpdate(nullptr, 8, nullptr);
    Settle();
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
}

// ---- The table of the editing commands

struct MenuItemText {
    UINT nID;
    std::string text;
};

// Every item the score menus give the editing commands, in menu order.
std::vector<MenuItemText> EditingMenuItems() {
    CCommandRouter router;
    QMenu edit;
    QMenu staff;
    QMenu part;
    QMenu view;
    QMenu region;
    AddScoreEditMenuItems(router, &edit);
    AddScoreStaffMenuItems(router, &staff);
    AddScorePartMenuItems(router, &part);
    AddScoreStaffDisplayItems(router, &view);
    AddScoreRegionMenuItems(router, &region);
    std::vector<MenuItemText> items;
    for (QMenu* pMenu : {&edit, &staff, &part, &view, &region}) {
        for (QAction* pAction : pMenu->actions()) {
            if (!pAction->isSeparator())
                items.push_back({CCommandRouter::CommandIdOf(pAction), pAction->text().toStdString()});
        }
    }
    return items;
}

bool IsEnabled(CQLView& view, UINT nID) {
    CCmdUI ui(nID);
    if (!view.OnCmdMsg(nID, CmdCode::Probe, nullptr))
        return false;
    view.OnCmdMsg(nID, CmdCode::UpdateUI, &ui);
    return ui.m_enabled.value_or(true);
}

TEST_F(RegionTest, EveryEditingCommandWithItsMenuTextStateAndUndoLabel) {
    struct Row {
        UINT nID;
        const char* text;
        bool bEnabledEmpty;  // on a song without measures
        bool bEnabledSong;   // on the transcribed song with a region of two measures
        const char* label;   // the undo step it makes there (null: none)
    };
    const Row rows[] = {
        {57635, "Cu&t\tCtrl + X", true, true, "Edit Cut"},
        {57634, "&Copy\tCtrl + C", true, true, nullptr},
        {42411, "Copy graph from region\tCtrl + C", true, true, nullptr},
        // Pasted over the region they were copied from: nothing changes, and no step is left.
        {57637, "&Paste\tCtrl + V", true, true, nullptr},
        {42410, "Paste saved graph into region\tCtrl + V", true, true, nullptr},
        {57632, "&Clear\tCtrl + D", true, true, "Edit Clear"},
        {42991, "Paste tempo\tqpt", true, true, "Paste Tempo"},
        {42973, "Copy lyrics\tqcpl", true, true, nullptr},
        {42794, "Paste lyrics\tqpl", true, true, "Paste Lyrics"},
        {43728, "Copy staff settings to clipboard...\tqcpss", true, true, nullptr},
        // The staff's own settings pasted back onto it: nothing changes, no step.
        {43729, "Paste staff settings from clipboard\tqpss", true, true, nullptr},
        {35254, "&Insert (add) measures...\tqim, or qam", true, true, "Insert Measure"},
        {35253, "&Remove (delete) measures...\tqrm, or qdm", false, true, "Delete Measures"},
        // With the options of the opening transcription the staff comes out as it was: no
        // step, and the view still draws the engraving it holds.
        {32796, "&Re-transcribe...\tqrt", true, true, nullptr},
        {42934, "Copy lyrics between staves...", true, true, nullptr},
        {42402, "Select region...\tqsr", true, true, nullptr},
        {33048, "&Add staff...\tqas", true, true, "Add Staff"},
        {32785, "Staff &setup...\tqssu", true, true, nullptr},
        {42013, "&Delete staff\tqds", true, true, nullptr},
        // The staff chooser is cancelled.
        {42830, "&Clone staff...\tqcls", true, true, nullptr},
        // The merge dialog answers only where the dialogs are installed.
        {41001, "&Merge staves...\tqms", false, false, nullptr},
        // Answered No: nothing is removed.
        {35046, "Remo&ve chord names\tqrc", true, true, nullptr},
        {43042, "Staff &properties...\tS + Click anywhere in staff", true, true, nullptr},
        {42422, "&Select staff", true, true, nullptr},
        {42423, "&Mute staff", false, true, "Staff Mute or Unmute"},
        {42424, "S&olo staff", false, true, "Change Staff Solo"},
        {33895, "Select &part...\tqselp", true, true, nullptr},
        {43022, "&Clone part...\tqclp", true, true, "Clone Part"},
        // Every staff is shown already: nothing to undo.
        {33896, "Select all staves for current part\tqsas", true, true, nullptr},
        // One part only: a message says why not.
        {42829, "&Delete part...\tqdp", true, true, nullptr},
        {33053, "Hide staff", false, false, nullptr},
        {42021, "Show or hide instrument names\tqsi", true, true, "Show Instrument Names"},
        {35000, "&Hide empty staves\tqhes", true, true, "Show Empty Staves"},
        {32777, "Show &staff controls\tqssc", true, true, nullptr},
        {42791, "Select &region...\tqsr", true, true, nullptr},
        {42306, "Un-select region\tEsc", false, true, nullptr},
        {42400, "&Convert region to selection of notes\tqcrn", false, true, nullptr},
        {42805, "Convert region to selection of lyrics\tqcrl", false, true, nullptr},
        {43902, "Convert region to selection of rests\tqcrr", false, true, nullptr},
        {42404, "Convert selection to entire staff\tqcrs", false, true, nullptr},
    };
    const std::vector<MenuItemText> items = EditingMenuItems();
    ASSERT_EQ(std::size(rows), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(rows[i].nID, items[i].nID) << i;
        EXPECT_EQ(rows[i].text, items[i].text) << rows[i].nID;
    }

    // The dialogs answer as a user would.
    CInsertMeasureRequest::s_hook = [](CInsertMeasureRequest& dlg) {
        dlg.m_nCount = 2;
        return IDOK;
    };
    CDeleteMeasureRequest::s_hook = [](CDeleteMeasureRequest& dlg) {
        dlg.m_nLast = dlg.m_nFirst;
        return IDOK;
    };
    CPartNameRequest::s_hook = [](CPartNameRequest& dlg) {
        dlg.m_strName = "Copy";
        return IDOK;
    };
    CSelectTrackRequest::s_hook = [](CSelectTrackRequest&) { return IDCANCEL; };
    COneStaffSetupRequest::s_hook = [](COneStaffSetupRequest&) { return IDOK; };
    // The staff menu is not popped up here.
    CQLView::s_showStaffMenu = [](CQLView*, CTrack*) {};
    // Cancelled: the command leaves nothing.
    CAllStavesSetupRequest::s_hook = [](CAllStavesSetupRequest&) { return IDCANCEL; };
    CTranscriptionOptions retranscribe;
    CReTranscribeRequest::s_hook = [&retranscribe](CReTranscribeRequest& dlg) {
        dlg.m_tracks = {dlg.m_pFirst};
        dlg.m_pOptions = &retranscribe;
        return IDOK;
    };
    // The first staff's lyrics onto itself: there are none, so nothing changes.
    CCopyObjectForRangeRequest::s_hook = [](CCopyObjectForRangeRequest& dlg) {
        dlg.m_pDestination = dlg.m_pSource;
        return IDOK;
    };
    CSelectRangeRequest::s_hook = [](CSelectRangeRequest& dlg) {
        dlg.m_nFirstMeasure = 1;
        dlg.m_nLastMeasure = 2;
        return IDOK;
    };

    // An empty song in a view of its own.
    {
        CUndoManager emptyUndo;
        std::unique_ptr<CSong> empty = smf::NewSong();
        empty->SetUndoManager(&emptyUndo);
        CViewSongDoc emptyDoc(empty.get());
        CTunewrightView emptyView;
        emptyDoc.AddView(&emptyView);
        emptyView.resize(400, 300);
        emptyView.OnInitialUpdate();
        emptyView.GetScore()->WaitForRepaginationPause();
        for (const Row& row : rows)
            EXPECT_EQ(row.bEnabledEmpty, IsEnabled(emptyView, row.nID)) << row.nID;
        emptyDoc.RemoveView(&emptyView);
    }

    // The transcribed song, with measures 2 and 3 of its staff as the region; each
    // command's undo step gives back the song's exact bytes.
    const std::vector<CTrack*> tracks = NoteTracks();
    ASSERT_FALSE(tracks.empty());
    CTrack* pTrack = tracks.front();
    view->SetClickedTrack(pTrack);
    CUndoManager* pUndo = song->GetUndoManager();
    for (const Row& row : rows) {
        DragRegion(pTrack, 1, 2, Qt::ControlModifier);
        ASSERT_EQ(CRangeSelection::kComplete, view->GetRangeSelection().GetState());
        if (row.nID == 57637 || row.nID == 42410 || row.nID == 42991)
            view->OnEditCopy();
        if (row.nID == 43729)
            view->OnCopyStaffSettings();
        if (row.nID == 42794)
            QGuiApplication::clipboard()->setText(QStringLiteral("la la"));
        EXPECT_EQ(row.bEnabledSong, IsEnabled(*view, row.nID)) << row.nID;
        const Bytes before = SongBytes(*song);
        // The steps undone by the rows before go, so that each row counts its own.
        pUndo->Clear();
        const int nSteps = pUndo->GetTransactionCount();
        messages.boxes.clear();
        if (row.bEnabledSong) {
            ASSERT_TRUE(view->OnCmdMsg(row.nID, CmdCode::Command, nullptr)) << row.nID;
        }
        Settle();
        if (row.label == nullptr) {
            EXPECT_EQ(nSteps, pUndo->GetTransactionCount()) << row.nID;
            continue;
        }
        ASSERT_EQ(nSteps + 1, pUndo->GetTransactionCount())
            << row.nID << " " << messages.status << (messages.boxes.empty() ? "" : messages.boxes[0]);
        EXPECT_STREQ(row.label, pUndo->GetLastTransaction()->GetNameText()) << row.nID;
        ASSERT_TRUE(pUndo->Undo()) << row.nID;
        view->OnUpdate(nullptr, 8, nullptr);
        Settle();
        EXPECT_TRUE(SameBytes(before, SongBytes(*song))) << row.nID;
    }
    // Without a second shown staff, deleting one says why not.
    messages.boxes.clear();
    view->OnCmdMsg(42013, CmdCode::Command, nullptr);
    ASSERT_EQ(1u, messages.boxes.size());
    EXPECT_EQ("There is only one visible (non-hidden) staff in the song. It cannot be deleted.",
              messages.boxes.front());

    CInsertMeasureRequest::s_hook = nullptr;
    CDeleteMeasureRequest::s_hook = nullptr;
    CPartNameRequest::s_hook = nullptr;
    CSelectTrackRequest::s_hook = nullptr;
    COneStaffSetupRequest::s_hook = nullptr;
    CQLView::s_showStaffMenu = nullptr;
    CAllStavesSetupRequest::s_hook = nullptr;
    CReTranscribeRequest::s_hook = nullptr;
    CCopyObjectForRangeRequest::s_hook = nullptr;

    // The region typed in: measures 4 to 6 of the staff.
    view->GetRangeSelection().Clear();
    CSelectRangeRequest::s_hook = [pTrack](CSelectRangeRequest& dlg) {
        dlg.m_pFirstTrack = dlg.m_pLastTrack = pTrack;
        dlg.m_nFirstMeasure = 3;
        dlg.m_nLastMeasure = 5;
        return IDOK;
    };
    ASSERT_TRUE(view->OnCmdMsg(42791, CmdCode::Command, nullptr));
    CSelectRangeRequest::s_hook = nullptr;
    const CRangeSelection& typed = view->GetRangeSelection();
    ASSERT_TRUE(typed.IsComplete());
    EXPECT_EQ(CLocation(3, TIMEVALUE(0)), typed.GetStart());
    EXPECT_EQ(5, typed.GetEnd().m_nMeasure);
    EXPECT_EQ(pTrack, typed.GetFirstTrack());
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

// Cloning a staff adds a copy of its track right after it, named after it; removing the
// chord names asks first and takes every one of them. Each is one step that undoes and
// redoes to the exact bytes.
TEST_F(RegionTest, CloningAStaffAndRemovingTheChordNamesAreOneExactStepEach) {
    const std::vector<CTrack*> tracks = NoteTracks();
    ASSERT_FALSE(tracks.empty());
    CTrack* pTrack = tracks.front();
    const auto exactUndo = [this](const Bytes& before) {
        const Bytes after = SongBytes(*song);
        ASSERT_FALSE(SameBytes(before, after));
        ASSERT_TRUE(undo.Undo());
        view->OnUpdate(nullptr, 8, nullptr);
        Settle();
        EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
        ASSERT_TRUE(undo.Redo());
        view->OnUpdate(nullptr, 9, nullptr);
        Settle();
        EXPECT_TRUE(SameBytes(after, SongBytes(*song)));
    };

    // Without a whole staff in the region the chooser asks, with its prompt.
    std::string prompt;
    CSelectTrackRequest::s_hook = [&](CSelectTrackRequest& dlg) {
        prompt = dlg.m_strPrompt;
        dlg.m_pTrack = pTrack;
        return IDOK;
    };
    const int nTracks = song->GetTrackList()->GetCount();
    Bytes before = SongBytes(*song);
    int nSteps = undo.GetTransactionCount();
    ASSERT_TRUE(view->OnCmdMsg(ID_CLONE_STAFF, CmdCode::Command, nullptr));
    CSelectTrackRequest::s_hook = nullptr;
    Settle();
    EXPECT_EQ("Clone Staff", prompt);
    ASSERT_EQ(nSteps + 1, undo.GetTransactionCount());
    EXPECT_STREQ("Clone Track", undo.GetLastTransaction()->GetNameText());
    ASSERT_EQ(nTracks + 1, song->GetTrackList()->GetCount());
    // The copy's staff follows the source's and has its notes.
    std::vector<CTrack*> now = NoteTracks();
    ASSERT_EQ(tracks.size() + 1, now.size());
    CTrack* pCopy = now[1];
    EXPECT_EQ(pTrack->GetName() + " Copy 2", pCopy->GetName());
    EXPECT_EQ(Notes(pTrack, 0, 7), Notes(pCopy, 0, 7));
    EXPECT_FALSE(Notes(pCopy, 0, 7).empty());
    exactUndo(before);

    // Chord names over the song, then removed.
    {
        CIniFileEnumSection list(::testing::TempDir() + "/no-styles.ini", "ChordStyles",
                                 "ChordStyle");
        CChordStyle style(&list);
        style.Load("Normal");
        ASSERT_TRUE(view->BeginCommand("Transcribe Chord Names"));
        view->GetScore()->WaitForRepaginationPause();
        TranscribeChordNames(view->GetScore(), song->GetStaffArrangement(), style, 0, -1, 0);
        view->EndCommandAndReengrave(-1, TRUE, FALSE);
        Settle();
    }
    ASSERT_TRUE(HasChordNames(song->GetConductor()));
    // Answered No: nothing changes.
    before = SongBytes(*song);
    nSteps = undo.GetTransactionCount();
    messages.boxes.clear();
    messages.nAnswer = IDNO;
    ASSERT_TRUE(view->OnCmdMsg(ID_REMOVE_CHORD_NAMES, CmdCode::Command, nullptr));
    Settle();
    ASSERT_EQ(1u, messages.boxes.size());
    EXPECT_EQ("This command permanently removes all chord names from the score. Use the "
              "Temporarily Hide Chord Names command in the View menu if you do not wish to "
              "permanently remove the chord names.  Do you wish to permanently remove the "
              "chord names?",
              messages.boxes[0]);
    EXPECT_EQ(nSteps, undo.GetTransactionCount());
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
    // Yes: every chord name goes, in one step.
    messages.nAnswer = IDYES;
    ASSERT_TRUE(view->OnCmdMsg(ID_REMOVE_CHORD_NAMES, CmdCode::Command, nullptr));
    Settle();
    messages.nAnswer = IDNO;
    ASSERT_EQ(nSteps + 1, undo.GetTransactionCount());
    EXPECT_STREQ("Remove Chord Names", undo.GetLastTransaction()->GetNameText());
    EXPECT_FALSE(HasChordNames(song->GetConductor()));
    EXPECT_EQ(nullptr, FindChordNameAt(view->GetScore(), CLocation(0, TIMEVALUE(0))));
    exactUndo(before);
    EXPECT_FALSE(HasChordNames(song->GetConductor()));
}

// While one staff plays solo, a staff added is silent from the start: its track is muted
// by the add itself, so that the redo, after which the muting follows the staves again,
// gives the same bytes as the add.
TEST_F(RegionTest, AStaffAddedWhileAnotherPlaysSoloUndoesAndRedoesExactly) {
    const std::vector<CTrack*> tracks = NoteTracks();
    ASSERT_FALSE(tracks.empty());
    CStaffArrangement* pArrangement = song->GetStaffArrangement();
    view->ToggleStaffSolo(pArrangement->FindStaffOfTrack(tracks.front()));
    view->ToggleStaffPlay(pArrangement->FindStaffOfTrack(tracks.back()));
    Settle();
    COneStaffSetupRequest::s_hook = [](COneStaffSetupRequest&) { return IDOK; };
    const Bytes before = SongBytes(*song);
    const int nSteps = undo.GetTransactionCount();
    ASSERT_TRUE(view->OnCmdMsg(33048, CmdCode::Command, nullptr));
    COneStaffSetupRequest::s_hook = nullptr;
    Settle();
    ASSERT_EQ(nSteps + 1, undo.GetTransactionCount());
    const Bytes after = SongBytes(*song);
    ASSERT_FALSE(SameBytes(before, after));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(undo.Undo());
        view->OnUpdate(nullptr, 8, nullptr);
        Settle();
        EXPECT_TRUE(SameBytes(before, SongBytes(*song))) << i;
        ASSERT_TRUE(undo.Redo());
        view->OnUpdate(nullptr, 9, nullptr);
        Settle();
        EXPECT_TRUE(SameBytes(after, SongBytes(*song))) << i;
    }
}

// An undo gives back the region the command began with, though the command cleared it;
// the redo leaves it as the command did.
TEST_F(RegionTest, UndoBringsBackTheRegionTheCommandCleared) {
    const std::vector<CTrack*> tracks = NoteTracks();
    ASSERT_FALSE(tracks.empty());
    CTrack* pTrack = tracks.front();
    DragRegion(pTrack, 1, 2, Qt::ControlModifier);
    const CRangeSelection& region = view->GetRangeSelection();
    ASSERT_TRUE(region.IsComplete());
    const CLocation start = region.GetStart();
    const CLocation end = region.GetEnd();
    CDeleteMeasureRequest::s_hook = [](CDeleteMeasureRequest& dlg) {
        dlg.m_nLast = dlg.m_nFirst;
        return IDOK;
    };
    const Bytes before = SongBytes(*song);
    ASSERT_TRUE(view->OnCmdMsg(ID_DELETE_MEASURES, CmdCode::Command, nullptr));
    CDeleteMeasureRequest::s_hook = nullptr;
    Settle();
    ASSERT_STREQ("Delete Measures", undo.GetLastTransaction()->GetNameText());
    EXPECT_FALSE(region.IsComplete());
    ASSERT_TRUE(undo.Undo());
    view->OnUpdate(nullptr, 8, nullptr);
    Settle();
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
    ASSERT_TRUE(region.IsComplete());
    EXPECT_EQ(start, region.GetStart());
    EXPECT_EQ(end, region.GetEnd());
    EXPECT_EQ(pTrack, region.GetFirstTrack());
    EXPECT_EQ(pTrack, region.GetLastTrack());
    // Drawn again: the region's band shows behind measures 2 and 3.
    view->PaintNow();
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/region_after_undo.png";
    ASSERT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));
    ASSERT_TRUE(undo.Redo());
    view->OnUpdate(nullptr, 9, nullptr);
    Settle();
    EXPECT_FALSE(region.IsComplete());
}

// A region whose last staff stands above its first holds no staff: Clear clears nothing and
// the region lists no staff there, while the same staves the right way round are cleared.
TEST_F(RegionTest, ARegionWhoseLastStaffStandsAboveItsFirstHoldsNoStaff) {
    CTrack* pTop = NoteTracks().front();
    CSelectTrackRequest::s_hook = [&](CSelectTrackRequest& dlg) {
        dlg.m_pTrack = pTop;
        return IDOK;
    };
    ASSERT_TRUE(view->OnCmdMsg(ID_CLONE_STAFF, CmdCode::Command, nullptr));
    CSelectTrackRequest::s_hook = nullptr;
    Settle();
    const std::vector<CTrack*> tracks = NoteTracks();
    ASSERT_GE(tracks.size(), 2u);
    ASSERT_EQ(pTop, tracks[0]);
    CTrack* pBelow = tracks[1];
    struct Case {
        CTrack* pFirst;
        CTrack* pLast;
        int nStaves;
        bool bCleared;
    } const cases[] = {{pBelow, pTop, 0, false}, {pTop, pBelow, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nStaves);
        view->GetRangeSelection().SetRange(c.pFirst, c.pLast, CLocation(1, TIMEVALUE(0)),
                                           CLocation(2, TIMEVALUE(0)));
        CSelectionRegionList regions;
        view->GetRangeSelection().BuildRegionList(regions, view->GetScore());
        EXPECT_EQ(c.nStaves, regions.GetCount());
        ASSERT_FALSE(Notes(pTop, 1, 1).empty());
        ASSERT_FALSE(Notes(pBelow, 1, 1).empty());
        ASSERT_TRUE(view->OnCmdMsg(57632, CmdCode::Command, nullptr));
        Settle();
        EXPECT_EQ(c.bCleared, Notes(pTop, 1, 1).empty());
        EXPECT_EQ(c.bCleared, Notes(pBelow, 1, 1).empty());
        EXPECT_FALSE(Notes(pTop, 2, 2).empty()) << "the next measure stays";
    }
}

// Without a region, Cut takes a selected text object's text to the system clipboard and
// the object away in one exact step, and Paste tempo pastes the clipboard's text into it.
TEST_F(RegionTest, WithoutARegionCutAndPasteTempoActOnTheSelectedText) {
    CTrack* pTrack = NoteTracks().front();
    const CLocation first(0, TIMEVALUE(0));
    ASSERT_TRUE(view->EditLyricAt(pTrack, first, 0));
    QTest::keyClicks(&view->GetTextEditor(), QStringLiteral("la"));
    QTest::keyClick(&view->GetTextEditor(), Qt::Key_Escape);
    view->OnUpdate(nullptr, 1, nullptr);
    Settle();
    const auto lyric = [&]() -> CLyric* {
        view->GetScore()->WaitForRepaginationPause();
        return FindLyric(view->GetScore(), pTrack, first.m_nMeasure, first.m_offset);
    };
    const auto selectLyric = [&] {
        view->ClearSelection(FALSE);
        ASSERT_NE(nullptr, lyric());
        view->GetScore()->SelectNotation(lyric(), FALSE);
    };
    ASSERT_FALSE(view->GetRangeSelection().IsComplete());
    const Bytes typed = SongBytes(*song);

    // Paste tempo: the clipboard's text becomes the lyric's.
    selectLyric();
    QGuiApplication::clipboard()->setText(QStringLiteral("fa"));
    messages.boxes.clear();
    ASSERT_TRUE(view->OnCmdMsg(42991, CmdCode::Command, nullptr));
    Settle();
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_STREQ("Paste Lyric", undo.GetLastTransaction()->GetNameText());
    ASSERT_NE(nullptr, lyric());
    EXPECT_STREQ("fa", lyric()->GetTextPointer());
    ASSERT_TRUE(undo.Undo());
    view->OnUpdate(nullptr, 8, nullptr);
    Settle();
    EXPECT_TRUE(SameBytes(typed, SongBytes(*song)));

    // Cut: the text to the clipboard, the lyric gone.
    selectLyric();
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(view->OnCmdMsg(57635, CmdCode::Command, nullptr));
    Settle();
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ("la", QGuiApplication::clipboard()->text().toStdString());
    EXPECT_STREQ("Cut Lyric", undo.GetLastTransaction()->GetNameText());
    EXPECT_FALSE(SameBytes(typed, SongBytes(*song)));
    view->OnUpdate(nullptr, 1, nullptr);
    Settle();
    EXPECT_EQ(nullptr, lyric());
    ASSERT_TRUE(undo.Undo());
    view->OnUpdate(nullptr, 8, nullptr);
    Settle();
    EXPECT_TRUE(SameBytes(typed, SongBytes(*song)));
    ASSERT_NE(nullptr, lyric());
}

} // namespace
} // namespace QV::test
