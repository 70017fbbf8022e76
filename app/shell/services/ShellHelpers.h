// Small helpers that the application's windows and dialogs share: folder and path rules,
// lists of integers, location and duration texts, web addresses, the point-size texts of
// font dialogs and a line collector for text that goes to the clipboard.
#pragma once

#include "platform/core/Types.h"

#include <list>
#include <string>

namespace QV {
class CLocation;
struct METER;
} // namespace QV

// The path cut at its last "\" or "/" (without the separator); unchanged when there is no
// separator or when it is the first character.
std::string CutAtLastSeparator(const std::string& path);

// "MidiDev.cfg" of the folder; with bLookInParent and no such file there, the parent
// folder's file when that exists, else the first path again.
std::string DeviceConfigFilePath(const std::string& folder, const std::string& parentFolder,
                                 bool bLookInParent);

// The index of the first entry equal to the value in a list ended by a negative entry;
// -1 when the end comes first.
int IndexInIntList(int nValue, const int* pList);

// "measure/beat/tick": the measure index + 1, the ticks into the measure divided by the
// meter's beat unit + 1, and the remainder.
void FormatMeasureBeatTick(std::string& text, const QV::CLocation& location,
                           const QV::METER& meter);

// A duration in ticks (480 to the quarter) as a base value (15 x 2^n), dots (0 to 2) and a
// tuplet (0, 3 or 5). Below 1: all 0.
void SplitDuration(int nDuration, int& nBase, int& nDots, int& nTuplet);

// Puts "http://" before an address without one of the schemes http, https, ftp and file
// (any case): TRUE when it did.
BOOL NormaliseWebAddress(std::string& address);

// TRUE when the path names an existing file or folder.
BOOL FileExists(const std::string& path);

// The path with each component as the folder stores it; a path whose folders or file do
// not exist gives an empty string. Answers the length of the result.
int GetCanonicalPathName(const std::string& path, std::string& result);

// Appends the text and "\r\n" to the list.
void AppendTextLine(std::list<std::string>& lines, const std::string& text);

// Point sizes in tenths of a point as font dialogs show them: "12" for 120, "12.5" for
// 125.
std::string FormatPointSize(int nSize);
// Reads a point-size text. The size is 0 first; a text without a number or with more than
// one digit after the point gives FALSE with the format message; a size outside the range
// gives FALSE with the range message and keeps the size read.
BOOL ParsePointSize(const std::string& text, int nMinimum, int nMaximum, int& nSize,
                    std::string& message);
