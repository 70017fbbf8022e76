/*
 * Represents channel pressure and key pressure in one event type, with the kind deciding whether
 * the pitch has a meaning. Comparison, list texts, filtering, graph matching and the playback
 * message all branch on that kind. List edits are parsed and checked in SetFromListText, which
 * then calls SetValue or SetPitch inside a song transaction. Those setters save the undo state and
 * store the byte unchecked, so range checks belong to their callers.
 */
#include "engine/song/events/EventPressure.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/events/EventListFilter.h"
#include "engine/song/events/EventFormat.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/events/Playqueue.h"
#include "engine/song/Song.h"
#include "engine/song/music/Utility.h"
#include "platform/core/Archive.h"

namespace QV {

IMPLEMENT_SERIAL(CEventPressure, CEventContinuous, 513 | VERSIONABLE_SCHEMA)

CEventPressure::CEventPressure(CUndoManager* pUndo, CEventStream* pStream, int nTime, int nKind,
                               int nPitch, int nPressure, bool bAppend)
    : CEventContinuous(pUndo, nTime), CEventPressureUndoState{.m_nKind = nKind,
                                                              .m_nPitch = static_cast<BYTE>(nPitch),
                                                              .m_nPressure =
                                                                  static_cast<BYTE>(nPressure)} {
    // The event is inserted before the creation notice is sent; without a stream neither happens.
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventPressure::Serialize(CArchive& ar) {
    CEventContinuous::Serialize(ar);
    if (ar.IsStoring()) {
        // The kind takes 16 bits in the record, so loading goes through a WORD of the same width.
        // The order of kind, pitch and pressure must match in both branches, and the pitch is
        // written for channel pressure too.
        ar << static_cast<WORD>(m_nKind);
        ar << m_nPitch;
        ar << m_nPressure;
    } else {
        WORD w = 0;
        ar >> w;
        m_nKind = w;
        ar >> m_nPitch;
        ar >> m_nPressure;
    }
}

bool CEventPressure::IsSameAs(const CEvent* pOther) const {
    if (!pOther->IsExactly(GetRuntimeClass())) {
        return false;
    }
    const auto* p = static_cast<const CEventPressure*>(pOther);
    // The pitch counts only for key pressure. Two channel pressure events with equal pressure are
    // the same even if their unused pitch bytes differ.
    return p->m_nKind == m_nKind && p->m_nPressure == m_nPressure &&
           (m_nKind != kKeyPressure || p->m_nPitch == m_nPitch);
}

CEvent* CEventPressure::Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const {
    return new CEventPressure(pUndo, pStream, m_nTime + nTickOffset, m_nKind, m_nPitch, m_nPressure,
                              true);
}

// Both data bytes go back to 0 under one saved undo state, while the kind is kept.
void CEventPressure::SetDefaultValue(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    m_nPitch = 0;
    m_nPressure = 0;
}

// Neither kind nor pitch is looked at here, unlike in IsSameAs.
bool CEventPressure::IsSameStateAs(const CEvent* pOther) const {
    return pOther->IsKindOf(RUNTIME_CLASS(CEventPressure));
}

bool CEventPressure::GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                                 int nCallerWord2, std::string& text, COLORREF* pBackground) const {
    const bool bHex = nDisplayMode == 1;
    const bool bKey = m_nKind == kKeyPressure;
    switch (nColumn) {
    case 4:
        GetTypeText(text);
        return true;
    case 5:
        text = bHex ? "Pressure (0-FFh)" : "Pressure (0-127)";
        return true;
    case 6:
        text = bHex ? FormatText("%Xh", m_nPressure) : FormatText("%i", m_nPressure);
        return true;
    case 7:
        // For channel pressure this column and the next give empty text but still return true, so
        // they count as handled and do not reach the base class.
        text = bKey ? "Pitch" : "";
        return true;
    case 8:
        if (!bKey) {
            text.clear();
        } else {
            const std::string name = GetPitchName(m_nPitch, false);
            text = bHex ? FormatText("%x (%s)", m_nPitch, name.c_str())
                        : FormatText("%i (%s)", m_nPitch, name.c_str());
        }
        return true;
    default:
        return CEventContinuous::GetListText(nColumn, bHighlight, nDisplayMode, nCallerWord1,
                                             nCallerWord2, text, pBackground);
    }
}

bool CEventPressure::SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn,
                                     int nDisplayMode, int nCallerWord, const char* text,
                                     std::string& error) {
    // An unknown display mode is refused for every column, before the text is looked at and
    // without an error message.
    if (nDisplayMode < 0 || nDisplayMode > 2) {
        return false;
    }
    const bool bHex = nDisplayMode == 1;
    if (nColumn == 6) {
        int n = 0;
        if (!ScanListNumber(text, bHex, n)) {
            error = bHex ? "Expecting after-touch pressure number 0 to FFh.\n\n"
                         : "Expecting after-touch pressure number 0 to 127";
            return false;
        }
        // The limit is the same in both number bases because a MIDI data byte has 7 bits: 7F in
        // hexadecimal passes and 80 is refused.
        if (n < 0 || n > 127) {
            error = "Pressure must be 0 to 127";
            return false;
        }
        // The song is needed for the transaction, so without one nothing changes, even when the
        // text was valid.
        if (pSong == nullptr) {
            return false;
        }
        // The setter runs between the begin and end calls so that the song groups the edit under
        // this name.
        pSong->BeginTransaction("Set After-touch Pressure", 0);
        SetValue(pUndo, n);
        pSong->EndTransaction(0, TRUE);
        return true;
    }
    if (nColumn == 8) {
        // Channel pressure applies to the whole channel and has no pitch to edit, so the column is
        // refused without a message.
        if (m_nKind != kKeyPressure) {
            return false;
        }
        int n = 0;
        if (!ScanListNumber(text, bHex, n)) {
            error = bHex ? "Expecting pitch value 0 to FFh.\n\n" : "Expecting pitch value 0 to 127";
            return false;
        }
        if (n < 0 || n > 127) {
            error = "After-touch pitch must be 0 to 127";
            return false;
        }
        if (pSong == nullptr) {
            return false;
        }
        pSong->BeginTransaction("Set After-touch Pitch", 0);
        SetPitch(pUndo, n);
        pSong->EndTransaction(0, TRUE);
        return true;
    }
    return CEvent::SetFromListText(pSong, pUndo, nColumn, nDisplayMode, nCallerWord, text, error);
}

