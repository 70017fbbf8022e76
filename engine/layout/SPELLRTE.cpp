/*
 * Scores the candidate spellings of each chord cell and picks the best chain through the measure.
 * Three averaging functions rate a candidate by itself, against the tonic triad and against a
 * candidate of the cell before. The list methods add these up in the records' m_nScores and note
 * the best predecessor in m_nLinks. They depend on that shared state, so the order is first slice,
 * transitions, last slice, trace-back.
 */
#include "engine/layout/SPELLRTE.h"

#include "engine/layout/SPELL.h"
#include "engine/song/runtime/Engine.h"

namespace QV {

// clang-format off
const int g_spellingChordWeights[SPELLING_COUNT][SPELLING_COUNT] = {
    // B#  C  C#  Db   D  D#  Eb   E  Fb  E#   F  F#  Gb   G  G#  Ab   A  A#  Bb   B  Cb
    { 5,  0,  6,  0,  0,  5,  0,  0,  0,  5,  0,  5,  0,  3,  5,  0,  0,  5,  0,  0,  0}, // B#
    { 0, 10,  0,  7, 10,  3, 10, 10,  0,  0, 10,  6,  0, 10,  3, 10, 10,  0,  8, 10,  0}, // C
    { 7,  0, 10,  0,  8,  5,  0,  8,  0,  5,  3,  5,  0,  6,  5,  0,  8,  5,  7,  8,  0}, // C#
    { 0,  8,  0, 10,  0,  0,  5,  0,  5,  0, 10,  0,  5,  0,  0,  5,  5,  0,  5,  0,  5}, // Db
    { 0, 10,  7,  0, 10,  0,  7, 10,  0,  0, 10,  8,  3, 10,  5,  5, 10,  2,  8, 10,  0}, // D
    { 5,  3,  5,  0,  0, 10,  0,  8,  0,  5,  0,  5,  0,  0,  5,  0,  5,  5,  0,  7,  0}, // D#
    { 0, 10,  0,  5,  8,  0, 10,  0,  5,  0,  7,  5,  5, 10,  0,  5,  5,  0,  5,  5,  5}, // Eb
    { 0, 10,  8,  2, 10,  7,  0, 10,  0,  0, 10,  8,  2, 10,  8,  2, 10,  4,  8, 10,  0}, // E
    { 0,  0,  0,  5,  0,  0,  5,  0,  5,  0,  0,  0,  5,  0,  0,  5,  0,  0,  5,  0,  5}, // Fb
    { 5,  0,  5,  0,  0,  5,  0,  0,  0,  5,  0,  5,  0,  0,  5,  0,  0,  5,  0,  0,  0}, // E#
    { 0, 10,  3, 10, 10,  2,  8, 10,  4,  0, 10,  0,  7, 10,  3, 10, 10,  2,  8, 10,  0}, // F
    { 5,  6,  5,  0,  8,  5,  5,  0,  0,  5,  0, 10,  0,  8,  5,  0,  7,  5,  0,  7,  0}, // F#
    { 0,  0,  0,  5,  5,  0,  5,  0,  5,  0,  8,  0, 10,  0,  0,  5,  7,  0,  5,  0,  5}, // Gb
    { 3, 10,  6,  0, 10,  0, 10, 10,  0,  0, 10,  7,  0, 10,  0,  7, 10,  3, 10, 10,  0}, // G
    { 5,  3,  5,  0,  5,  5,  0,  7,  0,  5,  3,  5,  0,  0, 10,  0,  8,  5,  0,  7,  0}, // G#
    { 0, 10,  0,  5,  5,  0,  5,  0,  5,  0, 10,  0,  5,  8,  0, 10,  0,  0,  5,  0,  5}, // Ab
    { 0, 10,  8,  2, 10,  5,  5, 10,  0,  0, 10,  8,  2, 10,  7,  0, 10,  0,  7, 10,  0}, // A
    { 5,  0,  5,  0,  0,  5,  0,  5,  0,  5,  0,  5,  0,  3,  5,  0,  0, 10,  0,  8,  0}, // A#
    { 0,  8,  0,  5,  7,  0,  5,  5,  5,  0,  7,  0,  5, 10,  0,  5,  8,  0, 10,  0,  5}, // Bb
    { 0, 10,  8,  2, 10,  8,  2, 10,  0,  0, 10,  8,  2, 10,  8,  2, 10,  7,  0, 10,  0}, // B
    { 0,  0,  0,  5,  0,  0,  5,  0,  5,  0,  0,  0,  5,  0,  0,  5,  0,  0,  5,  0, 10}, // Cb
};
// clang-format on

int ScoreSpellingChord(const int* pList) {
    // Both table directions are added because the table is not symmetric: C to D flat is 7, D flat
    // to C is 8. The pair C, D flat sums to 70 and gives 4096 * 70 / 4 = 71680; C, C sharp sums to
    // 40 and gives 40960, so the flat spelling wins.
    int nSum = 0;
    int n = 0;
    for (const int* a = pList; *a != SP_END; ++a) {
        ++n;
        for (const int* b = pList; *b != SP_END; ++b) {
            nSum += g_spellingChordWeights[*a][*b] + g_spellingChordWeights[*b][*a];
        }
    }
    // Dividing by the number of ordered pairs gives a mean, so large chords do not outweigh small
    // ones; an empty list scores 0 instead of dividing by zero.
    return n == 0 ? 0 : 4096 * nSum / (n * n);
}

// The triad takes the row, the place of an earlier cell. nCount must be the list's length and at
// least 1, as it is a divisor.
int ScoreSpellingTonic(const int* pList, int nCount) {
    int nSum = 0;
    for (const int* s = pList; *s != SP_END; ++s) {
        for (const int r : g_tonicTriad) {
            nSum += g_spellingTransitions[r][*s];
        }
    }
    return 4096 * nSum / (3 * nCount);
}

int ScoreSpellingTransition(const int* pList, int nCount, const int* pPrevious,
                            int nPreviousCount) {
    int nSum = 0;
    for (const int* a = pList; *a != SP_END; ++a) {
        for (const int* b = pPrevious; *b != SP_END; ++b) {
            // The earlier spelling selects the row and the later one the column; swapping them
            // would score the progression backwards.
            nSum += g_spellingTransitions[*b][*a];
        }
    }
    return 4096 * nSum / (nCount * nPreviousCount);
}

void CSpellingSliceList::ScoreFirstSlice() {
    if (m_slices.empty()) {
        return;
    }
    CSpellingSlice& first = m_slices.front();
    for (int j = 0; j < first.m_nAlternativeCount; ++j) {
        first.m_nScores[j] = ScoreSpellingChord(first.m_nLists[j]) +
                             ScoreSpellingTonic(first.m_nLists[j], first.m_nCount);
        // No record precedes this one, so the link is only a valid placeholder.
        first.m_nLinks[j] = 0;
    }
}

// Each score is the best total of a whole chain ending in that candidate, so record k - 1 must be
// finished before record k.
void CSpellingSliceList::ScoreTransitions() {
    for (size_t k = 1; k < m_slices.size(); ++k) {
        const CSpellingSlice& p = m_slices[k - 1];
        CSpellingSlice& s = m_slices[k];
        for (int j = 0; j < s.m_nAlternativeCount; ++j) {
            const int nChord = ScoreSpellingChord(s.m_nLists[j]);
            int nBest = 0;
            int nLink = 0;
            for (int i = 0; i < p.m_nAlternativeCount; ++i) {
                const int nValue =
                    ScoreSpellingTransition(s.m_nLists[j], s.m_nCount, p.m_nLists[i], p.m_nCount) +
                    p.m_nScores[i] + nChord;
                // The strict comparison keeps the lowest index on a tie; if no total exceeds 0,
                // score 0 and link 0 remain.
                if (nValue > nBest) {
                    nBest = nValue;
                    nLink = i;
                }
            }
            s.m_nScores[j] = nBest;
            s.m_nLinks[j] = nLink;
        }
    }
}

void CSpellingSliceList::ScoreLastSlice() {
    if (m_slices.empty()) {
        return;
    }
    CSpellingSlice& last = m_slices.back();
    for (int j = 0; j < last.m_nAlternativeCount; ++j) {
        // Adds to the finished chain total, so it must run once, after the transitions. In a list
        // of one record the tonic fit counts twice, here and in ScoreFirstSlice.
        last.m_nScores[j] += ScoreSpellingTonic(last.m_nLists[j], last.m_nCount);
    }
}

void CSpellingSliceList::TraceBack() {
    if (m_slices.empty()) {
        return;
    }
    const CSpellingSlice& last = m_slices.back();
    int nChoice = 0;
    for (int j = 1; j < last.m_nAlternativeCount; ++j) {
        // On equal totals the earlier candidate stays chosen.
        if (last.m_nScores[j] > last.m_nScores[nChoice]) {
            nChoice = j;
        }
    }
    // The test comes before the decrement, so the unsigned index still visits record 0 and then
    // stops.
    for (size_t k = m_slices.size(); k-- > 0;) {
        CSpellingSlice& s = m_slices[k];
        QV_ASSERT(nChoice >= 0 && nChoice < s.m_nAlternativeCount);
        s.m_nChosen = nChoice;
        if (!(m_bLookAhead && k + 1 == m_slices.size())) {
            s.ApplySpelling(*this, nChoice);
        }
        // The link belongs to the candidate just chosen and names its partner in record k - 1;
        // after record 0 the value is not used.
        nChoice = s.m_nLinks[nChoice];
    }
    // Removed only after the walk, which had to start from this record's scores and links.
    if (m_bLookAhead) {
        m_slices.pop_back();
        m_bLookAhead = FALSE;
    }
}

} // namespace QV
