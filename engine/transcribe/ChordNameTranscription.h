// Chord-name transcription: names the chords that a range of measures sounds. At each beat
// (or finer step) the pitch classes that sound are weighed, every chord template that the
// chord style allows is scored against them, and a chord name is written where the best
// template changes; then neighbouring names that one template explains together are
// merged and repeated names removed.
//
// It runs inside the caller's command (the song's open transaction): every change is
// recorded with the song's recording undo manager.
#pragma once

#include <string>

namespace QV {

class CChordStyle;
class CScore;
class CStaffArrangement;

// 528 templates: quality (4) x extension (11) x root (12), numbered
// quality * 132 + extension * 12 + root.
constexpr int kChordTemplateCount = 528;

// The chord-name text of a template with the song's display options (root names C, Db, D,
// Eb, E, F, Gb, G, Ab, A, Bb, B).
std::string ChordTemplateText(int nTemplate, const class CChordNameDisplayOptions& options);
// The template's pitch-class mask (bit i for pitch class i).
int ChordTemplateMask(int nTemplate);

// What an unknown chord is named (a process-wide text, "[ __ ]" unless set).
const std::string& GetUnknownChordNameText();
void SetUnknownChordNameText(const std::string& text);

// Names the chords of the measures nFirst to nLast (-1: the conductor's last) from the notes
// of the arrangement's shown staves that are not drum staves (null: the song's current
// arrangement). nStepTicks 0 or less: a quarter, an eighth in meters of eighths. Chord names
// that stood in the range are removed first.
void TranscribeChordNames(CScore* pScore, const CStaffArrangement* pArrangement,
                          const CChordStyle& style, int nFirst, int nLast, int nStepTicks);

} // namespace QV
