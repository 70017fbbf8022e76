// The second set of dialogs, offscreen on a score view: the transposition wizard (the
// instrument guesses and the grid's cells, a transcribed song moved up a major second with
// its keys), the repeat instructions (rows of play segments stored as branch instructions),
// the transcription options (one staff transcribed again with other options), the part
// wizard and the piano reduction (each one undo step), the part, measure, navigation,
// song-option and display dialogs with their checks and messages.
#include "SmfBuild.h"
#include "SongBytes.h"
#include "tests/app/shell/AppTestEnv.h"
#include "tests/app/view/ViewTestSupport.h"

#include "app/dialogs/ChordStyleDlgs.h"
#include "app/dialogs/DialogControls.h"
#include "app/dialogs/DisplayDlgs.h"
#include "app/dialogs/FontDlg.h"
#include "app/dialogs/GoToDlgs.h"
#include "app/dialogs/HighlightingDlg.h"
#include "app/dialogs/MeasureDlgs.h"
#include "app/dialogs/NotationObjectDlgs.h"
#include "app/dialogs/PartDlgs.h"
#include "app/dialogs/PartPreparation.h"
#include "app/dialogs/PartWizard.h"
#include "app/dialogs/RangeDlg.h"
#include "app/dialogs/RepeatInstructionsDlg.h"
#include "app/dialogs/SelectDlgs.h"
#include "app/dialogs/SongOptionDlgs.h"
#include "app/dialogs/TranscriptionOptionsDlg.h"
#include "app/dialogs/TransposeWizard.h"
#include "app/dialogs/ViewDialogHooks.h"
#include "app/shell/documents/CustomFileDialog.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/frames/EditCommands.h"
#include "app/shell/frames/PointSizeComboBox.h"
#include "app/shell/frames/ScoreOptionCommands.h"
#include "app/shell/help/HelpWindow.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/EditDialogs.h"
#include "app/view/TunewrightView.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/NoteFltr.h"
#include "engine/notation/elements/Slur.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/texts/ChrdName.h"
#include "engine/notation/texts/Pagetext.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/song/Song.h"
#include "engine/song/SongOptions.h"
#include "engine/song/Staffarr.h"
#include "engine/song/fonts/Font.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Branpass.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/midifile/Savemidi.h"
#include "engine/engrave/Entextc.h"
#include "engine/engrave/spanners/Enspan.h"
#include "platform/gdi/DC.h"
#include "engine/song/music/Hidetype.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/ui/CmdTarget.h"
#include "Undo/src/Undo.h"
#include "tests/common/BuildFolders.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QComboBox>
#include <QSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <QWizard>

