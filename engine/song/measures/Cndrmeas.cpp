/*
 * Holds the conductor's measures: each measure object owns its timing, meter, repeats, endings,
 * barline, brackets, extra horizontal space and layout values, and the array keeps the measures in
 * order and converts between ticks and measure positions. Setters save the undo state before they
 * change a field, and those that alter the picture mark the measures of the same index in the
 * tracks for engraving. Start ticks are stored, so inserting or deleting measures moves the later
 * ones, except during a re-barring. The measure's undo record holds the heads of its chains, while
 * each link belongs to the chain element that carries it.
 */
#include "engine/song/measures/Cndrmeas.h"

#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/measures/Branpass.h"
#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/Enbarlne.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/song/measures/TieRecon.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>

namespace QV {

namespace {

using i64 = std::int64_t;

// Keeps the low 32 bits of a 64-bit tick result. Callers multiply and add in 64 bits so that the
// arithmetic itself cannot overflow; a result outside the int range wraps here without a report.
int Narrow(i64 v) {
    return static_cast<int>(static_cast<std::int32_t>(v));
}

// Serves both as the error code and as the number of the string that is loaded for its text.
constexpr int kErrMeasureTooLong = 10822;

} // namespace

// A length equal to the limit passes. Callers run this before their first change, so a rejected
// meter leaves the measures as they were.
void CheckMeasureLength(int nTicks) {
    if (nTicks > kMaxMeasureLengthTicks) {
        std::string text;
        EngineLoadString(kErrMeasureTooLong, text);
        ThrowNotationError(kErrMeasureTooLong, text.c_str());
    }
}

// ---------------------------------------------------------------------------------------
// CConductorMeasureHorzSpace

IMPLEMENT_SERIAL(CConductorMeasureHorzSpace, CObject, 513 | VERSIONABLE_SCHEMA)

CConductorMeasureHorzSpace::CConductorMeasureHorzSpace() {
    // A record made for loading covers no time until Serialize has read both ends.
    m_start.SetUndefined();
    m_end.SetUndefined();
}

CConductorMeasureHorzSpace::CConductorMeasureHorzSpace(CUndoManager* pUndo, int nAmount,
                                                       const TIMEVALUE& start, const TIMEVALUE& end)
    : CUndoObj(pUndo), m_nAmount(nAmount), m_start(start), m_end(end) {}

// The link is written as an object, so storing the first record stores the whole chain behind it.
// The order of the four reads is the file format and has to mirror the writes.
void CConductorMeasureHorzSpace::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(m_nAmount);
        ar << m_start;
        ar << m_end;
        ar << m_pNext;
        return;
    }
    m_nAmount = ReadWord(ar);
    ar >> m_start;
    ar >> m_end;
    ar >> m_pNext;
}

// Spreads the amount evenly over the record's time: with 40 over ticks 0 to 960, the share before
// tick 240 is 10. The time is expected to lie inside the record, which holds for the callers here,
// since they ask only when a boundary cuts it.
int CConductorMeasureHorzSpace::GetShareBefore(const TIMEVALUE& time) const {
    // A record without space has no share to give (coverage makes such records, and
    // truncated shares leave them behind).
    if (m_nAmount <= 0) {
        return 0;
    }
    return time.Interpolate(0, m_start, m_nAmount, m_end);
}

// Shortens this record to the part before the time and links a new record for the rest right
// behind it, so the chain stays in time order. The rest gets the amount minus the share, not a
// share of its own, so no unit is lost to rounding: 41 split in the middle gives 20 and 21.
CConductorMeasureHorzSpace* CConductorMeasureHorzSpace::SplitAt(CUndoManager* pUndo,
                                                                const TIMEVALUE& time) {
    const int nShare = GetShareBefore(time);
    // Built first, while m_nAmount, m_end and m_pNext still describe the undivided record.
    auto* pRest = new CConductorMeasureHorzSpace(pUndo, m_nAmount - nShare, time, m_end);
    pRest->m_pNext = m_pNext;
    SaveUndoState(pUndo);
    m_nAmount = nShare;
    m_end = time;
    m_pNext = pRest;
    return pRest;
}

void CConductorMeasureHorzSpace::SetAmount(CUndoManager* pUndo, int nAmount) {
    SaveUndoState(pUndo);
    m_nAmount = nAmount;
}

// The link is part of this record's undo state, not of the measure's; only a change of the chain's
// head is recorded by the measure.
void CConductorMeasureHorzSpace::SetNext(CUndoManager* pUndo, CConductorMeasureHorzSpace* pNext) {
    SaveUndoState(pUndo);
    m_pNext = pNext;
}

CUndoSnapshot* CConductorMeasureHorzSpace::CreateUndoSnapshot() {
    return new CConductorMeasureHorzSpaceUndoSnapshot;
}

// Only the pointer to the next record is exchanged, since that record keeps its own undo data.
// Both branches have to name the same fields; one missing from either would not survive an undo.
void CConductorMeasureHorzSpace::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CConductorMeasureHorzSpaceUndoSnapshot*>(pData);
    if (bSave) {
        p->m_nAmount = m_nAmount;
        p->m_start = m_start;
        p->m_end = m_end;
        p->m_pNext = m_pNext;
    } else {
        m_nAmount = p->m_nAmount;
        m_start = p->m_start;
        m_end = p->m_end;
        m_pNext = p->m_pNext;
    }
}

// ---------------------------------------------------------------------------------------
// CConductorMeasure: construction, record, undo

IMPLEMENT_SERIAL(CConductorMeasure, CTrackMeasure, 513 | VERSIONABLE_SCHEMA)

CConductorMeasure::CConductorMeasure() = default;

// The length is derived from the meter once and stored. It is not checked against the limit here,
// so a caller with a new meter runs CheckMeasureLength first. The displayed number starts as the
// index, and layout state 1 asks for a layout.
CConductorMeasure::CConductorMeasure(CUndoManager* pUndo, int nIndex, int nStartTick,
                                     const METER& meter, const METER& grouping,
                                     CTrackMeasureArray* pArray)
    : CTrackMeasure(pUndo, nIndex, pArray, this), m_nStartTick(nStartTick), m_meter(meter),
      m_beamGrouping(grouping), m_nLength(meter.GetLengthTicks()), m_nMeasureNumber(nIndex),
      m_nLayoutState(1) {}

// The layout object goes with the measure in either case. The chains, the barline and the brackets
// are released only while the measure is not detached from undo.
CConductorMeasure::~CConductorMeasure() {
    delete m_pLayout;
    m_pLayout = nullptr;
    if (!IsDetachedFromUndo()) {
        ReleaseOwned();
    }
}

// Releases everything with a null undo manager. Each member is cleared or moved on before its
// object is deleted, so nothing reached during the delete finds a pointer to a dying object.
void CConductorMeasure::ReleaseOwned() {
    // Takes the head by reference, so the member itself ends up null. The next link is read before
    // the delete because the instruction may be gone afterwards.
    auto deleteChain = [](CBranchInstruction*& pHead) {
        while (pHead != nullptr) {
            CBranchInstruction* pNext = pHead->m_pNext;
            pHead->UndoableDelete(nullptr);
            pHead = pNext;
        }
    };
    deleteChain(m_pAutomaticBranch);
    deleteChain(m_pEffectiveBranch);
    // The cursor points into a chain that has just been deleted.
    m_pBranchCursor = nullptr;
    if (m_pBarline != nullptr) {
        CEngraveBarline* p = m_pBarline;
        m_pBarline = nullptr;
        p->UndoableDelete(nullptr);
    }
    if (m_pBracketList != nullptr) {
        CEngraveBracketList* p = m_pBracketList;
        m_pBracketList = nullptr;
        p->UndoableDelete(nullptr);
    }
    while (m_pFirstAdjustmentBarline != nullptr) {
        CEngraveAdjustmentBarline* p = m_pFirstAdjustmentBarline;
        m_pFirstAdjustmentBarline = p->m_pNext;
        p->UndoableDelete(nullptr);
    }
    while (m_pFirstHorzSpace != nullptr) {
        CConductorMeasureHorzSpace* p = m_pFirstHorzSpace;
        m_pFirstHorzSpace = p->m_pNext;
        p->UndoableDelete(nullptr);
    }
}

void CConductorMeasure::Serialize(CArchive& ar) {
    CTrackMeasure::Serialize(ar);
    // The track measure's reader took the schema; it gates this part too.
    SerializeFields(ar, ar.IsStoring() ? 513 : ar.GetObjectSchema());
}

