#include "MeasureFixture.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/engrave/Enbarlne.h"
#include "tests/common/BuildFolders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

// Measure 1 of the fixture track holds, in 4/4:
//   55 from 0 to 960, ending where the split goes;
//   60 from 480 to 1440, sounding across it;
//   64 from 1200 to 1440;
//   a triplet zone on the last beat with 67, 69 and 71 (the last tied over the barline);
//   clef changes to alto at 240 and to bass at 1200, free texts at 100 and 1500.
// The second track has 48 from 720 to 1200.
class MeasureSplitTest : public MeasureFixture {
public:
    MeasureSplitTest() {
        other = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        other->GetMeasure(3, nullptr, true);
        AddNote(track, 1, 0, 55, 960);
        AddNote(track, 1, 480, 60, 960);
        AddNote(track, 1, 1200, 64, 240);
        Measure(1)->SetZoneTuplet(nullptr, 0, 3, TIMEVALUE(1440), TIMEVALUE(1920), false, false);
        AddNote(track, 1, 1440, 67, 160);
        AddNote(track, 1, 1600, 69, 160);
        AddNote(track, 1, 1760, 71, 320);
        Slice(2, 0)->ContinueNotesFrom(nullptr, 2, Measure(1));
        new CTrackMidMeasureClef(nullptr, TIMEVALUE(240), CLEF_ALTO, Measure(1));
        new CTrackMidMeasureClef(nullptr, TIMEVALUE(1200), CLEF_BASS, Measure(1));
        new CEngraveFreeText(nullptr, Measure(1), TIMEVALUE(100));
        new CEngraveFreeText(nullptr, Measure(1), TIMEVALUE(1500));
        AddNote(other, 1, 720, 48, 480);
        song->SyncStaffArrangements(nullptr);
    }

