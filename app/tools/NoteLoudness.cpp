// The note tool's loudness: statistics over the selected notes' velocities (average, highest,
// lowest, the crescendo of the line through the chords' loudest notes and the contrast
// around it) and the edits that raise or lower the average, shape a crescendo or
// diminuendo, widen or narrow the contrast, set every note to the average, or keep the
// average for new notes. A repeated edit on the same selection starts again from the
// velocities stored when it began, so repetitions do not add up rounding.

#include "app/tools/NoteTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/view/QLView.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/UiTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>

namespace {

// Rounds halves away from zero.
int RoundHalfAway(double v) {
    // Adding 0.5 and flooring alone would turn -2.5 into -2 but 2.5 into 3; working on the
    // magnitude gives -3 and 3.
    return static_cast<int>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

int ClampVelocity(int v) {
    // A velocity of 0 is a note-off: notes stay at 1 or above.
    return std::clamp(v, 1, 127);
}

} // namespace

// Identifies a note by track, time, pitch and voice instead of by its address, so a stored
// velocity can be found again from the note's content. Without a track or conductor the time is 0,
// which puts such notes into one group.
CNoteTool::LoudnessNote CNoteTool::LoudnessKeyOf(QV::CNoteHead* pNote) const {
    QV::CTrack* pTrack = pNote->GetStaffContext();
    const int nTime = pTrack == nullptr || pTrack->GetConductor() == nullptr
                          ? 0
                          : pTrack->GetConductor()->GetAbsoluteTicks(pNote->GetLocation());
    return LoudnessNote{pTrack, nTime, pNote->GetPitch(), pNote->GetVoice()};
}

// Measures the selection and, with bStore, also keeps the result in m_loudness as the starting
// point for repeated edits. Callers that only want to look pass FALSE, so that the stored start is
// not overwritten. An empty selection returns FALSE with a count of 0 and leaves m_loudness alone.
BOOL CNoteTool::ComputeLoudnessStatistics(BOOL bStore, LoudnessStatistics* pStats) {
    LoudnessStatistics s;
    struct Entry {
        LoudnessNote key;
        int nVelocity;
    };
    std::vector<Entry> entries;
    for (QV::CNoteHead* pNote : GetSelectedNoteHeads())
        entries.push_back(Entry{LoudnessKeyOf(pNote), pNote->GetVelocity()});
    s.nCount = static_cast<int>(entries.size());
    if (entries.empty()) {
        if (pStats != nullptr)
            *pStats = s;
        return FALSE;
    }
    // In time order, the louder first at one time.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
        return x.key.nTime != y.key.nTime ? x.key.nTime < y.key.nTime : x.nVelocity > y.nVelocity;
    });
    s.nHighest = 0;
    s.nLowest = 127;
    std::vector<std::pair<int, int>> groups; // time, the loudest velocity there
    for (const Entry& e : entries) {
        s.nHighest = std::max(s.nHighest, e.nVelocity);
        s.nLowest = std::min(s.nLowest, e.nVelocity);
        // The sort puts the loudest note of a chord first, so the first entry at a new time stands
        // for the whole chord. The chord's other notes still count for the highest and lowest
        // values, but not for the average, the line or the contrast.
        if (groups.empty() || groups.back().first != e.key.nTime)
            groups.emplace_back(e.key.nTime, e.nVelocity);
    }
    const int g = static_cast<int>(groups.size());
    int nSum = 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [t, v] : groups) {
        nSum += v;
        sx += t;
        sy += v;
        sxx += static_cast<double>(t) * t;
        sxy += static_cast<double>(t) * v;
    }
    // Each time weighs the same, however many notes it has: a chord of 80 and 40 followed by a
    // single 60 gives (80 + 60 + 1) / 2 = 70. Half the divisor is added to round to the nearest
    // whole number.
    s.nAverage = (nSum + g / 2) / g;
    const double denominator = g * sxx - sx * sx;
    // Least-squares line through time and loudest velocity, velocity = a + b * time. A single time
    // has no slope, so b is 0 and a becomes the plain mean.
    s.b = g > 1 && denominator != 0 ? (g * sxy - sx * sy) / denominator : 0.0;
    s.a = (sy - s.b * sx) / g;
    s.nFirstTime = groups.front().first;
    s.nLastTime = groups.back().first;
    // Rounded the same way either side of zero: an exact diminuendo of 30 is -30.
    s.nCrescendo = RoundHalfAway(s.b * (s.nLastTime - s.nFirstTime));
    // The line passes through any two points exactly and would show no deviation, so half their
    // difference is taken: 60 and 80 give 10. From three times on it is the mean distance from the
    // line: 60, 90, 60 at equal steps has a level line at 70, distances 10, 20 and 10, and a
    // contrast of 13.
    if (g == 2) {
        s.nContrast = std::abs(groups[0].second - groups[1].second) / 2;
    } else if (g >= 3) {
        double deviation = 0;
        for (const auto& [t, v] : groups)
            deviation += std::fabs(v - (s.a + s.b * t));
        s.nContrast = (static_cast<int>(deviation) + g / 2) / g;
    }
    s.nGroups = g;
    if (bStore) {
        s.base.clear();
        // Notes with equal keys share one entry, and the last one written stays.
        for (const Entry& e : entries)
            s.base[e.key] = e.nVelocity;
        m_loudness = s;
    }
    if (pStats != nullptr)
        *pStats = s;
    return TRUE;
}

