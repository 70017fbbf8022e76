// The ink of a laid-out page does not overlap: piano files opened the way the program
// opens them, engraved and laid out on letter pages; the ink rectangles of the note heads,
// their accidentals and augmentation dots, rests, clefs, key and time signatures, barlines,
// measure numbers and texts of every system are taken from the notation tree, and every
// pair of rectangles of two different objects that share ink is a collision a reader
// stumbles on. Tuplet brackets count against every object but their own chords; stems
// count against accidentals, measure numbers and texts; a head or a tuplet bracket that
// touches a barline, or a text that touches what stands over or under it, collides with it;
// a tie counts against clefs, keys and meters.
#include "DrawnTexts.h"
#include "PageLayoutSupport.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/Bracket.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/elements/TUPLET.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertobj.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/File.h"
#include "tests/common/BuildFolders.h"
#include "tools/transcorpus/Corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace QV;
using namespace QV::test;

namespace {

// The song as the program's open of a MIDI file leaves it (CMidiDoc::OnOpenDocument), with
// the default settings' numbering of every fifth measure.
std::unique_ptr<CSong> AsOpened(std::unique_ptr<CSong> song) {
    if (song != nullptr) {
        song->SetMeasureNumbering(TRUE, 5);
        song->EnableUndo(TRUE);
    }
    return song;
}

std::unique_ptr<CSong> OpenMidiFile(const std::string& path) {
    return AsOpened(pages::OpenTranscribedMidiFile(path));
}

enum InkKind {
    kHead,
    kAccidental,
    kDot,
    kStem,
    kRest,
    kSign,
    kBarline,
    kMeasureNumber,
    kText,
    kTuplet,
    kTie,
    kKindCount
};
const char* const kKindNames[kKindCount] = {"head", "accidental", "dot",     "stem",
                                            "rest", "signature",  "barline", "measure number",
                                            "text", "tuplet",     "tie"};

struct Ink {
    InkKind kind;
    RECT rect;
    const CNotation* pObject;
    const CChord* pChord; // a head's chord
    const CStaff* pStaff;
    const CVerticalSlice* pSlice; // a chord's slice
    const CTuplet* pTuplet = nullptr;
};

// The ink of one system, object by object.
struct InkWalk : CListDescendentInfo {
    InkWalk(CDurevaDC* pDC, std::vector<Ink>& out)
        : CListDescendentInfo(kFind), m_pDC(pDC), m_out(out) {}
    BOOL Visit(CNotation* pObject) override {
        if (pObject->IsHidden()) {
            return TRUE;
        }
        if (pObject->IsKindOf(RUNTIME_CLASS(CStaff))) {
            m_pStaff = static_cast<CStaff*>(pObject);
        }
        if (pObject->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
            const auto* pHead = static_cast<CNoteHead*>(pObject);
            const CChord* pChord = pHead->GetChord();
            const CVerticalSlice* pSlice = pChord != nullptr ? pChord->GetSlice() : nullptr;
            Add(kHead, pObject->CalcAbsoluteExtendedRect(m_pDC), pObject, pChord, pSlice);
            AddAccidentalAndDots(pHead, pSlice);
        } else if (pObject->IsKindOf(RUNTIME_CLASS(CChord)) &&
                   !pObject->IsKindOf(RUNTIME_CLASS(CRest))) {
            AddStem(static_cast<CChord*>(pObject));
        } else if (pObject->IsKindOf(RUNTIME_CLASS(CRest))) {
            // A rest's own rectangle reaches up to its origin on the top line; its ink is
            // its glyph's (a whole-measure rest's, where it is centred), less the room a
            // whole or half rest keeps on its right.
            const auto* pRest = static_cast<CRest*>(pObject);
            const bool bWhole = pRest->m_bWholeMeasure != 0;
            RECT r = bWhole ? pRest->GetLocalRect(m_pDC, FALSE) : pRest->GetRestRect(m_pDC, FALSE);
            if ((bWhole || pRest->GetNoteValue() < 0) && pRest->m_nDots == 0) {
                r.right -= 2 * m_pDC->Metrics().headWidthLog;
            }
            Add(kRest, r, pObject, pRest, pRest->GetSlice(), true);
            return TRUE;
        } else if (pObject->IsKindOf(RUNTIME_CLASS(CTuplet))) {
            if (Add(kTuplet, pObject->GetLocalRect(m_pDC, FALSE), pObject, nullptr, nullptr,
                    true)) {
                m_out.back().pTuplet = static_cast<CTuplet*>(pObject);
            }
            return TRUE;
        } else if (pObject->IsKindOf(RUNTIME_CLASS(CKeySig)) ||
                   pObject->IsKindOf(RUNTIME_CLASS(CMeter)) ||
                   pObject->IsKindOf(RUNTIME_CLASS(CClef))) {
            Add(kSign, static_cast<CVerticalObject*>(pObject)->GetDrawingRect(m_pDC), pObject,
                nullptr, nullptr, true);
            return TRUE;
        } else if (pObject->IsKindOf(RUNTIME_CLASS(CBarline))) {
            auto* pBarline = static_cast<CBarline*>(pObject);
            Add(kBarline, pBarline->GetDrawingRect(m_pDC), pObject, nullptr, nullptr, true);
            RECT number;
            if (pBarline->DrawMeasureNumber(m_pDC, FALSE, &number)) {
                Add(kMeasureNumber, number, pObject, nullptr, nullptr, true);
            }
            return TRUE;
        } else if (pObject->IsKindOf(RUNTIME_CLASS(CTie))) {
            // The piece the tie draws in its measure: the arc's own band, not the
            // rectangle that spans from its ends to the note's line.
            const auto* pTie = static_cast<CTie*>(pObject);
            int x1 = 0, x2 = 0, nPosition = 0, nHeight = 0, nYOffset = 0;
            const CMeasure* pMeasure = pTie->GetListingMeasure();
            if (pMeasure != nullptr &&
                pTie->GetPiece(x1, x2, nPosition, nHeight, nYOffset, m_pDC)) {
                RECT r;
                m_pDC->GetSlurRect(x1, x2, nPosition, nHeight, nYOffset, 0, r);
                const POINT a = pMeasure->GetAbsolutePosition();
                OffsetRect(&r, a.x, a.y);
                Add(kTie, r, pObject, nullptr, nullptr);
            }
            return TRUE;
        } else if (pObject->IsTextObject()) {
            Add(kText, pObject->CalcAbsoluteRect(m_pDC), pObject, nullptr, nullptr);
            return TRUE;
        }
        return pObject->ListDescendents(this);
    }
    // A head's accidental and dots, as the head's side shows them to the spacing.
    void AddAccidentalAndDots(const CNoteHead* pHead, const CVerticalSlice* pSlice) {
        const CChord* pChord = pHead->GetChord();
        if (pChord == nullptr || pHead->m_bHiddenHead != 0) {
            return;
        }
        const int nStep = pHead->GetStaffPosition();
        RECT r;
        if (IsAccidental(pHead->GetAccidental())) {
            m_pDC->GetGlyphRect(static_cast<BYTE>(GetAccidentalGlyph(pHead->GetAccidental())),
                                pChord->IsGrace(), nStep, 0, pHead->m_nAccidentalX, r);
            Add(kAccidental, r, pHead, pChord, pSlice, true);
        }
        if (pChord->m_nDots > 0) {
            m_pDC->GetDotsRect(pChord->m_nDots, nStep, pChord->IsStemUp(), pHead->m_bLeftColumn,
                               pHead->m_nDotX, pHead->m_nDotY, r);
            Add(kDot, r, pHead, pChord, pSlice, true);
        }
    }
    void AddStem(const CChord* pChord) {
        const int nFlags = pChord->GetStemDirection() == 0 ? -2 : pChord->GetNoteValue();
        if (!pChord->HasNoteHeads() || nFlags < -1) {
            return;
        }
        const int nStep = pChord->IsStemUp() ? pChord->GetLastNoteHead()->GetStaffPosition()
                                             : pChord->GetFirstNoteHead()->GetStaffPosition();
        RECT r;
        m_pDC->GetStemRect(pChord->GetStemDirection(), pChord->IsGrace(), pChord->m_nNoteHeadX,
                           nStep, pChord->GetStemEnd(), r);
        Add(kStem, r, pChord, pChord, pChord->GetSlice(), true);
    }
    bool Add(InkKind kind, RECT r, const CNotation* pObject, const CChord* pChord,
             const CVerticalSlice* pSlice, bool bLocal = false) {
        if (bLocal) {
            const POINT a = pObject->GetAbsolutePosition();
            OffsetRect(&r, a.x, a.y);
        }
        if (r.right > r.left && r.bottom > r.top) {
            m_out.push_back(Ink{kind, r, pObject, pChord, m_pStaff, pSlice});
            return true;
        }
        return false;
    }
    CDurevaDC* m_pDC;
    std::vector<Ink>& m_out;
    const CStaff* m_pStaff = nullptr;
};

// Two inks collide when they share ink and do not belong together: the heads of one chord
// touch by design, and so do the voices' heads at one time on one staff (a unison or a
// second shares a column); a barline is one line through all its staves.
bool Collide(const Ink& a, const Ink& b) {
    if (a.pObject == b.pObject) {
        return false;
    }
    // A stem is measured only against what stands beside a chord or above the staff.
    const auto stemAgainst = [](const Ink& stem, const Ink& other) {
        return stem.kind != kStem || other.kind == kAccidental || other.kind == kMeasureNumber ||
               other.kind == kText;
    };
    if (!stemAgainst(a, b) || !stemAgainst(b, a)) {
        return false;
    }
    // A tie is measured only against the signs it must pass.
    const auto tieAgainst = [](const Ink& tie, const Ink& other) {
        return tie.kind != kTie || other.kind == kSign;
    };
    if (!tieAgainst(a, b) || !tieAgainst(b, a)) {
        return false;
    }
    if (a.kind == kHead && b.kind == kHead &&
        (a.pChord == b.pChord || (a.pSlice == b.pSlice && a.pStaff == b.pStaff))) {
        return false;
    }
    if (a.kind == kBarline && b.kind == kBarline) {
        return false;
    }
    // Two heads of a chord that share a space share its dot.
    if (a.kind == kDot && b.kind == kDot && a.pChord == b.pChord && EqualRect(&a.rect, &b.rect)) {
        return false;
    }
    // A bracket's hooks reach down (or up) to its own chords' ends.
    if (a.kind == kTuplet && b.pChord != nullptr && b.pChord->GetTuplet() == a.pTuplet) {
        return false;
    }
    if (b.kind == kTuplet && a.pChord != nullptr && a.pChord->GetTuplet() == b.pTuplet) {
        return false;
    }
    RECT ra = a.rect;
    RECT rb = b.rect;
    // A head or a bracket's hook set against a barline is read as touching it.
    const auto besideBarline = [](InkKind k) { return k == kHead || k == kTuplet; };
    if ((besideBarline(a.kind) && b.kind == kBarline) ||
        (a.kind == kBarline && besideBarline(b.kind))) {
        InflateRect(&ra, 1, 0);
    }
    // A text set on the ink over or under it is read as touching it.
    if (a.kind == kText || b.kind == kText) {
        InflateRect(&ra, 0, 1);
    }
    RECT r;
    return IntersectRect(&r, &ra, &rb) != FALSE;
}

struct Overlaps {
    int total = 0;
    std::map<std::string, int> byPair;
    std::vector<std::string> examples;
};

Overlaps CountOverlaps(CScore* pScore, CDurevaDC* pDC) {
    Overlaps out;
    for (int i = 0; i < pScore->GetPageCount(); ++i) {
        CPage* pPage = pScore->GetPage(i);
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            CSystem* pSystem = pPage->GetSystem(s);
            std::vector<Ink> inks;
            InkWalk walk(pDC, inks);
            pSystem->ListDescendents(&walk);
            for (size_t a = 0; a < inks.size(); ++a) {
                for (size_t b = a + 1; b < inks.size(); ++b) {
                    if (!Collide(inks[a], inks[b])) {
                        continue;
                    }
                    ++out.total;
                    const InkKind k1 = std::min(inks[a].kind, inks[b].kind);
                    const InkKind k2 = std::max(inks[a].kind, inks[b].kind);
                    const std::string pair = std::string(kKindNames[k1]) + "/" + kKindNames[k2];
                    ++out.byPair[pair];
                    if (out.examples.size() < 12) {
                        out.examples.push_back(
                            pair + " on page " + std::to_string(i + 1) + ", measure " +
                            std::to_string(inks[a].pObject->GetMeasureNumber() + 1) + ": " +
                            pages::Text(inks[a].rect) + " " + pages::Text(inks[b].rect));
                    }
                }
            }
        }
    }
    return out;
}

