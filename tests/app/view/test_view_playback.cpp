// Playback from the score view on the built-in synthesizer, rendered offline on the virtual
// clock: the lit note heads follow the sounding notes, the pages turn with the music, and
// stopping leaves nothing sounding or lit. Also the view's playback rules that need no
// sound: volumes, fast forward, the paused following, the start near the end, the menu
// text, and highlights that outlive a new layout.
#include "ViewTestSupport.h"
#include "SmfBuild.h"

#include "app/shell/frames/MainFrm.h"
#include "app/view/StaffMarginControls.h"
#include "app/view/TunewrightView.h"
#include "engine/engrave/Ennote.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/config/Port.h"
#include "engine/midi/playback/PlaybackNotation.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/midifile/TMPOCNTX.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/File.h"
#include "platform/midi/Beep.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/SoftSynth.h"
#include "platform/ui/BeepSink.h"
#include "platform/ui/Document.h"
#include "tests/common/BuildFolders.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

namespace QV::test {
namespace viewplay {

void SendToPort(HMIDIOUT hOut, BYTE status, BYTE data1, BYTE data2) {
    midiOutShortMsg(hOut, PackMidiMessage(status, data1, data2));
}

// The page markers posted (page index, measure), in order.
std::vector<std::pair<int, int>>& PageMarkers() {
    static std::vector<std::pair<int, int>> markers;
    return markers;
}

void PostToView(UINT nMessage, DWORD_PTR wParam, DWORD_PTR lParam, void* pWindow) {
    if (nMessage == WM_PLAYBACK_PAGE)
        PageMarkers().emplace_back(static_cast<int>(wParam), static_cast<int>(lParam));
    PostMessage(static_cast<HWND>(pWindow), nMessage, static_cast<WPARAM>(wParam),
                static_cast<LPARAM>(lParam));
}

constexpr UINT kWmTimer = 0x0113;

std::vector<BYTE> WaltzBytes() {
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/waltz-in-f.mid",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The waltz of the corpus (or the file given) read and transcribed as a MIDI document does,
// shown in a small view so that it takes several pages; its tracks play on the built-in
// synthesizer, whose MIDI system runs on the virtual clock.
class ViewPlaybackTest : public ::testing::Test {
public:
    explicit ViewPlaybackTest(const std::vector<BYTE>& bytes = WaltzBytes()) {
        ViewTestApp();
        song = smf::NewSong();
        CMemFile file(bytes.data(), bytes.size());
        int nKaraoke = 0;
        EXPECT_EQ(1, ImportMidiFile(&file, true, song.get(), nullptr, &nKaraoke, nullptr));
        CTranscriptionOptions options;
        EXPECT_EQ(
            1, TranscribeSong(&options, nullptr, true, false, song->GetTrackList(), -1, 0, false));
        song->SyncStaffArrangements(nullptr);

        manager.Init(TRUE);
        config = new CMidiDeviceConfig(manager.m_pConfigs, "Test", FALSE);
        config->m_bMetronomeUsesBeep = TRUE;
        device = new CMidiDevice(manager.m_pDevices, kSoftSynthPortName, FALSE, nullptr);
        device->m_bOutput = TRUE;
        auto* pPort = new CWindowsMidiPort(manager.m_pPorts, kSoftSynthPortName);
        pPort->m_bOutput = TRUE;
        pPort->m_bDetected = TRUE;
        BOOL bReport = FALSE;
        pPort->Open(nullptr, 0, FALSE, TRUE, TRUE, bReport);
        config->GetConnections()->AddConnection(pPort, device);
        config->SetDefaultOutputDevice(device);
        POSITION pos = nullptr;
        for (CTrack* p = song->GetTrackList()->GetFirstTrack(pos); p != nullptr;
             p = song->GetTrackList()->GetNextTrack(pos)) {
            if (!p->IsConductor())
                p->SetDeviceName(nullptr, kSoftSynthPortName);
        }

        system = CreateMidiSystem();
        system->CreateRecordPlayback(std::string(), FALSE, nullptr, SendToPort, PostToView,
                                     nullptr);
        controller = system->GetRecordPlayback();
        controller->SetDeviceConfiguration(config);
        CQLView::s_playbackMessageBox = [this](const std::string& text) {
            messages.push_back(text);
        };

        doc = std::make_unique<CViewSongDoc>(song.get());
        view = std::make_unique<CTunewrightView>();
        doc->AddView(view.get());
        view->resize(360, 260);
        view->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
        view->GetScore()->WaitForRepaginationPause();
        view->PaintNow();
    }
    ~ViewPlaybackTest() override {
        if (controller->IsPlaying())
            controller->Stop(TRUE);
        QApplication::processEvents();
        doc->RemoveView(view.get());
        view.reset();
        DestroyMidiSystem();
        CQLView::s_playbackMessageBox = nullptr;
    }

    // The track with the notes.
    CTrack* FirstTrack() const {
        POSITION pos = nullptr;
        for (CTrack* p = song->GetTrackList()->GetFirstTrack(pos); p != nullptr;
             p = song->GetTrackList()->GetNextTrack(pos)) {
            if (!p->IsConductor() && p->GetNextEvent(nullptr) != nullptr)
                return p;
        }
        return nullptr;
    }

    // The idle passes that fill the queue until the timer runs.
    void FillUntilTimer() {
        for (int i = 0; i < 1000 && controller->IsPlaying() &&
                        (controller->StartTimer() || controller->GetTimerId() == 0);
             ++i) {
        }
    }

    // One step of the virtual time, the idle pass, then the view's messages.
    void Step(DWORD ms = 10) {
        clock.Advance(ms);
        controller->StartTimer();
        QApplication::processEvents();
    }

    // The note-ons whose heads are lit, over every page of the score.
    // The first measure of every page.
    std::vector<int> PageStarts() const {
        std::vector<int> starts;
        CScore* pScore = view->GetScore();
        for (int p = 0; p < pScore->GetPageCount(); ++p)
            starts.push_back(pScore->GetPage(p)->GetFirstMeasure());
        return starts;
    }

    std::set<const CEventNoteOn*> LitNotes() const {
        std::set<const CEventNoteOn*> lit;
        CScore* pScore = view->GetScore();
        for (int p = 0; p < pScore->GetPageCount(); ++p) {
            CDescendentIterator it;
            for (CNotation* n = pScore->GetPage(p)->FindFirstDescendent(
                     &it, RUNTIME_CLASS(CNoteHead), TRUE, FALSE, FALSE);
                 n != nullptr; n = pScore->GetPage(p)->FindNextDescendent(&it)) {
                const auto* pHead = static_cast<const CNoteHead*>(n);
                if ((pHead->GetFlags() & 64) == 0)
                    continue;
                // A head lit with its tie chain counts as the note that starts the chain.
                const CEngraveNote* pNote = pHead->GetFirstOfTieChain()->GetEngraveNote();
                if (pNote != nullptr && pNote->GetNoteOn() != nullptr)
                    lit.insert(pNote->GetNoteOn());
            }
        }
        return lit;
    }

    // The note-ons of the track that sound at the tick; bNearEdge when a note starts or
    // ends within the margin of it (the sample is then not a fair one).
    std::set<const CEventNoteOn*> SoundingNotes(int nTick, int nMargin, bool& bNearEdge) const {
        std::set<const CEventNoteOn*> sounding;
        bNearEdge = false;
        CTrack* pTrack = FirstTrack();
        for (CEvent* e = pTrack->GetNextEvent(nullptr); e != nullptr; e = pTrack->GetNextEvent(e)) {
            const auto* pOn = dynamic_cast<const CEventNoteOn*>(e);
            if (pOn == nullptr || pOn->GetVelocity() == 0)
                continue;
            const int nOn = pOn->GetTime();
            const int nOff = pOn->GetReleaseTime();
            bNearEdge =
                bNearEdge || std::abs(nTick - nOn) < nMargin || std::abs(nTick - nOff) < nMargin;
            if (nOn <= nTick && nTick < nOff)
                sounding.insert(pOn);
        }
        return sounding;
    }

    int CurrentPageIndex() const {
        CPage* pPage = view->GetCurrentPage();
        return pPage != nullptr ? pPage->GetIndex() : -1;
    }

    int ActiveNoteCount() const {
        int n = 0;
        for (WORD mask : device->m_activeNotes)
            n += mask != 0 ? 1 : 0;
        return n;
    }

    CVirtualClock clock{1000};
    CScopedMidiClock useClock{&clock};
    CScopedMidiBackends useSynth{{GetSoftSynthBackend()}};
    std::unique_ptr<CSong> song;
    CMidiDeviceConfigManager manager;
    CMidiDeviceConfig* config = nullptr;
    CMidiDevice* device = nullptr;
    CMidiSystem* system = nullptr;
    CRecordPlayback* controller = nullptr;
    std::unique_ptr<CViewSongDoc> doc;
    std::unique_ptr<CTunewrightView> view;
    std::vector<std::string> messages;
};

class ViewSynthPlaybackTest : public ViewPlaybackTest {
protected:
    void SetUp() override {
        if (FindGeneralMidiSoundFont().empty())
            GTEST_SKIP() << "no General MIDI SoundFont installed (timgm6mb-soundfont)";
    }
};

TEST_F(ViewSynthPlaybackTest, LitNotesFollowTheMusicAndThePagesTurn) {
    CScore* pScore = view->GetScore();
    ASSERT_GE(pScore->GetPageCount(), 3);
    ASSERT_EQ(0, CurrentPageIndex());
    PageMarkers().clear();
    StartSoftSynthCapture();
    view->StartPlayback(0, kPlaybackNoEnd, FALSE, FALSE, nullptr, nullptr);
    ASSERT_TRUE(controller->IsPlaying());
    FillUntilTimer();
    ASSERT_NE(0u, controller->GetTimerId());

    int nSamples = 0;
    int nLastPage = 0;
    std::set<int> pages{0};
    std::uint64_t nSteps = 0;
    for (; controller->IsPlaying() && nSteps < 100000; ++nSteps) {
        Step();
        CPlaybackContext* pContext = controller->GetPlaybackContext();
        const int nTick = pContext->GetCurrentTick();
        // The page shows the playing measure, and the pages only go forward.
        const int nPage = CurrentPageIndex();
        EXPECT_GE(nPage, nLastPage) << "tick " << nTick;
        nLastPage = nPage;
        pages.insert(nPage);
        if (nSteps % 7 != 0)
            continue;
        bool bNearEdge = false;
        const std::set<const CEventNoteOn*> expected = SoundingNotes(nTick, 40, bNearEdge);
        if (bNearEdge)
            continue;
        ++nSamples;
        EXPECT_EQ(expected, LitNotes()) << "tick " << nTick;
        CLocation at;
        song->GetConductor()->TicksToLocation(nTick, at);
        CPage* pPage = view->GetCurrentPage();
        ASSERT_NE(nullptr, pPage);
        EXPECT_LE(pPage->GetFirstMeasure(), at.m_nMeasure) << "tick " << nTick;
        EXPECT_GE(pPage->GetLastMeasure(), at.m_nMeasure) << "tick " << nTick;
        // And the window shows the playing system.
        CDurevaDC* pDC = view->CreateLayoutDurevaDC();
        ASSERT_NE(nullptr, pDC);
        const CSystem* pSystem = pPage->FindSystemForMeasure(at.m_nMeasure);
        ASSERT_NE(nullptr, pSystem);
        const RECT r = pSystem->GetAbsoluteRect(pDC);
        const POINT scroll = view->GetScrollPositions();
        const int nTop = pDC->UnscaleY(scroll.y);
        const int nBottom = pDC->UnscaleY(scroll.y + view->GetClientSize().cy);
        DeleteDurevaDC(pDC);
        EXPECT_LT(r.top, nBottom) << "tick " << nTick;
        EXPECT_GT(r.bottom, nTop) << "tick " << nTick;
    }
    EXPECT_FALSE(controller->IsPlaying());
    EXPECT_GE(nSamples, 20);
    EXPECT_EQ(pScore->GetPageCount() - 1, nLastPage);
    EXPECT_GE(pages.size(), 3u);
    // Each later page was announced once, at its first measure.
    ASSERT_EQ(static_cast<size_t>(pScore->GetPageCount() - 1), PageMarkers().size());
    for (size_t i = 0; i < PageMarkers().size(); ++i) {
        EXPECT_EQ(static_cast<int>(i) + 1, PageMarkers()[i].first);
        EXPECT_EQ(pScore->GetPage(static_cast<int>(i) + 1)->GetFirstMeasure(),
                  PageMarkers()[i].second);
    }
    QApplication::processEvents();
    EXPECT_TRUE(LitNotes().empty());
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/view_playback_end.png";
    view->PaintNow();
    EXPECT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));
    FinishSoftSynthCapture(clock.NowMs() + 200);
}

TEST_F(ViewSynthPlaybackTest, ANewLayoutWhilePlayingKeepsLightingTheNotes) {
    StartSoftSynthCapture();
    view->StartPlayback(0, kPlaybackNoEnd, FALSE, FALSE, nullptr, nullptr);
    FillUntilTimer();
    int nRelaidAt = -1;
    int nSamples = 0;
    std::vector<int> oldPages;
    for (int nStep = 0; controller->IsPlaying() && nStep < 100000; ++nStep) {
        Step();
        const int nTick = controller->GetPlaybackContext()->GetCurrentTick();
        if (nStep == 150) {
            // The window changes size: the score is laid out again while the queue holds
            // highlights of the old layout's objects.
            oldPages = PageStarts();
            view->resize(480, 260);
            view->Relayout(-1, 0, TRUE);
            nRelaidAt = nTick;
        }
        if (nRelaidAt < 0 || nStep % 7 != 0)
            continue;
        bool bNearEdge = false;
        const std::set<const CEventNoteOn*> expected = SoundingNotes(nTick, 40, bNearEdge);
        // Notes lit before the new layout were lit on objects that are gone.
        bool bOlder = false;
        for (const CEventNoteOn* p : expected)
            bOlder = bOlder || p->GetTime() <= nRelaidAt;
        if (bNearEdge || bOlder)
            continue;
        ++nSamples;
        EXPECT_EQ(expected, LitNotes()) << "tick " << nTick;
    }
    EXPECT_FALSE(controller->IsPlaying());
    EXPECT_GE(nSamples, 20);
    // The pages were made again, and break elsewhere.
    view->GetScore()->WaitForRepaginationPause();
    EXPECT_NE(oldPages, PageStarts());
    FinishSoftSynthCapture(clock.NowMs() + 200);
}

TEST_F(ViewSynthPlaybackTest, StopLeavesNoNoteSoundingOrLit) {
    StartSoftSynthCapture();
    const std::uint64_t nStart = clock.NowMs();
    view->StartPlayback(0, kPlaybackNoEnd, FALSE, FALSE, nullptr, nullptr);
    FillUntilTimer();
    // Into the song until a note sounds and is lit, then Space.
    for (int i = 0; i < 400 && (ActiveNoteCount() == 0 || LitNotes().empty()); ++i)
        Step();
    for (int i = 0; i < 50; ++i)
        Step();
    ASSERT_GT(ActiveNoteCount(), 0);
    ASSERT_FALSE(LitNotes().empty());
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/view_playback_lit.png";
    view->PaintNow();
    EXPECT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(view.get(), &space);
    QApplication::processEvents();
    EXPECT_FALSE(controller->IsPlaying());
    EXPECT_EQ(0, ActiveNoteCount());
    EXPECT_TRUE(LitNotes().empty());
    EXPECT_FALSE(view->GetPlaybackCursor().IsShown());
    // Half a second after the stop the synthesizer is silent (below -40 dB).
    const std::uint64_t nStop = clock.NowMs();
    clock.Advance(1000);
    const std::vector<float> audio = FinishSoftSynthCapture(clock.NowMs());
    const int nRate = SoftSynthSampleRate();
    float before = 0;
    float after = 0;
    for (size_t i = 0; i + 1 < audio.size(); i += 2) {
        const double ms = 1000.0 * static_cast<double>(i / 2) / nRate + static_cast<double>(nStart);
        const float v = std::fabs(audio[i]) + std::fabs(audio[i + 1]);
        if (ms < static_cast<double>(nStop))
            before = std::max(before, v);
        else if (ms > static_cast<double>(nStop) + 500)
            after = std::max(after, v);
    }
    EXPECT_GT(before, 0.01f);
    EXPECT_LT(after, before * 0.01f);
}

// ---- Rules without sound (the same view, the synthesizer port closed to the test)

TEST(ViewPlaybackVolume, WholeStaffRangeSplitsTheVolume) {
    struct Case {
        int nPercent, nSelected, nExpected;
    } cases[] = {{40, -1, 40}, {80, -1, 80}, {40, 1, 50}, {40, 0, 40},
                 {80, 1, 80},  {80, 0, 35},  {50, 0, 50}, {50, 1, 50}};
    for (const Case& c : cases)
        EXPECT_EQ(c.nExpected, CQLView::GetStaffPlaybackVolume(c.nPercent, c.nSelected))
            << c.nPercent << " " << c.nSelected;
}

TEST_F(ViewPlaybackTest, FastForwardPausedFollowingAndTheMenuText) {
    CCmdUI text(ID_PLAY_START_END);
    view->OnCmdMsg(ID_PLAY_START_END, CmdCode::UpdateUI, &text);
    EXPECT_EQ("Start playback\tSpace", text.m_text.value_or(""));

    // Not playing: fast forward is the next page, and following is not paused.
    view->SendMessage(WM_COMMAND, 2002, 0);
    EXPECT_EQ(1, CurrentPageIndex());
    // Rewind, not playing: the page before, the playback position where it was.
    const CLocation position = view->GetPlaybackPosition();
    view->SendMessage(WM_COMMAND, 32833, 0);
    EXPECT_EQ(0, CurrentPageIndex());
    EXPECT_EQ(position, view->GetPlaybackPosition());
    view->PauseFollowing();
    EXPECT_FALSE(view->IsFollowingPaused());

    view->StartPlayback(0, kPlaybackNoEnd, FALSE, FALSE, nullptr, nullptr);
    FillUntilTimer();
    EXPECT_EQ(0, CurrentPageIndex());
    view->OnCmdMsg(ID_PLAY_START_END, CmdCode::UpdateUI, &text);
    EXPECT_EQ("Stop playback\tSpace", text.m_text.value_or(""));

    // Fast forward twice gives the normal speed back.
    CPlaybackContext* pContext = controller->GetPlaybackContext();
    EXPECT_DOUBLE_EQ(1.0, pContext->GetTempoFactor());
    view->SendMessage(WM_COMMAND, 2002, 0);
    EXPECT_DOUBLE_EQ(0.2, pContext->GetTempoFactor());
    view->SendMessage(WM_COMMAND, 2002, 0);
    EXPECT_DOUBLE_EQ(1.0, pContext->GetTempoFactor());

    // A page turned by the user pauses following: positions are refused until timer 100.
    view->PauseFollowing();
    EXPECT_TRUE(view->IsFollowingPaused());
    EXPECT_EQ(-1, view->SendMessage(WM_PLAYBACK_POSITION, 500, 2));
    view->SendMessage(kWmTimer, 100, 0);
    EXPECT_FALSE(view->IsFollowingPaused());
    EXPECT_EQ(0, view->SendMessage(WM_PLAYBACK_POSITION, 500, 2));
    EXPECT_EQ(CLocation(2, 0), view->GetPlaybackPosition());
    // A measure with no page is ignored.
    EXPECT_EQ(-1, view->SendMessage(WM_PLAYBACK_POSITION, 500, 4000));
}

// With the song's page-turn anticipation, a position that far before the end of the page's
// last measure already shows the next page; without it the page turns with the next measure.
TEST_F(ViewPlaybackTest, ThePageTurnsTheSongsAnticipationBeforeThePageEnds) {
    CPage* pFirst = view->GetScore()->GetPage(0);
    ASSERT_NE(nullptr, pFirst);
    ASSERT_GT(view->GetScore()->GetPageCount(), 1);
    const int nLast = pFirst->GetLastMeasure();
    METER meter;
    song->GetConductor()->GetMeter(meter, nLast);
    const int nLength = meter.GetLengthTicks();
    struct Case {
        int nAnticipation, nTicks, nPage;
    } const cases[] = {
        {0, nLength - 1, 0},
        {480, nLength - 481, 0},
        {480, nLength - 480, 1},
        {480, nLength - 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nAnticipation) + " " + std::to_string(c.nTicks));
        song->SetPageTurnAnticipation(nullptr, c.nAnticipation);
        ASSERT_TRUE(view->GoToPage(0, TRUE, FALSE));
        EXPECT_EQ(0, view->SendMessage(WM_PLAYBACK_POSITION, 500,
                                       static_cast<LPARAM>(nLast | (c.nTicks << 16))));
        EXPECT_EQ(c.nPage, CurrentPageIndex());
        EXPECT_EQ(CLocation(nLast, c.nTicks), view->GetPlaybackPosition());
    }
}

