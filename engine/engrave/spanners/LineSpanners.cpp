// Hairpins, octave lines, pedal marks and line shapes.
#include "engine/engrave/spanners/Enspan.h"

#include "engine/song/measures/Trckmeas.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

#include <cstdint>

namespace QV {

namespace {

// Resolves the measure number for the track forms of Create below, then hands over to the class's
// own measure form. A track that yields no such measure gives null and nothing is constructed, so
// the result of a track form has to be checked.
template <class T>
T* CreateOnTrack(CTrack* pTrack, int nMeasure, CUndoManager* pUndo, const TIMEVALUE& startTime,
                 int nStartHeight) {
    CTrackMeasure* pMeasure = pTrack->GetMeasure(nMeasure, nullptr, false);
    return pMeasure != nullptr ? T::Create(pMeasure, pUndo, startTime, nStartHeight) : nullptr;
}

// The WORD is widened without a sign, so a stored 0xFFFF comes back as 65535 and not as -1. The
// helper serves loading; the storing branches write their WORD themselves.
int ReadUnsignedWord(CArchive& ar) {
    WORD w = 0;
    ar >> w;
    return w;
}

} // namespace

// ---------------------------------------------------------------------------------------
// CEngraveCrescendo

IMPLEMENT_SERIAL(CEngraveCrescendo, CEngraveSpanningObject, 513 | VERSIONABLE_SCHEMA)

CEngraveCrescendo* CEngraveCrescendo::Create(CTrackMeasure* pMeasure, CUndoManager* pUndo,
                                             const TIMEVALUE& startTime, int nStartHeight) {
    auto* p = new CEngraveCrescendo(pUndo, pMeasure, startTime, 0);
    // The constructor takes the start time but not the start height. The height goes in through
    // FinishCreate, so the two calls belong together.
    FinishCreate(p, pUndo, nStartHeight);
    return p;
}

CEngraveCrescendo* CEngraveCrescendo::Create(CTrack* pTrack, int nMeasure, CUndoManager* pUndo,
                                             const TIMEVALUE& startTime, int nStartHeight) {
    return CreateOnTrack<CEngraveCrescendo>(pTrack, nMeasure, pUndo, startTime, nStartHeight);
}

// The order of the parts is the file format: the base class's data, one byte for the direction,
// then the 16-bit opening. Loading has to follow the same order, or later values would be read
// from the wrong bytes.
void CEngraveCrescendo::Serialize(CArchive& ar) {
    CEngraveSpanningObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(m_bDecrescendo);
    } else {
        BYTE b = 0;
        ar >> b;
        m_bDecrescendo = b;
    }
    SerializeInt16(ar, m_nOpening);
}

// The base class's result decides: on 0 the mark stays as it is and 0 is passed on, otherwise the
// direction is turned round as well and 1 is returned.
int CEngraveCrescendo::Normalize(CUndoManager* pUndo) {
    if (CEngraveSpanningObject::Normalize(pUndo) == 0) {
        return 0;
    }
    // Comparing with 0 leaves the flag at 0 or 1 whatever byte was loaded: 0 becomes 1, while 1 or
    // 7 becomes 0.
    m_bDecrescendo = m_bDecrescendo != 0 ? 0 : 1;
    return 1;
}

// The base class copies what spanning objects share. The fields of this class sit in the
// undo-state struct it also derives from, so they are copied by initialising that second base.
CEngraveCrescendo::CEngraveCrescendo(CUndoManager* pUndo, const CEngraveCrescendo& source,
                                     CTrack* pDestination, int nTickOffset)
    : CEngraveSpanningObject(pUndo, source, pDestination, nTickOffset),
      CEngraveCrescendoUndoState{.m_bDecrescendo = source.m_bDecrescendo,
                                 .m_nOpening = source.m_nOpening} {}

// Returning the base type lets code that holds some spanning object clone it without knowing its
// class.
CEngraveSpanningObject* CEngraveCrescendo::CloneToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                                        int nTickOffset) const {
    return MakeCopy(pUndo, *this, pTrack, nTickOffset);
}

IMPLEMENT_UNDO_STATE(CEngraveCrescendo, CEngraveSpanningObject, CEngraveCrescendoUndoSnapshot)

