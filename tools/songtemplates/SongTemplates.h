// The song templates that File > New offers: their names, their staves and their bytes as
// score files. Built at build time by make_song_templates into the program, which puts them
// into the templates folder on its first start.
#pragma once

#include "platform/core/Types.h"

#include <string>
#include <vector>

namespace QV::songtemplates {

// One staff of a template: its name, short name, clef and General MIDI program.
struct StaffSpec {
    const char* name;
    const char* shortName;
    int nClef;
    int nProgram;
};

// A bracket over a run of a template's staves, given by their indices.
struct BracketSpec {
    int nFirst;
    int nLast;
    int nKind; // 0 a brace, 1 a square bracket
};

struct TemplateSpec {
    const char* name; // the file name without ".vqs"
    std::vector<StaffSpec> staves;
    std::vector<BracketSpec> brackets;
};

// Every template, "Piano" (the wizard's default entry) first.
const std::vector<TemplateSpec>& GetTemplateSpecs();

// The template's score file: one measure of 4/4 holding each staff's clef, the staves in
// one part, the brackets from the first measure on. False with the reason on failure.
bool BuildTemplateBytes(const TemplateSpec& spec, std::vector<BYTE>& bytes, std::string& error);

} // namespace QV::songtemplates