    void AddNote(CTrack* pTrack, int nMeasure, int nTicks, int nPitch, int nLength) {
        const int nAttack = conductor->GetAbsoluteTicks(CLocation(nMeasure, nTicks));
        CLocation release;
        conductor->TicksToLocation(nAttack + nLength, release);
        pTrack->GetMeasure(nMeasure, nullptr, false)
            ->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, true, false)
            ->AddNewNote(nullptr, release, 0, nPitch, nAttack, 100, nAttack + nLength, 64);
    }

    // Each slice as "ticks:" and its notes as pitch, "~" for a piece that carries a note
    // on, and the release as (measure/ticks).
    static std::string Slices(CTrack* pTrack, int nMeasure) {
        std::string text;
        for (const CTrackMeasureSlice* s =
                 pTrack->GetMeasure(nMeasure, nullptr, false)->GetEarliestSlice();
             s != nullptr; s = s->GetLater()) {
            if (!text.empty()) {
                text += ' ';
            }
            text += std::to_string(s->GetTime().GetTicks()) + ':';
            for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                text += std::to_string(n->GetPitch()) + (n->IsTiedFromPrevious() ? "~" : "") + '(' +
                        std::to_string(n->GetRelease().m_nMeasure) + '/' +
                        std::to_string(n->GetRelease().m_offset.GetTicks()) + ')';
            }
        }
        return text;
    }

    // The clef, then each clef change as "ticks=clef".
    std::string Clefs(int nMeasure) const {
        const CTrackMeasure* m = Measure(nMeasure);
        std::string text = std::to_string(m->GetClef());
        for (const CTrackMidMeasureClef* p = m->GetFirstClefChange(); p != nullptr;
             p = p->m_pNext) {
            text += ' ' + std::to_string(p->m_time.GetTicks()) + '=' + std::to_string(p->m_nClef);
        }
        return text;
    }

    // The free texts' times, newest first, as the list holds them.
    std::string Texts(int nMeasure) const {
        std::string text;
        for (const CEngraveFreeText* p = Measure(nMeasure)->GetFirstFreeText(); p != nullptr;
             p = p->m_pNextText) {
            text += (text.empty() ? "" : " ") + std::to_string(p->m_time.GetTicks());
        }
        return text;
    }

    static std::vector<std::pair<int, int>> Events(const CTrack* pTrack) {
        std::vector<std::pair<int, int>> v;
        for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            v.emplace_back(p->GetTime(),
                           p->IsNoteOn() ? static_cast<CEventNoteOn*>(p)->GetPitch() : -1);
        }
        return v;
    }

    void ExpectMeasuresInStep(CTrack* pTrack) const {
        for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
            const CTrackMeasure* m = pTrack->GetMeasure(i, nullptr, false);
            EXPECT_EQ(i, m->GetMeasureIndex()) << i;
            EXPECT_EQ(conductor->GetConductorMeasure(i), m->GetConductorMeasure()) << i;
        }
    }

    // Each measure starts where the one before it ends, is as long as its meter and can be
    // kept in a score file.
    void ExpectTimeMapWhole(const std::string& what) const {
        int nTick = 0;
        for (int i = 0; i < conductor->GetMeasureCount(); ++i) {
            const CConductorMeasure* m = conductor->GetConductorMeasure(i);
            EXPECT_EQ(nTick, m->GetStartTick()) << what << ": measure " << i;
            EXPECT_EQ(m->GetMeter().GetLengthTicks(), m->GetLengthTicks())
                << what << ": measure " << i;
            EXPECT_TRUE(m->GetLengthTicks() > 0 && m->GetLengthTicks() <= kMaxMeasureLengthTicks)
                << what << ": measure " << i << " of " << m->GetLengthTicks() << " ticks";
            nTick = m->GetEndTime();
        }
    }

    // A seeded run of structure changes of every kind: after each one the time map has no
    // gap, every track's measures stand in step with the conductor, every note that sounds
    // over a barline continues there (with bWholeCheck, every measure passes the whole
    // end-of-command check), every note's written end is its note-off, undo gives back the
    // bytes before and redo the bytes after; at the end, undoing everything gives back the
    // song.
    //
    // With bAnyMeter, the meters of inserts, joins and re-bars have denominators from 1 to
    // 128 and numerators that make long and odd measures (some too long to be kept, which
    // must be refused with the song unchanged), and splits fall anywhere on the 128th-note
    // grid, now and then off it.
    void RunStructureChanges(unsigned nSeed, int nSteps, bool bWholeCheck, bool bAnyMeter = false) {
        const Bytes initial = Current();
        const METER k3over4 = METER::FromGroups(3, 0, 0, 0, 4);
        std::mt19937 random(nSeed);
        const auto pick = [&random](int nLow, int nHigh) {
            return std::uniform_int_distribution<int>(nLow, nHigh)(random);
        };
        const auto anyMeter = [&pick, &k3over4](bool bAny) {
            if (!bAny) {
                return pick(0, 1) == 0 ? k3over4 : k4over4;
            }
            const int nDenominator = 1 << pick(0, 7);
            // Mostly short and odd counts, sometimes long ones up to the byte's limit.
            const int nNumerator = pick(0, 3) == 0 ? pick(1, 255) : 2 * pick(0, 8) + 1;
            return METER::FromGroups(static_cast<BYTE>(nNumerator), 0, 0, 0,
                                     static_cast<BYTE>(nDenominator));
        };
        int nCommands = 0;
        for (int nStep = 0; nStep < nSteps; ++nStep) {
            const int nCount = conductor->GetMeasureCount();
            const int nKind = pick(0, 4);
            const int nMeasure = pick(0, nCount - 1);
            std::string what = std::to_string(nStep) + ": ";
            const auto command = [&] {
                switch (nKind) {
                case 0: {
                    const int nLength = conductor->GetConductorMeasure(nMeasure)->GetLengthTicks();
                    int nTicks = pick(1, nLength / 240 - 1 > 0 ? nLength / 240 - 1 : 1) * 240;
                    if (bAnyMeter && nLength > 15) {
                        nTicks = pick(1, nLength / 15 - 1) * 15 + (pick(0, 9) == 0 ? 5 : 0);
                    }
                    what += "split " + std::to_string(nMeasure) + " at " + std::to_string(nTicks);
                    if (nTicks < nLength) {
                        conductor->SplitMeasure(Undo(), nMeasure, TIMEVALUE(nTicks), true);
                    }
                    break;
                }
                case 1: {
                    const METER meter = bAnyMeter ? anyMeter(true) : k4over4;
                    what += "join " + std::to_string(nMeasure) + " as " + meter.FormatNumerator() +
                            '/' + std::to_string(meter.m_denominator);
                    if (nMeasure + 1 < nCount) {
                        conductor->JoinMeasures(Undo(), nMeasure, meter, nullptr);
                    }
                    break;
                }
                case 2: {
                    const METER meter = bAnyMeter ? anyMeter(true) : k4over4;
                    what += "insert " + meter.FormatNumerator() + '/' +
                            std::to_string(meter.m_denominator) + " at " + std::to_string(nMeasure);
                    conductor->InsertMeasures(Undo(), meter, meter.GetBeamGrouping(), nMeasure, 1,
                                              true, true, nullptr);
                    break;
                }
                case 3:
                    what += "delete " + std::to_string(nMeasure);
                    if (nCount > 3) {
                        conductor->DeleteMeasures(Undo(), nMeasure, 1, true);
                    }
                    break;
                default: {
                    const int nLast = std::min(nMeasure + 1, nCount - 1);
                    const METER meter = anyMeter(bAnyMeter);
                    what += "re-bar " + std::to_string(nMeasure) + ".." + std::to_string(nLast) +
                            " as " + meter.FormatNumerator() + '/' +
                            std::to_string(meter.m_denominator);
                    conductor->SetMeter(nMeasure, nLast, meter, meter.GetBeamGrouping(), false);
                    break;
                }
                }
            };
            // Only a split (and a re-bar, which splits) may write notes anew: when it removes
            // a tuplet. A triplet note so written ends off its note-off, and a deletion of the
            // measures between the two moves its written end.
            const bool bMayRetime = nKind == 0 || nKind == 4;
            const auto gaps = EndGaps();
            const auto check = [&] {
                ++nCommands;
                CheckAfterStructureChange(what, bWholeCheck);
                for (const auto& [pOn, nGap] : EndGaps()) {
                    const auto it = gaps.find(pOn);
                    if (it != gaps.end() &&
                        !((bMayRetime || it->second != 0) && IsTripletNote(pOn))) {
                        EXPECT_EQ(it->second, nGap) << what << ": " << pOn->GetPitch();
                    }
                }
            };
            EXPECT_NE(Outcome::RefusedAtEnd, RunCommand(command, check, what));
        }
        EXPECT_LT(10, nCommands);
        while (undo.Undo()) {
        }
        EXPECT_TRUE(SameBytes(initial, Current()));
    }

    bool IsTripletNote(const CEventNoteOn* pOn) const {
        return pOn->GetTrack() == track && pOn->GetPitch() >= 67 && pOn->GetPitch() <= 71;
    }

    // For every engraved note of both tracks, how far its written end lies after its
    // note-off.
    std::map<const CEventNoteOn*, int> EndGaps() const {
        std::map<const CEventNoteOn*, int> gaps;
        for (CTrack* pTrack : {track, other}) {
            for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
                const auto* pOn = p->IsNoteOn() ? static_cast<CEventNoteOn*>(p) : nullptr;
                if (pOn != nullptr && pOn->GetEngraveNote() != nullptr &&
                    pOn->GetNoteOff() != nullptr) {
                    gaps[pOn] = conductor->GetAbsoluteTicks(pOn->GetEngraveNote()->GetRelease()) -
                                pOn->GetNoteOff()->GetTime();
                }
            }
        }
        return gaps;
    }

    // What must hold after every structure change of the seeded runs.
    void CheckAfterStructureChange(const std::string& what, bool bWholeCheck) {
        ExpectTimeMapWhole(what);
        for (CTrack* pTrack : {track, other}) {
            ExpectMeasuresInStep(pTrack);
            // The fixture's notes end where they are written to end; the changes keep it
            // so. (The triplet's notes are left out: a split that removes their tuplet
            // writes them anew on the plain grid, while their sound stays.)
            for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
                const auto* pOn = p->IsNoteOn() ? static_cast<CEventNoteOn*>(p) : nullptr;
                if (pOn != nullptr && pOn->GetEngraveNote() != nullptr) {
                    EXPECT_NE(nullptr, pOn->GetNoteOff()) << what;
                    if (pOn->GetNoteOff() != nullptr && !IsTripletNote(pOn)) {
                        EXPECT_EQ(conductor->GetAbsoluteTicks(pOn->GetEngraveNote()->GetRelease()),
                                  pOn->GetNoteOff()->GetTime())
                            << what << ": " << pOn->GetPitch();
                    }
                }
            }
            for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
                try {
                    CTrackMeasure* pMeasure = pTrack->GetMeasure(i, nullptr, false);
                    if (bWholeCheck) {
                        pMeasure->Validate(true, true);
                    } else {
                        pMeasure->CheckNotesFromPreviousMeasure();
                    }
                } catch (const CNotationException&) {
                    std::string slices;
                    for (int k = 0; k < pTrack->GetMeasureCount(); ++k) {
                        slices += "\n  " + std::to_string(k) + ": " + Slices(pTrack, k);
                    }
                    std::string text;
                    GetLastError(&text);
                    ADD_FAILURE() << what << ": measure " << i << " of " << pTrack->GetName()
                                  << ": " << text << slices;
                }
            }
        }
    }

    CTrack* other = nullptr;
};

