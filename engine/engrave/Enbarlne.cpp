/*
 * Stores a conductor measure's barline style and flags, and handles the upbeat record of old
 * files. Both classes keep their stored fields in a separate state base, which is what undo saves
 * and restores and what the barline's copy constructor copies whole.
 */
#include "engine/engrave/Enbarlne.h"

#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "platform/core/Archive.h"

namespace QV {

// ---- CEngraveBarline

IMPLEMENT_SERIAL(CEngraveBarline, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveBarline::CEngraveBarline(CUndoManager* pUndo, CConductorMeasure* pMeasure)
    : CEngrave(pUndo) {
    m_pOwner = pMeasure;
    pMeasure->AddEngraving(pUndo, this);
}

CEngraveBarline::CEngraveBarline(CUndoManager* pUndo, const CEngraveBarline& source,
                                 CConductorMeasure* pMeasure)
    : CEngrave(pUndo), CEngraveBarlineUndoState(source) {
    // The copied state has no notation pointer, so the copy starts without a notation object.
    m_pOwner = pMeasure;
    pMeasure->AddEngraving(pUndo, this);
}

void CEngraveBarline::Serialize(CArchive& ar) {
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        WriteEnumAsWord(ar, m_nStyle);
        ar << static_cast<BYTE>(m_bLayoutFlag);
        ar << static_cast<BYTE>(m_bSecondFlag);
        return;
    }
    const int nSchema = GetEngraveRecordSchema(ar);
    ReadEnumAsWord(ar, m_nStyle);
    // An older record ends after the style, so reading flags from it would take bytes of whatever
    // follows.
    if (nSchema >= 421) {
        m_bLayoutFlag = ReadByte(ar);
        m_bSecondFlag = ReadByte(ar);
    } else {
        m_bLayoutFlag = 0;
        m_bSecondFlag = 0;
    }
}

void CEngraveBarline::SetStyle(CUndoManager* pUndo, int nStyle) {
    // Must come before the assignment, so that the recorded state holds the old style.
    PrepareChange(pUndo);
    m_nStyle = nStyle;
}

IMPLEMENT_UNDO_STATE(CEngraveBarline, CEngrave, CEngraveBarlineUndoSnapshot)

// ---- CEngraveUpbeat

IMPLEMENT_SERIAL(CEngraveUpbeat, CEngrave, 513 | VERSIONABLE_SCHEMA)

void CEngraveUpbeat::Serialize(CArchive& ar) {
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(m_nFirstValue);
        ar << m_firstTime;
        ar << static_cast<WORD>(m_nSecondValue);
        ar << m_secondTime;
        return;
    }
    // The record has no field tags, so the reading order must match the writing order above.
    m_nFirstValue = ReadWord(ar);
    ar >> m_firstTime;
    m_nSecondValue = ReadWord(ar);
    ar >> m_secondTime;
}

IMPLEMENT_UNDO_STATE(CEngraveUpbeat, CEngrave, CEngraveUpbeatUndoSnapshot)

} // namespace QV
