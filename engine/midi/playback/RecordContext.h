// The MIDI input ring: live input goes from the MIDI-input thread to the user-interface
// thread through a fixed ring of 200 entries. One producer writes the entry at the write
// position and the write position; one consumer the read position; the count is changed
// by both, atomically, so a full or empty ring is never misjudged. No lock is taken and
// the producer never waits.
#pragma once

#include "platform/core/Types.h"

#include <atomic>
#include <memory>

namespace QV {

class CTempoContext;
class CTrack;

class CRecordContext {
public:
    static constexpr int kCapacity = 200;
    static constexpr UINT kShortData = 0x3C3; // MIM_DATA

    struct Entry {
        DWORD dwTime = 0;
        DWORD dwMessage = 0;
        DWORD dwExtra = 0;
        DWORD dwFlag = 0;
    };

    // The conductor may be null (no tick conversion then).
    explicit CRecordContext(CTrack* pConductor);
    CRecordContext(const CRecordContext&) = delete;
    CRecordContext& operator=(const CRecordContext&) = delete;
    ~CRecordContext();

    // Producer: FALSE for another kind than MIM_DATA, a real-time status, or a full ring
    // (which sets the overflow flag).
    BOOL Put(UINT nKind, DWORD dwMessage, DWORD dwTime);
    BOOL PutValue(DWORD dwValue, DWORD dwExtra, DWORD dwTime);
    // Consumer: FALSE when empty.
    BOOL Take(DWORD& dwTime, DWORD& dwMessage, DWORD& dwExtra, DWORD& dwFlag);

    // The song tick of a time: the tempo context's tick for (time - 2 x latency lead).
    int TickOfTime(DWORD dwTime);
    CTempoContext* GetTempoContext() const { return m_pTempo.get(); }

    void SetTimeOffset(DWORD dwOffset) { m_dwTimeOffset = dwOffset; }
    void SetLatencyLead(int nMs) { m_nLatencyLead = nMs; }
    BOOL HasOverflowed() const { return m_bOverflow.load(); }
    int GetCount() const { return m_nCount.load(); }

private:
    BOOL PutEntry(DWORD dwTime, DWORD dwMessage, DWORD dwExtra);

    std::unique_ptr<CTempoContext> m_pTempo;
    DWORD m_dwTimeOffset = 0;
    std::atomic<BOOL> m_bOverflow{FALSE};
    std::atomic<int> m_nCount{0};
    std::unique_ptr<Entry[]> m_pBuffer;
    Entry* m_pWrite = nullptr;
    Entry* m_pRead = nullptr;
    int m_nLatencyLead = 0;
};

} // namespace QV