TEST_F(ViewPlaybackTest, StartNearTheEndPlaysFromTheBeginning) {
    CConductor* pConductor = song->GetConductor();
    const int nEnd = pConductor->GetAbsoluteTicks(view->GetScore()->GetEndLocation());
    view->StartPlayback(nEnd - 100, kPlaybackNoEnd, FALSE, FALSE, nullptr, nullptr);
    ASSERT_TRUE(controller->IsPlaying());
    EXPECT_EQ(CLocation(0, 0), view->GetPlaybackPosition());
    EXPECT_EQ(0, CurrentPageIndex());
    view->StopPlayback(FALSE);

    // Without a device configuration nothing starts and the user is told why.
    controller->SetDeviceConfiguration(nullptr);
    view->StartPlayback(0, kPlaybackNoEnd, FALSE, FALSE, nullptr, nullptr);
    EXPECT_FALSE(controller->IsPlaying());
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(0u, messages[0].find("Cannot start playback because no MIDI device configuration"));
}

TEST_F(ViewPlaybackTest, HighlightsOutliveANewLayout) {
    CScore* pScore = view->GetScore();
    CTrack* pTrack = FirstTrack();
    CNoteHead* pHead = nullptr;
    for (CEvent* e = pTrack->GetNextEvent(nullptr); e != nullptr && pHead == nullptr;
         e = pTrack->GetNextEvent(e)) {
        if (auto* pOn = dynamic_cast<CEventNoteOn*>(e))
            pHead = dynamic_cast<CNoteHead*>(pOn->GetNotationObject());
    }
    ASSERT_NE(nullptr, pHead);
    CPlaybackNotationIds& ids = GetPlaybackNotationIds();
    const DWORD_PTR id = ids.GetNotationId(pHead);
    EXPECT_EQ(pHead, ids.Resolve(id, pScore));
    EXPECT_EQ(nullptr, ids.Resolve(id, nullptr));

    // The view lays its pages out again: the identifier finds the note's head in the new
    // layout.
    view->Relayout(-1, 0, FALSE);
    pScore->WaitForRepaginationPause();
    CNotation* pFound = ids.Resolve(id, pScore);
    ASSERT_NE(nullptr, pFound);
    EXPECT_TRUE(pFound->IsKindOf(RUNTIME_CLASS(CNoteHead)));

    // Sent at once, a highlight lights it; an identifier of a forgotten playback does not.
    static_cast<CNoteHead*>(pFound)->GetEngraveNote()->GetNoteOn()->SetSentTime(timeGetTime());
    view->SendMessage(WM_PLAYBACK_HIGHLIGHT, 1, static_cast<LPARAM>(id));
    EXPECT_NE(0u, pFound->GetFlags() & 64);
    view->SendMessage(WM_PLAYBACK_HIGHLIGHT, 0, static_cast<LPARAM>(id));
    EXPECT_EQ(0u, pFound->GetFlags() & 64);
    // A note-on sent more than 100 ms ago lights nothing.
    clock.Advance(101);
    view->SendMessage(WM_PLAYBACK_HIGHLIGHT, 1, static_cast<LPARAM>(id));
    EXPECT_EQ(0u, pFound->GetFlags() & 64);
    ids.Forget(pScore);
    EXPECT_EQ(nullptr, ids.Resolve(id, pScore));
}

