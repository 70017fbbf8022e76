/*
 * Two ways of giving a song its keys end in the same place, the measures of its tracks. One adds
 * up note lengths per pitch class, scores the sums against major and harmonic minor scales and
 * turns the winning tonic into a signature. The other walks the conductor's key events in stream
 * order, fills the measures between them and deletes each event once its key is placed. Scoring
 * works on plain arrays of twelve weights, so it needs no song.
 */
#include "engine/transcribe/TranscribeKeys.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EVNTKYSG.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <vector>

namespace QV {

namespace {

// Indexed by the tonic's pitch class. The scale mask is indexed by the interval above the
// tonic. Kind 3 stands for no accidentals.
constexpr int kMajorScaleMask[12] = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};
// The harmonic minor scale: the natural minor with its raised seventh, the leading tone.
constexpr int kHarmonicMinorScaleMask[12] = {1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1};
// Read together with the kind table below, this gives each pitch class one spelling. Pitch class 6
// has six accidentals of the same kind as F major's single one, so it is G flat, not F sharp.
constexpr int kKeyAccidentalCount[12] = {0, 5, 2, 3, 4, 1, 6, 1, 4, 3, 2, 5};
constexpr int kKeyAccidentalKind[12] = {3, 4, 1, 4, 1, 4, 4, 1, 4, 1, 4, 1};
constexpr int kNoAccidentalsKind = 3;

// A given pOnly is returned as it is, even if it is a conductor: bWithConductor filters only the
// walk over the list.
std::vector<CTrack*> TracksOf(CTrackList* pTrackList, CTrack* pOnly, bool bWithConductor) {
    std::vector<CTrack*> tracks;
    if (pOnly != nullptr) {
        tracks.push_back(pOnly);
        return tracks;
    }
    POSITION pos = nullptr;
    for (CTrack* p = pTrackList->GetFirstTrack(pos); p != nullptr;
         p = pTrackList->GetNextTrack(pos)) {
        if (bWithConductor || !p->IsConductor()) {
            tracks.push_back(p);
        }
    }
    return tracks;
}

// A key with no accidentals is one key whatever kind the file gave it.
KEYSIG Canonical(const KEYSIG& key) {
    return key.m_nAccidentals == 0 ? KEYSIG(0, ACC_NONE) : key;
}

// Sets the key on an existing measure. A written key also gives the measure the sounding
// key it stands for, so that the sounding key never stays behind.
void PlaceKey(CUndoManager* pUndo, CTrackMeasure* pMeasure, const KEYSIG& key, bool bWritten) {
    if (!bWritten) {
        pMeasure->SetKey(pUndo, key.m_nAccidentals, key.m_nKind, true);
        return;
    }
    // The key passed in is the written one, so the sounding key is derived from it through the
    // track's transposition. Without a track or a transposition the two are equal.
    KEYSIG sounding = key;
    if (CTrack* pTrack = pMeasure->GetTrack();
        pTrack != nullptr && pTrack->GetTransposition() != 0) {
        sounding.Transpose(pTrack->GetTransposition());
    }
    pMeasure->SetKey(pUndo, sounding.m_nAccidentals, sounding.m_nKind, true);
    pMeasure->SetKey(pUndo, key.m_nAccidentals, key.m_nKind, false);
}

} // namespace

namespace {

long long ScaleWeight(const long long weights[12], const int (&mask)[12], int nTonic) {
    long long score = 0;
    for (int p = 0; p < 12; ++p) {
        // Adding 12 keeps the index from going negative: for p = 2 and tonic 9 it is 5, the fourth
        // of the scale.
        if (mask[(p - nTonic + 12) % 12] != 0) {
            score += weights[p];
        }
    }
    return score;
}

} // namespace

int FindMajorKeyTonic(const long long weights[12]) {
    int nBest = 0;
    // Starting below zero lets tonic 0 win when all the weights are zero, so a song without notes
    // comes out as C major.
    long long best = -1;
    for (int r = 0; r < 12; ++r) {
        const long long score = ScaleWeight(weights, kMajorScaleMask, r);
        if (score > best) {
            best = score;
            nBest = r;
        }
    }
    return nBest;
}

int FindKeySignatureTonic(const long long weights[12]) {
    int nBest = FindMajorKeyTonic(weights);
    long long best = ScaleWeight(weights, kMajorScaleMask, nBest);
    for (int r = 0; r < 12; ++r) {
        const long long score = ScaleWeight(weights, kHarmonicMinorScaleMask, r);
        // Both masks hold seven tones, so the sums compare fairly. Equal weights on A, B, C, D, E
        // and G sharp score at most 5 in a major scale but 6 in A harmonic minor.
        if (score > best) {
            best = score;
            // The relative major lies three semitones up: A minor, 9, gives 12 % 12 = 0, C major.
            nBest = (r + 3) % 12;
        }
    }
    return nBest;
}

