// The song's option records that travel with the score file: the pickup-beats options and
// the note-duration adjustment table. Both are stored inline in the song's record, gated
// on the song's file schema.
//
// The least form the song needs: the values, their defaults, undo of the pickup-beats
// options (kept as a second object of the class) and the records. Their computations join
// them with the options' own code.
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Object.h"

namespace QV {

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

    int m_nValue[8] = {1, 1, 0, 1, 1, 1, 1, 0};
};

class CNoteDurationAdjustmentTable : public CObject {
    DECLARE_SERIAL(CNoteDurationAdjustmentTable)
public:
    static constexpr int kRows = 13;
    static const int s_thresholds[kRows];
    static const int s_defaultOffsets[kRows];

    // The default offsets.
    CNoteDurationAdjustmentTable();
    // The thirteen offsets as 52 raw bytes (little-endian 32-bit values).
    void Serialize(CArchive& ar) override;

    int m_nOffset[kRows];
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
