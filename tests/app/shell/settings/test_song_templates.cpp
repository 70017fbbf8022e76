// The song templates the program comes with: put into an empty templates folder, each a
// score file with its staves, and never over a folder the user has filled.
#include "app/shell/settings/SongTemplates.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/tracks/Track.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Only removes the folder, with whatever an earlier run left in it, and does not make it again: a
// test that needs it to exist creates it itself.
std::string ScratchFolder(const std::string& name) {
    const fs::path path = fs::path(::testing::TempDir()) / ("songtemplates-" + name);
    fs::remove_all(path);
    return path.string();
}

// GetFirstTrackPosition sets pos and GetNextTrack moves it on until null comes back, so the names
// keep the order of that walk, which the Piano check compares exactly.
std::vector<std::string> StaffNames(const QV::CSong& song) {
    std::vector<std::string> names;
    POSITION pos = nullptr;
    for (QV::CTrack* p = song.GetFirstTrackPosition(pos, true); p != nullptr;
         p = song.GetTrackList()->GetNextTrack(pos))
        names.push_back(p->GetName());
    return names;
}

TEST(SongTemplatesTest, AFirstStartWritesEveryTemplateAsAScoreFile) {
    // Neither the scratch folder nor the two levels under it exist yet, so the install has to
    // create the whole path.
    const std::string folder = ScratchFolder("first") + "/Quillora/Templates";
    const auto& templates = GetBuiltInSongTemplates();
    ASSERT_FALSE(templates.empty());
    EXPECT_STREQ(templates.front().name, "Piano") << "the wizard's default entry";
    EXPECT_EQ(InstallSongTemplates(folder), static_cast<int>(templates.size()));
    for (const CBuiltInSongTemplate& entry : templates) {
        const std::string path = folder + "/" + entry.name + ".vqs";
        ASSERT_TRUE(fs::exists(path)) << path;
        // Reading each file back shows that it is a song with staves, not just a file of the right
        // name.
        std::unique_ptr<QV::CSong> song(
            QV::CSong::LoadFromFile(path, nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(song, nullptr) << path;
        EXPECT_FALSE(StaffNames(*song).empty()) << path;
        if (std::string(entry.name) == "Piano")
            EXPECT_EQ(StaffNames(*song), (std::vector<std::string>{"Piano RH", "Piano LH"}));
    }
    EXPECT_FALSE(fs::exists(folder + "/Piano.vqs.part")) << "no half-written file is left";
    // A second start finds the folder filled and writes nothing.
    EXPECT_EQ(InstallSongTemplates(folder), 0);
}

TEST(SongTemplatesTest, AFolderHoldingTheUsersTemplateIsLeftAlone) {
    const std::string folder = ScratchFolder("own");
    fs::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the install looks at the folder.
    std::ofstream(folder + "/My Band.vqs") << "mine";
    EXPECT_EQ(InstallSongTemplates(folder), 0);
    EXPECT_FALSE(fs::exists(folder + "/Piano.vqs"));
    std::ifstream in(folder + "/My Band.vqs");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "mine");
}

} // namespace
