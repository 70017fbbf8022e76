// Track measures: the clef changes inside a measure, the measure's clef and its keys.

#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/measures/Trckmeas.h"
#include "platform/core/Archive.h"

// Part of the track measure: its assertions report Trckmeas.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/song/Trckmeas.cpp"

namespace QV {

// ---------------------------------------------------------------------------------------
// CTrackMidMeasureClef

IMPLEMENT_SERIAL(CTrackMidMeasureClef, CTrackPosition, 513 | VERSIONABLE_SCHEMA)

CTrackMidMeasureClef::CTrackMidMeasureClef() {
    m_time.SetUndefined();
}

// Only the fraction of the given time is kept; its grace offset is replaced by kGraceOffset, so a
// change asked for at 1/4 sorts ahead of the notes there. The parent is set before AddChild, which
// links the finished change into the measure's list.
CTrackMidMeasureClef::CTrackMidMeasureClef(CUndoManager* pUndo, const TIMEVALUE& time, int nClef,
                                           CTrackPosition* pParent)
    : CTrackPosition(pUndo), m_nClef(nClef),
      m_time(time.m_nNumerator, time.m_nDenominator, kGraceOffset, false) {
    if (pParent != nullptr) {
        m_pParent = pParent;
        pParent->AddChild(pUndo, this);
    }
}

// Reading must follow the writing order exactly. The neighbours are stored as object references,
// so the list comes back without being sorted again.
void CTrackMidMeasureClef::Serialize(CArchive& ar) {
    CTrackPosition::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_time;
        WriteEnumAsWord(ar, m_nClef);
        ar << m_pNext << m_pPrev;
    } else {
        ar >> m_time;
        ReadEnumAsWord(ar, m_nClef);
        ar >> m_pNext >> m_pPrev;
    }
}

// The change must already belong to a measure, whose pointer is used unchecked. Both states are
// recorded before the assignment, so that undo brings back the old clef.
void CTrackMidMeasureClef::SetClef(int nClef) {
    CUndoManager* pUndo = GetUndoManager();
    CTrackMeasure* pMeasure = GetTrackMeasure();
    SaveUndoState(pUndo);
    pMeasure->SaveUndoState(pUndo);
    m_nClef = nClef;
    pMeasure->SetNeedsEngraving(true, true);
}

CUndoSnapshot* CTrackMidMeasureClef::CreateUndoSnapshot() {
    return new CTrackMidMeasureClefSnapshot;
}

// One method serves both directions: saving fills the snapshot, restoring copies it back. The
// links are restored as plain pointers, so an edit of the list has to record every neighbour whose
// link it changes, or undo would leave the chain inconsistent.
void CTrackMidMeasureClef::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CTrackPosition::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CTrackMidMeasureClefSnapshot*>(pData);
    if (bSave) {
        p->m_nClef = m_nClef;
        p->m_time = m_time;
        p->m_pNext = m_pNext;
        p->m_pPrev = m_pPrev;
    } else {
        m_nClef = p->m_nClef;
        m_time = p->m_time;
        m_pNext = p->m_pNext;
        m_pPrev = p->m_pPrev;
    }
}

// ---------------------------------------------------------------------------------------
// CTrackMeasure: clef changes

void CTrackMeasure::AddMidMeasureClef(CUndoManager* pUndo, CTrackMidMeasureClef* pChange) {
    if (m_pFirstClefChange == nullptr) {
        SaveUndoState(pUndo);
        pChange->SaveUndoState(pUndo);
        pChange->m_pPrev = nullptr;
        pChange->m_pNext = nullptr;
        m_pFirstClefChange = pChange;
        return;
    }
    // The new change goes before the first one of an equal or later time.
    CTrackMidMeasureClef* p = m_pFirstClefChange;
    CTrackMidMeasureClef* pLast = nullptr;
    // The strict comparison stops at an equal time. With changes at 0 and 1/2, a new one at 1/4
    // stops at 1/2 with pLast at 0 and is linked between them.
    while (p != nullptr && p->m_time < pChange->m_time) {
        pLast = p;
        p = p->m_pNext;
    }
    pChange->SaveUndoState(pUndo);
    // Only a new head alters the measure's own data, so the measure is recorded here and not in
    // the two branches below.
    if (p == m_pFirstClefChange) {
        p->SaveUndoState(pUndo);
        p->m_pPrev = pChange;
        pChange->m_pPrev = nullptr;
        pChange->m_pNext = p;
        SaveUndoState(pUndo);
        m_pFirstClefChange = pChange;
    } else if (p == nullptr) {
        pLast->SaveUndoState(pUndo);
        pLast->m_pNext = pChange;
        pChange->m_pPrev = pLast;
        pChange->m_pNext = nullptr;
    } else {
        pLast->SaveUndoState(pUndo);
        p->SaveUndoState(pUndo);
        pLast->m_pNext = pChange;
        p->m_pPrev = pChange;
        pChange->m_pPrev = pLast;
        pChange->m_pNext = p;
    }
}