// Storing writes one layout, that of schema 513; loading also accepts older schemas, and each
// threshold below marks where a field entered or left the format. A field that an older file holds
// has to be read even if its value is dropped, or the reads after it would start at the wrong
// place.
void CConductorMeasure::SerializeFields(CArchive& ar, UINT nSchema) {
    if (ar.IsStoring()) {
        ar << static_cast<std::int32_t>(m_nStartTick);
        WriteMeter(ar, m_meter);
        WriteMeter(ar, m_beamGrouping);
        ar << static_cast<WORD>(m_nMeasureNumber);
        SerializeInt16(ar, m_nLength);
        ar << static_cast<BYTE>(m_bStartRepeat);
        ar << static_cast<BYTE>(m_bEndRepeat);
        // A word has room for 16 endings, one bit each: bit 0 is ending 1.
        ar << static_cast<WORD>(m_nEndingNumbers);
        SerializeInt16(ar, m_nEndingSpan);
        ar << static_cast<BYTE>(m_nEndingOption);
        ar << m_pBarline;
        ar << m_pBracketList;
        ar << m_pFirstHorzSpace;
        WriteEnumAsWord(ar, m_nMeterOption);
        ar << static_cast<BYTE>(m_nGroupingOption);
        // The layout is written in place behind a presence byte, not as an object reference, so
        // the reader creates the object itself before filling it.
        if (m_pLayout != nullptr) {
            ar << static_cast<BYTE>(1);
            m_pLayout->Serialize(ar);
        } else {
            ar << static_cast<BYTE>(0);
        }
        ar << m_pEffectiveBranch;
        ar << m_pAutomaticBranch;
        ar << static_cast<BYTE>(m_bBranchChainEdited);
        ar << m_pFirstAdjustmentBarline;
        return;
    }

    std::int32_t nStart = 0;
    ar >> nStart;
    m_nStartTick = nStart;
    ReadMeter(ar, m_meter);
    // Files before schema 403 have no separate grouping, so the beams follow the meter.
    if (nSchema >= 403) {
        ReadMeter(ar, m_beamGrouping);
    } else {
        m_beamGrouping = m_meter;
    }
    if (nSchema >= 421) {
        m_nMeasureNumber = ReadWord(ar);
        // Schemas 421 to 424 therefore take five words here, while schema 425 and later take one.
        if (nSchema <= 424) {
            // A word and an obsolete time (three words), dropped unread: the time is never
            // used, so whatever it holds does not make the file damaged.
            for (int i = 0; i < 4; ++i) {
                ReadWord(ar);
            }
        }
    } else {
        // Without a stored number the measure is numbered by its index, as in the constructor.
        m_nMeasureNumber = GetMeasureIndex();
    }
    SerializeInt16(ar, m_nLength);
    m_bStartRepeat = ReadByte(ar);
    m_bEndRepeat = ReadByte(ar);
    m_nEndingNumbers = ReadWord(ar);
    SerializeInt16(ar, m_nEndingSpan);
    m_nEndingOption = ReadByte(ar);
    ar >> m_pBarline;
    if (nSchema < 435) {
        // An obsolete upbeat record follows the barline.
        delete ar.ReadObject(RUNTIME_CLASS(CEngraveUpbeat));
    }
    ar >> m_pBracketList;
    // For older files the chain stays empty, which means no extra space.
    if (nSchema >= 406) {
        ar >> m_pFirstHorzSpace;
    }
    // Three cases: from 429 on the value is stored, 425 to 428 hold a byte that is read only to
    // get past it, and older files hold nothing.
    if (nSchema >= 429) {
        ReadEnumAsWord(ar, m_nMeterOption);
    } else if (nSchema >= 425) {
        ReadByte(ar);
        m_nMeterOption = 0;
    } else {
        m_nMeterOption = 0;
    }
    m_nGroupingOption = nSchema >= 435 ? ReadByte(ar) : 0;
    // The order of the two conditions matters: the presence byte may be read only where the schema
    // has one.
    if (nSchema >= 458 && ReadByte(ar) != 0) {
        m_pLayout = new CConductorMeasureLayout(nullptr);
        m_pLayout->Serialize(ar);
    }
    // In files before schema 472 both branch chains stay null after loading; the conductor's
    // branch pass builds them from the repeats and endings.
    if (nSchema >= 472) {
        ar >> m_pEffectiveBranch;
        ar >> m_pAutomaticBranch;
        m_bBranchChainEdited = ReadByte(ar);
    } else {
        // One ending number instead of the bit set; numbers outside 1..16 name no ending.
        const int n = m_nEndingNumbers;
        // Turns the number into its bit: ending 3 becomes 1 << 2, which is 4. The range test also
        // keeps the shift count within 0 to 15.
        m_nEndingNumbers = n >= 1 && n <= 16 ? 1 << (n - 1) : 0;
    }
    if (nSchema >= 510) {
        ar >> m_pFirstAdjustmentBarline;
    }
    // A loaded measure is laid out anew.
    m_nLayoutState = 1;
}

// Only the layout's items go through undo. The layout object stays attached to the measure and is
// freed by the destructor.
void CConductorMeasure::OnUndoableDelete(CUndoManager* pUndo) {
    CTrackMeasure::OnUndoableDelete(pUndo);
    if (m_pLayout != nullptr) {
        m_pLayout->DeleteItems(pUndo);
    }
}

CUndoSnapshot* CConductorMeasure::CreateUndoSnapshot() {
    return new CConductorMeasureUndoSnapshot;
}

// Exchanges the heads of the chains and the pointers to owned objects, not the objects, which keep
// their own undo data. A new field has to be added to the snapshot and to both halves below.
void CConductorMeasure::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CTrackMeasure::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CConductorMeasureUndoSnapshot*>(pData);
    if (bSave) {
        p->m_nStartTick = m_nStartTick;
        p->m_meter = m_meter;
        p->m_beamGrouping = m_beamGrouping;
        p->m_nMeasureNumber = m_nMeasureNumber;
        p->m_nMeterOption = m_nMeterOption;
        p->m_nLength = m_nLength;
        p->m_pBarline = m_pBarline;
        p->m_pFirstAdjustmentBarline = m_pFirstAdjustmentBarline;
        p->m_nGroupingOption = m_nGroupingOption;
        p->m_pBracketList = m_pBracketList;
        p->m_bStartRepeat = m_bStartRepeat;
        p->m_bEndRepeat = m_bEndRepeat;
        p->m_nEndingNumbers = m_nEndingNumbers;
        p->m_nEndingSpan = m_nEndingSpan;
        p->m_nEndingOption = m_nEndingOption;
        p->m_pLayout = m_pLayout;
        p->m_pEffectiveBranch = m_pEffectiveBranch;
        p->m_pAutomaticBranch = m_pAutomaticBranch;
        p->m_bBranchChainEdited = m_bBranchChainEdited;
        p->m_nLayoutState = m_nLayoutState;
        p->m_pFirstHorzSpace = m_pFirstHorzSpace;
        return;
    }
    m_nStartTick = p->m_nStartTick;
    m_meter = p->m_meter;
    m_beamGrouping = p->m_beamGrouping;
    m_nMeasureNumber = p->m_nMeasureNumber;
    m_nMeterOption = p->m_nMeterOption;
    m_nLength = p->m_nLength;
    m_pBarline = p->m_pBarline;
    m_pFirstAdjustmentBarline = p->m_pFirstAdjustmentBarline;
    m_nGroupingOption = p->m_nGroupingOption;
    m_pBracketList = p->m_pBracketList;
    m_bStartRepeat = p->m_bStartRepeat;
    m_bEndRepeat = p->m_bEndRepeat;
    m_nEndingNumbers = p->m_nEndingNumbers;
    m_nEndingSpan = p->m_nEndingSpan;
    m_nEndingOption = p->m_nEndingOption;
    m_pLayout = p->m_pLayout;
    m_pEffectiveBranch = p->m_pEffectiveBranch;
    m_pAutomaticBranch = p->m_pAutomaticBranch;
    m_bBranchChainEdited = p->m_bBranchChainEdited;
    // Undo never lowers the state to "laid out".
    if (p->m_nLayoutState != 0) {
        m_nLayoutState = p->m_nLayoutState;
    }
    m_pFirstHorzSpace = p->m_pFirstHorzSpace;
    // The chains may have changed under the cursor.
    m_pBranchCursor = nullptr;
}

// The state is set directly and not through InvalidateLayout, so that nothing is recorded here.
void CConductorMeasure::OnUndoKindChanged(int nKind) {
    CTrackMeasure::OnUndoKindChanged(nKind);
    m_nLayoutState = 1;
}

