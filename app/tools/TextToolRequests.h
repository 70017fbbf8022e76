// What the text tools ask of their dialogs: each request answers through its hook, which
// the dialogs' library installs (or a test), filling the request's fields and giving IDOK
// or IDCANCEL; without a hook a request answers Cancel and nothing changes.
#pragma once

#include "engine/song/fonts/Font.h"
#include "platform/core/Types.h"

#include <functional>
#include <string>

namespace QV {
class CMidiDevice;
class CMidiDeviceConfig;
class CSong;
class CSongFontManager;
class CStaffArrangement;
class CTrack;
} // namespace QV

// A music-font symbol: the symbol shown first, whether all symbols are shown at first
// (else the symbol's category); the answer is the symbol chosen.
class CSymbolRequest {
public:
    int DoModal();
    int m_nSymbol = 37;
    BOOL m_bStartWithAll = TRUE;
    static std::function<int(CSymbolRequest&)> s_hook;
};

// The font of one text object: the description is edited; on OK m_bUseTypeFont tells
// that the choice is the part's own font of the type (the object's font is then reset).
class CObjectFontRequest {
public:
    int DoModal();
    QV::CSongFontManager* m_pFonts = nullptr;
    QV::CStaffArrangement* m_pArrangement = nullptr;
    QV::CFontDescription m_description;
    int m_nSlot = 0;
    std::string m_strTitle;
    BOOL m_bUseTypeFont = FALSE;
    static std::function<int(CObjectFontRequest&)> s_hook;
};

// Ordinary text mixed with music symbols ("\NNN"), of the editor (mode 1) or of the
// object (mode 2).
class CMixedTextRequest {
public:
    int DoModal();
    std::string m_strText;
    int m_nMode = 2;
    QV::CSong* m_pSong = nullptr;
    static std::function<int(CMixedTextRequest&)> s_hook;
};

// The text of one chord name.
class CChordNameTextRequest {
public:
    int DoModal();
    std::string m_strText;
    QV::CSong* m_pSong = nullptr;
    static std::function<int(CChordNameTextRequest&)> s_hook;
};

// The sound of an instrument sound change: bank value, program (0 to 127) and the text
// shown in the score.
class CSoundChangeRequest {
public:
    int DoModal();
    int m_nBank = 0;
    int m_nProgram = 0;
    std::string m_strText;
    QV::CSong* m_pSong = nullptr;
    QV::CTrack* m_pTrack = nullptr;
    QV::CMidiDevice* m_pDevice = nullptr;
    QV::CMidiDeviceConfig* m_pConfig = nullptr;
    static std::function<int(CSoundChangeRequest&)> s_hook;
};