void CNoteTool::ShowLoudnessInfo() {
    CMainFrame* pFrame = GetMainFrame();
    CCustomStatusBar* pBar = pFrame == nullptr ? nullptr : pFrame->GetStatusBar();
    if (pBar == nullptr)
        return;
    LoudnessStatistics s;
    if (!ComputeLoudnessStatistics(FALSE, &s)) {
        pBar->ClearStatusText();
        return;
    }
    char text[160];
    std::snprintf(text, sizeof text,
                  "Loudness Avg: %i (Hi/Lo: %i/%i)  Cresc: %i  Contrast: %i  for %i notes",
                  s.nAverage, s.nHighest, s.nLowest, s.nCrescendo, s.nContrast, s.nCount);
    pBar->ShowHeldText(text);
}

void CNoteTool::ShowSelectedNotesInfo() {
    if (m_nTipMode == 1) {
        ShowLoudnessInfo();
        return;
    }
    // Timing is shown in mode 2, and also in other modes unless the piano roll mode is 3; then the
    // status text is cleared.
    if (m_nTipMode == 2 || GetPianoRollMode() != 3) {
        ShowTimingInfo();
        return;
    }
    CMainFrame* pFrame = GetMainFrame();
    if (CCustomStatusBar* pBar = pFrame == nullptr ? nullptr : pFrame->GetStatusBar())
        pBar->ClearStatusText();
}

void CNoteTool::RefreshStatusInfo(int nMode) {
    if (IsPlaying())
        return;
    // The mode has to be set first, as ShowSelectedNotesInfo chooses its text by it.
    m_nTipMode = nMode;
    ShowSelectedNotesInfo();
    if (CQLView* pView = GetActiveView())
        pView->InvalidateScore(FALSE);
}

BOOL CNoteTool::IsNewLoudnessStep(int nKind) const {
    QV::CSong* pSong = GetSong();
    CUndoManager* pUndo = pSong == nullptr ? nullptr : pSong->GetUndoManager();
    CUndoTransaction* pLast = pUndo == nullptr ? nullptr : pUndo->GetLastTransaction();
    // An edit repeats the one before when the last undo transaction carries the merge key of the
    // same kind. Anything else, including an empty history, is a new step, and the caller then
    // stores fresh base velocities.
    return pLast == nullptr || pLast->GetKindId() != MakeUndoMergeKey(nKind) ? TRUE : FALSE;
}

int CNoteTool::BaseVelocity(QV::CNoteHead* pNote) const {
    const auto it = m_loudness.base.find(LoudnessKeyOf(pNote));
    // A note that was not in the selection when the base was stored starts from its present
    // velocity.
    return it != m_loudness.base.end() ? it->second : pNote->GetVelocity();
}

void CNoteTool::ShapeCrescendo(int nDirection) {
    if (IsNewLoudnessStep(kEditCrescendo))
        ComputeLoudnessStatistics(TRUE, nullptr);
    LoudnessStatistics now;
    if (!ComputeLoudnessStatistics(FALSE, &now))
        return;
    // The change is counted from the stored start, not from the last step. With a stored crescendo
    // of 10, the first step up gives 10 + 2 - 10 = 2; the next finds 12 and gives 12 + 2 - 10 = 4,
    // applied again to the stored velocities.
    const int d = now.nCrescendo + 2 * nDirection - m_loudness.nCrescendo;
    const int nFirst = m_loudness.nFirstTime;
    const int nSpan = m_loudness.nLastTime - m_loudness.nFirstTime;
    ApplyToSelectedNotes(
        [&](QV::CNoteHead* pNote, int) {
            const int nTime = LoudnessKeyOf(pNote).nTime;
            // The change grows evenly from 0 at the first time to d at the last: with d = 4, a
            // note halfway gets 2. When all notes fall at one time there is no span to divide by,
            // and nothing changes.
            const int nStep =
                nSpan == 0 ? 0 : RoundHalfAway(static_cast<double>(d) * (nTime - nFirst) / nSpan);
            pNote->SetVelocity(ClampVelocity(BaseVelocity(pNote) + nStep));
            return TRUE;
        },
        kEditCrescendo, "Change Velocity Cresc", d);
    ShowLoudnessInfo();
}

