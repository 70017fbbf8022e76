// CLocation: a measure index and an offset, normalised to a meter; and the score-file
// records of locations and time values.
#include "engine/song/music/Location.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/music/Notedefs.h"
#include "platform/core/Archive.h"

#include <cstdint>
#include <cstdio>

namespace QV {

// Keeps a place in the song as a measure index and an offset, and moves it to and from the score
// file. The changes that are given a meter end in NormaliseToMeter, which carries whole measures
// between the two parts. Comparisons look at the index first and at the offset only when the
// indexes agree, so places should be normalised before they are compared. Reading checks each
// stored time before the caller gets it back.
CLocation::CLocation(int measure, const TIMEVALUE& offset) : m_nMeasure(measure), m_offset(offset) {
    QV_ASSERT(m_offset.IsNormalised(true));
}

CLocation::CLocation(int measure, const TIMEVALUE& offset, const METER& meter)
    : m_nMeasure(measure), m_offset(offset) {
    NormaliseToMeter(meter);
}

CLocation::CLocation(int measure, int numerator, int denominator, bool bNormalise,
                     const METER* meter)
    : m_nMeasure(measure), m_offset(numerator, denominator, 0, bNormalise) {
    // The offset's own constructor has already brought it to the denominator 1920. Without a meter
    // it may still be longer than a measure.
    if (bNormalise && meter != nullptr) {
        NormaliseToMeter(*meter);
    }
}

void CLocation::Set(int measure, const TIMEVALUE& offset, bool bNormalise, const METER* meter) {
    m_nMeasure = measure;
    m_offset = offset;
    if (bNormalise) {
        // Unlike the constructor that takes a meter pointer, this requires the meter whenever the
        // flag is set, because it is dereferenced next.
        QV_ASSERT(meter != nullptr);
        NormaliseToMeter(*meter);
    }
}

void CLocation::NormaliseToMeter(const METER& meter) {
    const TIMEVALUE length(meter);
    // A length of zero would divide by zero below, and the loops would never finish.
    QV_ASSERT(length.m_nNumerator > 0);
    const int lengthTicks = length.m_nNumerator;
    if (m_offset.m_nDenominator == TIMEVALUE::kWhole && m_offset.IsOrdinary()) {
        // Whole measures at once; the same steps as the loop below.
        if (m_offset.m_nNumerator >= lengthTicks) {
            int q = m_offset.m_nNumerator / lengthTicks;
            // With a length of 1920, an offset of 3840 with grace -1 gives q = 2, lowered to 1:
            // one measure is carried and the offset stays at 1920, just before the next barline.
            if (m_offset.m_nNumerator == q * lengthTicks && m_offset.m_nGrace < 0) {
                --q; // a time just before the barline stays in this measure
            }
            m_nMeasure += q;
            m_offset.m_nNumerator -= q * lengthTicks;
        }
        if (m_offset.m_nNumerator < 0) {
            const std::int64_t num = m_offset.m_nNumerator;
            // Rounds up, so the offset ends at zero or above. For -100 and a length of 1920, k is
            // 2019 / 1920 = 1, which gives 1820 in the measure before. The 64-bit values keep the
            // negation and the sum from overflowing.
            const std::int64_t k = (-num + lengthTicks - 1) / lengthTicks;
            m_nMeasure -= static_cast<int>(k);
            m_offset.m_nNumerator = static_cast<int>(num + k * lengthTicks);
        }
    } else {
        // Offsets over another denominator go one measure at a time, leaving the fractions to the
        // TIMEVALUE operators.
        while (m_offset >= length) {
            ++m_nMeasure;
            m_offset -= length;
        }
        while (m_offset.m_nNumerator < 0) {
            --m_nMeasure;
            m_offset += length;
        }
    }
    m_offset.Normalise();
}

// A negative count works too, since normalising carries both ways. With a length of 1920, adding
// 240 at offset 1800 moves to offset 120 of the next measure.
void CLocation::AddTicks(int ticks, const METER& meter) {
    m_offset += TIMEVALUE(ticks);
    NormaliseToMeter(meter);
}

void CLocation::SubtractTicks(int ticks, const METER& meter) {
    m_offset -= TIMEVALUE(ticks);
    NormaliseToMeter(meter);
}

bool CLocation::operator==(const CLocation& other) const {
    return m_nMeasure == other.m_nMeasure && m_offset == other.m_offset;
}

bool CLocation::operator<(const CLocation& other) const {
    if (m_nMeasure != other.m_nMeasure) {
        return m_nMeasure < other.m_nMeasure;
    }
    return m_offset < other.m_offset;
}

bool CLocation::operator<=(const CLocation& other) const {
    if (m_nMeasure != other.m_nMeasure) {
        // A strict test is enough here, because equal indexes go on to the offsets.
        return m_nMeasure < other.m_nMeasure;
    }
    return m_offset <= other.m_offset;
}

bool CLocation::operator>(const CLocation& other) const {
    if (m_nMeasure != other.m_nMeasure) {
        return m_nMeasure > other.m_nMeasure;
    }
    return m_offset > other.m_offset;
}

bool CLocation::operator>=(const CLocation& other) const {
    if (m_nMeasure != other.m_nMeasure) {
        return m_nMeasure > other.m_nMeasure;
    }
    return m_offset >= other.m_offset;
}

int CLocation::GetMeasureStartTicks(const METER& meter) const {
    QV_ASSERT(m_offset.m_nDenominator != 0 && TIMEVALUE::kWhole % m_offset.m_nDenominator == 0);
    // The offset is not added. The product is formed in 64 bits and then narrowed to 32.
    return static_cast<int>(
        static_cast<std::int32_t>(static_cast<std::int64_t>(m_nMeasure) * meter.GetLengthTicks()));
}

void CLocation::Format(std::string& text, bool bOneBased) const {
    char buffer[32];
    // Prints the numerator as stored, which is a tick count only over 1920. Measure index 2 with
    // offset 480 gives "3:480" when counted from one.
    std::snprintf(buffer, sizeof buffer, "%i:%i", m_nMeasure + (bOneBased ? 1 : 0),
                  m_offset.m_nNumerator);
    text = buffer;
}

std::string CLocation::GetDebugText() const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "(%i,%i,%i,%i)", m_nMeasure, m_offset.m_nNumerator,
                  m_offset.m_nDenominator, m_offset.m_nGrace);
    return buffer;
}

