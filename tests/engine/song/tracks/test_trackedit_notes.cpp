// A track's note operations and searches: the lyrics' move to nearby notes and the search
// for the track they belong to, cutting the notes at a location, turning notes into a
// tuplet, and the note searches of the editing tools.
#include "tests/engine/song/MeasureFixture.h"

#include "engine/engrave/Entextc.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/SongOptions.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/TrackEdit.h"

#include <string>
#include <vector>

namespace QV::test {
namespace {

class TrackNotesTest : public MeasureFixture {
public:
    TrackNotesTest() { track->GetEventStream()->DeleteAll(nullptr, false); }

    // A note of the track at (measure, ticks), nLength ticks long, performed as written.
    CEngraveNote* NoteOf(CTrack* pTrack, int nMeasure, int nTicks, int nPitch, int nLength,
                         int nVoice = 0) {
        const int nAttack = conductor->GetAbsoluteTicks(CLocation(nMeasure, nTicks));
        CLocation release;
        conductor->TicksToLocation(nAttack + nLength, release);
        return pTrack->GetSliceAt(nMeasure, TIMEVALUE(nTicks), nullptr, true, false)
            ->AddNewNote(nullptr, release, nVoice, nPitch, nAttack, 100, nAttack + nLength, 64);
    }

    void Lyric(CTrack* pTrack, int nMeasure, int nTicks, const std::string& text) {
        pTrack->GetOrCreateEngraveLyric(nMeasure, TIMEVALUE(nTicks), nullptr, true)
            ->SetText(nullptr, text);
    }

    void Rebuild(CTrack* pTrack) {
        for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
            CTrackMeasure* m = pTrack->GetMeasure(i, nullptr, false);
            m->RebuildVoices(nullptr, g_tvZero, m->GetLength());
        }
    }

    // "measure:ticks=text" of every lyric of the track, in order.
    static std::string Lyrics(CTrack* pTrack) {
        std::string text;
        for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
            const CTrackMeasure* m = pTrack->GetMeasure(i, nullptr, false);
            for (const CTrackMeasureSlice* s = m->GetEarliestSlice(); s; s = s->GetLater()) {
                if (const auto* p = static_cast<const CEngraveLyric*>(
                        s->FindEngravingOfClass(RUNTIME_CLASS(CEngraveLyric)))) {
                    text += (text.empty() ? "" : " ") + std::to_string(i) + ':' +
                            std::to_string(s->GetTime().GetTicks()) + '=' + p->GetText();
                }
            }
        }
        return text;
    }

    CTrack* NewTrack(const char* name) {
        CTrack* p = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        p->SetName(nullptr, name);
        p->GetMeasure(3, nullptr, true);
        return p;
    }
};

// Lyrics on slices where no note begins: one 60 ticks after a note moves back to it, one
// 100 ticks before a note moves on to it, one on a tie continuation moves to the note 90
// ticks later; a lyric 240 ticks from the nearest note, and one whose note slice already
// has a lyric, stay. Every verse goes along.
TEST_F(TrackNotesTest, LyricsMoveToNotesWithinTheirReach) {
    NoteOf(track, 0, 0, 60, 480);
    Lyric(track, 0, 60, "one\ntwo");
    NoteOf(track, 0, 960, 62, 480);
    Lyric(track, 0, 860, "three");
    NoteOf(track, 1, 1440, 64, 600); // tied over the barline to 2:120
    Measure(2)->ContinueNotesFromPreviousMeasure(nullptr);
    Lyric(track, 2, 0, "four");
    NoteOf(track, 2, 90, 65, 30);
    Lyric(track, 3, 0, "far");
    NoteOf(track, 3, 240, 67, 480);
    Lyric(track, 3, 1200, "kept");
    NoteOf(track, 3, 1440, 69, 480);
    Lyric(track, 3, 1440, "own");
    Rebuild(track);
    song->SyncStaffArrangements(nullptr);
    ExpectUndoable("Attach Lyrics", [&] { track->AttachLyricsToNearbyNotes(Undo(), 120, 120); });
    EXPECT_EQ("0:0=one\ntwo 0:960=three 2:90=four 3:0=far 3:1200=kept 3:1440=own", Lyrics(track));
}

