/*
 * Keeps the on/off flags that decide which kinds of event are listed, and stores them as bytes in
 * the song's archive. The rest serves the type column: a list of type names is built once from
 * fixed names and the controller table, and a chosen name is parsed back into a kind and sub-kind.
 * ChangeEventTypeFromText takes that pair, makes the matching new event in the old event's stream,
 * gives it its default value and then notifies the application. Names offered and names parsed
 * come from separate tables here, so a new fixed type has to be added to both.
 */
#include "engine/song/events/EventListFilter.h"

#include "engine/engrave/EnSnd.h"
#include "engine/song/Song.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/EventComment.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/EventParameterNumber.h"
#include "engine/song/events/EventPitchBend.h"
#include "engine/song/events/EventPressure.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/EventSysEx.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace QV {

IMPLEMENT_SERIAL(CEventListFilter, CObject, 513 | VERSIONABLE_SCHEMA)

CEventListFilter::CEventListFilter() {
    // Starting from all ones matters to Serialize too: flags that an older song does not hold keep
    // this value when the filter is newly made.
    std::fill(std::begin(m_bFlags), std::end(m_bFlags), 1);
}

CEventListFilter& CEventListFilter::operator=(const CEventListFilter& other) {
    std::copy(std::begin(other.m_bFlags), std::end(other.m_bFlags), m_bFlags);
    return *this;
}

bool CEventListFilter::operator==(const CEventListFilter& other) const {
    return std::equal(std::begin(m_bFlags), std::end(m_bFlags), std::begin(other.m_bFlags));
}

void CEventListFilter::ClearAll() {
    std::fill(std::begin(m_bFlags), std::end(m_bFlags), 0);
}

void CEventListFilter::Serialize(CArchive& ar) {
    // Wire order: 1-7, 10-13, 14, 8, 9, then the controllers.
    static constexpr int kOrder[] = {
        kNotes,           kProgram,          kTempo,      kVolume, kPan,  kPitchBend,
        kSustain,         kOtherControllers, kModulation, kRpn,    kNrpn, kSysEx,
        kChannelPressure, kKeyPressure};
    // Storing and reading walk the same table, which keeps the two in step. The bytes carry no
    // tags, so moving an entry would shift the meaning of the bytes in songs already saved.
    for (int nFlag : kOrder) {
        if (ar.IsStoring()) {
            ar << static_cast<BYTE>(m_bFlags[nFlag] != 0 ? 1 : 0);
            continue;
        }
        // Below schema 507 no byte is taken from the archive for this flag, so the next read still
        // starts at the right place. The flag is switched on instead.
        if (nFlag == kSysEx && ar.GetSongFileSchema() < 507) {
            m_bFlags[nFlag] = 1;
            continue;
        }
        // These two are also absent from the record before schema 511, but here the flag keeps
        // whatever value it had before the read.
        if ((nFlag == kChannelPressure || nFlag == kKeyPressure) && ar.GetSongFileSchema() < 511) {
            continue;
        }
        BYTE b = 0;
        ar >> b;
        m_bFlags[nFlag] = b;
    }
    // The 128 controller flags follow in number order at every schema. A stored filter is
    // therefore 14 + 128 = 142 bytes, while reading takes 140 at schemas 507 to 510 and 139 below
    // 507.
    for (int i = 0; i < 128; ++i) {
        if (ar.IsStoring()) {
            ar << static_cast<BYTE>(m_bFlags[kFirstController + i] != 0 ? 1 : 0);
        } else {
            BYTE b = 0;
            ar >> b;
            m_bFlags[kFirstController + i] = b;
        }
    }
}