// The magenta pixels of lit notation in a rectangle of the window's picture.
int LitPixels(const QImage& image, const RECT& r) {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(image.height(), int(r.bottom));
         ++y) {
        for (int x = std::max(0, static_cast<int>(r.left));
             x < std::min(image.width(), int(r.right)); ++x) {
            const QRgb c = image.pixel(x, y);
            n += qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) > 200 ? 1 : 0;
        }
    }
    return n;
}

// One staff in 3/4: a C held for nine bars, so that its heads are tied over the bars and
// onto the next page, then a bar of quarters.
class ViewTiedPlaybackTest : public ViewPlaybackTest {
public:
    ViewTiedPlaybackTest()
        : ViewPlaybackTest(smf::Smf(
              1, 480,
              {smf::Cat({smf::TimeSig(0, 3, 2), smf::TempoMeta(0, 500000), smf::kEndOfTrack}),
               smf::Cat({smf::Ev(0, {0x90, 60, 80}), smf::Ev(12960, {0x80, 60, 0}),
                         smf::Ev(0, {0x90, 62, 80}), smf::Ev(480, {0x80, 62, 0}),
                         smf::Ev(0, {0x90, 64, 80}), smf::Ev(480, {0x80, 64, 0}),
                         smf::Ev(0, {0x90, 65, 80}), smf::Ev(480, {0x80, 65, 0}),
                         smf::kEndOfTrack})})) {}
};

