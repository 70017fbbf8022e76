// The note tool's timing edits: the written (as-durevad) and the played (as-performed)
// attack, duration and place of the selected notes, moved separately or together as the
// piano roll's mode says, snapped one to the other, and shown in the status bar.

#include "app/tools/NoteTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/services/ShellHelpers.h"
#include "engine/engrave/Ennote.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/song/Song.h"
#include "engine/song/SongOptions.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Utility.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <cstdio>

namespace {

// The piano roll's mode as the frame last told it: 0 edit as-durevad, 1 edit as-performed,
// 2 edit both, 3 piano roll hidden.
int g_nPianoRollMode = 3;

// One family of timing edits with its command kind and undo label for each edit target. Targets 2
// and 3 share the last entry, because both move the written and the played timing.
struct FamilyKinds {
    int target0, target1, target23;
    const char *label0, *label1, *label23;
};

constexpr FamilyKinds kAttack{314, 307, 317, "Move as-durevad attack", "Move as-performed attack",
                              "Move as-durevad and as-performed attack"};
constexpr FamilyKinds kDuration{315, 308, 318, "Change as-durevad duration",
                                "Change as-performed duration",
                                "Change as-durevad and as-performed duration"};
constexpr FamilyKinds kShift{316, 311, 319, "Shift attack and release, as-durevad only",
                             "Shift attack and release, as-performed only",
                             "Shift attack and release, as-durevad and as-performed"};

} // namespace

// A mode outside 0 to 3 is brought to the nearer end, so the comparisons with 0, 1 and 3 elsewhere
// cover every stored value.
void CNoteTool::SetPianoRollMode(int nMode) {
    g_nPianoRollMode = std::clamp(nMode, 0, 3);
}

int CNoteTool::GetPianoRollMode() {
    return g_nPianoRollMode;
}

// With the piano roll shown, its mode is the target. With it hidden, one selected note whose
// played timing was edited is enough to make the whole edit written-only (0), which leaves the
// played times of all the selected notes out of it. Without such a note the answer is 3, both
// timings.
int CNoteTool::GetTimingEditTarget() const {
    if (g_nPianoRollMode == 3) {
        for (QV::CNoteHead* p : GetSelectedNoteHeads()) {
            if (p->IsPerformedEdited())
                return 0;
        }
    }
    return g_nPianoRollMode;
}

// Turns the roll's mode into the edit mode given to ChangeDuration and ShiftAttack: 0 stays 0,
// hidden (3) becomes 1, and modes 1 and 2 become 2. MoveTiming also reads it to decide which notes
// have their played attack snapped.
int CNoteTool::GetPerformedEditMode() {
    return g_nPianoRollMode == 0 ? 0 : g_nPianoRollMode == 3 ? 1 : 2;
}

int CNoteTool::TimingGridOfDuration(int nShortest) {
    int nIndex = 0, nDots = 0, nTuplet = 0;
    QV::DurationToNoteValue(std::min(nShortest, 1920), nIndex, nDots, nTuplet);
    // An nIndex of 2 gives 480 >> 3 = 60 ticks, 3 gives 30 and 4 gives 15, the floor for higher
    // ones. An nIndex of 0 or 1 gives 120.
    return nIndex > 1 ? std::max(15, 480 >> (nIndex + 1)) : 120;
}

// Collects the written times (n...) and the played ones (p...) in absolute ticks, so that they can
// be subtracted from each other. The written release is the end of the whole tie chain, not of
// this head alone. Without a track or conductor the written times keep their defaults.
CNoteTool::NoteTimes CNoteTool::GetNoteTimes(QV::CNoteHead* pNote) {
    NoteTimes t;
    QV::CTrack* pTrack = pNote->GetStaffContext();
    QV::CConductor* pConductor = pTrack == nullptr ? nullptr : pTrack->GetConductor();
    if (pConductor != nullptr) {
        t.nAttack = pConductor->GetAbsoluteTicks(pNote->GetLocation());
        t.nRelease = pConductor->GetAbsoluteTicks(pNote->GetTieChainEndLocation());
    }
    t.pAttack = pNote->GetAttackTime();
    t.pRelease = pNote->GetReleaseTime();
    return t;
}