void CEventPressure::AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                                        int nChannel) {
    const int nTick = m_nTime + nTickOffset;
    // Channel pressure (D0h) has the pressure as its first data byte and leaves the second at 0.
    // Key pressure (A0h) sends the pitch first and then the pressure. For pitch 60 and pressure
    // 100 on channel 2 the bytes are A2h, 60 and 100.
    const DWORD dwMessage = m_nKind == kChannelPressure
                                ? PackMidiMessage(0xD0 | (nChannel & 15), m_nPressure, 0)
                                : PackMidiMessage(0xA0 | (nChannel & 15), m_nPitch, m_nPressure);
    pContext->AddMidiEvent(pTrack, nTick, this, dwMessage, 3);
}

void CEventPressure::WriteMidi(CMidiFile*, int) const {}

bool CEventPressure::IsShownByFilter(const CEventListFilter& filter) const {
    return filter.Get(m_nKind == kChannelPressure ? CEventListFilter::kChannelPressure
                                                  : CEventListFilter::kKeyPressure);
}

// The base class test must pass first. Key pressure then also needs the graph's pitch, so each key
// has a graph of its own, while channel pressure ignores that pitch.
bool CEventPressure::MatchesGraphKind(const CGraphKind& kind) const {
    return CEventContinuous::MatchesGraphKind(kind) &&
           (m_nKind != kKeyPressure || kind.nPitch == m_nPitch);
}

void CEventPressure::GetTypeText(std::string& text) const {
    text = m_nKind == kChannelPressure ? "Channel Pressure" : "Key Pressure";
}

// The pitch and pressure bytes stay as they are, so after a change to key pressure the pitch
// stored earlier takes effect again.
void CEventPressure::SetSubType(int nSubKind) {
    m_nKind = nSubKind;
}

// The cast keeps only the low 8 bits, so 300 would be stored as 44. Callers must check the range
// first, as SetFromListText does.
void CEventPressure::SetValue(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nPressure = static_cast<BYTE>(nValue);
}

// Only checks and reports, without changing the event; the bounds and message match those used for
// column 6 of the list.
bool CEventPressure::ValidateContinuousEventValue(int nValue, std::string& error) const {
    if (nValue < 0 || nValue > 127) {
        error = "Pressure must be 0 to 127";
        return false;
    }
    return true;
}

// Stores the pitch whatever the kind is; the test for key pressure is made in SetFromListText. The
// value must already be 0 to 127.
void CEventPressure::SetPitch(CUndoManager* pUndo, int nPitch) {
    SaveUndoState(pUndo);
    m_nPitch = static_cast<BYTE>(nPitch);
}

IMPLEMENT_UNDO_STATE(CEventPressure, CEventContinuous, CEventPressureUndoSnapshot)

} // namespace QV
