/*
 * Turns each drawing primitive into one line of text, so that a drawing can be compared as a
 * string. The output overrides format their arguments with the small helpers at the top and append
 * the finished line to m_log in call order; Text joins that log. Path and glyph coordinates may be
 * fractional and go through Number, while rectangles and line ends are written as integers.
 * Nothing is drawn or clipped here: a clip change is just another line in the log.
 */
#include "platform/gdi/Devices.h"

#include "platform/gdi/FontFace.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

std::string Colour(COLORREF c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

// Whole values print without a decimal point, others with two decimals: 12.0 gives "12", 2.5 gives
// "2.50". The 1e9 bound keeps the cast to int in range; larger whole values take the second
// branch.
std::string Number(double v) {
    char buf[32];
    if (v == std::floor(v) && std::fabs(v) < 1e9) {
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
    } else {
        // Always a decimal point, whatever the process locale (room for any double).
        char fixed[400];
        return std::string(
            fixed, std::to_chars(fixed, fixed + sizeof fixed, v, std::chars_format::fixed, 2).ptr);
    }
    return buf;
}

std::string Point(const gdi::PointF& p) {
    return Number(p.x) + "," + Number(p.y);
}

std::string Rect(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// A style other than PS_DASH and PS_DOT is written as solid.
std::string Pen(const gdi::PenInfo& pen) {
    const char* style = pen.style == PS_DASH ? "dash" : pen.style == PS_DOT ? "dot" : "solid";
    return std::string(style) + " " + std::to_string(pen.width) + " " + Colour(pen.color);
}

} // namespace

std::string CRecordingDevice::Text() const {
    std::string out;
    for (const std::string& line : m_log) {
        out += line;
        out += '\n';
    }
    return out;
}

void CRecordingDevice::OutFillRect(const RECT& rect, COLORREF color) {
    m_log.push_back("FillRect " + Rect(rect) + " " + Colour(color));
}

void CRecordingDevice::OutLine(POINT from, POINT to, const gdi::PenInfo& pen) {
    m_log.push_back("Line " + std::to_string(from.x) + "," + std::to_string(from.y) + " " +
                    std::to_string(to.x) + "," + std::to_string(to.y) + " " + Pen(pen));
}

void CRecordingDevice::OutPath(const gdi::PathData& path, const COLORREF* fill, int fillMode,
                               const gdi::PenInfo* pen) {
    std::string line = "Path";
    if (fill != nullptr) {
        line += " fill " + Colour(*fill) + (fillMode == WINDING ? " winding" : " alternate");
    }
    if (pen != nullptr) {
        line += " stroke " + Pen(*pen);
    }
    line += ":";
    for (const gdi::PathFigure& f : path) {
        line += " M " + Point(f.start);
        for (const auto& s : f.segments) {
            if (s.cubic) {
                line += " C " + Point(s.c1) + " " + Point(s.c2) + " " + Point(s.end);
            } else {
                line += " L " + Point(s.end);
            }
        }
        if (f.closed) {
            line += " Z";
        }
    }
    m_log.push_back(line);
}

void CRecordingDevice::OutRegion(const gdi::CRegionData& region, COLORREF color) {
    std::string line = "Region " + Colour(color) + ":";
    for (const RECT& r : region.Rects()) {
        line += " " + Rect(r);
    }
    m_log.push_back(line);
}

void CRecordingDevice::OutGlyphs(const gdi::GlyphRun& run) {
    // A null face is written as "?". A whole pixel size prints run.ppem, a fractional one is
    // worked out from ppemFixed. The angle goes from radians to degrees, rounded to a tenth, so a
    // quarter turn logs as 90 despite floating-point noise.
    std::string line = "Glyphs " + (run.face ? run.face->Identity() : std::string("?")) + " " +
                       (run.ppemFixed % gdi::kPpemUnit == 0
                            ? std::to_string(run.ppem)
                            : Number(std::round(run.ppemFixed * 1000.0 / gdi::kPpemUnit) / 1000)) +
                       " " +
                       Number(std::round(run.angle * 1800 / std::numbers::pi) / 10) + " " +
                       Colour(run.color) + ":";
    for (const auto& item : run.items) {
        line += " " + std::to_string(item.ch) + "@" + Point(item.origin) + "/" +
                std::to_string(item.glyph);
    }
    m_log.push_back(line);
}

// No clip and an empty clip stay distinct: null logs "Clip none", a region without rectangles just
// "Clip".
void CRecordingDevice::OutClip(const gdi::CRegionData* clip) {
    if (clip == nullptr) {
        m_log.push_back("Clip none");
        return;
    }
    std::string line = "Clip";
    for (const RECT& r : clip->Rects()) {
        line += " " + Rect(r);
    }
    m_log.push_back(line);
}
