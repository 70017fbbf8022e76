// The range operations of a track: clearing and copying ranges that cut tied notes,
// tuplets, two-voice regions, clef changes and lyrics, the whole-track copy behind Clone
// Track, and seeded runs of clears and copies over random songs.
#include "tests/engine/song/MeasureFixture.h"

#include "engine/engrave/Enfreetx.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/song/Clipbrd.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/TrackEdit.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <tuple>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// The fixture track ("Flute", four measures of 4/4), engraved:
//   m0: 60 at 0 and 62 at 480 (a lyric "la" on it), 64 at 1440 tied over the barline to
//       1:480; a clef change to bass at 960, a free text at 240.
//   m1: a two-voice region from 960: 72 (voice 1) to 2:0, 48 and 50 (voice 2) a half each.
//   m2: a triplet on the first beat (67, 69, 71), then 65 to the end of the measure.
//   m3: 60 over the whole measure, ending on the final barline; a lyric "end" on it.
// The second track ("Cello") has the bass clef and a key of two sharps everywhere.
class TrackEditTest : public MeasureFixture {
public:
    TrackEditTest() {
        track->GetEventStream()->DeleteAll(nullptr, false);
        Note(0, 0, 60, 480);
        Note(0, 480, 62, 480);
        Lyric(track, 0, 480, "la");
        Note(0, 1440, 64, 960);
        new CTrackMidMeasureClef(nullptr, TIMEVALUE(960), CLEF_BASS, Measure(0));
        new CEngraveFreeText(nullptr, Measure(0), TIMEVALUE(240));
        Note(1, 960, 72, 960, 1);
        Note(1, 960, 48, 480, 2);
        Note(1, 1440, 50, 480, 2);
        Measure(1)->SetVoiceRegion(nullptr, TIMEVALUE(960), TIMEVALUE(1920), false, 60, false,
                                   false, 0, true, true);
        Measure(2)->SetZoneTuplet(nullptr, 0, 3, g_tvZero, TIMEVALUE(480), false, false);
        Note(2, 0, 67, 160);
        Note(2, 160, 69, 160);
        Note(2, 320, 71, 160);
        Note(2, 480, 65, 1440);
        Note(3, 0, 60, 1920);
        Lyric(track, 3, 0, "end");
        for (int i = 0; i < 4; ++i) {
            Measure(i)->RebuildVoices(nullptr, g_tvZero, Measure(i)->GetLength());
        }
        cello = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        cello->SetName(nullptr, "Cello");
        cello->GetMeasure(3, nullptr, true);
        cello->SetClefRange(nullptr, 0, 3, CLEF_BASS);
        for (int i = 0; i < 4; ++i) {
            cello->GetMeasure(i, nullptr, false)->SetKey(nullptr, 2, ACC_SHARP, true);
        }
        song->SyncStaffArrangements(nullptr);
    }

    void Lyric(CTrack* pTrack, int nMeasure, int nTicks, const char* text) {
        pTrack->GetOrCreateEngraveLyric(nMeasure, TIMEVALUE(nTicks), nullptr, true)
            ->SetVerseText(nullptr, 0, text);
    }