TEST_F(MeasureSplitTest, SplittingDividesEveryTracksContent) {
    const auto notes = Events(track);
    const auto otherNotes = Events(other);
    ExpectExactUndo([&] { conductor->SplitMeasure(Undo(), 1, TIMEVALUE(960), true); });

    ASSERT_EQ(5, conductor->GetMeasureCount());
    EXPECT_EQ(960, conductor->GetConductorMeasure(1)->GetLengthTicks());
    EXPECT_EQ(960, conductor->GetConductorMeasure(2)->GetLengthTicks());
    EXPECT_EQ(notes, Events(track));
    EXPECT_EQ(otherNotes, Events(other));
    ExpectMeasuresInStep(track);
    ExpectMeasuresInStep(other);

    // The note ending at the split ends at the new measure's start; the one sounding across
    // it goes on there; the releases follow the content.
    EXPECT_EQ("0:55(2/0) 480:60(2/480)", Slices(track, 1));
    EXPECT_EQ("0:60~(2/480) 240:64(2/480) 480:67(2/640) 640:69(2/800) 800:71(3/160)",
              Slices(track, 2));
    EXPECT_EQ("0:71~(3/160)", Slices(track, 3));
    EXPECT_EQ("0@0", Zones(1));
    EXPECT_EQ("0@0 0@480/3", Zones(2));
    EXPECT_EQ("0@0", Zones(3));
    // The clef in effect at the split is the new measure's clef.
    EXPECT_EQ(std::to_string(CLEF_TREBLE) + " 240=" + std::to_string(CLEF_ALTO), Clefs(1));
    EXPECT_EQ(std::to_string(CLEF_ALTO) + " 240=" + std::to_string(CLEF_BASS), Clefs(2));
    EXPECT_EQ("100", Texts(1));
    EXPECT_EQ("540", Texts(2));

    // The other track moved with it.
    EXPECT_EQ("720:48(2/240)", Slices(other, 1));
    EXPECT_EQ("0:48~(2/240)", Slices(other, 2));
}

