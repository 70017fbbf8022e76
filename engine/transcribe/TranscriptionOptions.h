// The choices of one transcription run: the rhythm style, whose four tables weigh the
// places the rhythm quantiser may give note onsets, and the switches of the later
// per-track passes.
//
// Table positions are in 480ths of the block being quantised (0 its start, 480 its end);
// weights multiply the distance in ticks between an onset and a candidate position.
// Tuplet kind 0 is no tuplet, 3 a triplet, 5 a quintuplet. The rows, by table:
//  - single note: position, shortest block, left rule, right rule, tuplet, weight; a rule
//    0 needs a note at that boundary, 1 needs none, 2 takes either;
//  - pair: first, second, shortest block, longest block, tuplet, weight;
//  - triple: three positions, shortest block, longest block, tuplet, weight;
//  - quad: four positions, shortest block, longest block, tuplet, weight.
#pragma once

#include <string>
#include <vector>

namespace QV {

class CTranscriptionOptions {
public:
    static constexpr int kSingleNoteColumns = 6;
    static constexpr int kPairColumns = 6;
    static constexpr int kTripleColumns = 7;
    static constexpr int kQuadColumns = 8;

    // Empty tables, the switches at their defaults, then the Standard style.
    CTranscriptionOptions();
    // The tables are copied.
    CTranscriptionOptions(const CTranscriptionOptions& other);
    CTranscriptionOptions& operator=(const CTranscriptionOptions& other);
    ~CTranscriptionOptions();

    // "Swing" and "Syncopated" (case-sensitive) load their styles; any other name the
    // Standard style.
    void SetRhythmStyle(const std::string& name);
    // Each frees the tables, then sets the style's sizes and fills its tables.
    void SetStandardRhythmStyle();
    void SetSwingRhythmStyle();
    void SetSyncopatedRhythmStyle();
    // Frees the four tables and clears their pointers.
    void FreeRhythmTables();

    // Appends "Standard", "Swing" and "Syncopated".
    static void GetRhythmStyleNames(std::vector<std::string>& names);
    // The description of the named style; empty when no style has the name.
    static void GetRhythmStyleDescription(const std::string& name, std::string& text);
    // The shortest-rest-kept value that keeps every rest.
    static int GetKeepAllRestsValue() { return 7680; }

    // Row r of a table (kXxxColumns integers).
    const int* GetSingleNoteRow(int r) const { return m_pSingleNoteTable + r * kSingleNoteColumns; }
    const int* GetPairRow(int r) const { return m_pPairTable + r * kPairColumns; }
    const int* GetTripleRow(int r) const { return m_pTripleTable + r * kTripleColumns; }
    const int* GetQuadRow(int r) const { return m_pQuadTable + r * kQuadColumns; }

    int m_nSearchWindow = 0;           // half-width of the boundary search, in ticks
    int m_nLongestSingleNoteBlock = 0; // a one-note block is placed directly up to this
    int m_nFineBlockCost = 0;          // the cost of a block below 30 ticks holding notes
    int m_nSingleNoteRows = 0;
    int m_nPairRows = 0;
    int m_nTripleRows = 0;
    int m_nQuadRows = 0;
    int* m_pSingleNoteTable = nullptr; // owned
    int* m_pPairTable = nullptr;       // owned
    int* m_pTripleTable = nullptr;     // owned
    int* m_pQuadTable = nullptr;       // owned
    int m_bSplitVoices = 0;
    int m_bTranscribeGraceNotes = 1;
    int m_bTranscribeTrills = 1;
    int m_bTranscribeTremolos = 1;
    int m_bRemoveOverlappingNotes = 1;
    int m_nShortestRestKept = 240; // ticks; GetKeepAllRestsValue keeps every rest
    // The onsets are a written score's (a MIDI file read with its own meters and tempo
    // map): attacks at different times are never joined into one cluster.
    int m_bWrittenOnsets = 0;

private:
    void LoadTables(const int* pSingle, int nSingle, const int* pPair, int nPair,
                    const int* pTriple, int nTriple, const int* pQuad, int nQuad);
};

} // namespace QV
