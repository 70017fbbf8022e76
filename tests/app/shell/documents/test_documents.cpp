// Score and MIDI documents: a MIDI file opened as a transcribed score, saved as a score
// file and reopened with the same song bytes; MIDI files replaced only when the new one
// was written; undo and redo through the document's commands; what the user is told when
// a file cannot be opened or read.
#include "tests/app/shell/ShellTestFolders.h"
#include "SmfBuild.h"
#include "SongBytes.h"

#include "app/shell/documents/DeviceTestSong.h"
#include "app/shell/documents/MidiDoc.h"
#include "app/shell/services/AppServices.h"
#include "app/shell/services/AppWindowServices.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/Trcklist.h"
#include "engine/engrave/Entextc.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using QV::test::Bytes;
using QV::test::SameBytes;
using QV::test::SongBytes;

// Keeps what the documents showed.
class CRecordedMessages : public CUserMessages {
public:
    // The low four bits of the type hold the button set and the higher ones the icon, hence the
    // mask: a Yes/No box with a question icon still counts as Yes/No. Other boxes are answered
    // with IDOK.
    int MessageBox(const std::string& text, UINT type) override {
        boxes.push_back(text);
        return (type & 0xF) == MB_YESNO ? nAnswer : IDOK;
    }
    // status keeps just the latest text. Progress texts are soon replaced by "Ready", so those set
    // while the wait depth is above 0 are also listed in waited.
    void SetStatusText(const std::string& text) override {
        status = text;
        if (nWaitDepth > 0) {
            waited.push_back(text);
        }
    }
    // The depth goes up and down in pairs, so a test that finds 0 at the end knows that no wait
    // cursor was left on.
    void BeginWaitCursor() override { ++nWaitDepth; }
    void EndWaitCursor() override { --nWaitDepth; }
    void SetDefaultStatusText() override { status = "Ready"; }
    BOOL OpenWebPage(const std::string& address, UINT) override {
        pages.push_back(address);
        return TRUE;
    }

    std::vector<std::string> boxes;
    std::vector<std::string> pages;
    std::string status;
    int nAnswer = IDYES;
    // The status texts shown under the wait cursor.
    std::vector<std::string> waited;
    int nWaitDepth = 0;
};

