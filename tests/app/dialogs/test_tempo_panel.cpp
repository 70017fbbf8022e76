// The tempo panel, offscreen: the sliders' square-root scale and steps, the gradual change
// it writes on the 30-tick grid, and the undo step that OK keeps and Cancel takes back
// without ever taking an unrelated edit with it.
#include "SongBytes.h"
#include "tests/app/shell/AppTestEnv.h"

#include "app/dialogs/NewSongWizard.h"
#include "app/dialogs/TempoDlg.h"
#include "app/dialogs/ViewDialogHooks.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/StatusBar.h"
#include "app/view/QLView.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiTypes.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using QV::CLocation;

// The song fixture (four measures of 4/4) at 100 quarter notes a minute, with undo on; the
// checks' messages are collected instead of shown.
class TempoPanelTest : public QV::test::SongFixture {
public:
    TempoPanelTest() {
        AppTestEnv::Get();
        new QV::CEventTempo(nullptr, conductor->GetEventStream(), 0, 600000, false);
        song->EnableUndo(TRUE);
        CDialog::s_warningHook = [this](const std::string& text) {
            messages.push_back(text);
            return IDOK;
        };
    }
    ~TempoPanelTest() override { CDialog::s_warningHook = nullptr; }

    // The first measure: ticks 0 to 1920.
    std::unique_ptr<CTempoDlg> Panel() {
        auto panel =
            std::make_unique<CTempoDlg>(nullptr, song.get(), CLocation(0, 0), CLocation(1, 0));
        panel->UpdateFromSong();
        panel->show();
        return panel;
    }
    static void SetText(CDialog& dialog, int nId, const char* text) {
        qobject_cast<QLineEdit*>(dialog.GetDlgItem(nId))->setText(QString::fromLatin1(text));
    }
    static QString Text(CDialog& dialog, int nId) {
        return qobject_cast<QLineEdit*>(dialog.GetDlgItem(nId))->text();
    }
    // The conductor's tempo events: tick and microseconds per quarter note.
    std::vector<std::pair<int, int>> Tempos() const {
        std::vector<std::pair<int, int>> tempos;
        for (QV::CEvent* p = conductor->GetEventStream()->GetFirst(); p != nullptr;
             p = p->GetNext())
            if (p->IsTempo())
                tempos.emplace_back(p->GetTime(),
                                    static_cast<QV::CEventTempo*>(p)->GetMicroseconds());
        return tempos;
    }
    // An edit that has nothing to do with the tempo, as its own command.
    void RenameStaff(const char* name) {
        song->BeginTransaction("Rename", 0);
        track->SetName(song->GetRecordingManager(), name);
        song->EndTransaction(0, TRUE);
    }

    std::vector<std::string> messages;
};

TEST_F(TempoPanelTest, SlidersUseASquareRootScaleAndStepTheTempo) {
    const struct {
        int nTempo, nPosition;
    } scale[] = {{10, 316}, {100, 1000}, {120, 1095}, {500, 2236}, {2, 141}, {4, 200}};
    for (const auto& s : scale)
        EXPECT_EQ(CTempoDlg::TempoToSlider(s.nTempo), s.nPosition) << s.nTempo;

    auto panel = Panel();
    EXPECT_EQ(Text(*panel, CTempoDlg::IDC_INITIAL), "100") << "read from the song";
    QSlider* slider = panel->Slider(false);
    EXPECT_EQ(slider->minimum(), 316);
    EXPECT_EQ(slider->maximum(), 2236);
    EXPECT_EQ(slider->value(), 1000);

    // The thumb: truncation gives 119 at 120's own position and 499 at the right end; the
    // left end's 9 is clamped to 10. Steps move the tempo by 2 and 4 whatever the slider's
    // own steps are, and the slider follows the tempo.
    const struct {
        QAbstractSlider::SliderAction action;
        int nThumb;
        int nTempo;
    } moves[] = {
        {QAbstractSlider::SliderMove, 1095, 119},
        {QAbstractSlider::SliderSingleStepAdd, 0, 121},
        {QAbstractSlider::SliderPageStepAdd, 0, 125},
        {QAbstractSlider::SliderSingleStepSub, 0, 123},
        {QAbstractSlider::SliderPageStepSub, 0, 119},
        {QAbstractSlider::SliderToMaximum, 0, 499},
        {QAbstractSlider::SliderToMinimum, 0, 10},
    };
    for (const auto& m : moves) {
        if (m.action == QAbstractSlider::SliderMove)
            slider->setSliderPosition(m.nThumb);
        else
            slider->triggerAction(m.action);
        EXPECT_EQ(panel->m_nInitialTempo, m.nTempo) << m.action;
        EXPECT_EQ(Text(*panel, CTempoDlg::IDC_INITIAL), QString::number(m.nTempo)) << m.action;
        EXPECT_EQ(slider->value(), CTempoDlg::TempoToSlider(m.nTempo)) << m.action;
    }
    EXPECT_EQ(panel->m_nKind, 0) << "the initial slider leaves the kind alone";
    panel->Slider(true)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(panel->m_nEndingTempo, 102);
    EXPECT_EQ(panel->m_nKind, 1) << "the ending slider makes the change gradual";
    EXPECT_TRUE(messages.empty());
}