// Small pieces written as MIDI files by the corpus's export, each a spot where two signs
// of a page meet.
const METER k34 = METER::FromGroups(3, 0, 0, 0, 4);
const METER k44 = METER::FromGroups(4, 0, 0, 0, 4);

corpus::SPiece TwoHands(const std::string& name, std::vector<corpus::SMeterRun> meters,
                        std::vector<corpus::SKeyChange> keys, const std::string& right,
                        const std::string& left) {
    return corpus::BuildPiece(name, "ink", meters, {{0, 96}}, keys,
                              {corpus::STrackText{"Right hand", CLEF_TREBLE, {{0, right}}},
                               corpus::STrackText{"Left hand", CLEF_BASS, {{0, left}}}});
}

// Chords of both hands an eighth apart whose accidentals change from chord to chord.
corpus::SPiece AccidentalsInDenseChords() {
    const std::string right = "C#5+E5+G#5/8 D5+F5+A5/8 Eb5+Gb5+Bb5/8 E5+G#5+B5/8 "
                              "F#5+A5+C#6/8 G5+Bb5+D6/8 Ab5+C6+Eb6/8 A5+C#6+E6/8 | "
                              "C#5+D#5+F#5/8 D5+E5+G5/8 Eb5+F5+Ab5/8 E5+F#5+A5/8 "
                              "Bb4+C5+Eb5/8 B4+C#5+E5/8 C5+Db5+F5/8 C#5+D#5+F#5/8 | "
                              "F#4+A#4+C#5+E5/16 G4+B4+D5+F5/16 Ab4+C5+Eb5+Gb5/16 A4+C#5+E5+G5/16 "
                              "Bb4+D5+F5+Ab5/16 B4+D#5+F#5+A5/16 C5+E5+G5+Bb5/16 C#5+E#5+G#5+B5/16 "
                              "D5+F#5+A5/2 | G4+B4+D5+G5/1 |";
    const std::string left = "C#3+G#3/8 D3+A3/8 Eb3+Bb3/8 E3+B3/8 F#3+C#4/8 G3+D4/8 Ab3+Eb4/8 "
                             "A3+E4/8 | F#2+C#3+F#3/8 G2+D3+G3/8 Ab2+Eb3+Ab3/8 A2+E3+A3/8 "
                             "Bb2+F3+Bb3/8 B2+F#3+B3/8 C3+G3+C4/8 C#3+G#3+C#4/8 | "
                             "D3+F#3+A3/4 Eb3+G3+Bb3/4 D3+F#3+A3/2 | G2+D3+G3/1 |";
    return TwoHands("accidentals in dense chords", {{4, k44}}, {{0, {0, ACC_NONE}}}, right, left);
}