void CNoteTool::ApplyContrast(int nTarget, BOOL bIncrease) {
    const LoudnessStatistics& s = m_loudness;
    ApplyToSelectedNotes(
        [&](QV::CNoteHead* pNote, int) {
            const int nBase = BaseVelocity(pNote);
            int v = nBase;
            if (s.nGroups == 2) {
                if (bIncrease)
                    v = nBase < s.nAverage ? nBase - 1 : nBase + 1;
                else
                    v = nBase < s.nAverage ? nBase + 1 : nBase > s.nAverage ? nBase - 1 : nBase;
            } else if (s.nContrast > 0) {
                // With no contrast to scale the notes stay as they are.
                const double factor = static_cast<double>(nTarget) / s.nContrast - 1.0;
                const double line = s.a + s.b * LoudnessKeyOf(pNote).nTime;
                v = nBase + RoundHalfAway((nBase - line) * factor);
            }
            pNote->SetVelocity(ClampVelocity(v));
            return TRUE;
        },
        kEditContrast, "Change Loudness Contrast", nTarget);
}

void CNoteTool::ChangeContrast(BOOL bIncrease) {
    if (IsNewLoudnessStep(kEditContrast))
        ComputeLoudnessStatistics(TRUE, nullptr);
    LoudnessStatistics now;
    if (!ComputeLoudnessStatistics(FALSE, &now) || now.nGroups < 2)
        return;
    int nTarget = bIncrease ? now.nContrast + 1 : std::max(0, now.nContrast - 1);
    // Rounding and the velocity limits can swallow a small change, so the target moves on by one
    // until the measured contrast differs, for five tries at most. Each try starts from the stored
    // velocities, so tries do not pile up. With two stored times the target plays no part, and one
    // try is enough.
    for (int nTry = 0; nTry < 5; ++nTry) {
        ApplyContrast(nTarget, bIncrease);
        LoudnessStatistics after;
        ComputeLoudnessStatistics(FALSE, &after);
        if (after.nContrast != now.nContrast || m_loudness.nGroups == 2)
            break;
        nTarget = bIncrease ? nTarget + 1 : std::max(0, nTarget - 1);
    }
    ShowLoudnessInfo();
}

void CNoteTool::SetLoudnessToAverage() {
    LoudnessStatistics s;
    if (!ComputeLoudnessStatistics(TRUE, &s))
        return;
    ApplyToSelectedNotes(
        [&s](QV::CNoteHead* pNote, int) {
            pNote->SetVelocity(ClampVelocity(s.nAverage));
            return TRUE;
        },
        kEditLoudness, "Set Loudness to Avg", 0);
    ShowLoudnessInfo();
}

std::function<int(CNoteVelocityRequest&)> CNoteVelocityRequest::s_hook;

int CNoteVelocityRequest::DoModal() {
    // Without a hook the request counts as cancelled, and SetConstantVelocity then changes
    // nothing.
    return s_hook ? s_hook(*this) : IDCANCEL;
}

void CNoteTool::SetConstantVelocity() {
    LoudnessStatistics s;
    if (IsPlaying() || !ComputeLoudnessStatistics(FALSE, &s))
        return;
    CNoteVelocityRequest request;
    request.m_nVelocity = ClampVelocity(s.nAverage);
    if (request.DoModal() != IDOK)
        return;
    // The answer is limited again, since the dialog can return any number: 0 becomes 1 and 200
    // becomes 127.
    const int nVelocity = ClampVelocity(request.m_nVelocity);
    ApplyToSelectedNotes(
        [nVelocity](QV::CNoteHead* pNote, int) {
            pNote->SetVelocity(nVelocity);
            return TRUE;
        },
        kEditLoudness | kEditNeverContinues, "Set Note Velocity", 0);
    ShowLoudnessInfo();
}

void CNoteTool::SaveLoudnessForNewNotes() {
    LoudnessStatistics s;
    QV::CSong* pSong = GetSong();
    CQLView* pView = GetActiveView();
    if (pSong == nullptr || pView == nullptr || !ComputeLoudnessStatistics(FALSE, &s))
        return;
    // The song's file keeps the velocity: a change of it is a step of its own, and the
    // velocity already in effect makes none.
    const int nVelocity = ClampVelocity(s.nAverage);
    // The comparison stands first, so that an unchanged velocity never opens a command.
    if (nVelocity == pSong->GetNoteEntryVelocity() ||
        !pView->BeginCommand("Save Loudness for New Notes", 0, FALSE, TRUE))
        return;
    // The song's state is saved before the new velocity is set, so that undo has the old one to
    // return to.
    if (CUndoManager* pUndo = pSong->GetRecordingManager())
        pSong->SaveUndoState(pUndo);
    pSong->SetNoteEntryVelocity(nVelocity);
    pView->GetScore()->UpdateNotation(-1, TRUE, 0);
}
