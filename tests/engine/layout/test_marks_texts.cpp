// The marks and texts of a staff measure one by one, on the engraved simple song: the
// text cells' rectangles, the lyric positions a lyric tool steps to, the sound-change
// labels, the articulation rules and places, a chord written on over the rests after it,
// the dynamic placements and the rehearsal box; every edit of them is undone to the song's
// exact bytes.
#include "DrawnTexts.h"
#include "SimpleSongFixture.h"

#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/ENDYNMRK.h"
#include "engine/engrave/EnSnd.h"
#include "engine/engrave/Entextc.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Articult.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Dynmark.h"
#include "engine/notation/elements/Rehearsl.h"
#include "engine/notation/texts/InstSnd.h"
#include "engine/notation/texts/Lyric.h"
#include "engine/notation/texts/SPELLING.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/music/Location.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace QV;
using namespace QV::test;

namespace {

// Builds a layout context on a fresh recording device of 2000 by 2000 at 96 by 96, with the last
// device argument false, so it counts as a screen and not as print. Between calls the zoom is the
// one thing that varies, which lets a test measure the same cell at 64 and at 128.
std::unique_ptr<CDurevaDC> NewContext(int nZoom = 64) {
    auto* pDevice = new CDC(new CRecordingDevice(96, 96, 2000, 2000, false));
    return std::make_unique<CDurevaDC>(pDevice, 120, nZoom, 0, 0, TRUE, FALSE);
}

class MarksTextsTest : public SimpleSongFixture {
protected:
    // googletest constructs the fixture anew for every test, so each one starts from a freshly
    // written and engraved song. EXPECT_TRUE is used because the fatal ASSERT macros return from
    // the function, which a constructor does not allow; a failed engraving is therefore reported
    // while the test body still runs.
    MarksTextsTest() {
        WriteSong();
        EXPECT_TRUE(Engrave());
        dc = NewContext();
    }

    // The song is engraved again after its records changed.
    void Reengrave() {
        // Several tests assign straight to record fields such as m_nPlacement, which tells the
        // score nothing, so the measures are marked as changed before engraving. Cells may be
        // rebuilt by the run, which is why callers look them up again afterwards.
        song->InvalidateAllTrackMeasures(true, nullptr);
        EXPECT_TRUE(Engrave());
    }

    // The extent of a text in a text object's font.
    SIZE Extent(CMIText* pText, const std::string& text) {
        // SelectTextFont answers the mode that was set before, and SetMode puts it back after
        // measuring. Without that, the text font would stay selected in the dc that the rest of
        // the test shares.
        const int nPrevious = dc->SelectTextFont(pText->GetGdiFont());
        const SIZE size = dc->GetDC()->GetTextExtent(text);
        dc->SetMode(nPrevious);
        return size;
    }