// Two voices on one staff, a held lower voice under a moving upper one, both silent for a
// whole measure, twice: a measure that holds no note shows one rest of the whole measure.
corpus::SPiece WholeMeasureRestsOfTwoVoices() {
    return corpus::BuildPiece(
        "whole-measure rests of two voices", "ink", {{6, k44}}, {{0, 96}}, {{0, {0, ACC_NONE}}},
        {corpus::STrackText{"Piano",
                            CLEF_TREBLE,
                            {{1, "E5/8 F5/8 G5/8 A5/8 G5/8 F5/8 E5/8 D5/8 | r/1 | "
                                 "C5/8 D5/8 E5/8 F5/8 E5/8 D5/8 C5/8 B4/8 | r/1 | "
                                 "G5/8 F5/8 E5/8 D5/8 C5/2 | r/1 |"},
                             {2, "C4/1 | r/1 | A3/1 | r/1 | E4/1 | r/1 |"}}}});
}

// Triplets of half notes in the right hand with their stems down, bracketed between the
// staves where the barlines run through, from the first beat of their measures.
corpus::SPiece TripletsAfterBarlines() {
    return TwoHands("triplets after barlines", {{6, k44}}, {{0, {0, ACC_NONE}}},
                    "C5/4 D5/4 E5/4 F5/4 | 3{ B4/2 D5/2 B4/2 } | E5/4 D5/4 C5/4 B4/4 | "
                    "3{ C5/2 E5/2 C5/2 } | 3{ D5/2 F5/2 D5/2 } | C5/1 |",
                    "C3/1 | G2/1 | C3/1 | A2/1 | F2/1 | C3/1 |");
}

