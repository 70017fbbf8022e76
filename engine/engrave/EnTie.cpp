/*
 * Keeps, for one slice, the MIDI pitches whose tie arcs are forced up or down, as two bit maps
 * indexed by pitch. FindOrCreate finds the slice's engraving or makes it, SetArcDirection and
 * ClearArcDirection edit a pitch in both maps, and GetArcDirection answers from them, for a note
 * through GetTieArcDirectionOfNote. A caller of SetArcDirection must record the undo state first;
 * ClearArcDirection prepares the change itself.
 */
#include "engine/engrave/EnTie.h"

#include "engine/engrave/ENDYNMRK.h"
#include "engine/engrave/Ennote.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

namespace QV {

IMPLEMENT_SERIAL(CEngraveTie, CTrackMeasureSliceEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveTie::CEngraveTie(CUndoManager* pUndo, CTrackMeasureSlice* pSlice)
    : CTrackMeasureSliceEngrave(pUndo) {
    m_pOwner = pSlice;
    pSlice->AddEngraving(pUndo, this);
    SetNeedsEngraving();
}

static void WriteTiePitchMap(CArchive& ar, const std::bitset<128>& map) {
    // Pitch 60 goes to byte 7, bit 4 (60 = 7 * 8 + 4), so alone it makes that byte 16.
    for (int i = 0; i < 16; ++i) {
        BYTE b = 0;
        for (int bit = 0; bit < 8; ++bit) {
            b = static_cast<BYTE>(b | (map[static_cast<size_t>(i * 8 + bit)] ? 1 << bit : 0));
        }
        ar << b;
    }
}

static void ReadTiePitchMap(CArchive& ar, std::bitset<128>& map) {
    for (int i = 0; i < 16; ++i) {
        const BYTE b = ReadByte(ar);
        for (int bit = 0; bit < 8; ++bit) {
            map[static_cast<size_t>(i * 8 + bit)] = (b >> bit & 1) != 0;
        }
    }
}

void CEngraveTie::Serialize(CArchive& ar) {
    const int nSchema = GetEngraveRecordSchema(ar);
    CTrackMeasureSliceEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        WriteTiePitchMap(ar, m_up);
        WriteTiePitchMap(ar, m_down);
        return;
    }
    // Needed for the older layout, whose entries only set bits and would leave earlier ones
    // standing.
    m_up.reset();
    m_down.reset();
    if (nSchema >= 447) {
        ReadTiePitchMap(ar, m_up);
        ReadTiePitchMap(ar, m_down);
        return;
    }
    const int nCount = ReadWord(ar);
    for (int i = 0; i < nCount; ++i) {
        DWORD entry = 0;
        ar >> entry;
        // An entry of 0x013C is pitch 60 (0x3C) with a second byte of 1, so it goes to the up map.
        const size_t nPitch = entry & 0x7F;
        if ((entry >> 8 & 0xFF) != 0) {
            m_up.set(nPitch);
        } else {
            m_down.set(nPitch);
        }
    }
}

CTrackMeasureSliceEngrave* CEngraveTie::Clone(CUndoManager* pUndo,
                                              CTrackMeasureSlice* pSlice) const {
    auto* p = new CEngraveTie(pUndo, pSlice);
    p->m_up = m_up;
    p->m_down = m_down;
    return p;
}

CEngraveTie* CEngraveTie::FindOrCreate(CTrackMeasureSlice* pSlice, CUndoManager* pUndo,
                                       bool bCreate) {
    if (pSlice == nullptr) {
        return nullptr;
    }
    auto* pFound =
        static_cast<CEngraveTie*>(pSlice->FindEngravingOfClass(RUNTIME_CLASS(CEngraveTie)));
    if (pFound == nullptr && bCreate) {
        auto* pNew = new CEngraveTie(pUndo, pSlice);
        // The constructor adds the engraving to the slice itself, so a second search must give
        // back the same object.
        pFound =
            static_cast<CEngraveTie*>(pSlice->FindEngravingOfClass(RUNTIME_CLASS(CEngraveTie)));
        QV_ASSERT(pFound == pNew);
    }
    return pFound;
}

CEngraveTie* CEngraveTie::FindOrCreate(CTrack* pTrack, int nMeasure, const TIMEVALUE& time,
                                       CUndoManager* pUndo, bool bCreate) {
    return FindOrCreate(GetSliceForMark(pTrack, nMeasure, time, pUndo, bCreate), pUndo, bCreate);
}

void CEngraveTie::SetArcDirection(CUndoManager*, int nPitch, bool bUp) {
    // The mask keeps the index inside the 128 bits (128 becomes 0). Writing both maps takes the
    // pitch out of one when it enters the other.
    const size_t n = static_cast<size_t>(nPitch & 0x7F);
    m_up[n] = bUp;
    m_down[n] = !bUp;
    SetNeedsEngraving();
}

void CEngraveTie::ClearArcDirection(CUndoManager* pUndo, int nPitch, bool bDeleteIfEmpty) {
    PrepareChange(pUndo);
    const size_t n = static_cast<size_t>(nPitch & 0x7F);
    m_up.reset(n);
    m_down.reset(n);
    // Deletion comes last because the object must not be touched after it.
    if (bDeleteIfEmpty && m_up.none() && m_down.none()) {
        Delete(pUndo, true);
    }
}

bool CEngraveTie::GetArcDirection(int nPitch, bool& bUp) const {
    const size_t n = static_cast<size_t>(nPitch & 0x7F);
    // bUp is written only when a direction is found; otherwise the caller's value stays.
    if (m_up[n]) {
        bUp = true;
        return true;
    }
    if (m_down[n]) {
        bUp = false;
        return true;
    }
    return false;
}

IMPLEMENT_UNDO_STATE(CEngraveTie, CEngrave, CEngraveTieUndoSnapshot)

bool GetTieArcDirectionOfNote(const CEngraveNote* pNote, bool& bUp) {
    CTrackMeasureSlice* pSlice = pNote != nullptr ? pNote->GetTrackMeasureSlice() : nullptr;
    if (pSlice == nullptr) {
        return false;
    }
    // A query must not add an engraving, so creation is off and no undo manager is needed.
    CEngraveTie* pTie = CEngraveTie::FindOrCreate(pSlice, nullptr, false);
    return pTie != nullptr && pTie->GetArcDirection(pNote->GetPitch(), bUp);
}

} // namespace QV
