// Beam groups: a beaming instruction between two chords of one voice, owned by the slice
// voice at which it starts. Kind 0 joins the beams of the two chords into one beam; kinds
// 1 to 3 change the beam that already joins them, kind 3 with its level count.
#pragma once

#include "engine/engrave/engrave.h"

namespace QV {

class CChord;
class CTrackMeasureSliceVoice;

class CEngraveBeamGroup : public CEngrave {
    DECLARE_SERIAL(CEngraveBeamGroup)
public:
    CEngraveBeamGroup();
    // Level count 1, both times undefined; taken by the slice voice, its measure marked.
    CEngraveBeamGroup(CUndoManager* pUndo, CTrackMeasureSliceVoice* pVoice);
    // A copy of every field for another slice voice (which takes it).
    CEngraveBeamGroup(CUndoManager* pUndo, const CEngraveBeamGroup& source,
                      CTrackMeasureSliceVoice* pVoice);

    // Start (track reference, measure as a signed word, time, voice as a word), end the
    // same way, the kind (word) and, from schema 404, the level count (signed word; 0
    // before).
    void Serialize(CArchive& ar) override;

    // Records the state and scales the start and end times.
    void ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) override;

    // Level count 1 and the kind.
    void SetKind(CUndoManager* pUndo, int nKind);
    void AddLevel(CUndoManager* pUndo);
    // The ends from the chords' places; no undo record (used on a group made in the same
    // command).
    void SetStart(CTrack* pTrack, int nMeasure, const TIMEVALUE& time, int nVoice);
    void SetEnd(CTrack* pTrack, int nMeasure, const TIMEVALUE& time, int nVoice);
    void GetStart(CTrack*& pTrack, int& nMeasure, TIMEVALUE& time, int& nVoice) const;
    void GetEnd(CTrack*& pTrack, int& nMeasure, TIMEVALUE& time, int& nVoice) const;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    struct End {
        CTrack* pTrack = nullptr;
        int nMeasure = 0;
        TIMEVALUE time;
        int nVoice = 0;
    };
    int m_nKind = 0;
    int m_nLevelCount = 1;
    End m_start;
    End m_end;
};

class CEngraveBeamGroupUndoSnapshot : public CEngraveUndoSnapshot {
public:
    int m_nKind = 0;
    int m_nLevelCount = 0;
    CEngraveBeamGroup::End m_start;
    CEngraveBeamGroup::End m_end;
};

// The slice voice's beam group; with bCreate one is made when there is none.
CEngraveBeamGroup* GetOrCreateEngraveBeamGroup(CTrackMeasureSliceVoice* pVoice, CUndoManager* pUndo,
                                               bool bCreate);

} // namespace QV