// ---------------------------------------------------------------------------------------
// CConductorMeasure: track-position operations

CConductor* CConductorMeasure::GetConductor() {
    // A measure reaches its conductor only through its array. GetPreviousMeasure tests the same
    // two conditions but returns null where this asserts.
    QV_ASSERT(m_pOwnerArray != nullptr &&
              m_pOwnerArray->IsKindOf(RUNTIME_CLASS(CConductorMeasureArray)));
    return static_cast<CConductorMeasureArray*>(m_pOwnerArray)->GetConductor();
}

// Files an engraving in the place its class has in the measure: one barline, one bracket list, a
// time-ordered chain of adjustment barlines, and brackets inside the list. Whatever is none of
// these goes to the track measure.
void CConductorMeasure::AddEngraving(CUndoManager* pUndo, CEngrave* pEngrave) {
    SaveUndoState(pUndo);
    if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveBarline))) {
        // There is one place for a barline. A second one would leave the first without an owner,
        // so the old one has to be removed before.
        QV_ASSERT(m_pBarline == nullptr);
        m_pBarline = static_cast<CEngraveBarline*>(pEngrave);
    } else if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveAdjustmentBarline))) {
        AddAdjustmentBarline(pUndo, static_cast<CEngraveAdjustmentBarline*>(pEngrave));
    } else if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveBracket))) {
        if (m_pBracketList == nullptr) {
            // The result is not kept because the list enters itself into m_pBracketList while it
            // is constructed; the insertion below relies on that.
            new CEngraveBracketList(pUndo, this);
        }
        m_pBracketList->InsertBracket(pUndo, static_cast<CEngraveBracket*>(pEngrave), true);
    } else if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveBracketList))) {
        QV_ASSERT(m_pBracketList == nullptr);
        m_pBracketList = static_cast<CEngraveBracketList*>(pEngrave);
    } else {
        CTrackMeasure::AddEngraving(pUndo, pEngrave);
    }
}

// For the barline, the bracket list and the adjustment barlines this only takes the object out of
// the measure and does not delete it. A bracket is taken out of the bracket list, which itself
// stays.
BOOL CConductorMeasure::RemoveEngraving(CUndoManager* pUndo, CEngrave* pEngrave) {
    SaveUndoState(pUndo);
    // The track measure keeps only free texts and spanning objects, so the measure's own
    // classes are settled first.
    if (pEngrave->IsExactly(RUNTIME_CLASS(CEngraveBarline))) {
        QV_ASSERT(pEngrave == m_pBarline);
        m_pBarline = nullptr;
        return TRUE;
    }
    if (pEngrave->IsExactly(RUNTIME_CLASS(CEngraveAdjustmentBarline))) {
        RemoveAdjustmentBarline(pUndo, static_cast<CEngraveAdjustmentBarline*>(pEngrave));
        return TRUE;
    }
    if (pEngrave->IsExactly(RUNTIME_CLASS(CEngraveBracket))) {
        QV_ASSERT(m_pBracketList != nullptr);
        m_pBracketList->RemoveBracket(pUndo, static_cast<CEngraveBracket*>(pEngrave));
        return TRUE;
    }
    if (pEngrave->IsExactly(RUNTIME_CLASS(CEngraveBracketList))) {
        QV_ASSERT(pEngrave == m_pBracketList);
        m_pBracketList = nullptr;
        return TRUE;
    }
    return CTrackMeasure::RemoveEngraving(pUndo, pEngrave);
}

// The undo state is saved once at the top, before any member is cleared, so undoing finds the
// barline, the brackets and the chain heads again.
void CConductorMeasure::DeleteContents(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    CTrackMeasure::DeleteContents(pUndo);
    // The measure clears its own pointer and passes false to Delete. MoveEngraveBracketList, which
    // does not clear the pointer, passes true.
    if (m_pBarline != nullptr) {
        CEngraveBarline* p = m_pBarline;
        m_pBarline = nullptr;
        p->Delete(pUndo, false);
    }
    DeleteAdjustmentBarlines(pUndo);
    if (m_pBracketList != nullptr) {
        CEngraveBracketList* p = m_pBracketList;
        m_pBracketList = nullptr;
        p->Delete(pUndo, false);
    }
    ClearBranchChain(pUndo, kBranchAutomatic);
    ClearBranchChain(pUndo, kBranchEffective);
    m_pBranchCursor = nullptr;
    // The head is part of the measure's undo record, so undoing the deletion finds the
    // records again.
    CConductorMeasureHorzSpace* p = m_pFirstHorzSpace;
    m_pFirstHorzSpace = nullptr;
    // The link is read before the delete, since the record may not be usable afterwards.
    while (p != nullptr) {
        CConductorMeasureHorzSpace* pNext = p->m_pNext;
        p->UndoableDelete(pUndo);
        p = pNext;
    }
}

// bSkip leaves out only the barline and the brackets; the track measure's part runs in either case
// and gets the flag itself.
BOOL CConductorMeasure::FlushEngravings(BOOL bSkip, CTrackMeasure* pMeasure) {
    CTrackMeasure::FlushEngravings(bSkip, pMeasure);
    if (!bSkip) {
        if (m_pBarline != nullptr) {
            m_pBarline->FlushPendingEngraving(pMeasure);
        }
        if (m_pBracketList != nullptr) {
            m_pBracketList->FlushPendingEngraving(pMeasure);
        }
    }
    return TRUE;
}

// Scales the times held by the measure: the meters, the track measure's contents and the spans of
// the extra space.
void CConductorMeasure::ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) {
    SaveUndoState(pUndo);
    // The factors are passed in the opposite order from the calls below, because a denominator
    // grows when times shrink: at half the time, 4/4 becomes 4/8.
    m_meter.ScaleDenominator(nMultiplier, nDivisor);
    m_beamGrouping.ScaleDenominator(nMultiplier, nDivisor);
    CTrackMeasure::ScaleTime(pUndo, nDivisor, nMultiplier);
    // The spans move with the notes they belong to. The amounts stay, since they are distances and
    // not times.
    for (CConductorMeasureHorzSpace* p = m_pFirstHorzSpace; p != nullptr; p = p->m_pNext) {
        p->SaveUndoState(pUndo);
        p->m_start.Scale(nDivisor, nMultiplier);
        p->m_end.Scale(nDivisor, nMultiplier);
    }
}

// ---------------------------------------------------------------------------------------
// CConductorMeasure: values, repeats and endings

int CConductorMeasure::SetMeter(CUndoManager* pUndo, const METER& meter, const METER& grouping) {
    // Checked before the undo state is saved, so a meter that is too long changes nothing. With
    // 1920 ticks for 4/4, a change to 3/4 stores and returns 1440. The start ticks of the later
    // measures are not moved here.
    CheckMeasureLength(meter.GetLengthTicks());
    SaveUndoState(pUndo);
    m_meter = meter;
    m_beamGrouping = grouping;
    m_nLength = meter.GetLengthTicks();
    return m_nLength;
}

void CConductorMeasure::SetBeamGrouping(CUndoManager* pUndo, const METER& grouping) {
    SaveUndoState(pUndo);
    m_beamGrouping = grouping;
    SetTrackMeasuresNeedEngraving();
}

void CConductorMeasure::SetStartTick(CUndoManager* pUndo, int nTick) {
    SaveUndoState(pUndo);
    m_nStartTick = nTick;
}

void CConductorMeasure::SetMeterOption(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nMeterOption = nValue;
    SetTrackMeasuresNeedEngraving();
}

void CConductorMeasure::SetGroupingOption(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nGroupingOption = nValue;
}

CConductorMeasure* CConductorMeasure::GetPreviousMeasure() {
    // Null for the first measure and for one that is not in a conductor array, so callers can use
    // the result as the condition.
    const int nIndex = GetMeasureIndex();
    if (nIndex <= 0 || m_pOwnerArray == nullptr ||
        !m_pOwnerArray->IsKindOf(RUNTIME_CLASS(CConductorMeasureArray))) {
        return nullptr;
    }
    return static_cast<CConductorMeasureArray*>(m_pOwnerArray)->GetConductorMeasure(nIndex - 1);
}