// Family 0 moves the attack, 1 the duration and any other value both ends. The target and one
// common grid are settled before the first note changes; ApplyToSelectedNotes then runs the lambda
// on the notes, and the status bar is filled last so that it shows the new times.
void CNoteTool::MoveTiming(int nFamily, int nStep) {
    const std::vector<QV::CNoteHead*> notes = GetSelectedNoteHeads();
    if (notes.empty())
        return;
    const int nTarget = GetTimingEditTarget();
    const int nMode = GetPerformedEditMode();
    int nShortest = 1920;
    for (QV::CNoteHead* p : notes) {
        int nOwn = 0, nBefore = 0, nAfter = 0;
        p->GetTiedDuration(TRUE, &nOwn, &nBefore, &nAfter);
        // The tied parts before and after count too: a head of 480 ticks tied to another of 480
        // counts as 960. The shortest such length sets the grid for all the notes, so a long note
        // in the selection moves as finely as a short one.
        nShortest = std::min(nShortest, nOwn + nBefore + nAfter);
    }
    const int nGrid = TimingGridOfDuration(nShortest);
    const FamilyKinds& k = nFamily == 0 ? kAttack : nFamily == 1 ? kDuration : kShift;
    const int nKind = nTarget == 0 ? k.target0 : nTarget == 1 ? k.target1 : k.target23;
    const char* pszLabel = nTarget == 0 ? k.label0 : nTarget == 1 ? k.label1 : k.label23;
    ApplyToSelectedNotes(
        [&](QV::CNoteHead* pNote, int d) -> BOOL {
            const NoteTimes t = GetNoteTimes(pNote);
            QV::CTrack* pTrack = pNote->GetStaffContext();
            QV::CConductor* pConductor = pTrack->GetConductor();
            // The next (previous) grid point or attack or release of the note's voice.
            auto gridFrom = [&](int nTicks, int* pNew) {
                QV::CLocation from;
                pConductor->TicksToLocation(nTicks, from);
                QV::CLocation to;
                if (!pTrack->AdvanceLocToNextOrPrevAttackOrRelease(
                        from, pNote->GetPitch(), pNote->GetVoice(), nGrid, d >= 0, to))
                    return false;
                *pNew = pConductor->GetAbsoluteTicks(to);
                return true;
            };
            // Edit mode 2 snaps every note's played attack, mode 1 just those whose played timing
            // is still unedited, so that a hand-made performance is kept. A written-only edit
            // passes FALSE to ShiftAttack whatever this says.
            const BOOL bSnap = nMode == 2 || (nMode == 1 && !pNote->IsPerformedEdited());
            int nNew = 0;
            // Played times move by exactly d ticks, with no grid. An attack may not reach the
            // release, nor a release the attack: with attack 470, release 480 and d 15, 485 < 480
            // fails, and the note stays as it is while TRUE is still returned.
            if (nTarget == 1) {
                if (nFamily == 0)
                    return t.pAttack + d < t.pRelease ? pNote->SetAsPerformedAttack(t.pAttack + d)
                                                      : TRUE;
                if (nFamily == 1)
                    return t.pRelease + d > t.pAttack ? pNote->SetAsPerformedRelease(t.pRelease + d)
                                                      : TRUE;
                return pNote->SetAsPerformedAttack(t.pAttack + d) &&
                               pNote->SetAsPerformedRelease(t.pRelease + d)
                           ? TRUE
                           : FALSE;
            }
            const int nEditMode = nTarget == 0 ? 0 : nMode;
            // For the written timing only the sign of d matters, as gridFrom searches forward or
            // back from the release. An attack at 960 and a new release at 1560 give a duration of
            // 600 ticks. With no further point in that direction the note is left alone.
            if (nFamily == 1) {
                if (!gridFrom(t.nRelease, &nNew))
                    return TRUE;
                return pNote->ChangeDuration(nNew - t.nAttack, nEditMode, TRUE);
            }
            if (!gridFrom(t.nAttack, &nNew))
                return TRUE;
            // The attack's move in ticks goes to the release as well for a shift (family 2), which
            // keeps the length. For family 0 the release part is 0.
            const int dn = nNew - t.nAttack;
            return pNote->ShiftAttack(dn, nFamily == 2 ? dn : 0, nEditMode,
                                      nTarget == 0 ? FALSE : bSnap, TRUE, TRUE);
        },
        nKind, pszLabel, nStep);
    ShowTimingInfo();
}

