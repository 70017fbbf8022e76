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

class CQLView;

namespace QV {
class CScore;
} // namespace QV

// The transposition wizard for the song and the view: the actual pitches (m_nMode 1) or
// the instrument key (0). The wizard makes its own undo step.
class CTransposeRequest {
public:
    CTransposeRequest(QV::CSong* pSong, CQLView* pView, int nMode)
        : m_pSong(pSong), m_pView(pView), m_nMode(nMode) {}
    int DoModal();
    QV::CSong* m_pSong;
    CQLView* m_pView;
    int m_nMode;
    static std::function<int(CTransposeRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The types of objects shown or hidden in the part; the dialog applies its own changes.
// Answers IDOK, IDCANCEL or ID 35045 (transcribe chord names next).
class CHideTypesRequest {
public:
    CHideTypesRequest(QV::CStaffArrangement* pArrangement, CQLView* pView)
        : m_pArrangement(pArrangement), m_pView(pView) {}
    int DoModal();
    QV::CStaffArrangement* m_pArrangement;
    CQLView* m_pView;
    static std::function<int(CHideTypesRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The music font's size (tenths of a point), the horizontal spacing percent and the staff
// and system spacing of the parts it lists. Answers IDOK, IDCANCEL or 42941 (OK, then the
// text fonts).
class CFontSizeAndSpacingRequest {
public:
    int DoModal();
    QV::CSong* m_pSong = nullptr;
    QV::CStaffArrangement* m_pArrangement = nullptr;
    std::string m_strFace;
    int m_nFontSize = 0;
    int m_nSpacingPercent = 100;
    int m_nStaffSpacing = 0;
    int m_nSystemSpacing = 0;
    int m_nMaxStaffSpacing = 0;
    int m_nMaxSystemSpacing = 0;
    // Whether text fonts of their own size keep their proportion to the new size.
    bool m_bScaleTextFonts = true;
    // The parts the answer applies to (the current one when the dialog lists none).
    std::vector<QV::CStaffArrangement*> m_parts;
    static std::function<int(CFontSizeAndSpacingRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The text fonts of the part; the dialog applies its own changes.
class CTextFontsRequest {
public:
    CTextFontsRequest(CQLView* pView, QV::CScore* pScore, QV::CSong* pSong)
        : m_pView(pView), m_pScore(pScore), m_pSong(pSong) {}
    int DoModal();
    CQLView* m_pView;
    QV::CScore* m_pScore;
    QV::CSong* m_pSong;
    static std::function<int(CTextFontsRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The zero-based first and last measure viewed and printed.
class CViewMeasureRangeRequest {
public:
    explicit CViewMeasureRangeRequest(QV::CScore* pScore) : m_pScore(pScore) {}
    int DoModal();
    QV::CScore* m_pScore;
    int m_nFirst = 0;
    int m_nLast = 0;
    static std::function<int(CViewMeasureRangeRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The tracks shown as easy-notes staves and the key kind written for them.
class CEasyNotesRequest {
public:
    CEasyNotesRequest(QV::CSong* pSong, QV::CStaffArrangement* pArrangement)
        : m_pSong(pSong), m_pArrangement(pArrangement) {}
    int DoModal();
    QV::CSong* m_pSong;
    QV::CStaffArrangement* m_pArrangement;
    std::vector<QV::CTrack*> m_tracks;
    int m_nKeyKind = 0;
    static std::function<int(CEasyNotesRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// Which notes are too short (under the ticks) or too soft (under the velocity) to hear.
class CRemoveInaudibleNotesRequest {
public:
    int DoModal();
    BOOL m_bRemoveShort = TRUE;
    BOOL m_bRemoveSoft = TRUE;
    int m_nTicks = 30;
    int m_nVelocity = 20;
    static std::function<int(CRemoveInaudibleNotesRequest&)> s_hook;
    static bool IsAvailable() { return static_cast<bool>(s_hook); }
};

// The note filter's tracks, range, kind (1 top melody, 2 accompaniment, 3 upper voice,
// 4 lower voice) and value, preset from the view.
class CNoteFilterRequest {
public:
    int DoModal();
    QV::CSong* m_pSong = nullptr;
    QV::CTrack* m_pFirstTrack = nullptr;
    QV::CTrack* m_pLastTrack = nullptr;
    QV::CLocation m_start;
    QV::CLocation m_end;
    int m_nKind = 0;
    int m_nValue = 99;
    static std::function<int(CNoteFilterRequest&)> s_hook;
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
    // The menu text as the view's state makes it (none: the menu's own).
    std::function<std::string(CQLView& view)> text;
    // Whether the item is checked (none: never).
    std::function<bool(CQLView& view)> check;
};
std::vector<CViewDialogCommand>& ViewDialogCommands();
