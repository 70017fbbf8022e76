/*
 * Splits the notes of one track between two new tracks, one for each hand. SplitTrackIntoHands
 * turns every slice in which a note starts into a time and a list of pitches, and SearchHandSplit
 * picks one division of the pitches for each slice. The search keeps a limited number of partial
 * paths, extends each by every division HandSplitDecisions offers, and lets CostHandSplitState
 * price the step against the path behind it. States link back to their parents and are shared
 * between paths, so a count of children decides when one is freed. The chosen path then sends each
 * note, at its attack, to a hand, and both new tracks are transcribed.
 */
#include "engine/transcribe/Splithnd.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/midifile/TMPOCNTX.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/Transcription.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "Splithnd"

namespace QV {

namespace {

using HS = CHandSplitConstants;

constexpr int kHandSplitAbortedError = 10778;
constexpr const char* kHandSplitAbortedText = "Hand splitting aborted at user request";

// One candidate decision for one slice with the path that leads to it. A state lives
// while it survives the beam or some later state has it as parent.
struct CHandSplitState {
    // In milliseconds; movement costs are divided by differences of this value.
    int nTime = 0;
    // Points into the caller's slices, so that vector must stay unchanged while states exist.
    const CHandSplitSlice* pSlice = nullptr;
    std::int64_t nCost = 0; // of the path up to and including this decision
    // Set on the cheapest state of each decision in its slice; the sort puts such states ahead of
    // cheaper unflagged ones.
    bool bPreferred = false;
    CHandSplitState* pParent = nullptr;
    // Counts the states costed against this one. CostHandSplitState raises it and
    // FreeHandSplitPath lowers it.
    int nChildren = 0;
    CHandSplitDecision decision;
};

// A low bound of 0 means that the right hand has no notes, so every pitch then counts as left.
bool IsRight(int nPitch, const CHandSplitDecision& d) {
    return d.nRightLow != 0 && nPitch >= d.nRightLow;
}

// Adds the state's own cost to the parent's cost it starts with.
void CostHandSplitState(CHandSplitState* s) {
    // The caller must copy the parent's cost in first, and cost a state once only: a second call
    // would add the cost again and count the child twice.
    QV_ASSERT(s->pParent != nullptr && s->nCost == s->pParent->nCost);
    const CHandSplitDecision& d = s->decision;
    std::int64_t cost = 0;
    // Movement against the recent past of the same path.
    for (const CHandSplitState* a = s->pParent;
         a != nullptr && a->nTime > s->nTime - HS::kLookBackMs; a = a->pParent) {
        // A state at the same time would make dt zero and the divisions below fail.
        if (a->nTime == s->nTime) {
            continue;
        }
        const int dt = s->nTime - a->nTime;
        for (const CHandSplitNote& n : s->pSlice->notes) {
            const bool bRight = IsRight(n.nPitch, d);
            for (const CHandSplitNote& m : a->pSlice->notes) {
                const bool bOtherRight = IsRight(m.nPitch, a->decision);
                if (bRight == bOtherRight) {
                    // Every pair of notes in the same hand counts, and less time costs more: the
                    // same leap over 200 ms costs about twice what it does over 400 ms. The offset
                    // gives even a repeated pitch a cost.
                    cost += (std::abs(n.nPitch - m.nPitch) + HS::kSameHandOffset) *
                            HS::kSameHandFactor / dt;
                } else if (n.bAttack && m.bAttack) {
                    // The distance from the left hand's note up to the right hand's, negative when
                    // the hands cross. A right note 60 after a left note 64 gives -4, so the
                    // shortfall is the clearance plus 4.
                    const int nGap = bRight ? n.nPitch - m.nPitch : m.nPitch - n.nPitch;
                    if (nGap < HS::kCrossHandClearance) {
                        cost += (HS::kCrossHandClearance - nGap) * HS::kCrossHandFactor / dt;
                    }
                }
            }
        }
    }
    // Stretches.
    auto stretch = [](int nCount, int nAttacks, int nHigh, int nLow) {
        // One note has no span, and a hand that only holds notes is not charged for its reach.
        if (nCount <= 1 || nAttacks < 1) {
            return 0;
        }
        const int nSpan = nHigh - nLow;
        // In semitones: up to 12 is free, 13 and 14 are wide, 15 and more too wide. Notes 48 and
        // 62 span 14 and cost kWideStretch; 48 and 63 cost kTooWideStretch.
        return nSpan > 14 ? HS::kTooWideStretch : nSpan >= 13 ? HS::kWideStretch : 0;
    };
    cost += stretch(d.nRight, d.nRightAttacks, d.nRightHigh, d.nRightLow);
    cost += stretch(d.nLeft, d.nLeftAttacks, d.nLeftHigh, d.nLeftLow);
    // Holding one note while striking another.
    if (d.nRightAttacks > 0 && d.nRight > d.nRightAttacks) {
        cost += HS::kHolding;
    }
    if (d.nLeft > d.nLeftAttacks) {
        cost += HS::kHolding;
    }
    // Against the parent: a held note that changes hands, all notes moving to the other hand.
    const CHandSplitDecision& p = s->pParent->decision;
    for (const CHandSplitNote& n : s->pSlice->notes) {
        if (n.bAttack) {
            continue;
        }
        // The parent's bounds tell which hand had the pitch. A pitch between its two hands belongs
        // to neither and costs nothing here.
        const bool bWasRight = p.nRightLow != 0 && n.nPitch >= p.nRightLow;
        const bool bWasLeft = p.nLeftHigh != 0 && n.nPitch <= p.nLeftHigh;
        if (IsRight(n.nPitch, d) ? bWasLeft : bWasRight) {
            cost += HS::kHeldNoteChangesHand;
            // Charged once for a slice, however many held notes change hands.
            break;
        }
    }
    // One hand had everything in the parent and has nothing now. The first slice never pays this,
    // since its reference has the same decision.
    if ((d.nRight == 0 && p.nLeft == 0) || (d.nLeft == 0 && p.nRight == 0)) {
        cost += HS::kAllToOtherHand;
    }
    s->nCost += cost;
    ++s->pParent->nChildren;
}

// Frees the state when nothing uses it any more, then its parent in the same way.
void FreeHandSplitPath(CHandSplitState* s) {
    // Stops at the first ancestor that another path still uses. A state that has children is left
    // alone, so calls start from the end of a path.
    while (s != nullptr && s->nChildren == 0) {
        CHandSplitState* pParent = s->pParent;
        delete s;
        if (pParent != nullptr) {
            --pParent->nChildren;
        }
        s = pParent;
    }
}

// The first slice's state, costed against a copy of itself 1000 ms earlier; afterwards it
// has no parent.
CHandSplitState* FirstHandSplitState(const CHandSplitSlice& slice, const CHandSplitDecision& d) {
    // Lives on the stack for the costing only. Its cost of 0 equals that of the new state, as
    // CostHandSplitState requires.
    CHandSplitState reference;
    reference.nTime = slice.nTime - HS::kFirstSliceLeadMs;
    reference.pSlice = &slice;
    reference.decision = d;
    auto* s = new CHandSplitState;
    s->nTime = slice.nTime;
    s->pSlice = &slice;
    s->decision = d;
    s->pParent = &reference;
    CostHandSplitState(s);
    // The reference dies on return; a pointer left to it would be followed when the path is read
    // back or freed.
    s->pParent = nullptr;
    return s;
}

} // namespace

// Lists the divisions to try: all left, the top k notes right for growing k, then all right. The
// notes must run from the highest pitch down. For 72, 64, 48, with kMostTopNotes at least 2, that
// is all left, 72 over 64 and 48, 72 and 64 over 48, and all right. An empty slice gives no
// decisions.
std::vector<CHandSplitDecision> HandSplitDecisions(const CHandSplitSlice& slice) {
    std::vector<CHandSplitDecision> decisions;
    const int nCount = static_cast<int>(slice.notes.size());
    if (nCount == 0) {
        return decisions;
    }
    int nAttacks = 0;
    for (const CHandSplitNote& n : slice.notes) {
        nAttacks += n.bAttack ? 1 : 0;
    }
    const int nHighest = slice.notes.front().nPitch;
    const int nLowest = slice.notes.back().nPitch;
    CHandSplitDecision left;
    left.nLeftHigh = nHighest;
    left.nLeftLow = nLowest;
    left.nLeft = nCount;
    left.nLeftAttacks = nAttacks;
    decisions.push_back(left);
    int nTopAttacks = 0;
    // k stops short of nCount so that the left hand keeps a note; all right is added below even
    // when the limit cuts this loop off.
    for (int k = 1; k <= std::min(nCount - 1, HS::kMostTopNotes); ++k) {
        nTopAttacks += slice.notes[k - 1].bAttack ? 1 : 0;
        CHandSplitDecision d;
        d.nRightHigh = nHighest;
        d.nRightLow = slice.notes[k - 1].nPitch;
        d.nLeftHigh = slice.notes[k].nPitch;
        d.nLeftLow = nLowest;
        d.nRight = k;
        d.nLeft = nCount - k;
        d.nRightAttacks = nTopAttacks;
        d.nLeftAttacks = nAttacks - nTopAttacks;
        decisions.push_back(d);
    }
    CHandSplitDecision right;
    right.nRightHigh = nHighest;
    right.nRightLow = nLowest;
    right.nRight = nCount;
    right.nRightAttacks = nAttacks;
    decisions.push_back(right);
    return decisions;
}

// Prices a given choice of one decision per slice with the same functions as the search, so the
// result can be compared with the cost of a searched path.
std::int64_t HandSplitPathCost(const std::vector<CHandSplitSlice>& slices,
                               const std::vector<CHandSplitDecision>& decisions) {
    QV_ASSERT(slices.size() == decisions.size());
    if (slices.empty()) {
        return 0;
    }
    // Holding the states by pointer keeps their addresses fixed while the vector grows, which the
    // parent links rely on. The vector owns them, so FreeHandSplitPath must not be used on this
    // path.
    std::vector<std::unique_ptr<CHandSplitState>> path;
    path.emplace_back(FirstHandSplitState(slices[0], decisions[0]));
    for (size_t i = 1; i < slices.size(); ++i) {
        auto s = std::make_unique<CHandSplitState>();
        s->nTime = slices[i].nTime;
        s->pSlice = &slices[i];
        s->decision = decisions[i];
        s->pParent = path.back().get();
        s->nCost = s->pParent->nCost;
        CostHandSplitState(s.get());
        path.push_back(std::move(s));
    }
    return path.back()->nCost;
}

// Returns one decision for each slice that has notes, in slice order. Slices must come in
// ascending time, because the costs divide by the time between them.
std::vector<CHandSplitDecision> SearchHandSplit(const std::vector<CHandSplitSlice>& slices) {
    std::vector<CHandSplitState*> survivors;
    std::vector<CHandSplitState*> made;
    for (const CHandSplitSlice& slice : slices) {
        made.clear();
        for (const CHandSplitDecision& d : HandSplitDecisions(slice)) {
            // No path exists yet, so each decision starts one. Each is the only state of its
            // decision and therefore preferred.
            if (survivors.empty()) {
                CHandSplitState* s = FirstHandSplitState(slice, d);
                s->bPreferred = true;
                made.push_back(s);
                continue;
            }
            CHandSplitState* pCheapest = nullptr;
            // Every surviving path is extended by this decision, and only the cheapest extension
            // gets the flag. That keeps different divisions in the beam instead of many variants
            // of one.
            for (CHandSplitState* pParent : survivors) {
                auto* s = new CHandSplitState;
                s->nTime = slice.nTime;
                s->pSlice = &slice;
                s->decision = d;
                s->pParent = pParent;
                s->nCost = pParent->nCost;
                CostHandSplitState(s);
                if (pCheapest == nullptr || s->nCost < pCheapest->nCost) {
                    pCheapest = s;
                }
                made.push_back(s);
            }
            pCheapest->bPreferred = true;
        }
        // A slice without notes adds no step; the survivors carry on to the next slice unchanged.
        if (made.empty()) {
            continue;
        }
        // Flagged states first, then by cost; equal costs keep the order they were made in.
        std::stable_sort(made.begin(), made.end(),
                         [](const CHandSplitState* a, const CHandSplitState* b) {
                             if (a->bPreferred != b->bPreferred) {
                                 return a->bPreferred;
                             }
                             return a->nCost < b->nCost;
                         });
        // Each old survivor was given children above, so freeing the dropped states also frees
        // those survivors that no kept state descends from.
        for (size_t i = HS::kSurvivors; i < made.size(); ++i) {
            FreeHandSplitPath(made[i]);
        }
        made.resize(std::min<size_t>(made.size(), HS::kSurvivors));
        survivors = made;
    }
    std::vector<CHandSplitDecision> path;
    if (survivors.empty()) {
        return path;
    }
    const CHandSplitState* pBest = survivors.front();
    for (const CHandSplitState* s : survivors) {
        if (s->nCost < pBest->nCost) {
            pBest = s;
        }
    }
    // Copies the decisions from the last slice back to the first, which must be done before the
    // states are freed below.
    for (const CHandSplitState* s = pBest; s != nullptr; s = s->pParent) {
        path.push_back(s->decision);
    }
    std::reverse(path.begin(), path.end());
    // No state here has children, so this releases every state that is left, shared ancestors with
    // the last path that uses them.
    for (CHandSplitState* s : survivors) {
        FreeHandSplitPath(s);
    }
    return path;
}

// Leaves the source's notes in place and adds copies to the new tracks. Returns 1, or throws when
// a transcription reports failure. Either output pointer may be null.
int SplitTrackIntoHands(CTrack* pTrack, CUndoManager* pUndo, bool (*pAbort)(), CTrack** ppRight,
                        CTrack** ppLeft) {
    CConductor* pConductor = pTrack->GetConductor();
    QV_ASSERT(pConductor != nullptr);
    CTempoContext tempo(pConductor);

    // The slices where notes start, with their notes from the highest pitch down.
    std::vector<CHandSplitSlice> slices;
    std::vector<std::vector<CEngraveNote*>> sliceNotes;
    for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
        CTrackMeasure* pMeasure = pTrack->GetMeasure(i, pUndo, false);
        if (pMeasure == nullptr || pMeasure->GetEarliestSlice() == nullptr) {
            continue;
        }
        // Must come before the slices are walked: the code below recognises a held note as a piece
        // that has a previous piece.
        pMeasure->SplitSustainedNotesInRange(pUndo, true, g_tvZero, g_tvNoLimit);
        for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
             s = s->GetLater()) {
            int nAttacks = 0;
            s->CountNotes(&nAttacks);
            // Slices that only hold notes need no decision, since notes are assigned where they
            // start.
            if (nAttacks == 0) {
                continue;
            }
            CLocation location;
            s->GetLocation(location);
            std::vector<CEngraveNote*> notes;
            for (CEngraveNote* p = s->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
                notes.push_back(p);
            }
            // HandSplitDecisions takes the first note as the highest and the last as the lowest.
            std::stable_sort(notes.begin(), notes.end(),
                             [](const CEngraveNote* a, const CEngraveNote* b) {
                                 return a->GetPitch() > b->GetPitch();
                             });
            CHandSplitSlice slice;
            slice.nTime = tempo.TicksToMilliseconds(pConductor->GetAbsoluteTicks(location));
            for (const CEngraveNote* p : notes) {
                slice.notes.push_back({p->GetPitch(), p->GetPreviousPiece() == nullptr});
            }
            slices.push_back(std::move(slice));
            // Stays in step with slices, so index k means the same slice in both and in the path.
            sliceNotes.push_back(std::move(notes));
        }
    }
    const std::vector<CHandSplitDecision> path = SearchHandSplit(slices);

    // The two tracks, with the source's events but the notes.
    CTrack* pRight = pTrack->GetTrackList()->AddTrack(pUndo, true, pTrack, false);
    QV_ASSERT(pRight != nullptr);
    CTrack* pLeft = pTrack->GetTrackList()->AddTrack(pUndo, true, pRight, false);
    QV_ASSERT(pLeft != nullptr);
    const std::pair<CTrack*, const char*> hands[] = {{pRight, "RH"}, {pLeft, "LH"}};
    for (const auto& [pHand, name] : hands) {
        pHand->SetName(pUndo, pTrack->GetName() + " " + name);
        pHand->SetShortName(pUndo, name);
        pHand->CopyPlaybackSettingsFrom(pUndo, pTrack, false);
        pHand->GetEventStream()->CopyFrom(pUndo, pTrack->GetEventStream(), true, nullptr);
    }
    // Handed out before the transcription, so the caller has both tracks even if that throws.
    if (ppRight != nullptr) {
        *ppRight = pRight;
    }
    if (ppLeft != nullptr) {
        *ppLeft = pLeft;
    }
    // No note starts anywhere: both tracks stay without notes and are not transcribed.
    if (slices.empty()) {
        return 1;
    }

    // The notes that start in each slice go to the hand of the chosen decision.
    QV_ASSERT(path.size() == slices.size());
    for (size_t k = 0; k < path.size(); ++k) {
        for (const CEngraveNote* p : sliceNotes[k]) {
            // A later piece belongs to a note already added from its first piece; adding it again
            // would duplicate the note. The hand chosen at the attack therefore holds for the
            // whole note.
            if (p->GetPreviousPiece() != nullptr) {
                continue;
            }
            // With 72, 64, 48 and the top two notes right, nLeftHigh is 48: 48 goes left, 64 and
            // 72 go right.
            CTrack* pHand = p->GetPitch() <= path[k].nLeftHigh ? pLeft : pRight;
            pHand->AddNote(pUndo, p->GetAttackTick(), p->GetPitch(), p->GetVelocity(),
                           p->GetReleaseTick(), p->GetReleaseVelocity());
        }
    }

    // Both hands transcribed, in the key of the source's first measure, then with every
    // measure's keys of the source.
    const CTrackMeasure* pFirst = pTrack->GetMeasure(0, nullptr, false);
    // Without a first measure the default key is used.
    const KEYSIG key = pFirst != nullptr ? pFirst->GetWrittenKey() : KEYSIG();
    for (CTrack* pHand : {pRight, pLeft}) {
        if (!TranscribeTrack(nullptr, pAbort, pHand)) {
            ThrowNotationError(kHandSplitAbortedError, kHandSplitAbortedText);
        }
        pHand->SetKeySignatureInAllMeasures(pUndo, key.m_nAccidentals, key.m_nKind, true, false);
        pHand->SetAllMeasuresNeedEngraving();
    }
    pRight->CopyKeySignaturesFrom(pUndo, pTrack);
    pLeft->CopyKeySignaturesFrom(pUndo, pTrack);
    return 1;
}

} // namespace QV

// The files compiled after this one in a unity build report their own names.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE __FILE__
