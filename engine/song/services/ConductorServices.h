// What the conductor and its measures use of the engraving records and the notation
// elements: the barline at the end of a measure, the adjustment barlines inside it, the
// brackets and the bracket list drawn across it, and the list that records ties across a
// change of the measure structure.
//
// The least forms the conductor needs: the fields, records, undo snapshots, ownership
// and the list operations. The engraving records and the notation elements complete them
// under the same names.
#pragma once

#include "engine/song/services/EngraveServices.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"

#include <vector>

namespace QV {

class CConductorMeasure;
class CEngraveBracketList;
class CTrack;
class CTrackList;

// Barline styles that carry the repeat signs.
inline constexpr int kBarlineEndRepeat = 2; // also the final barline
inline constexpr int kBarlineStartRepeat = 3;
inline constexpr int kBarlineBothRepeats = 4;

// The barline at the end of a conductor measure.
class CEngraveBarline : public CEngrave {
    DECLARE_SERIAL(CEngraveBarline)
public:
    CEngraveBarline() = default;
    // Owned by the measure, which takes it as its barline.
    CEngraveBarline(CUndoManager* pUndo, CConductorMeasure* pMeasure);

    // The engraving record, the style (a word); from schema 421 the two flags (a byte
    // each), else both 0.
    void Serialize(CArchive& ar) override;

    int GetStyle() const { return m_nStyle; }
    void SetStyle(CUndoManager* pUndo, int nStyle);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int m_nStyle = 0;
    int m_bLayoutFlag = 0;
    int m_bSecondFlag = 0;
};

class CEngraveBarlineUndoSnapshot : public CEngraveUndoSnapshot {
public:
    int m_nStyle = 0;
    int m_bLayoutFlag = 0;
    int m_bSecondFlag = 0;
};

// A barline inside a measure, where the notation shows a change of meter.
class CEngraveAdjustmentBarline : public CEngrave {
    DECLARE_SERIAL(CEngraveAdjustmentBarline)
public:
    CEngraveAdjustmentBarline() = default;
    // Owned by the measure, which links it into its list by time.
    CEngraveAdjustmentBarline(CUndoManager* pUndo, CConductorMeasure* pMeasure,
                              const TIMEVALUE& time);

    // The engraving record, the time, the next one (a reference) and the two meters.
    void Serialize(CArchive& ar) override;

    const TIMEVALUE& GetTime() const { return m_time; }
    CEngraveAdjustmentBarline* GetNext() const { return m_pNext; }
    void SetNext(CUndoManager* pUndo, CEngraveAdjustmentBarline* pNext);
    void SetMeters(CUndoManager* pUndo, const METER& first, const METER& second);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    TIMEVALUE m_time;
    CEngraveAdjustmentBarline* m_pNext = nullptr;
    METER m_firstMeter;
    METER m_secondMeter;
};

class CEngraveAdjustmentBarlineUndoSnapshot : public CEngraveUndoSnapshot {
public:
    TIMEVALUE m_time;
    CEngraveAdjustmentBarline* m_pNext = nullptr;
    METER m_firstMeter;
    METER m_secondMeter;
};

// An upbeat record of old files (below schema 435): read and dropped.
class CEngraveUpbeat : public CEngrave {
    DECLARE_SERIAL(CEngraveUpbeat)
public:
    CEngraveUpbeat() = default;

    // The engraving record, a value (a word), a time, a value and a time.
    void Serialize(CArchive& ar) override;

    int m_nFirstValue = 0;
    TIMEVALUE m_firstTime;
    int m_nSecondValue = 0;
    TIMEVALUE m_secondTime;
};

// A bracket or brace joining the staves of a range of tracks; chained in a bracket list.
class CEngraveBracket : public CEngrave {
    DECLARE_SERIAL(CEngraveBracket)
public:
    CEngraveBracket() = default;
    // Owned by the list's measure, which links it at the head of its list.
    CEngraveBracket(CUndoManager* pUndo, CTrack* pFirstTrack, CTrack* pLastTrack, int nKind,
                    CEngraveBracketList* pList);
    // A copy of kind, tracks and adjustment values for another list.
    CEngraveBracket(CUndoManager* pUndo, const CEngraveBracket& source, CEngraveBracketList* pList);
    // Unlinks itself without a manager unless the undo library took it over.
    ~CEngraveBracket() override;

    // The list (a reference), the kind (a word), both tracks (references) and the three
    // adjustment values (words).
    void Serialize(CArchive& ar) override;

    // Unlinks the bracket from its list.
    void OnUndoableDelete(CUndoManager* pUndo) override;
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CEngraveBracketList* m_pList = nullptr;
    CEngraveBracket* m_pNext = nullptr; // not stored
    int m_nKind = 0;
    CTrack* m_pFirstTrack = nullptr;
    CTrack* m_pLastTrack = nullptr;
    int m_nAdjust[3] = {0, 0, 0};
};

class CEngraveBracketUndoSnapshot : public CEngraveUndoSnapshot {
public:
    CEngraveBracketList* m_pList = nullptr;
    CEngraveBracket* m_pNext = nullptr;
    int m_nKind = 0;
    CTrack* m_pFirstTrack = nullptr;
    CTrack* m_pLastTrack = nullptr;
    int m_nAdjust[3] = {0, 0, 0};
};

// The brackets drawn from a conductor measure on; owns its brackets.
class CEngraveBracketList : public CEngrave {
    DECLARE_SERIAL(CEngraveBracketList)
public:
    CEngraveBracketList() = default;
    // Empty; the measure takes it as its bracket list.
    CEngraveBracketList(CUndoManager* pUndo, CConductorMeasure* pMeasure);
    // A copy of every bracket of the source, in the source's order.
    CEngraveBracketList(CUndoManager* pUndo, const CEngraveBracketList& source,
                        CConductorMeasure* pMeasure);

    // The bracket count (a word), then each bracket as an object from the first. Below
    // schema 449 the framework list's record, read the same way.
    void Serialize(CArchive& ar) override;

    CEngraveBracket* GetFirst() const { return m_pFirst; }
    int GetCount() const;
    void InsertBracket(CUndoManager* pUndo, CEngraveBracket* pBracket, bool bAtHead);
    // A bracket that is not in the list changes nothing.
    void RemoveBracket(CUndoManager* pUndo, CEngraveBracket* pBracket);
    CEngraveBracket* CreateBracket(CUndoManager* pUndo, CTrack* pFirstTrack, CTrack* pLastTrack,
                                   int nKind);

    // Deletes every bracket with the manager.
    void OnUndoableDelete(CUndoManager* pUndo) override;
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CEngraveBracket* m_pFirst = nullptr;
};

class CEngraveBracketListUndoSnapshot : public CEngraveUndoSnapshot {
public:
    CEngraveBracket* m_pFirst = nullptr;
};

// Ties of notes across places where the measure structure changes: recorded before the
// change, made again between the notes that stand there afterwards.
class CListTieReConnect {
public:
    struct Record {
        int nTick;
        CTrack* pTrack;
        int nVoice;
        int nPitch;
        bool operator==(const Record&) const = default;
    };

    // The ties of every non-conductor track that cross the location.
    void RecordTies(CTrackList* pTrackList, const CLocation& location);
    void RecordTies(CTrack* pTrack, const CLocation& location);
    // Appends a record unless an equal one is there.
    void Add(int nTick, CTrack* pTrack, int nVoice, int nPitch);
    void Reconnect(CUndoManager* pUndo);
    const std::vector<Record>& GetRecords() const { return m_records; }

private:
    std::vector<Record> m_records;
};

} // namespace QV
