// Conductor measures: the song-wide part of each measure, kept by the conductor in its
// measure array. A conductor measure is where the measure starts on the song's tick line
// and how long it is, its meter and beam grouping, its barline and repeat signs, its
// endings, the adjustment barlines and brackets drawn across it, extra horizontal space
// over stretches of it, its per-layout settings and the branch instructions that tell
// playback where to go after it. Every track measure of the same index points to it.
//
// The array turns locations into song ticks and back (480 ticks per quarter note). Past
// the last measure, measures of the last measure's length follow; an empty array counts
// measures of 1920 ticks.
//
// Setters take the undo manager (null records nothing) and record the object's state
// before they change it. The branch cursor is playback state: neither stored nor undone.
#pragma once

#include "engine/song/measures/LayoutRecords.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/measures/Trckmeas.h"

#include <atomic>
#include <string>

namespace QV {

class CBranchInstruction;
class CConductor;
class CConductorMeasureArray;
class CEngraveAdjustmentBarline;
class CEngraveBarline;
class CEngraveBracketList;
class CStaffArrangement;

inline constexpr METER g_meter4over4 = METER::FromGroups(4, 0, 0, 0, 4);

// The score file keeps a measure's length in a signed 16-bit word.
inline constexpr int kMaxMeasureLengthTicks = 32767;
// Refuses (error 10822) a measure longer than the score file can keep.
void CheckMeasureLength(int nTicks);

// Extra horizontal space given to the time span [start, end) of a measure. The records of
// a measure lie in time order and cover touched ranges without gaps.
class CConductorMeasureHorzSpace : public CObject, public CUndoObj {
    DECLARE_SERIAL(CConductorMeasureHorzSpace)
public:
    // Start and end undefined (for loading).
    CConductorMeasureHorzSpace();
    CConductorMeasureHorzSpace(CUndoManager* pUndo, int nAmount, const TIMEVALUE& start,
                               const TIMEVALUE& end);

    // The amount (a word, read back zero-extended), start and end, the next record (a
    // reference).
    void Serialize(CArchive& ar) override;

    // The share of the amount before the time: amount * (t - start) / (end - start),
    // truncated; 0 when the amount is 0 or below.
    int GetShareBefore(const TIMEVALUE& time) const;
    // Cuts the record at the time: a new record with the rest of the amount follows it.
    CConductorMeasureHorzSpace* SplitAt(CUndoManager* pUndo, const TIMEVALUE& time);
    void SetAmount(CUndoManager* pUndo, int nAmount);
    void SetNext(CUndoManager* pUndo, CConductorMeasureHorzSpace* pNext);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int m_nAmount = 0;
    TIMEVALUE m_start;
    TIMEVALUE m_end;
    CConductorMeasureHorzSpace* m_pNext = nullptr;
};

class CConductorMeasureHorzSpaceUndoSnapshot : public CUndoSnapshot {
public:
    int m_nAmount = 0;
    TIMEVALUE m_start;
    TIMEVALUE m_end;
    CConductorMeasureHorzSpace* m_pNext = nullptr;
};

using CConductorMeasureLayout = CLayout<CConductorMeasureLayoutItem>;

// Which of a measure's two branch chains: the effective one (played, edited by the user)
// or the automatic one (built from the repeats and endings).
inline constexpr int kBranchEffective = 0;
inline constexpr int kBranchAutomatic = 1;

class CConductorMeasure : public CTrackMeasure {
    DECLARE_SERIAL(CConductorMeasure)
public:
    // For loading: the fields the record does not set are zero.
    CConductorMeasure();
    // The measure number is the index, the length the meter's, the layout state 1.
    CConductorMeasure(CUndoManager* pUndo, int nIndex, int nStartTick, const METER& meter,
                      const METER& grouping, CTrackMeasureArray* pArray);
    // Deletes the layout, and what the measure owns unless the undo library took it over.
    ~CConductorMeasure() override;

    // The track measure's record, then the conductor measure's fields (gated on the same
    // schema).
    void Serialize(CArchive& ar) override;

    // ---- Track-position operations
    CConductor* GetConductor() override;
    void AddEngraving(CUndoManager* pUndo, CEngrave* pEngrave) override;
    BOOL RemoveEngraving(CUndoManager* pUndo, CEngrave* pEngrave) override;
    void DeleteContents(CUndoManager* pUndo) override;
    BOOL FlushEngravings(BOOL bSkip, CTrackMeasure* pMeasure) override;
    // The meter and grouping scaled, then the track measure and the horizontal-space
    // records; the start tick and the length are the caller's.
    void ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) override;

