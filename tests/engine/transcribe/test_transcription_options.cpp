/*
 * Checks the rhythm style tables of CTranscriptionOptions: the style a new object starts with, how
 * loading a style by name swaps the tables, and what the static name and description lookups
 * return. A style is recognised by four row counts and one weight, gathered by ShapeOf and
 * compared by ExpectShape. Standard and Syncopated share that shape, so single-note row cells tell
 * them apart.
 */
#include "engine/transcribe/TranscriptionOptions.h"

#include <gtest/gtest.h>

namespace QV {
namespace {

struct StyleShape {
    int single, pair, triple, quad, tripleWeight;
};

// The weight is cell 6 of the first triple row: 400 in Standard and Syncopated, 100 in Swing.
StyleShape ShapeOf(const CTranscriptionOptions& o) {
    return {o.m_nSingleNoteRows, o.m_nPairRows, o.m_nTripleRows, o.m_nQuadRows,
            o.GetTripleRow(0)[6]};
}

void ExpectShape(const StyleShape& expected, const CTranscriptionOptions& o, const char* what) {
    const StyleShape got = ShapeOf(o);
    EXPECT_EQ(expected.single, got.single) << what;
    EXPECT_EQ(expected.pair, got.pair) << what;
    EXPECT_EQ(expected.triple, got.triple) << what;
    EXPECT_EQ(expected.quad, got.quad) << what;
    EXPECT_EQ(expected.tripleWeight, got.tripleWeight) << what;
}

TEST(TranscriptionOptions, NewOptionsHoldTheDefaultsAndTheStandardStyle) {
    CTranscriptionOptions o;
    EXPECT_EQ(0, o.m_bSplitVoices);
    EXPECT_EQ(1, o.m_bTranscribeGraceNotes);
    EXPECT_EQ(1, o.m_bTranscribeTrills);
    EXPECT_EQ(1, o.m_bTranscribeTremolos);
    EXPECT_EQ(1, o.m_bRemoveOverlappingNotes);
    EXPECT_EQ(240, o.m_nShortestRestKept);
    EXPECT_EQ(7680, CTranscriptionOptions::GetKeepAllRestsValue());
    EXPECT_EQ(78, o.m_nSearchWindow);
    EXPECT_EQ(480, o.m_nLongestSingleNoteBlock);
    EXPECT_EQ(400, o.m_nFineBlockCost);
    ExpectShape({17, 17, 3, 1, 400}, o, "new");
    EXPECT_EQ(480, o.GetSingleNoteRow(4)[1]);
    const int quad[8] = {96, 192, 288, 384, 30, 480, 5, 250};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(quad[i], o.GetQuadRow(0)[i]);
    }
}

TEST(TranscriptionOptions, StylesLoadByNameAndReplaceTheirTables) {
    // Each step loads a style over the one before; switches are left alone.
    struct Step {
        const char* name;
        StyleShape shape;
        int shortestBlockOfRow5; // the cell that tells Syncopated from Standard
    };
    const Step steps[] = {
        {"Swing", {9, 7, 3, 1, 100}, 480},
        {"Syncopated", {17, 17, 3, 1, 400}, 240},
        {"swing", {17, 17, 3, 1, 400}, 480}, // names are case-sensitive
        {"Swing", {9, 7, 3, 1, 100}, 480},
        {"Swing", {9, 7, 3, 1, 100}, 480}, // twice in a row: the earlier tables are freed
        {"", {17, 17, 3, 1, 400}, 480},
    };
    CTranscriptionOptions o;
    // Neither the default 240 nor the keep-all value 7680, so a style load that reset this setting
    // would show.
    o.m_nShortestRestKept = 7679;
    for (const Step& s : steps) {
        o.SetRhythmStyle(s.name);
        ExpectShape(s.shape, o, s.name);
        // Index 4 is the fifth row; its cell 1 is 240 after Syncopated and 480 after the other
        // steps.
        EXPECT_EQ(s.shortestBlockOfRow5, o.GetSingleNoteRow(4)[1]) << s.name;
        EXPECT_EQ(7679, o.m_nShortestRestKept);
    }
    // The last step left Standard loaded, so the 240s below come from this call.
    o.SetSyncopatedRhythmStyle();
    EXPECT_EQ(240, o.GetSingleNoteRow(6)[1]);
    EXPECT_EQ(240, o.GetSingleNoteRow(8)[1]);
    EXPECT_EQ(30, o.GetSingleNoteRow(2)[1]);

    // A copy owns tables of its own.
    CTranscriptionOptions copy(o);
    // Replacing the source's tables must not reach the copy, which keeps the weight 400 and the
    // Syncopated 240.
    o.SetSwingRhythmStyle();
    ExpectShape({17, 17, 3, 1, 400}, copy, "copy");
    EXPECT_EQ(240, copy.GetSingleNoteRow(4)[1]);
}

TEST(TranscriptionOptions, StyleNamesAndDescriptions) {
    // The entry already present must survive: names are appended, not replaced.
    std::vector<std::string> names{"first"};
    CTranscriptionOptions::GetRhythmStyleNames(names);
    EXPECT_EQ((std::vector<std::string>{"first", "Standard", "Swing", "Syncopated"}), names);
    std::string text = "old";
    CTranscriptionOptions::GetRhythmStyleDescription("Swing", text);
    EXPECT_EQ(0u, text.find("The Swing rhythm styles displays 'quarter note"));
    // An unknown name empties the string, so the Swing text does not linger.
    CTranscriptionOptions::GetRhythmStyleDescription("Jazz", text);
    EXPECT_EQ("", text);
}

} // namespace
} // namespace QV
