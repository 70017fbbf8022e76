// The identifiers of highlighted notation, and the measure walk's notation step: the
// highlights of the note heads that no note event lights, and the page markers.
#include "engine/midi/playback/PlaybackNotation.h"

#include "engine/engrave/Ennote.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>

namespace QV {

// ---- Identifiers

DWORD_PTR CPlaybackNotationIds::GetNotationId(CNotation* pNotation) {
    if (pNotation == nullptr) {
        // Zero stands for no object: m_nNext starts at 1, so no entry is ever given it.
        return 0;
    }
    std::lock_guard lock(m_mutex);
    // An address seen before keeps its identifier while it is the same kind of object in
    // the same measure (a new layout may give the address to another object).
    if (auto it = m_byObject.find(pNotation); it != m_byObject.end()) {
        const Entry& known = m_entries.at(it->second);
        if (known.pClass == pNotation->GetRuntimeClass() &&
            known.nObjectMeasure == pNotation->GetMeasureNumber()) {
            return it->second;
        }
        // Only the address is freed for a new entry. The old entry stays in m_entries, so a note
        // head's highlight already queued under the old identifier can still be looked up by its
        // key.
        m_byObject.erase(it);
    }
    Entry entry;
    entry.pScore = pNotation->GetScore();
    entry.pObject = pNotation;
    entry.pClass = pNotation->GetRuntimeClass();
    entry.nObjectMeasure = pNotation->GetMeasureNumber();
    // nObjectMeasure stays as the object's own answer, for the comparison at the next lookup; for
    // a note head nMeasure is replaced below by the measure of its location, which is where
    // Resolve looks.
    entry.nMeasure = entry.nObjectMeasure;
    entry.nKind = GetNotationKind(pNotation);
    if (entry.nKind == 1) {
        const auto* pHead = static_cast<const CNoteHead*>(pNotation);
        const CLocation at = pHead->GetLocation();
        entry.nMeasure = at.m_nMeasure;
        entry.time = at.m_offset;
        entry.pTrack = pHead->GetStaffContext();
        entry.nPitch = pHead->GetPitch();
        entry.nVoice = pHead->GetVoice();
    }
    const DWORD_PTR id = m_nNext++;
    m_entries.emplace(id, entry);
    m_byObject.emplace(pNotation, id);
    return id;
}

int CPlaybackNotationIds::GetNotationKind(CNotation* pNotation) {
    // Lyrics and chord names (2 and 3) come with their notation classes.
    return pNotation != nullptr && pNotation->IsKindOf(RUNTIME_CLASS(CNoteHead)) ? 1 : 0;
}

CNotation* CPlaybackNotationIds::Resolve(DWORD_PTR id, CScore* pScore) {
    Entry entry;
    {
        // The entry is copied out so that the lock is released before the score is walked;
        // GetNotationId waits no longer than the map lookup.
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(id);
        if (it == m_entries.end() || pScore == nullptr || it->second.pScore != pScore) {
            return nullptr;
        }
        entry = it->second;
    }
    // The object is looked for among the live objects of its measure's system; its old
    // address is only compared.
    CSystem* pSystem = pScore->FindSystemForMeasure(entry.nMeasure);
    if (pSystem != nullptr) {
        for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
            CMeasure* pMeasure =
                pScore->GetStaffMeasure(pSystem->GetStaff(i)->GetTrack(), entry.nMeasure);
            if (pMeasure == nullptr) {
                continue;
            }
            CDescendentIterator it;
            for (CNotation* p = pMeasure->FindFirstDescendent(&it, entry.pClass, TRUE, FALSE, TRUE);
                 p != nullptr; p = pMeasure->FindNextDescendent(&it)) {
                if (p == entry.pObject) {
                    return p;
                }
            }
        }
    }
    // A note head laid out again is found by its key.
    if (entry.nKind == 1 && entry.pTrack != nullptr) {
        return pScore->FindNoteHead(entry.pTrack, entry.nMeasure, entry.time, entry.nPitch,
                                    entry.nVoice);
    }
    return nullptr;
}

