// Test helpers: a song as the bytes of its score-file record, and a small song to edit.
//
// The main undo check: take the bytes, run a command, undo, and compare; redo and compare
// with the bytes after the command. A field that undo forgets to restore shows as a
// difference at its offset.
#pragma once

#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QV::test {

using Bytes = std::vector<BYTE>;

// The meters that the tests use most.
constexpr METER k4over4 = METER::FromGroups(4, 0, 0, 0, 4);
constexpr METER k3over4 = METER::FromGroups(3, 0, 0, 0, 4);

// The song written through a storing archive, as a score file holds it.
inline Bytes SongBytes(const CSong& song) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(&song);
        ar.Close();
    }
    return file.Detach();
}

// Reads a song back from its bytes (no callbacks, no manager).
inline std::unique_ptr<CSong> SongFromBytes(const Bytes& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CSong> song(CSong::ReadFromArchive(ar, nullptr, nullptr, nullptr, nullptr));
    ar.Close();
    return song;
}

// Equal bytes, or the offset of the first difference.
inline ::testing::AssertionResult SameBytes(const Bytes& expected, const Bytes& actual) {
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) {
        ++i;
    }
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "sizes %zu and %zu, first difference at offset %zu",
                  expected.size(), actual.size(), i);
    return ::testing::AssertionFailure() << buffer;
}

// The bytes that `write` stores through an archive.
inline Bytes Store(const std::function<void(CArchive&)>& write) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    return file.Detach();
}

// Lets `read` load from the bytes through an archive.
inline void Load(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    read(ar);
}

// Reads one object of the class from the bytes; every byte must be used.
template <class T> std::unique_ptr<T> ReadRecord(const Bytes& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<T> object(static_cast<T*>(ar.ReadObject(RUNTIME_CLASS(T))));
    EXPECT_EQ(0u, ar.BytesRemaining());
    ar.Close();
    return object;
}

// The text of the engine's last error.
inline std::string LastErrorText() {
    std::string text;
    GetLastError(&text);
    return text;
}

// The call fails through the engine's assertion in the named source file ("Slice").
inline bool FailsIn(const std::function<void()>& call, const std::string& file) {
    ClearLastError();
    try {
        call();
    } catch (const CNotationException&) {
        return LastErrorText().rfind("Command is unexpectedly complex (" + file + ":", 0) == 0;
    }
    return false;
}

// The main undo rule after a command: undo gives back the bytes before it, redo the bytes
// after it.
inline void ExpectUndoAndRedo(CUndoManager& undo, const CSong& song, const Bytes& before,
                              const Bytes& after, const std::string& what = "") {
    ASSERT_TRUE(undo.Undo()) << what;
    EXPECT_TRUE(SameBytes(before, SongBytes(song))) << what;
    ASSERT_TRUE(undo.Redo()) << what;
    EXPECT_TRUE(SameBytes(after, SongBytes(song))) << what;
}

// What the after-command callback saw, and what it answers.
struct CommandLog {
    int nBefore = 0;
    int nAfter = 0;
    int nAnswer = 1;
    bool bThrow = false;
};

inline int CountBefore(CSong*, void* pArgument) {
    ++static_cast<CommandLog*>(pArgument)->nBefore;
    return 1;
}

inline int CountAfter(CSong*, void* pArgument, int) {
    auto* pLog = static_cast<CommandLog*>(pArgument);
    ++pLog->nAfter;
    if (pLog->bThrow) {
        pLog->bThrow = false;
        QV_ASSERT(false);
    }
    return pLog->nAnswer;
}

// A song with a manager and the document's callbacks: four measures of 4/4 and one track
// with two notes, made without recording.
class SongFixture : public ::testing::Test {
public:
    SongFixture() {
        song = std::make_unique<CSong>(CountBefore, CountAfter, &log, &undo, 0, true);
        conductor = song->GetConductor();
        conductor->AppendMeasures(nullptr, 4, nullptr);
        track = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        track->SetName(nullptr, "Flute");
        track->GetMeasure(3, nullptr, true);
        track->AddNote(nullptr, 0, 60, 100, 480, 64);
        track->AddNote(nullptr, 960, 64, 90, 1440, 64);
        song->SyncStaffArrangements(nullptr);
    }