// High chords with ledger lines at the barlines where the numbers of every fifth measure
// stand.
corpus::SPiece NumbersOverHighChords() {
    std::string right;
    std::string left;
    for (int m = 0; m < 12; ++m) {
        right += m % 2 == 0 ? "C6+E6+A6/4 G5+C6/4 E5+G5/4 C5+E5/4 | "
                            : "B5+D6+G6+B6/2 G5+B5/4 D5+G5/4 | ";
        left += "C3+G3/2 E3+G3/2 | ";
    }
    return TwoHands("measure numbers over high chords", {{12, k44}}, {{0, {0, ACC_NONE}}}, right,
                    left);
}

// Key and time signatures that change in the middle of a system, between chords with
// accidentals and ledger lines.
corpus::SPiece SignatureChangesBesideHeads() {
    const std::string right = "C5+E5+A5/4 D5+F5+B5/4 E5+G5+C6/4 B4+D5+G#5/4 | "
                              "F#5+A5+D6/4 E5+G#5+B5/4 D5+F#5+A5/4 C#5+E5+A5/4 | "
                              "Bb4+D5+G5/4 A4+C5+F5/4 G4+Bb4+Eb5/4 | F4+A4+D5/4 Eb4+G4+C5/4 "
                              "D4+F#4+A4/4 | G4+Bb4+D5/4 A4+C5+E5/4 B4+D5+F#5/4 C5+E5+G5/4 | "
                              "C5+E5+G5/1 |";
    const std::string left = "A2+E3/4 D3+A3/4 C3+G3/4 E3+B3/4 | D3+A3/4 E3+B3/4 F#3+C#4/4 "
                             "A2+E3/4 | G2+D3/4 F2+C3/4 Eb2+Bb2/4 | D2+A2/4 C2+G2/4 D2+A2/4 | "
                             "G2+D3/4 A2+E3/4 B2+F#3/4 C3+G3/4 | C2+C3/1 |";
    return TwoHands(
        "signature changes beside heads", {{2, k44}, {2, k34}, {2, k44}},
        {{0, {0, ACC_NONE}}, {1, {3, ACC_SHARP}}, {2, {2, ACC_FLAT}}, {4, {0, ACC_NONE}}}, right,
        left);
}

