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
    : CEngrave(pUndo), m_nStyle(source.m_nStyle), m_bLayoutFlag(source.m_bLayoutFlag),
      m_bSecondFlag(source.m_bSecondFlag) {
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
    if (nSchema >= 421) {
        m_bLayoutFlag = ReadByte(ar);
        m_bSecondFlag = ReadByte(ar);
    } else {
        m_bLayoutFlag = 0;
        m_bSecondFlag = 0;
    }
}

void CEngraveBarline::SetStyle(CUndoManager* pUndo, int nStyle) {
    PrepareChange(pUndo);
    m_nStyle = nStyle;
}

CUndoSnapshot* CEngraveBarline::CreateUndoSnapshot() {
    return new CEngraveBarlineUndoSnapshot;
}

void CEngraveBarline::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngrave::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEngraveBarlineUndoSnapshot*>(pData);
    if (bSave) {
        p->m_nStyle = m_nStyle;
        p->m_bLayoutFlag = m_bLayoutFlag;
        p->m_bSecondFlag = m_bSecondFlag;
    } else {
        m_nStyle = p->m_nStyle;
        m_bLayoutFlag = p->m_bLayoutFlag;
        m_bSecondFlag = p->m_bSecondFlag;
    }
}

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
    m_nFirstValue = ReadWord(ar);
    ar >> m_firstTime;
    m_nSecondValue = ReadWord(ar);
    ar >> m_secondTime;
}

CUndoSnapshot* CEngraveUpbeat::CreateUndoSnapshot() {
    return new CEngraveUpbeatUndoSnapshot;
}

void CEngraveUpbeat::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngrave::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEngraveUpbeatUndoSnapshot*>(pData);
    if (bSave) {
        p->m_nFirstValue = m_nFirstValue;
        p->m_firstTime = m_firstTime;
        p->m_nSecondValue = m_nSecondValue;
        p->m_secondTime = m_secondTime;
    } else {
        m_nFirstValue = p->m_nFirstValue;
        m_firstTime = p->m_firstTime;
        m_nSecondValue = p->m_nSecondValue;
        m_secondTime = p->m_secondTime;
    }
}

} // namespace QV
