/*
 * Places dynamics, rehearsal marks and fingerings on track measure slices, and copies, stores and
 * undoes them. The track overloads of FindOrCreate look up a slice and pass it to the slice
 * overloads, which return the mark already there or construct one. Constructing is enough to put a
 * mark into its slice, so a caller must not add it again. Clone relies on the same constructors
 * and then fills in the values.
 */
#include "engine/engrave/ENDYNMRK.h"

#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

namespace QV {

// Makes the slice's engraving of the class T when it has none and bCreate is set; answers
// the slice's engraving of that class (asserted to be the new one after making it).
template <class T>
static T* FindOrCreateSliceMark(CTrackMeasureSlice* pSlice, CUndoManager* pUndo, bool bCreate) {
    // The track overloads pass on whatever GetSliceForMark returns, so a null slice ends here as
    // "no mark", even when bCreate is set.
    if (pSlice == nullptr) {
        return nullptr;
    }
    auto* pFound = static_cast<T*>(pSlice->FindEngravingOfClass(RUNTIME_CLASS(T)));
    if (pFound == nullptr && bCreate) {
        // The constructor hands the mark to the slice. The second search checks that the slice now
        // answers with this very object.
        auto* pNew = new T(pUndo, pSlice);
        pFound = static_cast<T*>(pSlice->FindEngravingOfClass(RUNTIME_CLASS(T)));
        QV_ASSERT(pFound == pNew);
    }
    return pFound;
}

// Shared by the track overloads of all three marks, so that marks at one measure and time look up
// their slice with the same arguments.
CTrackMeasureSlice* GetSliceForMark(CTrack* pTrack, int nMeasure, const TIMEVALUE& time,
                                    CUndoManager* pUndo, bool bCreate) {
    return pTrack->GetSliceAt(nMeasure, time, pUndo, bCreate, false);
}

// Stores the slice as owner, lets it take the engraving and marks its measure.
static void PlaceSliceMark(CTrackMeasureSliceEngrave* pMark, CUndoManager* pUndo,
                           CTrackMeasureSlice* pSlice) {
    // The mark knows its owner before the slice takes it, and asks for engraving last, when both
    // sides are linked.
    pMark->m_pOwner = pSlice;
    pSlice->AddEngraving(pUndo, pMark);
    pMark->SetNeedsEngraving();
}

// ---- CEngraveDynamicMark

IMPLEMENT_SERIAL(CEngraveDynamicMark, CTrackMeasureSliceEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveDynamicMark::CEngraveDynamicMark(CUndoManager* pUndo, CTrackMeasureSlice* pSlice)
    : CTrackMeasureSliceEngrave(pUndo) {
    // A new mark enters the slice with the defaults of its state: dynamic 6, placement 4, no
    // offset.
    PlaceSliceMark(this, pUndo, pSlice);
}

void CEngraveDynamicMark::Serialize(CArchive& ar) {
    CTrackMeasureSliceEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        WriteEnumAsWord(ar, m_nDynamic);
        WriteEnumAsWord(ar, m_nPlacement);
        // Only the low 16 bits are stored: -3 is written as 0xFFFD and read back as -3. Offsets
        // must stay within -32768 to 32767 to survive a save.
        ar << static_cast<WORD>(m_nOffsetX) << static_cast<WORD>(m_nOffsetY);
        return;
    }
    ReadEnumAsWord(ar, m_nDynamic);
    ReadEnumAsWord(ar, m_nPlacement);
    m_nOffsetX = ReadInt16(ar);
    m_nOffsetY = ReadInt16(ar);
}

CTrackMeasureSliceEngrave* CEngraveDynamicMark::Clone(CUndoManager* pUndo,
                                                      CTrackMeasureSlice* pSlice) const {
    auto* p = new CEngraveDynamicMark(pUndo, pSlice);
    // The values are assigned directly, because the constructor has just placed and marked the
    // copy. The notation pointer is left out, so the copy starts without a notation object.
    p->m_nDynamic = m_nDynamic;
    p->m_nPlacement = m_nPlacement;
    p->m_nOffsetX = m_nOffsetX;
    p->m_nOffsetY = m_nOffsetY;
    return p;
}

CEngraveDynamicMark* CEngraveDynamicMark::FindOrCreate(CTrackMeasureSlice* pSlice,
                                                       CUndoManager* pUndo, bool bCreate) {
    return FindOrCreateSliceMark<CEngraveDynamicMark>(pSlice, pUndo, bCreate);
}

CEngraveDynamicMark* CEngraveDynamicMark::FindOrCreate(CTrack* pTrack, int nMeasure,
                                                       const TIMEVALUE& time, CUndoManager* pUndo,
                                                       bool bCreate) {
    // bCreate counts twice, first for the slice and then for the mark. When it is false, a missing
    // slice or a missing mark gives null.
    return FindOrCreate(GetSliceForMark(pTrack, nMeasure, time, pUndo, bCreate), pUndo, bCreate);
}

void CEngraveDynamicMark::SetOffset(CUndoManager* pUndo, int x, int y) {
    // Must run while the fields still hold the old offset, since the undo data is taken from them.
    PrepareChange(pUndo);
    m_nOffsetX = x;
    m_nOffsetY = y;
}

// Supplies CreateUndoSnapshot and ExchangeUndoData for the state struct. A value that undo must
// restore belongs in that struct; m_pNotation stays outside it.
IMPLEMENT_UNDO_STATE(CEngraveDynamicMark, CEngrave, CEngraveDynamicMarkUndoSnapshot)

// ---- CEngraveRehearsalMark

IMPLEMENT_SERIAL(CEngraveRehearsalMark, CTrackMeasureSliceEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveRehearsalMark::CEngraveRehearsalMark(CUndoManager* pUndo, CTrackMeasureSlice* pSlice)
    : CTrackMeasureSliceEngrave(pUndo) {
    PlaceSliceMark(this, pUndo, pSlice);
}

void CEngraveRehearsalMark::Serialize(CArchive& ar) {
    CTrackMeasureSliceEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        // The reading branch must keep this order, text before index. The index is read back as
        // signed, so -1 returns as -1 and not as 65535.
        ar << m_text << static_cast<WORD>(m_nFontIndex);
        return;
    }
    ar >> m_text;
    m_nFontIndex = ReadInt16(ar);
}

CTrackMeasureSliceEngrave* CEngraveRehearsalMark::Clone(CUndoManager* pUndo,
                                                        CTrackMeasureSlice* pSlice) const {
    auto* p = new CEngraveRehearsalMark(pUndo, pSlice);
    p->m_text = m_text;
    // Called on the copy, which already sits in the target slice, with the source as the other
    // side. The bare number would refer to the fonts of the source's song.
    p->m_nFontIndex = p->TranslateFontIndex(pUndo, this, m_nFontIndex);
    return p;
}

bool CEngraveRehearsalMark::IsHiddenBy(const CStaffDescription*,
                                       const CEngravingFilter* pFilter) const {
    // Without a filter the mark is shown; the staff description has no say.
    return pFilter != nullptr && pFilter->m_bHideRehearsalMarks != 0;
}

CEngraveRehearsalMark* CEngraveRehearsalMark::FindOrCreate(CTrackMeasureSlice* pSlice,
                                                           CUndoManager* pUndo, bool bCreate) {
    return FindOrCreateSliceMark<CEngraveRehearsalMark>(pSlice, pUndo, bCreate);
}

CEngraveRehearsalMark* CEngraveRehearsalMark::FindOrCreate(CTrack* pTrack, int nMeasure,
                                                           const TIMEVALUE& time,
                                                           CUndoManager* pUndo, bool bCreate) {
    return FindOrCreate(GetSliceForMark(pTrack, nMeasure, time, pUndo, bCreate), pUndo, bCreate);
}

void CEngraveRehearsalMark::SetFontIndex(CUndoManager* pUndo, int nIndex) {
    // The index is taken unchecked and must already be valid for the song of this mark.
    PrepareChange(pUndo);
    m_nFontIndex = nIndex;
}

// Text and font index share one snapshot, so one recording covers a change of both.
IMPLEMENT_UNDO_STATE(CEngraveRehearsalMark, CEngrave, CEngraveRehearsalMarkUndoSnapshot)

// ---- CEngraveFingering

IMPLEMENT_SERIAL(CEngraveFingering, CTrackMeasureSliceEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveFingering::CEngraveFingering(CUndoManager* pUndo, CTrackMeasureSlice* pSlice)
    : CTrackMeasureSliceEngrave(pUndo) {
    PlaceSliceMark(this, pUndo, pSlice);
}

void CEngraveFingering::Serialize(CArchive& ar) {
    CTrackMeasureSliceEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        // One byte, so only fingers from 0 to 255 come back unchanged.
        ar << static_cast<BYTE>(m_nFinger);
        return;
    }
    m_nFinger = ReadByte(ar);
}

CTrackMeasureSliceEngrave* CEngraveFingering::Clone(CUndoManager* pUndo,
                                                    CTrackMeasureSlice* pSlice) const {
    auto* p = new CEngraveFingering(pUndo, pSlice);
    p->m_nFinger = m_nFinger;
    return p;
}

bool CEngraveFingering::IsHiddenBy(const CStaffDescription*,
                                   const CEngravingFilter* pFilter) const {
    // As for rehearsal marks, a null filter hides nothing.
    return pFilter != nullptr && pFilter->m_bHideFingerings != 0;
}

CEngraveFingering* CEngraveFingering::FindOrCreate(CTrackMeasureSlice* pSlice, CUndoManager* pUndo,
                                                   bool bCreate) {
    return FindOrCreateSliceMark<CEngraveFingering>(pSlice, pUndo, bCreate);
}

CEngraveFingering* CEngraveFingering::FindOrCreate(CTrack* pTrack, int nMeasure,
                                                   const TIMEVALUE& time, CUndoManager* pUndo,
                                                   bool bCreate) {
    return FindOrCreate(GetSliceForMark(pTrack, nMeasure, time, pUndo, bCreate), pUndo, bCreate);
}

IMPLEMENT_UNDO_STATE(CEngraveFingering, CEngrave, CEngraveFingeringUndoSnapshot)

} // namespace QV