// Eighths off the beat on four staves, by a thirty-second, a sixteenth or not at all, the
// fourth staff's single notes: every eighth that crosses a beat is written as two notes
// tied, and the staves' chords fall at different times: the ties' room decides whether a
// measure fits its system.
corpus::SPiece TiedSyncopations() {
    const char* const kOffsets[] = {"r/32 ", "r/16 ", "", "r/32 "};
    const char* const kEnds[] = {"/16.", "/16", "/8", "/16."};
    const char* const kChords[] = {"C5+E5", "D5+F#5", "E5+G5", "F#5+A5",
                                   "G5+B5", "A5+C#6", "B5+D6", "C6+E6"};
    std::vector<corpus::STrackText> tracks;
    for (int t = 0; t < 4; ++t) {
        std::string text;
        for (int m = 0; m < 3; ++m) {
            text += kOffsets[t];
            for (int i = 0; i < 8; ++i) {
                // The fourth staff holds single notes.
                const std::string chord = kChords[(i + t) % 8];
                text += (t == 3 ? chord.substr(0, chord.find('+')) : chord) +
                        (i < 7 ? "/8 " : kEnds[t]);
            }
            text += " | ";
        }
        tracks.push_back(
            corpus::STrackText{"Voice " + std::to_string(t + 1), CLEF_TREBLE, {{0, text}}});
    }
    return corpus::BuildPiece("tied syncopations", "ink", {{3, k44}}, {{0, 96}},
                              {{0, {0, ACC_NONE}}}, tracks);
}