    std::unique_ptr<CDurevaDC> dc;
};

// Turns a rectangle into "left top right bottom", so that a failed EXPECT_EQ prints all four edges
// of both sides: RECT{-36, -24, 66, 64} becomes "-36 -24 66 64".
std::string RectText(const RECT& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
           " " + std::to_string(r.bottom);
}

// ---- Text cells

TEST_F(MarksTextsTest, TextCellRectanglesAreCentredOnTheirSliceOrEndAtTheBarline) {
    struct Case {
        const char* what;
        TIMEVALUE time;
        bool bEnd;
    };
    const Case cases[] = {
        {"at an ordinary time the text and its margin are centred", TIMEVALUE(480), false},
        {"at the end of the measure they end at the barline", g_tvMeasureEnd, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* pCell = new CSpelling(nullptr, score.get(), track, 0, c.time, nullptr);
        pCell->GetEngraveTextCell()->SetText(nullptr, "Wide words");
        const SIZE w = Extent(pCell, "Wide words");
        const int nLine = Extent(pCell, "X").cy;
        // The margin adds 32 to the width in all. A text 201 wide gives 233: centred, it runs from
        // -116 to 117, the odd unit falling on the right because the halving rounds down; at the
        // barline it runs from -233 to 0.
        const int nWidth = w.cx + 32;
        RECT r{};
        pCell->GetTextRect(dc.get(), &r);
        const RECT expected = c.bEnd ? RECT{-nWidth, -1, 0, nLine}
                                     : RECT{-nWidth / 2, -1, nWidth - nWidth / 2, nLine};
        EXPECT_EQ(RectText(expected), RectText(r));
        // Measured once: another zoom gives the same rectangle.
        RECT again{};
        // The temporary context lives until the end of this full expression, so the pointer from
        // get() stays valid throughout the call.
        pCell->GetTextRect(NewContext(128).get(), &again);
        EXPECT_EQ(RectText(r), RectText(again));
    }
}

TEST_F(MarksTextsTest, ALyricIsCentredOnItsWidestVerseWithoutItsHyphenLine) {
    auto* pLyric = new CLyric(nullptr, score.get(), track, 0, TIMEVALUE(480), nullptr);
    pLyric->SetVerseText(nullptr, 0, "sum");
    pLyric->SetVerseText(nullptr, 1, "morn--");
    const int w0 = Extent(pLyric, "sum").cx;
    const int w1 = Extent(pLyric, "morn").cx;
    // Each of the two trailing hyphens of "morn--" reserves two thirds of a head. That room counts
    // towards the right edge but not towards the centring, so w1 is measured on "morn" alone.
    const int nHyphens = 2 * dc->Metrics().headTwoThirdsLog;
    const int nWidest = std::max(w0, w1);
    // With "sum" 60 wide, "morn" 90 and two thirds of a head 20, the hyphens take 40 and the
    // widest verse is 90. The right extent is max(60, 130) + 32 = 162, and the rectangle runs from
    // -45 to 162 - 45 = 117. The whole margin lies on the right.
    const int nRight = std::max(w0, w1 + nHyphens) + 32;
    RECT r{};
    pLyric->GetTextRect(dc.get(), &r);
    EXPECT_EQ(RectText(RECT{-(nWidest / 2), -1, nRight - nWidest / 2, 2 * Extent(pLyric, "X").cy}),
              RectText(r));
    // Verse 3 of a one-verse lyric: three lines, the second empty.
    auto* pOther = new CLyric(nullptr, score.get(), track, 0, TIMEVALUE(960), nullptr);
    pOther->SetVerseText(nullptr, 0, "one");
    // Setting verse index 2 while only index 0 exists must raise the count to 3 and leave index 1
    // as an empty line, so that later verses keep their places below one another.
    pOther->SetVerseText(nullptr, 2, "three");
    EXPECT_EQ(3, pOther->GetEngraveLyric()->GetVerseCount());
    std::string second;
    pOther->GetEngraveLyric()->GetVerseText(1, second);
    EXPECT_EQ("", second);
}

// Karaoke line and paragraph marks ('/' and '\\') at either end of a verse are kept in
// the text and drawn only when the view asks for them on the screen, never in print; a
// hyphen after a leading mark stays.
TEST_F(MarksTextsTest, KaraokeMarksAtEitherEndOfAVerseShowOnlyOnTheScreensRequest) {
    auto* pLyric = new CLyric(nullptr, score.get(), track, 0, TIMEVALUE(480), nullptr);
    const char* verses[] = {"\\Twin-", "/How", "are/", "/", "star\\"};
    for (int v = 0; v < 5; ++v) {
        pLyric->SetVerseText(nullptr, v, verses[v]);
    }
    // Four texts for five verses: the verse that is nothing but "/" has no text left once its mark
    // is hidden, so no drawn text is expected for it. "Twin-" keeps its hyphen because a hyphen is
    // not one of the marks.
    const std::vector<std::string> hidden{"Twin-", "How", "are", "star"};
    const std::vector<std::string> shown{"\\Twin-", "/How", "are/", "/", "star\\"};
    // Each call draws on its own device, so the texts of one drawing do not mix with those of
    // another. The result is collected in the return expression, before the local context is
    // destroyed.
    const auto drawn = [&](bool bPrinting) {
        auto* pDevice = new CRecordingDevice(96, 96, 2000, 2000, bPrinting);
        CDurevaDC drawing(new CDC(pDevice), 120, 64, 0, 0, TRUE, FALSE);
        pLyric->DrawText(&drawing, nullptr, -1);
        return DrawnTexts(*pDevice);
    };
    EXPECT_EQ(hidden, drawn(false)) << "a score without a view";
    score->SetViewHook(
        [](void*, const CNotation*, int nRequest, int* pAnswer) -> BOOL {
            *pAnswer = 1;
            // The hook writes 1 for whatever is asked but returns TRUE for request 3 alone, so the
            // marks appear in the next check only if the drawing asks with that number and heeds
            // the return value.
            return nRequest == 3;
        },
        nullptr);
    EXPECT_EQ(shown, drawn(false)) << "a view that shows the marks";
    // The hook is still installed here and would still say yes, so this shows that printing
    // overrides the view's wish.
    EXPECT_EQ(hidden, drawn(true)) << "in print";
    score->SetViewHook(nullptr, nullptr);
}

TEST_F(MarksTextsTest, LocatorsOfTextCellsIgnoreTheRowButNotTheClass) {
    const CCellAtTimePtr lyric(score.get(), track, 0, TIMEVALUE(0), RUNTIME_CLASS(CLyric), 13);
    const CCellAtTimePtr otherRow(score.get(), track, 0, TIMEVALUE(0), RUNTIME_CLASS(CLyric), 12);
    const CCellAtTimePtr spelling(score.get(), track, 0, TIMEVALUE(0), RUNTIME_CLASS(CSpelling),
                                  12);
    // The two lyric locators differ in row alone, 13 against 12, and must be equal. The spelling
    // locator also differs in row from the first lyric, but as the row does not count, the class
    // must be what sets them apart.
    EXPECT_TRUE(lyric.IsEqual(&otherRow));
    EXPECT_FALSE(lyric.IsEqual(&spelling));
}

// ---- Lyric positions

TEST_F(MarksTextsTest, TheLyricToolStepsToTheNextSingableNote) {
    // A lyric stands at 0:960; measure 2 sings in its upper voice only.
    new CLyric(nullptr, score.get(), track, 0, TIMEVALUE(960), nullptr);
    // The selection starts empty because the loop below uses it to tell a lyric just made, which
    // comes selected, from one that was already there.
    score->GetSelection()->RemoveAll(FALSE);
    struct Case {
        const char* what;
        CLocation from;
        CLocation limit; // measure -1: none
        bool bBackward;
        bool bMove;
        bool bCreate;
        CLocation expectedLocation;
        const char* expectedLyric; // "none", "found" or "new"
    };
    // The cases share one score, so the one that makes a lyric comes last. Asking and moving are
    // separate: from 0:480 without moving, the lyric at 0:960 is returned while the location stays
    // at 0:480. When the next note, 0:480, is itself the limit, the location stays at 0:0 and
    // nothing is made, although both moving and making were asked for.
    const Case cases[] = {
        {"moving only: the next note, nothing answered", CLocation(0, 0), CLocation(-1, 0), false,
         true, false, CLocation(0, 480), "none"},
        {"the next slice holds a lyric", CLocation(0, 480), CLocation(-1, 0), false, false, false,
         CLocation(0, 480), "found"},
        {"a slice without a lyric, neither moving nor making", CLocation(0, 0), CLocation(-1, 0),
         false, false, false, CLocation(0, 0), "none"},
        {"backward", CLocation(0, 1200), CLocation(-1, 0), true, true, false, CLocation(0, 960),
         "found"},
        {"never at the limit", CLocation(0, 0), CLocation(0, 480), false, true, true,
         CLocation(0, 0), "none"},
        {"across the barline, past the empty measure's rest", CLocation(0, 1440),
         CLocation(-1, 0), false, true, false, CLocation(2, 0), "none"},
        {"the upper voice's note, not the lower voice's rest", CLocation(2, 0), CLocation(-1, 0),
         false, true, false, CLocation(2, 960), "none"},
        {"making a lyric where there is none", CLocation(0, 1200), CLocation(-1, 0), false, true,
         true, CLocation(0, 1440), "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The call writes the new location through its pointer, so it gets a copy and the case
        // keeps its starting point.
        CLocation at = c.from;
        const CLocation* pLimit = c.limit.m_nMeasure >= 0 ? &c.limit : nullptr;
        CLyric* p = FindNextLyricPosition(score.get(), track, &at, pLimit, c.bBackward, true,
                                          c.bMove, c.bCreate);
        EXPECT_EQ(c.expectedLocation, at);
        const std::string kind = c.expectedLyric;
        if (kind == "none") {
            EXPECT_EQ(nullptr, p);
            continue;
        }
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(kind == "new", score->GetSelection()->IsSelected(p) != FALSE);
    }
}

// ---- Sound changes

TEST_F(MarksTextsTest, SoundChangesShowALabelOrTheInstrumentGlyph) {
    struct Case {
        const char* what;
        int nMode;
        int nValue;
        const char* label;
    };
    // Pitch 61 reads "Db5", so the labels count octaves with pitch 60 as C5 and spell the black
    // key as a flat. Channels are stored from 0, hence 9 is shown as 10. The empty label marks the
    // case that is measured by its glyph.
    const Case cases[] = {
        {"a key switch names its pitch", CInstrumentSoundChange::kKeySwitch, 61, "ks Db5"},
        {"a channel counts from 1", CInstrumentSoundChange::kChannel, 9, "ch 10"},
        {"a program change draws the glyph", CInstrumentSoundChange::kBankProgram, 5, ""},
    };
    int nTicks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* p = new CInstrumentSoundChange(nullptr, score.get(), track, 0, TIMEVALUE(nTicks),
                                             nullptr);
        nTicks += 480;
        p->GetRecord()->SetKind(nullptr, c.nMode);
        if (c.nMode == CInstrumentSoundChange::kKeySwitch) {
            p->GetRecord()->SetKeySwitch(nullptr, c.nValue);
        } else if (c.nMode == CInstrumentSoundChange::kChannel) {
            p->GetRecord()->SetChannel(nullptr, c.nValue);
        } else {
            p->GetRecord()->SetProgram(nullptr, 0, c.nValue);
        }
        RECT r{};
        p->GetTextRect(dc.get(), &r);
        const int h = dc->Metrics().headWidthLog / 2;
        if (c.label[0] != '\0') {
            std::string label;
            p->FormatLabel(label);
            EXPECT_EQ(c.label, label);
            const SIZE size = Extent(p, c.label);
            // The text has 16 of margin on every side and the whole is moved left by half a head.
            // With a text of 100 by 30 and a head width of 40, h is 20 and the rectangle is -36,
            // -16, 96, 46.
            EXPECT_EQ(RectText(RECT{-16 - h, -16, size.cx + 16 - h, size.cy + 16}), RectText(r));
        } else {
            RECT glyph{};
            // The glyph is measured at x = 16, then widened by 16 on every side, so its margin
            // starts where an unshifted glyph would; the last step moves it left by half a head,
            // as for a label.
            dc->GetInstrumentChangeSymbolRect(POINT{16, 0}, glyph);
            InflateRect(&glyph, 16, 16);
            OffsetRect(&glyph, -h, 0);
            EXPECT_EQ(RectText(glyph), RectText(r));
        }
    }
}

// ---- Articulations

TEST_F(MarksTextsTest, ArticulationKindsAreAddedRemovedAndReplaced) {
    CChord* pChord = score->FindChord(track, 0, TIMEVALUE(0), 0);
    ASSERT_NE(nullptr, pChord);
    CEngraveArticulation* pRecord = nullptr;
    // The record is fetched anew at each call, with false so that looking does not make one,
    // because removing and undoing may change which record there is. In the answer, 99 stands for
    // an empty second place.
    auto kinds = [&] {
        pRecord = track->GetEngraveArticulation(0, TIMEVALUE(0), 0, nullptr, false);
        return pRecord == nullptr ? std::string("none")
                                  : std::to_string(pRecord->m_nFirstCode) + " " +
                                        std::to_string(pRecord->m_nSecondCode);
    };
    struct Step {
        const char* what;
        char op; // a add, r remove, p replace
        int nKind;
        const char* kinds;
    };
    // The steps build on each other. The accent 4 is joined by the staccato 0; the tenuto 2 pushes
    // out the staccato but not the accent; the fermata 9 then takes the first place, moves the
    // accent to the second and drops the tenuto, giving "9 4".
    const Step steps[] = {
        {"a strong accent", 'a', 4, "4 99"},
        {"a staccato joins it second", 'a', 0, "4 0"},
        {"a tenuto replaces the staccato", 'a', 2, "4 2"},
        {"a fermata comes first", 'a', 9, "9 4"},
        {"removing the first keeps the second alone", 'r', 9, "4 99"},
        {"replacing leaves the one kind", 'p', 1, "1 99"},
    };
    for (const Step& s : steps) {
        // ExpectUndoable must leave the edit in force when it returns, since the kinds are checked
        // straight after it and the next step starts from them.
        ExpectUndoable(s.what, [&] {
            if (s.op == 'a') {
                pChord->SetArticulation(s.nKind, 0);
            } else if (s.op == 'r') {
                pChord->RemoveArticulationKind(s.nKind);
            } else {
                pChord->ReplaceArticulation(s.nKind, 0);
            }
        });
        EXPECT_EQ(s.kinds, kinds()) << s.what;
    }
}

TEST_F(MarksTextsTest, ArticulationsStandAboveOrBelowByVoiceStemAndFlag) {
    struct Case {
        const char* what;
        int nMeasure;
        int nTicks;
        int nVoice;
        int nKind;
        int nFlag;
        int nOffsetY;
        bool bAbove;
    };
    const int H = dc->Metrics().staffHeightLog;
    // In voice 0, flag 0 puts the mark on the stem's side and a set flag on the heads' side, so
    // the same flag gives opposite results for stems up and down. In voices 1 and 2 the voice
    // decides: the lower voice stays below even with the flag set. Each case has its own measure,
    // time and voice, so all can be engraved together.
    const Case cases[] = {
        {"voice 0, stem up, flag 0: above", 0, 0, 0, 0, 0, 0, true},
        {"voice 0, stem up, flag set: below", 0, 480, 0, 0, 1, 0, false},
        {"voice 0, stem down, flag 0: below", 0, 1440, 0, 0, 0, 0, false},
        {"voice 0, stem down, flag set: above", 3, 960, 0, 0, 1, 0, true},
        {"the upper voice: above", 2, 960, 1, 0, 0, 0, true},
        {"the lower voice: below", 2, 0, 2, 2, 1, 0, false},
        {"a fermata of the lower voice: below", 2, 960, 2, 9, 1, 0, false},
        {"a dragged staccato is not snapped between the lines", 0, 960, 0, 0, 0, 40, false},
    };
    for (const Case& c : cases) {
        track->GetEngraveArticulation(c.nMeasure, TIMEVALUE(c.nTicks), c.nVoice, nullptr, true)
            ->AddArticulation(nullptr, c.nKind, c.nFlag);
        if (c.nOffsetY != 0) {
            track->GetEngraveArticulation(c.nMeasure, TIMEVALUE(c.nTicks), c.nVoice, nullptr, false)
                ->SetOffset(nullptr, POINT{0, c.nOffsetY});
        }
    }
    Reengrave();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CChord* pChord = score->FindChord(track, c.nMeasure, TIMEVALUE(c.nTicks), c.nVoice);
        ASSERT_NE(nullptr, pChord);
        CArticulation* p = pChord->GetArticulation();
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.bAbove, p->IsAbove() != FALSE);
        POINT at{};
        p->GetPosition(dc.get(), &at);
        const RECT r = p->GetLocalRect(dc.get(), FALSE);
        int nTop = 0, nBottom = 0, a = 0, b = 0;
        pChord->GetVerticalExtent(dc.get(), FALSE, FALSE, FALSE, &nTop, &nBottom, &a, &b);
        // Clear of the chord on its side.
        if (c.bAbove) {
            EXPECT_LE(r.bottom, nTop);
        } else {
            EXPECT_GE(r.top, nBottom);
        }
        if (c.nOffsetY != 0) {
            // A dragged mark keeps its exact place: 32 below the chord's bottom plus the offset of
            // 40, so 72 below it, whatever staff line that falls on.
            EXPECT_EQ(nBottom + 32 + c.nOffsetY, at.y);
        } else if (c.nKind == 9) {
            EXPECT_GE(at.y, H + 32) << "a fermata below stays under the staff";
        } else if (c.nOffsetY == 0 && at.y > -32 && at.y < H + 32) {
            // Staff lines lie 64 apart, so the middle of a space leaves 32 when divided by 64: y =
            // 96 passes, y = 64 does not. In C++ the remainder of a negative number is negative,
            // so 64 is added first; -20 then gives 44.
            EXPECT_EQ(32, ((at.y % 64) + 64) % 64) << "between the lines";
        }
    }
}

