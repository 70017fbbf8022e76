// Dense spots of MIDI files opened as the program opens them: tremolo strokes on a stem, the
// strokes between the chords of a two-chord tremolo, and ties over a barline when only one
// of its measures is engraved again.
#include "MidiOpenPath.h"
#include "PageLayoutSupport.h"

#include "engine/layout/Engrsong.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace QV::test {
namespace {

class DenseSpotTest : public ::testing::Test {
protected:
    void Open(const char* name) {
        const std::string path = std::string(QUILLORA_TEST_DATA) + "/layout/dense/" + name;
        score.reset();
        std::string error;
        song = OpenMidiAsTheProgramDoes(ReadFileBytes(path), &error);
        ASSERT_NE(nullptr, song) << error;
        POSITION pos = nullptr;
        CTrackList* pTracks = song->GetTrackList();
        for (CTrack* p = pTracks->GetFirstTrack(pos); p != nullptr; p = pTracks->GetNextTrack(pos)) {
            if (!p->IsConductor() && p->HasNoteEvents()) {
                track = p;
                break;
            }
        }
        ASSERT_NE(nullptr, track);
        score = std::make_unique<CScore>(song.get());
        Engrave();
    }
    // Engraves what needs it, measured as the view measures, and lays the score out.
    void Engrave() {
        const std::unique_ptr<CDurevaDC> dc(pages::NewLayoutContext());
        int nRelayout = 0;
        EngraveSong(nullptr, FALSE, score.get(), song.get(), song->GetConductor(), nullptr,
                    dc.get(), &nRelayout, 0, song->GetConductor()->GetMeasureCount() - 1, nullptr);
        pages::LayOutPages(score.get());
    }
    std::unique_ptr<CSong> song;
    CTrack* track = nullptr;
    std::unique_ptr<CScore> score;
};

// The chords of a staff measure in time order: "<ticks>:<note value>" with a "." per dot and
// a "~" when a head is tied from the chord before.
std::string WrittenChords(const CMeasure* pMeasure) {
    std::string text;
    for (CCell* c = pMeasure->GetFirstCell(CMeasure::kStaffRow); c != nullptr; c = c->m_pNextInRow) {
        if (!c->IsChordCell()) {
            continue;
        }
        for (const CChord* p : static_cast<CChordCell*>(c)->GetChords()) {
            text += (text.empty() ? "" : " ") + std::to_string(c->GetTime().GetTicks()) + ":" +
                    std::to_string(p->GetNoteValue()) + std::string(p->m_nDots, '.');
            for (const CNoteHead* h : p->GetNoteHeads()) {
                if (h->GetIncomingTie() != nullptr) {
                    text += "~";
                    break;
                }
            }
        }
    }
    return text;
}

// Alternating chords over a dotted half of 3/4 are a tremolo between two chords: both chords
// show the value of the whole tremolo, the second neither split nor tied on, and the
// strokes join the two chords only.
TEST_F(DenseSpotTest, TwoChordTremoloShowsBothChordsInTheTremolosValue) {
    Open("tremolo2.mid");
    CMeasure* pMeasure = score->GetStaffMeasure(track, 0);
    EXPECT_EQ("0:-1. 720:-1.", WrittenChords(pMeasure));
    CChord* pFirst = score->FindChord(track, 0, TIMEVALUE(0), 0);
    CChord* pSecond = score->FindChord(track, 0, TIMEVALUE(720), 0);
    ASSERT_NE(nullptr, pFirst);
    ASSERT_NE(nullptr, pSecond);
    EXPECT_EQ(CChord::kTremoloBetween, pFirst->m_nTremoloKind);
    EXPECT_NE(0, pSecond->m_nSecondOfTremolo);
    EXPECT_EQ(2, pFirst->m_nTremoloStrokes);
    ASSERT_NE(nullptr, pFirst->GetBeamNode());
    ASSERT_NE(nullptr, pSecond->GetBeamNode());
    EXPECT_EQ(pFirst->GetBeamNode()->GetBeam(), pSecond->GetBeamNode()->GetBeam());
    EXPECT_EQ(2, pFirst->GetBeamNode()->GetBeam()->GetNodeCount());
}

// Repeated 32nds over a half note are a tremolo on the note's stem: three strokes on the
// stem, between the note and the stem's end, and the time signature before them is spaced
// clear of them as of the note.
TEST_F(DenseSpotTest, TremoloStrokesStandOnTheStemClearOfTheTimeSignature) {
    Open("tremolo1.mid");
    const std::unique_ptr<CDurevaDC> dc(pages::NewLayoutContext());
    CChord* pChord = score->FindChord(track, 0, TIMEVALUE(0), 0);
    ASSERT_NE(nullptr, pChord);
    EXPECT_EQ(CChord::kTremoloStrokes, pChord->m_nTremoloKind);
    EXPECT_EQ(3, pChord->m_nTremoloStrokes);
    EXPECT_EQ(-1, pChord->GetNoteValue());
    int y = 0;
    ASSERT_TRUE(pChord->GetTremoloStrokesY(dc.get(), &y));
    RECT strokes;
    dc->GetTremoloRect(pChord->m_nTremoloStrokes, pChord->m_nStemDirection, FALSE,
                       pChord->m_nNoteHeadX, y, strokes);
    // On the stem, between the head and the stem's end.
    RECT stem;
    const int nOuter = pChord->IsStemUp() ? pChord->GetNoteHeads().back()->m_nStaffStep
                                          : pChord->GetNoteHeads().front()->m_nStaffStep;
    dc->GetStemRect(pChord->m_nStemDirection, FALSE, pChord->m_nNoteHeadX, nOuter,
                    pChord->GetStemEnd(), stem);
    EXPECT_LT(strokes.left, stem.left);
    EXPECT_GT(strokes.right, stem.right);
    EXPECT_GE(strokes.top, stem.top - dc->Metrics().beamThicknessLog);
    EXPECT_LE(strokes.bottom, stem.bottom + dc->Metrics().beamThicknessLog);
    const POINT at = pChord->GetAbsolutePosition();
    OffsetRect(&strokes, at.x, at.y);
    CMeter* pMeter = nullptr;
    for (CCell* c = score->GetStaffMeasure(track, 0)->GetFirstCell(CMeasure::kStaffRow);
         c != nullptr && pMeter == nullptr; c = c->m_pNextInRow) {
        pMeter = dynamic_cast<CMeter*>(c);
    }
    ASSERT_NE(nullptr, pMeter);
    const RECT meter = pMeter->GetAbsoluteRect(dc.get());
    EXPECT_LT(meter.right, strokes.left) << pages::Text(meter) << " " << pages::Text(strokes);
}

// The tie into the head at a measure's start, as its piece is drawn: "x1..x2 h<bulge>
// y<offset>", or what is missing.
std::string TieInto(CScore* pScore, CTrack* pTrack, int m, int nPitch) {
    CChord* pChord = pScore->FindChord(pTrack, m, TIMEVALUE(0), 0);
    CNoteHead* pHead = pChord != nullptr ? pChord->FindNoteHeadByPitch(nPitch) : nullptr;
    if (pHead == nullptr) {
        return "no head";
    }
    CTie* pTie = pHead->GetIncomingTie();
    if (pTie == nullptr) {
        return "no tie";
    }
    if (pTie->GetFirstTiePart() != nullptr) {
        pTie = pTie->GetFirstTiePart();
    }
    int x1 = 0;
    int x2 = 0;
    int nPosition = 0;
    int nHeight = 0;
    int nYOffset = 0;
    if (!pTie->GetPiece(x1, x2, nPosition, nHeight, nYOffset)) {
        return "not drawn";
    }
    return std::to_string(x1) + ".." + std::to_string(x2) + " h" + std::to_string(nHeight) +
           " y" + std::to_string(nYOffset);
}

// Notes held over a barline keep their ties, drawn as before, when an edit engraves only
// one of the measures again: the measure before, the measure after, or one further on.
TEST_F(DenseSpotTest, TiesOverABarlineOutliveTheEngravingOfOneMeasure) {
    for (const int nAgain : {0, 1, 2}) {
        SCOPED_TRACE("measure " + std::to_string(nAgain) + " engraved again");
        Open("ties.mid");
        const std::string first = TieInto(score.get(), track, 1, 65);
        const std::string second = TieInto(score.get(), track, 2, 57);
        EXPECT_EQ(std::string::npos, first.find("no")) << first;
        EXPECT_EQ(std::string::npos, second.find("no")) << second;
        MarkMeasuresToEngrave(song.get(), nAgain, nAgain, true);
        Engrave();
        EXPECT_EQ(first, TieInto(score.get(), track, 1, 65));
        EXPECT_EQ(second, TieInto(score.get(), track, 2, 57));
    }
}

} // namespace
} // namespace QV::test