TEST_F(TempoPanelTest, TheLocationsStandInTheirCaptionedGroupsAfterTheTempos) {
    auto panel = Panel();
    QStringList captions;
    for (const QGroupBox* pGroup : panel->findChildren<QGroupBox*>())
        captions << pGroup->title();
    EXPECT_EQ(captions, QStringList({QStringLiteral("Initial Tempo"), QStringLiteral("Ending Tempo"),
                                     QStringLiteral("From Location"), QStringLiteral("To Location")}));
    const struct {
        int nId;
        const char* group;
    } edits[] = {{CRangeDlg::IDC_FROM_MEASURE, "From Location"},
                 {CRangeDlg::IDC_FROM_TICK, "From Location"},
                 {CRangeDlg::IDC_TO_BEAT, "To Location"}};
    for (const auto& e : edits) {
        QWidget* pEdit = panel->GetDlgItem(e.nId);
        ASSERT_NE(pEdit, nullptr) << e.nId;
        auto* pGroup = qobject_cast<QGroupBox*>(pEdit->parentWidget());
        ASSERT_NE(pGroup, nullptr) << e.nId;
        EXPECT_EQ(pGroup->title(), QString::fromLatin1(e.group)) << e.nId;
    }
}

TEST_F(TempoPanelTest, TypingAcceptsAPartNumberButOkRefusesIt) {
    auto panel = Panel();
    SetText(*panel, CTempoDlg::IDC_INITIAL, "1");
    panel->OnTempoEdited(false);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(panel->m_nInitialTempo, 1);
    const QV::test::Bytes before = Current();
    SetText(*panel, CTempoDlg::IDC_INITIAL, "5");
    panel->accept();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(QV::test::SameBytes(before, Current())) << "a refused OK writes nothing";
}

TEST_F(TempoPanelTest, AnOkdRampWritesTheGridAndUndoesToTheExactBytes) {
    const QV::test::Bytes before = Current();
    auto panel = Panel();
    SetText(*panel, CTempoDlg::IDC_INITIAL, "60");
    SetText(*panel, CTempoDlg::IDC_ENDING, "120");
    panel->OnTempoEdited(true);
    ASSERT_EQ(panel->m_nKind, 1);
    panel->accept();
    ASSERT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(panel->m_bCommitted);
    EXPECT_FALSE(panel->isVisible());

    // 60 to 120 over 1920 ticks: an event wherever the whole number changes on the grid
    // of 30 ticks; at the to tick, before the song's end, the old 100 comes back in place
    // of the ramp's 120.
    std::vector<std::pair<int, int>> expected;
    int nPrevious = 0;
    for (int t = 0; t < 1920; t += 30) {
        const int nBpm = 60 + 60 * t / 1920;
        if (nBpm != nPrevious)
            expected.emplace_back(t, 60000000 / nBpm);
        nPrevious = nBpm;
    }
    expected.emplace_back(1920, 600000);
    EXPECT_EQ(Tempos(), expected);
    EXPECT_EQ(expected[1], std::make_pair(60, 983606)) << "30 ticks in is still 60";
    EXPECT_EQ(expected[expected.size() - 2], std::make_pair(1890, 504201)) << "119 last";
    int nStart = 0;
    int nEnd = 0;
    EXPECT_EQ(conductor->FindTempoEvent(1920, false, nStart, nEnd), 600000);

    QV::test::ExpectUndoAndRedo(undo, *song, before, Current(), "Set Tempo");
}