    // One measure as text: clef and key, the zones, the clef changes, the free texts and
    // each slice with its notes (pitch, voice, "~" when tied from before, the release) and
    // its lyric.
    static std::string MeasureText(CTrack* pTrack, int nMeasure) {
        CTrackMeasure* m = pTrack->GetMeasure(nMeasure, nullptr, false);
        if (m == nullptr) {
            return "none";
        }
        std::string text = "clef " + std::to_string(m->GetClef()) + " key " +
                           std::to_string(m->GetConcertKey().m_nAccidentals) + '/' +
                           std::to_string(m->GetConcertKey().m_nKind) + " zones";
        for (const CTrackMeasureZone* z = m->GetFirstZone(); z != nullptr; z = z->GetNextZone()) {
            text += ' ' + std::to_string(z->GetKind()) + '@' +
                    std::to_string(z->GetStart().GetTicks());
            if (z->HasTuplet()) {
                text += '/' + std::to_string(z->GetTupletCount());
            }
        }
        for (const CTrackMidMeasureClef* c = m->GetFirstClefChange(); c != nullptr; c = c->m_pNext) {
            text += " clef@" + std::to_string(c->m_time.WithoutGrace().GetTicks()) + '=' +
                    std::to_string(c->m_nClef);
        }
        for (const CEngraveFreeText* t = m->GetFirstFreeText(); t != nullptr; t = t->m_pNextText) {
            text += " text@" + std::to_string(t->m_time.GetTicks());
        }
        for (const CTrackMeasureSlice* s = m->GetEarliestSlice(); s != nullptr; s = s->GetLater()) {
            text += " | " + std::to_string(s->GetTime().GetTicks()) + ':';
            for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                text += ' ' + std::to_string(n->GetPitch()) + 'v' + std::to_string(n->GetVoice()) +
                        (n->IsTiedFromPrevious() ? "~" : "") + '>' +
                        std::to_string(n->GetRelease().m_nMeasure) + '/' +
                        std::to_string(n->GetRelease().m_offset.GetTicks());
            }
            if (const auto* pLyric = static_cast<const CEngraveLyric*>(
                    s->FindEngravingOfClass(RUNTIME_CLASS(CEngraveLyric)))) {
                std::string verse;
                pLyric->GetVerseText(0, verse);
                text += " \"" + verse + '"';
            }
        }
        return text;
    }

    // The notes of the stream as "tick:pitch-release", by tick and pitch (a copy appends
    // in time order, which puts the notes of one tick in the other order).
    static std::string NoteEvents(const CTrack* pTrack) {
        std::vector<std::tuple<int, int, int>> notes;
        for (const CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (p->IsNoteOn()) {
                const auto* pOn = static_cast<const CEventNoteOn*>(p);
                notes.emplace_back(p->GetTime(), pOn->GetPitch(), pOn->GetReleaseTime());
            }
        }
        std::sort(notes.begin(), notes.end());
        std::string text;
        for (const auto& [nTick, nPitch, nRelease] : notes) {
            text += (text.empty() ? "" : " ") + std::to_string(nTick) + ':' +
                    std::to_string(nPitch) + '-' + std::to_string(nRelease);
        }
        return text;
    }

    static std::string TrackText(CTrack* pTrack) {
        std::string text = NoteEvents(pTrack);
        for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
            text += "\nm" + std::to_string(i) + ' ' + MeasureText(pTrack, i);
        }
        return text;
    }

    CTrack* cello = nullptr;
};

TEST_F(TrackEditTest, CloneTrackGivesEqualContentUpToTheFinalBarline) {
    CTrack* pClone = nullptr;
    ExpectUndoable("Clone", [&] { pClone = song->GetTrackList()->DuplicateTrack(Undo(), track); });
    ASSERT_NE(nullptr, pClone);
    EXPECT_EQ(TrackText(track), TrackText(pClone));
    // The last note ends on the final barline: its note-off at 7680 is copied with it.
    EXPECT_NE(std::string::npos, NoteEvents(pClone).find("5760:60-7680"));
    EXPECT_EQ(4, pClone->GetMeasureCount());
}

// A paste: the destination range is cleared, then the source range copied into it.
struct PasteCase {
    const char* name;
    CLocation from, to, destination;
    bool bSettings;            // the destination takes the source's clef and keys
    int nError;                // the refusal, 0 when the paste is made
    std::vector<int> measures; // the destination measures to compare
    std::vector<std::string> expected;
    const char* notes;         // the destination's notes afterwards
};

void Paste(TrackEditTest& t, CTrack* pDest, const PasteCase& c) {
    CConductor* pConductor = t.conductor;
    const int nLength = pConductor->GetAbsoluteTicks(c.to) - pConductor->GetAbsoluteTicks(c.from);
    CLocation end;
    pConductor->TicksToLocation(pConductor->GetAbsoluteTicks(c.destination) + nLength, end);
    const CEditRangeOptions all;
    pDest->ClearRange(t.Undo(), &all, c.destination, end, false);
    pDest->CopyRangeFrom(t.Undo(), nullptr, t.track, false, c.bSettings, false, -1, c.from, c.to,
                         c.destination, 0);
}

