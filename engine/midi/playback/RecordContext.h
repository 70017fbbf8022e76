// The MIDI input ring: live input goes from the MIDI-input thread to the user-interface
// thread through a fixed ring. One producer writes the entry at the write position and
// the write position; one consumer the read position; the count is changed by both,
// atomically, so a full or empty ring is never misjudged. No lock is taken and the
// producer never waits.
//
// The ring holds several seconds of dense playing while the window is busy. Its last
// entries are kept for releases (note-offs, and note-ons of velocity 0), so a release
// finds room where other messages are refused; a release that finds even those taken is
// kept as a held note, released at the end of the take (TakeHeldRelease).
#pragma once

#include "platform/core/Types.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace QV {

class CTempoContext;
class CTrack;

class CRecordContext {
public:
    // About eight seconds of input at a thousand messages a second.
    static constexpr int kCapacity = 8192;
    // Entries only releases may take: one for every key of every channel.
    static constexpr int kReleaseReserve = 16 * 128;
    static constexpr UINT kShortData = 0x3C3; // MIM_DATA

    // dwFlag of a tempo entry (dwMessage holds microseconds per quarter note).
    static constexpr DWORD kTempoFlag = 1;

    // A system-exclusive entry holds its bytes in pData (dwExtra bytes), a heap block that
    // the entry owns: the ring frees the blocks of entries nobody took.
    struct Entry {
        DWORD dwTime = 0;
        DWORD dwMessage = 0;
        DWORD dwExtra = 0;
        DWORD dwFlag = 0;
        BYTE* pData = nullptr;
    };

    // The conductor may be null (no tick conversion then).
    explicit CRecordContext(CTrack* pConductor);
    CRecordContext(const CRecordContext&) = delete;
    CRecordContext& operator=(const CRecordContext&) = delete;
    ~CRecordContext();

    // Producer: FALSE for another kind than MIM_DATA, a real-time status, or a full ring
    // (which sets the overflow flag; a release is then kept as a held note).
    BOOL Put(UINT nKind, DWORD dwMessage, DWORD dwTime);
    BOOL PutValue(DWORD dwValue, DWORD dwExtra, DWORD dwTime);
    // Producer: a system-exclusive message of nLength bytes; the ring takes the block (a
    // full ring frees it).
    BOOL PutSysEx(std::unique_ptr<BYTE[]> pData, DWORD nLength, DWORD dwTime);
    // Producer: a tempo in microseconds per quarter note.
    BOOL PutTempo(DWORD dwTempo, DWORD dwTime);
    // Consumer: FALSE when empty. The system-exclusive block of the entry, if any, is
    // freed.
    BOOL Take(DWORD& dwTime, DWORD& dwMessage, DWORD& dwExtra, DWORD& dwFlag);
    // Consumer: FALSE when empty. The caller owns the entry's block from then on.
    BOOL TakeEntry(Entry& entry);
    // Consumer, at the end of the take: the note-off (0x80 | channel, key, 0) of a note
    // whose release found the ring full, one at a time; FALSE when none is left.
    BOOL TakeHeldRelease(DWORD& dwMessage);

    // The song tick of a time: the tempo context's tick for (time - 2 x latency lead).
    int TickOfTime(DWORD dwTime);
    CTempoContext* GetTempoContext() const { return m_pTempo.get(); }

    void SetTimeOffset(DWORD dwOffset) { m_dwTimeOffset = dwOffset; }
    void SetLatencyLead(int nMs) { m_nLatencyLead = nMs; }
    BOOL HasOverflowed() const { return m_bOverflow.load(); }
    int GetCount() const { return m_nCount.load(); }

    // Whether the status and data bytes release a note.
    static bool IsRelease(DWORD dwMessage);

private:
    BOOL PutEntry(const Entry& entry, int nLimit);

    std::unique_ptr<CTempoContext> m_pTempo;
    DWORD m_dwTimeOffset = 0;
    std::atomic<BOOL> m_bOverflow{FALSE};
    std::atomic<int> m_nCount{0};
    std::unique_ptr<Entry[]> m_pBuffer;
    Entry* m_pWrite = nullptr;
    Entry* m_pRead = nullptr;
    int m_nLatencyLead = 0;
    // The held notes whose release was lost, one bit per key of each channel.
    std::atomic<std::uint64_t> m_heldReleases[16][2] = {};
};

} // namespace QV