    // The engravings of notes belong to the measures' slices; in these tests they belong
    // to the fixture, which unlinks and frees them before the song goes.
    ~SongFixture() override {
        for (CEngraveNote* p : engravings) {
            p->DetachFromEvent(nullptr, false);
            delete p;
        }
    }

    CEngraveNote* Engrave(CEventNoteOn* pNoteOn, const CLocation& location = CLocation()) {
        engravings.push_back(new CEngraveNote(nullptr, pNoteOn, location));
        return engravings.back();
    }

    Bytes Current() const { return SongBytes(*song); }

    // The fixture's song becomes the one stored in the bytes (a transcribed file, say),
    // with the fixture's callbacks and manager; the track is its first after the conductor.
    void AdoptSong(const Bytes& bytes) {
        undo.Clear();
        song.reset();
        song.reset(CSong::LoadFromMemory(bytes.data(), bytes.size(), CountBefore, CountAfter,
                                         &log, &undo));
        ASSERT_NE(nullptr, song);
        conductor = song->GetConductor();
        POSITION pos = nullptr;
        song->GetTrackList()->GetFirstTrack(pos);
        track = song->GetTrackList()->GetNextTrack(pos);
    }
    CUndoManager* Undo() { return song->GetRecordingManager(); }

    enum class Outcome { Thrown, RefusedAtEnd, Done };

    // Runs the command in one transaction. A command that throws the engine's exception is
    // aborted and one that the end of the command refuses is rolled back; either way the
    // song's bytes must be as before. Otherwise, when the command changed the song, `check`
    // looks at it, and undo and redo must give the exact bytes; the song is left as after
    // the command.
    // With a bracket given (a score's command bracket, which first stops its
    // repagination), the command opens and ends through it.
    struct CommandBracket {
        std::function<void(const char*)> begin;
        std::function<int()> end;
    };
    Outcome RunCommand(const std::function<void()>& command, const std::function<void()>& check,
                       const std::string& what, const CommandBracket* pBracket = nullptr) {
        const Bytes before = Current();
        if (pBracket != nullptr) {
            pBracket->begin("Command");
        } else {
            song->BeginTransaction("Command", 0);
        }
        try {
            command();
        } catch (const CNotationException&) {
            song->AbortTransaction(0);
            EXPECT_TRUE(SameBytes(before, Current())) << what;
            return Outcome::Thrown;
        }
        const int nEnd = pBracket != nullptr ? pBracket->end() : song->EndTransaction(0, TRUE);
        if (nEnd != 1) {
            EXPECT_TRUE(SameBytes(before, Current())) << what;
            return Outcome::RefusedAtEnd;
        }
        const Bytes after = Current();
        if (SameBytes(before, after)) {
            return Outcome::Done;
        }
        if (check) {
            check();
        }
        ExpectUndoAndRedo(undo, *song, before, after, what);
        return Outcome::Done;
    }

    // Runs the command in one transaction and holds it to the main undo rule: undo gives
    // back the song's bytes before it, redo the bytes after it. A command that changed
    // nothing is not undone (with bMustChange it fails the test). The song is left as after
    // the command.
    void ExpectExactUndo(const std::function<void()>& command, const char* what = "",
                         bool bMustChange = false) {
        const Bytes before = Current();
        song->BeginTransaction("Command", 0);
        command();
        ASSERT_EQ(1, song->EndTransaction(0, TRUE)) << what;
        const Bytes after = Current();
        if (SameBytes(before, after)) {
            EXPECT_FALSE(bMustChange) << what << ": the command changed nothing";
            return;
        }
        ExpectUndoAndRedo(undo, *song, before, after, what);
    }

    // ExpectExactUndo for a command that must change the song, traced under its name. The
    // song is left as after the command.
    void ExpectUndoable(const char* name, const std::function<void()>& command) {
        SCOPED_TRACE(name);
        ExpectExactUndo(command, name, true);
    }

    // ExpectUndoable, then the command undone: the song is left as before it.
    void ExpectUndoableThenUndo(const char* name, const std::function<void()>& command) {
        ExpectUndoable(name, command);
        ASSERT_TRUE(undo.Undo()) << name;
    }

    CommandLog log;
    CUndoManager undo;
    std::unique_ptr<CSong> song;
    CConductor* conductor = nullptr;
    CTrack* track = nullptr;
    std::vector<CEngraveNote*> engravings;
};

} // namespace QV::test