// The lyrics stand at 0, 480 and 960: the track with one note at each of those places
// beats the one with chords there, and both beat a track whose notes lie elsewhere.
TEST_F(TrackNotesTest, LyricsMatchTheTrackOfSingleNotes) {
    CTrack* pWords = NewTrack("Words");
    for (int t : {0, 480, 960}) {
        Lyric(pWords, 0, t, "la");
    }
    CTrack* pChords = NewTrack("Chords");
    CTrack* pLine = NewTrack("Line");
    CTrack* pElsewhere = NewTrack("Elsewhere");
    for (int t : {0, 480, 960}) {
        NoteOf(pChords, 0, t + 30, 60, 240);
        NoteOf(pChords, 0, t + 30, 64, 240);
        NoteOf(pLine, 0, t + 30, 72, 240);
        NoteOf(pElsewhere, 1, t, 72, 240);
    }
    EXPECT_EQ(pLine, pWords->FindTrackMatchingLyrics(60));
    // Out of reach of the tolerance a track without notes loses least: the first of them.
    EXPECT_EQ(track, pWords->FindTrackMatchingLyrics(10));
}

// Both staves sing at the first beat; the first listed one's verse stands there and the
// second fills the verse the first lacks. Their other lyrics keep their places.
TEST_F(TrackNotesTest, MergedStavesKeepTheLyricsOfBoth) {
    CTrack* pA = NewTrack("A");
    CTrack* pB = NewTrack("B");
    NoteOf(pA, 0, 0, 72, 480);
    NoteOf(pB, 0, 0, 60, 480);
    NoteOf(pB, 0, 480, 62, 480);
    Lyric(pA, 0, 0, "la");
    Lyric(pB, 0, 0, "lo\nli");
    Lyric(pB, 0, 480, "x");
    song->SyncStaffArrangements(nullptr);
    CTrack* pMerged = nullptr;
    ExpectUndoable("Merge Staves", [&] {
        pMerged = song->GetTrackList()->AddTrack(Undo(), true, pB, false);
        pMerged->MergeTracksPair(Undo(), nullptr, pA, pB);
    });
    ASSERT_NE(nullptr, pMerged);
    EXPECT_EQ("0:0=la\nli 0:480=x", Lyrics(pMerged));
    EXPECT_EQ("0:0=la", Lyrics(pA));
}

// "code@start-end" of every ornament of the track, in slice order.
static std::string Ornaments(CTrack* pTrack) {
    std::string text;
    for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
        const CTrackMeasure* m = pTrack->GetMeasure(i, nullptr, false);
        for (const CTrackMeasureSlice* s = m->GetEarliestSlice(); s; s = s->GetLater()) {
            for (const CEngraveOrnament* p = s->GetFirstOrnament(); p; p = p->m_pNextOrnament) {
                text += std::to_string(p->GetOrnamentCode()) + '@' +
                        std::to_string(p->m_start.m_nMeasure) + ':' +
                        std::to_string(p->m_start.m_offset.GetTicks()) + '-' +
                        std::to_string(p->m_end.m_nMeasure) + ':' +
                        std::to_string(p->m_end.m_offset.GetTicks()) + ' ';
            }
        }
    }
    return text;
}

// A trill over the first beat and one over the last beat, which ends with the copied
// range: both are laid anew over the copied notes two measures later. A trill that the
// copy would lay across a triplet's end is refused with the reason the ornament gives,
// and the song stays as it was.
TEST_F(TrackNotesTest, ARangeCopyLaysTheOrnamentsAnewOverTheCopiedNotes) {
    NoteOf(track, 0, 0, 72, 480);
    NoteOf(track, 0, 480, 74, 960);
    NoteOf(track, 0, 1440, 76, 480);
    Rebuild(track);
    new CEngraveTrill(nullptr, Slice(0, 0), CLocation(0, 0), CLocation(0, 480));
    new CEngraveTrill(nullptr, Slice(0, 1440), CLocation(0, 1440), CLocation(1, 0));
    song->SyncStaffArrangements(nullptr);
    EXPECT_EQ(Outcome::Done, RunCommand(
                                 [&] {
                                     track->CopyRangeFrom(Undo(), nullptr, track, false, false,
                                                          false, -1, CLocation(0, 0),
                                                          CLocation(1, 0), CLocation(2, 0), 0);
                                 },
                                 [&] {
                                     EXPECT_EQ("2@0:0-0:480 2@0:1440-1:0 2@2:0-2:480 2@2:1440-3:0 ",
                                               Ornaments(track));
                                 },
                                 "copy"));

    Measure(1)->SetZoneTuplet(nullptr, 0, 3, g_tvZero, TIMEVALUE(480), false, false);
    NoteOf(track, 1, 160, 67, 480);
    Rebuild(track);
    new CEngraveTrill(nullptr, Slice(1, 160), CLocation(1, 160), CLocation(1, 640));
    ClearLastError();
    EXPECT_EQ(Outcome::Thrown, RunCommand(
                                   [&] {
                                       track->CopyRangeFrom(Undo(), nullptr, track, false, false,
                                                            false, -1, CLocation(1, 0),
                                                            CLocation(2, 0), CLocation(3, 0), 0);
                                   },
                                   nullptr, "copy across the triplet"));
    EXPECT_NE(0, LastError());
    EXPECT_NE(kOrnamentTieError, LastError());
}