void CTrackMeasure::RemoveMidMeasureClef(CUndoManager* pUndo, CTrackMidMeasureClef* pChange) {
    // The successor's back link is mended before the head case returns. When the head itself goes,
    // its null back link passes to the successor, which is then a proper head. The removed change
    // keeps its own links.
    if (pChange->m_pNext != nullptr) {
        pChange->m_pNext->SaveUndoState(pUndo);
        pChange->m_pNext->m_pPrev = pChange->m_pPrev;
    }
    if (pChange == m_pFirstClefChange) {
        SaveUndoState(pUndo);
        m_pFirstClefChange = pChange->m_pNext;
        return;
    }
    QV_ASSERT(pChange->m_pPrev != nullptr);
    pChange->m_pPrev->SaveUndoState(pUndo);
    pChange->m_pPrev->m_pNext = pChange->m_pNext;
}

void CTrackMeasure::SetMidMeasureClef(const TIMEVALUE& time, int nClef) {
    if (CTrackMidMeasureClef* pChange = FindMidMeasureClef(time, false)) {
        pChange->SetClef(nClef);
    } else {
        // The constructor hands the new change to this measure through AddChild, so the returned
        // pointer is not needed here.
        new CTrackMidMeasureClef(GetUndoManager(), time, nClef, this);
    }
    SetNeedsEngraving(true, true);
}

CTrackMidMeasureClef* CTrackMeasure::FindMidMeasureClef(const TIMEVALUE& time,
                                                        bool bOrBefore) const {
    // The key takes the same grace offset as the stored changes, so a lookup matches on the
    // fraction whatever grace offset the caller's time has. With changes at 1/4 and 3/4, a time of
    // 1/2 stops at 3/4; the result is the change at 1/4 with bOrBefore, otherwise null.
    const TIMEVALUE key(time.m_nNumerator, time.m_nDenominator, CTrackMidMeasureClef::kGraceOffset,
                        false);
    CTrackMidMeasureClef* pBefore = nullptr;
    CTrackMidMeasureClef* p = m_pFirstClefChange;
    while (p != nullptr && p->m_time < key) {
        pBefore = p;
        p = p->m_pNext;
    }
    if (p != nullptr && p->m_time == key) {
        return p;
    }
    return bOrBefore ? pBefore : nullptr;
}

int CTrackMeasure::GetClefAt(const TIMEVALUE& time, bool bOrBefore) const {
    // Without bOrBefore, a time that has no change exactly there yields the measure's opening
    // clef, even if an earlier change is in force. Pass true to get the clef that applies at the
    // time.
    const CTrackMidMeasureClef* p = FindMidMeasureClef(time, bOrBefore);
    return p != nullptr ? p->m_nClef : m_nClef;
}

CTrackMidMeasureClef* CTrackMeasure::GetLastMidMeasureClef() const {
    CTrackMidMeasureClef* p = m_pFirstClefChange;
    while (p != nullptr && p->m_pNext != nullptr) {
        p = p->m_pNext;
    }
    return p;
}

int CTrackMeasure::GetClefAtEnd() const {
    const CTrackMidMeasureClef* p = GetLastMidMeasureClef();
    return p != nullptr ? p->m_nClef : m_nClef;
}

BOOL CTrackMeasure::HasMidMeasureClefOtherThan(int nClef) const {
    for (const CTrackMidMeasureClef* p = m_pFirstClefChange; p != nullptr; p = p->m_pNext) {
        if (p->m_nClef != nClef) {
            return TRUE;
        }
    }
    return FALSE;
}

