// Bracket lists across measure-structure changes: a list that moves to another measure
// leaves none behind, so one list holds the brackets and later edits of it apply from its
// measure on; undo gives back the song's bytes.
#include "SongBytes.h"

#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/Enbarlne.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/song/measures/TieRecon.h"

#include <functional>
#include <string>

namespace QV::test {
namespace {

constexpr METER kBracketsFourFour = METER::FromGroups(4, 0, 0, 0, 4);

class MeasureBracketsTest : public SongFixture {
public:
    // The indexes of the measures that hold a bracket list, with their bracket counts.
    std::string BracketLists() const {
        std::string text;
        for (int i = 0; i < conductor->GetMeasureCount(); ++i) {
            if (const CEngraveBracketList* p = conductor->GetConductorMeasure(i)->m_pBracketList) {
                text += (text.empty() ? "" : " ") + std::to_string(i) + ':' +
                        std::to_string(p->GetCount());
            }
        }
        return text;
    }
};

TEST_F(MeasureBracketsTest, AMovedListLeavesNoCopyBehind) {
    struct Case {
        const char* name;
        int nListAt;
        std::function<void(MeasureBracketsTest&)> command;
        const char* lists;
    };
    const Case cases[] = {
        {"insert at the list's measure", 2,
         [](MeasureBracketsTest& t) {
             t.conductor->InsertMeasures(t.Undo(), kBracketsFourFour,
                                         kBracketsFourFour.GetBeamGrouping(), 2, 2, true, true,
                                         nullptr);
         },
         "2:2"},
        {"split before the list's measure", 2,
         [](MeasureBracketsTest& t) {
             t.conductor->SplitMeasure(t.Undo(), 1, TIMEVALUE(960), true);
         },
         "2:2"},
        {"join into the list's measure", 2,
         [](MeasureBracketsTest& t) {
             t.conductor->JoinMeasures(t.Undo(), 1, kBracketsFourFour, nullptr);
         },
         "2:2"},
        {"delete the list's measure", 1,
         [](MeasureBracketsTest& t) { t.conductor->DeleteMeasures(t.Undo(), 1, 1, true); }, "1:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        song->BeginTransaction("Brackets", 0);
        CEngraveBracketList* pList = conductor->GetEngraveBracketList(c.nListAt, Undo(), true);
        pList->CreateBracket(Undo(), track, track, 1);
        pList->CreateBracket(Undo(), conductor, track, 2);
        ASSERT_EQ(1, song->EndTransaction(0, TRUE));

        ExpectExactUndo([&] { c.command(*this); }, c.name, true);
        EXPECT_EQ(c.lists, BracketLists());
        // A bracket added to the list in effect at the end applies from its measure on.
        const int nLast = conductor->GetMeasureCount() - 1;
        CEngraveBracketList* pInEffect = conductor->FindEngraveBracketList(0, nLast);
        ASSERT_NE(nullptr, pInEffect);
        ExpectExactUndo([&] { pInEffect->CreateBracket(Undo(), track, track, 2); }, c.name, true);
        EXPECT_EQ(3, conductor->FindEngraveBracketList(0, nLast)->GetCount());
        EXPECT_EQ(pInEffect, conductor->FindEngraveBracketList(0, nLast));

        while (undo.Undo()) {
        }
        EXPECT_EQ("", BracketLists());
    }
}

} // namespace
} // namespace QV::test
