// The spelling candidates of a set of pitch classes that sound together: a table of
// three-note chords with their first and second spellings, the spelling of one or two pitch
// classes on their own, and the completion of a partly spelled set by the affinity between
// spellings. Pure table work on one record at a time, with no state of its own.
//
// Pitch classes and spellings are counted from C here; the spelling pass counts them from
// the key's tonic and reads the same tables.
#pragma once

namespace QV {

// The 21 spellings in order of rising pitch; SP_END ends a list of them. A set of spellings
// is a 21-bit mask (bit s for spelling s).
enum PitchSpelling : int {
    SP_BS = 0, // B sharp
    SP_C,
    SP_CS,
    SP_DB,
    SP_D,
    SP_DS,
    SP_EB,
    SP_E,
    SP_FB,
    SP_ES,
    SP_F,
    SP_FS,
    SP_GB,
    SP_G,
    SP_GS,
    SP_AB,
    SP_A,
    SP_AS,
    SP_BB,
    SP_B,
    SP_CB, // C flat
    SP_END = 21,
};
inline constexpr int SPELLING_COUNT = 21;

// The spellings of one pitch class: the first (always the lower index) and the second, or
// SP_END when the pitch class has only one (D, G and A).
struct PitchClassSpellings {
    int nFirst;
    int nSecond;
};
extern const PitchClassSpellings g_pitchClassSpellings[12];

// The affinity between spellings: row a spelling already chosen, column a candidate;
// higher is closer. The spelling pass uses it as its transition table.
extern const int g_spellingAffinity[SPELLING_COUNT][SPELLING_COUNT];

// One row of the chord table: three pitch classes and their first and second spellings
// (a second of SP_END: the row has none).
struct SpellingTemplate {
    int nPitchClasses[3];
    int nFirst[3];
    int nSecond[3];
};
inline constexpr int SPELLING_TEMPLATE_COUNT = 38;
extern const SpellingTemplate g_spellingTemplates[SPELLING_TEMPLATE_COUNT];

// Sets that hold no row of the chord table spell the first two of their pitch classes met
// in this order.
extern const int g_singlePitchClassOrder[12];

// What the spelling pass hands over for one set of sounding pitch classes, and the
// candidates it gets back.
struct PITCHSETSPELLING {
    int m_nPitchClasses = 0;  // 12-bit mask of the set
    int m_nCount = 0;         // pitch classes in the set
    int m_nResolved = 0;      // 12-bit mask of the pitch classes spelled so far
    int m_nKind = 0;          // 3 a chord-table row spelled the set, 2 two single classes
    int m_nAlternatives[4]{}; // 21-bit spelling masks
    int m_nAlternativeCount = 0;
};

// Sets of three or more pitch classes: the first chord-table row that the set holds gives
// one or two alternatives (kind 3); without one, the first two pitch classes of the set in
// the single-class order are spelled on their own (kind 2). Answers whether a row matched.
bool SpellPitchSet(PITCHSETSPELLING& record);
// One or two pitch classes of the mask: one alternative per spelling of a single class; for
// two, the combinations of their spellings (1, 2 or 4), both first spellings first.
void SpellPitchClasses(PITCHSETSPELLING& record, int nMask);
// Every pitch class of the set not yet resolved, from 0 upward, is added to each
// alternative with the spelling whose affinity to the spellings already in it is greater
// (the first on equal sums).
void CompletePitchSetSpelling(PITCHSETSPELLING& record);

// The candidate generator under the names the engraving passes call it by.
inline bool MatchSpellingTemplate(PITCHSETSPELLING& record) {
    return SpellPitchSet(record);
}
inline void CompleteSpellings(PITCHSETSPELLING& record) {
    CompletePitchSetSpelling(record);
}
// For a set of one or two pitch classes (nCount of them).
inline void CombineSpellings(PITCHSETSPELLING& record, int /*nCount*/) {
    SpellPitchClasses(record, record.m_nPitchClasses);
}

} // namespace QV