    // ---- Undo
    void OnUndoableDelete(CUndoManager* pUndo) override;
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
    // Undo and redo touching the measure mark it for a new layout.
    void OnUndoKindChanged(int nKind) override;

    // ---- Values
    int GetStartTick() const { return m_nStartTick; }
    int GetEndTime() const { return m_nStartTick + m_nLength; }
    int GetLengthTicks() const { return m_nLength; }
    const METER& GetMeter() const { return m_meter; }
    const METER& GetBeamGrouping() const { return m_beamGrouping; }
    // The display values of the time signature (GetMeterOption): always shown, or neither a
    // time signature nor an empty measure's whole-measure rest.
    static constexpr int kMeterAlwaysShown = 1;
    static constexpr int kMeterNeverShown = 2;
    int GetMeterOption() const { return m_nMeterOption; }
    int GetGroupingOption() const { return m_nGroupingOption; }
    int GetMeasureNumber() const { return m_nMeasureNumber; }
    bool IsStartRepeat() const { return m_bStartRepeat != 0; }
    bool IsEndRepeat() const { return m_bEndRepeat != 0; }
    int GetEndingNumbers() const { return m_nEndingNumbers; }
    int GetEndingSpan() const { return m_nEndingSpan; }
    int GetEndingOption() const { return m_nEndingOption; }
    int GetLayoutState() const { return m_nLayoutState; }
    bool NeedsLayout() const { return m_nLayoutState != 0; }

    // Sets both; the length becomes the meter's. Answers the length. Marks nothing. A meter
    // longer than a measure can be is refused before anything changes.
    int SetMeter(CUndoManager* pUndo, const METER& meter, const METER& grouping);
    void SetBeamGrouping(CUndoManager* pUndo, const METER& grouping);
    void SetStartTick(CUndoManager* pUndo, int nTick);
    void SetMeterOption(CUndoManager* pUndo, int nValue);
    void SetGroupingOption(CUndoManager* pUndo, int nValue);
    // The repeat signs, with the barline styles that show them; with bRebuild the branch
    // pass runs.
    void SetStartRepeat(CUndoManager* pUndo, bool bOn, bool bRebuild);
    void SetEndRepeat(CUndoManager* pUndo, bool bOn, bool bRebuild);
    // The bit set of the endings 1..16 that begin here (bit n - 1 for ending n).
    void SetEndingNumbers(CUndoManager* pUndo, int nBits, bool bRebuild);
    void SetEndingSpan(CUndoManager* pUndo, int nSpan);
    void SetEndingOption(CUndoManager* pUndo, int nValue);
    int CountEndingNumbers() const;
    void CopyRepeatSettings(CUndoManager* pUndo, const CConductorMeasure* pOther);
    void ClearRepeatSettings(CUndoManager* pUndo, bool bKeepStartRepeat);
    // Marks the measure of this index in every track (the conductor included).
    void SetTrackMeasuresNeedEngraving();
    void InvalidateLayout(CUndoManager* pUndo);
    void SetLayoutStateTwo();
    void SetLayoutStateThree();
    void ClearLayoutState();

    // ---- Engravings
    // The barline; with bCreate a new one is made when there is none.
    CEngraveBarline* GetEngraveBarline(CUndoManager* pUndo, bool bCreate);
    CEngraveBracketList* GetEngraveBracketList(CUndoManager* pUndo, bool bCreate);
    // A copy of this measure's bracket list (in the same order) replaces the target's, and
    // this measure's list is deleted.
    void MoveEngraveBracketList(CUndoManager* pUndo, CConductorMeasure* pTarget);
    CEngraveAdjustmentBarline* GetFirstAdjustmentBarline() const {
        return m_pFirstAdjustmentBarline;
    }
    // Inserted before the first one whose time is equal or later.
    void AddAdjustmentBarline(CUndoManager* pUndo, CEngraveAdjustmentBarline* pEngrave);
    void RemoveAdjustmentBarline(CUndoManager* pUndo, CEngraveAdjustmentBarline* pEngrave);
    void DeleteAdjustmentBarlines(CUndoManager* pUndo);
    CEngraveAdjustmentBarline* FindAdjustmentBarline(const TIMEVALUE& time) const;