const PasteCase kPasteCases[] = {
    // whole measures: the tie over the barline and the two-voice region move along
    {"whole measures", CLocation(0, 0), CLocation(2, 0), CLocation(1, 0), false, 0, {1, 2, 3},
     {"clef 354 key 2/1 zones 0@0 clef@960=354 text@240 | 0: 60v0>1/480 | 480: 62v0>1/960 \"la\" | 960: | 1440: 64v0>2/480",
      "clef 354 key 2/1 zones 0@0 1@960 2@960 | 0: 64v0~>2/480 | 480: | 960: 72v1>3/0 48v2>2/1440 | 1440: 50v2>3/0",
      "clef 354 key 2/1 zones 0@0"},
     "1920:60-2400 2400:62-2880 3360:64-4320 4800:48-5280 4800:72-5760 5280:50-5760"},
    // a note tied over the source barline becomes one note
    {"tied over the barline", CLocation(0, 1440), CLocation(1, 480), CLocation(0, 0), false, 0, {0},
     {"clef 354 key 2/1 zones 0@0 | 0: 64v0>0/960 | 480:"},
     "0:64-960"},
    // starts inside a two-voice region, ends after the first triplet note
    {"two voices and a triplet cut", CLocation(1, 1200), CLocation(2, 160), CLocation(1, 0), false, 0, {1},
     {"clef 354 key 2/1 zones 1@0 2@0 0@720/3 0@1200 | 0: 72v1>1/720 48v2>1/240 | 240: 50v2>1/720 | 720: 67v0>1/880 | 1200:"},
     "1920:48-2160 1920:72-2640 2160:50-2640 2640:67-2800"},
    // cuts the tied 64 at the start and 72 (voice 1) and 48 at the end
    {"tie cut at the start", CLocation(1, 240), CLocation(1, 1440), CLocation(2, 480), false, 0, {2},
     {"clef 354 key 2/1 zones 0@0 1@1200 2@1200 | 0: | 480: 64v0>2/720 | 720: | 1200: 72v1>2/1680 48v2>2/1680"},
     "4320:64-4560 5040:48-5520 5040:72-5520"},
    // the clef change and the lyric at the start; not at a measure start: the keys stay
    {"clef and lyric, settings", CLocation(0, 480), CLocation(0, 1440), CLocation(3, 960), true, 0, {3},
     {"clef 354 key 2/1 zones 0@0 clef@1440=354 | 0: | 960: 62v0>3/1440 \"la\" | 1440:"},
     "6720:62-7200"},
    // the tied 64 cut at the barline; the clef change at the start, and no slice there
    {"tie cut at the end", CLocation(0, 960), CLocation(1, 0), CLocation(2, 0), false, 0, {2},
     {"clef 354 key 2/1 zones 0@0 clef@0=354 | 480: 64v0>2/960"},
     "4320:64-4800"},
    // at a measure start the clef and keys come along; the lyric at the end does not
    {"settings at a measure start", CLocation(2, 0), CLocation(3, 0), CLocation(0, 0), true, 0, {0, 1},
     {"clef 1377 key 0/16 zones 0@0/3 0@480 | 0: 67v0>0/160 | 160: 69v0>0/320 | 320: 71v0>0/480 | 480: 65v0>1/0",
      "clef 354 key 2/1 zones 0@0"},
     "0:67-160 160:69-320 320:71-480 480:65-1920"},
    // refused: the triplet would cross the destination barline
    {"triplet across the barline", CLocation(2, 0), CLocation(2, 960), CLocation(0, 1680), false, 16222, {},
     {},
     ""},
    // refused: the triplet would start off the 128th grid
    {"triplet off the grid", CLocation(2, 0), CLocation(2, 480), CLocation(0, 7), false, 21444, {},
     {},
     ""},
    // the song grows by a measure; the last note ends on the new final barline
    {"past the end", CLocation(2, 0), CLocation(4, 0), CLocation(3, 0), false, 0, {3, 4},
     {"clef 354 key 2/1 zones 0@0/3 0@480 | 0: 67v0>3/160 | 160: 69v0>3/320 | 320: 71v0>3/480 | 480: 65v0>4/0",
      "clef 354 key 2/1 zones 0@0 | 0: 60v0>5/0 \"end\""},
     "5760:67-5920 5920:69-6080 6080:71-6240 6240:65-7680 7680:60-9600"},
};

