// Track measures: one track's content inside one measure of the song, and the array of
// them that every track owns (index i holds the measure of index i).
//
// This is the least form the song, its commands and the tracks need: a measure keeps its
// index, its conductor measure, its clef and keys, the modified mark that the end of a
// command validates and clears, and the needs-engraving flag that the engraving run
// clears. Slices, zones, spanning objects, free texts and layouts join it with the
// measure's own code.
#pragma once

#include "Undo/src/Undo.h"
#include "engine/song/Notedefs.h"
#include "platform/core/Object.h"

namespace QV {

class CConductor;
class CConductorMeasure;
class CEngrave;
class CTrack;
class CTrackMeasure;
class CTrackMeasureArray;

// The common base of a track measure's parts: a parent, the way up to the measure and
// its track, and undoable deletion.
class CTrackPosition : public CObject, public CUndoObj {
    DECLARE_SERIAL(CTrackPosition)
public:
    CTrackPosition();
    explicit CTrackPosition(CUndoManager* pUndo);

    // The parent as an object reference.
    void Serialize(CArchive& ar) override;

    // Empties the object, takes it out of its parent when asked and deletes it undoably.
    virtual void Delete(CUndoManager* pUndo, bool bRemoveFromParent);
    // The measure at the top of the parent chain.
    virtual CTrackMeasure* GetTrackMeasure();
    virtual CTrack* GetTrack();
    virtual CConductor* GetConductor();
    virtual void AddEngraving(CUndoManager* pUndo, CEngrave* pEngrave);
    virtual BOOL RemoveEngraving(CUndoManager* pUndo, CEngrave* pEngrave);
    virtual void RemoveChild(CUndoManager* pUndo, CTrackPosition* pChild);
    virtual void DeleteContents(CUndoManager* pUndo);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
    void OnUndoKindChanged(int nKind) override;

    CTrackPosition* m_pParent = nullptr;
    int m_bUndoTouched = 0;
};

class CTrackPositionUndoSnapshot : public CUndoSnapshot {
public:
    CTrackPosition* m_pParent = nullptr;
};

class CTrackMeasure : public CTrackPosition {
    DECLARE_SERIAL(CTrackMeasure)
public:
    // For the archive: needs engraving, no modified mark.
    CTrackMeasure();
    CTrackMeasure(CUndoManager* pUndo, int nIndex, CTrackMeasureArray* pArray,
                  CConductorMeasure* pConductorMeasure);

    // The position record, the index (16 bits), the owner array, the conductor measure,
    // the clef (16 bits), the concert and the written key and the key mark (a byte).
    void Serialize(CArchive& ar) override;

    CTrackMeasure* GetTrackMeasure() override { return this; }
    CTrack* GetTrack() override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
    // Undo and redo mark the measure for engraving.
    void OnUndoKindChanged(int nKind) override;

    int GetMeasureIndex() const { return m_nMeasureIndex; }
    CTrackMeasureArray* GetOwnerArray() const { return m_pOwnerArray; }
    CConductorMeasure* GetConductorMeasure() const { return m_pConductorMeasure; }

    // The modified mark (and the track's mark); no undo record.
    void SetModified();
    bool IsModified() const { return m_bModified != 0; }
    void ClearModified() { m_bModified = 0; }
    // With bSet and bUndoable inside a command, the measure records its state first.
    void SetNeedsEngraving(bool bSet, bool bUndoable);
    // The measure's own flag, or its conductor measure's.
    bool NeedsEngraving() const;

    // The end-of-command check of the measure's content; throws CNotationException when
    // the measure is not acceptable.
    void Validate(bool bFirstOption, bool bSecondOption);

    int GetClef() const { return m_nClef; }
    void SetClef(CUndoManager* pUndo, int nClef);
    const KEYSIG& GetConcertKey() const { return m_concertKey; }
    const KEYSIG& GetWrittenKey() const { return m_writtenKey; }
    // The concert form sets the sounding key and derives the written key from the
    // track's transposition; the written form sets only the written key.
    void SetKey(CUndoManager* pUndo, int nAccidentals, int nKind, bool bConcert);
    int GetKeyMark() const { return m_nKeyMark; }
    void SetKeyMark(CUndoManager* pUndo, int nMark);
    // True when either measure has no conductor measure, else whether both meters match.
    bool HasSameMeter(const CTrackMeasure* pOther) const;
    void ShiftMeasureIndex(CUndoManager* pUndo, int nDelta);
    // The song's undo manager while it records, else null.
    CUndoManager* GetUndoManager();

    CTrackMeasureArray* m_pOwnerArray = nullptr;
    int m_nMeasureIndex = 0;
    CConductorMeasure* m_pConductorMeasure = nullptr;
    int m_bModified = 0;
    int m_nClef = CLEF_TREBLE;
    KEYSIG m_concertKey{0, ACC_NONE};
    KEYSIG m_writtenKey{0, ACC_NONE};
    int m_nKeyMark = 1;
    int m_bNeedsEngraving = 1;
};

class CTrackMeasureUndoSnapshot : public CTrackPositionUndoSnapshot {
public:
    CTrackMeasureArray* m_pOwnerArray = nullptr;
    CConductorMeasure* m_pConductorMeasure = nullptr;
    int m_nClef = 0;
    KEYSIG m_concertKey;
    KEYSIG m_writtenKey;
    int m_nKeyMark = 0;
    int m_nMeasureIndex = 0;
};

class CTrackMeasureArray : public CUndoableTypedPtrArray<CUndoableObArray, CTrackMeasure*> {
    DECLARE_SERIAL(CTrackMeasureArray)
public:
    CTrackMeasureArray();
    CTrackMeasureArray(CUndoManager* pUndo, CTrack* pTrack);
    ~CTrackMeasureArray() override;

    // The array's record, then the owning track.
    void Serialize(CArchive& ar) override;

    // The measure of the index. Past the end, with bCreate, measures are appended up to
    // it, each carrying the clef and the concert key of the last one before it.
    CTrackMeasure* GetMeasure(int nIndex, CUndoManager* pUndo, bool bCreate);
    // The index of a measure of the array (assertion when it is not in it).
    int IndexOf(const CTrackMeasure* pMeasure) const;
    CTrack* GetTrack() const { return m_pTrack; }

    // Empties every slot undoably and deletes every measure.
    void OnUndoableDelete(CUndoManager* pUndo) override;

    CTrack* m_pTrack = nullptr;

protected:
    // Makes the measure of a new index; the conductor's array makes conductor measures.
    virtual CTrackMeasure* CreateMeasure(CUndoManager* pUndo, int nIndex);
};

} // namespace QV
