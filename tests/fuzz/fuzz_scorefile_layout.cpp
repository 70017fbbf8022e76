// Fuzz target: a block of bytes loaded as a score file and, when it loads, engraved, laid
// out in page view and in the continuous view and drawn into the recording device. A file
// that loads must go through every stage: what the engine cannot engrave or lay out is
// refused at load.
#include "ScoreFileLayout.h"

#include "engine/song/Song.h"
#include "engine/song/runtime/Engine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QV::ClearLastError();
    std::unique_ptr<QV::CSong> song(
        QV::CSong::LoadFromMemory(data, size, nullptr, nullptr, nullptr, nullptr));
    if (song == nullptr) {
        return 0;
    }
    const std::string failure = QV::fuzz::LayOutAndDraw(*song);
    if (!failure.empty()) {
        std::fprintf(stderr, "a loaded song failed its %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