TEST_F(ViewTiedPlaybackTest, ATiedNoteLightsAndDarkensItsWholeChain) {
    CNoteHead* pFirst = nullptr;
    for (CEvent* e = FirstTrack()->GetNextEvent(nullptr); e != nullptr && pFirst == nullptr;
         e = FirstTrack()->GetNextEvent(e)) {
        if (auto* pOn = dynamic_cast<CEventNoteOn*>(e))
            pFirst = dynamic_cast<CNoteHead*>(pOn->GetNotationObject());
    }
    ASSERT_NE(nullptr, pFirst);
    std::vector<CNoteHead*> chain;
    for (CNoteHead* p = pFirst; p != nullptr; p = p->GetTiedToNoteHead())
        chain.push_back(p);
    CPage* pFirstPage = CPage::GetPageOf(chain.front());
    CPage* pLastPage = CPage::GetPageOf(chain.back());
    ASSERT_NE(nullptr, pFirstPage);
    ASSERT_NE(nullptr, pLastPage);
    ASSERT_LT(pFirstPage->GetIndex(), pLastPage->GetIndex()) << "the chain stays on one page";

    auto deviceRect = [&](CNotation* p) {
        CDurevaDC* pDC = view->CreateDurevaDC();
        RECT r = p->GetAbsoluteRect(pDC);
        pDC->ScaleRect(r);
        OffsetRect(&r, pDC->GetOriginX(), pDC->GetOriginY());
        DeleteDurevaDC(pDC);
        return r;
    };
    const DWORD_PTR id = GetPlaybackNotationIds().GetNotationId(chain.front());
    chain.front()->GetEngraveNote()->GetNoteOn()->SetSentTime(timeGetTime());
    // The engine lights and darkens the first head of the chain, on the page where the chain
    // begins and on the page where it ends, the page turned while the note sounds: every
    // head of the chain takes the highlight, and those on the shown page are drawn so in the
    // window's picture at once.
    const struct Step {
        CPage* pShown;
        bool bLit;
    } steps[] = {{pFirstPage, true}, {pFirstPage, false}, {pFirstPage, true},
                 {pLastPage, false}, {pLastPage, true},   {pLastPage, false}};
    for (const Step& step : steps) {
        if (view->GetCurrentPage() != step.pShown) {
            ASSERT_TRUE(view->GoToPage(step.pShown->GetIndex(), TRUE, FALSE));
            view->PaintNow();
        }
        view->SendMessage(WM_PLAYBACK_HIGHLIGHT, step.bLit ? 1 : 0, static_cast<LPARAM>(id));
        const QImage& image = view->Surface().Image();
        if (step.bLit && step.pShown == pLastPage) {
            const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/view_playback_tie.png";
            EXPECT_TRUE(image.save(QString::fromStdString(png)));
        }
        int nShown = 0;
        for (size_t i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(step.bLit, (chain[i]->GetFlags() & 64) != 0) << "head " << i;
            if (CPage::GetPageOf(chain[i]) != step.pShown)
                continue;
            const RECT r = deviceRect(chain[i]);
            ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= view->GetClientSize().cx &&
                        r.bottom <= view->GetClientSize().cy)
                << "head " << i << " is outside the window";
            ++nShown;
            const int nLit = LitPixels(image, r);
            if (step.bLit)
                EXPECT_GT(nLit, 10) << "head " << i << " page " << step.pShown->GetIndex();
            else
                EXPECT_EQ(0, nLit) << "head " << i << " page " << step.pShown->GetIndex();
        }
        EXPECT_GT(nShown, 0);
    }
}