// Sets the flag on this measure but the sign on the previous measure's barline, which may also
// carry that measure's end repeat. The first measure has no such barline, so only its flag
// changes.
void CConductorMeasure::SetStartRepeat(CUndoManager* pUndo, bool bOn, bool bRebuild) {
    SaveUndoState(pUndo);
    m_bStartRepeat = bOn ? 1 : 0;
    SetTrackMeasuresNeedEngraving();
    // The sign is drawn on the barline that ends the previous measure.
    if (CConductorMeasure* pPrevious = GetPreviousMeasure()) {
        // The barline is only looked up here, so that turning a repeat off never makes a barline.
        CEngraveBarline* pBarline = pPrevious->GetEngraveBarline(pUndo, false);
        if (bOn) {
            // Without a barline one is made with the start repeat. An end repeat or a double sign
            // becomes or stays the double sign, so the previous measure keeps its own repeat; any
            // other style is replaced.
            if (pBarline == nullptr) {
                pBarline = new CEngraveBarline(pUndo, pPrevious);
                pBarline->SetStyle(pUndo, kBarlineStartRepeat);
            } else if (pBarline->GetStyle() == kBarlineEndRepeat ||
                       pBarline->GetStyle() == kBarlineBothRepeats) {
                pBarline->SetStyle(pUndo, kBarlineBothRepeats);
            } else {
                pBarline->SetStyle(pUndo, kBarlineStartRepeat);
            }
        } else if (pBarline != nullptr && pBarline->GetStyle() == kBarlineBothRepeats) {
            // Takes away only this measure's half of the double sign; the end repeat belongs to
            // the previous measure.
            pBarline->SetStyle(pUndo, kBarlineEndRepeat);
        }
    }
    // The automatic chains are derived from the repeat flags, so they are stale until the pass has
    // run. A caller that changes several measures can pass false and run the pass once at its end.
    if (bRebuild) {
        GetConductor()->BuildBranchInstructions(pUndo);
    }
}

// Mirrors SetStartRepeat on the measure's own barline, where a start repeat belongs to the next
// measure and has to survive.
void CConductorMeasure::SetEndRepeat(CUndoManager* pUndo, bool bOn, bool bRebuild) {
    SaveUndoState(pUndo);
    m_bEndRepeat = bOn ? 1 : 0;
    CEngraveBarline* pBarline = GetEngraveBarline(pUndo, false);
    if (bOn) {
        if (pBarline == nullptr) {
            pBarline = new CEngraveBarline(pUndo, this);
            pBarline->SetStyle(pUndo, kBarlineEndRepeat);
        } else if (pBarline->GetStyle() == kBarlineStartRepeat ||
                   pBarline->GetStyle() == kBarlineBothRepeats) {
            pBarline->SetStyle(pUndo, kBarlineBothRepeats);
        } else {
            pBarline->SetStyle(pUndo, kBarlineEndRepeat);
        }
    } else if (pBarline != nullptr && pBarline->GetStyle() == kBarlineBothRepeats) {
        // What remains is the start repeat of the next measure.
        pBarline->SetStyle(pUndo, kBarlineStartRepeat);
    }
    SetTrackMeasuresNeedEngraving();
    if (bRebuild) {
        GetConductor()->BuildBranchInstructions(pUndo);
    }
}

// The numbers are a bit set: endings 1 and 2 together are 3, ending 3 alone is 4. Which measures
// playback visits depends on them, hence the rebuild.
void CConductorMeasure::SetEndingNumbers(CUndoManager* pUndo, int nBits, bool bRebuild) {
    SaveUndoState(pUndo);
    m_nEndingNumbers = nBits;
    SetTrackMeasuresNeedEngraving();
    if (bRebuild) {
        GetConductor()->BuildBranchInstructions(pUndo);
    }
}

// The span counts measures from this one on: at index 4 a span of 3 marks measures 4, 5 and 6. A
// span that reaches past the last measure is harmless, because indexes without a measure are
// passed over.
void CConductorMeasure::SetEndingSpan(CUndoManager* pUndo, int nSpan) {
    SaveUndoState(pUndo);
    m_nEndingSpan = nSpan;
    if (nSpan == 0) {
        return;
    }
    CConductor* pConductor = GetConductor();
    const int nIndex = GetMeasureIndex();
    for (int i = nIndex; i < nIndex + nSpan; ++i) {
        if (CConductorMeasure* pMeasure = pConductor->GetConductorMeasure(i)) {
            pMeasure->SetTrackMeasuresNeedEngraving();
        }
    }
}

void CConductorMeasure::SetEndingOption(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nEndingOption = nValue;
    SetTrackMeasuresNeedEngraving();
}

// Counts the set bits of the low 16, the part that is stored: endings 1 and 3 are binary 101 and
// count as 2. The mask keeps higher bits and a sign extension out of the count.
int CConductorMeasure::CountEndingNumbers() const {
    return std::popcount(static_cast<unsigned>(m_nEndingNumbers) & 0xFFFFu);
}

// Copies the fields alone. Barline styles, engraving marks and branch chains stay as they were, so
// the caller has to see to them, and to BuildBranchInstructions if playback is to follow.
void CConductorMeasure::CopyRepeatSettings(CUndoManager* pUndo, const CConductorMeasure* pOther) {
    SaveUndoState(pUndo);
    m_bStartRepeat = pOther->m_bStartRepeat;
    m_bEndRepeat = pOther->m_bEndRepeat;
    m_nEndingNumbers = pOther->m_nEndingNumbers;
    m_nEndingSpan = pOther->m_nEndingSpan;
    m_nEndingOption = pOther->m_nEndingOption;
}

// Resets the fields alone, like CopyRepeatSettings. bKeepStartRepeat spares the start repeat and
// clears the end repeat and the ending.
void CConductorMeasure::ClearRepeatSettings(CUndoManager* pUndo, bool bKeepStartRepeat) {
    SaveUndoState(pUndo);
    if (!bKeepStartRepeat) {
        m_bStartRepeat = 0;
    }
    m_bEndRepeat = 0;
    m_nEndingNumbers = 0;
    m_nEndingSpan = 0;
    m_nEndingOption = 0;
}

// Repeats, meters and spacing show in every staff, so the change marks the whole column: the
// measure with this index in each track of the list.
void CConductorMeasure::SetTrackMeasuresNeedEngraving() {
    CTrack* pConductor = GetTrack();
    CTrackList* pList = pConductor != nullptr ? pConductor->GetTrackList() : nullptr;
    // Without a track list there is no column to reach, so the measure marks only itself.
    if (pList == nullptr) {
        SetNeedsEngraving(true, true);
        return;
    }
    const int nIndex = GetMeasureIndex();
    POSITION pos = nullptr;
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        // A track that has no measure at this index is passed over.
        if (CTrackMeasure* pMeasure = p->GetMeasure(nIndex, nullptr, false)) {
            pMeasure->SetNeedsEngraving(true, true);
        }
    }
}

// Marks the measure for a new layout. Without a recording undo manager only the state changes;
// while recording, the saved state is raised too.
void CConductorMeasure::InvalidateLayout(CUndoManager* pUndo) {
    // Set before SaveUndoState, so a snapshot made by this call already holds 1. A snapshot made
    // earlier in the same transaction may hold another state and is corrected below.
    m_nLayoutState = 1;
    if (pUndo == nullptr || !pUndo->IsRecording()) {
        return;
    }
    SaveUndoState(pUndo);
    // So that undoing the transaction leaves the measure marked for a new layout.
    CUndoAtom* pAtom = GetUndoAtom();
    // Only data of the newest transaction is touched; what earlier transactions saved stays as it
    // was.
    if (pAtom != nullptr && pAtom->GetTransaction() == pUndo->GetNewestTransaction()) {
        for (CUndoData* p = pAtom->GetData(); p != nullptr; p = p->GetNextData()) {
            // The atom's data can be of other kinds, so the cast picks out the snapshots that have
            // a layout state.
            if (auto* pSaved = dynamic_cast<CConductorMeasureUndoSnapshot*>(p)) {
                pSaved->m_nLayoutState = 1;
            }
        }
    }
}

namespace {

// For the setters below, which get no undo manager and use the measure's own. Outside a recording
// the state changes without leaving anything to undo.
void RecordIfInCommand(CConductorMeasure* pMeasure) {
    CUndoManager* pUndo = pMeasure->GetUndoManager();
    if (pUndo != nullptr && pUndo->IsRecording()) {
        pMeasure->SaveUndoState(pUndo);
    }
}

} // namespace

void CConductorMeasure::SetLayoutStateTwo() {
    RecordIfInCommand(this);
    m_nLayoutState = 2;
}

void CConductorMeasure::SetLayoutStateThree() {
    RecordIfInCommand(this);
    m_nLayoutState = 3;
}

// 0 means laid out. ExchangeUndoData does not restore a saved 0, so undo cannot bring this state
// back.
void CConductorMeasure::ClearLayoutState() {
    RecordIfInCommand(this);
    m_nLayoutState = 0;
}

