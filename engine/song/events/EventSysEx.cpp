/*
 * Keeps one system-exclusive message as an event and covers its storage, comparison, list editing,
 * playback and MIDI-file output. The bytes come either from the event's own vector or from a named
 * batch reached through a pointer; GetLength and GetData settle which, and comparison, display and
 * file writing read through them. Serialize and Clone instead carry the two sources separately.
 * Edits from the event list arrive in SetFromListText, which opens a song transaction and goes on
 * to SetData, SetBatch or DetachFromBatch, where undo state is saved before a field changes.
 */
#include "engine/song/events/EventSysEx.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/events/EventListFilter.h"
#include "engine/song/events/EventFormat.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/events/Playqueue.h"
#include "engine/song/midifile/MidiFile.h"
#include "engine/song/NamedSysEx.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/music/Utility.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <cstring>

namespace QV {

namespace {

// Serves both as the text for an event without a batch and as a reserved name: typing it removes
// the batch, and a batch carrying it is left out of the choice list.
constexpr const char* kUnnamed = "unnamed";
constexpr int kShownBytes = 20;

} // namespace

IMPLEMENT_SERIAL(CEventSysEx, CEvent, 513 | VERSIONABLE_SCHEMA)

CEventSysEx::CEventSysEx(CUndoManager* pUndo, CEventStream* pStream, int nTime, const BYTE* pData,
                         int nLength, bool bAppend)
    : CEvent(pUndo, nTime) {
    if (pData != nullptr && nLength > 0) {
        m_data.assign(pData, pData + nLength);
    }
    // The notification follows the insertion, so a listener finds the event already in its stream.
    // An event built without a stream is not announced.
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventSysEx::Serialize(CArchive& ar) {
    CEvent::Serialize(ar);
    if (ar.IsStoring()) {
        // The own bytes are stored even when a batch is set, so both sources survive a save and
        // load. Reading must keep this order: batch, length, bytes.
        ar << m_pBatch;
        ar << static_cast<DWORD>(m_data.size());
        if (!m_data.empty()) {
            ar.Write(m_data.data(), static_cast<UINT>(m_data.size()));
        }
        return;
    }
    ar >> m_pBatch;
    DWORD nLength = 0;
    ar >> nLength;
    // The count is checked before the resize, so a damaged file ends in an exception and not in a
    // huge allocation. A count of 4000000 with 100 bytes left throws here.
    if (nLength > ar.BytesRemaining()) {
        throw CArchiveException(CArchiveException::endOfFile, "Unexpected end of file");
    }
    m_data.resize(nLength);
    if (nLength > 0) {
        ar.Read(m_data.data(), nLength);
    }
}

int CEventSysEx::GetLength() const {
    return m_pBatch != nullptr ? m_pBatch->GetLength() : static_cast<int>(m_data.size());
}

const BYTE* CEventSysEx::GetData() const {
    if (m_pBatch != nullptr) {
        return m_pBatch->GetData();
    }
    // An event with neither batch nor bytes gives null, so callers need to look at the length or
    // the pointer before reading.
    return m_data.empty() ? nullptr : m_data.data();
}

bool CEventSysEx::IsSameAs(const CEvent* pOther) const {
    // The exact class match is what makes the cast below valid.
    if (!pOther->IsExactly(GetRuntimeClass())) {
        return false;
    }
    const auto* p = static_cast<const CEventSysEx*>(pOther);
    // A shared batch settles the matter without comparing bytes. Otherwise the bytes decide, so a
    // named and an unnamed event with equal content are the same; the test for zero length keeps
    // null pointers away from memcmp.
    if (m_pBatch != nullptr && m_pBatch == p->m_pBatch) {
        return true;
    }
    const int n = GetLength();
    return n == p->GetLength() && (n == 0 || std::memcmp(GetData(), p->GetData(), n) == 0);
}

CEvent* CEventSysEx::Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const {
    auto* pCopy = new CEventSysEx(pUndo, pStream, m_nTime + nTickOffset,
                                  m_data.empty() ? nullptr : m_data.data(),
                                  static_cast<int>(m_data.size()), true);
    // The constructor takes no batch, so it is set after the copy has been inserted and announced.
    // The pointer is shared, not the bytes duplicated, so original and copy refer to one batch.
    pCopy->m_pBatch = m_pBatch;
    return pCopy;
}

bool CEventSysEx::GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                              int nCallerWord2, std::string& text, COLORREF* pBackground) const {
    switch (nColumn) {
    case 5:
        text = "SysEx Batch Name";
        return true;
    case 6:
        text = m_pBatch != nullptr ? m_pBatch->GetName() : std::string(kUnnamed);
        return true;
    case 7:
        text = "SysEx Data";
        return true;
    case 8:
        // A message of 300 bytes shows its first 20 here, while column 10 still gives 300.
        FormatHexBytes(GetData(), std::min(GetLength(), kShownBytes), text);
        return true;
    case 9:
        text = "Length";
        return true;
    case 10:
        text = FormatText("%i", GetLength());
        return true;
    default:
        return CEvent::GetListText(nColumn, bHighlight, nDisplayMode, nCallerWord1, nCallerWord2,
                                   text, pBackground);
    }
}

bool CEventSysEx::GetChoiceList(int nColumn, int nDisplayMode, std::string& text) const {
    if (nColumn != 6) {
        return CEvent::GetChoiceList(nColumn, nDisplayMode, text);
    }
    // This entry comes first and stands alone when the event has no track, song or batch list, so
    // the column still has a choice to offer. Further names follow, separated by line feeds.
    text = kUnnamed;
    const CTrack* pTrack = GetTrack();
    const CSong* pSong = pTrack != nullptr ? pTrack->GetSong() : nullptr;
    const CNamedSysExList* pList = pSong != nullptr ? pSong->GetNamedSysExList() : nullptr;
    if (pList == nullptr) {
        return true;
    }
    POSITION pos = nullptr;
    for (const CNamedSysEx* p = pList->GetHeadBatch(pos); p != nullptr;
         p = pList->GetNextBatch(pos)) {
        if (p->GetName() != kUnnamed) {
            text += "\n";
            text += p->GetName();
        }
    }
    return true;
}

bool CEventSysEx::SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, int nDisplayMode,
                                  int nCallerWord, const char* text, std::string& error) {
    if (nColumn == 6) {
        CNamedSysExList* pList = pSong != nullptr ? pSong->GetNamedSysExList() : nullptr;
        if (pList == nullptr) {
            return false;
        }
        // No name is the same as "unnamed": the message keeps its bytes.
        const std::string name = text != nullptr && *text != '\0' ? text : kUnnamed;
        if (name == kUnnamed && m_pBatch != nullptr) {
            pSong->BeginTransaction("Unname SysEx", 0);
            DetachFromBatch(pUndo);
            pSong->EndTransaction(0, TRUE);
            return true;
        }
        // The reserved name skips the lookup and leaves pFound null, so SetBatch below sets no
        // batch. Another name either finds its batch or has one made.
        CNamedSysEx* pFound = name != kUnnamed ? pList->FindByName(name) : nullptr;
        pSong->BeginTransaction("Set SysEx Name", 0);
        if (pFound == nullptr && name != kUnnamed) {
            // The new batch takes the message as it stands, from the event's old batch
            // when it had one.
            const std::vector<BYTE> bytes(GetData(), GetData() + GetLength());
            pFound = pList->AddNew(pUndo);
            pFound->SetName(pUndo, name, pSong);
            pFound->SetData(pUndo, bytes.data(), static_cast<int>(bytes.size()));
            // The new batch now holds the message, so the event's own copy is dropped. When an
            // existing batch is chosen this step is skipped, and the own bytes stay behind it
            // unseen.
            SetData(pUndo, nullptr, 0);
        }
        SetBatch(pUndo, pFound);
        pSong->EndTransaction(0, TRUE);
        return true;
    }
    if (nColumn == 8) {
        // The bytes on show belong to the batch, which other events may share, and SetData would
        // change just the hidden own bytes.
        if (m_pBatch != nullptr) {
            error = "The SysEx data for a named SysEx batch can be edited only in the SysEx Batch "
                    "editor.  Use the View SysEx Batches command in the View menu.";
            return false;
        }
        if (text == nullptr || IsBlankText(text)) {
            error = "Missing SysEx data.";
            return false;
        }
        std::vector<BYTE> bytes;
        int nFirst = 0;
        int nLast = 0;
        // Leaving on a zero result also protects front and back below, which need a vector that is
        // not empty.
        if (ParseHexBytes(true, bytes, text, nFirst, nLast, error) == 0) {
            return false;
        }
        if (bytes.front() != 0xF0 || bytes.back() != 0xF7) {
            error = "Expecting first and last hexidecimal bytes to be F0 and FF.";
            return false;
        }
        if (pSong == nullptr) {
            return false;
        }
        pSong->BeginTransaction("Set SysEx Data", 0);
        SetData(pUndo, bytes.data(), static_cast<int>(bytes.size()));
        pSong->EndTransaction(0, TRUE);
        return true;
    }
    return CEvent::SetFromListText(pSong, pUndo, nColumn, nDisplayMode, nCallerWord, text, error);
}