TEST_F(TempoPanelTest, WhileThePanelIsOpenAnUnrelatedEditSurvivesItsCancel) {
    // An edit before the panel wrote anything, then two applies (as auditions do) and
    // Cancel: the tempo goes, the edit stays.
    {
        auto panel = Panel();
        RenameStaff("Piccolo");
        const QV::test::Bytes renamed = Current();
        SetText(*panel, CTempoDlg::IDC_INITIAL, "80");
        ASSERT_TRUE(panel->Apply());
        SetText(*panel, CTempoDlg::IDC_INITIAL, "90");
        ASSERT_TRUE(panel->Apply());
        EXPECT_EQ(Tempos(), (std::vector<std::pair<int, int>>{{0, 666666}, {1920, 600000}}));
        panel->reject();
        EXPECT_FALSE(panel->isVisible());
        EXPECT_TRUE(QV::test::SameBytes(renamed, Current()));
        EXPECT_EQ(track->GetName(), "Piccolo");
    }
    // An edit after an apply: Cancel cannot take the tempo back without the edit, so both
    // stay, each its own step.
    {
        auto panel = Panel();
        SetText(*panel, CTempoDlg::IDC_INITIAL, "80");
        ASSERT_TRUE(panel->Apply());
        const QV::test::Bytes applied = Current();
        RenameStaff("Oboe");
        const QV::test::Bytes renamed = Current();
        panel->reject();
        EXPECT_TRUE(QV::test::SameBytes(renamed, Current()));
        ASSERT_TRUE(undo.Undo());
        EXPECT_TRUE(QV::test::SameBytes(applied, Current()));
    }
    // The panel's step undone by the user and an edit after it: Cancel leaves the edit.
    {
        auto panel = Panel();
        SetText(*panel, CTempoDlg::IDC_INITIAL, "70");
        ASSERT_TRUE(panel->Apply());
        ASSERT_TRUE(undo.Undo());
        RenameStaff("Clarinet");
        const QV::test::Bytes renamed = Current();
        panel->reject();
        EXPECT_TRUE(QV::test::SameBytes(renamed, Current()));
    }
    EXPECT_TRUE(messages.empty());
}

// The open tempo panels among the program's windows.
std::vector<CTempoDlg*> OpenPanels() {
    std::vector<CTempoDlg*> panels;
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (auto* pPanel = dynamic_cast<CTempoDlg*>(pWidget);
            pPanel != nullptr && pPanel->isVisible())
            panels.push_back(pPanel);
    return panels;
}

TEST(TempoPanelCommandTest, TheToolbarCommandOpensOnePanelThatGoesWithItsSong) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    InstallNewSongWizard();
    InstallViewDialogs();
    env.Frame().GetRouter().Execute(CMainToolBar::ID_TEMPO_DIALOG);
    EXPECT_TRUE(OpenPanels().empty()) << "no song, no panel";
    NewSongWizardSuspended() = true;
    ASSERT_TRUE(env.Frame().GetRouter().Execute(ID_FILE_NEW));
    NewSongWizardSuspended() = false;
    SetNewSongWizard(nullptr);
    QCoreApplication::processEvents();
    ASSERT_NE(dynamic_cast<CQLDoc*>(env.Frame().GetActiveDocument()), nullptr);

    // A second command brings the same panel forward.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(env.Frame().GetRouter().Execute(CMainToolBar::ID_TEMPO_DIALOG)) << i;
        ASSERT_EQ(OpenPanels().size(), 1u) << i;
    }
    CTempoDlg* panel = OpenPanels().front();
    EXPECT_EQ(panel->m_nInitialTempo, 120) << "the new song's tempo";
    panel->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(OpenPanels().empty());

    // Closing the song closes its panel, which leaves the song alone.
    ASSERT_TRUE(env.Frame().GetRouter().Execute(CMainToolBar::ID_TEMPO_DIALOG));
    ASSERT_EQ(OpenPanels().size(), 1u);
    env.CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(OpenPanels().empty());
    EXPECT_TRUE(env.m_messages.empty());
    env.m_messages.clear();
}