// The tonic indexes the tables unchecked, so it must lie in 0 to 11.
void GetMajorKeySignature(int nTonic, int& nAccidentals, int& nKind) {
    nAccidentals = kKeyAccidentalCount[nTonic];
    nKind =
        kKeyAccidentalKind[nTonic] == kNoAccidentalsKind ? ACC_NONE : kKeyAccidentalKind[nTonic];
}

void DetectKeySignature(CUndoManager* pUndo, CTrackList* pTrackList, CTrack* pOnly, bool bKeyFlag) {
    long long weights[12] = {};
    for (CTrack* pTrack : TracksOf(pTrackList, pOnly, false)) {
        for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
            const CTrackMeasure* pMeasure = pTrack->GetMeasure(i, nullptr, false);
            if (pMeasure == nullptr) {
                continue;
            }
            for (const CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
                 s = s->GetLater()) {
                for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr;
                     n = n->GetNextNote()) {
                    const int nPitch = n->GetPitch();
                    // A negative pitch would give a negative remainder and index outside the
                    // weights.
                    if (nPitch >= 0) {
                        weights[nPitch % 12] += n->GetAsDurevadOffset(false);
                    }
                }
            }
        }
    }
    int nAccidentals = 0;
    int nKind = ACC_NONE;
    GetMajorKeySignature(FindKeySignatureTonic(weights), nAccidentals, nKind);
    for (CTrack* pTrack : TracksOf(pTrackList, pOnly, true)) {
        pTrack->SetKeySignatureInAllMeasures(pUndo, nAccidentals, nKind, bKeyFlag, true);
    }
}

void ApplyKeySignatureEvents(CTrackList* pTrackList) {
    CSong* pSong = pTrackList->GetSong();
    CConductor* pConductor = pTrackList->GetConductor();
    if (pConductor == nullptr) {
        return;
    }
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    const CStaffArrangement* pArrangement =
        pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
    // Unless the arrangement is at concert pitch, the events' keys are taken as written keys.
    // Without a song or an arrangement they are sounding keys.
    const bool bWritten = pArrangement != nullptr && !pArrangement->IsConcertPitch();
    const std::vector<CTrack*> tracks = TracksOf(pTrackList, nullptr, true);

    KEYSIG previous(0, ACC_NONE);
    int nFirstToFill = 0;
    CEvent* pNext = nullptr;
    for (CEvent* p = pConductor->GetEventStream()->GetFirst(); p != nullptr; p = pNext) {
        // The next event is fetched first because this one may be deleted at the end of the pass.
        pNext = p->GetNext();
        if (!p->IsKindOf(RUNTIME_CLASS(CEventKeySig))) {
            continue;
        }
        const KEYSIG key = Canonical(static_cast<CEventKeySig*>(p)->GetKey());
        CLocation at;
        pConductor->TicksToLocation(p->GetTime(), at);
        const int m = at.m_nMeasure;
        for (CTrack* pTrack : tracks) {
            // A later event in the same measure replaces the earlier one's key there.
            for (int i = std::min(nFirstToFill, m); i <= m; ++i) {
                // With events in measures 0 and 4, the second pass gives measures 1 to 3 the
                // previous key and measure 4 the new one. A further event in measure 4 starts at
                // min(5, 4) = 4 and rewrites that measure alone.
                if (CTrackMeasure* pMeasure = pTrack->GetMeasure(i, nullptr, false)) {
                    PlaceKey(pUndo, pMeasure, i == m ? key : previous, bWritten);
                    pMeasure->SetKeyFlag(pUndo, 1);
                }
            }
        }
        previous = key;
        nFirstToFill = m + 1;
        p->Delete(pUndo);
    }
    // The last key runs on to each track's end. If there were no key events, this loop starts at
    // measure 0 and writes no accidentals throughout.
    for (CTrack* pTrack : tracks) {
        for (int i = nFirstToFill; i < pTrack->GetMeasureCount(); ++i) {
            if (CTrackMeasure* pMeasure = pTrack->GetMeasure(i, nullptr, false)) {
                PlaceKey(pUndo, pMeasure, previous, bWritten);
                pMeasure->SetKeyFlag(pUndo, 1);
            }
        }
    }
}

} // namespace QV