    // ---- Horizontal space
    CConductorMeasureHorzSpace* GetFirstHorzSpace() const { return m_pFirstHorzSpace; }
    // Spreads the amount over [start, end) in proportion to time.
    void AddHorzSpace(CUndoManager* pUndo, int nAmount, const TIMEVALUE& start,
                      const TIMEVALUE& end);
    void RemoveHorzSpace(CUndoManager* pUndo, const TIMEVALUE& start, const TIMEVALUE& end);
    void ClearHorzSpace(CUndoManager* pUndo);
    // Deletes the records that begin inside [start, end), whole and uncut.
    void RemoveHorzSpaceBeginningIn(CUndoManager* pUndo, const TIMEVALUE& start,
                                    const TIMEVALUE& end);
    // The extra space between two times. The cursor starts at the first record and is left
    // where the next call over later times continues.
    int GetHorzSpaceBetween(const TIMEVALUE& from, const TIMEVALUE& to,
                            CConductorMeasureHorzSpace*& pCursor) const;

    // ---- Layout records (one item per staff arrangement)
    CConductorMeasureLayout* GetLayout(bool bCreate, CUndoManager* pUndo);
    CConductorMeasureLayoutItem* FindLayoutItem(CStaffArrangement* pKey, bool bCreate,
                                                CUndoManager* pUndo);
    void RemoveLayoutItem(CUndoManager* pUndo, CConductorMeasureLayoutItem* pItem);
    int GetSpacingPercent(CStaffArrangement* pKey);
    int GetSystemValue1(CStaffArrangement* pKey);
    int GetSystemValue2(CStaffArrangement* pKey);
    int GetLayoutBreakA(CStaffArrangement* pKey); // page break
    int GetLayoutBreakB(CStaffArrangement* pKey); // system break
    int GetLayoutFlagD(CStaffArrangement* pKey);
    // For the song's current staff arrangement.
    bool IsLayoutBreakASet();
    bool IsLayoutBreakBSet();
    bool IsLayoutBreakCSet(); // keep on system
    bool IsLayoutFlagDSet();
    void SetSpacingPercent(CUndoManager* pUndo, CStaffArrangement* pKey, int nPercent);
    void SetSystemValue1(CUndoManager* pUndo, CStaffArrangement* pKey, int nValue);
    void SetSystemValue2(CUndoManager* pUndo, CStaffArrangement* pKey, int nValue);
    void SetLayoutBreakA(CUndoManager* pUndo, CStaffArrangement* pKey, int bOn);
    void SetLayoutBreakB(CUndoManager* pUndo, CStaffArrangement* pKey, int bOn);
    void SetLayoutBreakC(CUndoManager* pUndo, CStaffArrangement* pKey, int bOn);
    void SetLayoutFlagD(CUndoManager* pUndo, CStaffArrangement* pKey, int bOn);

    // ---- Branch instructions (the measure's chains; see Branpass.h)
    CBranchInstruction* GetBranchChain(int nWhich) const;
    bool IsBranchChainEdited() const { return m_bBranchChainEdited != 0; }
    // The cursor's instruction, the cursor moving on; null when none is left.
    CBranchInstruction* TakeNextBranch();
    int GetBranchCount(int nWhich) const;
    // 1-based; 0 when the instruction is not in the chain.
    int GetBranchIndex(const CBranchInstruction* pInstruction, int nWhich) const;
    // Appends to the end of the chain.
    void AddBranch(CUndoManager* pUndo, int nWhich, int nTarget, const std::string& label);
    // The n-th instruction (1-based), made with go-on-normally targets up to it.
    CBranchInstruction* GetOrCreateBranch(CUndoManager* pUndo, int nWhich, int nPass);
    // Deletes every instruction of the chain undoably.
    void ClearBranchChain(CUndoManager* pUndo, int nWhich);
    // Deletes the trailing go-on-normally instructions of the chain.
    void TrimBranchChain(CUndoManager* pUndo, int nWhich);
    // Edited when the effective chain's targets differ from the automatic chain's.
    void UpdateBranchEditedFlag(CUndoManager* pUndo);
    void SetBranchCursor(CBranchInstruction* pCursor) { m_pBranchCursor = pCursor; }
    CBranchInstruction* GetBranchCursor() const { return m_pBranchCursor; }

