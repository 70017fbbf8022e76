// The slice marks that show one point of a staff: dynamic marks, rehearsal marks and
// fingerings. A slice holds at most one of each class, found or made by FindOrCreate.
#pragma once

#include "Undo/src/UndoState.h"
#include "engine/engrave/engrave.h"

#include <string>

namespace QV {

// The same on a track: the slice at the measure and time is made when bCreate is set.
CTrackMeasureSlice* GetSliceForMark(CTrack* pTrack, int nMeasure, const TIMEVALUE& time,
                                    CUndoManager* pUndo, bool bCreate);

// The undoable fields of CEngraveDynamicMark.
struct CEngraveDynamicMarkUndoState {
    int m_nDynamic = 6;
    int m_nPlacement = 4;
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
};

using CEngraveDynamicMarkUndoSnapshot =
    CUndoStateSnapshot<CEngraveDynamicMarkUndoState, CEngraveUndoSnapshot>;

class CEngraveDynamicMark : public CTrackMeasureSliceEngrave, public CEngraveDynamicMarkUndoState {
    DECLARE_SERIAL(CEngraveDynamicMark)
public:
    CEngraveDynamicMark() = default;
    // Taken by the slice, its measure marked.
    CEngraveDynamicMark(CUndoManager* pUndo, CTrackMeasureSlice* pSlice);

    // Dynamic and placement codes (words), x and y offsets (words, sign-extended).
    void Serialize(CArchive& ar) override;
    void SetNotationObject(CNotation* pNotation) override { m_pNotation = pNotation; }
    CNotation* GetNotationObject() const override { return m_pNotation; }
    CTrackMeasureSliceEngrave* Clone(CUndoManager* pUndo,
                                     CTrackMeasureSlice* pSlice) const override;
    // Shown by the notation side, which makes the mark from the engraving.
    void CreateNotationObject(CUndoManager*, CScore*, CTrack*, int, const TIMEVALUE&) override {}
    bool IsIndependentOfNotes() const override { return true; }

    static CEngraveDynamicMark* FindOrCreate(CTrackMeasureSlice* pSlice, CUndoManager* pUndo,
                                             bool bCreate);
    static CEngraveDynamicMark* FindOrCreate(CTrack* pTrack, int nMeasure, const TIMEVALUE& time,
                                             CUndoManager* pUndo, bool bCreate);
    void SetOffset(CUndoManager* pUndo, int x, int y);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CNotation* m_pNotation = nullptr; // not stored, not undone
};

// The undoable fields of CEngraveRehearsalMark.
struct CEngraveRehearsalMarkUndoState {
    std::string m_text;
    int m_nFontIndex = 0;
};

using CEngraveRehearsalMarkUndoSnapshot =
    CUndoStateSnapshot<CEngraveRehearsalMarkUndoState, CEngraveUndoSnapshot>;

class CEngraveRehearsalMark : public CTrackMeasureSliceEngrave,
                              public CEngraveRehearsalMarkUndoState {
    DECLARE_SERIAL(CEngraveRehearsalMark)
public:
    CEngraveRehearsalMark() = default;
    CEngraveRehearsalMark(CUndoManager* pUndo, CTrackMeasureSlice* pSlice);

    // The text, the font index (signed word).
    void Serialize(CArchive& ar) override;
    void SetNotationObject(CNotation* pNotation) override { m_pNotation = pNotation; }
    CNotation* GetNotationObject() const override { return m_pNotation; }
    // The text; the font index translated into the new slice's song.
    CTrackMeasureSliceEngrave* Clone(CUndoManager* pUndo,
                                     CTrackMeasureSlice* pSlice) const override;
    void CreateNotationObject(CUndoManager*, CScore*, CTrack*, int, const TIMEVALUE&) override {}
    bool IsTempoChordOrRehearsal() const override { return true; }
    bool IsHiddenBy(const CStaffDescription* pStaff,
                    const CEngravingFilter* pFilter) const override;
    bool IsIndependentOfNotes() const override { return true; }

    static CEngraveRehearsalMark* FindOrCreate(CTrackMeasureSlice* pSlice, CUndoManager* pUndo,
                                               bool bCreate);
    static CEngraveRehearsalMark* FindOrCreate(CTrack* pTrack, int nMeasure, const TIMEVALUE& time,
                                               CUndoManager* pUndo, bool bCreate);
    void SetFontIndex(CUndoManager* pUndo, int nIndex);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CNotation* m_pNotation = nullptr; // not stored, not undone
};

// The undoable fields of CEngraveFingering.
struct CEngraveFingeringUndoState {
    int m_nFinger = 0;
};

using CEngraveFingeringUndoSnapshot =
    CUndoStateSnapshot<CEngraveFingeringUndoState, CEngraveUndoSnapshot>;

class CEngraveFingering : public CTrackMeasureSliceEngrave, public CEngraveFingeringUndoState {
    DECLARE_SERIAL(CEngraveFingering)
public:
    CEngraveFingering() = default;
    CEngraveFingering(CUndoManager* pUndo, CTrackMeasureSlice* pSlice);

    // The finger (a byte).
    void Serialize(CArchive& ar) override;
    void SetNotationObject(CNotation* pNotation) override { m_pNotation = pNotation; }
    CNotation* GetNotationObject() const override { return m_pNotation; }
    CTrackMeasureSliceEngrave* Clone(CUndoManager* pUndo,
                                     CTrackMeasureSlice* pSlice) const override;
    void CreateNotationObject(CUndoManager*, CScore*, CTrack*, int, const TIMEVALUE&) override {}
    bool IsHiddenBy(const CStaffDescription* pStaff,
                    const CEngravingFilter* pFilter) const override;

    static CEngraveFingering* FindOrCreate(CTrackMeasureSlice* pSlice, CUndoManager* pUndo,
                                           bool bCreate);
    static CEngraveFingering* FindOrCreate(CTrack* pTrack, int nMeasure, const TIMEVALUE& time,
                                           CUndoManager* pUndo, bool bCreate);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CNotation* m_pNotation = nullptr; // not stored, not undone
};

} // namespace QV
