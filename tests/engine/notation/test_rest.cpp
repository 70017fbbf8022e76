// Rests: the "Add Rest" edit on the performance data.
#include "StaffMeasureFixture.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/Song.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/runtime/Engine.h"

#include <gtest/gtest.h>

#include <string>

namespace QV::test {
namespace {

// AddNote writes through the track measure and Notes reads the result back as one string, so a
// case compares the track's engraved notes in a single check.
class RestTest : public MeasureFixture {
public:
    // The start is given within measure m, but the release is worked out from absolute ticks, so a
    // note may end in a later measure. With measure 1 at tick 1920, (1, 480, 72, 960) attacks at
    // 2400 and releases at 3360.
    void AddNote(int m, int nTicks, int nPitch, int nLength, int nVoice = 0) {
        const int nAttack = conductor->GetAbsoluteTicks(CLocation(m, nTicks));
        CLocation release;
        conductor->TicksToLocation(nAttack + nLength, release);
        TM(m)->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, true, false)
            ->AddNewNote(nullptr, release, nVoice, nPitch, nAttack, 100, nAttack + nLength, 64)
            ->InsertIntoMeasure(nullptr);
    }

    // The engraved notes of the track as "pitch@start-end" in ticks of the song.
    std::string Notes() const {
        std::string text;
        for (CEvent* e = track->GetEventStream()->GetFirst(); e != nullptr; e = e->GetNext()) {
            if (e->IsNoteOn() && static_cast<CEventNoteOn*>(e)->GetEngraveNote() != nullptr) {
                const auto* pOn = static_cast<CEventNoteOn*>(e);
                text += (text.empty() ? "" : " ") + std::to_string(pOn->GetPitch()) + '@' +
                        std::to_string(pOn->GetTime()) + '-' +
                        std::to_string(pOn->GetEngraveNote()->GetReleaseTick());
            }
        }
        return text;
    }
};

TEST_F(RestTest, AddRestSilencesTheVoiceOverTheSpan) {
    // In measure 1 (from tick 1920): 70 on the first beat, 72 from the second beat for a
    // half, 74 on the last beat; 60 in the lower voice of a second track would stay.
    const struct {
        const char* what;
        int nTicks, nLength, nVoice;
        const char* notes;
    } cases[] = {
        {"a note starting inside goes whole", 480, 480, 0, "70@1920-2400 74@3360-3840"},
        {"a note sounding into it ends at its start", 720, 480, 0,
         "70@1920-2400 72@2400-2640 74@3360-3840"},
        {"over the barline", 1440, 960, 0, "70@1920-2400 72@2400-3360"},
        {"another voice keeps the notes", 480, 480, 1,
         "70@1920-2400 72@2400-3360 74@3360-3840"},
    };
    // A rest at 480 for 480 covers 2400-2880, so 72 starts inside it and goes whole; at 720 it
    // covers 2640-3120, so 72 is cut to end at 2640.
    AddNote(1, 0, 70, 480);
    AddNote(1, 480, 72, 960);
    AddNote(1, 1440, 74, 480);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectExactUndo([&] {
            EXPECT_EQ(TRUE, CRest::AddRest(track, CLocation(1, c.nTicks), c.nLength, c.nVoice));
        });
        EXPECT_EQ(c.notes, Notes());
        EXPECT_TRUE(TM(1)->NeedsEngraving());
        // The edit still stands here. Undoing it gives the next case the same three notes, and a
        // failed undo stops the test because later cases would start from a changed track.
        ASSERT_TRUE(undo.Undo());
    }
}

TEST_F(RestTest, AddRestThatWouldCutATupletIsRefusedWithNothingChanged) {
    // Three notes of 320 fill the 960 ticks. The rest covers 100-340, from inside the first note
    // to inside the second.
    TM(1)->SetZoneTuplet(nullptr, 0, 3, TIMEVALUE(0), TIMEVALUE(960), true, false);
    AddNote(1, 0, 70, 320);
    AddNote(1, 320, 72, 320);
    AddNote(1, 640, 74, 320);
    const Bytes before = Current();
    song->BeginTransaction("Command", 0);
    EXPECT_EQ(FALSE, CRest::AddRest(track, CLocation(1, 100), 240, 0));
    song->EndTransaction(0, TRUE);
    EXPECT_TRUE(SameBytes(before, Current()));
}

} // namespace
} // namespace QV::test
