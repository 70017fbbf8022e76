/*
 * Keeps the articulation marks of one voice in a measure slice: up to two codes that share one
 * placement and one offset. A caller reaches the object through the track, which looks up the
 * slice voice, and the voice makes the object on first demand. The constructors hand the new
 * object to its voice through AddEngraving. Edits that take an undo manager call PrepareChange
 * before they touch a field.
 */
#include "engine/engrave/ENARTICL.h"

#include "engine/song/tracks/Track.h"

#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/runtime/Engine.h"
#include "platform/core/Archive.h"

namespace QV {

IMPLEMENT_SERIAL(CEngraveArticulation, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveArticulation::CEngraveArticulation(CUndoManager* pUndo, CTrackMeasureSliceVoice* pVoice)
    : CEngrave(pUndo) {
    // Without a voice, or in voice 0, the placement starts as 1; other voices start with 0.
    m_nPlacement = pVoice == nullptr || pVoice->GetVoice() == 0 ? 1 : 0;
    m_pOwner = pVoice;
    if (pVoice != nullptr) {
        pVoice->AddEngraving(pUndo, this);
        SetNeedsEngraving();
    }
}

// Takes over the source's state, then sets the owner to the new voice. Here pVoice must not be
// null, unlike in the constructor above.
CEngraveArticulation::CEngraveArticulation(CUndoManager* pUndo, const CEngraveArticulation& source,
                                           CTrackMeasureSliceVoice* pVoice)
    : CEngrave(pUndo), CEngraveArticulationUndoState(source) {
    m_pOwner = pVoice;
    pVoice->AddEngraving(pUndo, this);
    SetNeedsEngraving();
}

// Codes 8 and 9 of files below schema 477 are 9 and 10 today.
static int UpgradeArticulationCode(int nCode, int nSchema) {
    // For example, 8 from schema 476 becomes 9, while 8 from schema 477 stays 8.
    return nSchema < 477 && (nCode == 8 || nCode == 9) ? nCode + 1 : nCode;
}

void CEngraveArticulation::Serialize(CArchive& ar) {
    const int nSchema = GetEngraveRecordSchema(ar);
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        WriteEnumAsWord(ar, m_nFirstCode);
        WriteEnumAsWord(ar, m_nSecondCode);
        ar << static_cast<WORD>(m_nPlacement);
        // Offsets keep only 16 bits in the file; the signed read below brings negative ones back,
        // so -5 survives the round trip.
        ar << static_cast<WORD>(m_nOffsetX) << static_cast<WORD>(m_nOffsetY);
        return;
    }
    ReadEnumAsWord(ar, m_nFirstCode);
    ReadEnumAsWord(ar, m_nSecondCode);
    m_nFirstCode = UpgradeArticulationCode(m_nFirstCode, nSchema);
    m_nSecondCode = UpgradeArticulationCode(m_nSecondCode, nSchema);
    m_nPlacement = ReadWord(ar);
    m_nOffsetX = ReadInt16(ar);
    m_nOffsetY = ReadInt16(ar);
}

// A higher code goes first and pushes the old first into second place; a lower one replaces the
// second. With 5 and 3 set, adding 7 leaves 7 and 5, adding 4 leaves 5 and 4.
void CEngraveArticulation::AddArticulation(CUndoManager* pUndo, int nCode, int nPlacement) {
    if (m_nFirstCode == kNoArticulation) {
        PrepareChange(pUndo);
        m_nFirstCode = nCode;
        m_nSecondCode = kNoArticulation;
        m_nPlacement = nPlacement;
        return;
    }
    // Nothing would change, so this returns before PrepareChange.
    if ((nCode == m_nFirstCode || nCode == m_nSecondCode) && nPlacement == m_nPlacement) {
        return;
    }
    PrepareChange(pUndo);
    m_nPlacement = nPlacement;
    if (nCode > m_nFirstCode) {
        m_nSecondCode = m_nFirstCode;
        m_nFirstCode = nCode;
    } else {
        m_nSecondCode = nCode;
    }
}

void CEngraveArticulation::RemoveArticulation(CUndoManager* pUndo, int nCode) {
    if (nCode == m_nFirstCode) {
        PrepareChange(pUndo);
        // The second code moves up, because AddArticulation takes an empty first code to mean that
        // there are no marks.
        m_nFirstCode = m_nSecondCode;
        m_nSecondCode = kNoArticulation;
    } else if (nCode == m_nSecondCode) {
        PrepareChange(pUndo);
        m_nSecondCode = kNoArticulation;
    }
}

// Replaces both codes at once; the offset stays.
void CEngraveArticulation::SetArticulation(CUndoManager* pUndo, int nCode, int nPlacement) {
    PrepareChange(pUndo);
    m_nFirstCode = nCode;
    m_nSecondCode = kNoArticulation;
    m_nPlacement = nPlacement;
}

// Takes no undo manager: it only asks for new engraving, and leaves the second code alone.
void CEngraveArticulation::SetFirstCode(int nCode) {
    SetNeedsEngraving();
    m_nFirstCode = nCode;
}

void CEngraveArticulation::SetSecondCode(int nCode) {
    SetNeedsEngraving();
    m_nSecondCode = nCode;
}

void CEngraveArticulation::SetPlacement(CUndoManager* pUndo, int nPlacement) {
    PrepareChange(pUndo);
    m_nPlacement = nPlacement;
}

void CEngraveArticulation::SetOffset(CUndoManager* pUndo, const POINT& offset) {
    PrepareChange(pUndo);
    m_nOffsetX = offset.x;
    m_nOffsetY = offset.y;
}

IMPLEMENT_UNDO_STATE(CEngraveArticulation, CEngrave, CEngraveArticulationUndoSnapshot)

CEngraveArticulation* CTrackMeasureSliceVoice::GetEngraveArticulation(CUndoManager* pUndo,
                                                                     bool bCreate) {
    if (m_pArticulation == nullptr && bCreate) {
        // The constructor registers the object with this voice, which sets m_pArticulation; the
        // assertion checks that.
        auto* pNew = new CEngraveArticulation(pUndo, this);
        QV_ASSERT(m_pArticulation == pNew);
    }
    return m_pArticulation;
}

// Null when no slice voice is found, or when the voice has no articulation and bCreate is false.
CEngraveArticulation* CTrack::GetEngraveArticulation(int nMeasure, const TIMEVALUE& time,
                                                     int nVoice, CUndoManager* pUndo,
                                                     bool bCreate) {
    CTrackMeasureSliceVoice* pVoice = GetSliceVoice(nMeasure, time, nVoice, pUndo, bCreate, false);
    return pVoice != nullptr ? pVoice->GetEngraveArticulation(pUndo, bCreate) : nullptr;
}

} // namespace QV
