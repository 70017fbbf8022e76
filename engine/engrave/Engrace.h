// Grace-note groups: grace notes or an appoggiatura before their principal note.
#pragma once

#include "engine/engrave/EnOrnmnt.h"

namespace QV {

// Grace notes (or an appoggiatura) before their principal note at the group's end.
class CEngraveGraceNoteGroup : public CEngraveOrnament {
    DECLARE_SERIAL(CEngraveGraceNoteGroup)
public:
    CEngraveGraceNoteGroup() = default;
    CEngraveGraceNoteGroup(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CLocation& start,
                           const CLocation& end, bool bAppoggiatura);

    // The ornament's record, then the appoggiatura flag (byte).
    void Serialize(CArchive& ar) override;
    BOOL IncludesEnd() const override { return TRUE; }
    // Start and end; the principal at the end belongs to the group.
    void GetRange(CLocation& start, CLocation& end, BOOL& bIncludesEnd) const override;
    // 12 grace notes, 13 an appoggiatura.
    int GetOrnamentCode() const override { return m_bAppoggiatura != 0 ? 13 : 12; }
    bool IsAppoggiatura() const { return m_bAppoggiatura != 0; }

    int m_bAppoggiatura = 0;
};

} // namespace QV
