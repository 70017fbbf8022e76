// The song templates the program comes with, and their place in the templates folder.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One template: its name (the file name without ".vqs") and its score-file bytes.
struct CBuiltInSongTemplate {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

// Every template the program comes with, made at build time.
const std::vector<CBuiltInSongTemplate>& GetBuiltInSongTemplates();

// Writes the templates the program comes with into the folder, made with its parents, when
// the folder holds no song file yet (a first start); a folder that holds one is the user's
// and is left as it is. Answers the number of files written.
int InstallSongTemplates(const std::string& folder);