// Each paste into the other track (bass clef, two sharps), made and undone in one
// transaction: the destination's measures and notes afterwards, the refusals with the song
// unchanged, and byte-exact undo and redo (RunCommand).
TEST_F(TrackEditTest, PastesCuttingTiesTupletsVoicesClefsAndLyrics) {
    for (const PasteCase& c : kPasteCases) {
        SCOPED_TRACE(c.name);
        ClearLastError();
        const auto check = [&] {
            for (size_t i = 0; i < c.measures.size(); ++i) {
                EXPECT_EQ(c.expected[i], MeasureText(cello, c.measures[i])) << "m" << c.measures[i];
            }
            EXPECT_EQ(c.notes, NoteEvents(cello));
        };
        const Outcome outcome = RunCommand([&] { Paste(*this, cello, c); }, check, c.name);
        if (c.nError != 0) {
            EXPECT_EQ(Outcome::Thrown, outcome);
            EXPECT_EQ(c.nError, LastError());
            continue;
        }
        ASSERT_EQ(Outcome::Done, outcome);
        ASSERT_TRUE(undo.Undo());
    }
}

TEST_F(TrackEditTest, RefusalTextsNameTheTupletAndTheSourceMeasure) {
    const PasteCase& c = kPasteCases[7];
    ASSERT_EQ(16222, c.nError);
    EXPECT_EQ(Outcome::Thrown, RunCommand([&] { Paste(*this, cello, c); }, nullptr, c.name));
    EXPECT_EQ("The triplet at measure 3 would be divided by a barline.", LastErrorText());
    EXPECT_STREQ("non-tuplet", GetTupletKindName(0));
    EXPECT_STREQ("quintuplet", GetTupletKindName(5));
    EXPECT_STREQ("tuplet", GetTupletKindName(7));
}

TEST_F(TrackEditTest, APastePastTheEndAppendsMeasuresAndUndoRemovesThem) {
    const PasteCase& c = kPasteCases[9];
    ASSERT_EQ(Outcome::Done, RunCommand([&] { Paste(*this, cello, c); }, nullptr, c.name));
    EXPECT_EQ(5, conductor->GetMeasureCount());
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(4, conductor->GetMeasureCount());
}

// A copy within one track onto an overlapping range: the zones of a measure that is its
// own source are read before any is made, so the copy ends; the triplet of measure 2
// lands at 1:1440.
TEST_F(TrackEditTest, ACopyOntoItsOwnOverlappingRangeEnds) {
    conductor->AppendMeasures(nullptr, 2, nullptr);
    cello->GetMeasure(5, nullptr, true);
    cello->GetMeasure(2, nullptr, false)
        ->SetZoneTuplet(nullptr, 0, 3, g_tvZero, TIMEVALUE(480), false, false);
    const auto zones = [&](int nMeasure) {
        std::string text;
        for (const CTrackMeasureZone* p = cello->GetMeasure(nMeasure, nullptr, false)->GetFirstZone();
             p != nullptr; p = p->GetNextZone()) {
            text += std::to_string(p->GetKind()) + '@' + std::to_string(p->GetStart().GetTicks()) +
                    (p->HasTuplet() ? "/" + std::to_string(p->GetTupletCount()) : "") + ' ';
        }
        return text;
    };
    EXPECT_EQ(Outcome::Done,
              RunCommand(
                  [&] {
                      cello->CopyRangeFrom(Undo(), nullptr, cello, false, true, false, -1,
                                           CLocation(0, 1080), CLocation(5, 1440),
                                           CLocation(0, 600), 0);
                  },
                  [&] { EXPECT_EQ("0@1440/3 ", zones(1)); }, "copied over itself"))
        << LastErrorText();
}

// The slur inside the copied range goes along, shifted by the range's move; the hairpin
// that runs past the range's end stays behind.
TEST_F(TrackEditTest, APasteTakesTheSpanningObjectsWhollyInsideTheRange) {
    CEngraveSlur* slur = CEngraveSlur::Create(Measure(0), nullptr, TIMEVALUE(480), 30);
    slur->SetEnd(nullptr, CLocation(1, 960));
    CEngraveCrescendo::Create(Measure(1), nullptr, TIMEVALUE(0), -8)
        ->SetEnd(nullptr, CLocation(2, 960));
    const auto check = [&] {
        CTrackMeasure* pMeasure = cello->GetMeasure(2, nullptr, false);
        ASSERT_NE(nullptr, pMeasure);
        const CEngraveSpanningObject* p = pMeasure->GetFirstSpanningObject();
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(p->IsKindOf(RUNTIME_CLASS(CEngraveSlur)));
        EXPECT_EQ(CLocation(2, 480), p->GetStartLocation());
        EXPECT_EQ(CLocation(3, 960), p->m_end);
        EXPECT_EQ(nullptr, p->m_pNextObject);
        CTrackMeasure* pNext = cello->GetMeasure(3, nullptr, false);
        EXPECT_TRUE(pNext == nullptr || pNext->GetFirstSpanningObject() == nullptr);
    };
    const CEditRangeOptions all;
    ASSERT_EQ(Outcome::Done, RunCommand(
                                 [&] {
                                     cello->ClearRange(Undo(), &all, CLocation(2, 0),
                                                       CLocation(4, 0), false);
                                     cello->CopyRangeFrom(Undo(), nullptr, track, false, false,
                                                          false, -1, CLocation(0, 0),
                                                          CLocation(2, 0), CLocation(2, 0), 0);
                                 },
                                 check, "slur pasted"));
}