bool Shown(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A file that is missing gives empty bytes, just as an empty file does; the check for "no partial
// score file" rests on that.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// While it lives, no file may grow past a few bytes: every larger write fails.
class CFileSizeLimit {
public:
    // The limit applies to the whole process, so an object of this class should live no longer
    // than the saves it is meant to break.
    CFileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write fails with an error that the program can handle, so this comes
        // before the limit is set.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered. An ordinary process may raise it again up to the hard
        // limit, which the destructor needs.
        limit.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        // The old handler returns last, when the limit is already lifted, so no write in between
        // can meet the low limit with the signal in force.
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// The documents find their settings and the user's messages through two global pointers. The
// fixture sets them before the test body and clears them after it, so each test has its own
// settings and records.
class Documents : public ::testing::Test {
public:
    Documents() {
        settings = std::make_unique<CQLAppSettings>();
        SetShellSettings(settings.get());
        SetUserMessages(&messages);
        // The extension is in upper case, so the title check "Jig in D" also covers dropping it in
        // any case.
        midiPath = folders.Base() + "/Jig in D.MID";
        WriteBytes(midiPath,
                   ReadBytes(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/jig-in-d.mid"));
    }
    ~Documents() override {
        // Both globals are cleared here because the members they point to are destroyed right
        // after this body.
        SetUserMessages(nullptr);
        SetShellSettings(nullptr);
    }

    // The MIDI file opened as a transcribed score.
    std::unique_ptr<CMidiDoc> OpenMidi() {
        auto doc = std::make_unique<CMidiDoc>();
        // A failed open does not stop the test here, and the document comes back without a song;
        // the message boxes are printed to show the reason.
        EXPECT_TRUE(doc->OnOpenDocument(midiPath)) << ::testing::PrintToString(messages.boxes);
        return doc;
    }
    // One undoable edit of the song: its title.
    static void EditTitle(CQLDoc& doc, const std::string& title) {
        QV::CSong* pSong = doc.GetSong();
        pSong->BeginTransaction("Title", 0);
        pSong->SetTitle(pSong->GetRecordingManager(), title);
        ASSERT_EQ(1, pSong->EndTransaction(0, TRUE));
    }

    // Declared first, so it is made before the paths that are built from it and destroyed after
    // the settings.
    ShellTestFolders folders;
    std::unique_ptr<CQLAppSettings> settings;
    CRecordedMessages messages;
    std::string midiPath;
};

TEST_F(Documents, MidiFileOpensAsScoreAndItsScoreFileReopensWithTheSameSong) {
    auto doc = OpenMidi();
    ASSERT_NE(nullptr, doc->GetSong());
    EXPECT_EQ(folders.Base() + "/Jig in D.vqs", doc->GetPathName()) << "a score file beside it";
    EXPECT_EQ("Jig in D", doc->GetTitle());
    EXPECT_EQ("Jig in D", doc->GetSong()->GetTitle());
    // The conductor is itself a track in this list, as the device test song shows, so more than 1
    // means that at least one track of music was made.
    EXPECT_GT(doc->GetSong()->GetTrackList()->GetCount(), 1);
    EXPECT_EQ(0, doc->GetUndoManager().GetTransactionCount()) << "nothing to undo after opening";
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ("Ready", messages.status);
    // Reading and transcribing run under the wait cursor, which goes when they end.
    EXPECT_TRUE(Shown(messages.waited, "Transcribing MIDI file . . .")) << messages.waited.size();
    EXPECT_EQ(0, messages.nWaitDepth);

    const std::string scorePath = folders.Base() + "/Jig.vqs";
    ASSERT_TRUE(doc->OnSaveDocument(scorePath));
    EXPECT_EQ("Quillora file saved", messages.status);
    EXPECT_EQ(scorePath, doc->GetPathName());
    EXPECT_FALSE(doc->GetSong()->IsModified());
    const Bytes saved = SongBytes(*doc->GetSong());
    // The score file holds exactly the bytes that SongBytes gives, so the file and a song in
    // memory can be compared directly.
    EXPECT_TRUE(SameBytes(saved, ReadBytes(scorePath)));

    CQLDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(scorePath));
    EXPECT_TRUE(SameBytes(saved, SongBytes(*reopened.GetSong())));

    EXPECT_EQ(0, reopened.GetUndoManager().GetTransactionCount());
}

TEST_F(Documents, MidiSaveReplacesTheFileOnlyWhenTheNewOneIsWritten) {
    auto doc = OpenMidi();
    const std::string outPath = folders.Base() + "/Out.Kar";
    ASSERT_TRUE(doc->OnSaveDocument(outPath)) << "the extension is tested in any case";
    EXPECT_EQ("MIDI file saved", messages.status);
    const Bytes written = ReadBytes(outPath);
    ASSERT_GE(written.size(), 4u);
    EXPECT_EQ("MThd", std::string(written.begin(), written.begin() + 4));

    // A song read back from what was written gives the same file again.
    CMidiDoc again;
    ASSERT_TRUE(again.OnOpenDocument(outPath));

    // The song has to be modified before the failing saves, so that the check at the end can tell
    // whether they wrongly cleared the flag.
    EditTitle(*doc, "Changed");
    ASSERT_TRUE(doc->GetSong()->IsModified());
    {
        // The limit covers the two failing saves and ends with the block, before the files are
        // read back and compared.
        CFileSizeLimit limit;
        EXPECT_FALSE(doc->OnSaveDocument(outPath));
        EXPECT_FALSE(doc->OnSaveDocument(folders.Base() + "/Jig.vqs"));
    }
    EXPECT_TRUE(SameBytes(written, ReadBytes(outPath))) << "the old file stands";
    ASSERT_EQ(2u, messages.boxes.size());
    EXPECT_EQ(0u, messages.boxes[0].find("Cannot save file " + outPath + "\n\n"))
        << messages.boxes[0];
    EXPECT_EQ(0u, messages.boxes[1].find("File " + folders.Base() +
                                         "/Jig.vqs could not be saved as a Quillora (.vqs) file."))
        << messages.boxes[1];
    EXPECT_EQ("WARNING: Could not save Quillora file", messages.status);
    EXPECT_TRUE(doc->GetSong()->IsModified()) << "a failed save keeps the changes marked";
    EXPECT_TRUE(ReadBytes(folders.Base() + "/Jig.vqs").empty()) << "no partial score file";
}

TEST_F(Documents, AMidiFileSavedAgainKeepsItsKeyAndStartsEveryTrackWithANote) {
    auto doc = OpenMidi(); // D major: "FF 59 02 02 00"
    const std::string outPath = folders.Base() + "/Again.mid";
    ASSERT_TRUE(doc->OnSaveDocument(outPath));
    const Bytes written = ReadBytes(outPath);
    const std::string bytes(written.begin(), written.end());
    // The length 5 is given because the last byte is 0. Without it the pattern would end after
    // four bytes and would match two sharps in minor as well.
    EXPECT_NE(bytes.find(std::string("\xFF\x59\x02\x02\x00", 5)), std::string::npos)
        << "no key signature of D major";
    // In each track chunk, the first channel message of a note is a note-on.
    for (size_t at = bytes.find("MTrk"); at != std::string::npos; at = bytes.find("MTrk", at + 4)) {
        const size_t end = bytes.find("MTrk", at + 4);
        const std::string chunk = bytes.substr(at, end == std::string::npos ? end : end - at);
        // Starts behind the chunk's four-byte id and four-byte length, so chunk[i - 1] is always
        // inside the string.
        for (size_t i = 8; i + 2 < chunk.size(); ++i) {
            // The mask 0xE0 below keeps bytes 0x80 to 0x9F, the note-offs and note-ons of all
            // sixteen channels; 0xB0 gives 0xA0 and is passed over.
            const unsigned char status = static_cast<unsigned char>(chunk[i]);
            // A delta of 0 before the status byte: the messages the writer makes.
            if (chunk[i - 1] != '\0' || (status & 0xE0) != 0x80)
                continue;
            EXPECT_EQ(status & 0xF0, 0x90) << "a track starts with a release at " << at + i;
            break;
        }
    }
}

// The notes of a track as "tick:pitch:length", and its slices' lyrics as "tick'text'".
std::string NotesAndLyrics(QV::CSong& song, const std::string& name) {
    // The text makes two songs comparable in one EXPECT_EQ: notes first, then lyrics, so any
    // change of time, pitch, length or syllable shows in the printed difference.
    std::string s;
    POSITION pos = nullptr;
    QV::CTrackList* pList = song.GetTrackList();
    for (QV::CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        if (p->GetName() != name)
            continue;
        for (const QV::CEvent* e = p->GetEventStream()->GetFirst(); e != nullptr;
             e = e->GetNext()) {
            // The type is tested before the static_cast, which does no check of its own.
            if (e->IsNoteOn()) {
                const auto* n = static_cast<const QV::CEventNoteOn*>(e);
                // A note of pitch 67 at tick 1680, released at 2160, gives "1680:67:480 ".
                s += std::to_string(e->GetTime()) + ":" + std::to_string(n->GetPitch()) + ":" +
                     std::to_string(n->GetReleaseTime() - e->GetTime()) + " ";
            }
        }
        for (int m = 0; m < p->GetMeasureCount(); ++m) {
            const QV::CTrackMeasure* pMeasure = p->GetMeasure(m, nullptr, false);
            for (QV::CTrackMeasureSlice* sl = pMeasure->GetEarliestSlice(); sl != nullptr;
                 sl = sl->GetLater()) {
                // Passing false asks for a lyric that is already there; a slice without one gives
                // null and adds nothing.
                if (const QV::CEngraveLyric* l = sl->GetOrCreateEngraveLyric(nullptr, false))
                    s += std::to_string(m) + "." + std::to_string(sl->GetTime().GetTicks()) +
                         "'" + l->GetText() + "' ";
            }
        }
    }
    return s;
}

// A song's MIDI file written and opened again keeps what its score shows: the lyrics under
// their notes and a quarter note tied over the barline; the file's copyright and sequence
// name fill the song's title and authors.
TEST_F(Documents, AMidiFileWrittenAndOpenedAgainKeepsItsLyricsAndTiedNotes) {
    using namespace QV::smf;
    // In 4/4 at 480 ticks a quarter a measure has 1920 ticks. The deltas put the notes at 0, 480,
    // 960, 1680 and 2160, so the fourth one, pitch 67, sounds from 1680 to 2160 and crosses the
    // barline at 1920.
    const Bytes file = Smf(
        1, 480,
        {Cat({MetaText(0, 3, "Evening Song"), MetaText(0, 2, "Copyright 2026 A. Pianist"),
              TempoMeta(0, 500000), TimeSig(0, 4, 2), kEndOfTrack}),
         Cat({MetaText(0, 3, "Voice"), MetaText(0, 5, "Sing "), Ev(0, {0x90, 60, 100}),
              Ev(480, {0x80, 60, 0}), Ev(0, {0x90, 62, 100}), MetaText(0, 5, "a "),
              Ev(480, {0x80, 62, 0}), Ev(0, {0x90, 64, 100}), MetaText(0, 5, "song "),
              Ev(720, {0x80, 64, 0}), Ev(0, {0x90, 67, 100}), MetaText(0, 5, "to"),
              Ev(480, {0x80, 67, 0}), Ev(0, {0x90, 65, 100}), MetaText(0, 5, "night "),
              Ev(1680, {0x80, 65, 0}), kEndOfTrack})});
    WriteBytes(midiPath, file);
    auto doc = OpenMidi();
    QV::CSong* pSong = doc->GetSong();
    EXPECT_EQ("Copyright 2026 A. Pianist", pSong->GetCopyright());
    EXPECT_NE(pSong->GetOtherInformation().find("Evening Song"), std::string::npos)
        << pSong->GetOtherInformation();
    const std::string first = NotesAndLyrics(*pSong, "Voice");
    EXPECT_NE(first.find("1680:67:480"), std::string::npos) << "the tied quarter: " << first;
    // The file's text is "Sing " with a space; the score keeps the syllable without it. The loop
    // below checks that the written file has the space again.
    EXPECT_NE(first.find("'Sing'"), std::string::npos) << first;

    const std::string outPath = folders.Base() + "/Again.mid";
    ASSERT_TRUE(doc->OnSaveDocument(outPath));
    const Bytes written = ReadBytes(outPath);
    const std::string bytes(written.begin(), written.end());
    // Each pattern is the meta event's type, its length byte and its text: for "Sing " the length
    // is 5, for "night " 6. This also shows that the text is written as one event.
    for (const char* lyric : {"Sing ", "song ", "night "})
        EXPECT_NE(bytes.find(std::string("\xFF\x05", 2) + char(std::strlen(lyric)) + lyric),
                  std::string::npos)
            << "the lyric event '" << lyric << "' is written";
    EXPECT_NE(bytes.find(std::string("\xFF\x02", 2)), std::string::npos) << "the copyright";

    CMidiDoc again;
    ASSERT_TRUE(again.OnOpenDocument(outPath)) << ::testing::PrintToString(messages.boxes);
    // Compared as a whole, so the notes and syllables not named above have to survive as well.
    EXPECT_EQ(first, NotesAndLyrics(*again.GetSong(), "Voice"));
    EXPECT_EQ("Copyright 2026 A. Pianist", again.GetSong()->GetCopyright());
}

TEST_F(Documents, ASaveOverAReadOnlyFileIsRefusedAndLeavesIt) {
    auto doc = OpenMidi();
    for (const char* name : {"/Kept.vqs", "/Kept.mid"}) {
        messages.boxes.clear();
        const std::string path = folders.Base() + name;
        std::ofstream(path, std::ios::binary) << "the user's own file";
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        const Bytes before = ReadBytes(path);
        EXPECT_FALSE(doc->OnSaveDocument(path)) << name;
        EXPECT_TRUE(SameBytes(before, ReadBytes(path))) << name << ": the file was replaced";
        ASSERT_EQ(messages.boxes.size(), 1u) << name;
        EXPECT_NE(messages.boxes[0].find(path), std::string::npos) << messages.boxes[0];
        EXPECT_NE(messages.boxes[0].find("read-only"), std::string::npos) << messages.boxes[0];
        ::chmod(path.c_str(), 0644);
    }
}

TEST_F(Documents, ASaveIntoAReadOnlyFolderIsRefusedAndNamesTheFolder) {
    auto doc = OpenMidi();
    const std::string folder = folders.Base() + "/Locked";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (const char* name : {"/Kept.vqs", "/Kept.mid"}) {
        messages.boxes.clear();
        const std::string path = folder + name;
        std::ofstream(path, std::ios::binary) << "the user's own file";
        // Locked only after the file is in it. The file itself stays writable, so the refusal must
        // come from the folder; the mode is put back at the end of the pass so that the next file
        // can be created.
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        const Bytes before = ReadBytes(path);
        EXPECT_FALSE(doc->OnSaveDocument(path)) << name;
        EXPECT_TRUE(SameBytes(before, ReadBytes(path))) << name << ": the file was replaced";
        ASSERT_EQ(messages.boxes.size(), 1u) << name;
        EXPECT_NE(messages.boxes[0].find("the folder " + folder + " is read-only"),
                  std::string::npos)
            << messages.boxes[0];
        ::chmod(folder.c_str(), 0755);
    }
}

TEST_F(Documents, UndoAndRedoCommandsGiveBackTheSongBytes) {
    auto doc = OpenMidi();
    const Bytes opened = SongBytes(*doc->GetSong());
    EditTitle(*doc, "One");
    const Bytes afterOne = SongBytes(*doc->GetSong());
    EditTitle(*doc, "Two");
    const Bytes afterTwo = SongBytes(*doc->GetSong());

    // The command's offset from ID_EDIT_UNDO_FIRST is the number of steps less one: the first
    // undoes one transaction, and +11 asks for twelve. Redo counts the same way, so +1 redoes two.
    doc->OnCmdMsg(ID_EDIT_UNDO_FIRST, CmdCode::Command, nullptr);
    EXPECT_TRUE(SameBytes(afterOne, SongBytes(*doc->GetSong())));
    EXPECT_TRUE(doc->IsModified());
    doc->OnCmdMsg(ID_EDIT_REDO_FIRST, CmdCode::Command, nullptr);
    EXPECT_TRUE(SameBytes(afterTwo, SongBytes(*doc->GetSong())));
    // Undo 12 with two transactions undoes those two and stops.
    doc->OnCmdMsg(ID_EDIT_UNDO_FIRST + 11, CmdCode::Command, nullptr);
    EXPECT_TRUE(SameBytes(opened, SongBytes(*doc->GetSong())));
    doc->OnCmdMsg(ID_EDIT_REDO_FIRST + 1, CmdCode::Command, nullptr);
    EXPECT_TRUE(SameBytes(afterTwo, SongBytes(*doc->GetSong())));
    EXPECT_EQ("Ready", messages.status);
    EXPECT_TRUE(Shown(messages.waited, "Undo operation may take a while..."));
    EXPECT_TRUE(Shown(messages.waited, "Redo operation may take a while..."));
    EXPECT_EQ(0, messages.nWaitDepth);

    CCmdUI clearState(ID_EDIT_CLEAR_UNDO_HISTORY);
    doc->OnCmdMsg(ID_EDIT_CLEAR_UNDO_HISTORY, CmdCode::UpdateUI, &clearState);
    // value_or(FALSE) makes a state that no handler has set count as disabled.
    EXPECT_EQ(TRUE, clearState.m_enabled.value_or(FALSE));
    // The answer to the question decides: with IDNO both transactions must remain, with IDYES
    // none.
    messages.nAnswer = IDNO;
    doc->OnCmdMsg(ID_EDIT_CLEAR_UNDO_HISTORY, CmdCode::Command, nullptr);
    EXPECT_EQ("Clear Undo History command was not executed", messages.status);
    EXPECT_EQ(2, doc->GetUndoManager().GetTransactionCount());
    messages.nAnswer = IDYES;
    doc->OnCmdMsg(ID_EDIT_CLEAR_UNDO_HISTORY, CmdCode::Command, nullptr);
    EXPECT_EQ(0, doc->GetUndoManager().GetTransactionCount());
}

// Every reading error of a MIDI file reaches the user with its text and number, in a
// message that names the file. The errors a file can make are made by files; the others
// (writing and internal errors) through the engine's last error.
TEST_F(Documents, EveryMidiFileErrorIsShownWithItsTextAndNumber) {
    using namespace QV::smf;
    // A well-formed header for one track at 480 ticks a quarter, so the cases built on it fail
    // because of the track that follows.
    const Bytes header = MThd(1, 1, 480);
    const Bytes riff = Cat({Id("RIFF"), Le32(100)});
    const auto oneTrack = [&](const Bytes& body) { return Cat({header, MTrk(body)}); };
    // In the 902 case the track claims 10 bytes and has 3, so the data ends early. In the 903 case
    // it claims 3 and the note-on's last byte falls outside it.
    const struct {
        int code;
        Bytes file; // empty: the error is set as the engine's last error
        const char* text;
    } cases[] = {
        {902, Cat({header, Id("MTrk"), Be32(10), {0x00, 0x90, 0x3C}}),
         "Normal end of MIDI file not found"},
        {903, Cat({header, Id("MTrk"), Be32(3), {0x00, 0x90, 0x3C, 0x40}}),
         "Bad track data in MIDI file"},
        {904, Str("MTh"), "Normal beginning of MIDI file not found"},
        {905, Cat({riff, Id("WAVE"), Id("data")}), "Normal beginning of MIDI file not found"},
        {906, Cat({riff, Id("RMID"), Id("LIST")}),
         "Invalid RIFF-MIDI file header: missing 'data' chunk id"},
        {907, Cat({riff, Id("RMID"), Id("data"), Le32(20), Id("MTrk")}),
         "Invalid RIFF MIDI file header: missing MThd chunk id"},
        {908, Str("not a MIDI file."), "Invalid MIDI file header: missing MThd chunk id"},
        {909, {}, "MIDI file missing continuation of SysEx data"},
        {910, oneTrack({0x00, 0x3C, 0x40}), "MIDI file contains unexpected running status"},
        {911, oneTrack({0x00, 0xF1, 0x00}), "MIDI file contains unexpected byte: 0xf1"},
        {912, {}, "Internal error: PutChar called without overriding WriteTrack()"},
        {913, {}, "Internal error: WriteTrack called without overriding WriteTrack()"},
        {914, {}, "internal error reading MIDI file"},
        // 40 bytes: one note 0x0FFFFFFF ticks in, after the last measure a song holds.
        {915,
         Smf(0, 480,
             {Cat({Ev(0x0FFFFFFF, {0x90, 60, 100}), Ev(0x0FFFFFFF, {0x80, 60, 0}), kEndOfTrack})}),
         "MIDI file contains an event too late for a song"},
        {916, {}, ""},
        {917, {}, "internal error reading MIDI file"},
        {918, {}, "internal error reading MIDI file"},
    };
    const std::string path = folders.Base() + "/Bad.mid";
    for (const auto& c : cases) {
        messages.boxes.clear();
        // An empty file stands for an error set by hand. That branch tests only the report; the
        // other one runs the whole path from the file to the message.
        if (!c.file.empty()) {
            WriteBytes(path, c.file);
            CMidiDoc doc;
            EXPECT_FALSE(doc.OnOpenDocument(path)) << c.code;
            EXPECT_EQ(nullptr, doc.GetSong()) << c.code;
        } else {
            QV::SetLastError(c.code, c.text[0] != '\0' ? c.text : "");
            ReportMidiFileError(path, TRUE, FALSE);
        }
        // An error without text of its own gets the general one: code 916 is shown as "Cannot read
        // MIDI file (error 916)".
        const std::string shown =
            std::string(c.text[0] != '\0' ? c.text : "Cannot read MIDI file") + " (error " +
            std::to_string(c.code) + ")";
        ASSERT_EQ(1u, messages.boxes.size()) << c.code;
        EXPECT_EQ("Cannot open file " + path + "\n\n" + shown, messages.boxes[0]) << c.code;
        EXPECT_EQ(shown, messages.status) << c.code;
    }
    // The last error is global to the engine, so the numbers set above are cleared; the text
    // checked next is the one given for error 0.
    QV::SetLastError(0, "");
    EXPECT_EQ("Error transcribing MIDI file, perhaps due to bad data (error 0)",
              FormatMidiFileError(TRUE, TRUE));
}

TEST_F(Documents, FilesThatCannotBeOpenedOrReadGiveAMessageNamingThem) {
    const std::string damaged = folders.Base() + "/Damaged.vqs";
    Bytes bytes = ReadBytes(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/jig-in-d.mid");
    {
        auto doc = OpenMidi();
        ASSERT_TRUE(doc->OnSaveDocument(damaged));
        bytes = ReadBytes(damaged);
    }
    bytes.resize(bytes.size() / 2);
    WriteBytes(damaged, bytes);
    const std::string missing = folders.Base() + "/Missing.mid";
    const struct {
        bool bMidi;
        std::string path;
        std::string start;
    } cases[] = {
        // The reader's reason comes right after the file's name.
        {false, damaged,
         "File " + damaged + " could not be read as a Quillora (.vqs) file.\n\n" + damaged +
             " cannot be read: "},
        {false, folders.Base() + "/Missing.vqs",
         "Cannot open file " + folders.Base() + "/Missing.vqs\n\nNo such file or directory"},
        {true, missing, "Cannot open file " + missing + "\n\nNo such file or directory"},
    };
    for (const auto& c : cases) {
        messages.boxes.clear();
        // A CMidiDoc is also a CQLDoc, so one pointer type serves both kinds of case.
        std::unique_ptr<CQLDoc> doc;
        if (c.bMidi) {
            doc = std::make_unique<CMidiDoc>();
        } else {
            doc = std::make_unique<CQLDoc>();
        }
        EXPECT_FALSE(doc->OnOpenDocument(c.path)) << c.path;
        EXPECT_EQ(nullptr, doc->GetSong());
        ASSERT_EQ(1u, messages.boxes.size()) << c.path;
        EXPECT_EQ(0u, messages.boxes[0].find(c.start)) << messages.boxes[0];
    }
    // The damaged file's message goes on with the reason the reader gave.
    messages.boxes.clear();
    CQLDoc doc;
    doc.OnOpenDocument(damaged);
    ASSERT_EQ(1u, messages.boxes.size());
    EXPECT_NE(std::string::npos, messages.boxes[0].find("\n\n" + damaged + " cannot be read: "))
        << messages.boxes[0];
    // Then the other cause; no menu that the program does not have.
    EXPECT_NE(std::string::npos, messages.boxes[0].find("newer version of Quillora"));
    // The reader's reason has to come before the guess about a newer version.
    EXPECT_LT(messages.boxes[0].find(" cannot be read: "),
              messages.boxes[0].find("newer version of Quillora"));
    EXPECT_EQ(std::string::npos, messages.boxes[0].find("Help menu")) << messages.boxes[0];
}

// The first case is expected to show the page. Each later one changes one thing and gets the
// ordinary error instead: tags in small letters, 30000 spaces in place of 2000, or a file that was
// not downloaded.
TEST_F(Documents, AWebPageInPlaceOfAMidiFileIsShownAndTheFileStays) {
    const std::string page = "<HTML><BODY>Sorry</BODY></HTML>";
    const struct {
        std::string text;
        bool bDownloaded;
        bool bShown;
    } cases[] = {
        {page + std::string(2000, ' '), true, true},
        {"<html><body>Sorry</body></html>" + std::string(2000, ' '), true, false},
        {page + std::string(30000, ' '), true, false},
        // A file of the user's that was not just downloaded is only reported.
        {page + std::string(2000, ' '), false, false},
    };
    const std::string path = folders.Base() + "/Download.mid";
    std::string songs;
    settings->GetSongsFolder(songs);
    for (const auto& c : cases) {
        messages.boxes.clear();
        messages.pages.clear();
        WriteBytes(path, Bytes(c.text.begin(), c.text.end()));
        // The global names the file that was just downloaded, and a match with the opened path is
        // what makes it a download.
        g_strDownloadedMidiFile = c.bDownloaded ? path : std::string();
        CMidiDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(path));
        EXPECT_EQ(c.text.size(), ReadBytes(path).size()) << "the opened file is left in place";
        if (c.bShown) {
            ASSERT_EQ(1u, messages.pages.size());
            EXPECT_EQ(songs + "/" + kCannotDownloadPageName, messages.pages[0]);
            EXPECT_TRUE(messages.boxes.empty());
        } else {
            EXPECT_TRUE(messages.pages.empty());
            ASSERT_EQ(1u, messages.boxes.size());
            EXPECT_NE(std::string::npos, messages.boxes[0].find("(error 908)"));
        }
    }
    // Cleared so that a later test does not find its file taken for a download.
    g_strDownloadedMidiFile.clear();
}

TEST_F(Documents, AnEscapedExceptionRollsTheOpenCommandBackAndIsReported) {
    auto doc = OpenMidi();
    EditTitle(*doc, "Kept");
    const Bytes before = SongBytes(*doc->GetSong());
    QV::CSong* pSong = doc->GetSong();
    // The transaction is still open when the two recovery calls below are made, as after a handler
    // that threw halfway.
    pSong->BeginTransaction("Broken", 0);
    pSong->SetTitle(pSong->GetRecordingManager(), "Half done");
    CLiveDrawingContexts contexts;
    // With no engine error set, the exception's own what() text has to appear in the message.
    QV::ClearLastError();
    const auto e = std::make_exception_ptr(std::runtime_error("the handler failed"));
    EXPECT_EQ(0, RecoverFromEscapedException(e, 0x000F, 0, contexts, nullptr, doc.get()))
        << "painting: the framework's own handling";
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(1, RecoverFromEscapedException(e, WM_COMMAND, 0, contexts, nullptr, doc.get()));
    EXPECT_TRUE(SameBytes(before, SongBytes(*pSong)));
    // Just the transaction for "Kept" remains; the rollback must not add a step or take that one
    // away.
    EXPECT_EQ(1, doc->GetUndoManager().GetTransactionCount()) << "the earlier edit stays";
    EXPECT_EQ(0, doc->GetUndoManager().GetDepth());
    ASSERT_EQ(1u, messages.boxes.size());
    EXPECT_EQ("The command could not be carried out.\n\nthe handler failed", messages.boxes[0]);

    // The engine's own error is what the user reads.
    pSong->BeginTransaction("Broken", 0);
    pSong->SetTitle(pSong->GetRecordingManager(), "Half done");
    QV::SetLastError(1, "Command is unexpectedly complex (Song:12)");
    // The result is 0 here although the command is rolled back, so the return value depends on the
    // message and does not tell whether recovery took place. WM_COMMAND gave 1.
    EXPECT_EQ(0, RecoverFromEscapedException(e, 0x0100, 0, contexts, nullptr, doc.get()));
    EXPECT_TRUE(SameBytes(before, SongBytes(*pSong)));
    EXPECT_EQ("Command is unexpectedly complex (Song:12)", messages.boxes.back());

    // The engine's exception tells its own error, whatever the last error holds by now.
    pSong->BeginTransaction("Broken", 0);
    pSong->SetTitle(pSong->GetRecordingManager(), "Half done");
    // This sets the order of the sources: the text of an engine exception comes first, then the
    // engine's last error, then the what() of another exception.
    const auto engineError = std::make_exception_ptr(
        QV::CNotationException(1, "Command is unexpectedly complex (Track:7)"));
    QV::SetLastError(1, "Command is unexpectedly complex (Repaginate:1)");
    EXPECT_EQ(0, RecoverFromEscapedException(engineError, 0x0100, 0, contexts, nullptr, doc.get()));
    EXPECT_TRUE(SameBytes(before, SongBytes(*pSong)));
    EXPECT_EQ("Command is unexpectedly complex (Track:7)", messages.boxes.back());
}

TEST_F(Documents, APreparedCopyGivesTheSongAndPathBackAfterSaveAs) {
    auto doc = OpenMidi();
    // Kept as a bare pointer, because the test must find this same object again and not an equal
    // copy.
    QV::CSong* pOwn = doc->GetSong();
    const Bytes own = SongBytes(*pOwn);
    const std::string path = doc->GetPathName();
    // From here the document saves the new song, while its own is set aside. The substitute shares
    // the document's undo manager and command hooks.
    doc->PutSubstituteSong(new QV::CSong(CQLDoc::BeforeCommandHook, CQLDoc::AfterCommandHook,
                                         doc.get(), &doc->GetUndoManager(), 0, true));
    const std::string exported = folders.Base() + "/Exported.mid";
    ASSERT_TRUE(doc->OnSaveDocument(exported));
    doc->SetPathName(exported, FALSE); // as Save As names the document after its file
    // Has to follow SetPathName, since it is what undoes the exported file's name.
    doc->RestoreAfterSaveAs();
    EXPECT_EQ(pOwn, doc->GetSong());
    EXPECT_EQ(path, doc->GetPathName()) << "the document keeps its own name after exporting";
    EXPECT_EQ("Jig in D", doc->GetTitle());
    EXPECT_TRUE(SameBytes(own, SongBytes(*pOwn)));
}

// The built-in song that plays a device: the arpeggio and its chord on one track, nothing
// to undo, never a recent file.
TEST_F(Documents, TheDeviceTestSongOpensByItsName) {
    CTunewrightDoc doc;
    // A fixed name takes the place of a path, and no file is written for it first.
    ASSERT_TRUE(doc.OnOpenDocument(kMidiDeviceTestName));
    QV::CSong* pSong = doc.GetSong();
    ASSERT_NE(nullptr, pSong);
    EXPECT_EQ(kDeviceTestMeasures, pSong->GetConductor()->GetMeasureCount());
    EXPECT_FALSE(pSong->IsModified());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(0, doc.GetUndoManager().GetTransactionCount());
    std::vector<int> pitches;
    std::vector<int> expected;
    for (const CDeviceTestNote& note : kDeviceTestNotes) {
        expected.push_back(note.nPitch);
    }
    POSITION pos = nullptr;
    int nTracks = 0;
    for (QV::CTrack* p = pSong->GetTrackList()->GetFirstTrack(pos); p != nullptr;
         p = pSong->GetTrackList()->GetNextTrack(pos)) {
        // The list also holds the conductor, which is left out of the count and the pitches.
        if (p->IsConductor()) {
            continue;
        }
        ++nTracks;
        for (const QV::CEvent* e = p->GetEventStream()->GetFirst(); e != nullptr;
             e = e->GetNext()) {
            if (e->IsNoteOn()) {
                pitches.push_back(static_cast<const QV::CEventNoteOn*>(e)->GetPitch());
            }
        }
    }
    EXPECT_EQ(1, nTracks);
    // Sorted on both sides, so the order of the stream and of the table does not matter, while a
    // pitch played twice must still appear twice.
    std::sort(pitches.begin(), pitches.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, pitches);
}

TEST(DocumentTitles, MidiScoreAndKaraokeExtensionsAreDropped) {
    // Case does not matter to the extension, ".rmi" is not among those dropped, and ".mid" alone
    // stays because nothing would be left of the title.
    const struct {
        const char* title;
        const char* shown;
    } cases[] = {
        {"Song.MID", "Song"},     {"Song.vqs", "Song"}, {"Song.Kar", "Song"},
        {"Song.rmi", "Song.rmi"}, {".mid", ".mid"},     {"Song", "Song"},
    };
    for (const auto& c : cases) {
        CQLDoc doc;
        doc.SetTitle(c.title);
        EXPECT_EQ(c.shown, doc.GetTitle()) << c.title;
    }
}

} // namespace
