// Fuzz target: a block of bytes opened as a MIDI file the way the program opens one (read
// with the opening note clean-up, transcribed with the file's conductor, the staves without
// notes hidden), then engraved, laid out in page view and in the continuous view and drawn
// into the recording device. A file that the reader refuses with one of its numbered errors
// is done; a file that reads must transcribe and go through every later stage.
#include "FuzzMidiCommon.h"
#include "ScoreFileLayout.h"

#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/File.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr int kMostMeasuresLaidOut = 2000;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto song = fuzzmidi::NewFuzzSong();
    CMemFile input(data, size);
    int nKaraoke = 0;
    QV::ClearLastError();
    if (QV::ImportMidiFileToOpen(&input, song.get(), nullptr, &nKaraoke) == 0) {
        fuzzmidi::RequireMidiError();
        return 0;
    }
    // The program's own transcription settings as they are on a first start: voices split,
    // rests kept up to a whole measure of 4/4.
    QV::CTranscriptionOptions options;
    options.m_bSplitVoices = 1;
    options.m_nShortestRestKept = 7680;
    if (QV::TranscribeOpenedMidiFile(&options, song.get()) == 0) {
        std::fprintf(stderr, "a MIDI file that reads failed its transcription: %s\n",
                     QV::fuzz::LastErrorOr("no engine error").c_str());
        std::abort();
    }
    // A stray event far into a file makes a song of thousands of empty measures, whose
    // layout is linear but takes minutes under the fuzzer's instrumentation: such a song is
    // transcribed, and its layout left to the benchmarks of long songs.
    if (song->GetConductor()->GetMeasureCount() > kMostMeasuresLaidOut)
        return 0;
    const std::string failure = QV::fuzz::LayOutAndDraw(*song);
    if (!failure.empty()) {
        std::fprintf(stderr, "an opened MIDI file failed its %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