TEST_F(MarksTextsTest, AChordIsWrittenOnOverTheRestsAfterItWithinItsUnit) {
    // Measure 3: G and A eighths, silence up to the B half note on the third beat.
    struct Case {
        const char* what;
        int nUnit;
        bool bLengthened;
        const char* measure; // the measure's row after engraving again
    };
    // A starts at 240 and the B at 960, so without a limit A grows from 240 to 960 - 240 = 720.
    // With a unit of 480, A's beat ends at 480 while the silence runs on to 960, so the call must
    // refuse.
    const Case cases[] = {
        {"no limit: A takes over the silence", 0, true,
         "0: v0 67 k1 span 240 | 240: v0 69 k1 span 720 | 960: v0 71 k1 span 960"},
        {"a unit of a beat: the silence reaches too far", 480, false,
         "0: v0 67 k1 span 240 | 240: v0 69 k1 span 240 | 480: v0 rest span 480 | 960: v0 71 k1 "
         "span 960"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CChord* pChord = score->FindChord(track, 3, TIMEVALUE(240), 0);
        ASSERT_NE(nullptr, pChord);
        ASSERT_NE(nullptr, pChord->GetFollowingRest());
        CLocation end;
        if (c.bLengthened) {
            ExpectUndoable(c.what, [&] {
                EXPECT_TRUE(pChord->LengthenOverFollowingRests(c.nUnit, &end));
            });
            EXPECT_EQ(CLocation(3, TIMEVALUE(960)), end);
        } else {
            // A refusal must leave no trace, so the song's bytes are compared before and after the
            // call.
            const Bytes before = Current();
            EXPECT_FALSE(pChord->LengthenOverFollowingRests(c.nUnit, &end));
            EXPECT_TRUE(SameBytes(before, Current()));
        }
        Reengrave();
        EXPECT_EQ(c.measure, Describe(StaffMeasure(3)));
        if (c.bLengthened) {
            // The lengthening is still in force here. It is taken back and the measure engraved
            // again, so that the next case finds A with its span of 240 and the rest after it.
            ASSERT_TRUE(undo.Undo());
            Reengrave();
        }
    }
}

TEST_F(MarksTextsTest, ARestKeepsOnlyAFermata) {
    // Measure 1's whole rest: a staccato goes, a fermata with an accent keeps the fermata.
    track->GetEngraveArticulation(1, TIMEVALUE(0), 0, nullptr, true)->AddArticulation(nullptr, 0, 0);
    Reengrave();
    // The engraving run itself removes the staccato's record from the track, not just its drawing.
    // That is why the record is made anew below and fetched again after the second run, instead of
    // keeping the old pointer.
    EXPECT_EQ(nullptr, track->GetEngraveArticulation(1, TIMEVALUE(0), 0, nullptr, false));
    CEngraveArticulation* p = track->GetEngraveArticulation(1, TIMEVALUE(0), 0, nullptr, true);
    p->AddArticulation(nullptr, 4, 0);
    p->AddArticulation(nullptr, 9, 0);
    Reengrave();
    p = track->GetEngraveArticulation(1, TIMEVALUE(0), 0, nullptr, false);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(9, p->m_nFirstCode);
    EXPECT_EQ(kNoArticulation, p->m_nSecondCode);
    CChord* pRest = score->FindChord(track, 1, TIMEVALUE(0), 0);
    ASSERT_NE(nullptr, pRest);
    EXPECT_NE(nullptr, pRest->GetArticulation());
}

// ---- Dynamics

TEST_F(MarksTextsTest, DynamicPlacementsChooseTheRow) {
    CEngraveDynamicMark* pRecord =
        CEngraveDynamicMark::FindOrCreate(track, 0, TIMEVALUE(480), nullptr, true);
    pRecord->m_nPlacement = 0;
    pRecord->m_nOffsetX = 10;
    pRecord->m_nOffsetY = 300;
    Reengrave();
    CMeasure* pMeasure = StaffMeasure(0);
    auto* pMark = static_cast<CDynamicMark*>(
        pMeasure->FindCellAtTime(0, TIMEVALUE(480), RUNTIME_CLASS(CDynamicMark)));
    ASSERT_NE(nullptr, pMark);
    // Found again after the measure is rebuilt, although it stands in row 0.
    const std::unique_ptr<CNotationPtr> pLocator(pMark->CreateNotationPtr());
    Reengrave();
    pMark = static_cast<CDynamicMark*>(pLocator->Resolve(FALSE));
    ASSERT_NE(nullptr, pMark);
    EXPECT_EQ(0, pMark->GetRow());
    // The outline is the glyphs' widened by two thirds of a head on each side.
    RECT glyphs{};
    // With placement 0 the record's offsets, 10 and 300, are themselves the point at which the
    // glyphs stand.
    dc->GetDynamicMarkRect(6, pMark->GetFontIndex(), FALSE, FALSE, POINT{10, 300}, glyphs);
    const RECT r = pMark->GetLocalRect(dc.get(), FALSE);
    const int k = dc->Metrics().headTwoThirdsLog;
    EXPECT_EQ(RectText(RECT{glyphs.left - k, glyphs.top, glyphs.right + k, glyphs.bottom}), RectText(r));
    // To placement 1: row 10, the offset cleared, undone to the exact bytes.
    ExpectUndoable("placement 1", [&] { pMark->SetPlacement(1); });
    EXPECT_EQ(10, pMark->GetRow());
    // The same cell is found in row 10 without another engraving run, so SetPlacement moves the
    // mark within the measure instead of waiting for a new one to be made.
    EXPECT_EQ(pMark, pMeasure->FindCellAtTime(10, TIMEVALUE(480), RUNTIME_CLASS(CDynamicMark)));
    EXPECT_EQ(0, pRecord->m_nOffsetX);
    EXPECT_EQ(0, pRecord->m_nOffsetY);
}

TEST_F(MarksTextsTest, ADynamicFollowingAChordWithoutOneStandsAtTheMiddleLine) {
    // Measure 1 holds a whole rest only: no chord of notes at 480.
    CEngraveDynamicMark* pRecord =
        CEngraveDynamicMark::FindOrCreate(track, 1, TIMEVALUE(480), nullptr, true);
    pRecord->m_nPlacement = 1;
    pRecord->m_nOffsetY = 20;
    Reengrave();
    auto* pMark = static_cast<CDynamicMark*>(
        StaffMeasure(1)->FindCellAtTime(10, TIMEVALUE(480), RUNTIME_CLASS(CDynamicMark)));
    ASSERT_NE(nullptr, pMark);
    // With no chord to follow, the height is taken from the staff, and the record's own offset of
    // 20 is added to it.
    EXPECT_EQ(dc->GetStaffLineY(4, TRUE) + 20, pMark->GetAnchor(dc.get()).y);
}

// ---- Rehearsal marks

TEST_F(MarksTextsTest, RehearsalMarksAreBoxedAndFoundByText) {
    // The empty text tests the box of a mark without text, and the repeated "B" tests that a
    // search answers the earlier of two equal marks, the one in measure 1.
    const char* texts[] = {"", "B", "B"};
    for (int i = 0; i < 3; ++i) {
        CEngraveRehearsalMark::FindOrCreate(track, i, TIMEVALUE(0), nullptr, true)->m_text =
            texts[i];
    }
    Reengrave();
    std::vector<CRehearsalMark*> marks;
    CRehearsalMark::ListAll(score.get(), marks);
    ASSERT_EQ(3u, marks.size());
    // An empty mark's box is that of "X"; the font is slot 6's.
    const SIZE x = Extent(marks[0], "X");
    // The box leaves 36 at the sides and 24 above and below the text. An "X" of 30 by 40 gives
    // -36, -24, 66, 64.
    EXPECT_EQ(RectText(RECT{-36, -24, x.cx + 36, x.cy + 24}), RectText(marks[0]->GetBoxRect(dc.get())));
    EXPECT_EQ(song->GetFontManager()->GetSlotIndex(song->GetStaffArrangement(), 6),
              marks[0]->GetFontIndex());
    EXPECT_EQ(marks[1], CRehearsalMark::FindByText(score.get(), "B"));
    EXPECT_EQ(nullptr, CRehearsalMark::FindByText(score.get(), "C"));
    ExpectUndoable("new text", [&] { marks[1]->SetText("Coda"); });
}

// ---- Texts edited through their cells

TEST_F(MarksTextsTest, TextEditsAreUndoneToTheExactBytes) {
    auto* pLyric = new CLyric(nullptr, score.get(), track, 0, TIMEVALUE(0), nullptr);
    // This setter is handed the undo recorder, while the cell's own SetText and SetFontIndex below
    // take none and must still be undone in the same way.
    ExpectUndoable("a verse", [&] { pLyric->SetVerseText(Undo(), 1, "two"); });
    ExpectUndoable("a lyric's text", [&] { pLyric->SetText("one"); });
    ExpectUndoable("a lyric's font", [&] { pLyric->SetFontIndex(1); });
    auto* pSound =
        new CInstrumentSoundChange(nullptr, score.get(), track, 0, TIMEVALUE(480), nullptr);
    // Two setters run inside one edit, so the undo must take back both the mode and the pitch to
    // reach the earlier bytes.
    ExpectUndoable("a key switch", [&] {
        pSound->SetMode(CInstrumentSoundChange::kKeySwitch);
        pSound->SetKeySwitch(61);
    });
    ExpectUndoable("a sound change's text", [&] { pSound->SetChangeText("pizz."); });
    ExpectUndoable("a new lyric", [&] { CreateLyric(score.get(), track, CLocation(0, 960)); });
}

} // namespace

