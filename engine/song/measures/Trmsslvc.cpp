/*
 * Keeps what one voice has at one slice: three small numbers and at most one beam group and one
 * articulation, both owned here. Engravings attach through AddEngraving and leave through
 * RemoveEngraving, while DeleteContents deletes whatever is still held. Each change to these
 * fields saves the undo state before it writes, so the snapshot holds the old values and pointers.
 * The setters also mark the measure for engraving, which means the object must already hang in a
 * slice of a measure.
 */
#include "engine/song/measures/Trmsslvc.h"

#include "engine/song/runtime/Engine.h"
#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/Enbeam.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/ArchiveLinks.h"
#include "platform/core/Archive.h"

namespace QV {

// VERSIONABLE_SCHEMA lets objects stored under older schema numbers load; Serialize then branches
// on the number it finds.
IMPLEMENT_SERIAL(CTrackMeasureSliceVoice, CTrackPosition, 513 | VERSIONABLE_SCHEMA)

CTrackMeasureSliceVoice::CTrackMeasureSliceVoice() = default;

CTrackMeasureSliceVoice::CTrackMeasureSliceVoice(CUndoManager* pUndo, int nVoice,
                                                 CTrackPosition* pParent)
    : CTrackPosition(pUndo), m_nVoice(nVoice) {
    // The parent link is set before AddChild, so the parent receives a child that already points
    // back to it. Without a parent the object stays unattached and the caller has to hold it.
    if (pParent != nullptr) {
        m_pParent = pParent;
        pParent->AddChild(pUndo, this);
    }
}

CTrackMeasureSliceVoice::CTrackMeasureSliceVoice(CUndoManager* pUndo,
                                                 const CTrackMeasureSliceVoice& source,
                                                 CTrackPosition* pParent)
    : CTrackPosition(pUndo), m_nVoice(source.m_nVoice), m_nRestMark(source.m_nRestMark),
      m_nRestPosition(source.m_nRestPosition), m_nChordValue(source.m_nChordValue) {
    if (pParent != nullptr) {
        m_pParent = pParent;
        pParent->AddChild(pUndo, this);
    }
    // The engravings are duplicated, not shared, because each slice voice deletes its own. The new
    // pointers are not kept here: attaching is left to the engraving's constructor, which is given
    // this object.
    if (source.m_pBeamGroup != nullptr) {
        new CEngraveBeamGroup(pUndo, *source.m_pBeamGroup, this);
    }
    if (source.m_pArticulation != nullptr) {
        new CEngraveArticulation(pUndo, *source.m_pArticulation, this);
    }
}

CTrackMeasureSliceVoice::~CTrackMeasureSliceVoice() {
    // After the undo library has taken the object over, its engravings must survive, since a
    // snapshot may still point to them.
    if (!IsDetachedFromUndo()) {
        DeleteContents(nullptr);
    }
}

void CTrackMeasureSliceVoice::Serialize(CArchive& ar) {
    CTrackPosition::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(m_nVoice);
        ar << m_pBeamGroup << m_pArticulation;
        // Only the low eight bits of each are stored, so values must lie in 0 to 255; 300 would
        // come back as 44.
        ar << static_cast<BYTE>(m_nRestMark) << static_cast<BYTE>(m_nRestPosition);
        ar << static_cast<WORD>(m_nChordValue);
        return;
    }
    const UINT nSchema = ar.GetObjectSchema();
    WORD w = 0;
    ar >> w;
    m_nVoice = w;
    ar >> m_pBeamGroup >> m_pArticulation;
    if (m_pBeamGroup != nullptr) {
        // The back link read with the engraving must name this object, otherwise two holders could
        // claim the same engraving.
        RequireHeldBy(m_pBeamGroup->GetOwner(), this, "A beam group");
    }
    if (m_pArticulation != nullptr) {
        RequireHeldBy(m_pArticulation->GetOwner(), this, "An articulation");
    }
    m_nRestMark = 0;
    m_nRestPosition = 0;
    // Fields absent from older schemas keep the zero set just before. An object of schema 450, for
    // example, reads the two rest bytes but no chord value.
    if (nSchema >= 412) {
        BYTE b = 0;
        ar >> b;
        m_nRestMark = b;
        ar >> b;
        m_nRestPosition = b;
    }
    m_nChordValue = 0;
    if (nSchema >= 469) {
        ar >> w;
        m_nChordValue = w;
    }
}

void CTrackMeasureSliceVoice::ReleaseBeamGroup(CUndoManager* pUndo, int nKind) {
    // Kinds other than 0 and 1 leave the beam group alone, and no undo state is saved when there
    // is nothing to release.
    if ((nKind != 0 && nKind != 1) || m_pBeamGroup == nullptr) {
        return;
    }
    m_pBeamGroup->Delete(pUndo, true);
    SaveUndoState(pUndo);
    m_pBeamGroup = nullptr;
}

void CTrackMeasureSliceVoice::AddChild(CUndoManager*, CTrackPosition*) {}

