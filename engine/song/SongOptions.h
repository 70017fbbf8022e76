// The song's option records that travel with the score file: the pickup-beats options and
// the note-duration adjustment table. Both are stored inline in the song's record, gated
// on the song's file schema.
//
// The pickup-beats options are undoable (their undo state is a second object of the class);
// the adjustment table is not recorded. An attack and release table of a few old schemas is
// read past.
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Object.h"

#include <string>

namespace QV {

class CConductor;
class CLocation;
class CSelectedNotationList;
class CStaffArrangement;
class CTrack;

class CPickupBeatsOptions : public CObject, public CUndoObj {
    DECLARE_SERIAL(CPickupBeatsOptions)
public:
    CPickupBeatsOptions();

    // Bytes for values 1 and 4, words for 2, 3 and 5; value 6 (a byte) from song schema
    // 438, value 7 (a byte) from 439, value 8 (a signed word) from 496.
    void Serialize(CArchive& ar) override;
    bool operator==(const CPickupBeatsOptions& other) const;

    CUndoObj* CreateUndoCopy() override;
    void CopyUndoStateFrom(CUndoObj* pObject) override;

    void SetValue(CUndoManager* pUndo, int nIndex, int nValue);
    // Records the state with the manager, then stores the eight values.
    void SetOptions(CUndoManager* pUndo, int v1, int v2, int v3, int v4, int v5, int v6, int v7,
                    int v8);

    // The lead-in that ends at the location: value 2 (value 8 with bAlternative) full
    // measures before the location's measure, measures before measure 0 counted with the
    // meter of measure 0, plus the location's own offset in its measure.
    int GetPickupTicks(const CConductor* pConductor, const CLocation& location,
                       bool bAlternative) const;
    // Ticks from the location to value 5 measures later, rounded up to the start of the
    // following measure when the location is inside a measure.
    int GetTrailingTicks(const CConductor* pConductor, const CLocation& location) const;

    int m_nValue[8] = {1, 1, 0, 1, 1, 1, 1, 0};
};

class CNoteDurationAdjustmentTable : public CObject {
    DECLARE_SERIAL(CNoteDurationAdjustmentTable)
public:
    static constexpr int kRows = 13;
    static const int s_thresholds[kRows];
    static const int s_defaultOffsets[kRows];

    // The application's profile section of its own default table: one key per row, named
    // "t" and the row's threshold.
    static constexpr const char* kProfileSection = "DurationAdjustment";

    // The default offsets.
    CNoteDurationAdjustmentTable();
    // The thirteen offsets as 52 raw bytes (little-endian 32-bit values).
    void Serialize(CArchive& ar) override;

    // Rows below 0 give row 0, rows above 12 row 12.
    static int GetDurationThreshold(int nRow);
    // The first row whose threshold is at least the length; the triplet rows count only
    // for exact note values and dotted lengths.
    static int IndexOfDuration(int nTicks);
    static std::string GetProfileKey(int nRow);

    int GetAdjustment(int nTicks) const { return m_nOffset[IndexOfDuration(nTicks)]; }
    // Stores the offset (raised to 1 - ticks, so the note keeps a tick) in the row of the
    // duration, and in the other table too when one is given; answers the row.
    int SetAdjustment(int nTicks, int nOffset, CNoteDurationAdjustmentTable* pOther);
    void Copy(const CNoteDurationAdjustmentTable& other);
    void SetDefaults();

    // Learns the offsets from the first pieces of the notes of the tracks whose staves run
    // from the first track's to the last track's in the arrangement, between the two
    // locations: each row that has notes takes their mean offset (truncated); rows without
    // notes keep theirs. The other table, when given, takes the same rows.
    void MeasureFromRange(const CStaffArrangement* pArrangement, const CTrack* pFirst,
                          const CTrack* pLast, const CLocation& from, const CLocation& to,
                          CNoteDurationAdjustmentTable* pOther);
    // Sets the performed release of each of those notes to its written end plus the offset
    // of its row.
    void ApplyToRange(CUndoManager* pUndo, const CStaffArrangement* pArrangement,
                      const CTrack* pFirst, const CTrack* pLast, const CLocation& from,
                      const CLocation& to) const;

    // The same over the selected note heads of a score that continue no tie: the row from
    // the duration their chord holds, the written end from the note's written release
    // (defined with the notation tree, engine/notation/DurationAdjustSelection.cpp).
    void MeasureFromSelection(CSelectedNotationList* pSelection,
                              CNoteDurationAdjustmentTable* pOther);
    void ApplyToSelection(CUndoManager* pUndo, CSelectedNotationList* pSelection) const;

    // The application's default table from its profile file, and back.
    void ReadFromProfile(const std::string& profilePath);
    void WriteToProfile(const std::string& profilePath) const;

    int m_nOffset[kRows];

private:
    // Each row that has notes takes the truncated mean of their offsets, in both tables
    // (the other one when given).
    static void TakeMeans(const long long* sums, const int* counts, int* offsets,
                          int* otherOffsets);
};

// Fifty-two values that only files of song schemas 415 to 432 hold; they are read past and
// never written.
class CAttackReleaseOffsetTable : public CObject {
    DECLARE_SERIAL(CAttackReleaseOffsetTable)
public:
    static constexpr int kValues = 52;
    CAttackReleaseOffsetTable() = default;
    // A raw block of 208 bytes; reading only.
    void Serialize(CArchive& ar) override;

    int m_nValue[kValues] = {};
};

} // namespace QV
