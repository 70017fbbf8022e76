// What the view's measure, staff and part commands ask of their dialogs: each request
// answers through its hook, which the dialogs' library installs (or a test), filling the
// request's fields and giving IDOK or IDCANCEL; without a hook it answers Cancel and its
// command is disabled.
#pragma once

#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "platform/ui/UiTypes.h"

#include <functional>
#include <string>
#include <vector>

class CQLView;

namespace QV {
class CSong;
class CTranscriptionOptions;
class CStaffArrangement;
class CTrack;
} // namespace QV

// Measures to insert before a measure (bInsert) or to append: the measure number typed
// (as the song numbers its measures), the count, the meter and the beam grouping. The
// answer's index is zero-based.
class CInsertMeasureRequest {
public:
    int DoModal();
    QV::CSong* m_pSong = nullptr; // the song the measures go into
    // The zero-based index the answer stands for: before the typed measure, or (append)
    // one past the song's last measure.
    int GetMeasureIndex(const QV::CSong* pSong) const;
    BOOL m_bInsert = FALSE;
    int m_nMeasureNumber = 1;
    int m_nCount = 1;
    QV::METER m_meter;
    QV::METER m_grouping;
    static std::function<int(CInsertMeasureRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The zero-based first and last measure to delete (proposed from the region when there is
// one).
class CDeleteMeasureRequest {
public:
    int DoModal();
    QV::CSong* m_pSong = nullptr;
    bool m_bFromRegion = false;
    int m_nFirst = 0;
    int m_nLast = 0;
    static std::function<int(CDeleteMeasureRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// One staff of the arrangement, under a prompt (the dialog's title).
class CSelectTrackRequest {
public:
    CSelectTrackRequest(QV::CStaffArrangement* pArrangement, const char* pszPrompt)
        : m_pArrangement(pArrangement), m_strPrompt(pszPrompt) {}
    int DoModal();
    QV::CStaffArrangement* m_pArrangement;
    std::string m_strPrompt;
    QV::CTrack* m_pTrack = nullptr;
    static std::function<int(CSelectTrackRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// A part's name, under a title (the song's parts: a name another part has is refused).
class CPartNameRequest {
public:
    CPartNameRequest(QV::CSong* pSong, const char* pszTitle, const std::string& name)
        : m_pSong(pSong), m_strTitle(pszTitle), m_strName(name) {}
    int DoModal();
    QV::CSong* m_pSong;
    std::string m_strTitle;
    std::string m_strName;
    static std::function<int(CPartNameRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// One of the song's parts; with m_bAllStaves and no part, a new part showing every staff.
class CSelectPartRequest {
public:
    explicit CSelectPartRequest(QV::CSong* pSong) : m_pSong(pSong) {}
    int DoModal();
    QV::CSong* m_pSong;
    QV::CStaffArrangement* m_pArrangement = nullptr;
    bool m_bAllStaves = false;
    static std::function<int(CSelectPartRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The settings of one staff (its sound, clef and names); OK keeps what was set.
class COneStaffSetupRequest {
public:
    explicit COneStaffSetupRequest(QV::CTrack* pTrack) : m_pTrack(pTrack) {}
    int DoModal();
    QV::CTrack* m_pTrack;
    static std::function<int(COneStaffSetupRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The part to delete.
class CDeletePartRequest {
public:
    explicit CDeletePartRequest(QV::CSong* pSong) : m_pSong(pSong) {}
    int DoModal();
    QV::CSong* m_pSong;
    QV::CStaffArrangement* m_pArrangement = nullptr;
    static std::function<int(CDeletePartRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// A region typed in: the first and last staff and the zero-based first and last measure,
// or (m_bLocations) the exact locations; the song's whole range when the view has no region.
class CSelectRangeRequest {
public:
    int DoModal();
    QV::CSong* m_pSong = nullptr;
    QV::CTrack* m_pFirstTrack = nullptr;
    QV::CTrack* m_pLastTrack = nullptr;
    int m_nFirstMeasure = 0;
    int m_nLastMeasure = 0;
    bool m_bLocations = false;
    QV::CLocation m_from;
    QV::CLocation m_to;
    static std::function<int(CSelectRangeRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The staves to transcribe again and the options of the run (the arrangement's staves from
// the first to the last track proposed).
class CReTranscribeRequest {
public:
    CReTranscribeRequest(QV::CStaffArrangement* pArrangement, QV::CTrack* pFirst, QV::CTrack* pLast)
        : m_pArrangement(pArrangement), m_pFirst(pFirst), m_pLast(pLast) {}
    int DoModal();
    QV::CStaffArrangement* m_pArrangement;
    QV::CTrack* m_pFirst;
    QV::CTrack* m_pLast;
    std::vector<QV::CTrack*> m_tracks;
    QV::CTranscriptionOptions* m_pOptions = nullptr;
    static std::function<int(CReTranscribeRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// A source and a destination staff and a range, under a title.
class CCopyObjectForRangeRequest {
public:
    explicit CCopyObjectForRangeRequest(const char* pszTitle) : m_strTitle(pszTitle) {}
    int DoModal();
    std::string m_strTitle;
    QV::CTrack* m_pSource = nullptr;
    QV::CTrack* m_pDestination = nullptr;
    QV::CLocation m_from;
    QV::CLocation m_to;
    static std::function<int(CCopyObjectForRangeRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The settings of several staves, starting on one.
class CAllStavesSetupRequest {
public:
    explicit CAllStavesSetupRequest(QV::CTrack* pTrack) : m_pTrack(pTrack) {}
    int DoModal();
    QV::CTrack* m_pTrack;
    static std::function<int(CAllStavesSetupRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The view commands that are whole dialogs or wizards of the dialogs' library: it lists
// them (before the first view is made) and every score view answers them, running the
// command on itself. Without an enable test a command is enabled while the song does not
// play.
struct CViewDialogCommand {
    UINT nID = 0;
    std::function<void(CQLView& view)> run;
    std::function<bool(CQLView& view)> enable;
};
std::vector<CViewDialogCommand>& ViewDialogCommands();
