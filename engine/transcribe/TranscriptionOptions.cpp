/*
 * Holds the rhythm tables behind the Standard, Swing and Syncopated styles and gives each options
 * object its own heap copy of them. A style setter frees the tables the object has, resets three
 * search numbers and loads new copies; the voice, ornament, overlap and rest settings stay as they
 * are. Copying an object goes through the same load step, with the other object's tables as the
 * source. Since the tables are private copies, a style can be made by patching another one after
 * loading, which is how Syncopated is built.
 */
#include "engine/transcribe/TranscriptionOptions.h"

#include <algorithm>
#include <cstring>

namespace QV {

namespace {

// Single-note rows: position, shortest block, left rule, right rule, tuplet, weight.
constexpr int kStandardSingle[][6] = {
    {0, 15, 2, 2, 0, 100},    {480, 15, 2, 2, 0, 100},  {240, 30, 0, 2, 0, 125},
    {240, 30, 2, 0, 0, 125},  {240, 480, 1, 1, 0, 125}, {120, 120, 0, 2, 0, 150},
    {120, 480, 1, 2, 0, 150}, {360, 120, 2, 0, 0, 150}, {360, 480, 2, 1, 0, 150},
    {60, 240, 0, 2, 0, 200},  {420, 240, 2, 0, 0, 200}, {30, 240, 0, 2, 0, 200},
    {450, 240, 2, 0, 0, 200}, {160, 240, 0, 0, 3, 200}, {320, 240, 0, 0, 3, 200},
    {160, 240, 0, 1, 3, 400}, {320, 240, 0, 1, 3, 400},
};

// The Syncopated rows differ from the Standard ones in the shortest block of rows 5, 7
// and 9 (zero-based 4, 6 and 8).
constexpr int kSyncopatedRows[] = {4, 6, 8};
// Replaces 480 in the three listed rows, so those positions are open to blocks half as long as in
// Standard.
constexpr int kSyncopatedShortestBlock = 240;

// Swing has no single rows at 120, 360, 160 or 320, and its rows at 30 and 450 weigh 250 where
// Standard has 200.
constexpr int kSwingSingle[][6] = {
    {0, 15, 2, 2, 0, 100},    {480, 15, 2, 2, 0, 100},  {240, 30, 0, 2, 0, 125},
    {240, 30, 2, 0, 0, 125},  {240, 480, 1, 1, 0, 125}, {60, 240, 0, 2, 0, 200},
    {420, 240, 2, 0, 0, 200}, {30, 240, 0, 2, 0, 250},  {450, 240, 2, 0, 0, 250},
};

// Pair rows: first, second, shortest block, longest block, tuplet, weight.
constexpr int kStandardPair[][6] = {
    {0, 240, 30, 1920, 0, 100},    {0, 360, 60, 1920, 0, 125},    {0, 120, 60, 1920, 0, 125},
    {240, 480, 30, 1920, 0, 100},  {360, 480, 60, 1920, 0, 125},  {120, 480, 60, 1920, 0, 125},
    {240, 360, 60, 1920, 0, 125},  {120, 240, 60, 1920, 0, 125},  {180, 240, 120, 1920, 0, 133},
    {210, 240, 240, 1920, 0, 200}, {120, 360, 120, 1920, 0, 166}, {60, 120, 120, 1920, 0, 200},
    {360, 420, 120, 1920, 0, 200}, {160, 320, 30, 1920, 3, 166},  {240, 320, 240, 480, 3, 400},
    {240, 300, 240, 1920, 0, 133}, {240, 270, 240, 1920, 0, 200},
};

// The 160/320 triplet pair stops at a block of 480 here, while Standard lets it run to 1920.
constexpr int kSwingPair[][6] = {
    {0, 240, 30, 1920, 0, 100},   {0, 360, 60, 1920, 0, 125},   {240, 480, 30, 1920, 0, 100},
    {240, 360, 60, 1920, 0, 125}, {120, 240, 60, 1920, 0, 125}, {210, 240, 240, 1920, 0, 200},
    {160, 320, 30, 480, 3, 166},
};

// Triple rows: three positions, shortest block, longest block, tuplet, weight.
constexpr int kStandardTriple[][7] = {
    {80, 160, 320, 240, 480, 3, 400},
    {160, 240, 320, 240, 480, 3, 400},
    {160, 320, 400, 240, 480, 3, 400},
};
// Same positions and block limits as Standard; only the weight differs, 100 instead of 400.
constexpr int kSwingTriple[][7] = {
    {80, 160, 320, 240, 480, 3, 100},
    {160, 240, 320, 240, 480, 3, 100},
    {160, 320, 400, 240, 480, 3, 100},
};

// The quad row: four positions, shortest block, longest block, tuplet, weight.
constexpr int kQuad[][8] = {{96, 192, 288, 384, 30, 480, 5, 250}};

constexpr int kSearchWindow = 78;
constexpr int kLongestSingleNoteBlock = 480;
constexpr int kFineBlockCost = 400;

struct STYLE_TEXT {
    const char* pName;
    const char* pDescription;
};

// The names must match the strings compared in SetRhythmStyle: a style listed only here would be
// offered but would load Standard.
constexpr STYLE_TEXT kStyles[] = {
    {"Standard",
     "The Standard rhythm style displays a wide variety of rhythms, including singled and "
     "double dotted notes, full and partial triplets, and full quintuplets."},
    {"Swing",
     "The Swing rhythm styles displays 'quarter note + eighth note triplet' rhythms and "
     "'dotted eighth + sixteenth' rhythms as eighth note pairs. Choose this style for jazz "
     "and blues music."},
    {"Syncopated",
     "The Syncopated rhythm style tends to more literally displayed rhythms that are off the "
     "beat. Choose this style for ragtime, and certain rock and funk music with highly "
     "precise syncopated rhythms."},
};

// The row count comes from the array's type, so adding a row to a table needs no change elsewhere.
template <size_t R, size_t C> constexpr int Rows(const int (&)[R][C]) {
    return static_cast<int>(R);
}

// nCount is in ints, not rows or bytes. The caller owns the returned array and releases it with
// delete[]; a null source gives null.
int* CopyTable(const int* pSource, int nCount) {
    if (pSource == nullptr) {
        return nullptr;
    }
    int* p = new int[nCount];
    std::memcpy(p, pSource, sizeof(int) * nCount);
    return p;
}

} // namespace

CTranscriptionOptions::CTranscriptionOptions() {
    SetStandardRhythmStyle();
}

// Assignment first deletes this object's tables, so the table pointers must already be null when
// it runs.
CTranscriptionOptions::CTranscriptionOptions(const CTranscriptionOptions& other) {
    *this = other;
}

CTranscriptionOptions& CTranscriptionOptions::operator=(const CTranscriptionOptions& other) {
    // Without this test, self-assignment would free the tables and then find only null pointers to
    // copy.
    if (this == &other) {
        return *this;
    }
    FreeRhythmTables();
    m_nSearchWindow = other.m_nSearchWindow;
    m_nLongestSingleNoteBlock = other.m_nLongestSingleNoteBlock;
    m_nFineBlockCost = other.m_nFineBlockCost;
    // Deep copy: each object deletes its own tables, so sharing the pointers would free them
    // twice.
    LoadTables(other.m_pSingleNoteTable, other.m_nSingleNoteRows, other.m_pPairTable,
               other.m_nPairRows, other.m_pTripleTable, other.m_nTripleRows, other.m_pQuadTable,
               other.m_nQuadRows);
    m_bSplitVoices = other.m_bSplitVoices;
    m_bTranscribeGraceNotes = other.m_bTranscribeGraceNotes;
    m_bTranscribeTrills = other.m_bTranscribeTrills;
    m_bTranscribeTremolos = other.m_bTranscribeTremolos;
    m_bRemoveOverlappingNotes = other.m_bRemoveOverlappingNotes;
    m_nShortestRestKept = other.m_nShortestRestKept;
    m_bWrittenOnsets = other.m_bWrittenOnsets;
    return *this;
}

CTranscriptionOptions::~CTranscriptionOptions() {
    FreeRhythmTables();
}

// Nulling the pointers makes a second call harmless, as delete[] on null does nothing. The row
// counts keep their old values until LoadTables sets them.
void CTranscriptionOptions::FreeRhythmTables() {
    delete[] m_pSingleNoteTable;
    delete[] m_pPairTable;
    delete[] m_pTripleTable;
    delete[] m_pQuadTable;
    m_pSingleNoteTable = nullptr;
    m_pPairTable = nullptr;
    m_pTripleTable = nullptr;
    m_pQuadTable = nullptr;
}

// Overwrites the pointers without freeing them, so FreeRhythmTables has to come first or the old
// arrays leak. The counts are rows, and the column constants must equal the widths of the source
// arrays: 17 Standard single rows of 6 columns make 102 ints.
void CTranscriptionOptions::LoadTables(const int* pSingle, int nSingle, const int* pPair, int nPair,
                                       const int* pTriple, int nTriple, const int* pQuad,
                                       int nQuad) {
    m_nSingleNoteRows = nSingle;
    m_nPairRows = nPair;
    m_nTripleRows = nTriple;
    m_nQuadRows = nQuad;
    m_pSingleNoteTable = CopyTable(pSingle, nSingle * kSingleNoteColumns);
    m_pPairTable = CopyTable(pPair, nPair * kPairColumns);
    m_pTripleTable = CopyTable(pTriple, nTriple * kTripleColumns);
    m_pQuadTable = CopyTable(pQuad, nQuad * kQuadColumns);
}

// The match is exact and case-sensitive; any other name, the empty one included, gives Standard.
void CTranscriptionOptions::SetRhythmStyle(const std::string& name) {
    if (name == "Swing") {
        SetSwingRhythmStyle();
    } else if (name == "Syncopated") {
        SetSyncopatedRhythmStyle();
    } else {
        SetStandardRhythmStyle();
    }
}

void CTranscriptionOptions::SetStandardRhythmStyle() {
    FreeRhythmTables();
    m_nSearchWindow = kSearchWindow;
    m_nLongestSingleNoteBlock = kLongestSingleNoteBlock;
    m_nFineBlockCost = kFineBlockCost;
    LoadTables(&kStandardSingle[0][0], Rows(kStandardSingle), &kStandardPair[0][0],
               Rows(kStandardPair), &kStandardTriple[0][0], Rows(kStandardTriple), &kQuad[0][0],
               Rows(kQuad));
}

void CTranscriptionOptions::SetSwingRhythmStyle() {
    FreeRhythmTables();
    m_nSearchWindow = kSearchWindow;
    m_nLongestSingleNoteBlock = kLongestSingleNoteBlock;
    m_nFineBlockCost = kFineBlockCost;
    LoadTables(&kSwingSingle[0][0], Rows(kSwingSingle), &kSwingPair[0][0], Rows(kSwingPair),
               &kSwingTriple[0][0], Rows(kSwingTriple), &kQuad[0][0], Rows(kQuad));
}

// Standard must be loaded first, as the loop edits this object's copy and leaves the constant
// table untouched.
void CTranscriptionOptions::SetSyncopatedRhythmStyle() {
    SetStandardRhythmStyle();
    for (int r : kSyncopatedRows) {
        // Column 1 is the shortest block. With 6 columns, row 4 has it at index 4 * 6 + 1 = 25,
        // where 480 becomes 240.
        m_pSingleNoteTable[r * kSingleNoteColumns + 1] = kSyncopatedShortestBlock;
    }
}

// Appends in table order and keeps what the vector already holds, so a caller wanting only these
// names passes an empty one.
void CTranscriptionOptions::GetRhythmStyleNames(std::vector<std::string>& names) {
    for (const STYLE_TEXT& style : kStyles) {
        names.emplace_back(style.pName);
    }
}

// An unknown name leaves the text empty. The two arguments must be different strings, because text
// is cleared before name is compared.
void CTranscriptionOptions::GetRhythmStyleDescription(const std::string& name, std::string& text) {
    text.clear();
    for (const STYLE_TEXT& style : kStyles) {
        if (name == style.pName) {
            text = style.pDescription;
        }
    }
}

} // namespace QV