TEST_F(MeasureSplitTest, AClefChangeAtTheSplitBecomesTheNewMeasuresClef) {
    ExpectExactUndo([&] { conductor->SplitMeasure(Undo(), 1, TIMEVALUE(1200), true); });
    EXPECT_EQ(std::to_string(CLEF_TREBLE) + " 240=" + std::to_string(CLEF_ALTO), Clefs(1));
    EXPECT_EQ(std::to_string(CLEF_BASS), Clefs(2));
    EXPECT_EQ("300", Texts(2));
}

TEST_F(MeasureSplitTest, SplittingTheLastMeasure) {
    // The track's measures end with the song's: the new measure is made for the split.
    AddNote(track, 3, 0, 50, 1500);
    ExpectExactUndo([&] { conductor->SplitMeasure(Undo(), 3, TIMEVALUE(1440), true); });
    ASSERT_EQ(5, track->GetMeasureCount());
    EXPECT_EQ("0:50(4/60)", Slices(track, 3));
    EXPECT_EQ("0:50~(4/60)", Slices(track, 4));
    EXPECT_EQ(480, conductor->GetConductorMeasure(4)->GetLengthTicks());
}

TEST_F(MeasureSplitTest, JoiningTheHalvesGivesBackOneMeasure) {
    const std::string slices = Slices(track, 1);
    const std::string next = Slices(track, 2);
    const std::string zones = Zones(1);
    const std::string clefs = Clefs(1);
    const std::string texts = Texts(1);
    const std::string otherSlices = Slices(other, 1);
    const auto notes = Events(track);
    song->BeginTransaction("Split", 0);
    conductor->SplitMeasure(Undo(), 1, TIMEVALUE(960), true);
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));

    ExpectExactUndo([&] { conductor->JoinMeasures(Undo(), 1, k4over4, nullptr); });
    ASSERT_EQ(4, conductor->GetMeasureCount());
    EXPECT_EQ(1920, conductor->GetConductorMeasure(1)->GetLengthTicks());
    EXPECT_EQ(notes, Events(track));
    ExpectMeasuresInStep(track);
    ExpectMeasuresInStep(other);
    // One piece per note again, the content of both halves in one measure.
    EXPECT_EQ(slices, Slices(track, 1));
    EXPECT_EQ(next, Slices(track, 2));
    EXPECT_EQ(zones, Zones(1));
    EXPECT_EQ(clefs, Clefs(1));
    EXPECT_EQ(texts, Texts(1));
    EXPECT_EQ(otherSlices, Slices(other, 1));
}

TEST_F(MeasureSplitTest, JoiningKeepsWhatTheBarlineDivided) {
    // Different clefs become a change at the old barline; a note tied over it into a
    // tuplet keeps its pieces.
    Measure(2)->SetClef(nullptr, CLEF_TENOR);
    Measure(2)->SetZoneTuplet(nullptr, 0, 3, g_tvZero, TIMEVALUE(480), false, false);
    ExpectExactUndo([&] { conductor->JoinMeasures(Undo(), 1, k4over4, nullptr); });
    EXPECT_EQ(std::to_string(CLEF_TREBLE) + " 240=" + std::to_string(CLEF_ALTO) +
                  " 1200=" + std::to_string(CLEF_BASS) + " 1920=" + std::to_string(CLEF_TENOR),
              Clefs(1));
    EXPECT_EQ("0@0 0@1440/3 0@1920/3 0@2400", Zones(1));
    EXPECT_EQ("1920:71~(1/2080)", Slices(track, 1).substr(Slices(track, 1).rfind(' ') + 1));
}