// A slice engraving that writes down where it is asked for its notation object.
class LoggedEngraving : public CTrackMeasureSliceEngrave {
public:
    LoggedEngraving(std::string& log, bool bHidden) : m_log(log), m_bHidden(bHidden) {}
    bool IsHiddenBy(const CStaffDescription*, const CEngravingFilter*) const override {
        return m_bHidden;
    }
    void CreateNotationObject(CUndoManager*, CScore*, CTrack* pTrack, int nMeasure,
                              const TIMEVALUE& time) override {
        m_log += pTrack->GetName() + ' ' + std::to_string(nMeasure) + ':' +
                 std::to_string(time.GetTicks()) + ' ';
    }

private:
    std::string& m_log;
    bool m_bHidden;
};

// Slices in measures 0 to 3 of the track, one of them hidden by the filter; the score
// shows measures 1 to 2, and measure 2 alone needs engraving. A hidden staff makes none.
TEST_F(TrackNotesTest, SliceEngravingsMakeTheirNotationOnTheMeasuresToEngrave) {
    std::string log;
    for (int m = 0; m < 4; ++m) {
        Slice(m, 0)->AddEngraving(nullptr, new LoggedEngraving(log, false));
    }
    Slice(2, 480)->AddEngraving(nullptr, new LoggedEngraving(log, false));
    Slice(2, 960)->AddEngraving(nullptr, new LoggedEngraving(log, true));
    ClearEngravingFlags();
    Measure(2)->SetNeedsEngraving(true, false);
    CScore score(song.get());
    score.SetFirstMeasure(1);
    score.SetLastMeasure(2);
    song->CreateSliceEngravingNotation(nullptr, &score, song->GetStaffArrangement(), nullptr);
    EXPECT_EQ("Flute 2:0 Flute 2:480 ", log);
    log.clear();
    song->GetStaffArrangement()->FindStaffOfTrack(track)->SetHidden(nullptr, true);
    song->CreateSliceEngravingNotation(nullptr, &score, song->GetStaffArrangement(), nullptr);
    EXPECT_EQ("", log);
}

static std::string At(const CLocation& l) {
    return std::to_string(l.m_nMeasure) + ':' + std::to_string(l.m_offset.GetTicks());
}

// "tick:pitch-release" of the track's notes, in stream order.
static std::string Events(const CTrack* pTrack) {
    std::string text;
    for (const CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOn()) {
            const auto* pOn = static_cast<const CEventNoteOn*>(p);
            text += (text.empty() ? "" : " ") + std::to_string(p->GetTime()) + ':' +
                    std::to_string(pOn->GetPitch()) + '-' + std::to_string(pOn->GetReleaseTime());
        }
    }
    return text;
}

