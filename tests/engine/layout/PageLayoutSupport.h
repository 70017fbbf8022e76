// What the page tests share: a MIDI file opened as the program opens it, a song's score laid
// out by the repagination worker on Letter pages at 96 dots an inch, a page drawn on a
// context, and rectangles as text.
#pragma once

#include "WorkerThreads.h"

#include "engine/layout/Engrsong.h"
#include "engine/layout/Repaginate.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/File.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace QV::test::pages {

inline constexpr int kDpi = 96;
inline constexpr int kPageWidthPx = 816;
inline constexpr int kPageHeightPx = 1056;

// The song as the program's open of a MIDI file (its bytes, or the file at a path) leaves it
// (imported and transcribed, with undo off); null when it cannot be read or transcribed.
inline std::unique_ptr<CSong> OpenTranscribedMidi(const std::vector<BYTE>& bytes) {
    auto song = std::make_unique<CSong>(nullptr, nullptr, nullptr, nullptr, 0, false);
    song->EnableUndo(FALSE);
    CMemFile file(bytes.data(), bytes.size());
    int nKaraoke = 0;
    if (bytes.empty() || ImportMidiFileToOpen(&file, song.get(), nullptr, &nKaraoke) == 0) {
        return nullptr;
    }
    CTranscriptionOptions options;
    options.SetRhythmStyle("Standard");
    options.m_bSplitVoices = 1;
    options.m_bRemoveOverlappingNotes = 1;
    options.m_nShortestRestKept = CTranscriptionOptions::GetKeepAllRestsValue();
    if (TranscribeOpenedMidiFile(&options, song.get()) == 0) {
        return nullptr;
    }
    return song;
}

inline std::unique_ptr<CSong> OpenTranscribedMidiFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return OpenTranscribedMidi(
        std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

inline CDurevaDC* NewLayoutContext() {
    auto* pDevice = new CDC(new CRecordingDevice(kDpi, kDpi, 2000, 2000, false));
    return new CDurevaDC(pDevice, 120, 64, 0, 0, TRUE, FALSE);
}

inline void LayOutPages(CScore* pScore) {
    RunWithTimeout(
        "a layout run",
        [&] {
            CDurevaDC* pDC = NewLayoutContext();
            pScore->SetPageSize(pDC->UnscaleX(kPageWidthPx), pDC->UnscaleY(kPageHeightPx));
            ASSERT_TRUE(
                StartRepagination(pScore, pDC, TRUE, 0, 0, FALSE, 0, nullptr, 0, 1, 0, 0, 0, 0));
            pScore->WaitForRepaginationPause();
            pScore->PauseRepagination();
        },
        120);
}

// The whole song engraved into the score with the context, then laid out on the pages.
inline void EngraveAndLayOutPages(CScore* pScore, CSong* pSong, CDurevaDC* pDC) {
    int nRelayout = 0;
    const int nMeasures = pSong->GetConductor()->GetMeasureCount();
    ASSERT_TRUE(EngraveSong(nullptr, FALSE, pScore, pSong, pSong->GetConductor(), nullptr, pDC,
                            &nRelayout, 0, nMeasures - 1, nullptr));
    LayOutPages(pScore);
}

inline void DrawPage(CDC* pDC, CPage* pPage) {
    CDurevaDC dc(pDC, 120, 64, 0, 0, FALSE, FALSE);
    pPage->DrawObjectAndDescendents(&dc, nullptr, FALSE, nullptr, 0, 0, kSentinelOrigin.x,
                                    kSentinelOrigin.y);
}

inline std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

inline bool Intersect(const RECT& a, const RECT& b) {
    RECT r;
    return IntersectRect(&r, &a, &b) != FALSE;
}

} // namespace QV::test::pages
