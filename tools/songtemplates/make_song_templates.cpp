// Writes the song templates that File > New offers as a C++ source holding each template's
// name and score-file bytes, compiled into the program:
//   make_song_templates <output.cpp>
#include "tools/songtemplates/SongTemplates.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Goes over the templates twice: the first pass writes one array per template, the second a table
// that refers to the arrays by index. The text is gathered in a string and the output opened only
// once each template is built, so a failed build leaves an existing output file untouched.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_song_templates <output.cpp>\n");
        return 2;
    }
    std::string text = "// Made by tools/songtemplates at build time.\n"
                       "#include \"app/shell/settings/SongTemplates.h\"\n\n"
                       "namespace {\n";
    const auto& specs = QV::songtemplates::GetTemplateSpecs();
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        std::vector<BYTE> bytes;
        std::string error;
        if (!QV::songtemplates::BuildTemplateBytes(specs[i], bytes, error)) {
            std::fprintf(stderr, "make_song_templates: %s: %s\n", specs[i].name, error.c_str());
            return 1;
        }
        sizes.push_back(bytes.size());
        text += "const unsigned char kTemplate" + std::to_string(i) + "[] = {";
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            // Sixteen values to a line: k = 0, 16 and 32 each start a new indented line, the
            // others follow after a space.
            text += (k % 16 == 0 ? "\n    " : " ") + std::to_string(bytes[k]) + ",";
        }
        text += "\n};\n";
    }
    text += "} // namespace\n\n"
            "const std::vector<CBuiltInSongTemplate>& GetBuiltInSongTemplates() {\n"
            "    static const std::vector<CBuiltInSongTemplate> templates = {\n";
    for (std::size_t i = 0; i < specs.size(); ++i) {
        text += "        {\"" + std::string(specs[i].name) + "\", kTemplate" + std::to_string(i) +
                ", " + std::to_string(sizes[i]) + "},\n";
    }
    text += "    };\n    return templates;\n}\n";
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, because buffered text may reach the disk only now and a failed flush
    // shows in the stream's state.
    out.close();
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