CArchive& operator<<(CArchive& ar, const TIMEVALUE& tv) {
    // The sentinel numerators 30001 to 30003 fit in a signed 16-bit word, so they survive storing
    // unchanged.
    ar << static_cast<std::int16_t>(tv.m_nNumerator) << static_cast<std::int16_t>(tv.m_nDenominator)
       << static_cast<std::int16_t>(tv.m_nGrace);
    return ar;
}

namespace {

// The program stores every time over the canonical denominator or as a sentinel; the
// engine cannot compute with any other, so a file that holds one is damaged.
void RequireStoredTime(const TIMEVALUE& tv) {
    if (!tv.IsNormalised(true)) {
        throw CArchiveException(CArchiveException::genericException,
                                "A time value is not a time of the measure");
    }
}

} // namespace

CArchive& operator>>(CArchive& ar, TIMEVALUE& tv) {
    std::int16_t num = 0;
    std::int16_t den = 0;
    std::int16_t grace = 0;
    ar >> num >> den >> grace;
    tv.m_nNumerator = num;
    tv.m_nDenominator = den;
    tv.m_nGrace = grace;
    // Runs after the fields are assigned, so tv already holds the rejected values when this
    // throws.
    RequireStoredTime(tv);
    return ar;
}

CArchive& operator<<(CArchive& ar, const CLocation& loc) {
    ar << static_cast<std::int16_t>(loc.m_nMeasure)
       << static_cast<std::int16_t>(loc.m_offset.m_nNumerator)
       << static_cast<std::int16_t>(loc.m_offset.m_nDenominator);
    return ar;
}

CArchive& operator>>(CArchive& ar, CLocation& loc) {
    std::int16_t measure = 0;
    std::int16_t num = 0;
    std::int16_t den = 0;
    // The word order must match the storing operator above, since the record carries no field
    // marks.
    ar >> measure >> num >> den;
    loc.m_nMeasure = measure;
    loc.m_offset.m_nNumerator = num;
    loc.m_offset.m_nDenominator = den;
    RequireStoredTime(loc.m_offset);
    return ar;
}

} // namespace QV
