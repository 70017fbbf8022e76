// A loaded song taken the way a view takes it: engraved into a score and laid out through
// the song's layout entry in page view, then again in the continuous view, the worker run
// to its end each time, and every page drawn into the recording device. Shared by the
// layout fuzz target and the tests of score files that once broke the layout.
#pragma once

#include "engine/layout/Engrsong.h"
#include "engine/layout/Repaginate.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <memory>
#include <string>

namespace QV::fuzz {

// A letter page at 96 dots per inch.
inline constexpr int kLayoutDpi = 96;
inline constexpr int kLayoutPageWidthPx = 816;
inline constexpr int kLayoutPageHeightPx = 1056;

inline std::string LastErrorOr(const char* fallback) {
    std::string text;
    return GetLastError(&text) != kLastErrorCleared && !text.empty() ? text : std::string(fallback);
}

// Empty when every stage ran; otherwise the stage and the engine's error.
inline std::string LayOutAndDraw(CSong& song) {
    CScore score(&song);
    for (const BOOL bPageView : {TRUE, FALSE}) {
        const std::string view = bPageView ? "page view" : "continuous view";
        std::unique_ptr<CDurevaDC> dc(
            new CDurevaDC(new CDC(new CMetricsDevice(kLayoutDpi, kLayoutDpi, kLayoutPageWidthPx,
                                                     kLayoutPageHeightPx)),
                          120, 64, 0, 0, TRUE, FALSE));
        score.PauseRepagination();
        score.SetPageSize(dc->UnscaleX(kLayoutPageWidthPx), dc->UnscaleY(kLayoutPageHeightPx));
        score.SetPageView(bPageView);
        CLayoutScoreArgs args;
        args.bRelayoutAll = TRUE;
        // The continuous view's minimum space: 8 pixels over an entry grid of an eighth.
        args.nSpaceNumerator = bPageView ? 0 : dc->UnscaleX(8);
        args.nSpaceDenominator = 240;
        ClearLastError();
        const int nLaidOut = LayOutScore(&song, &score, dc.get(), FALSE, args);
        // The worker borrows the context: it runs to its end before the context goes.
        score.WaitForRepaginationPause();
        score.PauseRepagination();
        if (nLaidOut == 0) {
            // Without an error the engraving found nothing to show (no visible staff but
            // the conductor's): there is nothing to lay out or draw.
            if (GetLastError(nullptr) == kLastErrorCleared) {
                continue;
            }
            return "layout (" + view + "): " + LastErrorOr("the layout entry gave up");
        }
        if (GetLastRepaginationReport(&score).bFailed) {
            return "repagination (" + view + "): " + LastErrorOr("the worker failed");
        }
        for (int i = 0; i < score.GetPageCount(); ++i) {
            CDC device(new CRecordingDevice(kLayoutDpi, kLayoutDpi, kLayoutPageWidthPx,
                                            kLayoutPageHeightPx, false));
            CDurevaDC drawing(&device, 120, 64, 0, 0, FALSE, FALSE);
            ClearLastError();
            try {
                score.GetPage(i)->DrawObjectAndDescendents(&drawing, nullptr, FALSE, nullptr, 0, 0,
                                                           kSentinelOrigin.x, kSentinelOrigin.y);
            } catch (const CNotationException&) {
                return "drawing (" + view + ", page " + std::to_string(i + 1) +
                       "): " + LastErrorOr("the drawing failed");
            }
        }
    }
    return std::string();
}

} // namespace QV::fuzz