#include <array>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// The name is appended to the data folder as it stands, so callers begin it with a slash. A file
// that cannot be opened gives an empty vector and no error here; the test then stops at the import
// check in Open.
std::vector<BYTE> DataFile(const std::string& name) {
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Four voices of a chorale in C, two measures of quarter notes (the alto's swung), each on
// its own track.
Bytes FourVoiceFile() {
    using namespace smf;
    // One row a voice and one MIDI pitch a quarter note: eight quarters are the two measures of
    // 4/4. The chord-name, merge and piano-reduction tests count on these four tracks and on their
    // order.
    const int kVoices[4][8] = {{72, 74, 76, 77, 79, 77, 76, 72},
                               {67, 67, 72, 72, 71, 72, 72, 67},
                               {64, 65, 67, 69, 67, 69, 67, 64},
                               {48, 53, 52, 50, 43, 53, 48, 48}};
    const char* kNames[4] = {"Soprano", "Alto", "Tenor", "Bass"};
    // In the time signature the denominator is given as a power of two, so 4 and 2 mean 4/4.
    // 500000 microseconds a quarter make 120 beats a minute.
    Bytes conductor = Cat({TimeSig(0, 4, 2), TempoMeta(0, 500000), kEndOfTrack});
    std::vector<Bytes> bodies;
    for (int v = 0; v < 4; ++v) {
        Bytes body = MetaText(0, 3, kNames[v]);
        for (int n = 0; n < 8; ++n) {
            const BYTE pitch = static_cast<BYTE>(kVoices[v][n]);
            // The low four bits of a status byte are the channel, so voice v plays on channel v,
            // with 0x90 for note on and 0x80 for note off.
            const BYTE on = static_cast<BYTE>(0x90 | v);
            const BYTE off = static_cast<BYTE>(0x80 | v);
            if (v == 1) {
                // The alto swings: a triplet quarter and eighth on every beat.
                body = Cat({body, Ev(0, {on, pitch, 90}), Ev(320, {off, pitch, 0}),
                            Ev(0, {on, static_cast<BYTE>(pitch + 2), 90}),
                            Ev(160, {off, static_cast<BYTE>(pitch + 2), 0})});
            } else {
                // A beat has 480 ticks in either branch: one note of 480 here, or 320 + 160 for
                // the alto. The voices therefore stay together at the beats, while the alto has 16
                // notes and the others 8, 40 in all.
                body = Cat({body, Ev(0, {on, pitch, 90}), Ev(480, {off, pitch, 0})});
            }
        }
        bodies.push_back(Cat({body, kEndOfTrack}));
    }
    return Smf(1, 480, {conductor, bodies[0], bodies[1], bodies[2], bodies[3]});
}

// Stands in for the program's message boxes and status line, so that a command run through the
// view cannot stop on a box nobody answers. The texts are kept in boxes for the tests that check
// them, and the answer is IDOK.
class CQuietMessages : public CUserMessages {
public:
    int MessageBox(const std::string& text, UINT) override {
        boxes.push_back(text);
        return IDOK;
    }
    void SetStatusText(const std::string&) override {}
    void SetDefaultStatusText() override {}
    std::vector<std::string> boxes;
};

// A transcribed song in a score view with undo on; the checks' messages are collected.
class DialogsTwoTest : public ::testing::Test {
public:
    // InstallViewDialogs connects the view's commands with the dialogs, which is what lets the
    // tests start from OnCmdMsg. Warnings of the dialogs and messages of the program are caught
    // separately, in warnings and messages. The former receiver of the messages is remembered
    // because it has to be put back at the end.
    DialogsTwoTest() {
        AppTestEnv::Get();
        InstallViewDialogs();
        CDialog::s_warningHook = [this](const std::string& text) {
            warnings.push_back(text);
            return nAnswer;
        };
        m_pOldMessages = SetUserMessages(&messages);
    }
    // The hooks go first, since their lambdas refer to this fixture or to locals of a test that
    // are already gone. The view is taken out of the document only once its repagination has
    // paused, and is destroyed before the document and the song it draws.
    ~DialogsTwoTest() override {
        g_runDialogModal = nullptr;
        CDialog::s_warningHook = nullptr;
        if (view != nullptr) {
            view->GetScore()->WaitForRepaginationPause();
            doc->RemoveView(view.get());
            view.reset();
        }
        SetUserMessages(m_pOldMessages);
    }

    // The way from MIDI bytes to a visible score: import, transcription with default options,
    // staff arrangements brought up to the tracks, then document and view. The undo manager is
    // attached after the transcription, so the history begins with the finished song. A second
    // call replaces the song, so tests that open twice remove the old view before they do.
    void Open(const std::vector<BYTE>& midi) {
        // A song opened again starts a history of its own, as a document's does.
        undo.Clear();
        song = smf::NewSong();
        CMemFile file(midi.data(), midi.size());
        int nKaraoke = 0;
        ASSERT_EQ(1, ImportMidiFile(&file, true, song.get(), nullptr, &nKaraoke, nullptr));
        CTranscriptionOptions options;
        ASSERT_EQ(1, TranscribeSong(&options, nullptr, true, false, song->GetTrackList(), -1, 0,
                                    false));
        // The arrangements are synchronised after the transcription, when the tracks are complete,
        // and before the view is built, which lays out the staves from them.
        song->SyncStaffArrangements(nullptr);
        song->SetUndoManager(&undo);
        song->EnableUndo(TRUE);
        doc = std::make_unique<CViewSongDoc>(song.get());
        view = std::make_unique<CTunewrightView>();
        doc->AddView(view.get());
        view->resize(900, 700);
        // The view gets its size, is shown and has its pending events handled before
        // OnInitialUpdate, so that the first layout is made for a window of known size.
        view->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
        Settle();
    }
    // Brings the view to rest after a command: repagination paused, queued events handled, then a
    // paint. Tests call it before they read the song's bytes or the layout, so that neither is
    // read halfway through an update.
    void Settle() {
        view->GetScore()->WaitForRepaginationPause();
        QApplication::processEvents();
        view->PaintNow();
    }
    // The conductor's track is left out, so index 0 is the first staff with music and the indices
    // match the voices of the imported file. The pointers are those of the moment: after a command
    // that adds or removes tracks the list has to be fetched again.
    std::vector<CTrack*> Tracks() const {
        std::vector<CTrack*> tracks;
        POSITION pos = nullptr;
        for (CTrack* p = song->GetTrackList()->GetFirstTrack(pos); p != nullptr;
             p = song->GetTrackList()->GetNextTrack(pos))
            if (!p->IsConductor())
                tracks.push_back(p);
        return tracks;
    }
    // The pitches of the note-on events in the order of the stream. Comparing two such lists shows
    // a transposition note by note, and their lengths show whether notes were lost or doubled.
    static std::vector<int> Pitches(const CTrack* pTrack) {
        std::vector<int> pitches;
        for (CEvent* p = pTrack->GetNextEvent(nullptr); p != nullptr; p = p->GetNext())
            if (p->IsNoteOn())
                pitches.push_back(static_cast<CEventNoteOn*>(p)->GetPitch());
        return pitches;
    }
    // The undo step the command left: its label, and the song's exact bytes after undo.
    void ExpectOneStepUndone(const Bytes& before, int nSteps, const char* label) {
        // The caller takes the bytes and the step count just before the command. Exactly one step
        // more is demanded, so a command that splits into two or leaves none fails here, before an
        // undo could hide it.
        ASSERT_EQ(nSteps + 1, undo.GetTransactionCount());
        EXPECT_STREQ(label, undo.GetLastTransaction()->GetNameText());
        ASSERT_TRUE(undo.Undo());
        // No document runs the undo in these tests, so the view is told of the change by hand
        // before it is settled and the bytes are compared.
        view->OnUpdate(nullptr, 8, nullptr);
        Settle();
        EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
    }

    // Members are destroyed in the reverse order of their declaration, so view, document and song
    // are gone before the undo manager that the song points to. Moving undo below song would turn
    // that round.
    CUndoManager undo;
    std::unique_ptr<CSong> song;
    std::unique_ptr<CViewSongDoc> doc;
    std::unique_ptr<CTunewrightView> view;
    CQuietMessages messages;
    std::vector<std::string> warnings;
    // The hook reads this at the time of each warning, so a test can change the answer between two
    // steps, for instance to IDNO for a question on Cancel.
    int nAnswer = IDOK;

private:
    CUserMessages* m_pOldMessages = nullptr;
};

TEST(TransposeTables, GuessesInstrumentsAndShowsTranspositionsAsCells) {
    // Row 0 stands for no match. The half-steps belong to the guessed row: the tenor saxophone's
    // -14 is a major second and an octave, the horn's -7 a fifth.
    const struct {
        const char* name;
        int nRow;
        int nSemitones;
    } guesses[] = {
        {"Bb Clarinet 1", 7, -2},   // 12 against 11 for the contrabass clarinet in Bb
        {"Vocals", 0, 0},           // nothing scores 5
        {"alto sax", 27, -9},       // prefixes count
        {"Tenor Saxophone", 28, -14},
        {"Horn in F", 16, -7},
    };
    for (const auto& g : guesses) {
        EXPECT_EQ(g.nRow, dialogs::GuessTransposingInstrument(g.name)) << g.name;
        // Starts as true so that the false expected for "Vocals" has to come from the call and
        // cannot be a leftover.
        bool bFound = true;
        EXPECT_EQ(g.nSemitones, dialogs::GetTranspositionForStaffName(g.name, bFound)) << g.name;
        EXPECT_EQ(g.nRow != 0, bFound) << g.name;
    }
    // A transposition is split into note, direction and whole octaves: -14 is -2 - 12, so "Bb",
    // below, 1; 3 is "Eb", above, 0. An exact octave is "C" with the octave counted, and 0 is "C",
    // not above, with no octaves.
    const struct {
        int t;
        const char* note;
        bool bAbove;
        int nOctaves;
    } cells[] = {{-2, "Bb", false, 0}, {-14, "Bb", false, 1}, {-12, "C", false, 1},
                 {3, "Eb", true, 0},   {0, "C", false, 0},    {12, "C", true, 1},
                 {-26, "Bb", false, 2}, {90, "F#", true, 5}};
    for (const auto& c : cells) {
        const dialogs::CTranspositionCells shown = dialogs::CellsOfTransposition(c.t);
        EXPECT_STREQ(c.note, dialogs::kTransposeNoteNames[shown.nNote]) << c.t;
        EXPECT_EQ(c.bAbove, shown.bAbove) << c.t;
        EXPECT_EQ(c.nOctaves, shown.nOctaves) << c.t;
        // 90 half-steps are 7 octaves and 6, but the cell stops at 5 octaves. "F#" with 5 octaves
        // would stand for 5 * 12 + 6 = 66, so the way back is not asked for in this case.
        if (c.t != 90) {
            EXPECT_EQ(c.t, dialogs::TranspositionOfCells(shown)) << c.t;
        }
    }
    // "Bb", "Below", 1 is -14; "C", "Above", 1 is 12.
    EXPECT_EQ(-14, dialogs::TranspositionOfCells({10, false, 1}));
    EXPECT_EQ(12, dialogs::TranspositionOfCells({0, true, 1}));

    const KEYSIG c(0, ACC_NONE);
    const KEYSIG d(2, ACC_SHARP);
    // C to D is 2 half-steps up or 12 - 2 = 10 down. FlipHalfSteps makes the same change of the
    // number inside its octave and keeps whole octaves: 22 is 12 + 10 and becomes 12 + 2 = 14,
    // while 12 stays 12.
    EXPECT_EQ(2, dialogs::HalfStepsBetweenKeys(c, d, false));
    EXPECT_EQ(10, dialogs::HalfStepsBetweenKeys(c, d, true));
    EXPECT_EQ(10, dialogs::FlipHalfSteps(2));
    EXPECT_EQ(14, dialogs::FlipHalfSteps(22));
    EXPECT_EQ(12, dialogs::FlipHalfSteps(12));
    // The key reached must not depend on the direction: 2 up and 10 down from C both end on D.
    EXPECT_EQ(d, dialogs::KeyAfterHalfSteps(c, 2, false));
    EXPECT_EQ(d, dialogs::KeyAfterHalfSteps(c, 10, true));
}

TEST_F(DialogsTwoTest, WizardTransposesATranscribedClarinetSongUpAMajorSecond) {
    Open(DataFile("/transcribe/abc/waltz-in-f.mid"));
    ASSERT_FALSE(Tracks().empty());
    CTrack* pClarinet = Tracks().front();
    // A null recording manager makes the renaming no undo step. The name has to be in place before
    // the wizard is opened, because the instrument is guessed from it.
    pClarinet->SetName(nullptr, "Bb Clarinet");
    const int nMeasures = pClarinet->GetMeasureCount();
    ASSERT_GT(nMeasures, 2);
    const KEYSIG f(1, ACC_FLAT);
    // The figures below are worked out from F major, so the test stops here if the transcription
    // finds another key.
    ASSERT_EQ(f, pClarinet->GetMeasure(0, nullptr, false)->GetConcertKey());

    // The instrument key, guessed from the staff's name.
    Bytes before = SongBytes(*song);
    int nSteps = undo.GetTransactionCount();
    {
        // The false asks for the as-read transposition: the first page stands on choice 1 and Next
        // leads to the instrument page. With true, further down, the same wizard goes to the page
        // of the actual pitches. The block destroys the wizard before its result is checked.
        CTransposeWizard wizard(song.get(), view.get(), false);
        wizard.show();
        EXPECT_EQ(1, wizard.TypePage()->GetChoice());
        wizard.next();
        ASSERT_EQ(CTransposeWizard::PAGE_INSTRUMENT, wizard.currentId());
        CTransposeTrackGridCtl* pGrid = wizard.InstrumentPage()->Grid();
        ASSERT_EQ(1, pGrid->GetRowCount());
        EXPECT_EQ("C", pGrid->GetValue(1, CTransposeTrackGridCtl::COL_NOTE));
        // Child controls are found by object name, which is the control's number as text. This
        // button fills the grid from the staff's name: "Bb", "Below", 0 octaves, which is -2. The
        // grid counts its rows from 1.
        wizard.findChild<QPushButton*>("1871")->click();
        EXPECT_EQ("Bb", pGrid->GetValue(1, CTransposeTrackGridCtl::COL_NOTE));
        EXPECT_EQ("Below", pGrid->GetValue(1, CTransposeTrackGridCtl::COL_DIRECTION));
        EXPECT_EQ("0", pGrid->GetValue(1, CTransposeTrackGridCtl::COL_OCTAVES));
        wizard.accept();
    }
    Settle();
    // The instrument sounds 2 half-steps lower than written, so the written key lies 2 higher than
    // the sounding F major: G major, one sharp. For that to show, the arrangement may no longer be
    // at concert pitch.
    EXPECT_EQ(-2, pClarinet->GetTransposition());
    EXPECT_FALSE(song->GetStaffArrangement()->IsConcertPitch());
    EXPECT_EQ(KEYSIG(1, ACC_SHARP), pClarinet->GetMeasure(0, nullptr, false)->GetWrittenKey());
    ExpectOneStepUndone(before, nSteps, "Transpose As-Read Notes");
    // The helper has just undone the step. It is redone because the second half of the test starts
    // from the transposed staff, with G major as its written key.
    ASSERT_TRUE(undo.Redo());
    view->OnUpdate(nullptr, 8, nullptr);
    Settle();

    // Up a major second: 2 half-steps typed, the written key G becoming A; a chord name
    // typed on the first measure moves with the music.
    {
        // The chord name is made without a recording manager and before the bytes are taken again,
        // so it belongs to the state that the undo at the end has to bring back.
        CTrackMeasureSlice* pSlice =
            song->GetConductor()->GetSliceAt(0, TIMEVALUE(0), nullptr, true, false);
        ASSERT_NE(pSlice, nullptr);
        (new CEngraveChordName(nullptr, pSlice))->SetText(nullptr, "G7");
    }
    const std::vector<int> pitches = Pitches(pClarinet);
    before = SongBytes(*song);
    nSteps = undo.GetTransactionCount();
    {
        CTransposeWizard wizard(song.get(), view.get(), true);
        wizard.show();
        wizard.next();
        ASSERT_EQ(CTransposeWizard::PAGE_ACTUAL, wizard.currentId());
        CActualPitchesPage* pPage = wizard.ActualPage();
        // The staff now reads in G major while it sounds in F major, and the page has to offer the
        // written key.
        EXPECT_EQ(KEYSIG(1, ACC_SHARP), pPage->m_currentKey) << "the written key is shown";
        // Fields 1022 and 1023 are the first and last measure, counted from 1; without a selection
        // they cover the whole song.
        EXPECT_EQ("1", wizard.findChild<QLineEdit*>("1022")->text());
        EXPECT_EQ(QString::number(nMeasures), wizard.findChild<QLineEdit*>("1023")->text());
        auto* pHalfSteps = wizard.findChild<QLineEdit*>("1185");
        // The field is emptied first, since typed keys are added to what it holds. keyClicks sends
        // real key events, so the page hears the change as it does from a user, and the new key
        // follows at once: G plus 2 half-steps is A, three sharps.
        pHalfSteps->clear();
        QTest::keyClicks(pHalfSteps, "2");
        EXPECT_EQ(KEYSIG(3, ACC_SHARP), pPage->m_newKey);
        EXPECT_EQ("A Major", pPage->Picker().Major()->currentText());
        wizard.accept();
    }
    Settle();
    std::vector<int> expected = pitches;
    for (int& p : expected)
        p += 2;
    EXPECT_EQ(expected, Pitches(pClarinet));
    // Both keys of every measure move by the same 2 half-steps: the sounding one from F to G
    // major, the written one from G to A major. The staff's own transposition of -2 stays between
    // them.
    for (int m = 0; m < nMeasures; ++m) {
        const CTrackMeasure* pMeasure = pClarinet->GetMeasure(m, nullptr, false);
        ASSERT_NE(nullptr, pMeasure);
        EXPECT_EQ(KEYSIG(1, ACC_SHARP), pMeasure->GetConcertKey()) << m;
        EXPECT_EQ(KEYSIG(3, ACC_SHARP), pMeasure->GetWrittenKey()) << m;
    }
    // The song's key (the conductor's, which a written MIDI file carries) and its chord
    // names move with it.
    EXPECT_EQ(KEYSIG(1, ACC_SHARP), song->GetConductor()->GetConductorMeasure(0)->GetConcertKey());
    {
        CTrackMeasureSlice* pSlice =
            song->GetConductor()->GetSliceAt(0, TIMEVALUE(0), nullptr, false, false);
        ASSERT_NE(pSlice, nullptr);
        auto* pName = static_cast<CEngraveChordName*>(
            pSlice->FindEngravingOfClass(RUNTIME_CLASS(CEngraveChordName)));
        ASSERT_NE(pName, nullptr);
        EXPECT_EQ(pName->GetText(), "A7");
    }
    {
        // The MIDI file written from it begins in G major: its first key signature is one
        // sharp, major.
        CMemFile out;
        QV::SaveMidiFile(song->GetStaffArrangement(), song.get(), &out, nullptr, nullptr);
        const std::vector<BYTE> bytes = out.Detach();
        // A key signature in a MIDI file is the meta event FF 59 with the length 02, followed by
        // the number of sharps (negative for flats) and 0 for major. at[3] and at[4] are these two
        // bytes, and the check on at + 4 makes sure that they exist.
        const BYTE keySig[] = {0xFF, 0x59, 0x02};
        const auto at = std::search(bytes.begin(), bytes.end(), std::begin(keySig), std::end(keySig));
        ASSERT_NE(at, bytes.end()) << "a key signature";
        ASSERT_LT(at + 4, bytes.end());
        // The file carries the sounding key, G major with one sharp, and not the three sharps that
        // the staff reads in.
        EXPECT_EQ(at[3], 1) << "one sharp";
        EXPECT_EQ(at[4], 0) << "major";
    }
    ExpectOneStepUndone(before, nSteps, "Transpose As-Heard Pitches");
}

TEST_F(DialogsTwoTest, ActualPitchesPageFollowsKeysSpinAndDirection) {
    Open(DataFile("/transcribe/abc/waltz-in-f.mid"));
    CTransposeWizard wizard(song.get(), view.get(), true);
    wizard.show();
    wizard.next();
    CActualPitchesPage* pPage = wizard.ActualPage();
    auto* pHalfSteps = wizard.findChild<QLineEdit*>("1185");
    // F major to G major by the list: 2 up; Down shows 10, Up 2 again.
    pPage->m_newKey = KEYSIG(1, ACC_SHARP);
    // The key is set in the member and the handler called, as the list would do it. From F to G is
    // 2 up. The Down button turns the number into 12 - 2 = 10 and Up turns it back, so the key
    // aimed at stays the same in both directions.
    pPage->OnKeyChanged();
    EXPECT_EQ("2", pHalfSteps->text());
    pPage->findChild<QRadioButton*>("1514")->click();
    EXPECT_EQ("10", pHalfSteps->text());
    EXPECT_TRUE(pPage->IsDown());
    pPage->findChild<QRadioButton*>("1513")->click();
    EXPECT_EQ("2", pHalfSteps->text());
    // Below seven flats the spin goes on at seven sharps.
    pPage->m_newKey = KEYSIG(7, ACC_FLAT);
    // ShowKey brings the picker to the seven flats just set, so that the step down starts from
    // there and not from the key shown before.
    pPage->Picker().ShowKey();
    pPage->Picker().Spin()->stepBy(-1);
    pPage->OnKeyChanged();
    EXPECT_EQ(KEYSIG(7, ACC_SHARP), pPage->m_newKey);
    // Nothing is changed by an unanswered wizard.
    const Bytes before = SongBytes(*song);
    // The keys were changed several times on the page, so this shows that they stay in the wizard
    // until it is accepted.
    wizard.reject();
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
}

// One staff of quarter notes in 4/4, a measure of four a row; with a key signature of
// nSharps sharps (major) when it is given.
Bytes MelodyFile(const std::vector<int>& pitches, const int* pSharps = nullptr) {
    using namespace smf;
    // The end-of-track event is left off here and added in the last line, because a key signature
    // may still have to go in before it.
    Bytes conductor = Cat({TimeSig(0, 4, 2), TempoMeta(0, 500000)});
    // A pointer is used so that no key signature at all can be told from one with 0 sharps: null
    // writes no event.
    if (pSharps != nullptr)
        conductor = Cat({conductor, KeySigMeta(0, *pSharps, 0)});
    Bytes body = MetaText(0, 3, "Melody");
    for (const int nPitch : pitches) {
        const BYTE pitch = static_cast<BYTE>(nPitch);
        body = Cat({body, Ev(0, {0x90, pitch, 90}), Ev(480, {0x80, pitch, 0})});
    }
    return Smf(1, 480, {Cat({conductor, kEndOfTrack}), Cat({body, kEndOfTrack})});
}

// What the eye checks of a slur over the first two notes: the two stems, the side of the
// slur, and where each end stands against its chord (above it or below it, and how far).
struct SlurOverTwoNotes {
    // The fields describe the slur relative to its chords, so the same picture in two separately
    // opened songs compares equal even though the objects are different ones.
    bool bFirstStemUp = false;
    bool bSecondStemUp = false;
    bool bAbove = false;
    int nStartFromChord = 0; // the start's height less the chord's near edge
    int nEndFromChord = 0;
    bool operator==(const SlurOverTwoNotes& o) const {
        return bFirstStemUp == o.bFirstStemUp && bSecondStemUp == o.bSecondStemUp &&
               bAbove == o.bAbove && nStartFromChord == o.nStartFromChord &&
               nEndFromChord == o.nEndFromChord;
    }
};

// GoogleTest finds this function by the type of its argument and uses it when a comparison fails.
// Without it the message would show the raw bytes of the struct.
void PrintTo(const SlurOverTwoNotes& s, std::ostream* os) {
    *os << "stems " << (s.bFirstStemUp ? "up" : "down") << "/" << (s.bSecondStemUp ? "up" : "down")
        << ", slur " << (s.bAbove ? "above" : "below") << ", ends " << s.nStartFromChord << "/"
        << s.nEndFromChord << " from their chords";
}

// Adds to the fixture what the slur tests share: opening a melody with a slur, reading how the
// slur lies, and transposing through the wizard.
class SlurTransposeTest : public DialogsTwoTest {
public:
    // The melody opened, a slur added from its first note to the next by the tool's road.
    CEngraveSlur* OpenWithSlur(const std::vector<int>& pitches, BOOL bAbove) {
        // A test may call this more than once. Open replaces the song first, so the old view and
        // document, which refer to that song, are dropped before it, in the same order as in the
        // destructor: pause, remove, destroy.
        if (view != nullptr) {
            view->GetScore()->WaitForRepaginationPause();
            doc->RemoveView(view.get());
            view.reset();
            doc.reset();
        }
        Open(MelodyFile(pitches));
        // The views are engraved again after each command, as the program's document has
        // them.
        song->SetCallbacks(nullptr, TellViewsAfterCommand, doc.get());
        // The slur is added as a command of its own, so it leaves its mark in the history and the
        // bytes. Callers therefore take their step count and bytes after this call. If no slur can
        // be made, null is returned.
        CScore* pScore = view->GetScore();
        pScore->BeginCommand("Add Slur", 0);
        CEngraveSlur* pSlur = nullptr;
        {
            // The drawing context is created for the one call and deleted in the same block. Each
            // CreateDurevaDC in these tests has its DeleteDurevaDC.
            CDurevaDC* dc = view->CreateDurevaDC();
            if (CSlur* p = CSlur::AddFromLocation(pScore, dc, Tracks().front(),
                                                  CLocation(0, TIMEVALUE(0)), bAbove))
                pSlur = p->GetSlurEngrave();
            DeleteDurevaDC(dc);
        }
        pScore->UpdateNotation(-1, TRUE, 0);
        Settle();
        return pSlur;
    }
    SlurOverTwoNotes Look(const CEngraveSlur* pSlur) {
        SlurOverTwoNotes s;
        CScore* pScore = view->GetScore();
        CTrack* pTrack = Tracks().front();
        // The melody has a quarter on each beat, so the first two chords stand at ticks 0 and 480
        // of measure 0. If one is missing, the expectations report it and the empty description is
        // returned instead of following a null pointer.
        CChord* pFirst = pScore->FindNearestChord(pTrack, 0, TIMEVALUE(0), 0);
        CChord* pSecond = pScore->FindNearestChord(pTrack, 0, TIMEVALUE(480), 0);
        EXPECT_NE(pFirst, nullptr);
        EXPECT_NE(pSecond, nullptr);
        if (pFirst == nullptr || pSecond == nullptr)
            return s;
        s.bFirstStemUp = pFirst->IsStemUp() != FALSE;
        s.bSecondStemUp = pSecond->IsStemUp() != FALSE;
        s.bAbove = pSlur->IsUpward();
        CStaff* pStaff = nullptr;
        pScore->FindStaffAndMeasure(pTrack, 0, &pStaff, nullptr);
        // The slur's heights count from the top of the staff, the chords' rectangles from the
        // page. The staff's y is taken off the rectangle to bring both to one origin.
        const int nTop = pStaff != nullptr ? pStaff->GetAbsoluteY() : 0;
        CDurevaDC* dc = view->CreateDurevaDC();
        const RECT r1 = pFirst->GetAbsoluteRect(dc);
        const RECT r2 = pSecond->GetAbsoluteRect(dc);
        DeleteDurevaDC(dc);
        // The near edge is the chord's top for a slur above and its bottom for one below. What is
        // left is the distance of the slur's end from its chord, which does not change when both
        // move together.
        s.nStartFromChord = pSlur->m_nStartHeight - ((s.bAbove ? r1.top : r1.bottom) - nTop);
        s.nEndFromChord = pSlur->m_nEndHeight - ((s.bAbove ? r2.top : r2.bottom) - nTop);
        return s;
    }
    // Takes whole positive steps, as the wizard opens in the upward direction. A downward move has
    // to click the Down button first, as the slur test does.
    void TransposeUp(int nHalfSteps) {
        CTransposeWizard wizard(song.get(), view.get(), true);
        wizard.show();
        wizard.next();
        auto* pHalfSteps = wizard.findChild<QLineEdit*>("1185");
        pHalfSteps->clear();
        QTest::keyClicks(pHalfSteps, QString::number(nHalfSteps));
        wizard.accept();
        Settle();
    }
};

// The wizard's Help button and F1 show the page of the step in front, the page that
// describes that step.
TEST_F(DialogsTwoTest, TheTranspositionWizardsHelpShowsThePageOfItsStep) {
    Open(DataFile("/transcribe/abc/waltz-in-f.mid"));
    CTransposeWizard wizard(song.get(), view.get(), true);
    wizard.show();
    // Answers the page shown and hides the window again, so that the next call can report just a
    // page opened since. Without a visible help window the answer is an empty string.
    const auto shown = [] {
        CHelpWindow* pWindow = CHelpWindow::Current();
        if (pWindow == nullptr || !pWindow->isVisible())
            return std::string();
        const std::string page = pWindow->Browser()->source().fileName().toStdString();
        pWindow->hide();
        return page;
    };
    // Called for its side effect: a help window left open by an earlier test is hidden, so the
    // first expectation cannot be met by it.
    shown();
    wizard.button(QWizard::HelpButton)->click();
    EXPECT_EQ("Transposing.htm", shown());
    wizard.next();
    // The key goes to the page and not to the wizard, as it does when the focus is inside the
    // step.
    QTest::keyClick(wizard.currentPage(), Qt::Key_F1);
    EXPECT_EQ("Transposing_Actual_Pitches.htm", shown());
    wizard.reject();
}

// A slur over notes whose stems turn when they are transposed stands after the
// transposition as it does over the same notes engraved afresh: its side kept, each end
// at its chord, never left where the old note was, at the stem.
TEST_F(SlurTransposeTest, ASlurFollowsItsNotesWhenTheirStemsTurnInATransposition) {
    // One case is the notes, the half-steps to move them by, negative for down, and the side on
    // which the slur is put.
    struct Case {
        std::vector<int> pitches;
        int nHalfSteps;
        BOOL bAbove;
    };
    // A4 G4 (stems up) up a major second: B4 turns down. D5 C5 (stems down) down a minor
    // third: B4 A4, the second turns up.
    const Case cases[] = {{{69, 67, 65, 67}, 2, FALSE},
                          {{69, 67, 65, 67}, 2, TRUE},
                          {{74, 72, 71, 72}, -3, TRUE},
                          {{74, 72, 71, 72}, -3, FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pitches[0] << " by " << c.nHalfSteps
                                          << (c.bAbove ? " above" : " below"));
        // The expected picture comes from the engraving itself: the notes are moved beforehand,
        // engraved afresh with the same slur, and described. So no heights need to be written down
        // here.
        std::vector<int> moved = c.pitches;
        for (int& p : moved)
            p += c.nHalfSteps;
        CEngraveSlur* pFresh = OpenWithSlur(moved, c.bAbove);
        ASSERT_NE(pFresh, nullptr);
        // Described at once, because the next OpenWithSlur replaces the song and with it the slur
        // behind pFresh.
        const SlurOverTwoNotes fresh = Look(pFresh);

        CEngraveSlur* pSlur = OpenWithSlur(c.pitches, c.bAbove);
        ASSERT_NE(pSlur, nullptr);
        const SlurOverTwoNotes before = Look(pSlur);
        // Guards the case itself: if no stem turned between the old and the new pitches, a slur
        // left at its old side of the chord could pass as well.
        EXPECT_TRUE(before.bFirstStemUp != fresh.bFirstStemUp ||
                    before.bSecondStemUp != fresh.bSecondStemUp)
            << "the case turns a stem";
        const Bytes bytes = SongBytes(*song);
        const int nSteps = undo.GetTransactionCount();
        if (c.nHalfSteps > 0) {
            TransposeUp(c.nHalfSteps);
        } else {
            CTransposeWizard wizard(song.get(), view.get(), true);
            wizard.show();
            wizard.next();
            // Down is clicked before the number is typed. Changing the direction rewrites the
            // number, 3 into 9, so the other order would transpose by the wrong interval. The
            // number typed is the positive 3.
            wizard.findChild<QRadioButton*>("1514")->click();
            auto* pHalfSteps = wizard.findChild<QLineEdit*>("1185");
            pHalfSteps->clear();
            QTest::keyClicks(pHalfSteps, QString::number(-c.nHalfSteps));
            wizard.accept();
            Settle();
        }
        EXPECT_EQ(fresh, Look(pSlur));
        ExpectOneStepUndone(bytes, nSteps, "Transpose As-Heard Pitches");
        // The same slur object is described a third time: the undo has to restore its place on the
        // page as well as the bytes of the song.
        EXPECT_EQ(before, Look(pSlur)) << "undo puts the slur back";
    }
}

// A song opened from a MIDI file in D major and transposed to E major is written in E
// major: the file's key signatures are those of its measures, the one it was opened with
// is not written again.
TEST_F(SlurTransposeTest, AMidiFileWrittenAfterATranspositionCarriesTheNewKey) {
    // Two sharps are D major, so the imported file has a key signature event of its own, and the
    // song holds a key that came with the file besides the keys of its measures.
    const int nTwoSharps = 2;
    Open(MelodyFile({62, 66, 69, 74, 73, 69, 66, 62}, &nTwoSharps));
    song->SetCallbacks(nullptr, TellViewsAfterCommand, doc.get());
    ASSERT_EQ(KEYSIG(2, ACC_SHARP), song->GetConductor()->GetConductorMeasure(0)->GetConcertKey());
    TransposeUp(2);
    ASSERT_EQ(KEYSIG(4, ACC_SHARP), song->GetConductor()->GetConductorMeasure(0)->GetConcertKey());
    // Taken after the transposition and compared after saving, since writing a file must not alter
    // the song.
    const Bytes before = SongBytes(*song);
    CMemFile out;
    QV::SaveMidiFile(song->GetStaffArrangement(), song.get(), &out, nullptr, nullptr);
    const std::vector<BYTE> bytes = out.Detach();
    EXPECT_TRUE(SameBytes(before, SongBytes(*song))) << "writing leaves the song as it was";
    std::vector<int> keys;
    const BYTE keySig[] = {0xFF, 0x59, 0x02};
    // Collects the sharps of each key signature event in the file. The search goes on one byte
    // after the last hit, and the check on at + 4 keeps the reading inside the file. The byte is
    // read as signed because flats are negative numbers.
    for (auto at = std::search(bytes.begin(), bytes.end(), std::begin(keySig), std::end(keySig));
         at != bytes.end() && at + 4 < bytes.end();
         at = std::search(at + 1, bytes.end(), std::begin(keySig), std::end(keySig)))
        keys.push_back(static_cast<signed char>(at[3]));
    // Comparing the whole list finds a second event as well as a wrong one: {2, 4} or {4, 2} would
    // mean that the key of the opened file was written too.
    EXPECT_EQ(std::vector<int>{4}, keys) << "one key signature, four sharps";
    auto reopened = smf::NewSong();
    CMemFile input(bytes.data(), bytes.size());
    int nKaraoke = 0;
    // The written file goes back in through the functions for opening a file, import and then
    // transcription, so the key is checked as a user would see it on opening.
    ASSERT_EQ(1, ImportMidiFileToOpen(&input, reopened.get(), nullptr, &nKaraoke));
    CTranscriptionOptions transcription;
    ASSERT_EQ(1, TranscribeOpenedMidiFile(&transcription, reopened.get()));
    POSITION pos = nullptr;
    CTrack* pStaff = reopened->GetFirstTrackPosition(pos, true);
    // Staves without notes are passed over; the loop ends at the first one with notes or at null,
    // which the assertion below catches.
    while (pStaff != nullptr && !pStaff->HasNoteEvents())
        pStaff = reopened->GetTrackList()->GetNextTrack(pos);
    ASSERT_NE(pStaff, nullptr);
    ASSERT_NE(pStaff->GetMeasure(0, nullptr, false), nullptr);
    EXPECT_EQ(KEYSIG(4, ACC_SHARP), pStaff->GetMeasure(0, nullptr, false)->GetConcertKey())
        << "the staff opened from it shows E major";
}

// The branch instructions of the song's own list that are jumps (not "go on"), as
// (measure index, pass, target).
std::vector<std::array<int, 3>> Jumps(CConductor* pConductor) {
    // The place of an instruction in a measure's chain is its pass: the first is used the first
    // time the measure is played, the second the second time. A target of m + 1 simply goes on to
    // the next measure and is left out. Measures and targets count from 0, passes from 1.
    std::vector<std::array<int, 3>> jumps;
    for (int m = 0; m < pConductor->GetMeasureCount(); ++m) {
        int nPass = 1;
        for (CBranchInstruction* p = pConductor->GetConductorMeasure(m)->GetBranchChain(kBranchEffective);
             p != nullptr; p = p->GetNext(), ++nPass)
            if (p->GetTarget() != m + 1)
                jumps.push_back({m, nPass, p->GetTarget()});
    }
    return jumps;
}

class RepeatRowsTest : public SongFixture {
public:
    // The song of the base fixture has four measures; twelve more make the 16 that the rows and
    // messages below are written for.
    RepeatRowsTest() { conductor->AppendMeasures(nullptr, 12, nullptr); }
    // Makes rows from pairs of cell texts with an empty comment. The cells stay text, as in the
    // grid, so that bad input such as "x" can be passed too.
    static std::vector<dialogs::CRepeatRow> Rows(std::initializer_list<std::pair<const char*, const char*>> rows) {
        std::vector<dialogs::CRepeatRow> out;
        for (const auto& [from, thru] : rows)
            out.push_back({from, thru, ""});
        return out;
    }
};

TEST_F(RepeatRowsTest, RowsBecomeBranchInstructionsAndUnrollBack) {
    ASSERT_EQ(16, conductor->GetMeasureCount());
    // Without repeats: one row over the whole song.
    const std::vector<dialogs::CRepeatRow> plain = dialogs::RowsOfInstructions(conductor, kBranchEffective, 1);
    // A song that is played straight through still has one row, from the first measure to the
    // last, with a comment of its own.
    ASSERT_EQ(1u, plain.size());
    EXPECT_EQ("1", plain[0].from);
    EXPECT_EQ("16", plain[0].thru);
    EXPECT_EQ("end of song", plain[0].comment);

    const struct {
        std::vector<dialogs::CRepeatRow> rows;
        std::vector<std::array<int, 3>> jumps;
        std::vector<std::pair<std::string, std::string>> unrolled;
    } cases[] = {
        // At measure 8 on the first pass back to measure 1; at measure 4 on the second pass
        // on to measure 9; the last row ends the song, so no end instruction.
        {Rows({{"1", "8"}, {"1", "4"}, {"9", "16"}}),
         {{3, 2, 8}, {7, 1, 0}},
         {{"1", "8"}, {"1", "4"}, {"9", "16"}}},
        // At measure 8 back to measure 1, and on the second pass the end of the song.
        {Rows({{"1", "8"}, {"1", "8"}}),
         {{7, 1, 0}, {7, 2, dialogs::kRepeatEndOfSong}},
         {{"1", "8"}, {"1", "8"}}},
    };
    // The cases run on one conductor, so the second also shows that storing replaces the
    // instructions of the first. An empty answer means stored. The jumps read {3, 2, 8} as:
    // measure 4, second pass, on to measure 9. Unrolling must then give the same rows back.
    for (const auto& c : cases) {
        EXPECT_EQ("", dialogs::StoreRepeatRows(conductor, nullptr, c.rows, 1));
        EXPECT_EQ(c.jumps, Jumps(conductor));
        std::vector<std::pair<std::string, std::string>> unrolled;
        for (const dialogs::CRepeatRow& row : dialogs::RowsOfInstructions(conductor, kBranchEffective, 1))
            unrolled.emplace_back(row.from, row.thru);
        EXPECT_EQ(c.unrolled, unrolled);
    }

    // A refusal comes back as the message, with rows counted from 1. "0" and "x" get the same
    // text, while 17, a valid number beyond the 16 measures, gets the one that names the range.
    const struct {
        std::vector<dialogs::CRepeatRow> rows;
        const char* message;
    } refused[] = {
        {Rows({{"1", "8"}, {"9", "4"}}),
         "The 'to' measure must be greater then the 'from' measure in row 2"},
        {Rows({{"0", "8"}}), "Invalid 'from' measure at row 1"},
        {Rows({{"x", "8"}}), "Invalid 'from' measure at row 1"},
        {Rows({{"1", ""}}), "Invalid 'to' measure at row 1"},
        {Rows({{"1", "17"}}), "Measure must be between first measure 1 and last measure 16 of song."},
    };
    for (const auto& r : refused)
        EXPECT_EQ(r.message, dialogs::StoreRepeatRows(conductor, nullptr, r.rows, 1));
    // Numbers lead a cell: "5 (coda)" is 5.
    EXPECT_EQ(5, dialogs::LeadingNumber("5 (coda)"));
}

TEST_F(DialogsTwoTest, RepeatDialogKeepsOneCommandUntilOkOrCancel) {
    Open(DataFile("/transcribe/abc/waltz-in-f.mid"));
    // The number of measures is read from the song, so the second row can run to its end whatever
    // the file holds.
    const int nLast = song->GetConductor()->GetMeasureCount();
    Bytes before = SongBytes(*song);
    int nSteps = undo.GetTransactionCount();
    {
        // Cancel without changes: nothing, and no undo step.
        CRepeatInstructionsDlg dialog(view->GetScore());
        dialog.show();
        // Before anything is edited both grids have the same number of rows: the song's own order
        // starts as the default one.
        EXPECT_EQ(dialog.OwnGrid()->GetRowCount(), dialog.DefaultGrid()->GetRowCount());
        dialog.reject();
    }
    EXPECT_EQ(nSteps, undo.GetTransactionCount());
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
    {
        // Rows 1-2, 1-last: the first two measures twice, one undo step.
        CRepeatInstructionsDlg dialog(view->GetScore());
        dialog.show();
        // SetRows fills the grid from code, so the callback that a user's edit would cause is
        // called by hand afterwards.
        dialog.OwnGrid()->SetRows({{"1", "2", "intro"}, {"1", std::to_string(nLast), ""}}, false);
        dialog.OwnGrid()->m_onChanged();
        // A bad row keeps the dialog open with its message.
        dialog.OwnGrid()->SetValue(2, CRepeatInstructionsGridCtl::COL_THRU, QStringLiteral("0"));
        // Row 2 now ends at measure 0 and is refused. The dialog stays open, the cell is put right
        // and the same dialog accepted, and still there must be one undo step in the end.
        dialog.accept();
        ASSERT_EQ(1u, warnings.size());
        EXPECT_EQ("Invalid 'to' measure at row 2", warnings[0]);
        EXPECT_TRUE(dialog.isVisible());
        dialog.OwnGrid()->SetValue(2, CRepeatInstructionsGridCtl::COL_THRU,
                                   QString::number(nLast));
        dialog.accept();
        EXPECT_FALSE(dialog.isVisible());
    }
    // After measure 2 (index 1) on the first pass the song goes back to measure 1 (index 0). The
    // second row runs to the end of the song, so no further jump is needed.
    EXPECT_EQ((std::vector<std::array<int, 3>>{{1, 1, 0}}), Jumps(song->GetConductor()));
    ExpectOneStepUndone(before, nSteps, "Edit Repeat Instructions");
    nSteps = undo.GetTransactionCount();
    {
        // Changed, then Cancel answered No: everything taken back.
        nAnswer = IDNO;
        CRepeatInstructionsDlg dialog(view->GetScore());
        dialog.show();
        // This button changes the rows, which IsModified confirms, so the Cancel that follows has
        // something to ask about. Answered with No, it leaves neither a step nor a changed byte.
        dialog.findChild<QPushButton*>("1538")->click();
        EXPECT_TRUE(dialog.IsModified());
        dialog.reject();
    }
    EXPECT_EQ(nSteps, undo.GetTransactionCount());
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
}

// The song's bytes without its n-th staff: what the other staves hold.
Bytes BytesWithoutTrack(const Bytes& songBytes, size_t nTrack) {
    // The staff is deleted in a copy loaded from the bytes, so the song under test is not touched.
    // The copy has its own undo manager because the deletion goes through a recorded transaction.
    CUndoManager copyUndo;
    std::unique_ptr<CSong> copy = SongFromBytes(songBytes);
    copy->SetUndoManager(&copyUndo);
    copy->EnableUndo(TRUE);
    std::vector<CTrack*> tracks;
    POSITION pos = nullptr;
    for (CTrack* p = copy->GetTrackList()->GetFirstTrack(pos); p != nullptr;
         p = copy->GetTrackList()->GetNextTrack(pos))
        if (!p->IsConductor())
            tracks.push_back(p);
    copy->BeginTransaction("Delete", 0);
    // Each arrangement that shows the track loses its staff before the track is deleted, so that
    // none is left with a staff for a track that is gone. Arrangements without it are skipped.
    for (CStaffArrangement* p = copy->GetArrangementList()->GetFirst(); p != nullptr;
         p = p->GetNextArrangement())
        if (CStaffDescription* pStaff = p->FindStaffOfTrack(tracks.at(nTrack)))
            p->RemoveStaff(copy->GetRecordingManager(), pStaff);
    copy->GetTrackList()->DeleteTrack(copy->GetRecordingManager(), tracks.at(nTrack));
    copy->EndTransaction(0, TRUE);
    Bytes bytes = SongBytes(*copy);
    copy.reset();
    return bytes;
}

// The staff chooser (of Split hands, Split drums, Split melody) starts on the staff the
// caller offers, the region's: OK at once takes that staff.
TEST_F(DialogsTwoTest, TheStaffChooserStartsOnTheOfferedStaff) {
    Open(FourVoiceFile());
    const std::vector<CTrack*> tracks = Tracks();
    ASSERT_EQ(4u, tracks.size());
    // In these tests the hook takes the place of the modal loop: it receives the dialog, shows it,
    // fills it in, accepts or rejects it and returns the answer. A dialog of another type is
    // cancelled, so an unexpected one shows as a failed check and does not leave the test waiting.
    g_runDialogModal = [&](QDialog& dialog) {
        auto* pDialog = dynamic_cast<CSelectTrackDlg*>(&dialog);
        if (pDialog == nullptr)
            return IDCANCEL;
        pDialog->show();
        pDialog->accept();
        return pDialog->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    // The request is the view's side of the dialog: its m_pTrack is both the staff offered and the
    // one chosen. The third staff is used because a chooser that starts at the top of its list
    // would not answer it.
    CSelectTrackRequest request(song->GetStaffArrangement(), "Split Hands");
    request.m_pTrack = tracks[2];
    EXPECT_EQ(IDOK, request.DoModal());
    EXPECT_EQ(tracks[2], request.m_pTrack);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(DialogsTwoTest, ReTranscribingOneStaffChangesOnlyThatStaff) {
    Open(FourVoiceFile());
    const std::vector<CTrack*> tracks = Tracks();
    ASSERT_EQ(4u, tracks.size());
    // The fourth staff hidden: never listed.
    song->GetStaffArrangement()->FindStaffOfTrack(tracks[3])->SetHidden(nullptr, true);
    CQLAppSettings& settings = GetShellSettings();
    // Three stored options are set to values other than the ones put back at the end. "Bossa" is
    // not in the dialog's list, so that it is still stored afterwards shows that the run did not
    // save its own choices as defaults.
    settings.WriteRhythmStyle("Bossa");
    settings.SetMinRestNotRemoved(960);
    settings.SetTranscribeSplitVoices(FALSE);
    // Taken after the fourth staff was hidden, so the hiding is part of the state to which the
    // undo returns.
    const Bytes songBefore = SongBytes(*song);
    const int nSteps = undo.GetTransactionCount();
    int nListed = -1;
    g_runDialogModal = [&](QDialog& dialog) {
        auto* pDialog = dynamic_cast<CReTranscribeDlg*>(&dialog);
        if (pDialog == nullptr)
            return IDCANCEL;
        pDialog->show();
        nListed = pDialog->Staves()->count();
        // An unknown stored style shows the first; a stored 960 shows "Do Not Remove Rests".
        auto* pStyle = pDialog->findChild<QComboBox*>("1826");
        EXPECT_EQ("Standard", pStyle->currentText());
        EXPECT_EQ(3, pDialog->Controls().RestChoice()->checkedId());
        // Nothing selected: refused.
        pDialog->SelectAll(false);
        // Accepted first with no staff selected: one warning, and the dialog remains to be filled
        // in.
        pDialog->accept();
        EXPECT_EQ(std::vector<std::string>{"Select at least one staff."}, warnings);
        // The second staff alone, swung, in two voices, keeping every rest below eighths.
        pDialog->Staves()->item(1)->setSelected(true);
        // The style is looked up by its text, so the test does not depend on its place in the
        // list.
        pStyle->setCurrentIndex(pStyle->findText("Swing"));
        pDialog->Controls().Voices()->button(1)->click();
        pDialog->Controls().RestChoice()->button(1)->click();
        pDialog->accept();
        return pDialog->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    ASSERT_TRUE(view->OnCmdMsg(ID_RETRANSCRIBE, CmdCode::Command, nullptr));
    Settle();
    // Three of the four staves are listed, since the hidden one is left out.
    EXPECT_EQ(3, nListed);
    ASSERT_EQ(nSteps + 1, undo.GetTransactionCount());
    // The second staff changed; without it the song is byte for byte as it was.
    const Bytes songAfter = SongBytes(*song);
    EXPECT_FALSE(SameBytes(songBefore, songAfter));
    // Staff 1 is taken out of both songs and the rest compared. Index 1 is the second voice, the
    // one selected in the dialog.
    EXPECT_TRUE(SameBytes(BytesWithoutTrack(songBefore, 1), BytesWithoutTrack(songAfter, 1)));
    // The options of the run stay the run's: the defaults are as they were.
    std::string style;
    settings.ReadRhythmStyle(style);
    EXPECT_EQ("Bossa", style);
    // The settings are shared with the tests that run later in the same program, so they are put
    // back to the usual values by hand; undoing the song's change does not touch them.
    settings.WriteRhythmStyle("Standard");
    settings.SetMinRestNotRemoved(7680);
    settings.SetTranscribeSplitVoices(TRUE);
    ASSERT_TRUE(undo.Undo());
    view->OnUpdate(nullptr, 8, nullptr);
    Settle();
    EXPECT_TRUE(SameBytes(songBefore, SongBytes(*song)));
}

TEST_F(DialogsTwoTest, TranscriptionOptionsAreStoredAsTheDefaults) {
    CQLAppSettings& settings = GetShellSettings();
    settings.WriteRhythmStyle("Swing");
    // A stored 960 is shown as choice 3. On OK that choice is written as 7680, so the number
    // changes although the user left the choice alone.
    settings.SetMinRestNotRemoved(960);
    CTranscriptionOptionsDlg dialog;
    dialog.show();
    EXPECT_EQ("Swing", dialog.findChild<QComboBox*>("1826")->currentText());
    EXPECT_EQ(3, dialog.Controls().RestChoice()->checkedId());
    // Position 2 of the list is "Syncopated"; the open dialog's button further down uses position
    // 1, "Swing". Both are read back from the stored settings.
    dialog.findChild<QComboBox*>("1826")->setCurrentIndex(2);
    dialog.accept();
    std::string style;
    settings.ReadRhythmStyle(style);
    EXPECT_EQ("Syncopated", style);
    EXPECT_EQ(7680, settings.m_nMinRestNotRemoved) << "saved back as keeping every rest";
    CTranscriptionOptions options;
    // The options handed to a transcription are filled from the same settings, so the new value
    // must arrive there too.
    settings.GetTranscriptionOptions(options);
    EXPECT_EQ(7680, options.m_nShortestRestKept);
    // The open-file dialog's button opens the same dialog over it; a save dialog has none.
    int nOpened = 0;
    g_runDialogModal = [&](QDialog& options) {
        auto* pOptions = dynamic_cast<CTranscriptionOptionsDlg*>(&options);
        if (pOptions == nullptr)
            return IDCANCEL;
        ++nOpened;
        pOptions->show();
        pOptions->findChild<QComboBox*>("1826")->setCurrentIndex(1);
        pOptions->accept();
        return IDOK;
    };
    // isHidden is asked and not isVisible, because the file dialogs are not shown here and a child
    // of an unshown window is not visible in either case.
    CCustomFileDialog save(FALSE, FALSE, ".vqs", std::string(), std::string());
    EXPECT_TRUE(save.TranscriptionOptionsButton()->isHidden());
    CCustomFileDialog open(TRUE, FALSE, ".vqs", std::string(), std::string());
    ASSERT_FALSE(open.TranscriptionOptionsButton()->isHidden());
    ASSERT_TRUE(open.TranscriptionOptionsButton()->isEnabled());
    open.TranscriptionOptionsButton()->click();
    // The counter shows that the click opened the options dialog once; the style read afterwards
    // shows that its OK stored the choice.
    EXPECT_EQ(1, nOpened);
    settings.ReadRhythmStyle(style);
    EXPECT_EQ("Swing", style);
    // Puts the shared settings back for the tests that follow.
    settings.WriteRhythmStyle("Standard");
    settings.SetMinRestNotRemoved(7680);
}

TEST_F(DialogsTwoTest, PianoReductionOfFourStavesIsOneUndoStep) {
    Open(FourVoiceFile());
    const std::vector<CTrack*> tracks = Tracks();
    ASSERT_EQ(4u, tracks.size());
    const Bytes before = SongBytes(*song);
    const int nSteps = undo.GetTransactionCount();
    g_runDialogModal = [&](QDialog& dialog) {
        auto* pDialog = dynamic_cast<CMergeTrackDlg*>(&dialog);
        if (pDialog == nullptr)
            return IDCANCEL;
        pDialog->show();
        EXPECT_EQ("Prepare Piano Reduction", pDialog->windowTitle());
        EXPECT_EQ(4, pDialog->Staves()->count());
        // One staff is not enough.
        pDialog->Staves()->item(0)->setSelected(true);
        // One selected staff is refused with a warning; then the four are selected in the same
        // dialog and accepted.
        pDialog->accept();
        EXPECT_EQ(std::vector<std::string>{
                      "Please select two or more staves, or click the Cancel button."},
                  warnings);
        for (int i = 0; i < 4; ++i)
            pDialog->Staves()->item(i)->setSelected(true);
        pDialog->accept();
        return pDialog->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    // The command is sent to the view as the menu would send it, so the way from the command
    // number to the dialog is covered as well.
    ASSERT_TRUE(view->OnCmdMsg(43071, CmdCode::Command, nullptr));
    Settle();
    ASSERT_EQ(nSteps + 1, undo.GetTransactionCount());
    EXPECT_STREQ("Prepare Piano Reduction", undo.GetLastTransaction()->GetNameText());

    CStaffArrangement* pPart = song->GetStaffArrangement();
    EXPECT_EQ("Piano Reduction", pPart->GetName());
    std::vector<std::string> shown;
    POSITION pos = nullptr;
    // Counts just what a reader sees: hidden staves, staves without a track and the conductor's
    // staff are left out, which leaves the two hands.
    for (CStaffDescription* p = pPart->GetFirstStaff(pos); p != nullptr; p = pPart->GetNextStaff(pos))
        if (!p->IsHidden() && p->GetTrack() != nullptr && !p->GetTrack()->IsConductor())
            shown.push_back(p->GetTrack()->GetName());
    EXPECT_EQ((std::vector<std::string>{"Piano RH", "Piano LH"}), shown);
    // Every note of the four voices is in one of the hands.
    size_t nVoiceNotes = 0;
    // The four voices are still tracks of the song, hidden in the new part, so the old pointers
    // can be counted after the command. They hold 8 + 16 + 8 + 8 = 40 notes, and the two hands
    // together must hold as many: none dropped, none doubled.
    for (CTrack* p : tracks)
        nVoiceNotes += Pitches(p).size();
    size_t nHandNotes = 0;
    bool bScoreKept = false;
    for (CTrack* p : Tracks())
        if (p->GetName() == "Piano RH" || p->GetName() == "Piano LH")
            nHandNotes += Pitches(p).size();
    // The part that was current before is kept, under the name "Conductor's Score", next to the
    // new "Piano Reduction".
    for (CStaffArrangement* p = song->GetArrangementList()->GetFirst(); p != nullptr;
         p = p->GetNextArrangement())
        bScoreKept = bScoreKept || p->GetName() == "Conductor's Score";
    EXPECT_EQ(nVoiceNotes, nHandNotes);
    EXPECT_TRUE(bScoreKept);

    // The part as the view shows it, once the document has told it that the staves
    // changed.
    view->OnUpdate(nullptr, 3, nullptr);
    Settle();
    // The picture is written to the output folder for looking at. The check covers the saving, not
    // what the picture shows.
    const QImage picture = view->grab().toImage();
    const std::string path = std::string(QUILLORA_TEST_OUTPUT) + "/piano-reduction.png";
    EXPECT_TRUE(picture.save(QString::fromStdString(path)));

    ASSERT_TRUE(undo.Undo());
    view->OnUpdate(nullptr, 8, nullptr);
    Settle();
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
}

// Two whole staves of the region merged through the dialog, once melodic and once with a
// drum staff among them: one new staff in their place, named in the dialog, holding all of
// their notes, selected afterwards; one undo step gives the song back.
TEST_F(DialogsTwoTest, MergeStavesOfTheRegionIsOneUndoStep) {
    // The same merge runs twice; in the second round the second staff is a percussion staff, and
    // the merged one then has to be a drum staff too.
    for (const bool bDrum : {false, true}) {
        Open(FourVoiceFile());
        // The views are laid out again after the command, as the program's document has
        // them.
        song->SetCallbacks(nullptr, TellViewsAfterCommand, doc.get());
        std::vector<CTrack*> tracks = Tracks();
        ASSERT_EQ(4u, tracks.size());
        if (bDrum)
            tracks[1]->SetPercussionOptions(nullptr, true, 5, false, 60);
        // The notes are counted before the command, because the two tracks are replaced by the
        // merged one and cannot be asked afterwards.
        const std::vector<int> first = Pitches(tracks[0]);
        const std::vector<int> second = Pitches(tracks[1]);
        const Bytes before = SongBytes(*song);
        const int nSteps = undo.GetTransactionCount();

        // The menu text says whether the dialog has staves chosen already.
        CCmdUI ui(41001);
        // With no staves selected the menu text has the dots, since the dialog still has to ask;
        // with two selected they go. The same CCmdUI is used for both queries, so the second text
        // replaces the first.
        ASSERT_TRUE(view->OnCmdMsg(41001, CmdCode::UpdateUI, &ui));
        EXPECT_EQ("Merge staves...\tqms", ui.m_text.value_or(""));
        // The first call starts the selection at one staff and the second, with TRUE, extends it
        // to the next, so the region covers both.
        view->GetRangeSelection().SelectStaff(tracks[0], FALSE);
        view->GetRangeSelection().SelectStaff(tracks[1], TRUE);
        ASSERT_TRUE(view->OnCmdMsg(41001, CmdCode::UpdateUI, &ui));
        EXPECT_EQ("Merge staves\tqms", ui.m_text.value_or(""));
        EXPECT_TRUE(ui.m_enabled.value_or(false));

        int nOpened = 0;
        g_runDialogModal = [&](QDialog& dialog) {
            auto* pDialog = dynamic_cast<CMergeTrackDlg*>(&dialog);
            if (pDialog == nullptr)
                return IDCANCEL;
            ++nOpened;
            pDialog->show();
            EXPECT_EQ("Merge Staves", pDialog->windowTitle());
            // The two staves of the region must be selected as the dialog opens. The test changes
            // nothing in the list and fills in just the new staff's name and short name.
            int nChosen = 0;
            for (int i = 0; i < pDialog->Staves()->count(); ++i)
                nChosen += pDialog->Staves()->item(i)->isSelected() ? 1 : 0;
            EXPECT_EQ(2, nChosen) << "the region's staves";
            pDialog->findChild<QLineEdit*>("1185")->setText("Both");
            pDialog->findChild<QLineEdit*>("1186")->setText("Bo");
            pDialog->accept();
            return pDialog->result() == QDialog::Accepted ? IDOK : IDCANCEL;
        };
        ASSERT_TRUE(view->OnCmdMsg(41001, CmdCode::Command, nullptr));
        Settle();
        EXPECT_EQ(1, nOpened);

        const std::vector<CTrack*> after = Tracks();
        // Four tracks less two plus one are three. The new one stands first, where the merged ones
        // were, and the third voice follows as the same object as before.
        ASSERT_EQ(3u, after.size()) << bDrum;
        CTrack* pMerged = after[0];
        EXPECT_EQ("Both", pMerged->GetName());
        EXPECT_EQ("Bo", pMerged->GetShortName());
        EXPECT_EQ(bDrum, pMerged->IsDrum());
        // 8 soprano and 16 alto notes make 24 in the merged staff.
        EXPECT_EQ(first.size() + second.size(), Pitches(pMerged).size()) << bDrum;
        EXPECT_EQ(tracks[2], after[1]);
        EXPECT_EQ(pMerged, view->GetRangeSelection().GetFirstTrack());
        EXPECT_EQ(pMerged, view->GetRangeSelection().GetLastTrack());
        EXPECT_TRUE(view->GetRangeSelection().IsComplete());
        ExpectOneStepUndone(before, nSteps, "Merge Staves");
        // The hook refers to locals of this round, so it is cleared before they go. The view is
        // removed as well, since the next round opens a new song.
        g_runDialogModal = nullptr;
        view->GetScore()->WaitForRepaginationPause();
        doc->RemoveView(view.get());
        view.reset();
    }
}

// The current part takes the formatting of a template score chosen in the file dialog, in
// one undo step; a file that does not load changes nothing and leaves no step.
TEST_F(DialogsTwoTest, FormatPartUsingTemplateTakesTheTemplatesFormatting) {
    Open(FourVoiceFile());
    CStaffArrangement* pPart = song->GetStaffArrangement();
    ASSERT_NE(nullptr, pPart);
    // Both flags are remembered, turned over for the template and then set back. The template thus
    // differs from the open song in exactly these two, and applying it must turn them over again.
    const BOOL bConcert = pPart->IsConcertPitch();
    const BOOL bNames = pPart->IsShowInstrumentNames();
    // The template: this song with the two flags turned over.
    pPart->SetConcertPitch(nullptr, !bConcert);
    pPart->SetShowInstrumentNames(nullptr, !bNames);
    const std::string path = std::string(QUILLORA_TEST_OUTPUT) + "/part-template.vqs";
    std::string error;
    ASSERT_TRUE(song->SaveToFile(path, error)) << error;
    // These changes have no recording manager and leave no undo step. The measures are invalidated
    // and the view updated, so that the bytes taken below are those of a settled song.
    pPart->SetConcertPitch(nullptr, bConcert);
    pPart->SetShowInstrumentNames(nullptr, bNames);
    song->InvalidateAllTrackMeasures(true, nullptr);
    view->OnUpdate(nullptr, 8, nullptr);
    Settle();

    // The missing file comes first, while the song is still unchanged: no step and the same bytes.
    // The real template then starts from the same state.
    for (const std::string& chosen : {path + ".missing", path}) {
        const Bytes before = SongBytes(*song);
        const int nSteps = undo.GetTransactionCount();
        int nOpened = 0;
        g_runDialogModal = [&](QDialog& dialog) {
            auto* pDialog = dynamic_cast<QFileDialog*>(&dialog);
            if (pDialog == nullptr)
                return IDCANCEL;
            ++nOpened;
            // The file dialog is not shown; the name is selected in it and the hook answers IDOK,
            // as if the user had chosen the file.
            pDialog->selectFile(QString::fromStdString(chosen));
            return IDOK;
        };
        ASSERT_TRUE(view->OnCmdMsg(43052, CmdCode::Command, nullptr));
        Settle();
        EXPECT_EQ(1, nOpened);
        if (chosen != path) {
            EXPECT_EQ(nSteps, undo.GetTransactionCount());
            EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
            continue;
        }
        // The current part took both flags of the template. After the undo the concert-pitch flag
        // is read again from the part itself, besides the comparison of the bytes.
        EXPECT_EQ(!bConcert, pPart->IsConcertPitch());
        EXPECT_EQ(!bNames, pPart->IsShowInstrumentNames());
        ExpectOneStepUndone(before, nSteps, "Apply Template to Part");
        EXPECT_EQ(bConcert, pPart->IsConcertPitch());
    }
    g_runDialogModal = nullptr;
}

TEST(PartWizardTables, ChoicesAlignmentsAndStoredDefaults) {
    AppTestEnv::Get();
    int nChosen = -1;
    // A quarter has 480 ticks, so 6/8 offers the eighth, 240, and the dotted quarter, 720. 3/4
    // offers 240, 480 and 960, and 5/16 just the sixteenth, 120. nChosen is the index of the value
    // proposed, not its ticks: 1, 1 and 0.
    EXPECT_EQ((std::vector<int>{240, 720}),
              dialogs::ChordAlignmentValues(METER::FromGroups(6, 0, 0, 0, 8), nChosen));
    EXPECT_EQ(1, nChosen) << "the dotted quarter";
    EXPECT_EQ((std::vector<int>{240, 480, 960}), dialogs::ChordAlignmentValues(k3over4, nChosen));
    EXPECT_EQ(1, nChosen) << "the quarter";
    EXPECT_EQ((std::vector<int>{120}),
              dialogs::ChordAlignmentValues(METER::FromGroups(5, 0, 0, 0, 16), nChosen));
    EXPECT_EQ(0, nChosen);

    CQLAppSettings& settings = GetShellSettings();
    dialogs::CPartChoices choices;
    // Nothing is stored for this part type yet, so these are the defaults that belong to it, with
    // notes of 18 and chord names of 14 points.
    dialogs::LoadPartChoices(settings, dialogs::kEasyNotes, choices);
    EXPECT_FALSE(choices.bIncludeLyrics);
    EXPECT_EQ("Easy Chords", choices.chordStyle);
    EXPECT_EQ(18, choices.nNotesSize);
    EXPECT_EQ(14, choices.nChordNamesSize);
    // "Already transcribed" stored is read as the type's default and never written.
    settings.WriteProfileInt("PrepareSingAlongPart", "ChordNameTranscriptionOption", 1);
    dialogs::LoadPartChoices(settings, dialogs::kSingAlong, choices);
    EXPECT_EQ(2, choices.nChordOption);
    EXPECT_EQ(14, choices.nLyricsSize);
    // With "already transcribed" chosen, neither the option nor the chord style is stored: the 1
    // read back is the one written above, and "Jazz" does not arrive. The part type is stored, as
    // the fallback of -1 would show otherwise.
    choices.nChordOption = 1;
    choices.chordStyle = "Jazz";
    dialogs::StorePartChoices(settings, choices);
    EXPECT_EQ(1, settings.GetProfileInt("PrepareSingAlongPart", "ChordNameTranscriptionOption", 0));
    EXPECT_EQ("Default", settings.GetProfileString("PrepareSingAlongPart", "ChordStyle", "Default"));
    EXPECT_EQ(0, settings.GetProfileInt("PreparePart", "PartType", -1));
}

TEST_F(DialogsTwoTest, PartWizardPreparesAnEasyNotesPartInOneStep) {
    Open(DataFile("/transcribe/abc/waltz-in-f.mid"));
    const Bytes before = SongBytes(*song);
    const int nSteps = undo.GetTransactionCount();
    CTrack* pStaff = Tracks().front();
    {
        // The block holds the wizard's whole life: shown, led through four pages to the fonts and
        // accepted there. The accept prepares the part, and the result is read once the wizard is
        // destroyed.
        CPartWizard wizard(song.get(), view.get(), dialogs::kEasyNotes, "", 42956);
        wizard.show();
        for (int i = 0; i < 4; ++i)
            wizard.next();
        ASSERT_EQ(CPartWizard::PAGE_FONTS, wizard.currentId());
        EXPECT_FALSE(wizard.IncludeLyrics()->isChecked()) << "no lyrics in the song";
        EXPECT_FALSE(wizard.IncludeLyrics()->isEnabled());
        EXPECT_EQ(pStaff->GetName(), wizard.MelodyStaff()->currentText().toStdString());
        // The song has no chord names yet, so the choice starts at 0. Once the part is prepared
        // they exist, and the second wizard below starts at 1.
        EXPECT_EQ(0, wizard.ChordOption()->checkedId());
        EXPECT_EQ(18, wizard.FontSize(0)->value());
        wizard.accept();
    }
    Settle();
    ASSERT_EQ(nSteps + 1, undo.GetTransactionCount());
    EXPECT_STREQ("Prepare Easy Notes Part", undo.GetLastTransaction()->GetNameText());
    CStaffArrangement* pPart = song->GetStaffArrangement();
    EXPECT_EQ("Easy Notes Part", pPart->GetName());
    // The part that was shown before is kept under a name made from the new part's, so a
    // preparation does not take the old layout away.
    ASSERT_NE(nullptr, song->GetArrangementList()->FindByName("Before Preparing Easy Notes Part"));
    EXPECT_FALSE(pPart->IsShowInstrumentNames());
    // The shown melody staff: both Easy-Notes options, and no key signature.
    CStaffDescription* pMelody = nullptr;
    POSITION pos = nullptr;
    // Takes the first shown staff with music, passing over the conductor's and hidden ones. The
    // loop runs on to the end but keeps the first find.
    for (CStaffDescription* p = pPart->GetFirstStaff(pos); p != nullptr; p = pPart->GetNextStaff(pos))
        if (!p->IsHidden() && p->GetTrack() != nullptr && !p->GetTrack()->IsConductor() &&
            pMelody == nullptr)
            pMelody = p;
    ASSERT_NE(nullptr, pMelody);
    EXPECT_EQ(1, pMelody->GetEasyNotesOption1());
    EXPECT_EQ(1, pMelody->GetEasyNotesOption2());
    // The part has no key signature in any measure, although the song came in with one flat.
    for (int m = 0; m < pMelody->GetTrack()->GetMeasureCount(); ++m)
        EXPECT_EQ(KEYSIG(0, ACC_NONE), pMelody->GetTrack()->GetMeasure(m, nullptr, false)->GetConcertKey()) << m;

    // The chord names written now make step 4 start on "already transcribed".
    ASSERT_TRUE(HasChordNames(song->GetConductor()));
    {
        // Rejected at the end, so it adds no undo step; the two undos at the end of the test count
        // on that.
        CPartWizard wizard(song.get(), view.get(), dialogs::kFakeBook, "", 35378);
        wizard.show();
        for (int i = 0; i < 3; ++i)
            wizard.next();
        ASSERT_EQ(CPartWizard::PAGE_CHORDS, wizard.currentId());
        EXPECT_EQ(1, wizard.ChordOption()->checkedId());
        wizard.reject();
    }

    // A second preparation keeps the first name and makes the new one unique.
    dialogs::CPartChoices choices;
    // PreparePart is called here without the wizard, with the choices filled in by hand. The type
    // is the same as before, so its usual name is already taken: the first part keeps it and the
    // new one must be called something else.
    choices.nType = dialogs::kEasyNotes;
    choices.nChordOption = 2;
    choices.pMelodyTrack = pMelody->GetTrack();
    choices.nMelodyDisplay = 2;
    ASSERT_TRUE(dialogs::PreparePart(*view, choices, 42956));
    Settle();
    EXPECT_EQ("Easy Notes Part", song->GetArrangementList()->FindByName("Easy Notes Part")->GetName());
    EXPECT_NE("Easy Notes Part", song->GetStaffArrangement()->GetName());
    // Two preparations, two steps. After both undos the bytes are those from before the first one.
    ASSERT_TRUE(undo.Undo());
    ASSERT_TRUE(undo.Undo());
    view->OnUpdate(nullptr, 8, nullptr);
    Settle();
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
}

TEST_F(DialogsTwoTest, PartsAreNamedSelectedAndExtracted) {
    Open(FourVoiceFile());
    const std::vector<CTrack*> tracks = Tracks();
    {
        // Only unnamed parts: "unnamed part", and no "All Staves".
        CSelectPartDlg dialog(song.get());
        dialog.show();
        // The song has one part without a name, so the list has a single entry and none for all
        // staves.
        ASSERT_EQ(1, dialog.Parts()->count());
        EXPECT_EQ("unnamed part", dialog.Parts()->item(0)->text());
    }
    // Soprano and alto as a new part, then the same staves again: the part is shown, no
    // name is asked for.
    int nNameDialogs = 0;
    // Adding a part can open two dialogs, the choice of staves and then the name. One hook serves
    // both and tells them apart by type; the counter shows how often a name was asked for.
    g_runDialogModal = [&](QDialog& dialog) {
        if (auto* pName = dynamic_cast<CPartNameDlg*>(&dialog)) {
            ++nNameDialogs;
            pName->show();
            pName->findChild<QLineEdit*>("1185")->setText(QStringLiteral("Upper"));
            pName->accept();
            return pName->result() == QDialog::Accepted ? IDOK : IDCANCEL;
        }
        auto* pAdd = dynamic_cast<CAddPartDlg*>(&dialog);
        if (pAdd == nullptr)
            return IDCANCEL;
        pAdd->show();
        pAdd->Staves()->item(0)->setSelected(true);
        pAdd->Staves()->item(1)->setSelected(true);
        pAdd->accept();
        return pAdd->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    const Bytes before = SongBytes(*song);
    const int nSteps = undo.GetTransactionCount();
    ASSERT_TRUE(view->OnCmdMsg(43875, CmdCode::Command, nullptr));
    Settle();
    EXPECT_EQ(1, nNameDialogs);
    ASSERT_EQ(nSteps + 1, undo.GetTransactionCount());
    // The new part becomes the current one. It still has a staff for each track, with the ones
    // that were not chosen hidden, so FindStaffOfTrack finds the tenor too.
    CStaffArrangement* pUpper = song->GetStaffArrangement();
    EXPECT_EQ("Upper", pUpper->GetName());
    EXPECT_FALSE(pUpper->FindStaffOfTrack(tracks[0])->IsHidden());
    EXPECT_FALSE(pUpper->FindStaffOfTrack(tracks[1])->IsHidden());
    EXPECT_TRUE(pUpper->FindStaffOfTrack(tracks[2])->IsHidden());
    // Back to the first part, then the same staves: the existing part again.
    song->BeginTransaction("Back", 0);
    // Going back to the first part is put in a transaction of its own, which makes it the second
    // of the three undo steps taken back below.
    song->SetStaffArrangement(song->GetRecordingManager(), song->GetArrangementList()->GetFirst());
    song->EndTransaction(0, TRUE);
    ASSERT_TRUE(view->OnCmdMsg(43875, CmdCode::Command, nullptr));
    Settle();
    // The counter still stands at 1: the same choice of staves found the part "Upper" and showed
    // it, the same object as before.
    EXPECT_EQ(1, nNameDialogs);
    EXPECT_EQ(pUpper, song->GetStaffArrangement());
    ASSERT_TRUE(undo.Undo());
    ASSERT_TRUE(undo.Undo());
    ASSERT_TRUE(undo.Undo());
    view->OnUpdate(nullptr, 8, nullptr);
    Settle();
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
    g_runDialogModal = nullptr;

    // Names: blank and taken refused, its own accepted.
    CUndoManager* pUndo = nullptr;
    song->GetStaffArrangement()->SetName(pUndo, "Score", false);
    const struct {
        const char* initial;
        const char* typed;
        const char* message;
    } names[] = {{"Score", "", "The new part name cannot be blank."},
                 {"Other", "Score", "A part with this name already exists."},
                 {"Score", "Score", nullptr}};
    // A name that exists is refused unless it is the one the dialog was opened with: "Score" typed
    // over "Other" is a duplicate, "Score" left as "Score" is not. The name is handed out in
    // m_strName.
    for (const auto& n : names) {
        warnings.clear();
        CPartNameDlg dialog("Part Name", song->GetArrangementList(), n.initial);
        dialog.show();
        dialog.findChild<QLineEdit*>("1185")->setText(QString::fromLatin1(n.typed));
        dialog.accept();
        if (n.message == nullptr) {
            EXPECT_TRUE(warnings.empty()) << n.typed;
            EXPECT_EQ(n.typed, dialog.m_strName);
        } else {
            EXPECT_EQ(std::vector<std::string>{n.message}, warnings) << n.typed;
        }
    }
    {
        CDeletePartDlg dialog(song->GetArrangementList(), nullptr);
        dialog.show();
        warnings.clear();
        // Nothing is selected in the list, so OK is refused with one warning.
        dialog.accept();
        EXPECT_EQ(std::vector<std::string>{"Please selete a part that you wish to delete."}, warnings);
    }
}

// Edit > Song title and authors: the title typed shows at the top of the window view, in
// the score's title page text over the first system, and the OK is one undo step.
TEST_F(DialogsTwoTest, TheSongTitleTypedShowsAboveTheFirstSystemInWindowView) {
    Open(DataFile("/transcribe/abc/waltz-in-f.mid"));
    ASSERT_FALSE(view->IsPageView());
    const Bytes before = SongBytes(*song);
    const int nSteps = undo.GetTransactionCount();
    // Does not check the type of the dialog: the edit and the OK button are looked up in whatever
    // is opened. The OK is a real click on the button of the box, so its connection is tested with
    // it.
    g_runDialogModal = [](QDialog& dialog) {
        dialog.show();
        dialog.findChild<QLineEdit*>("1185")->setText(QStringLiteral("Evening Waltz"));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    ASSERT_TRUE(view->OnCmdMsg(42831, CmdCode::Command, nullptr));
    g_runDialogModal = nullptr;
    Settle();
    EXPECT_EQ("Evening Waltz", song->GetTitle());
    // The title page text on the first page, wholly inside the window, drawn in dark ink.
    CPage* pPage = view->GetScore()->GetPage(0);
    ASSERT_NE(pPage, nullptr);
    CPageText* pTitle = nullptr;
    // The page's text holds a placeholder, "<songtitle>", which is how the title is found among
    // the other texts. GetText with 0 gives this raw form, with 1 the text as shown, where the
    // title has taken its place.
    pPage->ListPageTexts([&](CNotation* p) {
        std::string text;
        if (auto* t = dynamic_cast<CPageText*>(p); t != nullptr) {
            t->GetText(text, 0);
            if (text == "<songtitle>")
                pTitle = t;
        }
    });
    ASSERT_NE(pTitle, nullptr) << "the score has a title page text";
    std::string shown;
    pTitle->GetText(shown, 1);
    EXPECT_EQ("Evening Waltz", shown);
    // The score is marked for drawing again before the window is grabbed, so that the picture
    // holds the new title.
    view->InvalidateScore(TRUE);
    const QImage image = view->grab().toImage();
    RECT r{};
    {
        CDurevaDC* dc = view->CreateDurevaDC();
        // The rectangle is relative to the page. Adding the page's offset makes it relative to the
        // score, and LPtoDP turns the units into device pixels, after which it can be compared
        // with the pixels of the grabbed picture.
        r = pTitle->GetLocalRect(dc, FALSE);
        const POINT at = pPage->GetOffset();
        OffsetRect(&r, at.x, at.y);
        dc->GetDC()->LPtoDP(&r);
        DeleteDurevaDC(dc);
    }
    EXPECT_GE(r.top, 0) << "the title is not above the window";
    EXPECT_LT(r.bottom, image.height());
    ASSERT_LT(r.left, r.right);
    int nDark = 0;
    // The scan is cut to the picture on all four sides, because a pixel outside of it may not be
    // read.
    for (int y = std::max<int>(0, r.top); y < std::min<int>(image.height(), r.bottom); ++y)
        for (int x = std::max<int>(0, r.left); x < std::min<int>(image.width(), r.right); ++x)
            nDark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(nDark, 20) << "the title's letters are drawn";
    ExpectOneStepUndone(before, nSteps, "Song Title and Authors");
}

TEST_F(DialogsTwoTest, SongOptionsAreEachOneUndoStep) {
    Open(DataFile("/transcribe/abc/waltz-in-f.mid"));
    Bytes before = SongBytes(*song);
    int nSteps = undo.GetTransactionCount();
    {
        // The dialogs are built, filled and accepted directly here, without a command of the view,
        // so their own accept has to open and close the undo step.
        CSongInfoDlg dialog(view->GetScore());
        dialog.show();
        dialog.findChild<QLineEdit*>("1192")->setText(QStringLiteral("J. Doe"));
        dialog.findChild<QLineEdit*>("1185")->setText(QStringLiteral("Waltz"));
        dialog.accept();
    }
    EXPECT_EQ("J. Doe", song->GetComposer());
    EXPECT_EQ("Waltz", song->GetTitleOrFileName());
    ExpectOneStepUndone(before, nSteps, "Song Title and Authors");

    // The history is emptied and counted again, so that each section starts from the same point.
    // The bytes in before stay valid, since the previous section was undone exactly.
    undo.Clear();
    nSteps = undo.GetTransactionCount();
    {
        // The edit after "Count" is the second value; the first radio button is value 7 = 1.
        CPickupBeatsDlg dialog(view->GetScore());
        dialog.show();
        auto* pMeasures = dialog.findChild<QLineEdit*>("1036");
        EXPECT_EQ(QString::number(song->GetPickupBeatsOptions()->m_nValue[1]), pMeasures->text());
        // m_nValue counts from 0, so the second value is index 1; the field shows it on opening
        // and writes the 3 back to the same place.
        pMeasures->setText(QStringLiteral("3"));
        dialog.findChild<QRadioButton*>("1382")->click();
        dialog.accept();
    }
    EXPECT_EQ(3, song->GetPickupBeatsOptions()->m_nValue[1]);
    EXPECT_EQ(0, song->GetPickupBeatsOptions()->m_nValue[6]);
    ExpectOneStepUndone(before, nSteps, "Pickup Beats Options");

    undo.Clear();
    nSteps = undo.GetTransactionCount();
    {
        // 95 to 100 is a span of 5 and refused, with no step left behind. The minimum is then
        // lowered to 40 in the same dialog, while the 100 typed earlier is still there and is
        // stored with it.
        CTempoGraphMinMaxDlg dialog(view->GetScore());
        dialog.show();
        dialog.findChild<QLineEdit*>("1185")->setText(QStringLiteral("95"));
        dialog.findChild<QLineEdit*>("1186")->setText(QStringLiteral("100"));
        dialog.accept();
        EXPECT_EQ(std::vector<std::string>{
                      "The minimum tempo value must be at least 10 less than the maximum value"},
                  warnings);
        EXPECT_EQ(nSteps, undo.GetTransactionCount());
        dialog.findChild<QLineEdit*>("1185")->setText(QStringLiteral("40"));
        dialog.accept();
    }
    int nLow = 0;
    int nHigh = 0;
    song->GetTempoGraphRange(nLow, nHigh);
    EXPECT_EQ(40, nLow);
    EXPECT_EQ(100, nHigh);
    ExpectOneStepUndone(before, nSteps, "Set Tempo Graph Range");
}

// Twenty measures of 4/4 and a second staff, the checks' messages collected.
class MeasureDialogsTest : public SongFixture {
public:
    // The base fixture's four measures and sixteen more make 20. The second staff is added after
    // the first one and the arrangements are synchronised, so that dialogs listing staves find
    // two.
    MeasureDialogsTest() {
        AppTestEnv::Get();
        conductor->AppendMeasures(nullptr, 16, nullptr);
        second = song->GetTrackList()->AddTrack(nullptr, true, track, false);
        second->SetName(nullptr, "Oboe");
        song->SyncStaffArrangements(nullptr);
        CDialog::s_warningHook = [this](const std::string& text) {
            warnings.push_back(text);
            return IDOK;
        };
    }
    // The hook captures this fixture and is static, so it may not stay behind.
    ~MeasureDialogsTest() override { CDialog::s_warningHook = nullptr; }
    // Controls carry their number as object name. The value is set as text, so numbers outside the
    // permitted range can be entered and are left to the dialog's check.
    static void Type(CDialog& dialog, int nId, int nValue) {
        dialog.findChild<QLineEdit*>(QString::number(nId))->setText(QString::number(nValue));
    }
    CTrack* second = nullptr;
    std::vector<std::string> warnings;
};

TEST_F(MeasureDialogsTest, DeleteMeasuresChecksTheRangeAndProposesTheRegion) {
    ASSERT_EQ(20, conductor->GetMeasureCount());
    {
        // A region from the start of measure 3 to the start of measure 6: 3 to 5.
        CDeleteMeasureDlg dialog(song.get(), true, 2, 4);
        // The region is passed as indices from 0, the last one included, and the dialog shows
        // numbers from 1: 2 and 4 become 3 and 5. Without a region both fields propose the last
        // measure, 20.
        EXPECT_EQ(3, dialog.m_nFrom);
        EXPECT_EQ(5, dialog.m_nTo);
        CDeleteMeasureDlg last(song.get(), false, 0, 0);
        EXPECT_EQ(20, last.m_nFrom);
        EXPECT_EQ(20, last.m_nTo);
    }
    const struct {
        int nFrom, nTo;
        const char* message;
        int nFirst, nLast;
    } cases[] = {
        {1, 20, "This would incorrectly delete all of the measures in the score.", 0, 0},
        {2, 20, nullptr, 1, 19},
        {0, 5, "The measures that can be deleted must be between the first (1) and last (20) measure of the song.", 0, 0},
        {3, 21, "The measures that can be deleted must be between the first (1) and last (20) measure of the song.", 0, 0},
        {6, 4, "First measure number must be less than or equal to second measure number.", 0, 0},
    };
    // An accepted range is handed out as indices again, so 2 to 20 gives 1 to 19. It leaves
    // measure 1 in place, which is what separates it from the refused 1 to 20.
    for (const auto& c : cases) {
        warnings.clear();
        CDeleteMeasureDlg dialog(song.get(), false, 0, 0);
        dialog.show();
        Type(dialog, CDeleteMeasureDlg::IDC_FROM, c.nFrom);
        Type(dialog, CDeleteMeasureDlg::IDC_TO, c.nTo);
        dialog.accept();
        if (c.message == nullptr) {
            EXPECT_TRUE(warnings.empty()) << c.nFrom;
            EXPECT_EQ(QDialog::Accepted, dialog.result());
            EXPECT_EQ(c.nFirst, dialog.m_nFirstIndex);
            EXPECT_EQ(c.nLast, dialog.m_nLastIndex);
        } else {
            EXPECT_EQ(std::vector<std::string>{c.message}, warnings) << c.nFrom << "-" << c.nTo;
            EXPECT_TRUE(dialog.isVisible());
        }
    }
}

TEST_F(MeasureDialogsTest, CopyRangeChecksStavesAndMeasures) {
    // The first row names the same staff twice, the second starts one measure past the end, and
    // the third begins in the last measure and runs beyond it, which is allowed.
    const struct {
        bool bSameStaff;
        int nFromMeasure, nToMeasure;
        const char* message;
    } cases[] = {
        {true, 1, 4, "The 'from' and 'to' staves must be different."},
        {false, 21, 21, "The 'from' measure cannot be past the end of the song, which has 20 measures."},
        {false, 20, 30, nullptr}, // the last measure can be the start; the end is the song's
    };
    for (const auto& c : cases) {
        warnings.clear();
        CCopyObjectForRangeDlg dialog("Copy Lyrics Between Tracks", track, c.bSameStaff ? track : second,
                                      CLocation(0, 0), CLocation(3, 960));
        dialog.show();
        // The end, CLocation(3, 960), is shown as measure 4, beat 3: 960 / 480 + 1.
        EXPECT_EQ("4", dialog.findChild<QLineEdit*>("1023")->text());
        EXPECT_EQ("3", dialog.findChild<QLineEdit*>("1355")->text()) << "tick 960 is beat 3";
        Type(dialog, CCopyObjectForRangeDlg::IDC_FROM_MEASURE, c.nFromMeasure);
        Type(dialog, CCopyObjectForRangeDlg::IDC_TO_MEASURE, c.nToMeasure);
        dialog.accept();
        if (c.message == nullptr) {
            EXPECT_TRUE(warnings.empty());
            // Measure 20 is index 19. The typed end of 30 is brought back to CLocation(20, 0), the
            // place just after the last of the 20 measures.
            EXPECT_EQ(CLocation(19, 0), dialog.m_from);
            EXPECT_EQ(CLocation(20, 0), dialog.m_to);
            EXPECT_EQ(second, dialog.m_pTo);
        } else {
            EXPECT_EQ(std::vector<std::string>{c.message}, warnings);
        }
    }
}

TEST_F(MeasureDialogsTest, VelocityAndInaudibleThresholds) {
    // The four values lie on both sides of each limit of the MIDI velocity: 1 and 127 are taken, 0
    // and 128 are not. Whether a value was accepted is read from the list of warnings.
    const struct {
        int nVelocity;
        bool bAccepted;
    } velocities[] = {{0, false}, {1, true}, {127, true}, {128, false}};
    for (const auto& v : velocities) {
        warnings.clear();
        CNoteVelocityConstantDlg dialog;
        dialog.m_nVelocity = 64;
        dialog.show();
        Type(dialog, CNoteVelocityConstantDlg::IDC_VELOCITY, v.nVelocity);
        dialog.accept();
        EXPECT_EQ(v.bAccepted, warnings.empty()) << v.nVelocity;
    }
    warnings.clear();
    CRemoveInaudibleNotesDlg dialog;
    dialog.show();
    // 0 is a valid threshold in both fields. The reads below use 30 and 20 as fallbacks, so a 0
    // coming back proves that it was really stored. The stored values are then set to 30 and 20
    // for later tests.
    Type(dialog, CRemoveInaudibleNotesDlg::IDC_TICKS, 0);
    Type(dialog, CRemoveInaudibleNotesDlg::IDC_VELOCITY, 0);
    dialog.accept();
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(0, GetShellSettings().GetProfileInt("SetupOptions", "RemoveInaudibleNotesLessThanTick", 30));
    EXPECT_EQ(0, GetShellSettings().GetProfileInt("SetupOptions", "RemoveInaudibleNotesLessThanVelocity", 20));
    GetShellSettings().WriteProfileInt("SetupOptions", "RemoveInaudibleNotesLessThanTick", 30);
    GetShellSettings().WriteProfileInt("SetupOptions", "RemoveInaudibleNotesLessThanVelocity", 20);
}

TEST_F(DialogsTwoTest, CollapseRestsDefaultIsStoredAtTheClick) {
    Open(DataFile("/transcribe/abc/waltz-in-f.mid"));
    const Bytes before = SongBytes(*song);
    const int nSteps = undo.GetTransactionCount();
    CQLAppSettings& settings = GetShellSettings();
    {
        // Clicked on, then Cancel: the song as it was, the new default kept.
        CCollapseMultipleMeasureRestsDlg dialog(view->GetScore());
        dialog.show();
        // click() sends clicked, at which the default is stored, so the setting survives the
        // Cancel. The second dialog uses setChecked, which does not send that signal, and changes
        // the song through OK.
        dialog.findChild<QCheckBox*>("1511")->click();
        dialog.reject();
    }
    EXPECT_EQ(1, settings.m_bCollapseMultipleMeasureRests);
    EXPECT_EQ(nSteps, undo.GetTransactionCount());
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
    {
        CCollapseMultipleMeasureRestsDlg dialog(view->GetScore());
        dialog.show();
        dialog.findChild<QCheckBox*>("1511")->setChecked(true);
        dialog.accept();
    }
    EXPECT_TRUE(song->IsCollapseMultipleMeasureRests());
    ExpectOneStepUndone(before, nSteps, "Collapse Multiple Measure Rests");
    // The default lives in the settings and not in the song, so no undo takes it back and the test
    // resets it.
    settings.WriteSetting("SetupOptions", "CollapseMultipleMeasureRests", 0);
}

TEST_F(MeasureDialogsTest, GoToAndRulerNumbersAreChecked) {
    // The song has 20 measures and 21 is still accepted: one past the last is a place to go to,
    // the end of the song. 0 and 22 lie just outside.
    const struct {
        int nTyped;
        bool bAccepted;
    } measures[] = {{1, true}, {21, true}, {22, false}, {0, false}};
    for (const auto& m : measures) {
        warnings.clear();
        CGoToMeasureDlg dialog(song.get());
        dialog.show();
        Type(dialog, CGoToMeasureDlg::IDC_MEASURE, m.nTyped);
        dialog.accept();
        EXPECT_EQ(m.bAccepted, warnings.empty()) << m.nTyped;
        if (m.bAccepted) {
            EXPECT_EQ(m.nTyped, dialog.m_nMeasure);
        }
    }
    // 0 and 20 are the ends of the permitted spacing, and 21 is the first value refused.
    const struct {
        int nTyped;
        bool bAccepted;
    } spacings[] = {{0, true}, {20, true}, {21, false}};
    for (const auto& r : spacings) {
        warnings.clear();
        CStretchRulerDlg dialog(8);
        dialog.show();
        EXPECT_EQ("8", dialog.findChild<QLineEdit*>("1541")->text());
        Type(dialog, CStretchRulerDlg::IDC_SPACING, r.nTyped);
        dialog.accept();
        EXPECT_EQ(r.bAccepted, warnings.empty()) << r.nTyped;
    }
}

TEST_F(MeasureDialogsTest, SelectRangeAndStaffChecks) {
    // A range that begins and ends at the same place is accepted; one that ends before it begins
    // is not.
    const struct {
        CLocation from, to;
        const char* message;
    } ranges[] = {{CLocation(2, 480), CLocation(2, 480), nullptr},
                  {CLocation(3, 0), CLocation(2, 0), "The 'from' location must be less than the 'to' location."}};
    for (const auto& r : ranges) {
        warnings.clear();
        CSelectRangeDlg dialog(song.get(), nullptr, nullptr, r.from, r.to);
        dialog.show();
        // No staves were passed to the dialog. After this button the range runs from the first
        // staff to the last, which the accepted case reads back as track and second.
        dialog.findChild<QPushButton*>("1278")->click();
        dialog.accept();
        if (r.message == nullptr) {
            EXPECT_TRUE(warnings.empty());
            EXPECT_EQ(r.from, dialog.m_fromLocation);
            EXPECT_EQ(r.to, dialog.m_toLocation);
            EXPECT_EQ(track, dialog.m_pFromStaff);
            EXPECT_EQ(second, dialog.m_pToStaff);
        } else {
            EXPECT_EQ(std::vector<std::string>{r.message}, warnings);
        }
    }
    warnings.clear();
    CSelectTrackDlg staff("Delete Staff", song->GetStaffArrangement(), false, nullptr);
    staff.show();
    // Two staves are listed, so the conductor's track is not offered. None is current at first,
    // and OK is refused until a row is set.
    EXPECT_EQ(2, staff.Staves()->count());
    staff.accept();
    EXPECT_EQ(std::vector<std::string>{"Please select a staff, or click the Cancel button."}, warnings);
    staff.Staves()->setCurrentRow(1);
    staff.accept();
    EXPECT_EQ(second, staff.m_pTrack);
}

TEST_F(DialogsTwoTest, DisplayOptionsNumberingNamesStavesAndRange) {
    Open(FourVoiceFile());
    // Intervals 1, 5 and 10 have buttons of their own and 0 is the first choice. An interval
    // without a button, such as 7, falls to choice 1, and numbering that is switched off is choice
    // 4 whatever the interval.
    const struct {
        bool bShown;
        int nInterval, nChoice;
    } numbering[] = {{true, 0, 0}, {true, 1, 1}, {true, 5, 2}, {true, 10, 3}, {false, 0, 4}, {true, 7, 1}};
    for (const auto& n : numbering)
        EXPECT_EQ(n.nChoice, dialogs::NumberingChoice(n.bShown, n.nInterval)) << n.nInterval;
    Bytes before = SongBytes(*song);
    int nSteps = undo.GetTransactionCount();
    {
        CMeasureNumbersDlg dialog(view->GetScore());
        dialog.show();
        dialog.findChild<QRadioButton*>("1243")->click();
        dialog.accept();
    }
    EXPECT_TRUE(song->AreMeasureNumbersShown());
    EXPECT_EQ(10, song->GetMeasureNumberInterval());
    ExpectOneStepUndone(before, nSteps, "Change Measure Numbering");
    // Starts the next dialog with an empty history. The song is back at the bytes in before, which
    // are used again for it.
    undo.Clear();
    nSteps = undo.GetTransactionCount();
    {
        CInstrumentNamesDlg dialog(view->GetScore());
        dialog.show();
        // Sets the third name option, index 2, to its second choice, while the check box next to
        // it turns the names off. The two are stored separately, and one undo step covers both.
        dialog.Row(2)->button(1)->click();
        dialog.findChild<QCheckBox*>("1862")->setChecked(true);
        dialog.accept();
    }
    EXPECT_EQ(1, song->GetStaffArrangement()->GetInstrumentNameOption(2));
    EXPECT_FALSE(song->GetStaffArrangement()->IsShowInstrumentNames());
    ExpectOneStepUndone(before, nSteps, "Instrument Name Display Options");
    {
        CShowAndHideTracksDlg dialog(song->GetStaffArrangement());
        dialog.show();
        EXPECT_EQ(4, dialog.Staves()->count());
        // This button leaves no staff selected, and a part without a staff is refused.
        dialog.findChild<QPushButton*>("1576")->click();
        dialog.accept();
        EXPECT_EQ(std::vector<std::string>{"At least one staff must be selected"}, warnings);
    }
    {
        warnings.clear();
        CViewMeasureRangeDlg dialog(song.get());
        dialog.show();
        dialog.findChild<QLineEdit*>("1185")->setText(QStringLiteral("2"));
        dialog.findChild<QLineEdit*>("1186")->setText(QStringLiteral("1"));
        dialog.accept();
        EXPECT_EQ(std::vector<std::string>{"First measure cannot be greater than last measure."}, warnings);
        // After the refusal this button fills in the whole song, measures 1 to 2, which replaces
        // the two numbers that were in the wrong order.
        dialog.findChild<QPushButton*>("1480")->click();
        EXPECT_EQ("1", dialog.findChild<QLineEdit*>("1185")->text());
        EXPECT_EQ("2", dialog.findChild<QLineEdit*>("1186")->text());
    }
}

// A staff added to the part since it was last viewed is listed as new, with the note about
// new staves; once the dialog's choice is applied the staves are new no more.
TEST_F(DialogsTwoTest, ShowAndHideStavesMarksTheNewStavesUntilTheChoiceIsMade) {
    Open(FourVoiceFile());
    const std::vector<CTrack*> tracks = Tracks();
    CStaffArrangement* pPart = song->GetStaffArrangement();
    // As the part's sync does for a track it did not have, once the part was viewed.
    pPart->ClearStaffMarks(nullptr);
    // The mark is what makes a staff new. It is set without recording and before the bytes are
    // taken, so the undo at the end has to bring it back.
    pPart->FindStaffOfTrack(tracks[2])->SetMark(nullptr, true);
    std::vector<std::string> listed;
    bool bNewNote = false;
    bool bNote = false;
    // The same hook answers both openings of the dialog. The list is cleared on each, and the two
    // flags tell which of the two notes was visible; both times the third staff is left out.
    g_runDialogModal = [&](QDialog& dialog) {
        auto* pDialog = dynamic_cast<CShowAndHideTracksDlg*>(&dialog);
        if (pDialog == nullptr)
            return IDCANCEL;
        pDialog->show();
        listed.clear();
        for (int i = 0; i < pDialog->Staves()->count(); ++i)
            listed.push_back(pDialog->Staves()->item(i)->text().toStdString());
        bNewNote = pDialog->findChild<QLabel*>("1577")->isVisible();
        bNote = pDialog->findChild<QLabel*>("1578")->isVisible();
        // The new staff is left out.
        pDialog->Staves()->item(2)->setSelected(false);
        pDialog->accept();
        return pDialog->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    const Bytes before = SongBytes(*song);
    const int nSteps = undo.GetTransactionCount();
    ASSERT_TRUE(view->OnCmdMsg(43030, CmdCode::Command, nullptr));
    Settle();
    ASSERT_EQ(4u, listed.size());
    EXPECT_EQ(tracks[1]->GetName(), listed[1]);
    // Just the marked staff has the prefix; the one before it is listed by its plain name.
    EXPECT_EQ("(new) " + tracks[2]->GetName(), listed[2]);
    EXPECT_TRUE(bNewNote);
    EXPECT_FALSE(bNote);
    // The choice does two things to this staff: it is hidden, because it was deselected, and its
    // mark is taken off, so it is not new the next time.
    EXPECT_TRUE(pPart->FindStaffOfTrack(tracks[2])->IsHidden());
    EXPECT_FALSE(pPart->FindStaffOfTrack(tracks[2])->IsMarked());
    // Asked again, nothing is new.
    ASSERT_TRUE(view->OnCmdMsg(43030, CmdCode::Command, nullptr));
    Settle();
    EXPECT_EQ(tracks[2]->GetName(), listed[2]);
    EXPECT_FALSE(bNewNote);
    EXPECT_TRUE(bNote);
    // The same choice again changed nothing and left no step; the first choice undoes to
    // the marked staff, exactly.
    ASSERT_EQ(nSteps + 1, undo.GetTransactionCount());
    ASSERT_TRUE(undo.Undo());
    view->OnUpdate(nullptr, 8, nullptr);
    Settle();
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
    EXPECT_TRUE(pPart->FindStaffOfTrack(tracks[2])->IsMarked());
}

TEST_F(DialogsTwoTest, ExtractPartsHideTypesAndLyricsThroughTheViewCommands) {
    Open(FourVoiceFile());
    const std::vector<CTrack*> tracks = Tracks();
    // The template of extracted parts: this song with the concert-pitch flag turned over.
    std::string templates;
    // Extracted parts take their formatting from a file of this name in the templates folder. The
    // folder may not exist yet in a test environment, so it is created first.
    GetShellSettings().GetTemplatesFolder(templates);
    std::filesystem::create_directories(templates);
    const std::string templatePath = templates + "/Extracted Part.vqs";
    CStaffArrangement* pScore = song->GetStaffArrangement();
    const BOOL bConcert = pScore->IsConcertPitch();
    // The flag is turned over just while the template is saved. The extracted parts must show the
    // turned value, and the score itself must keep the old one.
    pScore->SetConcertPitch(nullptr, !bConcert);
    std::string error;
    ASSERT_TRUE(song->SaveToFile(templatePath, error)) << error;
    pScore->SetConcertPitch(nullptr, bConcert);
    song->InvalidateAllTrackMeasures(true, nullptr);
    messages.boxes.clear();
    const Bytes before = SongBytes(*song);
    // Answers the dialogs of three commands, telling them apart by type: staves 3 and 4 to
    // extract, chord names to hide, and the first staff's lyrics to hide. Each is accepted in the
    // common last lines.
    g_runDialogModal = [&](QDialog& dialog) {
        dialog.show();
        if (auto* pExtract = dynamic_cast<CExtractPartsDlg*>(&dialog)) {
            EXPECT_EQ(4, pExtract->Staves()->count());
            pExtract->findChild<QPushButton*>("1279")->click();
            pExtract->Staves()->item(2)->setSelected(true);
            pExtract->Staves()->item(3)->setSelected(true);
        } else if (dynamic_cast<CHideTypesOfObjectsDlg*>(&dialog) != nullptr) {
            dialog.findChild<QCheckBox*>("1006")->setChecked(true);
            dialog.findChild<QRadioButton*>("1467")->click();
        } else if (auto* pLyrics = dynamic_cast<CHideLyricsDlg*>(&dialog)) {
            pLyrics->Staves()->item(0)->setSelected(true);
        }
        dialog.accept();
        return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    ASSERT_TRUE(view->OnCmdMsg(43045, CmdCode::Command, nullptr));
    Settle();
    // Each new part shows the conductor's staff and its own track's, the other staves
    // hidden behind them in track order; the part shown stays current.
    EXPECT_EQ(pScore, song->GetStaffArrangement());
    for (const char* name : {"Tenor", "Bass"}) {
        SCOPED_TRACE(name);
        CStaffArrangement* pPart = song->GetArrangementList()->FindByName(name);
        ASSERT_NE(nullptr, pPart);
        std::string staves;
        POSITION pos = nullptr;
        // Each part is written as a short text to compare at once: C for the conductor's staff,
        // otherwise the track's index, with an h if hidden. "C 0h 1h 2 3h " is thus the part of
        // the third track with the other three hidden behind it.
        for (CStaffDescription* p = pPart->GetFirstStaff(pos); p != nullptr; p = pPart->GetNextStaff(pos)) {
            const CTrack* pTrack = p->GetTrack();
            const auto it = std::find(tracks.begin(), tracks.end(), pTrack);
            staves += pTrack->IsConductor() ? 'C' : static_cast<char>('0' + (it - tracks.begin()));
            staves += p->IsHidden() ? "h " : " ";
        }
        EXPECT_EQ(std::string(name) == "Tenor" ? "C 0h 1h 2 3h " : "C 0h 1h 2h 3 ", staves);
    }
    CStaffArrangement* pBass = song->GetArrangementList()->FindByName("Bass");
    EXPECT_STREQ("Extract Parts", undo.GetLastTransaction()->GetNameText());
    EXPECT_EQ(!bConcert, pBass->IsConcertPitch()) << "the template's formatting";
    EXPECT_EQ(bConcert, pScore->IsConcertPitch());
    ASSERT_EQ(1u, messages.boxes.size());
    // A find that answers 0 means that the message begins with this sentence; what follows it is
    // not compared.
    EXPECT_EQ(0u, messages.boxes[0].find("The parts have been extracted."));
    // The template is deleted again, since later extractions would pick it up from the same
    // folder.
    std::remove(templatePath.c_str());

    ASSERT_TRUE(view->OnCmdMsg(42793, CmdCode::Command, nullptr));
    Settle();
    EXPECT_STREQ("Hide Types of Objects", undo.GetLastTransaction()->GetNameText());
    // The choice made in the dialog applies to the whole song, so each part is checked, including
    // the two just extracted.
    for (CStaffArrangement* p = song->GetArrangementList()->GetFirst(); p != nullptr; p = p->GetNextArrangement())
        EXPECT_EQ(1, p->GetHiddenObjectTypes().m_nHide[CHideTypesOfObjects::kChordNames]) << p->GetName();

    ASSERT_TRUE(view->OnCmdMsg(42935, CmdCode::Command, nullptr));
    Settle();
    EXPECT_STREQ("Hide Lyrics in Selected Staves", undo.GetLastTransaction()->GetNameText());
    POSITION pos = nullptr;
    std::vector<bool> hidden;
    for (CStaffDescription* p = pScore->GetFirstStaff(pos); p != nullptr; p = pScore->GetNextStaff(pos))
        if (p->GetTrack() != nullptr && !p->GetTrack()->IsConductor())
            hidden.push_back(p->IsHideLyrics());
    EXPECT_EQ((std::vector<bool>{true, false, false, false}), hidden);
    // Three commands, three steps: extracting the parts, hiding the types of objects and hiding
    // the lyrics. After them the bytes must match those from before the first.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(undo.Undo());
    view->OnUpdate(nullptr, 8, nullptr);
    Settle();
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
}

TEST_F(MeasureDialogsTest, DurationAdjustmentsAreReadClampedAndImported) {
    CNoteDurationAdjustmentTable table;
    CNoteDurationAdjustmentDlg dialog(&table);
    dialog.show();
    // The edits are numbered from 2000 by row. A fresh table shows its built-in offsets: -3 in row
    // 0 and -60 in row 12.
    EXPECT_EQ("-3", dialog.findChild<QLineEdit*>("2000")->text());
    EXPECT_EQ("-60", dialog.findChild<QLineEdit*>("2012")->text());
    // -10000 at 30 ticks is held at -29, so that one tick remains. "abc" has no number and gives
    // 0, "-12x" is read as far as the number goes, and "+1234567" is cut to its first six
    // characters, "+12345".
    const struct {
        const char* typed;
        int nRow, nTicks, nOffset;
    } edits[] = {{"-10000", 0, 30, -29}, // at least one tick stays
                 {"abc", 8, 480, 0},
                 {"-12x", 10, 960, -12},
                 {"+1234567", 12, 1920, 12345}}; // six characters at most, the sign one of them
    for (const auto& e : edits)
        dialog.findChild<QLineEdit*>(QString::number(2000 + e.nRow))->setText(QString::fromLatin1(e.typed));
    // The edits are put into the table on accept, which is where the limits are applied; until
    // then they are just text.
    dialog.accept();
    for (const auto& e : edits)
        EXPECT_EQ(e.nOffset, table.GetAdjustment(e.nTicks)) << e.typed;

    // A score file's table comes in; a file that does not load changes nothing.
    CNoteDurationAdjustmentTable other;
    CNoteDurationAdjustmentDlg importing(&other);
    importing.show();
    // Only the song's table gets the -100. The dialog works on a separate table, so the value can
    // reach it through the file alone.
    song->GetDurationAdjustments()->SetAdjustment(240, -100, nullptr);
    const std::string path = std::string(QUILLORA_TEST_OUTPUT) + "/durations.vqs";
    {
        const Bytes bytes = SongBytes(*song);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    }
    // The missing file answers false and the table keeps its built-in -7 at 240 ticks. The good
    // one changes table and edit at once, without an OK: row 6, edit 2006, is the one for 240
    // ticks.
    EXPECT_FALSE(importing.ImportFrom(path + ".missing"));
    EXPECT_EQ(-7, other.GetAdjustment(240));
    EXPECT_TRUE(importing.ImportFrom(path));
    EXPECT_EQ(-100, other.GetAdjustment(240));
    EXPECT_EQ("-100", importing.findChild<QLineEdit*>("2006")->text());
    importing.findChild<QPushButton*>("42943")->click();
    EXPECT_EQ(-7, other.GetAdjustment(240)) << "Clear gives the built-in offsets";
}

// "Collapse multiple measure rests..." is checked while the song collapses them.
TEST_F(DialogsTwoTest, CollapseMultipleMeasureRestsIsCheckedWhileTheSongCollapsesThem) {
    Open(FourVoiceFile());
    for (const BOOL bCollapse : {TRUE, FALSE}) {
        song->SetCollapseMultipleMeasureRests(bCollapse);
        // A fresh CCmdUI for each state, so no check mark is carried over. The fallback of -1
        // tells a command that set no check at all from one that cleared it.
        CCmdUI ui(35319);
        ASSERT_TRUE(view->OnCmdMsg(35319, CmdCode::UpdateUI, &ui));
        EXPECT_EQ(bCollapse ? 1 : 0, ui.m_check.value_or(-1));
        EXPECT_TRUE(ui.m_enabled.value_or(false));
    }
}

TEST_F(DialogsTwoTest, HideEmptyStavesOptionsAreOneStep) {
    Open(FourVoiceFile());
    const Bytes before = SongBytes(*song);
    const int nSteps = undo.GetTransactionCount();
    g_runDialogModal = [](QDialog& dialog) {
        auto* pDialog = dynamic_cast<CHideEmptyStavesDlg*>(&dialog);
        if (pDialog == nullptr)
            return IDCANCEL;
        pDialog->show();
        // Clicked before the fourth staff is chosen. Afterwards the first staff must not be hidden
        // when empty and the fourth must be.
        pDialog->findChild<QPushButton*>("1279")->click();
        pDialog->Staves()->item(3)->setSelected(true);
        pDialog->findChild<QCheckBox*>("1775")->setChecked(true);
        // The dialog shows the view's own option, and sets it.
        EXPECT_FALSE(pDialog->findChild<QCheckBox*>("1280")->isChecked());
        pDialog->findChild<QCheckBox*>("1280")->setChecked(true);
        pDialog->accept();
        return IDOK;
    };
    ASSERT_TRUE(view->OnCmdMsg(33894, CmdCode::Command, nullptr));
    Settle();
    // Two kinds of result from one dialog: the song's own setting with the flags of its tracks,
    // and the option of the view.
    EXPECT_TRUE(song->IsHideEmptyStaves());
    EXPECT_TRUE(view->GetHideEmptyStavesOption());
    const std::vector<CTrack*> tracks = Tracks();
    EXPECT_FALSE(tracks[0]->IsHideWhenEmpty());
    EXPECT_TRUE(tracks[3]->IsHideWhenEmpty());
    ExpectOneStepUndone(before, nSteps, "Hide/Show Empty Staves");
    // The undo gives the song back. The view's option and the stored setting are no part of the
    // song, so they are reset by hand.
    GetShellSettings().WriteHideEmptyStaves(FALSE, FALSE);
    view->SetHideEmptyStavesOption(FALSE);
}

TEST_F(MeasureDialogsTest, HighlightingAnticipationSpinAndSwatches) {
    CQLAppSettings& settings = GetShellSettings();
    // 100 ticks is chosen because it is none of the values that the up-down control steps through.
    settings.SetPlaybackHighlightOptions(TRUE, TRUE, TRUE, 100, TRUE);
    {
        CActiveHighlightingDlg dialog;
        dialog.show();
        EXPECT_EQ(2, dialog.Spin()->value()) << "100 is none of the nine";
        EXPECT_EQ("100", dialog.findChild<QLineEdit*>("1185")->text());
        // The control stands at position 2 for 100, though the field still shows the 100 itself.
        // Two steps on, the field takes the value of the new position, 120.
        dialog.Spin()->stepBy(2);
        EXPECT_EQ("120", dialog.findChild<QLineEdit*>("1185")->text());
        // The note swatch in the note colour (magenta), the cursor's in blue.
        const auto has = [](const QImage& image, QRgb colour) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                        return true;
            return false;
        };
        EXPECT_TRUE(has(dialog.findChild<CMusicPreview*>("1765")->Render(), qRgb(255, 0, 255)));
        EXPECT_TRUE(has(dialog.findChild<CMusicPreview*>("1766")->Render(), qRgb(0, 0, 255)));
        dialog.accept();
    }
    BOOL b1 = FALSE, b2 = FALSE, b3 = FALSE, b4 = FALSE;
    int nTicks = 0;
    // Read back from the settings to see what OK stored; the four flags are fetched because the
    // call returns them together with the ticks.
    settings.GetPlaybackHighlightOptions(b1, b2, b3, nTicks, b4);
    EXPECT_EQ(120, nTicks);
    settings.SetPlaybackHighlightOptions(TRUE, TRUE, TRUE, 240, TRUE);
}

TEST_F(DialogsTwoTest, RehearsalMarksListedOrRefused) {
    Open(FourVoiceFile());
    CGoToRehearsalMarkDlg dialog(view->GetScore());
    dialog.show();
    // The song has no rehearsal marks, so the list is empty, nothing can be chosen, and OK warns
    // and leaves the dialog open.
    EXPECT_EQ(0, dialog.Marks()->count());
    dialog.accept();
    EXPECT_EQ(std::vector<std::string>{"Select a rehearsal mark."}, warnings);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(DialogsTwoTest, EasyNoteLettersForChosenStaves) {
    Open(FourVoiceFile());
    const Bytes before = SongBytes(*song);
    const int nSteps = undo.GetTransactionCount();
    g_runDialogModal = [](QDialog& dialog) {
        auto* pDialog = dynamic_cast<CEasyNoteTracksDlg*>(&dialog);
        if (pDialog == nullptr)
            return IDCANCEL;
        pDialog->show();
        // No staff is selected at first, as none has the letters yet. The second staff is then
        // chosen alone, and the first is checked afterwards to have stayed without.
        EXPECT_EQ(0, pDialog->Staves()->selectedItems().size());
        pDialog->Staves()->item(1)->setSelected(true);
        pDialog->accept();
        return IDOK;
    };
    ASSERT_TRUE(view->OnCmdMsg(43028, CmdCode::Command, nullptr));
    Settle();
    const std::vector<CTrack*> tracks = Tracks();
    EXPECT_EQ(1, song->GetStaffArrangement()->FindStaffOfTrack(tracks[1])->GetEasyNotesOption1());
    EXPECT_EQ(0, song->GetStaffArrangement()->FindStaffOfTrack(tracks[0])->GetEasyNotesOption1());
    ExpectOneStepUndone(before, nSteps, "Set Easy Notes Staff(s)");
}

TEST(ChordStyleGrid, HeaderClicksCycleUserNormalAndNone) {
    // A row that lacks a "Normal" type: Normal, then none, then the user's row again.
    dialogs::CHeaderCycle cycle;
    const std::vector<bool> user{true, false, false, true};
    const std::vector<bool> normal{true, true, false, false};
    const std::vector<bool> none(4, false);
    // The cycle object keeps the user's row at the first click, since the row handed in later is
    // the one the previous click returned. That is how the third click can give back {true, false,
    // false, true} after the normal and the empty row.
    std::vector<bool> row = dialogs::HeaderClick(cycle, 1, user, normal);
    EXPECT_EQ(normal, row);
    row = dialogs::HeaderClick(cycle, 1, row, normal);
    EXPECT_EQ(none, row);
    row = dialogs::HeaderClick(cycle, 1, row, normal);
    EXPECT_EQ(user, row);
    // A row holding every "Normal" type is cleared first; an empty saved row comes back
    // as "Normal".
    dialogs::CHeaderCycle other;
    // Handing in the full normal row skips the step that would change nothing: the answer is the
    // empty row. The next click starts from that empty row and must not stay on it, so it gives
    // the normal one.
    EXPECT_EQ(none, dialogs::HeaderClick(other, 2, normal, normal));
    EXPECT_EQ(normal, dialogs::HeaderClick(other, 2, none, normal));
    // Another header starts over.
    EXPECT_EQ(normal, dialogs::HeaderClick(other, 3, none, normal));
}

TEST_F(MeasureDialogsTest, ChordStylesAreAddedRemovedAndNormalKept) {
    int nAnswer = IDOK;
    // Replaces the fixture's hook with one that answers from the local nAnswer, so that the
    // question on removing a style can be answered both ways. The fixture's destructor clears it
    // like its own.
    CDialog::s_warningHook = [&](const std::string& text) {
        warnings.push_back(text);
        return nAnswer;
    };
    // The Add button opens a second dialog from inside the first. It is answered here with the
    // name "Mine".
    g_runDialogModal = [](QDialog& dialog) {
        auto* pAdd = dynamic_cast<CAddChordStyleDlg*>(&dialog);
        if (pAdd == nullptr)
            return IDCANCEL;
        pAdd->show();
        pAdd->findChild<QLineEdit*>("1185")->setText(QStringLiteral("Mine"));
        pAdd->accept();
        return IDOK;
    };
    CChordStyleDlg dialog("Default");
    dialog.show();
    // "Normal" is not in the list as the dialog opens, and the grid already has at least one type
    // checked, without which OK would be refused.
    EXPECT_EQ(-1, dialog.Styles()->findText(QStringLiteral("Normal")));
    EXPECT_TRUE(dialog.Grid()->HasCheckedType());
    dialog.findChild<QPushButton*>("1344")->click();
    EXPECT_NE(-1, dialog.Styles()->findText(QStringLiteral("Mine")));
    dialog.Styles()->setCurrentText(QStringLiteral("Normal"));
    dialog.findChild<QPushButton*>("1345")->click();
    ASSERT_EQ(1u, warnings.size());
    // Compares the beginning of the message. Trying to remove "Normal" gives this explanation.
    EXPECT_EQ(0u, warnings[0].find("The 'Normal' chord style determines"));
    // Remove answered Cancel keeps the style; OK removes it.
    dialog.Styles()->setCurrentText(QStringLiteral("Mine"));
    // The same style and the same button twice: the first answer must keep the style in the list,
    // the second, IDYES, must take it out. The style is chosen again before the second click.
    nAnswer = IDCANCEL;
    dialog.findChild<QPushButton*>("1345")->click();
    EXPECT_NE(-1, dialog.Styles()->findText(QStringLiteral("Mine")));
    nAnswer = IDYES;
    dialog.Styles()->setCurrentText(QStringLiteral("Mine"));
    dialog.findChild<QPushButton*>("1345")->click();
    EXPECT_EQ(-1, dialog.Styles()->findText(QStringLiteral("Mine")));
    // With nothing checked OK is refused.
    warnings.clear();
    // Clears each cell of the grid, rows by columns, to reach the state in which OK refuses.
    for (int q = 0; q < CChordStyle::kRows; ++q)
        for (int e = 0; e < CChordStyle::kColumns; ++e)
            dialog.Grid()->SetTypeChecked(q, e, false);
    dialog.accept();
    EXPECT_EQ(std::vector<std::string>{"At least one chord type must be selected."}, warnings);
    g_runDialogModal = nullptr;
}

TEST_F(DialogsTwoTest, ChordNamesTranscribedInOneStep) {
    Open(FourVoiceFile());
    // Chord names hidden in the part are shown again by the transcription, in its step.
    CStaffArrangement* pPart = song->GetStaffArrangement();
    // The part hands out a copy of its hidden types, so the changed copy has to be set again. It
    // is done without recording and before the bytes are taken, so the hidden state is what the
    // undo returns to.
    CHideTypesOfObjects hidden = pPart->GetHiddenObjectTypes();
    hidden.m_nHide[CHideTypesOfObjects::kChordNames] = 1;
    pPart->SetHiddenObjectTypes(nullptr, hidden);
    const Bytes before = SongBytes(*song);
    const int nSteps = undo.GetTransactionCount();
    g_runDialogModal = [](QDialog& dialog) {
        auto* pDialog = dynamic_cast<CChordNameDlg*>(&dialog);
        if (pDialog == nullptr)
            return IDCANCEL;
        pDialog->show();
        // In 4/4 the values are the eighth, the quarter and the half note. The control steps
        // through this list and not by single ticks, which is why one key press goes from 480 to
        // 960 and the next changes nothing.
        EXPECT_EQ((std::vector<int>{240, 480, 960}), pDialog->m_alignments);
        // The up-down control shows the ticks it stands on, 480 as chosen, and the key up
        // steps to the next value of the list, which the naming then uses.
        QSpinBox* pAlign = pDialog->findChild<QSpinBox*>("1817");
        EXPECT_NE(nullptr, pAlign);
        if (pAlign == nullptr)
            return IDCANCEL;
        EXPECT_EQ(QStringLiteral("480"), pAlign->text());
        QTest::keyClick(pAlign, Qt::Key_Up);
        EXPECT_EQ(QStringLiteral("960"), pAlign->text());
        QTest::keyClick(pAlign, Qt::Key_Up);
        EXPECT_EQ(QStringLiteral("960"), pAlign->text()) << "the list ends at 960";
        // All four staves and both measures are proposed, so accepting at once names the chords of
        // the whole song.
        EXPECT_EQ(4, pDialog->Staves()->selectedItems().size());
        EXPECT_EQ("1", pDialog->findChild<QLineEdit*>("1022")->text());
        EXPECT_EQ("2", pDialog->findChild<QLineEdit*>("1023")->text());
        pDialog->accept();
        // After the accept the member holds the ticks themselves and not the position in the list.
        EXPECT_EQ(960, pDialog->m_nAlignTicks);
        return pDialog->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    ASSERT_TRUE(view->OnCmdMsg(35045, CmdCode::Command, nullptr));
    Settle();
    ASSERT_EQ(nSteps + 1, undo.GetTransactionCount());
    EXPECT_STREQ("Transcribe Chord Names", undo.GetLastTransaction()->GetNameText());
    EXPECT_FALSE(SameBytes(before, SongBytes(*song))) << "chord names were written";
    // The transcription shows chord names again in the part. This belongs to the same step, so
    // after the undo below they are hidden once more.
    EXPECT_EQ(0, pPart->GetHiddenObjectTypes().m_nHide[CHideTypesOfObjects::kChordNames]);
    ExpectOneStepUndone(before, nSteps + 0, "Transcribe Chord Names");
    EXPECT_EQ(1, pPart->GetHiddenObjectTypes().m_nHide[CHideTypesOfObjects::kChordNames]);
}

// Font Size and Spacing: the dialog shows the part's staff and system spacing in quarter
// staff spaces and its answer maps back onto the view's request: the size ("(default)"
// keeps the music size), whether own text sizes follow, the spacings in sixteenths, and
// "Font Setup..." as the request's answer that opens the text fonts next.
// The note filter's request is answered by the Note Selection Filter: the staves and range
// come back, the criterion is the kind, and the accent mark's code is the value only for the
// "with accent mark" criterion.
TEST_F(DialogsTwoTest, TheNoteFilterRequestIsAnsweredByTheNoteSelectionFilter) {
    Open(FourVoiceFile());
    const std::vector<CTrack*> tracks = Tracks();
    ASSERT_GE(tracks.size(), 2u);
    ASSERT_TRUE(CNoteFilterRequest::IsAvailable());
    struct Case {
        int nCriterion, nMark; // the radio choices made
        int nKind, nValue;     // what the request reads back
    };
    // The mark choice is 1 in both cases. It counts just for the articulation criterion, where the
    // value is the code of that mark; for the lower voice the value is 99 and the choice has no
    // effect.
    const Case cases[] = {{CNoteFilter::kWithArticulation, 1, CNoteFilter::kWithArticulation,
                           NoteFilterMarkCode(1)},
                          {CNoteFilter::kLowerVoice, 1, CNoteFilter::kLowerVoice, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCriterion);
        g_runDialogModal = [&](QDialog& dialog) {
            auto* pDialog = dynamic_cast<CNoteFilterDlg*>(&dialog);
            if (pDialog == nullptr)
                return IDCANCEL;
            pDialog->show();
            pDialog->m_nCriterion = c.nCriterion;
            pDialog->m_nMarkChoice = c.nMark;
            // With FALSE the exchange runs from the members to the controls, as in MFC. It is
            // needed because OnOK reads the controls back: without it the two choices set above
            // would be overwritten.
            CDataExchange save(pDialog, FALSE);
            pDialog->DoDataExchange(save);
            pDialog->OnOK();
            return pDialog->result() == IDOK ? IDOK : IDCANCEL;
        };
        // The request carries the staves and the range into the dialog and out again. They are
        // left alone in the dialog, so the same tracks and measures must come back with the
        // criterion added.
        CNoteFilterRequest request;
        request.m_pSong = song.get();
        request.m_pFirstTrack = tracks[0];
        request.m_pLastTrack = tracks[1];
        request.m_start = CLocation(0, TIMEVALUE(0));
        request.m_end = CLocation(1, TIMEVALUE(0));
        ASSERT_EQ(IDOK, request.DoModal());
        EXPECT_EQ(c.nKind, request.m_nKind);
        EXPECT_EQ(c.nValue, request.m_nValue);
        EXPECT_EQ(tracks[0], request.m_pFirstTrack);
        EXPECT_EQ(tracks[1], request.m_pLastTrack);
        EXPECT_EQ(0, request.m_start.m_nMeasure);
        EXPECT_EQ(1, request.m_end.m_nMeasure);
    }
    g_runDialogModal = nullptr;
}

TEST_F(DialogsTwoTest, FontSizeAndSpacingAnswersTheViewsRequest) {
    Open(FourVoiceFile());
    struct Case {
        const char* size; // typed, or null to leave "(default)"
        bool bScale;
        int nButton;      // IDOK or the "Font Setup..." button
        int nAnswer, nSize;
        bool bScaled;
    };
    // A typed 20 becomes 200, in tenths of a point. In the third case no size is typed, so the
    // size stays at 90 and nothing is scaled, whatever bScale says. The fourth leaves by the font
    // setup button: the request answers with that button's number and still holds the new size.
    const Case cases[] = {{"20", true, IDOK, IDOK, 200, true},
                          {"20", false, IDOK, IDOK, 200, false},
                          {nullptr, true, IDOK, IDOK, 90, false},
                          {"11.5", true, CFontSizeAndSpacingDlg::IDC_FONT_SETUP,
                           CFontSizeAndSpacingDlg::IDC_FONT_SETUP, 115, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size != nullptr ? c.size : "(default)");
        std::string shown;
        g_runDialogModal = [&](QDialog& dialog) {
            auto* pDialog = dynamic_cast<CFontSizeAndSpacingDlg*>(&dialog);
            if (pDialog == nullptr)
                return IDCANCEL;
            pDialog->show();
            auto* pStaff = pDialog->findChild<QLineEdit*>("1449");
            auto* pSystem = pDialog->findChild<QLineEdit*>("1450");
            // Read before the fields are changed: 64 and 96 sixteenths must show as 4 and 6.
            shown = pStaff->text().toStdString() + "," + pSystem->text().toStdString();
            if (c.size != nullptr) {
                pDialog->SizeBox()->lineEdit()->setText(QString::fromLatin1(c.size));
                pDialog->OnSizeTyped();
                // The box is set after the size is typed, because typing is what makes the dialog
                // offer it.
                pDialog->ScaleBox()->setChecked(c.bScale);
            }
            pStaff->setText(QStringLiteral("5"));
            pSystem->setText(QStringLiteral("8"));
            if (c.nButton == IDOK)
                pDialog->OnOK();
            else
                pDialog->OnFontSetup();
            return pDialog->result() == IDOK ? IDOK : IDCANCEL;
        };
        CFontSizeAndSpacingRequest request;
        request.m_pSong = song.get();
        request.m_pArrangement = song->GetStaffArrangement();
        request.m_nFontSize = 90;
        request.m_nSpacingPercent = 120;
        request.m_nStaffSpacing = 64;
        request.m_nSystemSpacing = 96;
        request.m_nMaxStaffSpacing = 480;
        request.m_nMaxSystemSpacing = 960;
        EXPECT_EQ(c.nAnswer, request.DoModal());
        EXPECT_EQ("4,6", shown);
        EXPECT_EQ(c.nSize, request.m_nFontSize);
        EXPECT_EQ(c.bScaled, request.m_bScaleTextFonts);
        // The percentage has not been touched and comes back as it went in. The spacings are in
        // sixteenths again: 5 * 16 = 80 and 8 * 16 = 128.
        EXPECT_EQ(120, request.m_nSpacingPercent);
        EXPECT_EQ(80, request.m_nStaffSpacing);
        EXPECT_EQ(128, request.m_nSystemSpacing);
        EXPECT_EQ(std::vector<CStaffArrangement*>{song->GetStaffArrangement()}, request.m_parts);
    }
    // Through the view's command: the part takes the size and spacings in one step.
    g_runDialogModal = [](QDialog& dialog) {
        auto* pDialog = dynamic_cast<CFontSizeAndSpacingDlg*>(&dialog);
        if (pDialog == nullptr)
            return IDCANCEL;
        pDialog->show();
        pDialog->SizeBox()->lineEdit()->setText(QStringLiteral("20"));
        pDialog->OnSizeTyped();
        pDialog->findChild<QLineEdit*>("1449")->setText(QStringLiteral("5"));
        pDialog->findChild<QLineEdit*>("1450")->setText(QStringLiteral("8"));
        pDialog->OnOK();
        return pDialog->result() == IDOK ? IDOK : IDCANCEL;
    };
    const Bytes before = SongBytes(*song);
    const int nSteps = undo.GetTransactionCount();
    // Now the view fills in the request and carries out the answer. Size and both spacings are
    // read from the view and the part, and must be undone together.
    ASSERT_TRUE(view->OnCmdMsg(ID_FONT_SIZE_AND_SPACING, CmdCode::Command, nullptr));
    Settle();
    EXPECT_EQ(200, view->GetMusicFontSize());
    int nStaff = 0;
    int nSystem = 0;
    song->GetStaffArrangement()->GetStaffAndSystemSpacing(nStaff, nSystem);
    EXPECT_EQ(80, nStaff);
    EXPECT_EQ(128, nSystem);
    ExpectOneStepUndone(before, nSteps, "Set Font Size and Spacing");
    // Cancel changes nothing.
    g_runDialogModal = [](QDialog&) { return IDCANCEL; };
    // Bytes and step count are taken anew after the undo, and the hook answers Cancel without
    // showing the dialog.
    const Bytes undone = SongBytes(*song);
    const int nUndone = undo.GetTransactionCount();
    ASSERT_TRUE(view->OnCmdMsg(ID_FONT_SIZE_AND_SPACING, CmdCode::Command, nullptr));
    EXPECT_EQ(nUndone, undo.GetTransactionCount());
    EXPECT_TRUE(SameBytes(undone, SongBytes(*song)));
}

// Chord name display styles through the view's command: the song's choices change in one
// step, which undoes to the exact bytes.
TEST_F(DialogsTwoTest, ChordNameStylesOpenFromTheViewAndChangeTheSongInOneStep) {
    Open(FourVoiceFile());
    g_runDialogModal = [](QDialog& dialog) {
        auto* pDialog = dynamic_cast<CChordNameStyleDlg*>(&dialog);
        if (pDialog == nullptr)
            return IDCANCEL;
        pDialog->show();
        // The second way of writing diminished and of major 7th chords.
        pDialog->findChild<QAbstractButton*>(QString::number(CChordNameStyleDlg::IDC_DIM + 1))
            ->click();
        // The buttons of a group are numbered from its first one, so + 1 is the second way of
        // writing. Two groups are changed to show that both go into one step.
        pDialog->findChild<QAbstractButton*>(QString::number(CChordNameStyleDlg::IDC_MAJ7 + 1))
            ->click();
        pDialog->OnOK();
        return pDialog->result() == IDOK ? IDOK : IDCANCEL;
    };
    const Bytes before = SongBytes(*song);
    const int nSteps = undo.GetTransactionCount();
    ASSERT_TRUE(view->OnCmdMsg(42394, CmdCode::Command, nullptr));
    Settle();
    QV::CChordNameDisplayOptions options;
    song->GetChordNameDisplayOptions(options);
    // The diminished choice is index 0 and the major 7th is index 4; both are now 1, the second
    // style. Index 1 was not touched and stays 0.
    EXPECT_EQ(1, options.m_nChoice[0]);
    EXPECT_EQ(0, options.m_nChoice[1]);
    EXPECT_EQ(1, options.m_nChoice[4]);
    ExpectOneStepUndone(before, nSteps, "Chord Name Display Options");

    // OK without a change leaves no step.
    undo.Clear();
    // The same command, with OK pressed on the choices as they stand. The earlier change was
    // undone exactly, so before can be used for the comparison again.
    g_runDialogModal = [](QDialog& dialog) {
        auto* pDialog = dynamic_cast<CChordNameStyleDlg*>(&dialog);
        if (pDialog == nullptr)
            return IDCANCEL;
        pDialog->show();
        pDialog->OnOK();
        return pDialog->result() == IDOK ? IDOK : IDCANCEL;
    };
    ASSERT_TRUE(view->OnCmdMsg(42394, CmdCode::Command, nullptr));
    Settle();
    EXPECT_EQ(0, undo.GetTransactionCount());
    EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
}

// The duration table is the song's: a change made in the dialog is one undo step that
// gives back the song's exact bytes, and redo the changed table; an unchanged OK or a
// Cancel leaves the song and the undo list alone.
TEST_F(DialogsTwoTest, DurationTableDialogChangesTheSongInOneUndoStep) {
    Open(FourVoiceFile());
    constexpr int kRow = 6;
    // The ticks come from the row itself, so the edit that is typed into and the adjustment that
    // is read belong together.
    const int nTicks = CNoteDurationAdjustmentTable::GetDurationThreshold(kRow);
    // The cases build on one another: the first ends with a redo, so the song keeps the -37, and
    // the two others must leave that value alone, once on an unchanged OK and once on a Cancel
    // after typing -55.
    const struct {
        const char* what;
        const char* text; // typed into the row's edit, or null
        bool bOk;
        bool bStep;
    } cases[] = {
        {"edited, OK", "-37", true, true},
        {"unchanged, OK", nullptr, true, false},
        {"edited, Cancel", "-55", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Read anew for each case: the built-in value in the first, -37 in the ones after it.
        const int nOld = song->GetDurationAdjustments()->GetAdjustment(nTicks);
        g_runDialogModal = [&c](QDialog& dialog) {
            auto* pDialog = dynamic_cast<CNoteDurationAdjustmentDlg*>(&dialog);
            if (pDialog == nullptr)
                return IDCANCEL;
            pDialog->show();
            if (c.text != nullptr) {
                auto* pEdit = pDialog->findChild<QLineEdit*>(
                    QString::number(CNoteDurationAdjustmentDlg::IDC_FIRST_EDIT + kRow));
                EXPECT_NE(nullptr, pEdit);
                if (pEdit != nullptr)
                    pEdit->setText(QString::fromLatin1(c.text));
            }
            if (!c.bOk) {
                pDialog->reject();
                return IDCANCEL;
            }
            pDialog->OnOK();
            return pDialog->result() == IDOK ? IDOK : IDCANCEL;
        };
        const Bytes before = SongBytes(*song);
        const int nSteps = undo.GetTransactionCount();
        ASSERT_TRUE(view->OnCmdMsg(42407, CmdCode::Command, nullptr));
        Settle();
        if (!c.bStep) {
            EXPECT_EQ(nSteps, undo.GetTransactionCount());
            EXPECT_EQ(nOld, song->GetDurationAdjustments()->GetAdjustment(nTicks));
            EXPECT_TRUE(SameBytes(before, SongBytes(*song)));
            continue;
        }
        EXPECT_EQ(-37, song->GetDurationAdjustments()->GetAdjustment(nTicks));
        // The changed song is kept as well, because the redo must give exactly these bytes after
        // the undo has given back the others.
        const Bytes after = SongBytes(*song);
        EXPECT_FALSE(SameBytes(before, after));
        ExpectOneStepUndone(before, nSteps, "Edit Note Duration Adjustments");
        EXPECT_EQ(nOld, song->GetDurationAdjustments()->GetAdjustment(nTicks));
        ASSERT_TRUE(undo.Redo());
        view->OnUpdate(nullptr, 8, nullptr);
        Settle();
        EXPECT_TRUE(SameBytes(after, SongBytes(*song)));
    }
}

TEST_F(MeasureDialogsTest, ControllerTypesLeaveOutVolumePanAndSustain) {
    // One control change of number 1 with the value 40 is put at the start of the track, so the
    // song uses that controller.
    new CEventControlChange(nullptr, track->GetEventStream(), 0, 1, 40, false, false);
    CSelectGenericControlTypeDlg dialog(1, song->GetStaffArrangement(), nullptr);
    dialog.show();
    // The controller number is read from the data of each entry, and not from its text, which is
    // made for display. 7, 10 and 64 are volume, pan and sustain in MIDI.
    std::vector<int> numbers;
    for (int i = 0; i < dialog.List()->count(); ++i)
        numbers.push_back(dialog.List()->item(i)->data(Qt::UserRole).toInt());
    for (int n : {7, 10, 64})
        EXPECT_EQ(numbers.end(), std::find(numbers.begin(), numbers.end(), n)) << n;
    ASSERT_NE(nullptr, dialog.List()->currentItem());
    // The dialog was opened for controller 1, so that entry is current, and the star marks the one
    // that has events in the song.
    EXPECT_TRUE(dialog.List()->currentItem()->text().startsWith(QStringLiteral("(  1*)")));
    dialog.accept();
    EXPECT_EQ(1, dialog.m_nController);
}

// Staff > Transcribe chord names, as the user reaches it in the program's own window: the
// menu item opens the dialog, OK names the chords of the four voices in one step, and Undo
// gives the song's exact bytes back.
TEST(ChordNamesMenuTest, TheStaffMenuItemNamesTheChordsInOneUndoableStep) {
    AppTestEnv& env = AppTestEnv::Get();
    // The environment and its window are shared between tests, so documents left open by others
    // are closed first. The test closes its own at the end.
    env.CloseAll();
    const Bytes midi = FourVoiceFile();
    const std::string path =
        env.WriteFile("chorale.mid", std::string(midi.begin(), midi.end()));
    ASSERT_NE(env.App().OpenDocumentFile(path), nullptr);
    QCoreApplication::processEvents();
    auto* pDoc = dynamic_cast<CQLDoc*>(env.Frame().GetActiveDocument());
    ASSERT_NE(pDoc, nullptr);
    CSong* pSong = pDoc->GetSong();
    auto* pView = dynamic_cast<CTunewrightView*>(env.Frame().GetActiveView());
    ASSERT_NE(pView, nullptr);
    // The layout is brought to rest before the bytes and the step count are taken.
    pView->GetScore()->WaitForRepaginationPause();
    CUndoManager& history = pDoc->GetUndoManager();
    const int nSteps = history.GetTransactionCount();
    const Bytes before = SongBytes(*pSong);
    bool bAsked = false;
    g_runDialogModal = [&bAsked](QDialog& dialog) {
        auto* pDialog = dynamic_cast<CChordNameDlg*>(&dialog);
        if (pDialog == nullptr)
            return IDCANCEL;
        // The flag shows that the menu item really got as far as the dialog; the dialog is
        // accepted as proposed.
        bAsked = true;
        pDialog->show();
        pDialog->accept();
        return pDialog->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    ASSERT_TRUE(TriggerMenuItem(env.Frame(), ID_TRANSCRIBE_CHORD_NAMES));
    QCoreApplication::processEvents();
    g_runDialogModal = nullptr;
    EXPECT_TRUE(bAsked) << "the chord-name dialog opened";
    pView->GetScore()->WaitForRepaginationPause();
    int nNames = 0;
    CConductor* pConductor = pSong->GetConductor();
    // Walks the slices of each conductor measure from the earliest on and counts the chord names
    // found there. A measure that is missing is passed over.
    for (int m = 0; m < pConductor->GetMeasureCount(); ++m) {
        CTrackMeasure* pMeasure = pConductor->GetMeasure(m, nullptr, false);
        for (CTrackMeasureSlice* s = pMeasure != nullptr ? pMeasure->GetEarliestSlice() : nullptr;
             s != nullptr; s = s->GetLater())
            nNames += s->GetOrCreateEngraveChordName(nullptr, false) != nullptr ? 1 : 0;
    }
    EXPECT_GT(nNames, 0) << "chord names were written";
    ASSERT_EQ(history.GetTransactionCount(), nSteps + 1);
    EXPECT_STREQ(history.GetLastTransaction()->GetNameText(), "Transcribe Chord Names");
    // The text after << is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(env.m_messages.empty()) << env.m_messages.front();
    // Repagination is paused before the undo changes the song under the view, and once more after
    // it, so that the bytes are read from a song at rest.
    pView->GetScore()->PauseRepagination();
    ASSERT_TRUE(history.Undo());
    pView->GetScore()->PauseRepagination();
    EXPECT_TRUE(SameBytes(before, SongBytes(*pSong)));
    env.m_messages.clear();
    env.CloseAll();
}

} // namespace
} // namespace QV::test
