/*
 * Carries MIDI meta events through a song as a type byte and raw data, without interpreting most
 * of them. The constructor and SetData copy the caller's bytes, and Serialize, Clone and WriteMidi
 * pass those bytes on as they stand. The one edit made here is to an XF chord, whose root byte
 * TransposeXFChordRoot replaces with the result of TransposeXFChordRootByte. SetData and that edit
 * save the undo state before they touch the data.
 */
#include "engine/song/events/EventPassThrough.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/midifile/MidiFile.h"
#include "platform/core/Archive.h"

#include <cstring>

namespace QV {

namespace {

constexpr int kMetaMarker = 6;
constexpr int kMetaSequencer = 127;

// The size test comes first so that memcmp never reads past the end of data shorter than the
// prefix.
bool BeginsWith(const std::vector<BYTE>& data, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return data.size() >= n && std::memcmp(data.data(), prefix, n) == 0;
}

} // namespace

IMPLEMENT_SERIAL(CEventPassThrough, CEvent, 513 | VERSIONABLE_SCHEMA)

CEventPassThrough::CEventPassThrough(CUndoManager* pUndo, CEventStream* pStream, int nTime,
                                     int nType, const BYTE* pData, int nLength, bool bAppend)
    : CEvent(pUndo, nTime), CEventPassThroughUndoState{.m_nType = static_cast<BYTE>(nType)} {
    QV_ASSERT(nLength >= 0 && nLength <= kMaxLength && (nLength == 0 || pData != nullptr));
    m_data.assign(pData, pData + nLength);
    // Without a stream the event stays unattached and no creation notice is sent, so the caller
    // has to keep track of it.
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventPassThrough::Serialize(CArchive& ar) {
    CEvent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_nType;
        // The cast loses nothing as long as the length stays within kMaxLength, the largest value
        // 16 bits can hold.
        ar << static_cast<WORD>(m_data.size());
        if (!m_data.empty()) {
            ar.Write(m_data.data(), static_cast<UINT>(m_data.size()));
        }
        return;
    }
    ar >> m_nType;
    WORD nLength = 0;
    ar >> nLength;
    // The buffer must have its full size before Read fills it; a length of 0 leaves it empty and
    // reads nothing more.
    m_data.resize(nLength);
    if (nLength > 0) {
        ar.Read(m_data.data(), nLength);
    }
}

// The time is not compared, so equal events at different positions count as the same.
bool CEventPassThrough::IsSameAs(const CEvent* pOther) const {
    if (!pOther->IsExactly(GetRuntimeClass())) {
        return false;
    }
    const auto* p = static_cast<const CEventPassThrough*>(pOther);
    return p->m_nType == m_nType && p->m_data == m_data;
}

CEvent* CEventPassThrough::Clone(CUndoManager* pUndo, CEventStream* pStream,
                                 int nTickOffset) const {
    return new CEventPassThrough(pUndo, pStream, m_nTime + nTickOffset, m_nType, GetData(),
                                 GetLength(), true);
}

bool CEventPassThrough::IsSameStateAs(const CEvent* pOther) const {
    if (!pOther->IsKindOf(RUNTIME_CLASS(CEventPassThrough))) {
        return false;
    }
    const auto* p = static_cast<const CEventPassThrough*>(pOther);
    // Two markers match whatever their text, whereas sequencer events must also share one of the
    // two prefixes below. Any other pair of types is never the same state.
    if (m_nType == kMetaMarker && p->m_nType == kMetaMarker) {
        return true;
    }
    if (m_nType != kMetaSequencer || p->m_nType != kMetaSequencer) {
        return false;
    }
    return (BeginsWith(m_data, "XFhd") && BeginsWith(p->m_data, "XFhd")) ||
           (BeginsWith(m_data, "XFln") && BeginsWith(p->m_data, "XFln"));
}

void CEventPassThrough::WriteMidi(CMidiFile* pFile, int) const {
    pFile->WriteMetaEvent(m_nTime, m_nType, GetData(), GetLength());
}

bool CEventPassThrough::IsPassThrough() const {
    return m_nType == 0xF0;
}

bool CEventPassThrough::IsShownByFilter(const CEventListFilter&) const {
    return false;
}

void CEventPassThrough::SetData(CUndoManager* pUndo, const BYTE* pData, int nLength) {
    QV_ASSERT(nLength >= 0 && nLength <= kMaxLength && (nLength == 0 || pData != nullptr));
    SaveUndoState(pUndo);
    m_data.assign(pData, pData + nLength);
}

IMPLEMENT_UNDO_STATE(CEventPassThrough, CEvent, CEventPassThroughUndoSnapshot)

bool CEventPassThrough::IsXFChord() const {
    return m_data.size() == 7 && m_data[0] == 0x43 && m_data[1] == 0x7B && m_data[2] == 0x01;
}

void CEventPassThrough::TransposeXFChordRoot(CUndoManager* pUndo, int nSemitones,
                                             const KEYSIG& key) {
    // Past this test the data has exactly seven bytes, so index 3 exists. Other events return
    // before an undo state is saved.
    if (!IsXFChord()) {
        return;
    }
    SaveUndoState(pUndo);
    m_data[3] = static_cast<BYTE>(TransposeXFChordRootByte(m_data[3], nSemitones, key));
}

int TransposeXFChordRootByte(int nRoot, int nSemitones, const KEYSIG& key) {
    // Pitch classes by letter number (1 C .. 7 B).
    static const int kPitchClass[8] = {0, 0, 2, 4, 5, 7, 9, 11};
    const int nLetter = nRoot & 7;
    const int nAccidental = (nRoot >> 4) & 15;
    // The accidental codes 2, 3 and 4 plus 9 give 11, 12 and 13, which modulo 12 are -1, 0 and +1.
    // C natural (0x31) up two semitones gives 0 + 3 + 2 + 9 = 14, pitch class 2.
    const int nSum = kPitchClass[nLetter] + nAccidental + nSemitones % 12 + 9;
    // The second modulo is needed because % keeps the sign: a sum of -2 becomes 10.
    const int nPitchClass = ((nSum % 12) + 12) % 12;
    int nSpelledLetter = 0; // C = 0 .. B = 6
    int nSpelledAccidental = ACC_NATURAL;
    key.GetDefaultSpelling(nPitchClass, nSpelledLetter, nSpelledAccidental);
    const int nMark = nSpelledAccidental == ACC_SHARP  ? 0x40
                      : nSpelledAccidental == ACC_FLAT ? 0x20
                                                       : 0x30;
    // The spelling counts letters from 0 but the byte counts from 1. D natural is letter 1, so the
    // result is 2 | 0x30 = 0x32.
    return (nSpelledLetter + 1) | nMark;
}

} // namespace QV
