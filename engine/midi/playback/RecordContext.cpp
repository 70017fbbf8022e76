#include "engine/midi/playback/RecordContext.h"

#include "engine/song/midifile/TMPOCNTX.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

namespace QV {

CRecordContext::CRecordContext(CTrack* pConductor) : m_pBuffer(new Entry[kCapacity]) {
    m_pWrite = m_pBuffer.get();
    m_pRead = m_pBuffer.get();
    if (pConductor != nullptr && pConductor->GetEventStream() != nullptr) {
        m_pTempo = std::make_unique<CTempoContext>(pConductor);
    }
}

CRecordContext::~CRecordContext() = default;

BOOL CRecordContext::PutEntry(DWORD dwTime, DWORD dwMessage, DWORD dwExtra) {
    if (m_nCount.load(std::memory_order_acquire) >= kCapacity) {
        m_bOverflow.store(TRUE);
        return FALSE;
    }
    *m_pWrite = Entry{m_dwTimeOffset + dwTime, dwMessage, dwExtra, 0};
    if (++m_pWrite == m_pBuffer.get() + kCapacity) {
        m_pWrite = m_pBuffer.get();
    }
    m_nCount.fetch_add(1, std::memory_order_acq_rel);
    return TRUE;
}

BOOL CRecordContext::Put(UINT nKind, DWORD dwMessage, DWORD dwTime) {
    if (nKind != kShortData || (dwMessage & 0xFF) >= 0xF8) {
        return FALSE;
    }
    return PutEntry(dwTime, dwMessage, 0);
}

BOOL CRecordContext::PutValue(DWORD dwValue, DWORD dwExtra, DWORD dwTime) {
    return PutEntry(dwTime, dwValue, dwExtra);
}

BOOL CRecordContext::Take(DWORD& dwTime, DWORD& dwMessage, DWORD& dwExtra, DWORD& dwFlag) {
    if (m_nCount.load(std::memory_order_acquire) == 0) {
        return FALSE;
    }
    const Entry entry = *m_pRead;
    dwTime = entry.dwTime;
    dwMessage = entry.dwMessage;
    dwExtra = entry.dwExtra;
    dwFlag = entry.dwFlag;
    if (++m_pRead == m_pBuffer.get() + kCapacity) {
        m_pRead = m_pBuffer.get();
    }
    m_nCount.fetch_sub(1, std::memory_order_acq_rel);
    return TRUE;
}

int CRecordContext::TickOfTime(DWORD dwTime) {
    QV_ASSERT(m_pTempo != nullptr);
    return m_pTempo->MillisecondsToTicks(static_cast<int>(dwTime) - 2 * m_nLatencyLead);
}

} // namespace QV