// ---------------------------------------------------------------------------------------
// CConductorMeasure: engravings

CEngraveBarline* CConductorMeasure::GetEngraveBarline(CUndoManager* pUndo, bool bCreate) {
    if (m_pBarline == nullptr && bCreate) {
        // The new barline enters itself into m_pBarline while it is constructed, which the
        // assertion checks.
        new CEngraveBarline(pUndo, this);
        QV_ASSERT(m_pBarline != nullptr);
    }
    return m_pBarline;
}

CEngraveBracketList* CConductorMeasure::GetEngraveBracketList(CUndoManager* pUndo, bool bCreate) {
    // Without bCreate the result can be null, which means that the measure has no brackets of its
    // own.
    if (m_pBracketList == nullptr && bCreate) {
        new CEngraveBracketList(pUndo, this);
        QV_ASSERT(m_pBracketList != nullptr);
    }
    return m_pBracketList;
}

// Copies the list to the target and then deletes the original. A move onto itself has to stop
// here, since it would delete the very list it copies from.
void CConductorMeasure::MoveEngraveBracketList(CUndoManager* pUndo, CConductorMeasure* pTarget) {
    if (m_pBracketList == nullptr || pTarget == this) {
        return;
    }
    // The target's own list is replaced, not merged. It has to go first, because AddEngraving
    // asserts that the place is empty.
    if (pTarget->m_pBracketList != nullptr) {
        pTarget->m_pBracketList->Delete(pUndo, true);
    }
    new CEngraveBracketList(pUndo, *m_pBracketList, pTarget);
    // The copy is the list now: this measure's goes, so that one list holds the brackets.
    m_pBracketList->Delete(pUndo, true);
}

// Keeps the chain sorted by time. At equal times the new barline goes before the old one: with
// barlines at 240 and 480, another at 480 lands between them, and FindAdjustmentBarline then
// returns the new one.
void CConductorMeasure::AddAdjustmentBarline(CUndoManager* pUndo,
                                             CEngraveAdjustmentBarline* pEngrave) {
    CEngraveAdjustmentBarline* pBefore = nullptr;
    CEngraveAdjustmentBarline* p = m_pFirstAdjustmentBarline;
    while (p != nullptr && p->GetTime() < pEngrave->GetTime()) {
        pBefore = p;
        p = p->m_pNext;
    }
    // Undo is recorded where the link changes: by the barline before, or by the measure if the
    // head changes.
    if (pBefore != nullptr) {
        pBefore->SetNext(pUndo, pEngrave);
    } else {
        SaveUndoState(pUndo);
        m_pFirstAdjustmentBarline = pEngrave;
    }
    pEngrave->SetNext(pUndo, p);
}

// Unlinks the barline without deleting it; one that is not in the chain changes nothing.
void CConductorMeasure::RemoveAdjustmentBarline(CUndoManager* pUndo,
                                                CEngraveAdjustmentBarline* pEngrave) {
    if (m_pFirstAdjustmentBarline == pEngrave) {
        SaveUndoState(pUndo);
        m_pFirstAdjustmentBarline = pEngrave->m_pNext;
        return;
    }
    for (CEngraveAdjustmentBarline* p = m_pFirstAdjustmentBarline; p != nullptr; p = p->m_pNext) {
        if (p->m_pNext == pEngrave) {
            p->SetNext(pUndo, pEngrave->m_pNext);
            return;
        }
    }
}

void CConductorMeasure::DeleteAdjustmentBarlines(CUndoManager* pUndo) {
    if (m_pFirstAdjustmentBarline == nullptr) {
        return;
    }
    // One save is enough: only the head changes, and the links between the barlines stay as they
    // are for undo to find.
    SaveUndoState(pUndo);
    while (m_pFirstAdjustmentBarline != nullptr) {
        CEngraveAdjustmentBarline* p = m_pFirstAdjustmentBarline;
        m_pFirstAdjustmentBarline = p->m_pNext;
        p->Delete(pUndo, false);
    }
}

