/*
 * Carries recorded MIDI input through a fixed ring from one producer to one consumer. The Put
 * methods wrap their input and go through PutEntry, which applies a fill limit, shifts the time
 * and publishes the entry through m_nCount; Take and TakeEntry read from the other end. A release
 * that finds no slot becomes a bit in m_heldReleases, which TakeHeldRelease turns back into a
 * note-off.
 */
#include "engine/midi/playback/RecordContext.h"

#include "engine/song/midifile/TMPOCNTX.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <bit>

namespace QV {

CRecordContext::CRecordContext(CTrack* pConductor) : m_pBuffer(new Entry[kCapacity]) {
    m_pWrite = m_pBuffer.get();
    m_pRead = m_pBuffer.get();
    if (pConductor != nullptr && pConductor->GetEventStream() != nullptr) {
        m_pTempo = std::make_unique<CTempoContext>(pConductor);
    }
}

CRecordContext::~CRecordContext() {
    Entry entry;
    // Emptying the ring this way is a consumer's work, so the producer must have stopped by now.
    while (TakeEntry(entry)) {
        delete[] entry.pData;
    }
}

bool CRecordContext::IsRelease(DWORD dwMessage) {
    const DWORD dwCommand = dwMessage & 0xF0;
    return dwCommand == 0x80 || (dwCommand == 0x90 && ((dwMessage >> 16) & 0x7F) == 0);
}

BOOL CRecordContext::PutEntry(const Entry& entry, int nLimit) {
    // Releases may fill all 8192 entries, other messages only 8192 - 2048 = 6144. The acquire load
    // pairs with the consumer's fetch_sub, so a slot counted as free has already been read.
    if (m_nCount.load(std::memory_order_acquire) >= nLimit) {
        m_bOverflow.store(TRUE);
        return FALSE;
    }
    *m_pWrite = entry;
    m_pWrite->dwTime = m_dwTimeOffset + entry.dwTime;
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
    if (!IsRelease(dwMessage)) {
        return PutEntry(Entry{dwTime, dwMessage, 0, 0, nullptr}, kCapacity - kReleaseReserve);
    }
    if (PutEntry(Entry{dwTime, dwMessage, 0, 0, nullptr}, kCapacity)) {
        return TRUE;
    }
    const int nKey = static_cast<int>((dwMessage >> 8) & 0x7F);
    // Key 100 sets bit 36 of the channel's second word; a repeated release of the same key still
    // leaves one bit.
    m_heldReleases[dwMessage & 0x0F][nKey >> 6].fetch_or(std::uint64_t{1} << (nKey & 63));
    return FALSE;
}

BOOL CRecordContext::PutValue(DWORD dwValue, DWORD dwExtra, DWORD dwTime) {
    return PutEntry(Entry{dwTime, dwValue, dwExtra, 0, nullptr}, kCapacity - kReleaseReserve);
}

BOOL CRecordContext::PutSysEx(std::unique_ptr<BYTE[]> pData, DWORD nLength, DWORD dwTime) {
    if (pData == nullptr || nLength == 0) {
        return FALSE;
    }
    if (!PutEntry(Entry{dwTime, 0, nLength, 0, pData.get()}, kCapacity - kReleaseReserve)) {
        return FALSE;
    }
    pData.release(); // the ring's entry owns it now
    return TRUE;
}

BOOL CRecordContext::PutTempo(DWORD dwTempo, DWORD dwTime) {
    return PutEntry(Entry{dwTime, dwTempo, 0, kTempoFlag, nullptr}, kCapacity - kReleaseReserve);
}

BOOL CRecordContext::TakeHeldRelease(DWORD& dwMessage) {
    for (DWORD nChannel = 0; nChannel < 16; ++nChannel) {
        for (DWORD nHalf = 0; nHalf < 2; ++nHalf) {
            std::atomic<std::uint64_t>& bits = m_heldReleases[nChannel][nHalf];
            std::uint64_t v = bits.load();
            while (v != 0) {
                const std::uint64_t lowest = v & (~v + 1);
                // A failed exchange reloads v with the current bits, so the loop picks the lowest
                // bit afresh and keeps those the producer has just set.
                if (bits.compare_exchange_weak(v, v & ~lowest)) {
                    const DWORD nKey = nHalf * 64 + static_cast<DWORD>(std::countr_zero(lowest));
                    dwMessage = 0x80 | nChannel | (nKey << 8);
                    return TRUE;
                }
            }
        }
    }
    return FALSE;
}

BOOL CRecordContext::Take(DWORD& dwTime, DWORD& dwMessage, DWORD& dwExtra, DWORD& dwFlag) {
    Entry entry;
    if (!TakeEntry(entry)) {
        return FALSE;
    }
    delete[] entry.pData;
    dwTime = entry.dwTime;
    dwMessage = entry.dwMessage;
    dwExtra = entry.dwExtra;
    dwFlag = entry.dwFlag;
    return TRUE;
}

BOOL CRecordContext::TakeEntry(Entry& entry) {
    if (m_nCount.load(std::memory_order_acquire) == 0) {
        return FALSE;
    }
    entry = *m_pRead;
    m_pRead->pData = nullptr;
    if (++m_pRead == m_pBuffer.get() + kCapacity) {
        m_pRead = m_pBuffer.get();
    }
    // The count is lowered last because this hands the slot back to the producer, which may
    // overwrite it at once.
    m_nCount.fetch_sub(1, std::memory_order_acq_rel);
    return TRUE;
}

int CRecordContext::TickOfTime(DWORD dwTime) {
    QV_ASSERT(m_pTempo != nullptr);
    // The cast comes before the subtraction, so a time below twice the lead goes negative instead
    // of wrapping; 1000 ms with a lead of 10 gives 980.
    return m_pTempo->MillisecondsToTicks(static_cast<int>(dwTime) - 2 * m_nLatencyLead);
}

} // namespace QV
