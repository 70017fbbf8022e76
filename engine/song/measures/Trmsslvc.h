// Slice voices: the per-voice settings of a slice. Voice 0 is the single voice of a
// one-voice region, 1 and 2 the upper and lower voice of a two-voice region. A slice voice
// carries the rest mark (a rest of the voice starts here), the rest position, a value the
// notation's chords keep, the voice's beam group starting here and its articulation.
#pragma once

#include "engine/song/measures/TRACKPOS.h"

namespace QV {

class CEngraveArticulation;
class CEngraveBeamGroup;
class CTrackMeasureSlice;

class CTrackMeasureSliceVoice : public CTrackPosition {
    DECLARE_SERIAL(CTrackMeasureSliceVoice)
public:
    // For the archive.
    CTrackMeasureSliceVoice();
    // Values 0; with a parent, the parent's AddChild takes the voice.
    CTrackMeasureSliceVoice(CUndoManager* pUndo, int nVoice, CTrackPosition* pParent);
    // Voice, rest mark, rest position and chord value of the source, with copies of its
    // beam group and articulation.
    CTrackMeasureSliceVoice(CUndoManager* pUndo, const CTrackMeasureSliceVoice& source,
                            CTrackPosition* pParent);
    // Frees the beam group and the articulation unless the undo library took the voice
    // over.
    ~CTrackMeasureSliceVoice() override;

    // The position record, the voice (a word), the beam group and the articulation, rest
    // mark and rest position (a byte each, schema 412 on), the chord value (a word, read
    // unsigned, schema 469 on).
    void Serialize(CArchive& ar) override;

    // ---- Track-position operations
    // Kinds 0 and 1 delete the beam group.
    void ReleaseBeamGroup(CUndoManager* pUndo, int nKind) override;
    // Nothing.
    void AddChild(CUndoManager* pUndo, CTrackPosition* pChild) override;
    // One beam group and one articulation.
    void AddEngraving(CUndoManager* pUndo, CEngrave* pEngrave) override;
    void DeleteContents(CUndoManager* pUndo) override;
    // Nothing.
    void RemoveChild(CUndoManager* pUndo, CTrackPosition* pChild) override;
    BOOL RemoveEngraving(CUndoManager* pUndo, CEngrave* pEngrave) override;
    BOOL FlushEngravings(BOOL bSkip, CTrackMeasure* pMeasure) override;
    // Scales the beam group.
    void ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) override;

    // The snapshot keeps the values and the two engravings, not the parent.
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    // Rest mark, rest position, chord value, beam group and articulation all zero.
    bool IsDefault() const;
    int GetVoice() const { return m_nVoice; }
    // The parent, which must be a slice.
    CTrackMeasureSlice* GetSlice() const;
    int GetRestMark() const { return m_nRestMark; }
    int GetRestPosition() const { return m_nRestPosition; }
    int GetChordValue() const { return m_nChordValue; }
    CEngraveBeamGroup* GetBeamGroup() const { return m_pBeamGroup; }
    CEngraveArticulation* GetArticulation() const { return m_pArticulation; }
    // The articulation engraving; with bCreate one is made when there is none
    // (engine/engrave/ENARTICL.cpp).
    CEngraveArticulation* GetEngraveArticulation(CUndoManager* pUndo, bool bCreate);
    // Each marks the measure for engraving, records the voice with the song's manager and
    // stores.
    void SetRestMark(int nValue);
    void SetRestPosition(int nValue);
    void SetChordValue(int nValue);

    int m_nVoice = 0;
    int m_nRestMark = 0;
    int m_nRestPosition = 0;
    int m_nChordValue = 0;
    CEngraveBeamGroup* m_pBeamGroup = nullptr;       // owned
    CEngraveArticulation* m_pArticulation = nullptr; // owned
};

class CTrackMeasureSliceVoiceUndoSnapshot : public CUndoSnapshot {
public:
    int m_nVoice = 0;
    int m_nRestMark = 0;
    int m_nRestPosition = 0;
    int m_nChordValue = 0;
    CEngraveBeamGroup* m_pBeamGroup = nullptr;
    CEngraveArticulation* m_pArticulation = nullptr;
};

} // namespace QV