// Sets the played times back onto the written ones, for the attack, the release or both. The
// release also gets the song's adjustment for the note's written length, so it can differ from the
// written end: a written end of 1440 with an adjustment of -20 gives 1420.
void CNoteTool::SnapTiming(BOOL bAttack, BOOL bRelease) {
    QV::CSong* pSong = GetSong();
    const QV::CNoteDurationAdjustmentTable* pAdjust =
        pSong == nullptr ? nullptr : pSong->GetDurationAdjustments();
    const int nKind = bAttack && bRelease ? 4409 : bAttack ? 4416 : 4417;
    const char* pszLabel = bAttack && bRelease ? "Snap attack and release"
                           : bAttack           ? "Snap Attack"
                                               : "Snap Release";
    ApplyToSelectedNotes(
        [&](QV::CNoteHead* pNote, int) -> BOOL {
            const NoteTimes t = GetNoteTimes(pNote);
            const int nAdjust = pAdjust != nullptr ? pAdjust->GetAdjustment(t.nRelease - t.nAttack) : 0;
            if (bAttack && bRelease) {
                return pNote->SetAsPerformedRelease(t.nRelease + nAdjust) &&
                               pNote->SetAsPerformedAttack(t.nAttack)
                           ? TRUE
                           : FALSE;
            }
            if (bAttack) {
                // A played release at or before the written attack would leave the note without
                // length once the attack moves there, so the release first goes 15 ticks past that
                // attack.
                if (t.pRelease <= t.nAttack && !pNote->SetAsPerformedRelease(t.nAttack + 15))
                    return FALSE;
                return pNote->SetAsPerformedAttack(t.nAttack);
            }
            // The check uses the written release before adjustment. A note played wholly after its
            // written end is skipped and still returns TRUE.
            return t.nRelease > t.pAttack ? pNote->SetAsPerformedRelease(t.nRelease + nAdjust)
                                          : TRUE;
        },
        nKind, pszLabel, 0);
    ShowTimingInfo();
}

void CNoteTool::ShowTimingInfo() {
    CMainFrame* pFrame = GetMainFrame();
    CCustomStatusBar* pBar = pFrame == nullptr ? nullptr : pFrame->GetStatusBar();
    const std::vector<QV::CNoteHead*> notes = GetSelectedNoteHeads();
    if (pBar == nullptr || notes.empty())
        return;
    char text[200];
    if (notes.size() == 1) {
        QV::CNoteHead* p = notes.front();
        const NoteTimes t = GetNoteTimes(p);
        QV::CTrack* pTrack = p->GetStaffContext();
        QV::METER meter;
        pTrack->GetConductor()->GetMeter(meter, p->GetLocation().m_nMeasure);
        std::string attack;
        std::string release;
        FormatMeasureBeatTick(attack, p->GetLocation(), meter);
        const QV::CLocation end = p->GetTieChainEndLocation();
        // A tie chain may end in a later measure with another meter, so the release is formatted
        // with the meter of its own measure.
        QV::METER endMeter;
        pTrack->GetConductor()->GetMeter(endMeter, end.m_nMeasure);
        FormatMeasureBeatTick(release, end, endMeter);
        // The signed numbers are played minus written: an attack written at 960 and played at 970
        // shows +10. The duration is the played one.
        std::snprintf(text, sizeof text, "Attack: %s (%+i)  Duration: %i  Release: %s (%+i)",
                      attack.c_str(), t.pAttack - t.nAttack, t.pRelease - t.pAttack,
                      release.c_str(), t.pRelease - t.nRelease);
    } else {
        // For several notes the bar shows averages. The sums are kept in long long, and the
        // integer division drops the fraction toward zero: offsets adding up to -5 over 2 notes
        // show -2.
        long long a = 0, d = 0, r = 0;
        for (QV::CNoteHead* p : notes) {
            const NoteTimes t = GetNoteTimes(p);
            a += t.pAttack - t.nAttack;
            d += t.pRelease - t.pAttack;
            r += t.pRelease - t.nRelease;
        }
        const long long n = static_cast<long long>(notes.size());
        std::snprintf(text, sizeof text,
                      "Offset Attack: %+i  Duration: %i  Offset Release: %+i  for %i notes",
                      static_cast<int>(a / n), static_cast<int>(d / n), static_cast<int>(r / n),
                      static_cast<int>(n));
    }
    pBar->ShowHeldText(text);
}
