// Fuzz target: a block of bytes loaded as a score file. A damaged file loads nothing and
// says why; a file that loads gives a song that saves, and what it saves loads again.
#include "engine/song/Song.h"
#include "engine/song/runtime/Engine.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> SaveSong(const QV::CSong& song) {
    CMemFile memory;
    CArchive ar(&memory, CArchive::store);
    song.WriteToArchive(ar);
    ar.Close();
    return memory.Detach();
}

std::unique_ptr<QV::CSong> LoadSong(const BYTE* data, size_t size) {
    QV::ClearLastError();
    return std::unique_ptr<QV::CSong>(
        QV::CSong::LoadFromMemory(data, size, nullptr, nullptr, nullptr, nullptr));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<QV::CSong> song = LoadSong(data, size);
    if (song == nullptr) {
        std::string text;
        if (QV::GetLastError(&text) == 0 || text.find("cannot be read") == std::string::npos) {
            std::fprintf(stderr, "a failed load did not say why: %s\n", text.c_str());
            std::abort();
        }
        return 0;
    }
    const std::vector<BYTE> saved = SaveSong(*song);
    if (LoadSong(saved.data(), saved.size()) == nullptr) {
        std::fprintf(stderr, "a loaded song saved what cannot be read\n");
        std::abort();
    }
    return 0;
}
