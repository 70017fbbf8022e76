// What the structure tools (barlines, meters, keys, clefs) ask of their dialogs: each
// request answers through its hook, which the dialogs' side installs (or a test), filling
// the request's fields and giving IDOK or IDCANCEL; without a hook it answers Cancel.
#pragma once

#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "platform/core/Types.h"

#include <functional>
#include <string>

namespace QV {
class CSong;
class CTrack;
} // namespace QV

// An ending's numbers (bit i: ending i + 1), its length in measures and whether its line
// stays open. OK needs at least one number.
class CEndingRequest {
public:
    int DoModal();
    QV::CSong* m_pSong = nullptr;
    int m_nMeasure = 0;
    int m_nNumbers = 0;
    int m_nLength = 1;
    BOOL m_bOpen = FALSE;
    static std::function<int(CEndingRequest&)> s_hook;
};

// "Change Meter" over measures nFirst..nLast: the meter, its beam grouping, the time
// signature's visibility (0 automatic, 1 show, 2 hide) and the upbeat flag; the answer's
// measures are zero-based.
class CMeterRequest {
public:
    int DoModal();
    QV::CSong* m_pSong = nullptr;
    int m_nFirst = 0;
    int m_nLast = 0;
    QV::METER m_meter;
    QV::METER m_grouping;
    int m_nVisibility = 0;
    BOOL m_bUpbeat = FALSE;
    static std::function<int(CMeterRequest&)> s_hook;
};

// A key signature over measures nFirst..nLast of a track: the accidental count, the kind
// (1 sharps, 4 flats, 16 none), whether it goes to all staves and whether naturals cancel
// the previous key.
class CKeySigRequest {
public:
    int DoModal();
    QV::CSong* m_pSong = nullptr;
    QV::CTrack* m_pTrack = nullptr;
    int m_nFirst = 0;
    int m_nLast = 0;
    int m_nAccidentals = 0;
    int m_nKind = 16;
    BOOL m_bAllowAllStaves = TRUE;
    BOOL m_bAllStaves = FALSE;
    BOOL m_bNaturalCancel = FALSE;
    static std::function<int(CKeySigRequest&)> s_hook;
};

// One clef, by its code.
class CClefRequest {
public:
    int DoModal();
    int m_nClef = 1377;
    static std::function<int(CClefRequest&)> s_hook;
};

// One clef over a range of measures of a track.
class CClefRangeRequest {
public:
    int DoModal();
    QV::CSong* m_pSong = nullptr;
    QV::CTrack* m_pTrack = nullptr;
    QV::CLocation m_start;
    QV::CLocation m_end;
    int m_nFirst = 0;
    int m_nLast = 0;
    int m_nClef = 1377;
    static std::function<int(CClefRangeRequest&)> s_hook;
};

// The accidentals of an ornament: above and below (1 sharp, 2 double sharp, 3 natural,
// 4 flat, 5 double flat, 16 none), and whether the performance's pitches follow.
class COrnamentAccidentalRequest {
public:
    int DoModal();
    std::string m_strTitle;
    BOOL m_bNoBelow = FALSE;
    BOOL m_bNoAbove = FALSE;
    int m_nUpper = 16;
    int m_nLower = 16;
    BOOL m_bChangePitches = TRUE;
    static std::function<int(COrnamentAccidentalRequest&)> s_hook;
};
