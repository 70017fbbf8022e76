/*
 * Fills a templates folder on first use by writing the built-in songs to it one by one, skipping
 * and not counting those that fail.
 */
#include "app/shell/settings/SongTemplates.h"

#include <filesystem>
#include <fstream>
#include <system_error>

int InstallSongTemplates(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(folder);
    if (fs::is_directory(path, error)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
            if (entry.path().extension() == ".vqs")
                return 0;
        }
    } else if (!fs::create_directories(path, error)) {
        return 0;
    }
    int nWritten = 0;
    for (const CBuiltInSongTemplate& song : GetBuiltInSongTemplates()) {
        const fs::path file = path / (std::string(song.name) + ".vqs");
        const fs::path part = path / (std::string(song.name) + ".vqs.part");
        {
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(song.data),
                      static_cast<std::streamsize>(song.size));
            // Closing flushes the last bytes, so a late write error is seen by the test below.
            out.close();
            if (!out) {
                fs::remove(part, error);
                continue;
            }
        }
        // The final name appears only after a complete write. A leftover ".vqs.part" has the
        // extension ".part" and so does not stop a later install.
        fs::rename(part, file, error);
        if (error) {
            fs::remove(part, error);
            continue;
        }
        ++nWritten;
    }
    return nWritten;
}