CEngraveAdjustmentBarline* CConductorMeasure::FindAdjustmentBarline(const TIMEVALUE& time) const {
    for (CEngraveAdjustmentBarline* p = m_pFirstAdjustmentBarline; p != nullptr; p = p->m_pNext) {
        if (p->GetTime() == time) {
            return p;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// CConductorMeasure: horizontal space

void CConductorMeasure::InsertHorzSpaceAfter(CUndoManager* pUndo,
                                             CConductorMeasureHorzSpace* pPrevious,
                                             CConductorMeasureHorzSpace* pRecord) {
    // No previous record means insertion at the head. The new record has to take over the old head
    // before the member is overwritten, or the rest of the chain would be lost.
    if (pPrevious == nullptr) {
        SaveUndoState(pUndo);
        pRecord->SetNext(pUndo, m_pFirstHorzSpace);
        m_pFirstHorzSpace = pRecord;
    } else {
        pRecord->SetNext(pUndo, pPrevious->m_pNext);
        pPrevious->SetNext(pUndo, pRecord);
    }
}

// Makes records cover the span without gaps and with edges exactly at start and end, without
// changing the total space. It relies on a chain in time order without overlaps. Example: a record
// of 20 over 0 to 480 and a span of 240 to 960 give 10 up to 240, 10 up to 480 and an empty record
// up to 960.
void CConductorMeasure::CoverHorzSpace(CUndoManager* pUndo, const TIMEVALUE& start,
                                       const TIMEVALUE& end) {
    if (m_pFirstHorzSpace == nullptr) {
        SaveUndoState(pUndo);
        m_pFirstHorzSpace = new CConductorMeasureHorzSpace(pUndo, 0, start, end);
        return;
    }
    // Everything from start up to c is covered already; each turn moves c on or passes a record
    // that ends before it.
    TIMEVALUE c = start;
    CConductorMeasureHorzSpace* pPrevious = nullptr;
    CConductorMeasureHorzSpace* p = m_pFirstHorzSpace;
    while (c < end && p != nullptr) {
        if (p->m_start == c) {
            // The last record reaches past the span, so it is cut at the end and the part behind
            // keeps its share.
            if (p->m_end > end) {
                p->SplitAt(pUndo, end);
                c = end;
                break;
            }
            c = p->m_end;
            pPrevious = p;
            p = p->m_pNext;
        } else if (p->m_start > c) {
            // A gap before this record.
            const TIMEVALUE gapEnd = p->m_start < end ? p->m_start : end;
            auto* pGap = new CConductorMeasureHorzSpace(pUndo, 0, c, gapEnd);
            InsertHorzSpaceAfter(pUndo, pPrevious, pGap);
            // p stays where it is: either it now begins at c and is taken in the next turn, or the
            // gap has reached the end of the span.
            c = gapEnd;
            pPrevious = pGap;
        } else if (p->m_end > c) {
            // Begins before c and reaches past it.
            p->SplitAt(pUndo, c);
            // The part that was split off begins exactly at c, so the next turn takes the first
            // case.
            pPrevious = p;
            p = p->m_pNext;
        } else {
            pPrevious = p;
            p = p->m_pNext;
        }
    }
    // The chain ran out before the span did. It cannot be empty here, so there is a last record to
    // append to.
    if (c < end) {
        CConductorMeasureHorzSpace* pLast = m_pFirstHorzSpace;
        while (pLast->m_pNext != nullptr) {
            pLast = pLast->m_pNext;
        }
        InsertHorzSpaceAfter(pUndo, pLast, new CConductorMeasureHorzSpace(pUndo, 0, c, end));
    }
}

// Spreads the amount over the records of the span by their time. Each share is taken from what is
// left, and the last record takes the remainder, so the total is exact: 10 over three equal
// records gives 3, 3 and 4.
void CConductorMeasure::AddHorzSpace(CUndoManager* pUndo, int nAmount, const TIMEVALUE& start,
                                     const TIMEVALUE& end) {
    SetTrackMeasuresNeedEngraving();
    CoverHorzSpace(pUndo, start, end);
    int nRemaining = nAmount;
    for (CConductorMeasureHorzSpace* p = m_pFirstHorzSpace; p != nullptr; p = p->m_pNext) {
        // The chain is in time order, so nothing further on can lie in the span.
        if (p->m_start >= end) {
            break;
        }
        if (!(p->m_end > start && p->m_start < end)) {
            continue;
        }
        // CoverHorzSpace has made sure that one record ends exactly here. It takes all that is
        // left, including rounding remainders; a negative amount falls on it as a whole, since the
        // records before get 0.
        if (p->m_end == end) {
            p->SetAmount(pUndo, p->m_nAmount + nRemaining);
            break;
        }
        // The record's share of what is left, in proportion to time; nothing is left to
        // share when the rest is 0 or below.
        const int nShare =
            nRemaining > 0 ? p->m_end.Interpolate(0, p->m_start, nRemaining, end) : 0;
        p->SetAmount(pUndo, p->m_nAmount + nShare);
        nRemaining -= nShare;
    }
}

// Covering first cuts the records at both edges, so the space outside the span survives. With 40
// over 0 to 960, removing 240 to 480 makes records of 10, 10 and 20 and deletes the middle one.
void CConductorMeasure::RemoveHorzSpace(CUndoManager* pUndo, const TIMEVALUE& start,
                                        const TIMEVALUE& end) {
    SetTrackMeasuresNeedEngraving();
    CoverHorzSpace(pUndo, start, end);
    RemoveHorzSpaceBeginningIn(pUndo, start, end);
}

// Tests only where a record begins. Called on its own it removes such a record whole, even the
// part past the end; RemoveHorzSpace cuts the records first to avoid that.
void CConductorMeasure::RemoveHorzSpaceBeginningIn(CUndoManager* pUndo, const TIMEVALUE& start,
                                                   const TIMEVALUE& end) {
    CConductorMeasureHorzSpace* pPrevious = nullptr;
    CConductorMeasureHorzSpace* p = m_pFirstHorzSpace;
    bool bAny = false;
    while (p != nullptr) {
        CConductorMeasureHorzSpace* pNext = p->m_pNext;
        if (p->m_start >= start && p->m_start < end) {
            // The link to the removed record is held by the record before, or by the measure for
            // the head, and that holder records the undo.
            if (pPrevious != nullptr) {
                pPrevious->SetNext(pUndo, pNext);
            } else {
                SaveUndoState(pUndo);
                m_pFirstHorzSpace = pNext;
            }
            p->UndoableDelete(pUndo);
            bAny = true;
        } else {
            pPrevious = p;
        }
        p = pNext;
    }
    if (bAny) {
        SetTrackMeasuresNeedEngraving();
    }
}

void CConductorMeasure::ClearHorzSpace(CUndoManager* pUndo) {
    SetTrackMeasuresNeedEngraving();
    CConductorMeasureHorzSpace* p = m_pFirstHorzSpace;
    while (p != nullptr) {
        CConductorMeasureHorzSpace* pNext = p->m_pNext;
        p->UndoableDelete(pUndo);
        p = pNext;
    }
    // Saved before the head is cleared, so that undo gets the old head back; the loop above has
    // not touched it.
    SaveUndoState(pUndo);
    m_pFirstHorzSpace = nullptr;
}

// Adds up the space from one time to another, with shares of records that stick out. The cursor is
// moved along, so calls with ascending intervals walk the chain once in all. For an interval
// further back the caller has to start again from the first record.
int CConductorMeasure::GetHorzSpaceBetween(const TIMEVALUE& from, const TIMEVALUE& to,
                                           CConductorMeasureHorzSpace*& pCursor) const {
    int nSum = 0;
    CConductorMeasureHorzSpace* p = pCursor;
    while (p != nullptr) {
        if (p->m_end <= from) {
            p = p->m_pNext;
            continue;
        }
        // This record lies behind the interval; it stays the cursor for the next call.
        if (p->m_start >= to) {
            break;
        }
        const bool bCutByFrom = p->m_start < from;
        const bool bCutByTo = p->m_end > to;
        if (!bCutByFrom && !bCutByTo) {
            nSum += p->m_nAmount;
        } else if (bCutByFrom && !bCutByTo) {
            // The share behind from is the whole minus the share before it, so two neighbouring
            // intervals add up exactly: of 40 over 0 to 960, the parts before and after 240 are 10
            // and 30.
            nSum += p->m_nAmount - p->GetShareBefore(from);
        } else if (!bCutByFrom) {
            nSum += p->GetShareBefore(to);
        } else {
            // The interval lies inside the record, so its space is the difference of the two
            // shares.
            nSum += p->GetShareBefore(to) - p->GetShareBefore(from);
        }
        // The record goes on behind the interval, so the cursor stays on it and the next call can
        // take the rest.
        if (bCutByTo) {
            break;
        }
        p = p->m_pNext;
    }
    pCursor = p;
    return nSum;
}

// ---------------------------------------------------------------------------------------
// CConductorMeasure: layout records

CStaffArrangement* CConductorMeasure::GetCurrentArrangement() {
    // Null if the measure has no track or the track no song; the Is...Set tests below then look up
    // a null key.
    const CTrack* pTrack = GetTrack();
    const CSong* pSong = pTrack != nullptr ? pTrack->GetSong() : nullptr;
    return pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
}

CConductorMeasureLayout* CConductorMeasure::GetLayout(bool bCreate, CUndoManager* pUndo) {
    // The layout object is made only when a value has to be stored. The undo state is saved
    // before, so that undo finds the measure without one.
    if (m_pLayout == nullptr && bCreate) {
        SaveUndoState(pUndo);
        m_pLayout = new CConductorMeasureLayout(pUndo);
    }
    return m_pLayout;
}

// Returns the item that holds the values for one staff arrangement. With bCreate false nothing is
// changed and null means that all values are at their defaults. A new item goes to the front of
// the chain, whose order carries no meaning for the search.
CConductorMeasureLayoutItem* CConductorMeasure::FindLayoutItem(CStaffArrangement* pKey,
                                                               bool bCreate, CUndoManager* pUndo) {
    CConductorMeasureLayout* pLayout = GetLayout(bCreate, pUndo);
    if (pLayout == nullptr) {
        return nullptr;
    }
    for (CConductorMeasureLayoutItem* p = pLayout->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->GetKey() == pKey) {
            return p;
        }
    }
    if (!bCreate) {
        return nullptr;
    }
    auto* pItem = new CConductorMeasureLayoutItem(pUndo, pKey);
    pItem->m_pNextItem = pLayout->GetFirst();
    pLayout->SetFirst(pUndo, pItem);
    pItem->SetOwner(this);
    return pItem;
}

// Does nothing if the item is not in this measure's chain, so an item of another measure is not
// deleted by mistake.
void CConductorMeasure::RemoveLayoutItem(CUndoManager* pUndo, CConductorMeasureLayoutItem* pItem) {
    if (m_pLayout == nullptr) {
        return;
    }
    CConductorMeasureLayoutItem* pPrevious = nullptr;
    CConductorMeasureLayoutItem* p = m_pLayout->GetFirst();
    while (p != nullptr && p != pItem) {
        pPrevious = p;
        p = p->GetNext();
    }
    if (p == nullptr) {
        return;
    }
    if (pPrevious != nullptr) {
        pPrevious->SetNext(pUndo, pItem->GetNext());
    } else {
        m_pLayout->SetFirst(pUndo, pItem->GetNext());
    }
    pItem->UndoableDelete(pUndo);
    SetTrackMeasuresNeedEngraving();
    InvalidateLayout(pUndo);
}

// A missing item means 100 percent. The other getters return 0 in that case, and the setters use
// the same defaults to decide whether an item is needed.
int CConductorMeasure::GetSpacingPercent(CStaffArrangement* pKey) {
    const CConductorMeasureLayoutItem* p = FindLayoutItem(pKey, false, nullptr);
    return p != nullptr ? p->m_nSpacingPercent : 100;
}

int CConductorMeasure::GetSystemValue1(CStaffArrangement* pKey) {
    const CConductorMeasureLayoutItem* p = FindLayoutItem(pKey, false, nullptr);
    return p != nullptr ? p->m_nSystemValue1 : 0;
}

int CConductorMeasure::GetSystemValue2(CStaffArrangement* pKey) {
    const CConductorMeasureLayoutItem* p = FindLayoutItem(pKey, false, nullptr);
    return p != nullptr ? p->m_nSystemValue2 : 0;
}

// Break A is the item's m_bPageBreak, break B its m_bSystemBreak and break C its m_bKeepOnSystem.
int CConductorMeasure::GetLayoutBreakA(CStaffArrangement* pKey) {
    const CConductorMeasureLayoutItem* p = FindLayoutItem(pKey, false, nullptr);
    return p != nullptr ? p->m_bPageBreak : 0;
}

int CConductorMeasure::GetLayoutBreakB(CStaffArrangement* pKey) {
    const CConductorMeasureLayoutItem* p = FindLayoutItem(pKey, false, nullptr);
    return p != nullptr ? p->m_bSystemBreak : 0;
}

int CConductorMeasure::GetLayoutFlagD(CStaffArrangement* pKey) {
    const CConductorMeasureLayoutItem* p = FindLayoutItem(pKey, false, nullptr);
    return p != nullptr ? p->m_bFlagD : 0;
}

// The Is...Set tests ask for the song's current staff arrangement, where the Get functions take
// the arrangement as a key.
bool CConductorMeasure::IsLayoutBreakASet() {
    return GetLayoutBreakA(GetCurrentArrangement()) != 0;
}

bool CConductorMeasure::IsLayoutBreakBSet() {
    return GetLayoutBreakB(GetCurrentArrangement()) != 0;
}

bool CConductorMeasure::IsLayoutBreakCSet() {
    const CConductorMeasureLayoutItem* p = FindLayoutItem(GetCurrentArrangement(), false, nullptr);
    return p != nullptr && p->m_bKeepOnSystem != 0;
}

bool CConductorMeasure::IsLayoutFlagDSet() {
    return GetLayoutFlagD(GetCurrentArrangement()) != 0;
}

void CConductorMeasure::SetSpacingPercent(CUndoManager* pUndo, CStaffArrangement* pKey,
                                          int nPercent) {
    // An item is made only for a value other than the default: setting 100 where there is no item
    // leaves the measure as it is. An existing item takes the value and stays, even at 100.
    CConductorMeasureLayoutItem* p = FindLayoutItem(pKey, nPercent != 100, GetUndoManager());
    if (p == nullptr) {
        return;
    }
    p->SetSpacingPercent(pUndo, nPercent);
    SetTrackMeasuresNeedEngraving();
    InvalidateLayout(pUndo);
}

void CConductorMeasure::SetSystemValue1(CUndoManager* pUndo, CStaffArrangement* pKey, int nValue) {
    // The default is 0 here, so setting 0 without an item changes nothing.
    CConductorMeasureLayoutItem* p = FindLayoutItem(pKey, nValue != 0, GetUndoManager());
    if (p == nullptr) {
        return;
    }
    p->SetSystemValue1(pUndo, nValue);
    SetTrackMeasuresNeedEngraving();
    InvalidateLayout(pUndo);
}

void CConductorMeasure::SetSystemValue2(CUndoManager* pUndo, CStaffArrangement* pKey, int nValue) {
    CConductorMeasureLayoutItem* p = FindLayoutItem(pKey, nValue != 0, GetUndoManager());
    if (p == nullptr) {
        return;
    }
    p->SetSystemValue2(pUndo, nValue);
    SetTrackMeasuresNeedEngraving();
    InvalidateLayout(pUndo);
}

void CConductorMeasure::SetLayoutBreakA(CUndoManager* pUndo, CStaffArrangement* pKey, int bOn) {
    // Turning the break off never makes an item; without one the break is off already.
    CConductorMeasureLayoutItem* p = FindLayoutItem(pKey, bOn != 0, GetUndoManager());
    if (p == nullptr) {
        return;
    }
    p->SetPageBreak(pUndo, bOn);
    SetTrackMeasuresNeedEngraving();
}

void CConductorMeasure::SetLayoutBreakB(CUndoManager* pUndo, CStaffArrangement* pKey, int bOn) {
    CConductorMeasureLayoutItem* p = FindLayoutItem(pKey, bOn != 0, GetUndoManager());
    if (p == nullptr) {
        return;
    }
    p->SetSystemBreak(pUndo, bOn);
    SetTrackMeasuresNeedEngraving();
    // The measure before is marked as well, since its place in its system can change with this
    // break.
    if (CConductorMeasure* pPrevious = GetPreviousMeasure()) {
        pPrevious->SetTrackMeasuresNeedEngraving();
    }
}

void CConductorMeasure::SetLayoutBreakC(CUndoManager* pUndo, CStaffArrangement* pKey, int bOn) {
    CConductorMeasureLayoutItem* p = FindLayoutItem(pKey, bOn != 0, GetUndoManager());
    if (p == nullptr) {
        return;
    }
    p->SetKeepOnSystem(pUndo, bOn);
    SetTrackMeasuresNeedEngraving();
}

void CConductorMeasure::SetLayoutFlagD(CUndoManager* pUndo, CStaffArrangement* pKey, int bOn) {
    CConductorMeasureLayoutItem* p = FindLayoutItem(pKey, bOn != 0, GetUndoManager());
    if (p == nullptr) {
        return;
    }
    p->SetFlagD(pUndo, bOn);
    SetTrackMeasuresNeedEngraving();
}

// ---------------------------------------------------------------------------------------
// CConductorMeasureArray

IMPLEMENT_SERIAL(CConductorMeasureArray, CTrackMeasureArray, 513 | VERSIONABLE_SCHEMA)

CConductorMeasureArray::CConductorMeasureArray(CUndoManager* pUndo, CTrack* pConductor)
    : CTrackMeasureArray(pUndo, pConductor) {}

CConductor* CConductorMeasureArray::GetConductor() const {
    QV_ASSERT(m_pTrack != nullptr && m_pTrack->IsConductor());
    return static_cast<CConductor*>(m_pTrack);
}

// For indexes known to be valid; one outside the array fails the assertion. GetConductorMeasure
// returns null instead.
CConductorMeasure* CConductorMeasureArray::GetAt(int nIndex) const {
    QV_ASSERT(nIndex >= 0 && nIndex < GetSize());
    return static_cast<CConductorMeasure*>(CTrackMeasureArray::GetAt(nIndex));
}

CConductorMeasure* CConductorMeasureArray::GetConductorMeasure(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetSize()) {
        return nullptr;
    }
    return static_cast<CConductorMeasure*>(CTrackMeasureArray::GetAt(nIndex));
}

// Rebuilds this array from the other's start ticks, meters and groupings alone; repeats, barlines,
// extra space and layouts are not taken over. The other array has to be a different one, because
// this one is emptied first.
void CConductorMeasureArray::CopyFrom(CUndoManager* pUndo, const CConductorMeasureArray* pOther) {
    for (int i = GetSize() - 1; i >= 0; --i) {
        if (CConductorMeasure* p = GetConductorMeasure(i)) {
            p->Delete(pUndo, false);
        }
    }
    RemoveAll(pUndo);
    for (int i = 0; i < pOther->GetSize(); ++i) {
        const CConductorMeasure* pSource = pOther->GetAt(i);
        Add(pUndo, new CConductorMeasure(pUndo, i, pSource->GetStartTick(), pSource->GetMeter(),
                                         pSource->GetBeamGrouping(), this));
    }
}

// nCount is the size to reach, not the number to add: with 3 measures and a count of 5, two are
// appended, each starting where the one before ends.
void CConductorMeasureArray::AddMeasures(CUndoManager* pUndo, const METER& meter,
                                         const METER& grouping, int nCount) {
    // Checked only if a measure is going to be made, so a call that has nothing to add cannot
    // fail.
    if (GetSize() < nCount) {
        CheckMeasureLength(meter.GetLengthTicks());
    }
    while (GetSize() < nCount) {
        const int nSize = GetSize();
        const int nStart = nSize == 0 ? 0 : GetAt(nSize - 1)->GetEndTime();
        Add(pUndo, new CConductorMeasure(pUndo, nSize, nStart, meter, grouping, this));
    }
}

// Shifts the later measures and puts new ones in the gap. Two measures of 1920 ticks inserted at
// index 1 of a 4/4 song start at 1920 and 3840, and the old measure 1 moves from 1920 to 5760.
void CConductorMeasureArray::InsertMeasures(CUndoManager* pUndo, const METER& meter,
                                            const METER& grouping, int nAt, int n) {
    const int nSize = GetSize();
    QV_ASSERT(nAt >= 0 && nAt <= nSize);
    if (n <= 0) {
        return;
    }
    CheckMeasureLength(meter.GetLengthTicks());
    int nStart = 0;
    // The new measures begin where the measure they displace began, or at the end of the last one
    // when appended. This is read before the loop below moves that measure.
    if (nAt < nSize) {
        nStart = GetAt(nAt)->GetStartTick();
    } else if (nSize > 0) {
        nStart = GetAt(nSize - 1)->GetEndTime();
    }
    const int nLength = meter.GetLengthTicks();
    const int nShift = Narrow(static_cast<i64>(n) * nLength);
    // A re-barring's split gives the time back at once: the later measures keep their
    // start ticks.
    CConductor* pConductor = GetConductor();
    for (int i = nAt; i < nSize && !pConductor->IsReBarring(); ++i) {
        CConductorMeasure* p = GetAt(i);
        p->SetStartTick(pUndo, p->GetStartTick() + nShift);
    }
    // Comes before the slots are opened, while the nSize - nAt measures concerned still stand at
    // their old places.
    pConductor->ShiftMeasuresOf(pConductor, nAt, n, nSize - nAt);
    // Opens n null slots; the loop below fills them before anything else reads the array.
    CUndoableObArray::InsertAt(pUndo, nAt, nullptr, n);
    for (int k = 0; k < n; ++k) {
        const int nTick = Narrow(nStart + static_cast<i64>(k) * nLength);
        SetAt(pUndo, nAt + k, new CConductorMeasure(pUndo, nAt + k, nTick, meter, grouping, this));
    }
    // A re-barring lays its measures out anew at its end.
    if (!GetConductor()->IsReBarring()) {
        for (int i = nAt; i < GetSize(); ++i) {
            GetAt(i)->InvalidateLayout(pUndo);
        }
    }
}

// A start index outside the array is ignored, and a count that reaches past the end is cut down to
// the measures there are.
void CConductorMeasureArray::DeleteMeasures(CUndoManager* pUndo, int nAt, int n) {
    const int nSize = GetSize();
    if (nAt >= nSize || nAt < 0) {
        return;
    }
    // A re-barring lays the measures that stay out anew at its end.
    const int nInvalidEnd = GetConductor()->IsReBarring() ? std::min(nAt + n, nSize) : nSize;
    // Done before the measures are deleted, so the ones that go are also recorded as needing a
    // layout if undo brings them back.
    for (int i = nAt; i < nInvalidEnd; ++i) {
        GetAt(i)->InvalidateLayout(pUndo);
    }
    n = std::min(n, nSize - nAt);
    if (n <= 0) {
        return;
    }
    // Read while the block still exists. A block that starts at 1920 and ends at 5760 moves the
    // later measures back by 3840 ticks.
    const int nRemoved = GetAt(nAt + n - 1)->GetEndTime() - GetAt(nAt)->GetStartTick();
    // A re-barring's join gives the time back at once: the later measures keep their start
    // ticks.
    CConductor* pConductor = GetConductor();
    for (int i = nAt + n; i < nSize && !pConductor->IsReBarring(); ++i) {
        CConductorMeasure* p = GetAt(i);
        p->SetStartTick(pUndo, p->GetStartTick() - nRemoved);
    }
    // The measures are deleted while they still stand in the array; their slots are taken out
    // afterwards.
    for (int i = nAt + n - 1; i >= nAt; --i) {
        GetAt(i)->Delete(pUndo, false);
    }
    RemoveAt(pUndo, nAt, n);
    // The measures after the block take its place, with what they hold.
    pConductor->ShiftMeasuresOf(pConductor, nAt, -n, GetSize() - nAt);
}

// Positions past the last measure continue with its length: with four measures of 1920 ticks,
// measure 6 with offset 240 is 7680 + 2 * 1920 + 240 = 11760. An empty array counts 1920 ticks a
// measure from 0.
int CConductorMeasureArray::GetAbsoluteTicks(const CLocation& location) const {
    QV_ASSERT(location.m_nMeasure >= 0);
    const int nSize = GetSize();
    const int nOffset = location.m_offset.GetTicksFast();
    if (location.m_nMeasure < nSize) {
        return Narrow(static_cast<i64>(GetAt(location.m_nMeasure)->GetStartTick()) + nOffset);
    }
    const int nLength = nSize > 0 ? GetAt(nSize - 1)->GetLengthTicks() : 1920;
    const int nEnd = nSize > 0 ? GetAt(nSize - 1)->GetEndTime() : 0;
    return Narrow(static_cast<i64>(location.m_nMeasure - nSize) * nLength + nEnd + nOffset);
}

// The reverse of GetAbsoluteTicks. The special cases come first: no measures, times before the
// start, and times from the last measure on. The rest is found by the hint or by a binary search,
// which needs ascending start ticks.
void CConductorMeasureArray::TicksToLocation(int nTicks, CLocation& location) const {
    const int nSize = GetSize();
    if (nSize == 0) {
        // Without measures, tick 5000 is measure 2 with offset 1160.
        location = CLocation(nTicks / 1920, nTicks % 1920);
        return;
    }
    if (nTicks < 0) {
        const int nLength = GetAt(0)->GetLengthTicks();
        QV_ASSERT(nLength > 0);
        // Division rounds toward zero, so both parts can be negative: with a length of 1920, tick
        // -2000 gives measure -1 and offset -80.
        location = CLocation(nTicks / nLength, nTicks % nLength);
        return;
    }
    const CConductorMeasure* pLast = GetAt(nSize - 1);
    // Covers the last measure itself and the imagined ones behind it. If the last of four measures
    // starts at 5760 and has 1920 ticks, tick 10000 is 4240 beyond, two whole lengths, so the
    // result is measure 5 with offset 400.
    if (nTicks >= pLast->GetStartTick()) {
        const int nLength = pLast->GetLengthTicks();
        QV_ASSERT(nLength > 0);
        const int nBeyond = nTicks - pLast->GetStartTick();
        const int q = nBeyond / nLength;
        location = CLocation(nSize - 1 + q, nBeyond - q * nLength);
        return;
    }
    // Tries the measure found last and the one after it, which suits times that are asked for in
    // rising order. Relaxed access is enough because the hint is only a guess: each candidate is
    // checked against the start ticks, and the loop bound keeps i + 1 inside the array even if
    // measures were deleted.
    const int nHint = m_nTicksHint.load(std::memory_order_relaxed);
    for (int i = std::max(nHint, 0); i <= nHint + 1 && i < nSize - 1; ++i) {
        const int nStart = GetAt(i)->GetStartTick();
        if (nTicks >= nStart && nTicks < GetAt(i + 1)->GetStartTick()) {
            m_nTicksHint.store(i, std::memory_order_relaxed);
            location = CLocation(i, nTicks - nStart);
            return;
        }
    }
    int lo = 0;
    int hi = nSize;
    // Throughout, measure lo starts at or before the tick and measure hi, if there is one, starts
    // after it. When the two are neighbours, lo is the measure.
    while (hi > lo + 1) {
        const int mid = (lo + hi) / 2;
        if (nTicks >= GetAt(mid)->GetStartTick()) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const int nLimit = hi < nSize ? GetAt(hi)->GetStartTick() : pLast->GetEndTime();
    QV_ASSERT(nTicks >= GetAt(lo)->GetStartTick() && nTicks < nLimit);
    QV_ASSERT(lo < nSize);
    m_nTicksHint.store(lo, std::memory_order_relaxed);
    location = CLocation(lo, nTicks - GetAt(lo)->GetStartTick());
}

// A negative index gives the start of measure 0. An index past the end is not clamped but
// continued with the last measure's length.
int CConductorMeasureArray::GetStartTick(int nMeasure) const {
    return GetAbsoluteTicks(CLocation(std::max(nMeasure, 0), 0));
}

// An index outside the array gets the nearest measure's length, which past the end agrees with the
// length GetAbsoluteTicks continues with.
int CConductorMeasureArray::GetMeasureLengthTicks(int nMeasure) const {
    const int nSize = GetSize();
    if (nSize == 0) {
        return 1920;
    }
    return GetAt(std::clamp(nMeasure, 0, nSize - 1))->GetLengthTicks();
}

// Clamps the index as GetMeasureLengthTicks does, so meter and length come from the same measure.
// An empty array answers 4/4, matching the 1920 ticks used there.
const METER& CConductorMeasureArray::GetMeterAt(int nMeasure) const {
    const int nSize = GetSize();
    if (nSize == 0) {
        return g_meter4over4;
    }
    return GetAt(std::clamp(nMeasure, 0, nSize - 1))->GetMeter();
}

// Makes a measure that carries on the last one's meter and grouping, or 4/4 in an empty array. It
// is returned and not added to the array; for an index equal to the size, its start tick is the
// end of the last measure.
CTrackMeasure* CConductorMeasureArray::CreateMeasure(CUndoManager* pUndo, int nIndex) {
    const int nSize = GetSize();
    const METER meter = nSize > 0 ? GetAt(nSize - 1)->GetMeter() : g_meter4over4;
    const METER grouping =
        nSize > 0 ? GetAt(nSize - 1)->GetBeamGrouping() : g_meter4over4.GetBeamGrouping();
    return new CConductorMeasure(pUndo, nIndex, GetStartTick(nIndex), meter, grouping, this);
}

} // namespace QV