// ---------------------------------------------------------------------------------------
// CEngraveOctave

IMPLEMENT_SERIAL(CEngraveOctave, CEngraveSpanningObject, 513 | VERSIONABLE_SCHEMA)

CEngraveOctave::CEngraveOctave(CUndoManager* pUndo, const CEngraveOctave& source,
                               CTrack* pDestination, int nTickOffset)
    : CEngraveSpanningObject(pUndo, source, pDestination, nTickOffset),
      CEngraveOctaveUndoState{.m_nKind = source.m_nKind} {}

CEngraveOctave* CEngraveOctave::Create(CTrackMeasure* pMeasure, CUndoManager* pUndo,
                                       const TIMEVALUE& startTime, int nStartHeight) {
    auto* p = new CEngraveOctave(pUndo, pMeasure, startTime, 0);
    FinishCreate(p, pUndo, nStartHeight);
    return p;
}

CEngraveOctave* CEngraveOctave::Create(CTrack* pTrack, int nMeasure, CUndoManager* pUndo,
                                       const TIMEVALUE& startTime, int nStartHeight) {
    return CreateOnTrack<CEngraveOctave>(pTrack, nMeasure, pUndo, startTime, nStartHeight);
}

// The kind travels as 16 unsigned bits, so 0 to 65535 survive a round trip. A loaded kind outside
// 0 to 2 is kept, and GetTransposition answers 0 for it.
void CEngraveOctave::Serialize(CArchive& ar) {
    CEngraveSpanningObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(m_nKind);
    } else {
        m_nKind = ReadUnsignedWord(ar);
    }
}

CEngraveSpanningObject* CEngraveOctave::CloneToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                                     int nTickOffset) const {
    return MakeCopy(pUndo, *this, pTrack, nTickOffset);
}

void CEngraveOctave::SetKind(CUndoManager* pUndo, int nKind) {
    // The state is saved before the assignment: a snapshot taken afterwards would hold the new
    // kind, and undo would bring back nothing.
    SaveUndoState(pUndo);
    m_nKind = nKind;
    MarkMeasuresForEngraving();
}

// The result is in semitones, 12 to the octave, so kind 2 shifts by two octaves. Kinds without a
// case do not transpose.
int CEngraveOctave::GetTransposition() const {
    switch (m_nKind) {
    case 0:
        return -12;
    case 1:
        return 12;
    case 2:
        return -24;
    default:
        return 0;
    }
}

IMPLEMENT_UNDO_STATE(CEngraveOctave, CEngraveSpanningObject, CEngraveOctaveUndoSnapshot)

// ---------------------------------------------------------------------------------------
// CEngravePedal

IMPLEMENT_SERIAL(CEngravePedal, CEngraveSpanningObject, 513 | VERSIONABLE_SCHEMA)

CEngravePedal::CEngravePedal(CUndoManager* pUndo, const CEngravePedal& source, CTrack* pDestination,
                             int nTickOffset)
    : CEngraveSpanningObject(pUndo, source, pDestination, nTickOffset),
      CEngravePedalUndoState{.m_nStyle = source.m_nStyle} {}

// Looks for a pedal mark at exactly this time (distance 0) before making one, so repeated calls
// for one place return the same mark. With bCreate false the result can be null.
CEngravePedal* CEngravePedal::FindOrCreate(CTrackMeasure* pMeasure, const TIMEVALUE& startTime,
                                           CUndoManager* pUndo, bool bCreate) {
    auto* p = static_cast<CEngravePedal*>(
        pMeasure->FindAttachedObjectNear(RUNTIME_CLASS(CEngravePedal), startTime, 0));
    if (p == nullptr && bCreate) {
        p = new CEngravePedal(pUndo, pMeasure, startTime, 0);
        // Construction alone has to attach the mark to the measure; there is no separate insert
        // step. The assertion holds the constructor to that, since otherwise the next call would
        // create a second mark.
        QV_ASSERT(pMeasure->FindAttachedObjectNear(RUNTIME_CLASS(CEngravePedal), startTime, 0) ==
                  p);
    }
    return p;
}

