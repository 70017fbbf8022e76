/*
 * Keeps one process-wide function pointer and forwards each written-note split to it; while the
 * pointer is null, which includes after the setter is given null, the split ends at the limit.
 */
#include "engine/song/measures/NoteSplit.h"

#include "engine/song/music/Location.h"

namespace QV {

namespace {
WrittenNoteSplitter g_writtenNoteSplitter = nullptr;
} // namespace

void SetWrittenNoteSplitter(WrittenNoteSplitter splitter) {
    g_writtenNoteSplitter = splitter;
}

void SplitWrittenNote(CTrack* pTrack, CLocation& end, const CLocation& from,
                      const CLocation& limit, int nFlagA, int nFlagB, int& nOutA, int& nOutB) {
    if (g_writtenNoteSplitter != nullptr) {
        g_writtenNoteSplitter(pTrack, end, from, limit, nFlagA, nFlagB, nOutA, nOutB);
        return;
    }
    nOutA = 0;
    nOutB = 0;
    end = limit;
}

} // namespace QV