TEST(WindowBeepSink, BeepsOfAnyThreadRingOnTheWindowThread) {
    ViewTestApp();
    InstallWindowBeepSink();
    int nRung = 0;
    std::thread::id ringer;
    SetWindowBeepHandler([&] {
        ++nRung;
        ringer = std::this_thread::get_id();
    });
    std::thread timer([] { MessageBeep(kSimpleBeep); });
    timer.join();
    EXPECT_EQ(0, nRung);
    QApplication::processEvents();
    EXPECT_EQ(1, nRung);
    EXPECT_EQ(std::this_thread::get_id(), ringer);
    SetWindowBeepHandler(nullptr);
    RemoveWindowBeepSink();
}


// ---- Muting and soloing from the staff margin buttons

// Two staves, each four measures of quarter notes on a pitch of its own: 60 on the first,
// 84 on the second.
std::vector<BYTE> TwoStaffBytes() {
    auto part = [](BYTE channel, BYTE pitch) {
        smf::Bytes body = smf::MetaText(0, 3, channel == 0 ? "Low" : "High");
        for (int i = 0; i < 16; ++i) {
            body = smf::Cat({body, smf::Ev(0, {static_cast<BYTE>(0x90 | channel), pitch, 90}),
                             smf::Ev(480, {static_cast<BYTE>(0x80 | channel), pitch, 0})});
        }
        return smf::Cat({body, smf::kEndOfTrack});
    };
    const smf::Bytes tempo = smf::Cat({smf::TempoMeta(0, 500000), smf::TimeSig(0, 4, 2), smf::kEndOfTrack});
    return smf::Smf(1, 480, {tempo, part(0, 60), part(1, 84)});
}

