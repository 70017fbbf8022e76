#include "engine/song/services/NotationServices.h"

#include "engine/song/Song.h"
#include "platform/core/Archive.h"

#include <algorithm>

namespace QV {

IMPLEMENT_DYNAMIC(CNotation, CObject)
IMPLEMENT_DYNAMIC(COrnament, CNotation)
IMPLEMENT_DYNAMIC(CChord, CNotation)
IMPLEMENT_DYNAMIC(CNoteHead, CNotation)

void COrnament::GetPerformanceRange(int& nStart, int& nEnd) const {
    nStart = m_nPerformanceStart;
    nEnd = m_nPerformanceEnd;
}

int CChord::GetTieDirection(bool) const {
    return m_nTieDirection;
}

CNotationPtr::CNotationPtr(CSong* pSong, CScore* pScore) : m_pScore(pScore) {
    if (pSong != nullptr) {
        pSong->RegisterLocator(this);
    }
}

CNotationPtr::~CNotationPtr() noexcept(false) {
    if (m_pSong != nullptr) {
        m_pSong->UnregisterLocator(this);
    }
}

CScore::CScore(CSong* pSong) : m_pSong(pSong) {}

CScore::~CScore() {
    PauseRepagination();
}

void CScore::PauseRepagination() {
    if (m_worker.Joinable()) {
        m_worker.Join();
    }
}

void CScore::SetViewWindows(void* pFirst, void* pSecond) {
    m_pViewWindows[0] = pFirst;
    m_pViewWindows[1] = pSecond;
}

void RepaginateThreadProc(CRepaginateParams* pParams) {
    // Whatever happens, the starting thread is released.
    struct StartedGuard {
        CScore* pScore;
        ~StartedGuard() {
            if (pScore != nullptr) {
                pScore->m_startedEvent.Set();
            }
        }
    } guard{pParams != nullptr ? pParams->pScore : nullptr};
    if (pParams == nullptr) {
        return;
    }
    if (pParams->pScore != nullptr) {
        pParams->pScore->m_nPageCount = std::max(pParams->pScore->m_nPageCount, 1);
    }
    delete pParams;
}

IMPLEMENT_SERIAL(CChordNameDisplayOptions, CObject, 513 | VERSIONABLE_SCHEMA)

CChordNameDisplayOptions&
CChordNameDisplayOptions::operator=(const CChordNameDisplayOptions& other) {
    std::copy(std::begin(other.m_nChoice), std::end(other.m_nChoice), m_nChoice);
    return *this;
}

bool CChordNameDisplayOptions::operator==(const CChordNameDisplayOptions& other) const {
    return std::equal(std::begin(m_nChoice), std::end(m_nChoice), std::begin(other.m_nChoice));
}

void CChordNameDisplayOptions::Serialize(CArchive& ar) {
    for (int& v : m_nChoice) {
        if (ar.IsStoring()) {
            ar << static_cast<WORD>(v);
        } else {
            WORD w = 0;
            ar >> w;
            v = w;
        }
    }
}

IMPLEMENT_SERIAL(CSongFontManager, CObject, 513 | VERSIONABLE_SCHEMA)

std::string MakeFontDescription(const std::string& face, int nValue1, int nValue2, int nValue3) {
    return face + ',' + std::to_string(nValue1) + ',' + std::to_string(nValue2) + ',' +
           std::to_string(nValue3);
}

void CSongFontManager::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(m_bDefaultFonts ? 1 : 0);
    } else {
        BYTE b = 0;
        ar >> b;
        m_bDefaultFonts = b != 0;
    }
}

bool CSongFontManager::GetFontDescription(int nIndex, std::string& description) const {
    if (nIndex < 1 || nIndex >= static_cast<int>(m_fonts.size())) {
        return false;
    }
    description = m_fonts[static_cast<size_t>(nIndex)];
    return true;
}

int CSongFontManager::FindOrAddFont(CUndoManager*, const std::string& description, bool bAdd) {
    for (size_t i = 1; i < m_fonts.size(); ++i) {
        if (m_fonts[i] == description) {
            return static_cast<int>(i);
        }
    }
    if (!bAdd) {
        return 0;
    }
    if (m_fonts.empty()) {
        m_fonts.emplace_back();
    }
    m_fonts.push_back(description);
    return static_cast<int>(m_fonts.size()) - 1;
}

} // namespace QV