// A cut: the source range is cleared with its events; the notes reaching into it from
// both sides are cut at its ends (64 ends at 1:0, 48 and 72 start at 1:1200).
TEST_F(TrackEditTest, ClearingARangeCutsTheNotesAcrossItsEnds) {
    const CEditRangeOptions all;
    const auto check = [&] {
        EXPECT_EQ("0:60-480 480:62-960 1440:64-1920 3120:48-3360 3120:72-3840 3360:50-3840 "
                  "3840:67-4000 4000:69-4160 4160:71-4320 4320:65-5760 5760:60-7680",
                  NoteEvents(track));
    };
    EXPECT_EQ(Outcome::Done, RunCommand([&] {
        track->ClearRange(Undo(), &all, CLocation(1, 0), CLocation(1, 1200), true);
    }, check, "clear"));
}

// 60 sounds for a half note; 67 starts above it on the second beat. The melody keeps the
// top line (67 and, before it, nothing else: 60 is not on top everywhere); every note
// the melody does not keep stays in the accompaniment, so none is lost.
TEST_F(MeasureFixture, SplitMelodyKeepsEveryNoteInOneOfTheTwoTracks) {
    track->GetEventStream()->DeleteAll(nullptr, false);
    Note(0, 0, 60, 960);
    Note(0, 480, 67, 480);
    Note(0, 960, 64, 480);
    Measure(0)->RebuildVoices(nullptr, g_tvZero, Measure(0)->GetLength());
    song->SyncStaffArrangements(nullptr);
    CTrack* pMelody = nullptr;
    CTrack* pAccompaniment = nullptr;
    ExpectUndoable("Split Melody and Accompaniment", [&] {
        track->SplitMelodyAndNonMelody(Undo(), &pMelody, &pAccompaniment, true);
    });
    ASSERT_NE(nullptr, pAccompaniment);
    const auto notes = [](const CTrack* p) {
        std::string text;
        for (const CEvent* e = p->GetEventStream()->GetFirst(); e; e = e->GetNext()) {
            if (e->IsNoteOn()) {
                text += std::to_string(static_cast<const CEventNoteOn*>(e)->GetPitch()) + ' ';
            }
        }
        return text;
    };
    EXPECT_EQ("67 64 ", notes(pMelody));
    EXPECT_EQ("60 ", notes(pAccompaniment));
}

TEST_F(MeasureFixture, SplitMelodyOfASingleLineDropsTheEmptyAccompaniment) {
    track->GetEventStream()->DeleteAll(nullptr, false);
    Note(0, 0, 60, 480);
    Note(0, 480, 62, 480);
    song->SyncStaffArrangements(nullptr);
    CTrack* pMelody = nullptr;
    CTrack* pAccompaniment = track;
    ExpectUndoable("Split Melody and Accompaniment", [&] {
        EXPECT_TRUE(track->SplitMelodyAndNonMelody(Undo(), &pMelody, &pAccompaniment, true));
    });
    EXPECT_EQ(nullptr, pAccompaniment);
    ASSERT_NE(nullptr, pMelody);
    int nNotes = 0;
    for (const CEvent* e = pMelody->GetEventStream()->GetFirst(); e; e = e->GetNext()) {
        nNotes += e->IsNoteOn() ? 1 : 0;
    }
    EXPECT_EQ(2, nNotes);
}