// A file, or a generated piece, and the collisions its pages still show: none, but for the
// known faults of the files named with them (which a mend brings down to none).
struct InkCase {
    const char* path; // under tests/data, or absolute (a corpus file, skipped when absent)
    int nKnownCollisions;
    corpus::SPiece (*pMakePiece)() = nullptr; // instead of the file
};

void PrintTo(const InkCase& c, std::ostream* os) {
    *os << c.path;
}

class InkOverlapsTest : public ::testing::TestWithParam<InkCase> {};

} // namespace

TEST_P(InkOverlapsTest, NoTwoSignsOfALaidOutPageShareInk) {
    const std::string name = GetParam().path;
    std::unique_ptr<CSong> song;
    if (GetParam().pMakePiece != nullptr) {
        const corpus::SPiece piece = GetParam().pMakePiece();
        song =
            AsOpened(pages::OpenTranscribedMidi(corpus::WriteMidi(piece, corpus::Perform(piece))));
    } else {
        const std::string path =
            name[0] == '/' ? name : std::string(QUILLORA_TEST_DATA) + "/" + name;
        if (name[0] == '/' && !std::ifstream(path).good()) {
            GTEST_SKIP() << path << " is not installed";
        }
        song = OpenMidiFile(path);
    }
    ASSERT_NE(nullptr, song) << name;
    CScore score(song.get());
    const std::unique_ptr<CDurevaDC> dc(pages::NewLayoutContext());
    pages::EngraveAndLayOutPages(&score, song.get(), dc.get());
    ASSERT_GT(score.GetPageCount(), 0);
    const Overlaps overlaps = CountOverlaps(&score, dc.get());
    std::string summary;
    for (const auto& [pair, n] : overlaps.byPair) {
        summary += pair + " " + std::to_string(n) + "; ";
    }
    std::string examples;
    for (const std::string& e : overlaps.examples) {
        examples += "\n  " + e;
    }
    RecordProperty("overlaps", overlaps.total);
    std::printf("[ overlaps ] %s: %d (%s)\n", name.c_str(), overlaps.total, summary.c_str());
    EXPECT_LE(overlaps.total, GetParam().nKnownCollisions) << summary << examples;
}

INSTANTIATE_TEST_SUITE_P(
    PianoFiles, InkOverlapsTest,
    ::testing::Values(
        InkCase{"accidentals in dense chords", 0, AccidentalsInDenseChords},
        InkCase{"whole-measure rests of two voices", 0, WholeMeasureRestsOfTwoVoices},
        InkCase{"measure numbers over high chords", 0, NumbersOverHighChords},
        InkCase{"triplets after barlines", 0, TripletsAfterBarlines},
        InkCase{"signature changes beside heads", 0, SignatureChangesBesideHeads},
        InkCase{"tied syncopations on four staves", 0, TiedSyncopations},
        InkCase{"layout/ink/piano-prelude.mid", 0}, InkCase{"layout/ink/dense-chords.mid", 0},
        InkCase{"layout/ink/two-voices.mid", 0}, InkCase{"layout/ink/two-voices-resting.mid", 0},
        InkCase{"layout/opens-whole/chorddur46_a.mid", 0},
        // Two voices with tuplets of rests under and over the other voice's
        // chords.
        InkCase{"/usr/share/games/openttd/baseset/openmsx/boogi_marabi_redfarn.mid", 0},
        // A braced piano with grace notes, tuplets in both hands and a
        // ritardando's tempo marks over its last systems.
        InkCase{"/usr/share/games/openttd/baseset/openmsx/be_sharp_bw_redfarn.mid", 0},
        // Eight tempo changes, two drum tracks.
        InkCase{"/usr/share/doc/mma/examples/tutorial/deep-river.mid", 0},
        InkCase{"/usr/share/doc/mma/examples/wheel/pianos.mid", 0},
        // Dotted clusters: a line's dot pushed into a space another head's
        // dot holds.
        InkCase{"/usr/share/doc/mma/examples/midi-inc/rec1.mid", 0},
        // Beamed chords whose next chord has an accidental under the beam.
        InkCase{"/usr/share/games/openttd/baseset/openmsx/the_hobo_redfarn.mid", 0},
        InkCase{"/usr/share/doc/mma/examples/aria/girl.mid", 0},
        // Rests of the upper voice over the lower voice's heads at the top of the staff,
        // accidentals just after tuplet brackets, and under a bracket that ends at its last
        // chord.
        InkCase{"/usr/share/games/openttd/baseset/openmsx/mosey_along_redfarn.mid", 0},
        // Half-note triplets from the downbeat, bracketed between the staves.
        InkCase{"/usr/share/games/openttd/baseset/openmsx/coconut_run2.mid", 0},
        // A measure widened by a clef in the middle of its system.
        InkCase{"/usr/share/games/openttd/baseset/openmsx/say_what_redfarn.mid", 0},
        // Tall systems of a dozen staves, each with a sound change over its first
        // measure, under a tempo mark.
        InkCase{"/usr/share/games/openttd/baseset/openmsx/keep_on_rolling.mid", 0},
        InkCase{"/usr/share/games/openttd/baseset/openmsx/tttheme2.mid", 0},
        // Measures alone on their systems, full of tied chords on five staves.
        InkCase{"/usr/share/games/openttd/baseset/openmsx/5432gone_redfarn.mid", 0},
        InkCase{"/usr/share/games/openttd/baseset/openmsx/careless_perc_redfarn.mid", 0},
        InkCase{"/usr/share/mma/lib/pflib/rock1.mid", 0},
        // A run of 32 beamed thirty-seconds on ledger lines in one measure: its least
        // widths are wider than the system, and its notes are squeezed into it (7 pairs).
        InkCase{"/usr/share/games/openttd/baseset/openmsx/flying_scotsman.mid", 7},
        // A measure alone on its system whose chords and rests of two voices are wider
        // than the system (1 pair).
        InkCase{"/usr/share/doc/mma/examples/midi-inc/frankie2.mid", 1},
        // Chords tied into a measure that starts with a new clef; lyrics under the
        // melody's lowest heads.
        InkCase{"/usr/share/doc/mma/examples/lyrics/twinkle-kar.kar", 0}));

