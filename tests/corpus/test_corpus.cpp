// Real MIDI files that no one here wrote (the Debian packages openttd-openmsx and mma):
// every file imports without an error, and import -> export -> import gives the same
// events, the second time as the first.
#include "tests/corpus/MidiCorpus.h"
#include "tests/engine/song/SmfBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace QV;
using namespace QV::smf;

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the export writes of a track, each event as text. A note is its attack and,
// apart, its release: two notes of one pitch at one tick cannot tell which release is
// whose, and the import gives every release velocity 64. Lyrics by their tick only: the
// import gives every lyric text its ending again.
std::multiset<std::string> WrittenEvents(const CTrack* pTrack) {
    std::multiset<std::string> events;
    for (const CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOff() && static_cast<const CEventNoteOff*>(p)->GetNoteOn() != nullptr) {
            continue;
        }
        if (pTrack->IsConductor() && !p->IsTempo() && !p->IsKindOf(RUNTIME_CLASS(CEventKeySig))) {
            continue; // the conductor's chunk holds only tempo and keys
        }
        const std::string tick = std::to_string(p->GetTime());
        if (p->IsNoteOn()) {
            const auto* pNote = static_cast<const CEventNoteOn*>(p);
            const std::string pitch = " N" + std::to_string(pNote->GetPitch());
            events.insert(tick + pitch + " v" + std::to_string(pNote->GetVelocity()));
            events.insert(tick + pitch + " -" + std::to_string(pNote->GetReleaseTime()));
        } else {
            events.insert(p->IsLyric() ? tick + " L" : EventText(p));
        }
    }
    return events;
}

// The export writes each track's bank and program at 0 before the track's events.
bool IsWrittenProgram(const std::string& event) {
    return event.rfind("0 C0=", 0) == 0 || event.rfind("0 C32=", 0) == 0 ||
           event.rfind("0 P", 0) == 0;
}

std::vector<const CTrack*> Tracks(const CSong& song) {
    std::vector<const CTrack*> tracks;
    POSITION pos = nullptr;
    for (CTrack* p = song.GetTrackList()->GetFirstTrack(pos); p != nullptr;
         p = song.GetTrackList()->GetNextTrack(pos)) {
        tracks.push_back(p);
    }
    return tracks;
}

// b holds every event of a (per track, in order) and nothing else but written programs.
::testing::AssertionResult SameEvents(const CSong& a, const CSong& b) {
    if (Meters(a.GetConductor()) != Meters(b.GetConductor())) {
        return ::testing::AssertionFailure()
               << "meters " << Meters(a.GetConductor()) << " and " << Meters(b.GetConductor());
    }
    const std::vector<const CTrack*> ta = Tracks(a);
    const std::vector<const CTrack*> tb = Tracks(b);
    if (ta.size() != tb.size()) {
        return ::testing::AssertionFailure() << ta.size() << " and " << tb.size() << " tracks";
    }
    for (size_t i = 0; i < ta.size(); ++i) {
        // (Programs may not match: a program change gives its program to every track of
        // its channel, and every written track begins with one.)
        if (ta[i]->GetName() != tb[i]->GetName()) {
            return ::testing::AssertionFailure()
                   << "track " << i << ": " << ta[i]->GetName() << " and " << tb[i]->GetName();
        }
        std::multiset<std::string> rest = WrittenEvents(tb[i]);
        for (const std::string& e : WrittenEvents(ta[i])) {
            const auto it = rest.find(e);
            if (it == rest.end()) {
                return ::testing::AssertionFailure() << "track " << i << " lost " << e;
            }
            rest.erase(it);
        }
        for (const std::string& e : rest) {
            if (ta[i]->IsConductor() || !IsWrittenProgram(e)) {
                return ::testing::AssertionFailure() << "track " << i << " gained " << e;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(Corpus, EveryFileImportsAndRoundTrips) {
    const std::vector<std::string> files = QV::test::MidiCorpusFiles();
    if (files.empty()) {
        GTEST_SKIP() << "no corpus: install openttd-openmsx and mma (scripts/setup)";
    }
    int nNotes = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const Bytes file = ReadAll(path);
        auto first = NewSong();
        ClearLastError();
        try {
            ImportBytes(*first, file);
        } catch (const CNotationException&) {
            std::string text;
            const int code = GetLastError(&text);
            ADD_FAILURE() << text << " (error " << code << ")";
            continue;
        }
        for (const CTrack* p : Tracks(*first)) {
            for (const CEvent* e = p->GetEventStream()->GetFirst(); e; e = e->GetNext()) {
                nNotes += e->IsNoteOn() ? 1 : 0;
            }
        }
        auto second = NewSong();
        ImportBytes(*second, ExportBytes(*first));
        EXPECT_TRUE(SameEvents(*first, *second));
        auto third = NewSong();
        ImportBytes(*third, ExportBytes(*second));
        EXPECT_TRUE(SameEvents(*second, *third));
    }
    // The corpus is real music.
    EXPECT_GT(nNotes, 1000);
}

} // namespace
