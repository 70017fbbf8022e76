// The scoring of the spelling pass: how well spellings sound together, how well they follow
// the previous chord cell's and how well they fit the key's tonic triad.
#pragma once

#include "engine/song/music/LOWNOTE.h"

namespace QV {

// The transition table: row a spelling of the earlier chord cell (or of the tonic triad),
// column a spelling of the later one; higher is better. It is the affinity table of the
// spelling candidates.
inline const auto& g_spellingTransitions = g_spellingAffinity;

// The chord table, for spellings sounding together: the transition table with the
// neighbouring spellings of one chord (C with C sharp, D with E flat, ...) set apart.
extern const int g_spellingChordWeights[SPELLING_COUNT][SPELLING_COUNT];

// 4096 * (the sum over a and b of the list, a = b included, of W[a][b] + W[b][a]) / (n * n),
// for a list of n spellings ended by SP_END.
int ScoreSpellingChord(const int* pList);
// 4096 * (the sum over s of the list and r of the tonic triad of T[r][s]) / (3 * nCount).
int ScoreSpellingTonic(const int* pList, int nCount);
// 4096 * (the sum over a of the later list and b of the earlier of T[b][a]) /
// (nCount * nPreviousCount).
int ScoreSpellingTransition(const int* pList, int nCount, const int* pPrevious, int nPreviousCount);

} // namespace QV