class ViewStaffButtonsSynthTest : public ViewPlaybackTest {
public:
    ViewStaffButtonsSynthTest() : ViewPlaybackTest(TwoStaffBytes()) {}
    void SetUp() override {
        if (FindGeneralMidiSoundFont().empty())
            GTEST_SKIP() << "no General MIDI SoundFont installed (timgm6mb-soundfont)";
    }

    CTrack* TrackWithPitch(int nPitch) const {
        POSITION pos = nullptr;
        for (CTrack* p = song->GetTrackList()->GetFirstTrack(pos); p != nullptr;
             p = song->GetTrackList()->GetNextTrack(pos)) {
            for (CEvent* e = p->GetNextEvent(nullptr); e != nullptr; e = p->GetNextEvent(e)) {
                const auto* pOn = dynamic_cast<const CEventNoteOn*>(e);
                if (pOn != nullptr && pOn->GetPitch() == nPitch)
                    return p;
            }
        }
        return nullptr;
    }

    // A click on the track's margin button on the first system.
    void ClickButton(int nId, CTrack* pTrack) {
        CDurevaDC* pDC = view->CreateDurevaDC();
        ASSERT_NE(nullptr, pDC);
        const RECT r = view->GetStaffControls().GetButtonRect(
            nId, pDC, view->GetScore(), pTrack, view->GetCurrentPage()->GetFirstSystem());
        DeleteDurevaDC(pDC);
        ASSERT_LT(r.left, r.right);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        QApplication::processEvents();
        view->GetScore()->WaitForRepaginationPause();
    }

