#include "engine/transcribe/Transcrb.h"

#include "engine/song/music/Notedefs.h"
#include "engine/engrave/Ennote.h"
#include "engine/song/Song.h"
#include "engine/song/Track.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"

#include <algorithm>
#include <climits>

namespace QV {

namespace {

// How strong a tick of the measure is: 0 at the measure start, 1 at a group start, then
// one level more for each finer division of the group; smaller is stronger.
int StrengthLevel(const METER& meter, int unit, int ticks) {
    if (ticks == 0) {
        return 0;
    }
    int start = 0;
    for (int i = 0; i < 4 && meter.m_groups[i] != 0; ++i) {
        const int count = meter.m_groups[i];
        const int length = count * unit;
        if (ticks < start + length) {
            const int offset = ticks - start;
            if (offset == 0) {
                return 1;
            }
            int level = 2;
            // Halves of the group while its count of units stays whole.
            int part = count;
            while (part % 2 == 0) {
                part /= 2;
                if (offset % (part * unit) == 0) {
                    return level;
                }
                ++level;
            }
            if (part > 1) {
                if (offset % unit == 0) {
                    return level;
                }
                ++level;
            }
            // Halved note values below the unit.
            for (int v = unit; v % 2 == 0;) {
                v /= 2;
                if (offset % v == 0) {
                    return level;
                }
                ++level;
            }
            return level;
        }
        start += length;
    }
    return INT_MAX;
}

} // namespace

int FindStrongestPosition(const METER& meter, int a, int b) {
    const int length = meter.GetLengthTicks();
    b = std::min(b, length - 1);
    const int unit = meter.GetBeatUnitTicks();
    if (a >= b || unit <= 0) {
        return a;
    }
    int best = a;
    int bestLevel = INT_MAX;
    for (int t = std::max(a + 1, 0); t < b; ++t) {
        const int level = StrengthLevel(meter, unit, t);
        if (level < bestLevel) {
            best = t;
            bestLevel = level;
        }
    }
    return best;
}

bool TranscribeTrack(CTranscriptionOptions*, CTranscriptionAbort pAbort, CTrack* pTrack) {
    if (pAbort != nullptr && pAbort()) {
        return false;
    }
    CConductor* pConductor = pTrack->GetConductor();
    CSong* pSong = pTrack->GetSong();
    if (pConductor == nullptr || pTrack->IsConductor()) {
        return true;
    }
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    int nSounding[128] = {};
    bool bAny = false;
    for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (!p->IsNoteOn()) {
            continue;
        }
        auto* pOn = static_cast<CEventNoteOn*>(p);
        const int nPitch = pOn->GetPitch();
        if (pOn->GetEngraveNote() != nullptr || pOn->GetNoteOff() == nullptr || nPitch < 0 ||
            nPitch > 127) {
            continue;
        }
        // Written on the grid of 128th notes (15 ticks), at least one long.
        const auto onGrid = [](int nTicks) { return (nTicks + 7) / 15 * 15; };
        const int nAttack = onGrid(pOn->GetTime());
        const int nRelease = std::max(onGrid(pOn->GetReleaseTime()), nAttack + 15);
        if (nAttack < nSounding[nPitch]) {
            continue;
        }
        nSounding[nPitch] = nRelease;
        CLocation at;
        pConductor->TicksToLocation(nAttack, at);
        CLocation release;
        pConductor->TicksToLocation(nRelease, release);
        CTrackMeasureSlice* pSlice = pTrack->GetSlice(at, pUndo, true, false);
        if (pSlice->FindNote(nPitch, 3) != nullptr) {
            continue;
        }
        new CEngraveNote(pUndo, pSlice, release, pOn, 0);
        bAny = true;
    }
    if (bAny) {
        for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
            if (CTrackMeasure* pMeasure = pTrack->GetMeasure(i, pUndo, false)) {
                pMeasure->RebuildVoices(pUndo, g_tvZero, pMeasure->GetLength());
                pMeasure->SetModified();
            }
        }
    }
    pTrack->SetTranscribed(true);
    return true;
}

} // namespace QV