// The toolbar's tempo panel for a given range (the graph tool's numeric value on the
// tempo graph): the panel covers that range, and a second request brings it forward.
TEST(TempoPanelCommandTest, TheTempoInARangeOpensThePanelForThatRange) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    InstallNewSongWizard();
    InstallViewDialogs();
    CMainToolBar& bar = env.Frame().GetToolBarMgr()->GetMainToolBar();
    bar.SetTempoInRange(QV::CLocation(1, 0), QV::CLocation(2, 0));
    EXPECT_TRUE(OpenPanels().empty()) << "no song, no panel";
    NewSongWizardSuspended() = true;
    ASSERT_TRUE(env.Frame().GetRouter().Execute(ID_FILE_NEW));
    NewSongWizardSuspended() = false;
    SetNewSongWizard(nullptr);
    QCoreApplication::processEvents();
    for (int i = 0; i < 2; ++i) {
        bar.SetTempoInRange(QV::CLocation(1, 0), QV::CLocation(2, 0));
        ASSERT_EQ(OpenPanels().size(), 1u) << i;
    }
    CTempoDlg* panel = OpenPanels().front();
    EXPECT_TRUE(panel->m_fromLocation == QV::CLocation(1, 0));
    EXPECT_TRUE(panel->m_toLocation == QV::CLocation(2, 0));
    EXPECT_EQ(panel->m_nInitialTempo, 120);
    panel->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(OpenPanels().empty());
    env.CloseAll();
    EXPECT_TRUE(env.m_messages.empty());
    env.m_messages.clear();
}

QV::CRecordPlayback* Controller() {
    QV::CMidiSystem* system = QV::GetMidiSystem();
    return system != nullptr ? system->GetRecordPlayback() : nullptr;
}

