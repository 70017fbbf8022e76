/*
 * Turns a set of pitch classes into candidate spellings, held as bit masks in the caller's record.
 * SpellPitchSet looks for a known three-note chord inside the set and otherwise hands two pitch
 * classes to SpellPitchClasses. Both leave one or more alternatives, which may cover only part of
 * the set. CompletePitchSetSpelling must run after them, because it extends those alternatives and
 * relies on m_nResolved to know what they already cover.
 */
#include "engine/song/music/LOWNOTE.h"

namespace QV {

// Indexed by pitch class, so entry 8 gives G sharp and A flat. Within an entry the order matters:
// the first spelling leads the alternatives and wins ties during completion.
const PitchClassSpellings g_pitchClassSpellings[12] = {
    {SP_BS, SP_C},  {SP_CS, SP_DB}, {SP_D, SP_END}, {SP_DS, SP_EB}, {SP_E, SP_FB},  {SP_ES, SP_F},
    {SP_FS, SP_GB}, {SP_G, SP_END}, {SP_GS, SP_AB}, {SP_A, SP_END}, {SP_AS, SP_BB}, {SP_B, SP_CB},
};

// clang-format off
const int g_spellingAffinity[SPELLING_COUNT][SPELLING_COUNT] = {
    // B#  C  C#  Db   D  D#  Eb   E  Fb  E#   F  F#  Gb   G  G#  Ab   A  A#  Bb   B  Cb
    { 5,  0,  6,  0,  0,  5,  0,  0,  0,  5,  0,  5,  0,  3,  5,  0,  0,  5,  0,  7,  0}, // B#
    { 0, 10,  8,  7, 10,  3, 10, 10,  0,  0, 10,  6,  0, 10,  3, 10, 10,  0,  8, 10,  0}, // C
    { 7,  4, 10,  0,  8,  5,  0,  8,  0,  5,  3,  5,  0,  6,  5,  0,  8,  5,  7,  8,  0}, // C#
    { 0,  8,  0, 10,  4,  0,  5,  0,  5,  0, 10,  0,  5,  0,  0,  5,  5,  0,  5,  0,  5}, // Db
    { 0, 10,  7,  8, 10,  8,  7, 10,  0,  0, 10,  8,  3, 10,  5,  5, 10,  2,  8, 10,  0}, // D
    { 5,  3,  5,  0,  4, 10,  0,  8,  0,  5,  0,  5,  0,  0,  5,  0,  5,  5,  0,  7,  0}, // D#
    { 0, 10,  0,  5,  8,  0, 10,  4,  5,  0,  7,  5,  5, 10,  0,  5,  5,  0,  5,  5,  5}, // Eb
    { 0, 10,  8,  2, 10,  7,  8, 10,  0,  3, 10,  8,  2, 10,  8,  2, 10,  4,  8, 10,  0}, // E
    { 0,  0,  0,  5,  0,  0,  5,  0,  5,  0,  0,  0,  5,  0,  0,  5,  0,  0,  5,  0,  5}, // Fb
    { 5,  0,  5,  0,  0,  5,  0,  2,  0,  5,  0,  5,  0,  0,  5,  0,  0,  5,  0,  0,  0}, // E#
    { 0, 10,  3, 10, 10,  2,  8, 10,  4,  0, 10,  8,  7, 10,  3, 10, 10,  2,  8, 10,  0}, // F
    { 5,  6,  5,  0,  8,  5,  5,  8,  0,  5,  4, 10,  0,  8,  5,  0,  7,  5,  0,  7,  0}, // F#
    { 0,  0,  0,  5,  5,  0,  5,  0,  5,  0,  8,  0, 10,  4,  0,  5,  0,  0,  5,  0,  5}, // Gb
    { 3, 10,  6,  0, 10,  0, 10, 10,  0,  0, 10,  7,  8, 10,  8,  7, 10,  3, 10, 10,  0}, // G
    { 5,  3,  5,  0,  5,  5,  0,  7,  0,  5,  3,  5,  0,  4, 10,  0,  8,  5,  0,  7,  0}, // G#
    { 0, 10,  0,  5,  5,  0,  5,  0,  5,  0, 10,  0,  5,  8,  0, 10,  4,  0,  5,  0,  5}, // Ab
    { 0, 10,  8,  2, 10,  5,  5, 10,  0,  0, 10,  8,  2, 10,  7,  8, 10,  8,  7, 10,  0}, // A
    { 5,  0,  5,  0,  0,  5,  0,  5,  0,  5,  0,  5,  0,  3,  5,  0,  4, 10,  0,  8,  0}, // A#
    { 0,  8,  0,  5,  7,  0,  5,  5,  5,  0,  7,  0,  5, 10,  0,  5,  8,  0, 10,  4,  5}, // Bb
    { 0, 10,  8,  2, 10,  8,  2, 10,  0,  0, 10,  8,  2, 10,  8,  2, 10,  7,  8, 10,  0}, // B
    { 0,  0,  0,  5,  0,  0,  5,  0,  5,  0,  0,  0,  5,  0,  0,  5,  0,  0,  5,  0, 10}, // Cb
};

// Row order is priority, because the search stops at the first row contained in the set: 0, 4, 7,
// 9 takes row 1 although row 5 fits too. A second spelling repeats the notes that do not change,
// as in row 24, since it has to form a complete mask by itself.
const SpellingTemplate g_spellingTemplates[SPELLING_TEMPLATE_COUNT] = {
    {{0, 4, 7}, {SP_C, SP_E, SP_G}, {SP_END, SP_END, SP_END}}, // 1
    {{2, 7, 11}, {SP_D, SP_G, SP_B}, {SP_END, SP_END, SP_END}}, // 2
    {{0, 5, 9}, {SP_C, SP_F, SP_A}, {SP_END, SP_END, SP_END}}, // 3
    {{2, 5, 9}, {SP_D, SP_F, SP_A}, {SP_END, SP_END, SP_END}}, // 4
    {{0, 4, 9}, {SP_C, SP_E, SP_A}, {SP_END, SP_END, SP_END}}, // 5
    {{4, 7, 11}, {SP_E, SP_G, SP_B}, {SP_END, SP_END, SP_END}}, // 6
    {{2, 5, 11}, {SP_D, SP_F, SP_B}, {SP_END, SP_END, SP_END}}, // 7
    {{0, 3, 7}, {SP_C, SP_EB, SP_G}, {SP_END, SP_END, SP_END}}, // 8
    {{2, 5, 10}, {SP_D, SP_F, SP_BB}, {SP_END, SP_END, SP_END}}, // 9
    {{2, 6, 9}, {SP_D, SP_FS, SP_A}, {SP_END, SP_END, SP_END}}, // 10
    {{2, 7, 10}, {SP_D, SP_G, SP_BB}, {SP_END, SP_END, SP_END}}, // 11
    {{0, 5, 8}, {SP_C, SP_F, SP_AB}, {SP_END, SP_END, SP_END}}, // 12
    {{3, 7, 10}, {SP_EB, SP_G, SP_BB}, {SP_END, SP_END, SP_END}}, // 13
    {{0, 3, 8}, {SP_C, SP_EB, SP_AB}, {SP_BS, SP_DS, SP_GS}}, // 14
    {{1, 4, 9}, {SP_CS, SP_E, SP_A}, {SP_END, SP_END, SP_END}}, // 15
    {{4, 8, 11}, {SP_E, SP_GS, SP_B}, {SP_FB, SP_AB, SP_CB}}, // 16
    {{1, 5, 10}, {SP_DB, SP_F, SP_BB}, {SP_CS, SP_ES, SP_AS}}, // 17
    {{1, 5, 8}, {SP_DB, SP_F, SP_AB}, {SP_CS, SP_ES, SP_GS}}, // 18
    {{3, 6, 10}, {SP_EB, SP_GB, SP_BB}, {SP_DS, SP_FS, SP_AS}}, // 19
    {{1, 6, 10}, {SP_DB, SP_GB, SP_BB}, {SP_CS, SP_FS, SP_AS}}, // 20
    {{3, 6, 11}, {SP_DS, SP_FS, SP_B}, {SP_EB, SP_GB, SP_CB}}, // 21
    {{2, 6, 11}, {SP_D, SP_FS, SP_B}, {SP_END, SP_END, SP_END}}, // 22
    {{1, 6, 9}, {SP_CS, SP_FS, SP_A}, {SP_END, SP_END, SP_END}}, // 23
    {{1, 4, 7}, {SP_CS, SP_E, SP_G}, {SP_DB, SP_E, SP_G}}, // 24
    {{2, 5, 8}, {SP_D, SP_F, SP_AB}, {SP_D, SP_F, SP_GS}}, // 25
    {{3, 6, 9}, {SP_DS, SP_FS, SP_A}, {SP_EB, SP_FS, SP_A}}, // 26
    {{4, 7, 10}, {SP_E, SP_G, SP_BB}, {SP_E, SP_G, SP_AS}}, // 27
    {{5, 8, 11}, {SP_F, SP_AB, SP_CB}, {SP_F, SP_GS, SP_B}}, // 28
    {{0, 6, 9}, {SP_C, SP_FS, SP_A}, {SP_C, SP_GB, SP_A}}, // 29
    {{1, 7, 10}, {SP_DB, SP_G, SP_BB}, {SP_CS, SP_G, SP_AS}}, // 30
    {{2, 8, 11}, {SP_D, SP_GS, SP_B}, {SP_D, SP_AB, SP_B}}, // 31
    {{0, 3, 9}, {SP_C, SP_EB, SP_A}, {SP_C, SP_DS, SP_A}}, // 32
    {{1, 4, 8}, {SP_CS, SP_E, SP_GS}, {SP_DB, SP_FB, SP_AB}}, // 33
    {{3, 8, 11}, {SP_DS, SP_GS, SP_B}, {SP_EB, SP_AB, SP_CB}}, // 34
    {{0, 4, 8}, {SP_C, SP_E, SP_GS}, {SP_C, SP_E, SP_AB}}, // 35
    {{1, 5, 9}, {SP_CS, SP_F, SP_A}, {SP_DB, SP_F, SP_A}}, // 36
    {{3, 7, 11}, {SP_DS, SP_G, SP_B}, {SP_EB, SP_G, SP_B}}, // 37
    {{2, 6, 10}, {SP_D, SP_FS, SP_AS}, {SP_D, SP_GB, SP_BB}}, // 38
};
// clang-format on

const int g_singlePitchClassOrder[12] = {2, 7, 9, 0, 5, 10, 6, 3, 8, 1, 4, 11};

namespace {

// The entries must be real spellings, because SP_END would set bit 21, outside the mask. C, E, G
// are bits 1, 7 and 13, which gives 2 + 128 + 8192 = 8322.
int MaskOfSpellings(const int (&spellings)[3]) {
    int nMask = 0;
    for (const int s : spellings) {
        nMask |= 1 << s;
    }
    return nMask;
}

// The sum of the affinities of a candidate spelling to the spellings of a set.
int AffinityToSet(int nSpellings, int nCandidate) {
    int nSum = 0;
    for (int s = 0; s < SPELLING_COUNT; ++s) {
        if ((nSpellings & (1 << s)) != 0) {
            // The table is not symmetric, so the chosen spelling must stay the row: C to C sharp
            // is 8, but C sharp to C is 4.
            nSum += g_spellingAffinity[s][nCandidate];
        }
    }
    return nSum;
}

} // namespace

bool SpellPitchSet(PITCHSETSPELLING& record) {
    for (const SpellingTemplate& row : g_spellingTemplates) {
        int nRow = 0;
        for (const int pc : row.nPitchClasses) {
            nRow |= 1 << pc;
        }
        // A row matches when all three of its pitch classes are present; further pitch classes in
        // the set do not prevent it.
        if ((record.m_nPitchClasses & nRow) != nRow) {
            continue;
        }
        record.m_nAlternatives[0] = MaskOfSpellings(row.nFirst);
        record.m_nAlternativeCount = 1;
        // Only the first entry is tested for SP_END, so a row must fill its second spelling
        // completely or not at all. Without one, m_nAlternatives[1] keeps its old content, and
        // readers must go by the count.
        if (row.nSecond[0] != SP_END) {
            record.m_nAlternatives[1] = MaskOfSpellings(row.nSecond);
            record.m_nAlternativeCount = 2;
        }
        // Only the three chord notes count as resolved. For 0, 4, 7, 10 that leaves 10 for
        // CompletePitchSetSpelling.
        record.m_nResolved = nRow;
        record.m_nKind = 3;
        return true;
    }
    int nTwo = 0;
    int nFound = 0;
    // Stops after two hits, so the order table decides which pitch classes are spelled first. The
    // set 0, 1, 2 matches no row and picks 2, then 0, leaving 1 unresolved.
    for (int i = 0; i < 12 && nFound < 2; ++i) {
        const int pc = g_singlePitchClassOrder[i];
        if ((record.m_nPitchClasses & (1 << pc)) != 0) {
            nTwo |= 1 << pc;
            ++nFound;
        }
    }
    record.m_nResolved = nTwo;
    record.m_nKind = 2;
    // SpellPitchClasses writes only the alternatives and their count, so the resolved mask and the
    // kind have to be set here.
    SpellPitchClasses(record, nTwo);
    return false;
}

// Takes the two lowest pitch classes in the mask as a and b; higher ones are ignored. The order in
// which SpellPitchSet found them is therefore lost, and 2 then 0 becomes a = 0, b = 2.
void SpellPitchClasses(PITCHSETSPELLING& record, int nMask) {
    int a = -1;
    int b = -1;
    for (int pc = 0; pc < 12; ++pc) {
        if ((nMask & (1 << pc)) == 0) {
            continue;
        }
        if (a < 0) {
            a = pc;
        } else if (b < 0) {
            b = pc;
        }
    }
    int* alt = record.m_nAlternatives;
    // Cleared before the early return, so an empty mask reports no alternatives rather than those
    // of an earlier use.
    record.m_nAlternativeCount = 0;
    if (a < 0) {
        return;
    }
    const PitchClassSpellings& sa = g_pitchClassSpellings[a];
    if (b < 0) {
        alt[0] = 1 << sa.nFirst;
        record.m_nAlternativeCount = 1;
        if (sa.nSecond != SP_END) {
            alt[1] = 1 << sa.nSecond;
            record.m_nAlternativeCount = 2;
        }
        return;
    }
    const PitchClassSpellings& sb = g_pitchClassSpellings[b];
    const bool bSecondA = sa.nSecond != SP_END;
    const bool bSecondB = sb.nSecond != SP_END;
    int n = 0;
    // The order is both firsts, then b's second, then a's second, then both seconds. Pitch classes
    // 1 and 6 give C sharp with F sharp, C sharp with G flat, D flat with F sharp, and D flat with
    // G flat. Four is the most possible and exactly fills m_nAlternatives.
    alt[n++] = (1 << sa.nFirst) | (1 << sb.nFirst);
    if (bSecondB) {
        alt[n++] = (1 << sb.nSecond) | (1 << sa.nFirst);
    }
    if (bSecondA) {
        alt[n++] = (1 << sb.nFirst) | (1 << sa.nSecond);
    }
    if (bSecondA && bSecondB) {
        alt[n++] = (1 << sa.nSecond) | (1 << sb.nSecond);
    }
    record.m_nAlternativeCount = n;
}

// Each alternative is completed separately and may end with different spellings. m_nResolved is
// read but not updated: marking a pitch class inside the loop would make the later alternatives
// skip it.
void CompletePitchSetSpelling(PITCHSETSPELLING& record) {
    for (int i = 0; i < record.m_nAlternativeCount; ++i) {
        // A reference, so each spelling added here weighs in the choice for the next pitch class.
        // Changing the upward order can change the result.
        int& nSet = record.m_nAlternatives[i];
        for (int pc = 0; pc < 12; ++pc) {
            const int nBit = 1 << pc;
            if ((record.m_nPitchClasses & nBit) == 0 || (record.m_nResolved & nBit) != 0) {
                continue;
            }
            const PitchClassSpellings& s = g_pitchClassSpellings[pc];
            if (s.nSecond != SP_END &&
                AffinityToSet(nSet, s.nSecond) > AffinityToSet(nSet, s.nFirst)) {
                nSet |= 1 << s.nSecond;
            } else {
                nSet |= 1 << s.nFirst;
            }
        }
    }
}

} // namespace QV