// A piano on two tracks of one program, opened from its file, is one instrument: a brace
// joins its staves in every system, its name is written once a system at the brace's
// middle, and neither hand's staff is hidden alone.
TEST(GrandStaffTest, APianoOpenedFromTwoTracksIsBracedAndNamedOnce) {
    std::unique_ptr<CSong> song =
        OpenMidiFile(std::string(QUILLORA_TEST_DATA) + "/layout/ink/piano-prelude.mid");
    ASSERT_NE(nullptr, song);
    // The names as the program's default settings show them: on every system.
    song->GetStaffArrangement()->SetShowInstrumentNames(nullptr, TRUE);
    song->GetStaffArrangement()->SetInstrumentNameOptions(nullptr, TRUE, TRUE, TRUE, TRUE);
    CScore score(song.get());
    const std::unique_ptr<CDurevaDC> dc(pages::NewLayoutContext());
    pages::EngraveAndLayOutPages(&score, song.get(), dc.get());
    ASSERT_GT(score.GetPageCount(), 0);
    CPage* pPage = score.GetPage(0);
    for (int s = 0; s < pPage->GetSystemCount(); ++s) {
        CSystem* pSystem = pPage->GetSystem(s);
        ASSERT_EQ(1, pSystem->GetBracketCount()) << "system " << s;
        EXPECT_FALSE(pSystem->GetBracket(0)->IsSquare());
    }
    const CBracket* pBrace = pPage->GetSystem(0)->GetBracket(0);
    const CTrack* pUpper = pBrace->GetTopTrack();
    const CTrack* pLower = pBrace->GetBottomTrack();
    ASSERT_NE(pUpper, pLower);
    ASSERT_EQ(pUpper->GetName(), pLower->GetName());
    auto* pLog = new CRecordingDevice(pages::kDpi, pages::kDpi, 2000, 2000, false);
    CDC recorder(pLog);
    pages::DrawPage(&recorder, pPage);
    const std::vector<std::string> texts = DrawnTexts(*pLog);
    const int nNames = static_cast<int>(std::count(texts.begin(), texts.end(), pUpper->GetName()));
    const int nShortNames =
        pUpper->GetShortName() == pUpper->GetName()
            ? 0
            : static_cast<int>(std::count(texts.begin(), texts.end(), pUpper->GetShortName()));
    EXPECT_EQ(pPage->GetSystemCount(), nNames + nShortNames);
}
