// The event type chooser of the event list and the change of an event's type.
#include "SongBytes.h"

#include "engine/engrave/EnSnd.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/EventListFilter.h"
#include "engine/song/events/EventPitchBend.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/runtime/Engine.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

// The expected size is 8 kinds, 53 controllers and 3 closing entries, 64 in all, so the first
// controller sits at index 8 and is recognised by its opening parenthesis. A kind or controller
// added to the chooser changes the sum and can move these indexes.
TEST(EventTypeChooser, ListsTheKindsThenTheControllersThenTheRest) {
    BuildEventTypeList();
    const std::vector<std::string>& names = GetEventTypeNames();
    ASSERT_EQ(8u + 53u + 3u, names.size());
    EXPECT_EQ("Comment", names[0]);
    EXPECT_EQ("Key Pressure", names[7]);
    EXPECT_EQ("(", names[8].substr(0, 1));
    EXPECT_EQ("SysEx", names.back());
    // The chooser text holds the same names in the same order, each ended by a newline; only the
    // first one is compared here.
    EXPECT_EQ(names[0] + "\n", GetEventTypeText().substr(0, names[0].size() + 1));
}

TEST(EventTypeChooser, ParsesNamesInAnyCase) {
    EEventTypeKind kind{};
    // Starts at -1, a value that none of the parses below expects, so a parse that returned true
    // without setting the subtype would be noticed.
    int nSub = -1;
    ASSERT_TRUE(ParseEventTypeText("channel pressure", kind, nSub));
    EXPECT_EQ(EEventTypeKind::pressure, kind);
    EXPECT_EQ(1, nSub);
    ASSERT_TRUE(ParseEventTypeText("NRPN", kind, nSub));
    EXPECT_EQ(99, nSub);
    // A controller's chooser entry and its bare name in any case give the controller.
    const CControllerInfo* pVolume = FindControllerInfo(7);
    ASSERT_NE(nullptr, pVolume);
    // Rebuilds the chooser's form of a controller entry, number in parentheses, a space, then the
    // name, from the controller table, so the test does not depend on the wording of the name.
    std::string entry = "(7) " + std::string(pVolume->pszName);
    ASSERT_TRUE(ParseEventTypeText(entry.c_str(), kind, nSub));
    EXPECT_EQ(EEventTypeKind::controller, kind);
    EXPECT_EQ(7, nSub);
    std::string upper = pVolume->pszName;
    for (char& c : upper) {
        // toupper is defined only for values of unsigned char and EOF, so a plain char that may be
        // negative is cast first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    ASSERT_TRUE(ParseEventTypeText(upper.c_str(), kind, nSub));
    EXPECT_EQ(7, nSub);
    // The number alone does not decide: 7 is a known controller, yet the entry is refused because
    // the name after it does not match.
    EXPECT_FALSE(ParseEventTypeText("(7) No such controller", kind, nSub));
}

class EventTypeChangeTest : public SongFixture {};

// An unknown type name gives null and the message for the user. A known one makes a new event at
// the old event's tick, and the pitch bend keeps its stream, so the change itself does not remove
// the old event.
TEST_F(EventTypeChangeTest, APitchBendBecomesATempoAndStays) {
    auto* pBend = new CEventPitchBend(nullptr, track->GetEventStream(), 480, 0, 64, false);
    std::string error;
    EXPECT_EQ(nullptr, ChangeEventTypeFromText(nullptr, pBend, "Nothing", false, error));
    EXPECT_EQ("Choose type of event from list.", error);
    CEvent* pNew = nullptr;
    // The new event is handed out through a captured variable, so the checks after the call look
    // at the event as the helper leaves it.
    ExpectUndoable("change type", [&] {
        pNew = ChangeEventTypeFromText(Undo(), pBend, "Tempo", false, error);
    });
    ASSERT_NE(nullptr, pNew);
    ASSERT_TRUE(pNew->IsTempo());
    EXPECT_EQ(480, pNew->GetTime());
    EXPECT_EQ(1000000, static_cast<CEventTempo*>(pNew)->GetMicroseconds());
    EXPECT_EQ(track->GetEventStream(), pBend->GetStream());
}

// One call of the application callback with its three arguments, kept so that the calls can be
// examined after the change is finished.
struct SNotice {
    int nKind;
    CObject* pObject;
    int nExtra;
};
// The callback is a plain function without a context argument, so its calls are gathered in a
// variable of the namespace. Whoever reads it must clear it first.
std::vector<SNotice> s_notices;

void RecordNotice(int nKind, CObject* pObject, int nExtra) {
    s_notices.push_back({nKind, pObject, nExtra});
}

TEST_F(EventTypeChangeTest, SoundChangesAreMadeByAnEngravingAtTheTimeAndTheApplicationHears) {
    struct Case {
        const char* text;
        int nKind;
        bool bNotify;
    };
    const Case cases[] = {
        {"MIDI Bank / Program", CEventInstrumentSoundChange::kBankProgram, true},
        {"key switch", CEventInstrumentSoundChange::kKeySwitch, false},
        {"Channel Switch", CEventInstrumentSoundChange::kChannelSwitch, true},
    };
    SetAppNotifyCallback(RecordNotice);
    int nMeasure = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The third beat of the next measure, where no slice is yet.
        ++nMeasure;
        // With 1920 ticks to a measure, the first case lands at 1920 + 960 = 2880. Each case takes
        // its own measure, so the slice an earlier case brought about cannot serve a later one.
        const int nTime = 1920 * nMeasure + 960;
        auto* pBend = new CEventPitchBend(nullptr, track->GetEventStream(), nTime, 0, 64, false);
        // Cleared after the pitch bend is made, so that only calls caused by the type change are
        // counted.
        s_notices.clear();
        std::string error;
        CEvent* pNew = nullptr;
        ExpectUndoable(c.text, [&] {
            pNew = ChangeEventTypeFromText(Undo(), pBend, c.text, c.bNotify, error);
        });
        ASSERT_NE(nullptr, pNew) << error;
        ASSERT_TRUE(pNew->IsKindOf(RUNTIME_CLASS(CEventInstrumentSoundChange)));
        auto* pChange = static_cast<CEventInstrumentSoundChange*>(pNew);
        EXPECT_EQ(c.nKind, pChange->GetKind());
        EXPECT_EQ(nTime, pChange->GetTime());
        EXPECT_EQ(track->GetEventStream(), pChange->GetStream());
        EXPECT_EQ(track->GetEventStream(), pBend->GetStream()) << "the old event stays";
        // The slice is looked up 960 ticks into the measure, the same place as nTime counted from
        // the start of the measure, and the engraving of the new event must be owned by it.
        const CTrackMeasureSlice* pSlice =
            track->GetMeasure(nMeasure, nullptr, false)
                ->FindOrCreateSlice(TIMEVALUE(960), nullptr, false, false);
        ASSERT_NE(nullptr, pSlice);
        ASSERT_NE(nullptr, pChange->GetEngraving());
        EXPECT_EQ(pSlice, pChange->GetEngraving()->GetOwner());
        int nTypeNotices = 0;
        for (const SNotice& n : s_notices) {
            // Other notices may arrive during the change and are passed over; only those of kind 0
            // with extra value 1 are counted, and they must carry the new event.
            if (n.nKind == 0 && n.nExtra == 1) {
                ++nTypeNotices;
                EXPECT_EQ(pNew, n.pObject);
            }
        }
        // The key switch case passes false for the notify argument and must cause no such notice;
        // the two others must cause exactly one.
        EXPECT_EQ(c.bNotify ? 1 : 0, nTypeNotices);
    }
    // The callback outlives this test unless it is taken back, and later tests would go on adding
    // to s_notices.
    SetAppNotifyCallback(nullptr);
}

} // namespace
} // namespace QV::test
