/*
 * Gathers independent helpers for paths, tick values, web addresses and point sizes. They keep no
 * state between calls; the path functions look at the file system through FileExists, and the
 * others work on their arguments alone.
 */
#include "app/shell/services/ShellHelpers.h"

#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"

#include <cstdio>
#include <strings.h>
#include <sys/stat.h>

std::string CutAtLastSeparator(const std::string& path) {
    // "/opt/app/" becomes "/opt/app", while "/opt" stays whole, because cutting at position 0
    // would leave nothing.
    const auto sep = path.find_last_of("\\/");
    if (sep == std::string::npos || sep == 0) {
        return path;
    }
    return path.substr(0, sep);
}

std::string DeviceConfigFilePath(const std::string& folder, const std::string& parentFolder,
                                 bool bLookInParent) {
    const std::string first = folder + "/MidiDev.cfg";
    // When neither file exists the answer names the one in the first folder, so the caller cannot
    // take the result as proof of a file.
    if (bLookInParent && !FileExists(first)) {
        const std::string second = parentFolder + "/MidiDev.cfg";
        if (FileExists(second)) {
            return second;
        }
    }
    return first;
}

int IndexInIntList(int nValue, const int* pList) {
    // The list must end with a negative entry, or the loop runs past it. A negative value is
    // therefore not found, even if it equals the end mark.
    for (int i = 0; pList[i] >= 0; ++i) {
        if (pList[i] == nValue) {
            return i;
        }
    }
    return -1;
}

void FormatMeasureBeatTick(std::string& text, const QV::CLocation& location,
                           const QV::METER& meter) {
    const int nTicks = location.m_offset.GetTicks();
    const int nBeat = meter.GetBeatUnitTicks();
    // Measure index 2 with 1200 ticks and a beat of 480 gives "3/3/240". A beat unit of 0 or less
    // avoids the division: the beat shows as 1 and all ticks are the remainder.
    const int nBeatIndex = nBeat > 0 ? nTicks / nBeat : 0;
    const int nRemainder = nBeat > 0 ? nTicks % nBeat : nTicks;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%i/%i/%i", location.m_nMeasure + 1, nBeatIndex + 1,
                  nRemainder);
    text = buffer;
}

void SplitDuration(int nDuration, int& nBase, int& nDots, int& nTuplet) {
    nBase = 0;
    nDots = 0;
    nTuplet = 0;
    if (nDuration < 1) {
        return;
    }
    // Base values are multiples of 15, so a missing factor 3 or 5 betrays a tuplet. 320 is not
    // divisible by 3 and becomes 480 with tuplet 3; 384 is divisible by 3 but not by 5 and becomes
    // 480 with tuplet 5.
    if (nDuration % 3 != 0) {
        nTuplet = 3;
        nDuration = nDuration * 3 / 2;
    } else if (nDuration % 5 != 0) {
        nTuplet = 5;
        nDuration = nDuration * 5 / 4;
    }
    nBase = 15;
    // Doubles up to the largest base that fits: for 720 it stops at 480, since 480 exceeds 360.
    while (nBase <= nDuration / 2) {
        nBase *= 2;
    }
    if (nBase > nDuration) {
        // Below the shortest base value: no base fits.
        nBase = 0;
        return;
    }
    const int nRest = nDuration - nBase;
    // With base 480, a rest of 360 (duration 840) means two dots and 240 (duration 720) one.
    // Another rest is dropped: 600 gives 480 without dots.
    if (nRest * 4 == nBase * 3) {
        nDots = 2;
    } else if (nRest * 2 == nBase) {
        nDots = 1;
    }
}

BOOL NormaliseWebAddress(std::string& address) {
    for (const char* scheme : {"http://", "https://", "ftp://", "file://"}) {
        if (::strncasecmp(address.c_str(), scheme, std::char_traits<char>::length(scheme)) == 0) {
            return FALSE;
        }
    }
    address = "http://" + address;
    return TRUE;
}

BOOL FileExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link whose target is gone counts as missing.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 ? TRUE : FALSE;
}

int GetCanonicalPathName(const std::string& path, std::string& result) {
    result.clear();
    const auto sep = path.rfind('/');
    // Such a name is answered without looking for it on disk; an empty path gives an empty result
    // and 0.
    if (sep == std::string::npos) {
        // A name without folders.
        result = path;
        return static_cast<int>(result.size());
    }
    std::string head; // the root folder when the separator comes first
    // The folders are settled first, from the root down: "/usr/lib" resolves "/usr" and then adds
    // "lib". A missing folder ends the recursion with 0 and the result still empty.
    if (sep > 0 && GetCanonicalPathName(path.substr(0, sep), head) == 0) {
        return 0;
    }
    head += '/';
    if (sep + 1 == path.size()) {
        result = head;
        return static_cast<int>(result.size());
    }
    // The file system keeps names as they were written: the name found is the name itself.
    if (!FileExists(path)) {
        return 0;
    }
    result = head + path.substr(sep + 1);
    return static_cast<int>(result.size());
}

void AppendTextLine(std::list<std::string>& lines, const std::string& text) {
    lines.push_back(text + "\r\n");
}

std::string FormatPointSize(int nSize) {
    char buffer[32];
    if (nSize % 10 == 0) {
        std::snprintf(buffer, sizeof buffer, "%i", nSize / 10);
    } else {
        std::snprintf(buffer, sizeof buffer, "%i.%i", nSize / 10, nSize % 10);
    }
    return buffer;
}

BOOL ParsePointSize(const std::string& text, int nMinimum, int nMaximum, int& nSize,
                    std::string& message) {
    static const char kFormatMessage[] =
        "Expecting number with optional single digit after decimal point.";
    nSize = 0;
    // The search starts at the second character, so ".5" is treated as text without a point and
    // fails as a number.
    const auto point = text.size() > 1 ? text.find('.', 1) : std::string::npos;
    if (point == std::string::npos) {
        int nWhole = 0;
        // Text after the number is ignored: "12 pt" gives the size 120.
        if (std::sscanf(text.c_str(), "%i", &nWhole) != 1) {
            message = kFormatMessage;
            return FALSE;
        }
        nSize = nWhole * 10;
    } else {
        int nWhole = 0;
        int nTenth = 0;
        int nEnd = 0;
        const bool bTwoNumbers = std::sscanf(text.c_str(), "%i.%i%n", &nWhole, &nTenth, &nEnd) == 2;
        // A single digit after the point: the text from the point on is "." and one digit.
        const std::string fraction = text.substr(point + 1);
        const bool bOneDigit =
            fraction.size() >= 1 && fraction[0] >= '0' && fraction[0] <= '9' &&
            (fraction.size() == 1 || !(fraction[1] >= '0' && fraction[1] <= '9'));
        if (!bTwoNumbers || !bOneDigit) {
            message = kFormatMessage;
            return FALSE;
        }
        nSize = nWhole * 10 + nTenth;
    }
    if (nSize >= nMinimum && nSize <= nMaximum) {
        return TRUE;
    }
    char buffer[128];
    // The limits are shown with their tenth even when it is 0: 10 and 1270 read "between 1.0 and
    // 127.0".
    std::snprintf(buffer, sizeof buffer, "Expecting number between %i.%i and %i.%i", nMinimum / 10,
                  nMinimum % 10, nMaximum / 10, nMaximum % 10);
    message = buffer;
    return FALSE;
}
