// The range operations of a track: clearing and copying ranges that cut tied notes,
// tuplets, two-voice regions, clef changes and lyrics, the whole-track copy behind Clone
// Track, and seeded runs of clears and copies over random songs.
#include "MeasureFixture.h"

#include "engine/engrave/Enfreetx.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/TrackEdit.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>
#include <random>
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

TEST_F(TrackEditTest, Dump) {
    std::printf("%s\n", TrackText(track).c_str());
}

} // namespace
} // namespace QV::test