namespace {

struct SNamedType {
    const char* pszName;
    EEventTypeKind kind;
    int nSubKind;
};

// The sub-kind means something different for each kind: the sound-change kind, the pressure kind,
// or for NRPN and RPN the controller number (99 or 101) that the new event is built with. It is 0
// where the kind needs none.
const SNamedType s_namedTypes[] = {
    {"MIDI Bank / Program", EEventTypeKind::soundChange, 0},
    {"Key Switch", EEventTypeKind::soundChange, 1},
    {"Channel Switch", EEventTypeKind::soundChange, 2},
    {"Pitch Bend", EEventTypeKind::pitchBend, 0},
    {"Channel Pressure", EEventTypeKind::pressure, 1},
    {"Key Pressure", EEventTypeKind::pressure, 0},
    {"Tempo", EEventTypeKind::tempo, 0},
    {"Comment", EEventTypeKind::comment, 0},
    {"NRPN", EEventTypeKind::rpn, 99},
    {"RPN", EEventTypeKind::rpn, 101},
    {"SysEx", EEventTypeKind::sysEx, 0},
};

// Equal lengths are checked first, so the loop can index both texts. The casts to unsigned char
// are needed because std::tolower is undefined for negative values, which a plain char above 127
// may be.
bool EqualNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Both are filled together by BuildEventTypeList and handed out by reference, so a rebuild changes
// what earlier callers see through their references.
std::vector<std::string> s_eventTypeNames;
std::string s_eventTypeText;

} // namespace

// The assignment replaces the old names and the text is cleared before it is refilled, so calling
// this again does not double the entries.
void BuildEventTypeList() {
    s_eventTypeNames = {"Comment", "Tempo", "MIDI Bank / Program", "Key Switch", "Channel Switch",
                        "Pitch Bend", "Channel Pressure", "Key Pressure"};
    int nCount = 0;
    const CControllerInfo* pTable = GetControllerTable(nCount);
    for (int i = 0; i < nCount; ++i) {
        s_eventTypeNames.push_back("(" + std::to_string(pTable[i].nNumber) + ") " +
                                   pTable[i].pszName);
    }
    for (const char* p : {"NRPN", "RPN", "SysEx"}) {
        s_eventTypeNames.emplace_back(p);
    }
    s_eventTypeText.clear();
    for (const std::string& name : s_eventTypeNames) {
        s_eventTypeText += name + '\n';
    }
}

const std::vector<std::string>& GetEventTypeNames() {
    if (s_eventTypeNames.empty()) {
        BuildEventTypeList();
    }
    return s_eventTypeNames;
}

const std::string& GetEventTypeText() {
    // Called only for its side effect: it builds the list on first use, which fills the text as
    // well.
    GetEventTypeNames();
    return s_eventTypeText;
}

bool ParseEventTypeText(const char* text, EEventTypeKind& kind, int& nSubKind) {
    const std::string name = text != nullptr ? text : "";
    // Fixed names are tried before the controller table, so a fixed name wins if both hold the
    // same one.
    for (const SNamedType& t : s_namedTypes) {
        if (EqualNoCase(name, t.pszName)) {
            kind = t.kind;
            nSubKind = t.nSubKind;
            return true;
        }
    }
    std::string part = name;
    // For "(7) Volume" the parenthesis closes at index 2 and the name starts at index 4, giving
    // "Volume". The number in the text is not used; the controller number comes from the table row
    // whose name matches. A bare name without a parenthesis is looked up as it stands.
    const size_t close = name.find(')');
    if (close != std::string::npos && close + 1 < name.size()) {
        // "(%i) name": the blank after the parenthesis goes with it.
        part = name.substr(close + 2 <= name.size() ? close + 2 : name.size());
        // A single character after the parenthesis, as in "(7)x", leaves nothing once the blank's
        // place is skipped, so the whole text is looked up instead.
        if (part.empty()) {
            part = name;
        }
    }
    int nCount = 0;
    const CControllerInfo* pTable = GetControllerTable(nCount);
    for (int i = 0; i < nCount; ++i) {
        if (EqualNoCase(part, pTable[i].pszName)) {
            kind = EEventTypeKind::controller;
            nSubKind = pTable[i].nNumber;
            return true;
        }
    }
    return false;
}