namespace {

// A song made without the default fonts has an empty font table: its texts and marks are
// measured and drawn in the default text font.
TEST(MarksTextsWithoutFonts, TextsAndMarksTakeTheDefaultTextFont) {
    CSong song(nullptr, nullptr, nullptr, nullptr, 0, false);
    // This is the condition the test rests on: with any font in the table, the fallback to the
    // default text font would not be put to the test.
    ASSERT_EQ(0, song.GetFontManager()->GetFontCount());
    CConductor* pConductor = song.GetConductor();
    pConductor->AppendMeasures(nullptr, 2, nullptr);
    CTrack* pTrack = song.GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    pTrack->GetMeasure(1, nullptr, true);
    pTrack->AddNote(nullptr, 0, 60, 100, 480, 64);
    pTrack->GetOrCreateEngraveLyric(0, TIMEVALUE(0), nullptr, true)->SetVerseText(nullptr, 0, "la");
    CEngraveDynamicMark::FindOrCreate(pTrack, 0, TIMEVALUE(0), nullptr, true);
    CEngraveRehearsalMark::FindOrCreate(pTrack, 0, TIMEVALUE(0), nullptr, true)->m_text = "A";
    // The records are placed on the track first, then the staff arrangements are brought into line
    // with the tracks, and only then is the score built on the song and its measures 0 and 1
    // engraved.
    song.SyncStaffArrangements(nullptr);
    CScore score(&song);
    int nRelayout = 0;
    ASSERT_TRUE(EngraveSong(nullptr, FALSE, &score, &song, pConductor, nullptr, nullptr,
                            &nRelayout, 0, 1, nullptr));
    const std::unique_ptr<CDurevaDC> dc = NewContext();
    CMeasure* pMeasure = score.GetStaffMeasure(pTrack, 0);
    // One row for each record made above at 0:0: the lyric, the dynamic with its placement left as
    // created, and the rehearsal mark. The lookup passes no class, so the row alone selects the
    // cell, and a rectangle with no area would mean that no font was found to measure with.
    for (int nRow : {CLyric::kRow, 15, CRehearsalMark::kRow}) {
        CCell* pCell = pMeasure->FindCellAtTime(nRow, TIMEVALUE(0), nullptr);
        ASSERT_NE(nullptr, pCell) << "row " << nRow;
        const RECT r = pCell->GetLocalRect(dc.get(), FALSE);
        EXPECT_FALSE(IsRectEmpty(&r)) << pCell->GetTypeName();
    }
}

} // namespace
