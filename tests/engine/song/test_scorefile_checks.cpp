// Score files whose stored links or fields the engine cannot work with: each is refused at
// load with a message that says the file cannot be read, and the loaded song never holds
// an object twice or a field outside what the engraving and the layout handle.
#include "ScoreFileSong.h"

#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Zone.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace QV::test {
namespace {

class ScoreFileCheckTest : public ScoreFileFixture {
public:
    // The song's bytes while the change is in place; the change is undone before the
    // fixture's song goes.
    Bytes BytesWith(const std::function<void()>& change, const std::function<void()>& restore) {
        change();
        const Bytes bytes = Current();
        restore();
        return bytes;
    }

    static void ExpectRefused(const Bytes& bytes, const std::string& reason) {
        ClearLastError();
        std::unique_ptr<CSong> loaded(
            CSong::LoadFromMemory(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(nullptr, loaded);
        const std::string text = LastErrorText();
        EXPECT_NE(std::string::npos, text.find("cannot be read")) << text;
        EXPECT_NE(std::string::npos, text.find(reason)) << text;
    }

    CEventNoteOn* NoteOn(int nIndex) const {
        int n = 0;
        for (CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (p->IsNoteOn() && n++ == nIndex) {
                return static_cast<CEventNoteOn*>(p);
            }
        }
        return nullptr;
    }
};

// A note-off that two note-ons name would be deleted by both when the song goes.
TEST_F(ScoreFileCheckTest, ANoteOffOfTwoNotesIsRefused) {
    CEventNoteOn* pFirst = NoteOn(0);
    CEventNoteOn* pSecond = NoteOn(1);
    ASSERT_NE(nullptr, pFirst);
    ASSERT_NE(nullptr, pSecond);
    CEventNoteOff* pFirstOff = pFirst->GetNoteOff();
    CEventNoteOff* pSecondOff = pSecond->GetNoteOff();
    // The second note names the first one's note-off, which names the second note back.
    ExpectRefused(BytesWith([&] { pSecond->PairWith(pFirstOff); },
                            [&] {
                                pSecond->PairWith(pSecondOff);
                                pFirst->PairWith(pFirstOff);
                            }),
                  "A note's release belongs to another note");
    // The second note keeps its own note-off, which names the first note.
    ExpectRefused(BytesWith(
                      [&] {
                          pFirst->PairWith(pSecondOff);
                          pFirst->PairWith(pFirstOff);
                      },
                      [&] { pSecond->PairWith(pSecondOff); }),
                  "A note's release belongs to another note");
    EXPECT_NE(nullptr, SongFromBytes(Current()));
}

// The file of a song that read freed memory when it was deleted: a note-off held twice.
TEST_F(ScoreFileCheckTest, TheFileOfANoteOffHeldTwiceIsRefused) {
    ClearLastError();
    std::unique_ptr<CSong> loaded(CSong::LoadFromFile(std::string(QUILLORA_TEST_DATA) +
                                                          "/scorefiles/note_off_of_two_notes.vqs",
                                                      nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, loaded);
    EXPECT_NE(std::string::npos, LastErrorText().find("A note's release belongs to another note"))
        << LastErrorText();
}

// Stored fields outside what the engraving and the layout handle, one per row: the field
// is set in the fixture song, the song saved, the field set back.
TEST_F(ScoreFileCheckTest, FieldsOutOfRangeAreRefused) {
    EnsureMeasures(4);
    CTrackMeasure* pMeasure = Measure(1);
    CTrackMeasureZone* pZone = pMeasure->GetFirstZone();
    ASSERT_NE(nullptr, pZone);
    auto* pConductorMeasure =
        static_cast<CConductorMeasure*>(conductor->GetMeasure(1, nullptr, false));
    new CTrackMidMeasureClef(nullptr, TIMEVALUE(960), CLEF_BASS, Measure(2));
    CTrackMidMeasureClef* pClefChange = Measure(2)->GetFirstClefChange();
    ASSERT_NE(nullptr, pClefChange);
    const TIMEVALUE start = pZone->m_start;
    const METER meter = pConductorMeasure->m_meter;
    const METER grouping = pConductorMeasure->m_beamGrouping;
    CConductorMeasure* const pOwnMeter = pMeasure->m_pConductorMeasure;

    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void()> restore;
        const char* reason;
    };
    const Case cases[] = {
        {"zone kind 255", [&] { pZone->m_nKind = 255; }, [&] { pZone->m_nKind = 0; },
         "A zone has no such voice"},
        {"zone tuplet of 4", [&] { pZone->m_nTupletCount = 4; }, [&] { pZone->m_nTupletCount = 0; },
         "neither a triplet nor a quintuplet"},
        {"time of a zone over 7", [&] { pZone->m_start = TIMEVALUE(1, 7, 0, false); },
         [&] { pZone->m_start = start; }, "A time value is not a time of the measure"},
        {"time of a zone over 960 (not reduced to 1920)",
         [&] { pZone->m_start = TIMEVALUE(1, 960, 0, false); }, [&] { pZone->m_start = start; },
         "A time value is not a time of the measure"},
        {"unknown clef", [&] { pMeasure->m_nClef = 999; }, [&] { pMeasure->m_nClef = CLEF_TREBLE; },
         "A measure has an unknown clef"},
        {"unknown clef change", [&] { pClefChange->m_nClef = 7; },
         [&] { pClefChange->m_nClef = CLEF_BASS; }, "A clef change has an unknown clef"},
        {"key of 9 sharps", [&] { pMeasure->m_concertKey.m_nAccidentals = 9; },
         [&] { pMeasure->m_concertKey.m_nAccidentals = 0; }, "more than seven accidentals"},
        {"meter over 3", [&] { pConductorMeasure->m_meter.m_denominator = 3; },
         [&] { pConductorMeasure->m_meter = meter; }, "time signature has no such note value"},
        {"meter over 256 (0 in its byte)", [&] { pConductorMeasure->m_meter.m_denominator = 0; },
         [&] { pConductorMeasure->m_meter = meter; }, "time signature has no such note value"},
        {"meter without beats", [&] { pConductorMeasure->m_meter.m_groups[0] = 0; },
         [&] { pConductorMeasure->m_meter = meter; }, "time signature has no such note value"},
        {"beam grouping over 6", [&] { pConductorMeasure->m_beamGrouping.m_denominator = 6; },
         [&] { pConductorMeasure->m_beamGrouping = grouping; },
         "beam grouping has no such note value"},
        {"measure number not its place", [&] { pMeasure->m_nMeasureIndex = 2; },
         [&] { pMeasure->m_nMeasureIndex = 1; }, "number is not its place in its track"},
        {"meter of another measure",
         [&] {
             pMeasure->m_pConductorMeasure =
                 static_cast<CConductorMeasure*>(conductor->GetMeasure(3, nullptr, false));
         },
         [&] { pMeasure->m_pConductorMeasure = pOwnMeter; }, "names another measure's meter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(BytesWith(c.change, c.restore), c.reason);
    }
    // Set back, the song loads.
    EXPECT_NE(nullptr, SongFromBytes(Current()));
}

} // namespace
} // namespace QV::test