    CConductorMeasureHorzSpace* m_pFirstHorzSpace = nullptr;
    int m_nStartTick = 0;
    METER m_meter;
    METER m_beamGrouping;
    int m_nLength = 0;
    int m_nMeterOption = 0;
    int m_nMeasureNumber = 0;
    CEngraveBarline* m_pBarline = nullptr;
    CEngraveAdjustmentBarline* m_pFirstAdjustmentBarline = nullptr;
    int m_nGroupingOption = 0;
    CEngraveBracketList* m_pBracketList = nullptr;
    int m_bStartRepeat = 0;
    int m_bEndRepeat = 0;
    int m_nEndingNumbers = 0;
    int m_nEndingSpan = 0;
    int m_nEndingOption = 0;
    int m_nLayoutState = 0;
    CConductorMeasureLayout* m_pLayout = nullptr;
    CBranchInstruction* m_pEffectiveBranch = nullptr;
    CBranchInstruction* m_pAutomaticBranch = nullptr;
    int m_bBranchChainEdited = 0;
    CBranchInstruction* m_pBranchCursor = nullptr; // playback state
    int m_nScoreCounter = 0; // a score's counter (CScore::IncrementMeasureCounter); not stored

protected:
    // The record's fields after the track measure's, read by the schema given.
    void SerializeFields(CArchive& ar, UINT nSchema);

private:
    CBranchInstruction*& ChainHead(int nWhich);
    CConductorMeasure* GetPreviousMeasure();
    CStaffArrangement* GetCurrentArrangement();
    // The horizontal-space records cover [start, end) without gaps, cut at both ends.
    void CoverHorzSpace(CUndoManager* pUndo, const TIMEVALUE& start, const TIMEVALUE& end);
    void InsertHorzSpaceAfter(CUndoManager* pUndo, CConductorMeasureHorzSpace* pPrevious,
                              CConductorMeasureHorzSpace* pRecord);
    // Frees what the measure owns, without a manager.
    void ReleaseOwned();
};

class CConductorMeasureUndoSnapshot : public CTrackMeasureUndoSnapshot {
public:
    int m_nStartTick = 0;
    METER m_meter;
    METER m_beamGrouping;
    int m_nMeasureNumber = 0;
    int m_nMeterOption = 0;
    int m_nLength = 0;
    CEngraveBarline* m_pBarline = nullptr;
    CEngraveAdjustmentBarline* m_pFirstAdjustmentBarline = nullptr;
    int m_nGroupingOption = 0;
    CEngraveBracketList* m_pBracketList = nullptr;
    int m_bStartRepeat = 0;
    int m_bEndRepeat = 0;
    int m_nEndingNumbers = 0;
    int m_nEndingSpan = 0;
    int m_nEndingOption = 0;
    CConductorMeasureLayout* m_pLayout = nullptr;
    CBranchInstruction* m_pEffectiveBranch = nullptr;
    CBranchInstruction* m_pAutomaticBranch = nullptr;
    int m_bBranchChainEdited = 0;
    int m_nLayoutState = 0;
    // Held here so that undo and redo keep the head of the records consistent.
    CConductorMeasureHorzSpace* m_pFirstHorzSpace = nullptr;
};

class CConductorMeasureArray : public CTrackMeasureArray {
    DECLARE_SERIAL(CConductorMeasureArray)
public:
    CConductorMeasureArray() = default;
    CConductorMeasureArray(CUndoManager* pUndo, CTrack* pConductor);

    // The owning track, which must be a conductor.
    CConductor* GetConductor() const;
    // The measure of the index (0 <= index < size, else assertion).
    CConductorMeasure* GetAt(int nIndex) const;
    // The measure of the index, or null outside the array.
    CConductorMeasure* GetConductorMeasure(int nIndex) const;

    // Empties the array and appends, for each measure of the other, a measure with its
    // start tick, meter and grouping.
    void CopyFrom(CUndoManager* pUndo, const CConductorMeasureArray* pOther);
    // Appends measures up to the count. (This and InsertMeasures refuse a meter longer
    // than a measure can be, before anything changes.)
    void AddMeasures(CUndoManager* pUndo, const METER& meter, const METER& grouping, int nCount);
    // n measures at the index; the later measures move by n measure lengths.
    void InsertMeasures(CUndoManager* pUndo, const METER& meter, const METER& grouping, int nAt,
                        int n);
    // n measures from the index (clamped); the later measures move back.
    void DeleteMeasures(CUndoManager* pUndo, int nAt, int n);
    int GetAbsoluteTicks(const CLocation& location) const;
    void TicksToLocation(int nTicks, CLocation& location) const;

    // The start tick of a measure index (past the end, measures of the last length).
    int GetStartTick(int nMeasure) const;
    // The length of the measure of an index, clamped to the last measure; 1920 when empty.
    int GetMeasureLengthTicks(int nMeasure) const;
    // The meter of the measure of an index, clamped to the last measure; 4/4 when empty.
    const METER& GetMeterAt(int nMeasure) const;

protected:
    CTrackMeasure* CreateMeasure(CUndoManager* pUndo, int nIndex) override;

private:
    // The measure TicksToLocation found last: it and the one after it are looked at before
    // the binary search, so that walks through the song in time order cost the same at
    // every length. Any thread may read the measures, so the hint is atomic.
    mutable std::atomic<int> m_nTicksHint{0};
};

} // namespace QV