// 60 for a half note, 64 for a whole note, 69 for a quarter and 67 from the second beat
// on. A cut at 800 ends the notes of the voice sounding there, the performance with them.
TEST_F(TrackNotesTest, CuttingEndsTheNotesOfTheVoiceThatSoundAcross) {
    NoteOf(track, 0, 0, 60, 960);
    NoteOf(track, 0, 0, 64, 1920);
    NoteOf(track, 0, 0, 69, 480);
    NoteOf(track, 0, 480, 67, 1440);
    Rebuild(track);
    song->SyncStaffArrangements(nullptr);
    CNoteDurationAdjustmentTable* pTable = song->GetDurationAdjustments();
    pTable->SetAdjustment(800, -40, nullptr);
    pTable->SetAdjustment(320, -20, nullptr);
    struct Case {
        const char* what;
        int nVoice;
        bool bAdjust;
        int nShortest;
        const char* events;
    } const cases[] = {
        {"voice 0", 0, false, 320, "0:69-480 0:64-800 0:60-800 480:67-800"},
        {"any voice", 3, false, 320, "0:69-480 0:64-800 0:60-800 480:67-800"},
        {"adjusted by the song's table", 0, true, 320, "0:69-480 0:64-760 0:60-760 480:67-780"},
        {"voice 1, which has no note there", 1, false, 0,
         "0:69-480 0:64-1920 0:60-960 480:67-1920"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes before = Current();
        int nShortest = -1;
        ExpectExactUndo([&] {
            track->CutNotesAtLocation(Undo(), CLocation(0, 800), c.nVoice, c.bAdjust, nShortest);
        });
        EXPECT_EQ(c.nShortest, nShortest);
        EXPECT_EQ(c.events, Events(track));
        if (!SameBytes(before, Current())) {
            EXPECT_EQ("0:800", At(track->FindNoteAt(CLocation(0, 0), 64, 0)->GetRelease()));
            ASSERT_TRUE(undo.Undo());
        }
    }
}

// A half note from the last beat of measure 0 is tied over the barline: a cut at the start
// of measure 1 ends it there, though its piece in measure 1 begins at the cut; a note that
// begins at the cut is left as it is.
TEST_F(TrackNotesTest, ACutAtABarlineEndsTheNoteTiedOverIt) {
    NoteOf(track, 0, 1440, 60, 960);
    NoteOf(track, 1, 0, 67, 480);
    Rebuild(track);
    song->SyncStaffArrangements(nullptr);
    ASSERT_EQ("1440:60-2400 1920:67-2400", Events(track));
    int nShortest = -1;
    ExpectExactUndo([&] {
        track->CutNotesAtLocation(Undo(), CLocation(1, 0), 0, false, nShortest);
    });
    EXPECT_EQ(480, nShortest);
    EXPECT_EQ("1440:60-1920 1920:67-2400", Events(track));
}

// Written at 480 but played at 900, after the cut at 800: the note keeps its written
// length up to the cut (320 ticks) from where it is played.
TEST_F(TrackNotesTest, ANotePlayedAfterTheCutStillEndsAfterItBegins) {
    track->GetSliceAt(0, TIMEVALUE(480), nullptr, true, false)
        ->AddNewNote(nullptr, CLocation(0, 1440), 0, 71, 900, 100, 1900, 64);
    Rebuild(track);
    song->SyncStaffArrangements(nullptr);
    int nShortest = -1;
    ExpectExactUndo([&] {
        track->CutNotesAtLocation(Undo(), CLocation(0, 800), 0, false, nShortest);
    });
    EXPECT_EQ(320, nShortest);
    EXPECT_EQ("900:71-1220", Events(track));
}

// A triplet over the first half (0, 320 and 640, a third of a half each) made again over
// the first beat: the old zone is split at 480 inside the note at 320, which no longer fits
// either part. The split part loses its tuplet; the engine's own checks never refuse it.
TEST_F(TrackNotesTest, ATripletSplitInsideANoteIsNeverRefusedByAnAssertion) {
    Measure(0)->SetZoneTuplet(nullptr, 0, 3, g_tvZero, TIMEVALUE(960), false, false);
    NoteOf(track, 0, 0, 60, 320);
    NoteOf(track, 0, 320, 62, 320);
    NoteOf(track, 0, 640, 64, 320);
    Rebuild(track);
    song->SyncStaffArrangements(nullptr);
    ClearLastError();
    const Outcome outcome = RunCommand(
        [&] {
            track->ConvertNotesToTuplet(Undo(), 0, g_tvZero, 0, TIMEVALUE(480), 3, 0, false,
                                        false);
        },
        nullptr, "triplet over the first beat");
    if (outcome != Outcome::Done) {
        EXPECT_EQ(std::string::npos, LastErrorText().find("unexpectedly complex"))
            << LastErrorText();
    }
}

// Count 3 over the first beat: the notes at 0, 120 and 240 go to 0, 160 and 320 (240 lies
// half a unit from both 160 and 320 and rounds up); the refusals leave the song as it was.
TEST_F(TrackNotesTest, NotesBecomeATupletOnItsGridOrTheCommandIsRefused) {
    NoteOf(track, 0, 0, 60, 120);
    NoteOf(track, 0, 120, 62, 120);
    NoteOf(track, 0, 240, 64, 240);
    NoteOf(track, 0, 480, 65, 480);
    Rebuild(track);
    song->SyncStaffArrangements(nullptr);
    struct Refusal {
        const char* what;
        int nEndMeasure;
        int nEnd;
        int nVoice;
        int nError;
    } const refusals[] = {
        {"across the barline", 1, 480, 0, kTupletAcrossBarlineError},
        {"off the beats", 0, 360, 0, kTupletOffBeatsError},
        {"no notes in the voice", 0, 480, 1, kTupletNoNotesError},
    };
    for (const Refusal& r : refusals) {
        ClearLastError();
        EXPECT_EQ(Outcome::Thrown,
                  RunCommand(
                      [&] {
                          track->ConvertNotesToTuplet(Undo(), 0, g_tvZero, r.nEndMeasure,
                                                      TIMEVALUE(r.nEnd), 3, r.nVoice, false, true);
                      },
                      nullptr, r.what))
            << r.what;
        EXPECT_EQ(r.nError, LastError()) << r.what;
    }
    ExpectUndoable("Convert to Triplet", [&] {
        track->ConvertNotesToTuplet(Undo(), 0, g_tvZero, 0, TIMEVALUE(480), 3, 0, false, true);
    });
    std::string slices;
    for (const CTrackMeasureSlice* s = Measure(0)->GetEarliestSlice(); s; s = s->GetLater()) {
        slices += std::to_string(s->GetTime().GetTicks()) + '=' + Chain(s);
        if (const CEngraveNote* n = s->GetFirstNote()) {
            slices += '>' + At(n->GetRelease());
        }
        slices += ' ';
    }
    // The moved notes keep their written ends, which lie on the triplet's subdivisions; the
    // slices they left are gone (the one at 960 is where 65 ends).
    EXPECT_EQ("0=60:0>0:120 160=62:0>0:240 320=64:0>0:480 480=65:0>0:960 960= ", slices);
    EXPECT_EQ("0@0/3 0@480", Zones(0));
}

// m0: 60 at 0 for a quarter, 62 at 480 to 1440, 64 at 1440 tied over the barline to 1:480;
// m1: 67 at 960 ending on the barline 2:0; a triplet zone on the first beat of m2; m3: 48
// for an eighth and 52 for a half note.
class NoteSearchTest : public TrackNotesTest {
public:
    NoteSearchTest() {
        NoteOf(track, 0, 0, 60, 480);
        NoteOf(track, 0, 480, 62, 960);
        NoteOf(track, 0, 1440, 64, 960);
        NoteOf(track, 1, 960, 67, 960);
        NoteOf(track, 3, 0, 48, 240);
        NoteOf(track, 3, 0, 52, 960);
        Measure(2)->SetZoneTuplet(nullptr, 0, 3, g_tvZero, TIMEVALUE(480), false, false);
        Rebuild(track);
        song->SyncStaffArrangements(nullptr);
    }

    static std::string Notes(const std::vector<CEngraveNote*>& notes) {
        std::string text;
        for (const CEngraveNote* n : notes) {
            text += std::to_string(n->GetPitch()) + '@' + At(n->GetLocation()) + ' ';
        }
        return text;
    }
};

TEST_F(NoteSearchTest, NotesEndingSoundingAndInARange) {
    struct Ending {
        CLocation at;
        int nPitch;
        int nVoice;
        const char* found; // the piece's attack, "none"
    } const endings[] = {
        {CLocation(0, 1440), 62, 3, "0:480"}, {CLocation(0, 1440), 62, 1, "none"},
        {CLocation(1, 480), 64, 0, "1:0"},    {CLocation(1, 0), 64, 3, "none"},
        {CLocation(2, 0), 67, 3, "1:960"}, // on the barline
    };
    for (const Ending& e : endings) {
        const CEngraveNote* p = track->FindNoteEndingAt(e.at, e.nPitch, e.nVoice);
        EXPECT_EQ(e.found, p != nullptr ? At(p->GetLocation()) : "none") << At(e.at);
    }
    std::vector<CEngraveNote*> notes;
    track->CollectTiedNotes(CLocation(0, 1000), notes);
    EXPECT_EQ("62@0:480 ", Notes(notes));
    std::vector<BYTE> pitches;
    track->CollectTiedPitches(CLocation(1, 240), CLocation(2, 0), pitches);
    EXPECT_EQ(std::vector<BYTE>{64}, pitches);
    notes.clear();
    track->CollectNotesInRange(CLocation(0, 600), CLocation(1, 1000), notes);
    EXPECT_EQ("62@0:480 64@0:1440 67@1:960 ", Notes(notes));
    notes.clear();
    track->CollectNotesInRange(CLocation(1, 0), CLocation(2, 0), notes);
    EXPECT_EQ("64@1:0 67@1:960 ", Notes(notes));

    CLocation start;
    CLocation end;
    track->GetNoteExtentAt(CLocation(0, 1000), start, end);
    EXPECT_EQ("0:480 0:1440", At(start) + ' ' + At(end));
    track->GetNoteExtentAt(CLocation(1, 240), start, end);
    EXPECT_EQ("0:1440 1:480", At(start) + ' ' + At(end));

    EXPECT_TRUE(track->HasNotesInRange(CLocation(1, 0), CLocation(1, 0), false, 3));
    EXPECT_FALSE(track->HasNotesInRange(CLocation(1, 1), CLocation(1, 959), false, 3));
    EXPECT_FALSE(track->HasNotesInRange(CLocation(0, 0), CLocation(3, 0), false, 2));
    int nShortest = 0;
    EXPECT_FALSE(track->HasTupletInRange(CLocation(0, 0), CLocation(2, 0), nShortest));
    EXPECT_EQ(1920, nShortest);
    EXPECT_TRUE(track->HasTupletInRange(CLocation(1, 0), CLocation(2, 1), nShortest));
    EXPECT_EQ(480, nShortest);
}

TEST_F(NoteSearchTest, NextPreviousAndNearestAttacks) {
    struct Case {
        const char* what;
        char kind; // 'n'ext, 'p'revious, 'c'losest
        CLocation at;
        bool bInclude;
        const char* expected; // the location, "!" after it when nothing was found
    } const cases[] = {
        {"next", 'n', CLocation(0, 0), false, "0:480"},
        {"next, the location included", 'n', CLocation(0, 0), true, "0:0"},
        {"next passes over a tie continuation", 'n', CLocation(0, 1440), false, "1:960"},
        {"next up to the limit", 'n', CLocation(1, 960), false, "3:0!"},
        {"previous", 'p', CLocation(1, 960), false, "0:1440"},
        {"previous, none after the limit", 'p', CLocation(0, 0), false, "0:0!"},
        {"nearest is the earlier", 'c', CLocation(1, 0), false, "0:1440"},
        {"nearest is the later on equal distance", 'c', CLocation(0, 240), false, "0:480"},
    };
    for (const Case& c : cases) {
        CLocation result;
        bool bFound = false;
        if (c.kind == 'n') {
            bFound = track->FindNextNoteLocation(result, c.at, c.bInclude, CLocation(3, 0), 3);
        } else if (c.kind == 'p') {
            bFound = track->FindPreviousNoteLocation(result, c.at, c.bInclude, CLocation(0, 0), 3);
        } else {
            bFound =
                track->FindNearestNoteLocation(result, c.at, CLocation(0, 0), CLocation(3, 0), 0);
        }
        EXPECT_EQ(c.expected, At(result) + (bFound ? "" : "!")) << c.what;
    }
}

// The tools' steps: to the grid of the step (or of the tuplet) unless an attack or release
// of the voice comes first; the track stays as it was.
TEST_F(NoteSearchTest, StepsToTheNextAttackReleaseOrGridPoint) {
    struct Case {
        CLocation at;
        int nStep;
        bool bForward;
        const char* expected;
    } const cases[] = {
        {CLocation(0, 0), 240, true, "0:240"},
        {CLocation(0, 0), 960, true, "0:480"},
        {CLocation(0, 1000), 240, false, "0:960"},
        {CLocation(0, 1000), 960, false, "0:960"},
        {CLocation(0, 600), 960, false, "0:480"},
        {CLocation(2, 0), 240, true, "2:160"},    // the triplet's unit
        {CLocation(3, 600), 960, false, "3:240"}, // back to where 48 ends
    };
    const Bytes before = Current();
    for (const Case& c : cases) {
        CLocation result;
        EXPECT_TRUE(
            track->AdvanceLocToNextOrPrevAttackOrRelease(c.at, 60, 0, c.nStep, c.bForward, result));
        EXPECT_EQ(c.expected, At(result)) << At(c.at) << ' ' << c.nStep;
    }
    EXPECT_TRUE(SameBytes(before, Current()));
    CLocation result;
    EXPECT_FALSE(
        track->AdvanceLocToNextOrPrevAttackOrRelease(CLocation(7, 0), 60, 0, 240, true, result));
}

} // namespace
} // namespace QV::test
