// The edits of single notes: each changes the note's events and its note engraving
// together inside a named transaction of the note's undo manager (merged into a running
// command), marks the touched track measures for engraving, and keeps the selection's
// locator pointing at the note. The notation itself is rebuilt when the command ends.
#include "engine/notation/elements/Notehead.h"
#include "Undo/src/Undotrns.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <string>
#include <vector>

namespace QV {

namespace {

// Runs the edit inside a transaction of its own: an engine exception undoes and discards
// the transaction (the last error stays for the caller) and answers FALSE; so does an
// edit that answers FALSE.
template <class Edit> BOOL InTransaction(CUndoManager* pUndo, const char* pszName, Edit edit) {
    // The caller must have an undo manager; the edits themselves can then record changes without a
    // test.
    QV_ASSERT(pUndo != nullptr);
    pUndo->BeginTransaction(pszName, 0);
    BOOL bDone = FALSE;
    try {
        bDone = edit();
    } catch (const CNotationException&) {
        bDone = FALSE;
    }
    if (!bDone) {
        // An edit may therefore stop halfway, by answering FALSE or by throwing, after it has
        // already changed something: those changes are taken back here.
        pUndo->UndoAndDiscardLastTransaction();
        return FALSE;
    }
    pUndo->EndTransaction();
    return TRUE;
}

// Null when the notation has no song; callers have to test for it.
CConductor* ConductorOf(const CNotation* pObject) {
    CSong* pSong = pObject->GetSong();
    return pSong != nullptr ? pSong->GetConductor() : nullptr;
}

// The selection's locator equal to the note's, or null.
CNoteHeadPtr* SelectedLocatorOf(const CNoteHead* pHead, const CNoteHeadPtr& locator) {
    CScore* pScore = pHead->GetScore();
    if (pScore == nullptr || pScore->GetSelection() == nullptr) {
        return nullptr;
    }
    // Found by equality, so the locator has to be built before the edit, while it still describes
    // the place the selection knows.
    return static_cast<CNoteHeadPtr*>(pScore->GetSelection()->FindPtr(&locator));
}

// Marks the track's measures from the note's written start to its written end.
void MarkNoteMeasures(CTrack* pTrack, const CLocation& from, const CLocation& to) {
    if (pTrack != nullptr) {
        // The maximum keeps the range from running backwards: from measure 5 to measure 4 marks
        // just measure 5.
        pTrack->SetMeasuresModified(from.m_nMeasure, std::max(from.m_nMeasure, to.m_nMeasure));
    }
}

// The voice a note of the voice and pitch takes at the place in the track: voice 0 in a
// region of one voice; in a region of two, its own upper or lower voice, or for a voice-0
// note the voice the region gives its pitch.
int VoiceAt(CTrack* pTrack, const CLocation& at, int nVoice, int nPitch) {
    const CTrackMeasure* pMeasure = pTrack->GetMeasure(at.m_nMeasure, nullptr, false);
    // A measure that does not exist counts as a region of one voice.
    if (pMeasure == nullptr || !pMeasure->IsTwoVoiceRegionAt(at.m_offset)) {
        return 0;
    }
    if (nVoice != 0) {
        return nVoice;
    }
    const CTrackMeasureZone* pZone = pMeasure->GetZoneForVoice(nPitch, at.m_offset, true);
    // Voice 1 is the fallback when the region gives no zone for the pitch.
    return pZone != nullptr ? pZone->GetKind() : 1;
}

// Each piece of the note takes the voice of the region it lies in, so that a note made
// again across a change between one voice and two keeps to the zones.
void FitPieceVoices(CUndoManager* pUndo, CTrack* pTrack, CEngraveNote* pFirst) {
    for (CEngraveNote* p = pFirst; p != nullptr; p = p->GetNextPiece()) {
        // The voice asked for is the first piece's, read anew each time round. Once the first
        // piece has become voice 0, later pieces in a region of two voices are placed by pitch.
        const int nVoice = VoiceAt(pTrack, p->GetLocation(), pFirst->GetVoice(), p->GetPitch());
        if (nVoice != p->GetVoice()) {
            p->SetVoice(pUndo, nVoice);
        }
    }
}

// The up and down respellings by pitch class (rows) and accidental column: double flat,
// flat, none or natural, sharp, double sharp. A kind of 0 or 3 reads column 2.
constexpr int kRespellUp[12][5] = {
    {5, 4, 5, 3, 2}, {5, 4, 3, 4, 1}, {5, 4, 5, 1, 3}, {5, 5, 3, 4, 2},
    {5, 4, 4, 1, 3}, {5, 4, 5, 3, 2}, {5, 4, 3, 4, 1}, {5, 4, 5, 1, 3},
    {5, 4, 3, 4, 2}, {5, 4, 5, 1, 3}, {5, 5, 3, 4, 2}, {5, 4, 4, 1, 3},
};
// The row is the pitch modulo 12. Pitch 60 with kind 3 reads row 0, column 2 and becomes kind 1;
// pitch 61 with kind 3 reads 3 again, which RespellEnharmonic takes as a refusal.
constexpr int kRespellDown[12][5] = {
    {3, 4, 1, 1, 2}, {5, 1, 3, 2, 2}, {3, 4, 2, 1, 2}, {4, 1, 3, 1, 2},
    {5, 3, 2, 1, 2}, {3, 4, 1, 1, 2}, {5, 1, 3, 2, 2}, {3, 4, 2, 1, 2},
    {5, 1, 3, 1, 2}, {3, 4, 2, 1, 2}, {4, 1, 3, 1, 2}, {5, 3, 2, 1, 2},
};

int RespellColumn(int nKind) {
    switch (nKind) {
    case kAccDoubleFlat:
        return 0;
    case kAccFlat:
        return 1;
    case kAccSharp:
        return 3;
    case kAccDoubleSharp:
        return 4;
    default:
        return 2;
    }
}

} // namespace

// ---- Refusals

BOOL CNoteHead::CanChangeAttackOrDuration() const {
    const CChord* pChord = m_pChord;
    // Refused without setting an error, unlike the refusals below.
    if (pChord == nullptr) {
        return FALSE;
    }
    if (pChord->m_nKind == CChord::kKindGraceAfter || pChord->m_nKind == CChord::kKindGraceBefore) {
        SetLastError(pChord->m_nKind == CChord::kKindGraceAfter ? kErrorGraceAttack
                                                                 : kErrorGraceAttackBefore,
                     "Cannot change the attack or duration of a grace note");
        return FALSE;
    }
    // These two kinds are accepted at once, before the ornament and tremolo tests, which therefore
    // concern only the remaining kinds.
    if (pChord->m_nKind == CChord::kKindOrdinary || pChord->m_nKind == CChord::kKindAfterGrace) {
        return TRUE;
    }
    // A chord with an ornament is decided here and does not reach the tremolo test.
    if (const COrnament* pOrnament = pChord->GetOrnament()) {
        // Trills, mordents and turns move with their note; an arpeggio does not.
        if (pOrnament->GetEngrave() != nullptr &&
            pOrnament->GetEngrave()->IsKindOf(RUNTIME_CLASS(CEngraveArpeggio))) {
            SetLastError(kErrorOrnamentFirst,
                         "Remove Arpeggio first before changing attack or duration of notes.");
            return FALSE;
        }
        return TRUE;
    }
    // Either mark is enough, the tremolo kind or the second-chord member, so both chords of a
    // double tremolo refuse.
    if (pChord->m_nTremoloKind == CChord::kTremoloBetween || pChord->m_nSecondOfTremolo != 0) {
        SetLastError(kErrorDoubleTremolo,
                     "Remove double tremelo before changing attack or duration of notes.");
        return FALSE;
    }
    return TRUE;
}

// ---- Performed times

BOOL CNoteHead::SetAsPerformedAttack(int nTick) {
    return InTransaction(GetUndoManager(), "SetAsPerformedAttack", [&]() -> BOOL {
        CEngraveNote* p = GetEngraveNote();
        // An attack before tick 0 is refused; tick 0 itself is allowed.
        if (p == nullptr || nTick < 0) {
            return FALSE;
        }
        CUndoManager* pUndo = GetUndoManager();
        p->SetAttackTime(pUndo, nTick, true);
        // Marks the note's played time as set apart from the written one. The written location is
        // not changed by this edit.
        p->SetNotationOnly(pUndo, true);
        MarkNoteMeasures(GetStaffContext(), GetLocationByValue(), GetEngraveLocation());
        return TRUE;
    });
}

BOOL CNoteHead::SetAsPerformedRelease(int nTick) {
    return InTransaction(GetUndoManager(), "SetAsPerformedRelease", [&]() -> BOOL {
        CEngraveNote* p = GetEngraveNote();
        // The release must come after the played attack: with an attack at 480, a release at 480
        // is refused and one at 481 is taken.
        if (p == nullptr || nTick <= p->GetAttackTick()) {
            return FALSE;
        }
        CUndoManager* pUndo = GetUndoManager();
        p->SetReleaseTime(pUndo, nTick, true);
        p->SetNotationOnly(pUndo, true);
        MarkNoteMeasures(GetStaffContext(), GetLocationByValue(), GetEngraveLocation());
        return TRUE;
    });
}

// ---- Written times

BOOL CNoteHead::ChangeDuration(int nTicks, int nMode, BOOL bAddGraceShift) {
    if (bAddGraceShift && m_pChord != nullptr) {
        // Added before the length is tested, so 0 ticks with a grace shift of 30 count as 30 and
        // pass.
        nTicks += m_pChord->m_nGraceShift;
    }
    // Comes before the length test, so a grace note, arpeggio or tremolo reports its own error
    // even when the length is zero too.
    if (!CanChangeAttackOrDuration()) {
        return FALSE;
    }
    if (nTicks < 1) {
        std::string description;
        FormatDescription(&description);
        const std::string text = "Cannot change note length to zero for note " + description;
        // Keeps the current error code and replaces only its text, which names the note.
        SetLastError(GetLastError(nullptr), text.c_str());
        return FALSE;
    }
    return InTransaction(GetUndoManager(), "Change Duration", [&]() -> BOOL {
        CEngraveNote* p = GetEngraveNote();
        if (p == nullptr) {
            return FALSE;
        }
        CTrack* pTrack = GetStaffContext();
        // The change applies to the whole written note, so it starts from the first piece even
        // when this head shows a later one.
        CEngraveNote* pFirst = p->GetFirstEngraving();
        const CLocation start = pFirst->GetLocation();
        pFirst->ChangeAsDurevadDuration(GetUndoManager(), nTicks, nMode);
        // The release is read after the change and is the new one, while the start was taken
        // before it.
        MarkNoteMeasures(pTrack, start, pFirst->GetLastPiece()->GetRelease());
        return TRUE;
    });
}

BOOL CNoteHead::ShiftAttack(int nShiftTicks, int nDurationDeltaTicks, int nMode,
                            BOOL bRetimeFromNotation, BOOL bCarryArticulation, BOOL bCarryLyric) {
    // Tested before the transaction opens, so a refusal leaves nothing to undo.
    if (!CanChangeAttackOrDuration()) {
        return FALSE;
    }
    CEngraveNote* p = GetEngraveNote();
    CConductor* pConductor = ConductorOf(this);
    if (p == nullptr || pConductor == nullptr) {
        return FALSE;
    }
    // Decides whether the played times move along: mode 2 moves them regardless, mode 1 only if
    // they were not edited on their own, and any other mode leaves them. It is read before the
    // edit, which may change the performed-edited state.
    const BOOL bMoveOld = nMode == 2 || (nMode == 1 && !IsPerformedEdited());
    return InTransaction(GetUndoManager(), "Shift Attack of Note", [&]() -> BOOL {
        CUndoManager* pUndo = GetUndoManager();
        CTrack* pTrack = GetStaffContext();
        CEngraveNote* pFirst = p->GetFirstEngraving();
        // The old place, the old end and the locator are all taken before the move, because they
        // are needed afterwards to mark measures and to find the selection's entry.
        const CLocation oldLocation = pFirst->GetLocation();
        const CLocation oldEnd = pFirst->GetLastPiece()->GetRelease();
        CNoteHeadPtr locator(GetFirstOfTieChain());
        const CLocation newLocation = pConductor->AddTicksToLocation(oldLocation, nShiftTicks);
        int nOwn = 0;
        int nBefore = 0;
        int nAfter = 0;
        GetTiedDuration(TRUE, &nOwn, &nBefore, &nAfter);
        // The length of the whole tie chain after the shift: 480 ticks moved 120 later with no
        // delta leave 360, and a delta of 120 would keep the 480. A shift of 480 with no delta
        // leaves 0 and is refused.
        const int nDuration = nOwn + nBefore + nAfter + nDurationDeltaTicks - nShiftTicks;
        if (nDuration < 1) {
            // Thrown inside the transaction, so InTransaction undoes the edit and answers FALSE
            // with this error kept for the caller.
            ThrowNotationError(kErrorAttackPastRelease,
                               "Cannot move as-durevad attack past as-durevad release. Try "
                               "shift note instead.");
        }
        // The note takes the voice of the region it moves into.
        const int nNewVoice = VoiceAt(pTrack, newLocation, pFirst->GetVoice(), pFirst->GetPitch());
        // Set before the move, using the region at the new location, so the note arrives already
        // in the right voice.
        if (nNewVoice != pFirst->GetVoice()) {
            pFirst->SetVoice(pUndo, nNewVoice);
        }
        // The delta is passed on, not the length worked out above, which serves only the test.
        CEngraveNote* pNew = pFirst->MoveAsDurevad(pUndo, newLocation, nDurationDeltaTicks,
                                                   bMoveOld ? 2 : 0, bRetimeFromNotation != 0,
                                                   bCarryArticulation != 0, bCarryLyric != 0,
                                                   nullptr);
        if (pNew == nullptr) {
            return FALSE;
        }
        // The voice chosen above fits the start only; pieces that run into another region are
        // adjusted here.
        FitPieceVoices(pUndo, pTrack, pNew);
        // Played times left behind make the note performed-edited; moved ones clear it.
        pNew->SetNotationOnly(pUndo, !bMoveOld && !bRetimeFromNotation);
        // Nothing to do when the note was not selected. Otherwise the selection's own locator is
        // changed in place and follows the note.
        if (CNoteHeadPtr* pSelected = SelectedLocatorOf(this, locator)) {
            const CLocation at = pNew->GetLocation();
            pSelected->m_nMeasure = at.m_nMeasure;
            pSelected->m_time = at.m_offset;
        }
        // Covers the old and the new extent together: a note moved from measure 3 to measure 5
        // marks 3 to 5, so the place it left is engraved again too.
        MarkNoteMeasures(pTrack, std::min(oldLocation, pNew->GetLocation()),
                         std::max(oldEnd, pNew->GetLastPiece()->GetRelease()));
        return TRUE;
    });
}

// ---- Track

BOOL CNoteHead::MoveToTrack(CTrack* pTarget) {
    // Grace notes are refused first, with an error; the missing or identical target below is
    // refused without one.
    if (m_pChord != nullptr &&
        (m_pChord->m_nKind == CChord::kKindGraceAfter || m_pChord->m_nKind == CChord::kKindGraceBefore)) {
        SetLastError(kErrorGraceToTrack, "Cannot move a grace note to another track.");
        return FALSE;
    }
    CTrack* pSource = GetStaffContext();
    CConductor* pConductor = ConductorOf(this);
    if (GetEngraveNote() == nullptr || pTarget == nullptr || pTarget == pSource ||
        pConductor == nullptr) {
        return FALSE;
    }
    // The notes of the tie chain, last first.
    std::vector<CEngraveNote*> notes;
    // Collected before the transaction, since the edit deletes these notes and the chain could not
    // be walked while it shrinks.
    for (const CNoteHead* h = GetLastOfTieChain(); h != nullptr; h = h->GetTiedFromNoteHead()) {
        CEngraveNote* pNote = h->GetOwnEngraveNote();
        if (pNote != nullptr) {
            pNote = pNote->GetFirstEngraving();
            // Several heads may be pieces of one engraving and lead to the same first piece;
            // without this test that note would be copied and deleted more than once.
            if (std::find(notes.begin(), notes.end(), pNote) == notes.end()) {
                notes.push_back(pNote);
            }
        }
        // Ends at the chain's first head, even if that head still reports a note it is tied from.
        if (h == GetFirstOfTieChain()) {
            break;
        }
    }
    return InTransaction(GetUndoManager(), "Move Note to Another Track", [&]() -> BOOL {
        CUndoManager* pUndo = GetUndoManager();
        // Built while the head still belongs to the source track, because that is how the
        // selection knows it.
        CNoteHeadPtr locator(GetFirstOfTieChain());
        for (CEngraveNote* pNote : notes) {
            const CLocation at = pNote->GetLocation();
            const CLocation end = pNote->GetLastPiece()->GetRelease();
            // Absolute ticks make the length right across barlines: a start at 1920 and an end at
            // 2400 give 480.
            const int nDuration = pConductor->GetAbsoluteTicks(end) - pConductor->GetAbsoluteTicks(at);
            // The tuplet count is read from the source track, where the note was written, while
            // the voice follows the target's regions at the same place.
            const int nTuplet = pSource->GetTupletCountAt(at, pNote->GetVoice());
            const int nVoice = VoiceAt(pTarget, at, pNote->GetVoice(), pNote->GetPitch());
            CEngraveNote* pMoved = pTarget->AddNoteWithEngraving(
                at, nDuration, nTuplet, 0, nVoice, true, pNote->GetPitch(), pNote->GetVelocity(),
                pNote->GetReleaseVelocity(), pNote->GetAttackTick(), pNote->GetReleaseTick(), false,
                nullptr);
            // Throwing, with the error already set, undoes the notes of the chain moved so far, so
            // a tied note does not end up split between two tracks.
            if (pMoved == nullptr) {
                ThrowNotationError(GetLastError(nullptr), nullptr);
            }
            FitPieceVoices(pUndo, pTarget, pMoved);
            // Copied from the old note, so this must come before DeleteNote.
            pMoved->SetNotationOnly(pUndo, pNote->IsNotationOnly());
            MarkNoteMeasures(pTarget, at, end);
            // Deleted only after the copy exists and all its values are read. The locations used
            // in the next line are copies and stay valid.
            pNote->DeleteNote(pUndo);
            MarkNoteMeasures(pSource, at, end);
        }
        if (CNoteHeadPtr* pSelected = SelectedLocatorOf(this, locator)) {
            // Only the track changes; the note keeps its measure and time.
            pSelected->m_pTrack = pTarget;
        }
        return TRUE;
    });
}

// ---- Note-head record

BOOL CNoteHead::SetFingerPosition(int nHorizontal, int nVertical) {
    return InTransaction(GetUndoManager(), "Set Finger Position", [&]() -> BOOL {
        CEngraveNote* p = GetEngraveNote();
        // The empty transaction is discarded and FALSE answered.
        if (p == nullptr) {
            return FALSE;
        }
        p->SetFingerPosition(GetUndoManager(), nHorizontal, nVertical);
        return TRUE;
    });
}

void CNoteHead::SetSpelling(int nScaleStep) {
    // No transaction is opened here, unlike in the edits above; without an engraving the call does
    // nothing.
    if (CEngraveNote* p = GetEngraveNote()) {
        p->SetSpelling(GetUndoManager(), nScaleStep, true);
    }
}

void CNoteHead::ClearSpelling() {
    if (CEngraveNote* p = GetEngraveNote()) {
        p->ClearSpelling(GetUndoManager(), true);
    }
}

BOOL CNoteHead::GetSpelling(int* pnSpelling, BOOL* pbFixed) const {
    const CEngraveNote* p = GetEngraveNote();
    int nSpelling = 0;
    bool bFixed = false;
    // On FALSE the caller's variables are left as they were.
    if (p == nullptr || !p->GetSpelling(nSpelling, bFixed)) {
        return FALSE;
    }
    *pnSpelling = nSpelling;
    *pbFixed = bFixed ? TRUE : FALSE;
    return TRUE;
}

// Both pointers are read first and written only on success, so a refusal in the second step also
// leaves the caller's spelling untouched.
BOOL CNoteHead::RespellEnharmonic(int nPitch, int nDirection, int* pStaffPosition,
                                  int* pAccidental) {
    int nKind = GetAccidentalKind(*pAccidental);
    // Covers the pitch range 0 to 127, which also keeps the row index below from going negative.
    if (nKind > 5 || nPitch < 0 || nPitch > 127) {
        return FALSE;
    }
    // Only 2 and -2 take two steps; any other value takes one, and only its sign counts.
    const int nSteps = nDirection == 2 || nDirection == -2 ? 2 : 1;
    int nPosition = *pStaffPosition;
    for (int i = 0; i < nSteps; ++i) {
        if (nKind > 5) {
            return FALSE;
        }
        // A direction of 0 is read as downward.
        const int* row = nDirection > 0 ? kRespellUp[nPitch % 12] : kRespellDown[nPitch % 12];
        const int nNew = row[RespellColumn(nKind)];
        // An entry equal to the present kind means there is no respelling this way, and the whole
        // call is refused.
        if (nNew == nKind) {
            return FALSE;
        }
        // Going up lowers the position by one: pitch 60 with kind 3 at position 4 becomes kind 5
        // at position 3, and going down it becomes kind 1 at position 5. The sounding pitch stays
        // the same, so the second step reads the same row.
        nPosition += nDirection > 0 ? -1 : 1;
        nKind = nNew;
    }
    *pStaffPosition = nPosition;
    *pAccidental = nKind;
    return TRUE;
}

} // namespace QV
