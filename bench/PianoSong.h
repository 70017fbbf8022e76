// A generated two-staff piano song for the engraving and layout benchmarks: the right hand
// in eighths with a syncopated quarter and a run of sixteenths, the left hand in quarters
// and a half with two-note chords in the bass clef, in every measure; a brace joins the
// two staves.
#pragma once

#include "Undo/src/Undo.h"
#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/ENDYNMRK.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/tracks/Track.h"

#include <memory>

namespace bench {

// One note of a hand: where it starts in the measure, how long it sounds, its pitch.
struct HandNote {
    int nStart;
    int nLength;
    int nPitch;
};

// The right hand in eighths with a syncopated quarter and a run of sixteenths, the left
// hand in quarters and a half; chords of two notes on the left's downbeats.
constexpr HandNote kRightHand[] = {
    {0, 240, 72},    {240, 240, 74},  {480, 240, 76},  {720, 480, 77},  {1200, 120, 79},
    {1320, 120, 77}, {1440, 120, 76}, {1560, 120, 74}, {1680, 240, 72},
};
constexpr HandNote kLeftHand[] = {
    {0, 480, 48}, {0, 480, 55}, {480, 480, 52}, {960, 960, 43}, {960, 960, 50},
};

struct PianoSong {
    // A bracket record of any kind but the square bracket's is a brace.
    static constexpr int kBrace = 0;

    explicit PianoSong(int nMeasures) : nMeasures(nMeasures) {
        song = std::make_unique<QV::CSong>(nullptr, nullptr, nullptr, &undo, 0, true);
        QV::CConductor* pConductor = song->GetConductor();
        pConductor->AppendMeasures(nullptr, nMeasures, nullptr);
        QV::CTrack* pRight = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        QV::CTrack* pLeft = song->GetTrackList()->AddTrack(nullptr, true, pRight, false);
        Fill(pRight, kRightHand);
        Fill(pLeft, kLeftHand);
        pLeft->SetClefRange(nullptr, 0, nMeasures - 1, QV::CLEF_BASS);
        song->SyncStaffArrangements(nullptr);
        QV::CEngraveBracketList::AddBracket(pConductor, nullptr, pRight, pLeft, kBrace);
        tracks[0] = pRight;
        tracks[1] = pLeft;
    }

    template <size_t N> void Fill(QV::CTrack* pTrack, const HandNote (&notes)[N]) {
        QV::CConductor* pConductor = song->GetConductor();
        pTrack->GetMeasure(nMeasures - 1, nullptr, true);
        for (int m = 0; m < nMeasures; ++m) {
            QV::CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
            for (const HandNote& n : notes) {
                const int nAttack = pConductor->GetAbsoluteTicks(QV::CLocation(m, n.nStart));
                QV::CLocation release;
                pConductor->TicksToLocation(nAttack + n.nLength, release);
                pMeasure->FindOrCreateSlice(QV::TIMEVALUE(n.nStart), nullptr, true, false)
                    ->AddNewNote(nullptr, release, 0, n.nPitch, nAttack, 96, nAttack + n.nLength,
                                 64);
            }
        }
    }

    // Marks and texts on every measure of the right hand: two verses of lyrics on its first
    // three notes, a dynamic at the downbeat, an accent and a staccato.
    void AddMarks() {
        QV::CTrack* pRight = tracks[0];
        const char* syllables[][2] = {{"la--", "lo"}, {"la", "li"}, {"lu", "le"}};
        for (int m = 0; m < nMeasures; ++m) {
            for (int i = 0; i < 3; ++i) {
                QV::CEngraveLyric* p =
                    pRight->GetOrCreateEngraveLyric(m, QV::TIMEVALUE(kRightHand[i].nStart),
                                                    nullptr, true);
                p->SetVerseText(nullptr, 0, syllables[i][0]);
                p->SetVerseText(nullptr, 1, syllables[i][1]);
            }
            QV::CEngraveDynamicMark::FindOrCreate(pRight, m, QV::TIMEVALUE(0), nullptr, true)
                ->m_nDynamic = 4 + m % 5;
            pRight->GetEngraveArticulation(m, QV::TIMEVALUE(0), 0, nullptr, true)
                ->AddArticulation(nullptr, 4, 0);
            pRight->GetEngraveArticulation(m, QV::TIMEVALUE(240), 0, nullptr, true)
                ->AddArticulation(nullptr, 0, 0);
        }
    }

    int nMeasures;
    CUndoManager undo;
    std::unique_ptr<QV::CSong> song;
    QV::CTrack* tracks[2] = {};
};

} // namespace bench