TEST_F(MeasureSplitTest, SplittingInsideATupletIsRefusedWithNothingChanged) {
    const Bytes unchanged = Current();
    song->BeginTransaction("Split", 0);
    EXPECT_THROW(conductor->SplitMeasure(Undo(), 1, TIMEVALUE(1600), false), CNotationException);
    std::string text;
    EXPECT_EQ(10821, GetLastError(&text));
    EXPECT_EQ("Cannot split measure in the middle of a triplet or tuplet", text);
    song->AbortTransaction(0);
    EXPECT_TRUE(SameBytes(unchanged, Current()));
}

TEST_F(MeasureSplitTest, ATupletAcrossTheSplitGoesFirst) {
    // A triplet over the second half, split on its middle: the tuplet is removed and its
    // notes keep their plain times on both sides.
    Measure(0)->SetZoneTuplet(nullptr, 0, 3, TIMEVALUE(960), TIMEVALUE(1920), false, false);
    AddNote(track, 0, 960, 72, 320);
    ExpectExactUndo([&] { conductor->SplitMeasure(Undo(), 0, TIMEVALUE(1440), true); });
    EXPECT_EQ("0@0", Zones(0));
    EXPECT_EQ("0@0", Zones(1));
    EXPECT_TRUE(Measure(0)->CheckAllZones(true, true));
    EXPECT_TRUE(Measure(1)->CheckAllZones(true, true));
}

// Measures inserted, deleted, split and joined around notes and ornaments that reach over
// a barline. Beside the fixture's 71, tied from measure 1 into measure 2, the second track
// holds in measure 1:
//   52 from 1440, ending exactly at the barline;
//   50 from 1800 to 3/200, with pieces at the starts of measures 2 and 3;
//   at 1800 an ornament to 2/100, one to the barline and a grace-note group whose
//   principal is the note at the barline (newest first).
// Re-barring splits and joins measures; what comes out must pass the end-of-command check
// in every measure of every track, as the content did before. (The zone check stays off:
// the fixture's triplet note tied over the barline ends off the plain grid on purpose.)
TEST_F(MeasureSplitTest, ReBarredContentPassesTheMeasureCheck) {
    const auto validateAll = [this] {
        for (CTrack* pTrack : {track, other}) {
            for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
                try {
                    pTrack->GetMeasure(i, nullptr, false)->Validate(false, false);
                } catch (const CNotationException&) {
                    std::string text;
                    ADD_FAILURE() << "measure " << i << ": " << GetLastError(&text) << ' ' << text;
                }
            }
        }
    };
    validateAll();
    const auto notes = Events(track);
    const METER k3over4 = METER::FromGroups(3, 0, 0, 0, 4);
    ExpectExactUndo(
        [&] { EXPECT_TRUE(conductor->SetMeter(1, 2, k3over4, k3over4.GetBeamGrouping(), false)); });
    EXPECT_EQ(k3over4, conductor->GetConductorMeasure(1)->GetMeter());
    EXPECT_EQ(notes, Events(track));
    ExpectMeasuresInStep(track);
    ExpectMeasuresInStep(other);
    validateAll();
}

// The fixture's triplet note tied over the barline ends off the plain grid, which the zone
// check refuses as such: this run checks the continuations only.
TEST_F(MeasureSplitTest, ARunOfStructureChangesKeepsTheNotationSound) {
    RunStructureChanges(20261215, 40, false);
}

// With the tied triplet note ending at the barline instead, every measure passes the whole
// end-of-command check after every change.
TEST_F(MeasureSplitTest, ARunOfStructureChangesKeepsEveryMeasureValid) {
    CEngraveNote* pTied = Slice(2, 0)->FindNote(71, 3);
    ASSERT_NE(nullptr, pTied);
    CEngraveNote* pFirst = pTied->GetPreviousPiece();
    pTied->Delete(nullptr, true);
    pFirst->SetAsDurevadTimes(nullptr, CLocation(2, g_tvZero), false);
    pFirst->GetNoteOn()->GetNoteOff()->SetTime(nullptr,
                                               conductor->GetAbsoluteTicks(CLocation(2, 0)), true);
    for (int i = 0; i < 4; ++i) {
        Measure(i)->Validate(true, true);
    }
    RunStructureChanges(7, 60, true);
    RunStructureChanges(129, 40, true, true);
}

// Meters of every denominator from 1 to 128, long and odd measures, splits off the beat:
// the time map stays whole and every refusal leaves the song as it was.
TEST_F(MeasureSplitTest, ARunOfStructureChangesUnderAnyMeterKeepsTheTimeMapWhole) {
    RunStructureChanges(128, 40, false, true);
}