TEST_F(TrackEditTest, LyricsAsTextMarkNotesWithoutSyllables) {
    std::string text;
    track->GetLyricsAsText(text, CLocation(0, 0), CLocation(1, 0));
    EXPECT_EQ("Verse>> 1: <> la <> ", text);
    Lyric(track, 0, 1440, "end/");
    track->GetLyricsAsText(text, CLocation(0, 0), CLocation(1, 0));
    EXPECT_EQ("Verse>> 1: <> la end/\n\n", text);
}

TEST_F(TrackEditTest, InaudibleNotesGoWholeBySpanOrVelocity) {
    ExpectUndoable("Remove Inaudible Notes", [&] {
        track->RemoveInaudibleNotes(Undo(), CLocation(2, 0), CLocation(3, 0), true, 200, false, 0);
    });
    EXPECT_EQ("0:60-480 480:62-960 1440:64-2400 2880:48-3360 2880:72-3840 3360:50-3840 "
              "4320:65-5760 5760:60-7680",
              NoteEvents(track));
}

// Random songs: notes of random pitches and lengths on the 120-tick grid (some over
// barlines), in both tracks; then random clears and copies between the tracks at random
// places. Each command keeps the end-of-command check (or is rolled back whole) and undoes
// and redoes to the exact bytes.
class RandomRangeTest : public MeasureFixture, public ::testing::WithParamInterface<unsigned> {
public:
    void Fill(CTrack* pTrack, std::mt19937& random) {
        int nEnd[128] = {};
        std::uniform_int_distribution<int> pitch(48, 72);
        std::uniform_int_distribution<int> step(0, 3);
        std::uniform_int_distribution<int> length(1, 12);
        for (int t = 0; t < 4 * 1920; t += 120 * step(random)) {
            const int nPitch = pitch(random);
            const int nLength = std::min(120 * length(random), 4 * 1920 - t);
            if (nEnd[nPitch] <= t && nLength > 0) {
                const int nAttack = t;
                CLocation at;
                conductor->TicksToLocation(nAttack, at);
                CLocation release;
                conductor->TicksToLocation(nAttack + nLength, release);
                pTrack->GetSlice(at, nullptr, true, false)
                    ->AddNewNote(nullptr, release, 0, nPitch, nAttack, 100, nAttack + nLength, 64);
                nEnd[nPitch] = nAttack + nLength;
            }
            if (step(random) == 0) {
                t += 120;
            }
        }
        for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
            CTrackMeasure* m = pTrack->GetMeasure(i, nullptr, false);
            m->RebuildVoices(nullptr, g_tvZero, m->GetLength());
        }
    }

    // The fixture's track and a second one, both filled at random; answers the second.
    CTrack* FillTwoTracks(std::mt19937& random) {
        track->GetEventStream()->DeleteAll(nullptr, false);
        CTrack* other = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        other->GetMeasure(3, nullptr, true);
        Fill(track, random);
        Fill(other, random);
        song->SyncStaffArrangements(nullptr);
        return other;
    }

    // A random range of the four measures (a and b in sixteenths), a destination, and which
    // of the two tracks is the source.
    struct RandomRange {
        int a = 0;
        int b = 0;
        CLocation from;
        CLocation to;
        CLocation destination;
        CTrack* pSource = nullptr;
        CTrack* pDest = nullptr;
    };

    // False when the range drawn is empty.
    bool PickRange(std::mt19937& random, CTrack* other, RandomRange& r) {
        std::uniform_int_distribution<int> place(0, 4 * 16 - 1);
        r.a = place(random);
        r.b = place(random);
        if (r.a == r.b) {
            return false;
        }
        if (r.a > r.b) {
            std::swap(r.a, r.b);
        }
        conductor->TicksToLocation(r.a * 120, r.from);
        conductor->TicksToLocation(r.b * 120, r.to);
        conductor->TicksToLocation(place(random) * 120, r.destination);
        const bool bForward = (random() & 1) != 0;
        r.pSource = bForward ? track : other;
        r.pDest = bForward ? other : track;
        return true;
    }

    using Notes = std::multiset<std::tuple<int, int, int>>;

    // What a copy of the range must give: the source's notes over it, cut at its ends and
    // moved to the destination (attack, pitch, release).
    Notes ExpectedCopy(const RandomRange& r) const {
        const int nDelta = conductor->GetAbsoluteTicks(r.destination) - r.a * 120;
        Notes expected;
        for (const CEvent* p = r.pSource->GetEventStream()->GetFirst(); p; p = p->GetNext()) {
            if (const auto* pOn = p->IsNoteOn() ? static_cast<const CEventNoteOn*>(p) : nullptr;
                pOn != nullptr && pOn->GetTime() < r.b * 120 && pOn->GetReleaseTime() > r.a * 120) {
                expected.emplace(std::max(pOn->GetTime(), r.a * 120) + nDelta, pOn->GetPitch(),
                                 std::min(pOn->GetReleaseTime(), r.b * 120) + nDelta);
            }
        }
        return expected;
    }

    // The notes the destination track holds where the copy went.
    Notes CopiedNotes(const RandomRange& r) const {
        const int nStart = conductor->GetAbsoluteTicks(r.destination);
        const int nEnd = nStart + (r.b - r.a) * 120;
        Notes copied;
        for (const CEvent* p = r.pDest->GetEventStream()->GetFirst(); p; p = p->GetNext()) {
            if (p->IsNoteOn() && p->GetTime() >= nStart && p->GetTime() < nEnd) {
                copied.emplace(p->GetTime(), static_cast<const CEventNoteOn*>(p)->GetPitch(),
                               static_cast<const CEventNoteOn*>(p)->GetReleaseTime());
            }
        }
        return copied;
    }
};