    // The whole song played on the built-in synthesizer: the pitches that sounded, and the
    // loudest sample of the render.
    std::pair<std::set<int>, float> Render() {
        StartSoftSynthCapture();
        view->StartPlayback(0, kPlaybackNoEnd, FALSE, FALSE, nullptr, nullptr);
        FillUntilTimer();
        std::set<int> pitches;
        for (int i = 0; i < 5000 && controller->IsPlaying(); ++i) {
            Step();
            for (int n = 0; n < 128; ++n)
                if (device->m_activeNotes[n] != 0)
                    pitches.insert(n);
        }
        EXPECT_FALSE(controller->IsPlaying());
        clock.Advance(300);
        const std::vector<float> audio = FinishSoftSynthCapture(clock.NowMs());
        float loudest = 0;
        for (float v : audio)
            loudest = std::max(loudest, std::fabs(v));
        return {pitches, loudest};
    }
};

TEST_F(ViewStaffButtonsSynthTest, MuteAndSoloFromTheMarginButtonsChangeWhatSounds) {
    CTrack* pLow = TrackWithPitch(60);
    CTrack* pHigh = TrackWithPitch(84);
    ASSERT_NE(nullptr, pLow);
    ASSERT_NE(nullptr, pHigh);
    ASSERT_TRUE(view->GetStaffControls().IsShown());
    CUndoManager undo;
    song->SetUndoManager(&undo);
    song->EnableUndo(TRUE);

    const auto both = Render();
    EXPECT_EQ((std::set<int>{60, 84}), both.first);
    EXPECT_GT(both.second, 0.01f);

    // The low staff's play button mutes it: its notes are absent from the render.
    ClickButton(ID_STAFF_PLAY_MUTE, pLow);
    EXPECT_TRUE(pLow->IsMuted());
    EXPECT_STREQ("Staff Mute or Unmute", undo.GetLastTransaction()->GetNameText());
    EXPECT_EQ((std::set<int>{84}), Render().first);

    // Unmuted again, then the low staff soloed: only its notes sound.
    ClickButton(ID_STAFF_PLAY_MUTE, pLow);
    EXPECT_FALSE(pLow->IsMuted());
    ClickButton(ID_STAFF_SOLO, pLow);
    EXPECT_TRUE(pHigh->IsMuted());
    EXPECT_STREQ("Change Staff Solo", undo.GetLastTransaction()->GetNameText());
    EXPECT_EQ((std::set<int>{60}), Render().first);

    // Shift on a play button plays every staff again, in one undoable command.
    ClickButton(ID_STAFF_PLAY_MUTE, pHigh);
    EXPECT_TRUE(pHigh->IsMuted());
    QTest::keyPress(view.get(), Qt::Key_Shift);
    {
        CDurevaDC* pDC = view->CreateDurevaDC();
        const RECT r = view->GetStaffControls().GetButtonRect(
            ID_STAFF_PLAY_MUTE, pDC, view->GetScore(), pHigh,
            view->GetCurrentPage()->GetFirstSystem());
        DeleteDurevaDC(pDC);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ShiftModifier,
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    QTest::keyRelease(view.get(), Qt::Key_Shift);
    EXPECT_STREQ("Play All Staves", undo.GetLastTransaction()->GetNameText());
    EXPECT_FALSE(pLow->IsMuted());
    EXPECT_FALSE(pHigh->IsMuted());
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/staff_buttons.png";
    view->PaintNow();
    EXPECT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));

    // Both muted: the render is silent.
    ClickButton(ID_STAFF_PLAY_MUTE, pLow);
    ClickButton(ID_STAFF_PLAY_MUTE, pHigh);
    const auto none = Render();
    EXPECT_TRUE(none.first.empty());
    EXPECT_LT(none.second, 0.001f);
    song->SetUndoManager(nullptr);
}

} // namespace viewplay
} // namespace QV::test