class MeasureShiftTest : public MeasureSplitTest {
public:
    MeasureShiftTest() {
        AddNote(other, 1, 1440, 52, 480);
        AddNote(other, 1, 1800, 50, 120 + 1920 + 200);
        other->GetSliceAt(2, g_tvZero, nullptr, true, true);
        other->GetSliceAt(3, g_tvZero, nullptr, true, true);
        CTrackMeasureSlice* pSlice =
            other->GetMeasure(1, nullptr, false)
                ->FindOrCreateSlice(TIMEVALUE(1800), nullptr, false, false);
        new CEngraveOrnament(nullptr, pSlice, CLocation(1, 1800), CLocation(2, 100));
        new CEngraveOrnament(nullptr, pSlice, CLocation(1, 1800), CLocation(2, 0));
        new CEngraveGraceNoteGroup(nullptr, pSlice, CLocation(1, 1800), CLocation(2, 0), false);
    }

    static std::string Place(const CLocation& location) {
        return std::to_string(location.m_nMeasure) + '/' +
               std::to_string(location.m_offset.GetTicks());
    }

    static const CEngraveNote* FirstPiece(const CTrack* pTrack, int nPitch) {
        for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (p->IsNoteOn() && static_cast<CEventNoteOn*>(p)->GetPitch() == nPitch) {
                return static_cast<CEventNoteOn*>(p)->GetEngraveNote();
            }
        }
        return nullptr;
    }

    // Where the note's pieces stand, then ">" and the release of its last piece.
    static std::string Pieces(const CTrack* pTrack, int nPitch) {
        std::string text;
        const CEngraveNote* pLast = nullptr;
        for (const CEngraveNote* p = FirstPiece(pTrack, nPitch); p != nullptr;
             p = p->GetNextPiece()) {
            text += Place(p->GetLocation()) + ' ';
            pLast = p;
        }
        return pLast != nullptr ? text + '>' + Place(pLast->GetRelease()) : text;
    }

    // Start and end of each ornament of the slice of 50's attack.
    std::string Ornaments() const {
        std::string text;
        for (const CEngraveOrnament* p =
                 FirstPiece(other, 50)->GetTrackMeasureSlice()->GetFirstOrnament();
             p != nullptr; p = p->m_pNextOrnament) {
            text += (text.empty() ? "" : " ") + Place(p->m_start) + '-' + Place(p->m_end);
        }
        return text;
    }

    // Every piece ends where its note does, after its own attack; the next piece of the
    // note stands after it and before that end.
    static void ExpectPiecesAgree(CTrack* pTrack) {
        for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
            for (const CTrackMeasureSlice* s =
                     pTrack->GetMeasure(i, nullptr, false)->GetEarliestSlice();
                 s != nullptr; s = s->GetLater()) {
                for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr;
                     n = n->GetNextNote()) {
                    const std::string where = std::to_string(n->GetPitch()) + " at " +
                                              Place(n->GetLocation()) + " to " +
                                              Place(n->GetRelease());
                    EXPECT_TRUE(n->GetLocation() < n->GetRelease()) << where;
                    if (const CEngraveNote* pNext = n->GetNextPiece()) {
                        EXPECT_TRUE(pNext->GetRelease() == n->GetRelease())
                            << where << ", next piece to " << Place(pNext->GetRelease());
                        EXPECT_TRUE(n->GetLocation() < pNext->GetLocation()) << where;
                        EXPECT_TRUE(pNext->GetLocation() < n->GetRelease()) << where;
                    }
                }
            }
        }
    }
};