bool CEventSysEx::IsChasedOnPlay(CPlaybackQueue*) const {
    return true;
}

void CEventSysEx::AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                                     int) {
    // The queue gets the event itself, where a note passes a packed word, since the message can
    // have any length. The channel argument goes unused: system messages have no MIDI channel.
    pContext->AddSysExEvent(pTrack, m_nTime + nTickOffset, this);
}

void CEventSysEx::WriteMidi(CMidiFile* pFile, int) const {
    const int nLength = GetLength();
    const BYTE* pData = GetData();
    // Two bytes is the shortest complete message, F0 followed by F7; anything shorter is left out
    // of the file.
    if (nLength >= 2 && pData != nullptr) {
        pFile->WriteSysEx(m_nTime, pData, nLength);
    }
}

bool CEventSysEx::IsShownByFilter(const CEventListFilter& filter) const {
    return filter.Get(CEventListFilter::kSysEx);
}

// The source must not point into m_data, because assigning a vector from its own range is
// undefined. Null data or a length of zero or less empties the own bytes.
void CEventSysEx::SetData(CUndoManager* pUndo, const BYTE* pData, int nLength) {
    SaveUndoState(pUndo);
    if (pData != nullptr && nLength > 0) {
        m_data.assign(pData, pData + nLength);
    } else {
        m_data.clear();
    }
}

void CEventSysEx::SetBatch(CUndoManager* pUndo, CNamedSysEx* pBatch) {
    SaveUndoState(pUndo);
    m_pBatch = pBatch;
}

void CEventSysEx::DetachFromBatch(CUndoManager* pUndo) {
    if (m_pBatch == nullptr) {
        return;
    }
    // The copy has to come before the pointer is cleared, as the batch supplies the bytes. SetData
    // saves the undo state, which holds both fields, so clearing the pointer needs no second save.
    SetData(pUndo, m_pBatch->GetData(), m_pBatch->GetLength());
    m_pBatch = nullptr;
}

IMPLEMENT_UNDO_STATE(CEventSysEx, CEvent, CEventSysExUndoSnapshot)

} // namespace QV