// Waits, on a generous bound, for the engine's messages that end a playback.
void WaitUntilStopped() {
    for (int i = 0; i < 500 && Controller()->IsPlaying(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// Audition Tempo in the program, on its built-in synthesizer: the tempo goes into the song,
// the song plays from the selection with the metronome switched on, the panel owning the
// playback; while it plays the initial tempo scales the playback's speed at once; a second
// press, and Cancel, stop it and the metronome goes off again. Cancel after two auditions
// leaves the song as it was. A playback running when the panel opens is the panel's to stop.
TEST(TempoPanelCommandTest, AuditionPlaysWithTheMetronomeAndTheInitialTempoScalesThePlayback) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    InstallNewSongWizard();
    InstallViewDialogs();
    NewSongWizardSuspended() = true;
    ASSERT_TRUE(env.Frame().GetRouter().Execute(ID_FILE_NEW));
    NewSongWizardSuspended() = false;
    SetNewSongWizard(nullptr);
    QCoreApplication::processEvents();
    auto* doc = dynamic_cast<CQLDoc*>(env.Frame().GetActiveDocument());
    auto* view = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(Controller(), nullptr);
    QV::CSong& song = *doc->GetSong();
    const QV::test::Bytes before = QV::test::SongBytes(song);
    CMainFrame& frame = env.Frame();
    if (frame.IsMetronomeAudibleFor(TRUE))
        frame.ToggleMetronomeDuringPlayback();
    CMainToolBar& bar = frame.GetToolBarMgr()->GetMainToolBar();
    bar.SetTempoPercent(150);

    // A panel opened while the song plays keeps that playback: its first Cancel stops it.
    view->TogglePlayback(FALSE, FALSE);
    ASSERT_TRUE(Controller()->IsPlaying());
    ASSERT_TRUE(frame.GetRouter().Execute(CMainToolBar::ID_TEMPO_DIALOG));
    ASSERT_EQ(OpenPanels().size(), 1u);
    CTempoDlg* panel = OpenPanels().front();
    EXPECT_EQ(panel->GetPlayingView(), view);
    panel->reject();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->GetPlayingView(), nullptr);
    WaitUntilStopped();
    EXPECT_FALSE(Controller()->IsPlaying());
    EXPECT_FALSE(frame.IsMetronomeAudibleFor(TRUE)) << "left as it was";

    auto* audition = qobject_cast<QPushButton*>(panel->GetDlgItem(CTempoDlg::IDC_AUDITION));
    ASSERT_NE(audition, nullptr);
    ASSERT_EQ(audition->text(), "Audition Tempo");
    qobject_cast<QLineEdit*>(panel->GetDlgItem(CTempoDlg::IDC_INITIAL))->setText("60");
    audition->click();
    ASSERT_TRUE(Controller()->IsPlaying());
    EXPECT_EQ(panel->GetPlayingView(), view);
    EXPECT_TRUE(view->GetPlaybackOwner() == panel->GetOwnerHandle());
    EXPECT_TRUE(frame.IsMetronomeAudibleFor(TRUE)) << "switched on for the audition";
    EXPECT_TRUE(bar.GetMetronomeState());
    EXPECT_TRUE(Controller()->GetPlaybackContext()->IsMetronomeAudible());
    // The frame's switch reaches the running playback at once.
    frame.ToggleMetronomeDuringPlayback();
    EXPECT_FALSE(Controller()->GetPlaybackContext()->IsMetronomeAudible());
    EXPECT_FALSE(bar.GetMetronomeState());
    frame.ToggleMetronomeDuringPlayback();
    EXPECT_TRUE(Controller()->GetPlaybackContext()->IsMetronomeAudible());
    EXPECT_EQ(bar.GetTempoPercent(), 100);
    int nStart = 0;
    int nEnd = 0;
    EXPECT_EQ(song.GetConductor()->FindTempoEvent(0, false, nStart, nEnd), 1000000);

    // The live change: the tempo first shown over the tempo now, applied only strictly
    // between 0.2 and 5; a tempo above 500 is refused by its check.
    std::vector<std::string> prompts;
    CDialog::s_warningHook = [&prompts](const std::string& text) {
        prompts.push_back(text);
        return IDOK;
    };
    panel->m_nShownInitial = 100;
    QV::CPlaybackContext* context = Controller()->GetPlaybackContext();
    const struct {
        const char* typed;
        double dScale;
    } live[] = {{"200", 0.5}, {"500", 0.5}, {"20", 0.5}, {"25", 4.0}, {"50", 2.0}, {"600", 2.0}};
    for (const auto& l : live) {
        qobject_cast<QLineEdit*>(panel->GetDlgItem(CTempoDlg::IDC_INITIAL))
            ->setText(QString::fromLatin1(l.typed));
        panel->OnTempoEdited(false);
        EXPECT_DOUBLE_EQ(context->GetTempoFactor(), l.dScale) << l.typed;
    }
    CDialog::s_warningHook = nullptr;
    EXPECT_EQ(prompts.size(), 1u) << "600 is out of range";
    // The slider does the same.
    panel->Slider(false)->setSliderPosition(CTempoDlg::TempoToSlider(400));
    EXPECT_DOUBLE_EQ(context->GetTempoFactor(), 0.25);

    // A second press applies again and stops the audition; the metronome goes back off.
    qobject_cast<QLineEdit*>(panel->GetDlgItem(CTempoDlg::IDC_INITIAL))->setText("80");
    audition->click();
    EXPECT_EQ(panel->GetPlayingView(), nullptr);
    EXPECT_TRUE(view->GetPlaybackOwner() == nullptr);
    WaitUntilStopped();
    EXPECT_FALSE(Controller()->IsPlaying());
    EXPECT_FALSE(frame.IsMetronomeAudibleFor(TRUE));
    EXPECT_FALSE(bar.GetMetronomeState());
    EXPECT_EQ(song.GetConductor()->FindTempoEvent(0, false, nStart, nEnd), 750000);

    // Playback that ends by itself tells the panel, which puts the metronome back.
    audition->click();
    ASSERT_TRUE(Controller()->IsPlaying());
    EXPECT_TRUE(frame.IsMetronomeAudibleFor(TRUE));
    view->StopPlayback(FALSE);
    WaitUntilStopped();
    EXPECT_EQ(panel->GetPlayingView(), nullptr);
    EXPECT_FALSE(frame.IsMetronomeAudibleFor(TRUE));

    // The first Cancel during an audition stops it and the panel stays; the second closes
    // it and takes back every tempo the auditions wrote.
    audition->click();
    ASSERT_TRUE(Controller()->IsPlaying());
    panel->reject();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->GetPlayingView(), nullptr);
    WaitUntilStopped();
    EXPECT_FALSE(frame.IsMetronomeAudibleFor(TRUE));
    panel->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(OpenPanels().empty());
    EXPECT_TRUE(QV::test::SameBytes(before, QV::test::SongBytes(song)));
    EXPECT_TRUE(env.m_messages.empty()) << env.m_messages.front();
    env.m_messages.clear();
    env.CloseAll();
}

} // namespace