TEST_F(MeasureShiftTest, PlacesReachingOverABarlineFollowTheMeasures) {
    struct Case {
        const char* name;
        std::function<void(MeasureShiftTest&)> command;
        const char* note71;
        const char* note52;
        const char* note50;
        const char* ornaments;
    };
    // A note or ornament ending at the barline where measures are inserted ends there
    // still; one taking in the note there, or reaching further, moves with the measures (a
    // held note sounds through the new measures, with a piece in each). One reaching into
    // deleted measures ends where they were.
    const Case cases[] = {
        {"insert 2 at 2",
         [](MeasureShiftTest& t) {
             t.conductor->InsertMeasures(t.Undo(), k4over4, k4over4.GetBeamGrouping(), 2, 2, true,
                                         true, nullptr);
         },
         "1/1760 2/0 3/0 4/0 >4/160", "1/1440 >2/0", "1/1800 2/0 3/0 4/0 5/0 >5/200",
         "1/1800-4/0 1/1800-2/0 1/1800-4/100"},
        {"insert 1 at 3",
         [](MeasureShiftTest& t) {
             t.conductor->InsertMeasures(t.Undo(), k4over4, k4over4.GetBeamGrouping(), 3, 1, true,
                                         true, nullptr);
         },
         "1/1760 2/0 >2/160", "1/1440 >2/0", "1/1800 2/0 3/0 4/0 >4/200",
         "1/1800-2/0 1/1800-2/0 1/1800-2/100"},
        {"insert 1 at 1",
         [](MeasureShiftTest& t) {
             t.conductor->InsertMeasures(t.Undo(), k4over4, k4over4.GetBeamGrouping(), 1, 1, true,
                                         true, nullptr);
         },
         "2/1760 3/0 >3/160", "2/1440 >3/0", "2/1800 3/0 4/0 >4/200",
         "2/1800-3/0 2/1800-3/0 2/1800-3/100"},
        {"delete 2", [](MeasureShiftTest& t) { t.conductor->DeleteMeasures(t.Undo(), 2, 1, true); },
         "1/1760 >2/0", "1/1440 >2/0", "1/1800 2/0 >2/200", "1/1800-2/0 1/1800-2/0 1/1800-2/0"},
        {"delete 3", [](MeasureShiftTest& t) { t.conductor->DeleteMeasures(t.Undo(), 3, 1, true); },
         "1/1760 2/0 >2/160", "1/1440 >2/0", "1/1800 2/0 >3/0",
         "1/1800-2/0 1/1800-2/0 1/1800-2/100"},
        {"delete the last two",
         [](MeasureShiftTest& t) { t.conductor->DeleteMeasures(t.Undo(), 2, 2, true); },
         "1/1760 >2/0", "1/1440 >2/0", "1/1800 >2/0", "1/1800-2/0 1/1800-2/0 1/1800-2/0"},
        {"split 1 at 960",
         [](MeasureShiftTest& t) { t.conductor->SplitMeasure(t.Undo(), 1, TIMEVALUE(960), true); },
         "2/800 3/0 >3/160", "2/480 >3/0", "2/840 3/0 4/0 >4/200",
         "2/840-3/0 2/840-3/0 2/840-3/100"},
        {"join 1 and 2",
         [](MeasureShiftTest& t) { t.conductor->JoinMeasures(t.Undo(), 1, k4over4, nullptr); },
         "1/1760 1/1920 >1/2080", "1/1440 >1/1920", "1/1800 2/0 >2/200",
         "1/1800-1/1920 1/1800-1/1920 1/1800-1/2020"},
        {"split 1 at 960, then join",
         [](MeasureShiftTest& t) {
             t.conductor->SplitMeasure(t.Undo(), 1, TIMEVALUE(960), true);
             t.conductor->JoinMeasures(t.Undo(), 1, k4over4, nullptr);
         },
         "1/1760 2/0 >2/160", "1/1440 >2/0", "1/1800 2/0 3/0 >3/200",
         "1/1800-2/0 1/1800-2/0 1/1800-2/100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = Current();
        ExpectExactUndo([&] { c.command(*this); });
        // Split, then joined again: the measures are as they were, and no step stands.
        const bool bChanged = !SameBytes(before, Current());
        EXPECT_EQ(bChanged ? 1 : 0, undo.GetTransactionCount());
        EXPECT_EQ(c.note71, Pieces(track, 71));
        EXPECT_EQ(c.note52, Pieces(other, 52));
        EXPECT_EQ(c.note50, Pieces(other, 50));
        EXPECT_EQ(c.ornaments, Ornaments());
        ExpectPiecesAgree(track);
        ExpectPiecesAgree(other);
        ExpectMeasuresInStep(track);
        ExpectMeasuresInStep(other);
        if (bChanged) {
            ASSERT_TRUE(undo.Undo());
        }
        undo.Clear();
    }
}


// Twelve measures of 4/4: the fixture's four, then measures of quarter notes with a half
// note tied over each barline; a note of the second track held over two barlines with an
// ornament and a spanning object reaching over them; a repeat from 4 to 7 with a first
// ending over 6 and 7 and a second at 8; a jump from 10 back to 2 that the user set; a
// double barline, a final barline, brackets, a tempo change and a viewed range of 1 to 9.
class ReBarTest : public MeasureShiftTest {
public:
    ReBarTest() {
        conductor->AppendMeasures(nullptr, 8, nullptr);
        track->GetMeasure(11, nullptr, true);
        other->GetMeasure(11, nullptr, true);
        for (int m = 4; m < 12; ++m) {
            for (int beat = 0; beat < 4; ++beat) {
                AddNote(track, m, beat * 480, 60 + beat, beat == 3 && m < 11 ? 960 : 480);
            }
        }
        for (int m = 5; m < 12; ++m) {
            Measure(m)->ContinueNotesFromPreviousMeasure(nullptr);
        }
        AddNote(other, 5, 960, 45, 960 + 1920 + 240);
        other->GetSliceAt(6, g_tvZero, nullptr, true, true);
        other->GetSliceAt(7, g_tvZero, nullptr, true, true);
        CTrackMeasureSlice* pSlice = other->GetMeasure(5, nullptr, false)
                                         ->FindOrCreateSlice(TIMEVALUE(960), nullptr, false, false);
        new CEngraveOrnament(nullptr, pSlice, CLocation(5, 960), CLocation(7, 240));
        auto* pSpan = new CEngraveSpanningObject(nullptr, other->GetMeasure(4, nullptr, false));
        pSpan->m_startTime = TIMEVALUE(480);
        pSpan->m_end = CLocation(8, 960);
        conductor->GetConductorMeasure(4)->SetStartRepeat(nullptr, true, false);
        conductor->GetConductorMeasure(7)->SetEndRepeat(nullptr, true, false);
        conductor->SetMeasureEnding(6, 1, 2, 0, false);
        conductor->SetMeasureEnding(8, 2, 1, 0, false);
        conductor->GetEngraveBarline(9, nullptr, true)->SetStyle(nullptr, 1);
        conductor->EnsureFinalBarline(nullptr, false, true);
        conductor->GetEngraveBracketList(3, nullptr, true);
        conductor->BuildBranchInstructions(nullptr);
        conductor->SetBranchInstruction(nullptr, kBranchEffective, 10, 1, 2, "back to 2");
        new CEventTempo(nullptr, conductor->GetEventStream(),
                        conductor->GetAbsoluteTicks(CLocation(6, 0)), 400000, false);
        song->SetViewRangeFirstMeasure(nullptr, 1);
        song->SetViewRangeLastMeasure(nullptr, 9);
        song->SyncStaffArrangements(nullptr);
    }
};

// Re-barrings give the bytes kept in tests/data/measures/rebar (written by the program as
// it re-barred before the re-barring was made linear; QUILLORA_WRITE_REBARS=1 writes them
// anew); undo gives back the bytes before, redo the bytes after.
TEST_F(ReBarTest, ReBarringsGiveTheKeptBytes) {
    struct Case {
        const char* name;
        int nFirst;
        int nLast; // -1: the last measure
        METER meter;
        bool bKeepFinalBarline;
    };
    const Case cases[] = {
        {"whole_3_4", 0, -1, METER::FromGroups(3, 0, 0, 0, 4), false},
        {"whole_5_4_final", 0, -1, METER::FromGroups(5, 0, 0, 0, 4), true},
        {"middle_3_4", 3, 7, METER::FromGroups(3, 0, 0, 0, 4), false},
        {"start_2_4", 0, 2, METER::FromGroups(2, 0, 0, 0, 4), false},
        {"repeats_1_4", 4, 8, METER::FromGroups(1, 0, 0, 0, 4), false},
        {"repeats_5_8", 3, 9, METER::FromGroups(5, 0, 0, 0, 8), false},
        {"whole_6_4", 0, -1, METER::FromGroups(6, 0, 0, 0, 4), true},
        {"pairs_8_4", 2, 9, METER::FromGroups(8, 0, 0, 0, 4), false},
        {"threes_12_4", 0, 8, METER::FromGroups(12, 0, 0, 0, 4), false},
        {"end_7_8", 8, -1, METER::FromGroups(7, 0, 0, 0, 8), false},
    };
    const std::string folder = std::string(QUILLORA_TEST_DATA) + "/measures/rebar/";
    const bool bWrite = std::getenv("QUILLORA_WRITE_REBARS") != nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int nLast = c.nLast < 0 ? conductor->GetMeasureCount() - 1 : c.nLast;
        Bytes after;
        RunCommand([&] {
                       conductor->SetMeter(c.nFirst, nLast, c.meter, c.meter.GetBeamGrouping(),
                                           c.bKeepFinalBarline);
                   },
                   [&] { after = Current(); }, c.name);
        ASSERT_FALSE(after.empty());
        const std::string path = folder + c.name + ".bin";
        if (bWrite) {
            FILE* pFile = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, pFile) << path;
            std::fwrite(after.data(), 1, after.size(), pFile);
            std::fclose(pFile);
        }
        Bytes kept;
        if (FILE* pFile = std::fopen(path.c_str(), "rb")) {
            BYTE buffer[4096];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, pFile)) > 0) {
                kept.insert(kept.end(), buffer, buffer + n);
            }
            std::fclose(pFile);
        }
        EXPECT_TRUE(SameBytes(kept, after)) << path;
        ExpectMeasuresInStep(track);
        ExpectMeasuresInStep(other);
        ASSERT_TRUE(undo.Undo());
        undo.Clear();
    }
}

} // namespace
} // namespace QV::test
