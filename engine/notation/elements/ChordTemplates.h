// The weights that sounding pitch classes carry for chord templates, used by the naming of
// chords from notes; and the bracket replacement used on device names.
//
// A template is a family (0 major third and fifth, 1 minor, 2 diminished, 3 augmented), an
// extension (0 to 10, as chord names number them) and a variant: 0 the lowest sounding
// pitch class, 1 the highest, 2 any other sounding one, 3 a pitch class that does not sound
// (its weights are penalties, 0 or negative). Each has twelve weights, by semitones above
// the chord's root.
#pragma once

#include <string>

namespace QV {

constexpr int kChordTemplateFamilies = 4;
constexpr int kChordTemplateExtensions = 11;
constexpr int kChordTemplateVariants = 4;

// Fills the process-wide table once (later calls do nothing).
void InitChordTemplateWeights();
// Fills the twelve weights of one template.
void FillChordTemplateWeights(int nFamily, int nExtension, int nVariant);
// A weight of the table (filled on first use).
int GetChordTemplateWeight(int nFamily, int nExtension, int nVariant, int nPitchClass);
// How many times the table has been filled (for the test that it is filled once).
int GetChordTemplateFillCount();

// The first '[' becomes '(' and the first ']' ')'; everything else stays.
void ReplaceBracketsWithParentheses(std::string& text);

} // namespace QV