namespace {

// A sound change is made through a new sound-change engraving in the track's slice at the
// time, which makes the event; null when the stream has no track with measures.
CEvent* MakeSoundChange(CUndoManager* pUndo, CEventStream* pStream, int nTime, int nKind) {
    CTrack* pTrack = pStream->GetTrack();
    const CConductor* pConductor = pTrack != nullptr ? pTrack->GetConductor() : nullptr;
    if (pConductor == nullptr || pTrack->IsConductor()) {
        return nullptr;
    }
    // Slices are found by measure and offset within it, so the tick time has to be converted
    // first.
    CLocation location;
    pConductor->TicksToLocation(nTime, location);
    CTrackMeasureSlice* pSlice =
        pTrack->GetSliceAt(location.m_nMeasure, location.m_offset, pUndo, true, true);
    if (pSlice == nullptr) {
        return nullptr;
    }
    auto* pEngraving = new CEngraveInstrumentSoundChange(pUndo, pSlice, nullptr);
    // The kind is set before the event is fetched, so the caller gets the event as it stands after
    // that change.
    pEngraving->SetKind(pUndo, nKind);
    return pEngraving->GetEvent();
}

} // namespace

CEvent* ChangeEventTypeFromText(CUndoManager* pUndo, CEvent* pEvent, const char* text, bool bNotify,
                                std::string& error) {
    EEventTypeKind kind = EEventTypeKind::controller;
    int nSubKind = 0;
    if (!ParseEventTypeText(text, kind, nSubKind)) {
        error = "Choose type of event from list.";
        return nullptr;
    }
    // A null event and an event that is in no stream are refused alike, because the new event
    // needs both a time and a stream.
    CEventStream* pStream = pEvent != nullptr ? pEvent->GetStream() : nullptr;
    if (pStream == nullptr) {
        error = "The type of this event could not be changed, perhaps because of an internal "
                "program error.";
        return nullptr;
    }
    const int nTime = pEvent->GetTime();
    CEvent* pNew = nullptr;
    // The values passed to the constructors are only starting values; SetDefaultValue below runs
    // on whatever event was made.
    switch (kind) {
    case EEventTypeKind::controller:
        pNew = new CEventControlChange(pUndo, pStream, nTime, nSubKind, 0, true, false);
        break;
    case EEventTypeKind::pitchBend:
        pNew = new CEventPitchBend(pUndo, pStream, nTime, 0, 0, true);
        break;
    case EEventTypeKind::pressure:
        pNew = new CEventPressure(pUndo, pStream, nTime, nSubKind, 0, 0, true);
        break;
    case EEventTypeKind::tempo:
        pNew = new CEventTempo(pUndo, pStream, nTime, 1000000, true);
        break;
    case EEventTypeKind::comment:
        pNew = new CEventComment(pUndo, pStream, nTime, true);
        break;
    case EEventTypeKind::rpn:
        pNew = new CEventRPNorNRPN(pUndo, pStream, nTime, nSubKind, 0, 0, false, true);
        break;
    case EEventTypeKind::sysEx:
        pNew = new CEventSysEx(pUndo, pStream, nTime, nullptr, 0, true);
        break;
    case EEventTypeKind::soundChange:
        pNew = MakeSoundChange(pUndo, pStream, nTime, nSubKind);
        break;
    }
    // Only the sound-change branch can arrive here with null, when the track, its conductor or the
    // slice is not available.
    if (pNew == nullptr) {
        error = "The type of this event could not be changed, perhaps because of an internal "
                "program error.";
        return nullptr;
    }
    // This must come before the notification, so that a listener reading the new event finds its
    // default value.
    pNew->SetDefaultValue(pUndo);
    if (bNotify) {
        // The event list's own signal of a changed type: kind 0 with 1 as the extra word.
        CallAppNotify(0, pNew, 1);
    }
    return pNew;
}

} // namespace QV