TEST_P(RandomRangeTest, SeededClearsAndCopiesKeepTheCheckAndUndoExactly) {
    {
        std::mt19937 random(GetParam());
        CTrack* other = FillTwoTracks(random);
        int nDone = 0;
        for (int n = 0; n < 12; ++n) {
            RandomRange r;
            if (!PickRange(random, other, r)) {
                continue;
            }
            const int a = r.a;
            const int b = r.b;
            const CLocation& from = r.from;
            const CLocation& to = r.to;
            const CLocation& destination = r.destination;
            CTrack* pSource = r.pSource;
            CTrack* pDest = r.pDest;
            const bool bClear = random() % 3 == 0;
            const std::string what = std::string(bClear ? "clear " : "copy ") +
                                     std::to_string(a * 120) + ".." + std::to_string(b * 120) +
                                     " to " + std::to_string(destination.m_nMeasure) + ':' +
                                     std::to_string(destination.m_offset.GetTicks());
            const Notes expected = ExpectedCopy(r);
            const auto check = [&] {
                if (!bClear) {
                    EXPECT_EQ(expected, CopiedNotes(r)) << what;
                }
            };
            const CEditRangeOptions all;
            const Outcome outcome = RunCommand(
                [&] {
                    if (bClear) {
                        pSource->ClearRange(Undo(), &all, from, to, true);
                        return;
                    }
                    CLocation end;
                    conductor->TicksToLocation(
                        conductor->GetAbsoluteTicks(destination) + (b - a) * 120, end);
                    pDest->ClearRange(Undo(), &all, destination, end, false);
                    pDest->CopyRangeFrom(Undo(), nullptr, pSource, false, false, false, -1, from,
                                         to, destination, 0);
                },
                check, what);
            EXPECT_NE(Outcome::RefusedAtEnd, outcome) << what << ": " << LastErrorText();
            nDone += outcome == Outcome::Done ? 1 : 0;
        }
        EXPECT_GT(nDone, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomRangeTest, ::testing::Range(1u, 9u));

// The same random songs under random editing commands of every kind between the tracks:
// clears, copies, copies and pastes through the clipboard, copies of slurred ranges, cuts
// of the sounding notes and conversions to triplets. Each command is done or refused with
// a message of its own (never by one of the engine's own assertions), keeps the song
// whole when refused, and undoes and redoes to the exact bytes; the copies of the first
// command give what the source held. QUILLORA_EDIT_SEEDS and QUILLORA_EDIT_COMMANDS make a
// longer run than the suite's.
int FromEnvironment(const char* name, int nDefault) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : nDefault;
}

using RandomEditTest = RandomRangeTest;

TEST_P(RandomEditTest, EveryKindOfEditIsDoneOrRefusedButNeverByAnAssertion) {
    enum Kind { kClear, kCopy, kClipboard, kSlurredCopy, kCut, kTriplet, kKinds };
    static const char* const names[] = {"clear",      "copy", "clipboard", "slurred copy",
                                        "cut notes", "triplet"};
    std::mt19937 random(GetParam());
    CTrack* other = FillTwoTracks(random);
    CClipboard clipboard;
    const int nCommands = FromEnvironment("QUILLORA_EDIT_COMMANDS", 24);
    int nDone = 0;
    // The copies are checked against the source's notes while no cut or triplet has made
    // the written notes differ from the performed ones.
    bool bAsPlayed = true;
    for (int n = 0; n < nCommands; ++n) {
        RandomRange r;
        if (!PickRange(random, other, r)) {
            continue;
        }
        const int a = r.a;
        const int b = r.b;
        const CLocation& from = r.from;
        const CLocation& to = r.to;
        const CLocation& destination = r.destination;
        CTrack* pSource = r.pSource;
        CTrack* pDest = r.pDest;
        const Kind kind = static_cast<Kind>(random() % kKinds);
        const std::string what = std::string(names[kind]) + ' ' + std::to_string(a * 120) +
                                 ".." + std::to_string(b * 120) + " to " +
                                 std::to_string(destination.m_nMeasure) + ':' +
                                 std::to_string(destination.m_offset.GetTicks()) + " (seed " +
                                 std::to_string(GetParam()) + ", command " + std::to_string(n) +
                                 ')';
        const bool bCopies = kind == kCopy || kind == kClipboard || kind == kSlurredCopy;
        const Notes expected = ExpectedCopy(r);
        const auto check = [&] {
            if (bCopies && bAsPlayed) {
                EXPECT_EQ(expected, CopiedNotes(r)) << what;
            }
        };
        CLocation end;
        conductor->TicksToLocation(conductor->GetAbsoluteTicks(destination) + (b - a) * 120, end);
        const CEditRangeOptions all;
        const auto copy = [&] {
            pDest->ClearRange(Undo(), &all, destination, end, false);
            pDest->CopyRangeFrom(Undo(), nullptr, pSource, false, false, false, -1, from, to,
                                 destination, 0);
        };
        std::string refusal;
        std::function<void()> command;
        switch (kind) {
        case kClear:
            command = [&] { pSource->ClearRange(Undo(), &all, from, to, true); };
            break;
        case kCopy:
            command = copy;
            break;
        case kClipboard:
            // The clipboard answers a refusal with 0 and the engine's last error.
            command = [&] {
                if (clipboard.Copy(nullptr, from, to, false, pSource, pSource,
                                   song->GetStaffArrangement()) != 1 ||
                    clipboard.Paste(nullptr, destination, end, false, pDest, pDest,
                                    song->GetStaffArrangement()) != 1) {
                    refusal = LastErrorText();
                }
            };
            break;
        case kSlurredCopy:
            command = [&] {
                if (CTrackMeasure* pMeasure = pSource->GetMeasure(from.m_nMeasure, nullptr, false)) {
                    CEngraveSlur::Create(pMeasure, Undo(), from.m_offset, 0)->SetEnd(Undo(), to);
                }
                copy();
            };
            break;
        case kCut:
            command = [&] {
                int nShortest = 0;
                pSource->CutNotesAtLocation(Undo(), from, 3, (random() & 1) != 0, nShortest);
            };
            break;
        default:
            command = [&] {
                pSource->ConvertNotesToTuplet(Undo(), from.m_nMeasure, TIMEVALUE(0),
                                              from.m_nMeasure, TIMEVALUE(960), 3, 0, false, false);
            };
            break;
        }
        ClearLastError();
        const Outcome outcome = RunCommand(command, check, what);
        EXPECT_EQ(std::string::npos, refusal.find("unexpectedly complex")) << what << ": " << refusal;
        if (outcome != Outcome::Done) {
            EXPECT_EQ(std::string::npos, LastErrorText().find("unexpectedly complex"))
                << what << ": " << LastErrorText();
        }
        nDone += outcome == Outcome::Done ? 1 : 0;
        bAsPlayed = bAsPlayed && !(outcome == Outcome::Done && (kind == kCut || kind == kTriplet));
        if (HasFailure()) {
            FAIL() << what;
        }
    }
    EXPECT_GT(nDone, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, RandomEditTest,
    ::testing::Range(1u, 1u + static_cast<unsigned>(FromEnvironment("QUILLORA_EDIT_SEEDS", 8))));

} // namespace
} // namespace QV::test