void CPlaybackNotationIds::Forget(CScore* pScore) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.pScore == pScore) {
            // The address may by now belong to a newer identifier, so its mapping goes only if it
            // still points to this entry.
            if (auto known = m_byObject.find(it->second.pObject);
                known != m_byObject.end() && known->second == it->first) {
                m_byObject.erase(known);
            }
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

int CPlaybackNotationIds::GetCount() const {
    std::lock_guard lock(m_mutex);
    // This counts identifiers, not addresses: an address that was given to a second object has two
    // entries.
    return static_cast<int>(m_entries.size());
}

CPlaybackNotationIds& GetPlaybackNotationIds() {
    static CPlaybackNotationIds ids;
    return ids;
}

void InstallPlaybackNotationIds() {
    SetPlaybackNotationHook(&GetPlaybackNotationIds());
}

// ---- The walk's notation step (user-interface thread)

namespace {

// Chords whose note heads the walk lights: the note events light those of kinds 0 and 1,
// and kinds 4 to 7 are not lit.
bool IsWalkHighlightedChord(int nKind) {
    return nKind == 2 || nKind == 3 || (nKind >= 8 && nKind <= 11);
}

} // namespace

bool CPlaybackContext::IsMeasureLaidOut(int nMeasure) const {
    // Without a score there is no layout to wait for, so every measure counts as laid out; both
    // callers below test m_pScore themselves. The first and the last laid-out measure are both
    // included.
    return m_pScore == nullptr || (nMeasure >= m_pScore->GetFirstMeasure() &&
                                   nMeasure <= m_pScore->GetLastLaidOutMeasure());
}

void CPlaybackContext::QueueMeasureHighlights(int nMeasure) {
    if (m_pScore == nullptr || m_pTrackList == nullptr || !IsMeasureLaidOut(nMeasure)) {
        return;
    }
    POSITION pos = nullptr;
    for (CTrack* pTrack = m_pTrackList->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = m_pTrackList->GetNextTrack(pos)) {
        if (pTrack->IsConductor() || !pTrack->IsHighlighting()) {
            continue;
        }
        CMeasure* pMeasure = m_pScore->GetStaffMeasure(pTrack, nMeasure);
        if (pMeasure == nullptr) {
            continue;
        }
        CDescendentIterator it;
        for (CNotation* p =
                 pMeasure->FindFirstDescendent(&it, RUNTIME_CLASS(CNoteHead), TRUE, FALSE, FALSE);
             p != nullptr; p = pMeasure->FindNextDescendent(&it)) {
            auto* pHead = static_cast<CNoteHead*>(p);
            const CEngraveNote* pNote = pHead->GetEngraveNote();
            const CEventNoteOn* pNoteOn = pNote != nullptr ? pNote->GetNoteOn() : nullptr;
            if (pNoteOn == nullptr) {
                continue;
            }
            const int nAttack = pNoteOn->GetTime();
            // Only the rest of this track's measure is dropped; the next track is still walked.
            // This relies on the walk giving heads in order of attack, as an earlier attack that
            // came later would be missed.
            if (nAttack >= m_nEnd) {
                break;
            }
            const CChord* pChord = pHead->GetChord();
            // Heads attacked before the chase boundary are left out, while one exactly on it is
            // kept: with a boundary of 960, an attack at 959 is skipped and one at 960 goes on. A
            // head with an incoming tie is passed over because it continues an earlier one.
            if (nAttack < m_nChaseBoundary || pHead->GetIncomingTie() != nullptr ||
                pChord == nullptr || !IsWalkHighlightedChord(pChord->GetTieDirection(false))) {
                continue;
            }
            int nStart = nAttack;
            // The end comes from the notated chord but the attack from the note event, so the two
            // can cross. A chord at 480 lasting 240 ticks ends at 720; if its attack is at 730,
            // std::max below moves the end to 730.
            int nOff =
                m_pConductor->GetAbsoluteTicks(pChord->GetLocation()) + pChord->GetDurationTicks();
            if (COrnament* pOrnament = pChord->GetOrnament()) {
                // The sign lights over its performance, with the chord's first head.
                if (pHead == pChord->GetFirstNoteHead() && pChord->GetVoice() != 2) {
                    // The ornament adds the highlights here, so this head queues none of its own;
                    // the chord's other heads go on to the lines below.
                    pOrnament->AddPlaybackHighlights(this, pTrack, m_nJumpOffset);
                    continue;
                }
                pOrnament->GetPerformanceRange(nStart, nOff);
            }
            // m_nJumpOffset turns song ticks into queue positions; the comparisons with m_nEnd and
            // m_nChaseBoundary above use the unshifted attack.
            AddHighlight(m_nJumpOffset + nAttack, pTrack, pHead, true);
            AddHighlight(m_nJumpOffset + std::max(nOff, nAttack), pTrack, pHead, false);
        }
    }
}

void CPlaybackContext::QueuePageMarker(int nMeasure) {
    if (m_pScore == nullptr || !IsMeasureLaidOut(nMeasure)) {
        return;
    }
    CPage* pPage = m_pScore->FindPageForMeasure(nMeasure);
    const CConductorMeasure* pMeasure = m_pConductor->GetConductorMeasure(nMeasure);
    // m_pCurrentPage is the page last announced, so further measures on it queue nothing, while a
    // jump back to an earlier page queues a marker again.
    if (pPage == nullptr || pMeasure == nullptr || pPage == m_pCurrentPage) {
        return;
    }
    // This is set only after both lookups have succeeded, so a call that fails leaves the page to
    // be announced by a later measure.
    m_pCurrentPage = pPage;
    const int nStart = m_nJumpOffset + pMeasure->GetStartTick();
    // A nonzero lead puts the marker before the measure by at least one tick: with a start of
    // 1920, a lead of 48 gives 1872, a negative lead gives 1919 and a lead of 0 gives 1920.
    CPlaybackObject* pEntry =
        NewEntry(CPlaybackObject::kPageMarker,
                 m_nMarkerLead != 0 ? nStart - std::max(m_nMarkerLead, 1) : nStart, m_nLatencyLead);
    pEntry->m_a = pPage->GetIndex();
    pEntry->m_b = nMeasure;
    Insert(pEntry, TRUE);
}

} // namespace QV