void CTrackMeasureSliceVoice::AddEngraving(CUndoManager* pUndo, CEngrave* pEngrave) {
    SaveUndoState(pUndo);
    if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveBeamGroup))) {
        QV_ASSERT(m_pBeamGroup == nullptr);
        m_pBeamGroup = static_cast<CEngraveBeamGroup*>(pEngrave);
    } else if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveArticulation))) {
        QV_ASSERT(m_pArticulation == nullptr);
        m_pArticulation = static_cast<CEngraveArticulation*>(pEngrave);
    } else {
        QV_ASSERT(false);
    }
}

void CTrackMeasureSliceVoice::DeleteContents(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    if (m_pBeamGroup != nullptr) {
        CEngraveBeamGroup* p = m_pBeamGroup;
        m_pBeamGroup = nullptr;
        p->Delete(pUndo, false);
    }
    if (m_pArticulation != nullptr) {
        CEngraveArticulation* p = m_pArticulation;
        m_pArticulation = nullptr;
        p->Delete(pUndo, false);
    }
}

void CTrackMeasureSliceVoice::RemoveChild(CUndoManager*, CTrackPosition*) {}

// Only lets go of the engraving; deleting it is up to the caller.
BOOL CTrackMeasureSliceVoice::RemoveEngraving(CUndoManager* pUndo, CEngrave* pEngrave) {
    SaveUndoState(pUndo);
    if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveBeamGroup))) {
        QV_ASSERT(m_pBeamGroup == pEngrave);
        m_pBeamGroup = nullptr;
        return TRUE;
    }
    if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveArticulation))) {
        QV_ASSERT(m_pArticulation == pEngrave);
        m_pArticulation = nullptr;
        return TRUE;
    }
    QV_ASSERT(false);
    return FALSE;
}

BOOL CTrackMeasureSliceVoice::FlushEngravings(BOOL bSkip, CTrackMeasure* pMeasure) {
    CTrackPosition::FlushEngravings(bSkip, pMeasure);
    if (!bSkip) {
        if (m_pBeamGroup != nullptr) {
            m_pBeamGroup->FlushPendingEngraving(pMeasure);
        }
        if (m_pArticulation != nullptr) {
            m_pArticulation->FlushPendingEngraving(pMeasure);
        }
    }
    return TRUE;
}

void CTrackMeasureSliceVoice::ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) {
    // Neither the numbers nor the articulation are scaled, so this object's own undo state needs
    // no saving here.
    if (m_pBeamGroup != nullptr) {
        m_pBeamGroup->ScaleTime(pUndo, nDivisor, nMultiplier);
    }
}

CUndoSnapshot* CTrackMeasureSliceVoice::CreateUndoSnapshot() {
    return new CTrackMeasureSliceVoiceUndoSnapshot;
}

// Pointers are exchanged, not the engravings behind them. A new undoable field must be added to
// both branches and to the snapshot.
void CTrackMeasureSliceVoice::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CTrackMeasureSliceVoiceUndoSnapshot*>(pData);
    if (bSave) {
        p->m_nVoice = m_nVoice;
        p->m_nRestMark = m_nRestMark;
        p->m_nRestPosition = m_nRestPosition;
        p->m_nChordValue = m_nChordValue;
        p->m_pBeamGroup = m_pBeamGroup;
        p->m_pArticulation = m_pArticulation;
    } else {
        m_nVoice = p->m_nVoice;
        m_nRestMark = p->m_nRestMark;
        m_nRestPosition = p->m_nRestPosition;
        m_nChordValue = p->m_nChordValue;
        m_pBeamGroup = p->m_pBeamGroup;
        m_pArticulation = p->m_pArticulation;
    }
}

// The voice number is left out: it says where the object belongs, not that it holds anything.
bool CTrackMeasureSliceVoice::IsDefault() const {
    return m_nRestMark == 0 && m_nRestPosition == 0 && m_nChordValue == 0 &&
           m_pBeamGroup == nullptr && m_pArticulation == nullptr;
}

CTrackMeasureSlice* CTrackMeasureSliceVoice::GetSlice() const {
    QV_ASSERT(m_pParent != nullptr && m_pParent->IsKindOf(RUNTIME_CLASS(CTrackMeasureSlice)));
    return static_cast<CTrackMeasureSlice*>(m_pParent);
}

void CTrackMeasureSliceVoice::SetRestMark(int nValue) {
    // Marks the measure even when the value stays the same.
    GetTrackMeasure()->SetNeedsEngraving(true, true);
    SaveUndoState(GetUndoManager());
    m_nRestMark = nValue;
}

void CTrackMeasureSliceVoice::SetRestPosition(int nValue) {
    GetTrackMeasure()->SetNeedsEngraving(true, true);
    SaveUndoState(GetUndoManager());
    m_nRestPosition = nValue;
}

void CTrackMeasureSliceVoice::SetChordValue(int nValue) {
    GetTrackMeasure()->SetNeedsEngraving(true, true);
    SaveUndoState(GetUndoManager());
    m_nChordValue = nValue;
}

} // namespace QV
