// A simple song for the engraving passes: one track in 4/4 and G major with quarters and
// eighths, an empty measure and a two-voice passage, engraved by the song's engraving run
// into a score, and the populated measures described as text.
#pragma once

#include "SongBytes.h"

#include "engine/layout/Engrsong.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"

#include <memory>
#include <string>

namespace QV::test {

class SimpleSongFixture : public SongFixture {
public:
    SimpleSongFixture() {
        for (int m = 0; m < 4; ++m) {
            track->GetMeasure(m, nullptr, true)->SetKey(nullptr, 1, ACC_SHARP, true);
        }
        score = std::make_unique<CScore>(song.get());
        score->SetPageSize(3000, 4000);
    }
    ~SimpleSongFixture() override { score.reset(); }

    CTrackMeasure* TM(int m) const { return track->GetMeasure(m, nullptr, false); }

    // A note at (measure, ticks) of nLength ticks in the voice, performed as written.
    CEngraveNote* Note(int m, int nTicks, int nPitch, int nLength, int nVoice = 0) {
        const int nAttack = conductor->GetAbsoluteTicks(CLocation(m, nTicks));
        CLocation release;
        conductor->TicksToLocation(nAttack + nLength, release);
        return TM(m)
            ->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, true, false)
            ->AddNewNote(nullptr, release, nVoice, nPitch, nAttack, 100, nAttack + nLength, 64);
    }

    // Measure 0: G A quarters, B C eighths, D quarter. Measure 1 is empty. Measure 2 in two
    // voices: D half, C B quarters above; G quarter, a silent quarter, F-sharp half below.
    // Measure 3: G A eighths, a silent dotted quarter... then B half.
    void WriteSong() {
        Note(0, 0, 67, 480);
        Note(0, 480, 69, 480);
        Note(0, 960, 71, 240);
        Note(0, 1200, 72, 240);
        Note(0, 1440, 74, 480);
        TM(2)->GetFirstZone()->SplitIntoTwoVoices(nullptr, false);
        Note(2, 0, 74, 960, 1);
        Note(2, 960, 72, 480, 1);
        Note(2, 1440, 71, 480, 1);
        Note(2, 0, 67, 480, 2);
        Note(2, 960, 66, 960, 2);
        Note(3, 0, 67, 240);
        Note(3, 240, 69, 240);
        Note(3, 960, 71, 960);
    }

    BOOL Engrave() {
        int nRelayout = -1;
        return EngraveSong(nullptr, FALSE, score.get(), song.get(), conductor, nullptr, nullptr,
                           &nRelayout, 0, 3, nullptr);
    }

    CMeasure* StaffMeasure(int m) const { return score->GetStaffMeasure(track, m); }

    // The measure's row of chord cells and signatures: "meter 4/4" for a time signature,
    // then per cell its ticks and each chord by voice as "v<voice>" with the pitches of its
    // heads ("rest" for a rest, "whole rest" for a whole-measure rest), its kind and span,
    // and "~" after a head tied from the one before.
    static std::string Describe(const CMeasure* pMeasure) {
        std::string text;
        for (CCell* p = pMeasure->GetFirstCell(CMeasure::kStaffRow); p != nullptr;
             p = p->m_pNextInRow) {
            if (!text.empty()) {
                text += " | ";
            }
            if (p->IsKindOf(RUNTIME_CLASS(CMeter))) {
                const METER meter = static_cast<CMeter*>(p)->GetMeter();
                text += "meter " + std::to_string(meter.GetNumerator()) + "/" +
                        std::to_string(meter.m_denominator);
                continue;
            }
            if (!p->IsChordCell()) {
                text += p->GetTypeName();
                continue;
            }
            text += std::to_string(p->GetTime().GetTicks()) + ":";
            CChord* chords[3] = {nullptr, nullptr, nullptr};
            static_cast<CChordCell*>(p)->GetChordsByVoice(&chords[0], &chords[1], &chords[2], TRUE);
            for (const CChord* c : chords) {
                if (c == nullptr) {
                    continue;
                }
                text += " v" + std::to_string(c->GetVoice()) + " ";
                if (c->IsRest()) {
                    text +=
                        static_cast<const CRest*>(c)->m_bWholeMeasure != 0 ? "whole rest" : "rest";
                } else {
                    std::string heads;
                    for (const CNoteHead* h : c->GetNoteHeads()) {
                        heads += (heads.empty() ? "" : ",") + std::to_string(h->GetPitch()) +
                                 (h->GetIncomingTie() != nullptr ? "~" : "");
                    }
                    text += heads + " k" + std::to_string(c->m_nKind);
                }
                text += " span " + std::to_string(c->GetSpan());
            }
        }
        return text;
    }

    std::unique_ptr<CScore> score;
};

} // namespace QV::test