// ---------------------------------------------------------------------------------------
// CTrackMeasure: clef and keys

void CTrackMeasure::SetClef(CUndoManager* pUndo, int nClef) {
    SaveUndoState(pUndo);
    SetNeedsEngraving(true, true);
    m_nClef = nClef;
    // Changes at the front that only repeat the new clef go; one that stands behind a
    // different change stays.
    CTrackMidMeasureClef* p = m_pFirstClefChange;
    // The next link is read before the deletion. With changes treble, treble, bass, setting treble
    // deletes the first two and keeps the bass change as the new head.
    while (p != nullptr && p->m_nClef == nClef) {
        CTrackMidMeasureClef* pNext = p->m_pNext;
        p->Delete(pUndo, false);
        p = pNext;
    }
    // The first survivor becomes the head, and its back link, which may still point to a deleted
    // change, is cleared after its state is recorded. If nothing was deleted, this rewrites the
    // same values.
    m_pFirstClefChange = p;
    if (p != nullptr) {
        p->SaveUndoState(pUndo);
        p->m_pPrev = nullptr;
    }
}

namespace {

// Keys without accidentals are equal whatever their kinds.
bool IsSameKey(const KEYSIG& key, int nAccidentals, int nKind) {
    return nAccidentals == key.m_nAccidentals && (nAccidentals == 0 || nKind == key.m_nKind);
}

} // namespace

void CTrackMeasure::SetKey(CUndoManager* pUndo, int nAccidentals, int nKind, bool bConcert) {
    const KEYSIG key(nAccidentals, nKind);
    if (!bConcert) {
        // An unchanged key returns before any undo record or engraving mark is made.
        if (IsSameKey(m_writtenKey, nAccidentals, nKind)) {
            return;
        }
        SaveUndoState(pUndo);
        m_writtenKey = key;
        SetNeedsEngraving(true, true);
        return;
    }
    if (IsSameKey(m_concertKey, nAccidentals, nKind)) {
        return;
    }
    SaveUndoState(pUndo);
    // Respelling the sounding key as its enharmonic partner keeps the written key.
    if (!m_concertKey.IsEnharmonicPair(key)) {
        // The written key is worked out on a copy, because the sounding key itself is stored
        // below. The shift is the negated transposition: a track transposition of -2 moves the key
        // by 2. Without a track both keys are the same.
        KEYSIG written = key;
        const CTrack* pTrack = GetTrack();
        if (pTrack != nullptr) {
            written.Transpose(-pTrack->GetTransposition());
        }
        m_writtenKey = written;
    }
    m_concertKey = key;
    SetNeedsEngraving(true, true);
}

// Records the state but does not mark the measure for engraving, unlike SetKey.
void CTrackMeasure::SetKeyFlag(CUndoManager* pUndo, int nMark) {
    SaveUndoState(pUndo);
    m_nKeyMark = nMark;
}

// Looks the neighbour up without creating it, so the query changes nothing. Falling back to this
// measure's own key means that a caller comparing the two sees no key change at the start of the
// track.
void CTrackMeasure::GetPreviousKey(KEYSIG& key, bool bConcert) const {
    const CTrackMeasure* pFrom = this;
    CTrack* pTrack = m_pOwnerArray != nullptr ? m_pOwnerArray->GetTrack() : nullptr;
    if (m_nMeasureIndex > 0 && pTrack != nullptr) {
        if (const CTrackMeasure* pPrev = pTrack->GetMeasure(m_nMeasureIndex - 1, nullptr, false)) {
            pFrom = pPrev;
        }
    }
    key = bConcert ? pFrom->m_concertKey : pFrom->m_writtenKey;
}

// Copies the opening clef, not the changes inside the other measure, and sets no engraving mark
// itself.
void CTrackMeasure::CopyClefAndKeys(CUndoManager* pUndo, const CTrackMeasure* pOther) {
    SaveUndoState(pUndo);
    m_nClef = pOther->m_nClef;
    m_concertKey = pOther->m_concertKey;
    m_writtenKey = pOther->m_writtenKey;
    m_nKeyMark = pOther->m_nKeyMark;
}

} // namespace QV

// The files compiled after this one in a unity build report their own names.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE __FILE__
