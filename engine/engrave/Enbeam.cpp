/*
 * Records the two chord places a beam instruction applies to, with its kind and level count. A
 * group is reached through its slice voice: GetOrCreateEngraveBeamGroup returns the voice's group
 * or makes one, whose constructor registers it with the voice, and CTrack::GetEngraveBeamGroup
 * finds the voice first. A new group has undefined times until SetStart and SetEnd fill them in;
 * SetKind and AddLevel change it under undo.
 */
#include "engine/engrave/Enbeam.h"

#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

namespace QV {

IMPLEMENT_SERIAL(CEngraveBeamGroup, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveBeamGroup::CEngraveBeamGroup() {
    m_start.time.SetUndefined();
    m_end.time.SetUndefined();
}

CEngraveBeamGroup::CEngraveBeamGroup(CUndoManager* pUndo, CTrackMeasureSliceVoice* pVoice)
    : CEngrave(pUndo) {
    m_start.time.SetUndefined();
    m_end.time.SetUndefined();
    m_pOwner = pVoice;
    pVoice->AddEngraving(pUndo, this);
    SetNeedsEngraving();
}

CEngraveBeamGroup::CEngraveBeamGroup(CUndoManager* pUndo, const CEngraveBeamGroup& source,
                                     CTrackMeasureSliceVoice* pVoice)
    : CEngrave(pUndo), m_nKind(source.m_nKind), m_nLevelCount(source.m_nLevelCount),
      m_start(source.m_start), m_end(source.m_end) {
    // The ends are copied as they are, so they still name the source's tracks, measures and voices
    // until SetStart and SetEnd replace them.
    m_pOwner = pVoice;
    pVoice->AddEngraving(pUndo, this);
    SetNeedsEngraving();
}

static void SerializeBeamGroupEnd(CArchive& ar, CEngraveBeamGroup::End& end) {
    if (ar.IsStoring()) {
        ar << end.pTrack;
        ar << static_cast<WORD>(end.nMeasure);
        ar << end.time;
        ar << static_cast<WORD>(end.nVoice);
        return;
    }
    ar >> end.pTrack;
    // The measure is read as signed, so a stored 0xFFFF comes back as -1 and not 65535; the voice
    // is read unsigned.
    end.nMeasure = ReadInt16(ar);
    ar >> end.time;
    end.nVoice = ReadWord(ar);
}

void CEngraveBeamGroup::Serialize(CArchive& ar) {
    const int nSchema = GetEngraveRecordSchema(ar);
    CEngrave::Serialize(ar);
    SerializeBeamGroupEnd(ar, m_start);
    SerializeBeamGroupEnd(ar, m_end);
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(m_nKind);
        ar << static_cast<WORD>(m_nLevelCount);
        return;
    }
    m_nKind = ReadWord(ar);
    // Older records carry no count and get 0, not the 1 that a new group starts with.
    m_nLevelCount = nSchema >= 404 ? ReadInt16(ar) : 0;
}

void CEngraveBeamGroup::ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) {
    SaveUndoState(pUndo);
    // Only the two times are scaled; the measure numbers stay.
    m_start.time.Scale(nDivisor, nMultiplier);
    m_end.time.Scale(nDivisor, nMultiplier);
}

void CEngraveBeamGroup::SetKind(CUndoManager* pUndo, int nKind) {
    PrepareChange(pUndo);
    // A new kind starts the level count again: SetKind and then two AddLevel calls give 3.
    m_nLevelCount = 1;
    m_nKind = nKind;
}

void CEngraveBeamGroup::AddLevel(CUndoManager* pUndo) {
    PrepareChange(pUndo);
    ++m_nLevelCount;
}

void CEngraveBeamGroup::SetStart(CTrack* pTrack, int nMeasure, const TIMEVALUE& time, int nVoice) {
    // Replaces all four fields of the end at once, without marking the measure.
    m_start = End{pTrack, nMeasure, time, nVoice};
}

void CEngraveBeamGroup::SetEnd(CTrack* pTrack, int nMeasure, const TIMEVALUE& time, int nVoice) {
    m_end = End{pTrack, nMeasure, time, nVoice};
}

void CEngraveBeamGroup::GetStart(CTrack*& pTrack, int& nMeasure, TIMEVALUE& time,
                                 int& nVoice) const {
    pTrack = m_start.pTrack;
    nMeasure = m_start.nMeasure;
    time = m_start.time;
    nVoice = m_start.nVoice;
}

void CEngraveBeamGroup::GetEnd(CTrack*& pTrack, int& nMeasure, TIMEVALUE& time, int& nVoice) const {
    pTrack = m_end.pTrack;
    nMeasure = m_end.nMeasure;
    time = m_end.time;
    nVoice = m_end.nVoice;
}

CUndoSnapshot* CEngraveBeamGroup::CreateUndoSnapshot() {
    return new CEngraveBeamGroupUndoSnapshot;
}

void CEngraveBeamGroup::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngrave::ExchangeUndoData(bSave, pData);
    // The cast holds because CreateUndoSnapshot above makes exactly this type.
    auto* p = static_cast<CEngraveBeamGroupUndoSnapshot*>(pData);
    if (bSave) {
        p->m_nKind = m_nKind;
        p->m_nLevelCount = m_nLevelCount;
        p->m_start = m_start;
        p->m_end = m_end;
    } else {
        m_nKind = p->m_nKind;
        m_nLevelCount = p->m_nLevelCount;
        m_start = p->m_start;
        m_end = p->m_end;
    }
}

CEngraveBeamGroup* GetOrCreateEngraveBeamGroup(CTrackMeasureSliceVoice* pVoice, CUndoManager* pUndo,
                                               bool bCreate) {
    // pVoice must not be null; the track's method below checks that first. An existing group is
    // returned whatever bCreate is.
    if (pVoice->GetBeamGroup() == nullptr && bCreate) {
        auto* pGroup = new CEngraveBeamGroup(pUndo, pVoice);
        QV_ASSERT(pVoice->GetBeamGroup() == pGroup);
    }
    return pVoice->GetBeamGroup();
}

CEngraveBeamGroup* CTrack::GetEngraveBeamGroup(int nMeasure, const TIMEVALUE& time, int nVoice,
                                               CUndoManager* pUndo, bool bCreate) {
    // bCreate serves both steps, the voice and then its group; no voice means a null result.
    CTrackMeasureSliceVoice* pVoice = GetSliceVoice(nMeasure, time, nVoice, pUndo, bCreate, false);
    return pVoice != nullptr ? GetOrCreateEngraveBeamGroup(pVoice, pUndo, bCreate) : nullptr;
}

} // namespace QV