// A missing measure gives null even when bCreate is set: a mark is created in a measure, but no
// measure is created for it.
CEngravePedal* CEngravePedal::FindOrCreate(CTrack* pTrack, int nMeasure, const TIMEVALUE& startTime,
                                           CUndoManager* pUndo, bool bCreate) {
    CTrackMeasure* pMeasure = pTrack->GetMeasure(nMeasure, nullptr, false);
    return pMeasure != nullptr ? FindOrCreate(pMeasure, startTime, pUndo, bCreate) : nullptr;
}

void CEngravePedal::Serialize(CArchive& ar) {
    // In MFC the schema number is cleared once it is fetched, so it is taken up front and kept for
    // the test after the base class's part. When storing, it is the number given to
    // IMPLEMENT_SERIAL.
    const int nSchema = ar.IsStoring() ? 513 : static_cast<int>(ar.GetObjectSchema());
    CEngraveSpanningObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(m_nStyle);
    } else {
        // Objects stored before schema 487 carry no style word. Reading one anyway would eat two
        // bytes of whatever follows, so schema 486 takes style 0 without touching the archive.
        m_nStyle = nSchema >= 487 ? ReadUnsignedWord(ar) : 0;
    }
}

CEngraveSpanningObject* CEngravePedal::CloneToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                                    int nTickOffset) const {
    return MakeCopy(pUndo, *this, pTrack, nTickOffset);
}

void CEngravePedal::SetStyle(CUndoManager* pUndo, int nStyle) {
    SaveUndoState(pUndo);
    m_nStyle = nStyle;
}

IMPLEMENT_UNDO_STATE(CEngravePedal, CEngraveSpanningObject, CEngravePedalUndoSnapshot)

// ---------------------------------------------------------------------------------------
// CEngraveShape

IMPLEMENT_SERIAL(CEngraveShape, CEngraveSpanningObject, 513 | VERSIONABLE_SCHEMA)

CEngraveShape::CEngraveShape(CUndoManager* pUndo, const CEngraveShape& source, CTrack* pDestination,
                             int nTickOffset)
    : CEngraveSpanningObject(pUndo, source, pDestination, nTickOffset),
      CEngraveShapeUndoState{.m_nKind = source.m_nKind} {}

CEngraveShape* CEngraveShape::Create(CTrackMeasure* pMeasure, CUndoManager* pUndo,
                                     const TIMEVALUE& startTime, int nStartHeight) {
    auto* p = new CEngraveShape(pUndo, pMeasure, startTime, 0);
    FinishCreate(p, pUndo, nStartHeight);
    return p;
}

CEngraveShape* CEngraveShape::Create(CTrack* pTrack, int nMeasure, CUndoManager* pUndo,
                                     const TIMEVALUE& startTime, int nStartHeight) {
    return CreateOnTrack<CEngraveShape>(pTrack, nMeasure, pUndo, startTime, nStartHeight);
}

// Kind and option share one word, the kind in the low byte and the option in the high byte. Kind 3
// with option 2 is stored as 0x0203, or 515, and splits back into 3 and 2. Values above 255 lose
// their upper bits.
void CEngraveShape::Serialize(CArchive& ar) {
    CEngraveSpanningObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<WORD>((m_nKind & 0xFF) | ((m_nOption & 0xFF) << 8));
    } else {
        const int w = ReadUnsignedWord(ar);
        m_nKind = w & 0xFF;
        m_nOption = (w >> 8) & 0xFF;
    }
}

CEngraveSpanningObject* CEngraveShape::CloneToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                                    int nTickOffset) const {
    return MakeCopy(pUndo, *this, pTrack, nTickOffset);
}

void CEngraveShape::SetKind(CUndoManager* pUndo, int nKind) {
    SaveUndoState(pUndo);
    m_nKind = nKind;
    MarkMeasuresForEngraving();
}

void CEngraveShape::SetOption(CUndoManager* pUndo, int nOption) {
    // Saved first for the same reason as in SetKind: the snapshot must hold the old option.
    SaveUndoState(pUndo);
    m_nOption = nOption;
    MarkMeasuresForEngraving();
}

IMPLEMENT_UNDO_STATE(CEngraveShape, CEngraveSpanningObject, CEngraveShapeUndoSnapshot)

} // namespace QV
