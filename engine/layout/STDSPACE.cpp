// The two spacing tables. Each is kept as written (the drawing units of the standard
// engraving) and used at 90 per cent; the scaled values are computed when the program is
// compiled, so the tables are constant and every thread reads the same numbers.
#include "engine/layout/STDSPACE.h"

#include "engine/song/music/Location.h"
#include "engine/song/runtime/Engine.h"

#include <array>
#include <cstdint>

namespace QV {

namespace {

struct DurationEntry {
    int nUpToTicks;
    int nSpace;
};

// The space of a duration: the first entry whose bound is at least the ticks.
constexpr std::array<DurationEntry, 12> kDurationTable{{
    {0, 0},
    {60, 96},
    {90, 112},
    {120, 128},
    {180, 144},
    {240, 160},
    {360, 192},
    {480, 224},
    {720, 272},
    {960, 304},
    {1440, 384},
    {100000, 464},
}};

struct LeadingEntry {
    int nNumerator;
    int nOrder;
    int nSpace;
};

// The space after an object at a start position (numerator 30001, ordered by the
// denominator) or at the end position (30002).
constexpr std::array<LeadingEntry, 8> kLeadingTable{{
    {30001, 5, 0},
    {30001, 10, 32},
    {30001, 20, 24},
    {30001, 30, 48},
    {30001, 40, 24},
    {30001, 50, 96},
    {30001, 60, 64},
    {30002, 90, 0},
}};

// The tables are used at 90 per cent, truncated toward zero.
constexpr int kTableScalePercent = 90;

constexpr int ScaledSpace(int nSpace) {
    return nSpace * kTableScalePercent / 100;
}

template <class Entry, std::size_t N>
constexpr std::array<int, N> ScaledSpaces(const std::array<Entry, N>& table) {
    std::array<int, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = ScaledSpace(table[i].nSpace);
    }
    return out;
}

constexpr std::array<int, 12> kDurationSpaces = ScaledSpaces(kDurationTable);
constexpr std::array<int, 8> kLeadingSpaces = ScaledSpaces(kLeadingTable);

static_assert(kDurationSpaces ==
              std::array<int, 12>{0, 86, 100, 115, 129, 144, 172, 201, 244, 273, 345, 417});
static_assert(kLeadingSpaces == std::array<int, 8>{0, 28, 21, 43, 21, 86, 57, 0});

int ApplyPercent(int nSpace, int nPercent) {
    if (nPercent == 100) {
        return nSpace;
    }
    return static_cast<int>(static_cast<std::int64_t>(nSpace) * nPercent / 100);
}

} // namespace

int GetDurationSpace(int nTicks, int nPercent, int nMinNumerator, int nMinDenominator) {
    // Past the last bound a duration takes the last space.
    std::size_t i = 0;
    while (i + 1 < kDurationTable.size() && kDurationTable[i].nUpToTicks < nTicks) {
        ++i;
    }
    int nSpace = ApplyPercent(kDurationSpaces[i], nPercent);
    if (nMinNumerator >= 1 && nMinDenominator != 0) {
        const auto nMinimum = static_cast<std::int64_t>(nTicks) * nMinNumerator / nMinDenominator;
        if (nMinimum > nSpace) {
            nSpace = static_cast<int>(nMinimum);
        }
    }
    return nSpace;
}

int GetLeadingObjectSpace(const TIMEVALUE& time, int nPercent) {
    for (std::size_t i = 0; i < kLeadingTable.size(); ++i) {
        if (kLeadingTable[i].nNumerator == time.m_nNumerator &&
            kLeadingTable[i].nOrder == time.m_nDenominator) {
            return ApplyPercent(kLeadingSpaces[i], nPercent);
        }
    }
    QV_ASSERT(!"a start or end position the leading-object table does not hold");
    return 0;
}

} // namespace QV
