/*
 * Supplies the controller table and the shared handling of continuous events: ranges and defaults
 * per kind, creation, display texts, list editing, storage, playback and MIDI export of controller
 * events. Most decisions start from a controller number: its table row gives the name, display
 * kind and switch flag, while GetControllerPair alone decides how a value is split into two
 * messages. Values are held as stored numbers from 0 upward, and only the list cells shift pan and
 * balance to signed numbers, adding the shift back on entry. An edit in a list cell is parsed,
 * shifted, validated and only then stored inside a song transaction.
 */
#include "engine/song/events/EventContinuous.h"

#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/EventPitchBend.h"
#include "engine/song/events/EventListFilter.h"
#include "engine/song/events/EventFormat.h"
#include "engine/song/events/EventPressure.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/events/Playqueue.h"
#include "engine/song/midifile/MidiFile.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"
#include "engine/song/events/EVNTTMPO.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace QV {

namespace {

// Display kinds of the table's controllers.
enum {
    // The kind steers more than the texts: ValidateContinuousEventValue takes the upper limit from
    // it and SetDefaultValue the centre. A new kind therefore needs a case in each of these and in
    // FormatTableController.
    kShow7Bit = 0,
    kShow7BitRange = 1,
    kShowCentred7Bit = 2,
    kShow14Bit = 3,
    kShow14BitRange = 4,
    kShowCentred14Bit = 5,
    kShowPercent13Bit = 6,
    kShowPercent14Bit = 7,
    kShowSwitch = 8,
};

// These two controllers have their own branches in FormatValue, ahead of the table, and are the
// only ones with a display offset.
constexpr int kBalance = 8;
constexpr int kPan = 10;

// clang-format off
constexpr CControllerInfo kControllers[] = {
    {1, 33, 0, 0, 1, 1, 0, kShow14BitRange, "Modulation Wheel"},
    {2, 34, 0, 0, 1, 1, 0, kShow14BitRange, "Breath Controller"},
    {4, 36, 0, 0, 1, 1, 0, kShow14BitRange, "Foot Pedal"},
    {5, 37, 0, 0, 1, 1, 0, kShow14BitRange, "Portamento Time"},
    {6, 38, 0, 0, 0, 0, 0, kShow14BitRange, "Data Entry"},
    {7, 0, 0, 96, 0, 0, 0, kShow7BitRange, "Volume"},
    {8, 40, 8192, 8192, 1, 1, 0, kShowCentred14Bit, "Balance"},
    {10, 0, 0, 63, 1, 1, 0, kShowCentred7Bit, "Pan"},
    {11, 43, 16383, 16383, 1, 0, 0, kShowPercent14Bit, "Expression"},
    {12, 44, 0, 0, 0, 1, 0, kShow14BitRange, "Effect Control 1"},
    {13, 45, 0, 0, 0, 1, 0, kShow14BitRange, "Effect Control 2"},
    {16, 48, 0, 0, 0, 1, 0, kShow14BitRange, "General Purpose Slider 1"},
    {17, 49, 0, 0, 0, 1, 0, kShow14BitRange, "General Purpose Slider 2"},
    {18, 50, 0, 0, 0, 1, 0, kShow14BitRange, "General Purpose Slider 3"},
    {19, 51, 0, 0, 0, 1, 0, kShow14BitRange, "General Purpose Slider 4"},
    {20, 52, 0, 0, 0, 1, 0, kShow14BitRange, "Controller #20"},
    {21, 53, 0, 0, 0, 1, 0, kShow14BitRange, "Controller #21"},
    {22, 54, 0, 0, 0, 1, 0, kShow14BitRange, "Controller #22"},
    {23, 55, 0, 0, 0, 1, 0, kShow14BitRange, "Controller #23"},
    {24, 56, 0, 0, 0, 1, 0, kShow14BitRange, "Controller #24"},
    {25, 57, 0, 0, 0, 1, 0, kShow14BitRange, "Controller #25"},
    {26, 58, 0, 0, 0, 1, 0, kShow14BitRange, "Controller #26"},
    {27, 59, 0, 0, 0, 1, 0, kShow14BitRange, "Controller #27"},
    {28, 60, 0, 0, 0, 1, 0, kShow14BitRange, "Controller #28"},
    {29, 61, 0, 0, 0, 1, 0, kShow14BitRange, "Controller #29"},
    {30, 62, 0, 0, 0, 1, 0, kShow14BitRange, "Controller #30"},
    {31, 63, 0, 0, 0, 1, 0, kShow14BitRange, "Controller #31"},
    {64, 0, 0, 0, 1, 1, 1, kShowSwitch, "Sustain Pedal"},
    {65, 0, 0, 0, 1, 1, 1, kShowSwitch, "Portamento"},
    {66, 0, 0, 0, 1, 1, 1, kShowSwitch, "Sustenuto"},
    {67, 0, 0, 0, 1, 1, 1, kShowSwitch, "Soft Pedal"},
    {68, 0, 0, 0, 1, 1, 1, kShowSwitch, "Legato Pedal"},
    {69, 0, 0, 0, 1, 1, 1, kShowSwitch, "Hold 2 Pedal"},
    {70, 0, 0, 0, 0, 1, 0, kShow7Bit, "Sound Variation"},
    {71, 0, 0, 0, 0, 1, 0, kShow7Bit, "Sound Timbre"},
    {72, 0, 0, 0, 0, 0, 0, kShow7Bit, "Sound Release Time"},
    {73, 0, 0, 0, 0, 0, 0, kShow7Bit, "Sound Attack Time"},
    {74, 0, 0, 0, 0, 0, 0, kShow7Bit, "Sound Brightness"},
    {75, 0, 0, 0, 0, 0, 0, kShow7Bit, "Sound Control 6"},
    {76, 0, 0, 0, 0, 0, 0, kShow7Bit, "Sound Control 7"},
    {77, 0, 0, 0, 0, 0, 0, kShow7Bit, "Sound Control 8"},
    {78, 0, 0, 0, 0, 0, 0, kShow7Bit, "Sound Control 9"},
    {79, 0, 0, 0, 0, 0, 0, kShow7Bit, "Sound Control 10"},
    {80, 0, 0, 0, 0, 0, 1, kShowSwitch, "General Purpose Button 1"},
    {81, 0, 0, 0, 0, 0, 1, kShowSwitch, "General Purpose Button 2"},
    {82, 0, 0, 0, 0, 0, 1, kShowSwitch, "General Purpose Button 3"},
    {83, 0, 0, 0, 0, 0, 1, kShowSwitch, "General Purpose Button 4"},
    {84, 0, 0, 0, 0, 0, 0, kShow7Bit, "Portamento Control"},
    {91, 0, 0, 0, 0, 0, 0, kShow7Bit, "Effects Level"},
    {92, 0, 0, 0, 0, 0, 0, kShow7Bit, "Tremulo Level"},
    {93, 0, 0, 0, 0, 0, 0, kShow7Bit, "Chorus Level"},
    {94, 0, 0, 0, 0, 0, 0, kShow7Bit, "Celeste Level"},
    {95, 0, 0, 0, 0, 0, 0, kShow7Bit, "Phaser Level"},
};
// clang-format on

constexpr int kControllerCount = static_cast<int>(sizeof kControllers / sizeof kControllers[0]);
// Stops the build when a row is added or dropped, because data kept per controller elsewhere is
// sized for this count.
static_assert(kControllerCount == 53);

// The factor 1005 with a divisor of ten times the range gives 100.5 percent at the top, so that
// truncation still reaches 100: 16383 * 1005 / 163840 is 100, and 8192 gives 50. The 64-bit
// product cannot overflow for any int value.
int PercentOf(int nValue, int nDivisor) {
    return static_cast<int>(static_cast<std::int64_t>(nValue) * 1005 / nDivisor);
}

// The texts of a controller of the table (but pan and balance).
void FormatTableController(const CControllerInfo& row, int nValue, int nMode,
                           std::string& description, std::string& range, std::string& valueText) {
    // The mode changes only the range and the value text; the description stays decimal in every
    // mode.
    const bool bHex = nMode == 1;
    const bool bMusical = nMode == 2;
    const int nKind = row.nDisplayKind;
    int nPercent = 0;
    if (nKind == kShowPercent13Bit) {
        nPercent = PercentOf(nValue, 81920);
    } else if (nKind == kShowPercent14Bit) {
        nPercent = PercentOf(nValue, 163840);
    }

    // A switch counts as on from 64 upward, so 63 reads "Off" and 64 reads "On". The value text
    // below uses the same limit.
    if (nKind == kShowSwitch) {
        description = FormatText("%s = %s", row.pszName, nValue >= 64 ? "On" : "Off");
    } else if (nKind == kShowPercent13Bit || nKind == kShowPercent14Bit) {
        description = FormatText("%s = %i%%", row.pszName, nPercent);
    } else {
        description = FormatText("%s = %i", row.pszName, nValue);
        if (nKind == kShow7BitRange) {
            description += " (0 to 127)";
        } else if (nKind == kShow14BitRange) {
            description += " (0 to 16383)";
        }
    }

    switch (nKind) {
    case kShow7Bit:
    case kShow7BitRange:
        range = bHex ? "(0 to 7Fh)" : "(0 to 127)";
        break;
    case kShowCentred7Bit:
        range = bHex ? "(0 to 7Fh)" : "(-64 to 63)";
        break;
    case kShow14Bit:
    case kShow14BitRange:
        range = bHex ? "(0 to 3FFFh)" : "(0 to 16383)";
        break;
    case kShowCentred14Bit:
        range = bHex ? "(0 to 3FFFh)" : "(-8192 to 8191)";
        break;
    case kShowPercent13Bit:
        range = bHex ? "(0 to 1FFFh)" : bMusical ? "(0 to 100%)" : "(0 to 8191)";
        break;
    case kShowPercent14Bit:
        range = bHex ? "(0 to 3FFFh)" : bMusical ? "(0 to 100%)" : "(0 to 16383)";
        break;
    case kShowSwitch:
        range = bHex ? "(off=0-3Fh,on=40h-7Fh)" : "(off=0-63,on=64-127)";
        break;
    default:
        range.clear();
        break;
    }

    if (nKind == kShowSwitch) {
        // The number stays visible beside the state, since a switch can hold values other than 0
        // and 127: 64 reads "64 (on)", or "40h (on)" in hexadecimal.
        const char* state = nValue >= 64 ? "on" : "off";
        valueText = bHex ? FormatText("%Xh (%s)", AsHex(nValue), state)
                         : FormatText("%i (%s)", nValue, state);
    } else if (bMusical && (nKind == kShowPercent13Bit || nKind == kShowPercent14Bit)) {
        valueText = FormatText("%i", nPercent);
    } else {
        valueText = bHex ? FormatText("%Xh", AsHex(nValue)) : FormatText("%i", nValue);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// The controller table

const CControllerInfo* GetControllerTable(int& nCount) {
    // The caller gets a pointer to the static table itself, which stays valid for the whole run
    // and must not be freed.
    nCount = kControllerCount;
    return kControllers;
}

// Callers must test for null: many numbers have no row, among them 0, 3, 32 to 63 and 98 to 101.
const CControllerInfo* FindControllerInfo(int nController) {
    const int nIndex = FindControllerIndex(nController);
    return nIndex >= 0 ? &kControllers[nIndex] : nullptr;
}

// A linear search, because the numbers have gaps and a controller's number is not its index:
// volume, number 7, is at index 5.
int FindControllerIndex(int nController) {
    for (int i = 0; i < kControllerCount; ++i) {
        if (kControllers[i].nNumber == nController) {
            return i;
        }
    }
    return -1;
}

int GetControllerCount() {
    return kControllerCount;
}

// The result alone does not mean that a value is split. For 7 and 10 it is true with b7BitOnly
// set, so callers must test both. The low halves themselves, 32 to 63, 98 and 100, return false
// and are sent as plain 7-bit controllers.
bool GetControllerPair(int nController, int& nPair, bool& b7BitOnly) {
    b7BitOnly = false;
    if (nController >= 0 && nController <= 31) {
        nPair = nController + 32;
        b7BitOnly = nController == 7 || nController == 10;
        return true;
    }
    // For parameter numbers the low half sits one below the high half, not 32 above it: 99 gives
    // 98 and 101 gives 100.
    if (nController == 99 || nController == 101) {
        nPair = nController - 1;
        return true;
    }
    nPair = 0;
    return false;
}

// ---------------------------------------------------------------------------------------
// CEventContinuous

IMPLEMENT_SERIAL(CEventContinuous, CEvent, 513 | VERSIONABLE_SCHEMA)

void CEventContinuous::GetTypeText(std::string&) const {}

void CEventContinuous::SetSubType(int) {}

void CEventContinuous::SetValue(CUndoManager*, int) {}

// Refusing every value means that a class without its own check cannot be edited through the value
// cell, as SetFromListText stops before it opens a transaction.
bool CEventContinuous::ValidateContinuousEventValue(int, std::string& error) const {
    error = "CEventContinuous::ValidateContinuousEventValue override expected";
    return false;
}

// The class must be exactly the same. An event of a class derived from the controller event does
// not match the controller kind, even with an equal sub-kind.
bool CEventContinuous::MatchesGraphKind(const CGraphKind& kind) const {
    return kind.pClass == GetRuntimeClass() && kind.nSubKind == GetSubType();
}

bool CEventContinuous::SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn,
                                       int nDisplayMode, int nCallerWord, const char* text,
                                       std::string& error) {
    if (nColumn != 6) {
        return CEvent::SetFromListText(pSong, pUndo, nColumn, nDisplayMode, nCallerWord, text,
                                       error);
    }
    int nRead = 0;
    if (!ScanListNumber(text, nDisplayMode == 1, nRead)) {
        error = "Expecting a number.";
        return false;
    }
    // The offset turns the displayed number back into the stored one: for pan in decimal, -64
    // becomes 0 and 63 becomes 127. The sum is taken in 64 bits because a typed number near the
    // int limit plus 8192 would overflow; clamping then keeps it far outside a table controller's
    // range, so the check below still refuses it.
    const std::int64_t nSum = static_cast<std::int64_t>(nRead) + GetDisplayOffset(6, nDisplayMode);
    const int nValue = static_cast<int>(std::clamp<std::int64_t>(nSum, INT32_MIN, INT32_MAX));
    // The check comes before the transaction, so a refused number leaves the song and its undo
    // history untouched.
    if (!ValidateContinuousEventValue(nValue, error)) {
        return false;
    }
    // Without a song there is no transaction to store in; the edit fails and no message is set
    // here.
    if (pSong == nullptr) {
        return false;
    }
    SetValueInCommand(pSong, pUndo, nValue);
    return true;
}

// The song must not be null; both list-text callers test it first. SetValue has to run between the
// begin and the end so that its undo record belongs to the named transaction, for example "Set
// Volume".
void CEventContinuous::SetValueInCommand(CSong* pSong, CUndoManager* pUndo, int nValue) {
    std::string type;
    GetTypeText(type);
    pSong->BeginTransaction(("Set " + type).c_str(), 0);
    SetValue(pUndo, nValue);
    pSong->EndTransaction(0, TRUE);
}

bool CEventContinuous::GetValueKindInfo(const CRuntimeClass* pClass, int nSubKind,
                                        const CConductor* pConductor, CValueKindInfo& info) {
    // Resetting first means that fields a branch does not set, such as nMin for controllers, hold
    // their defaults, and that a false result leaves no data from an earlier call.
    info = CValueKindInfo();
    if (pClass == nullptr) {
        return false;
    }
    // IsDerivedFrom lets derived classes share the data of their base kind, unlike Create, which
    // wants the exact class. Pitch bend is the one kind here with a signed range.
    if (pClass->IsDerivedFrom(RUNTIME_CLASS(CEventPitchBend))) {
        info.nMin = -8192;
        info.nMax = 8191;
        info.nStep = 64;
        info.n14Bit = 100;
        info.nFlagA = 1;
        info.nFlagB = 1;
        info.name = "Pitch Bend";
        return true;
    }
    if (pClass->IsDerivedFrom(RUNTIME_CLASS(CEventTempo))) {
        // These limits stand when there is no conductor or the conductor has no song.
        int nLow = 20;
        int nHigh = 240;
        const CSong* pSong = pConductor != nullptr ? pConductor->GetSong() : nullptr;
        if (pSong != nullptr) {
            pSong->GetTempoGraphRange(nLow, nHigh);
        }
        info.nMin = nLow;
        info.nMax = nHigh;
        // The default is the middle of the range: 20 to 240 gives 130.
        info.nDefault = (nLow + nHigh) / 2;
        info.nSecondDefault = info.nDefault;
        // One step is a thirty-second of the range but at least 2: 20 to 240 gives 6, while 60 to
        // 100 would give 1 and is raised to 2.
        info.nStep = std::max((nHigh - nLow) / 32, 2);
        info.name = "Tempo";
        return true;
    }
    if (pClass->IsDerivedFrom(RUNTIME_CLASS(CEventControlChange))) {
        // A controller without a row is still a valid kind: it is treated as 7-bit, with defaults
        // of 0 and a name made from its number.
        const CControllerInfo* pRow = FindControllerInfo(nSubKind);
        if (pRow == nullptr) {
            info.nMax = 127;
            info.nStep = 4;
            info.name = FormatText("Controller #%i", nSubKind);
            return true;
        }
        // The low-half partner column decides the width, so volume and pan, with 0 there, get 0 to
        // 127, and balance gets 0 to 16383 in stored numbers, not signed ones.
        const bool b14Bit = pRow->nLsbPartner != 0;
        info.nMax = b14Bit ? 16383 : 127;
        info.nStep = b14Bit ? 64 : 4;
        info.n14Bit = b14Bit ? 100 : 0;
        info.nDefault = pRow->nDefault;
        info.nSecondDefault = pRow->nSecondDefault;
        info.bSwitch = pRow->bSwitch != 0;
        info.nFlagA = pRow->nFlagA;
        info.nFlagB = pRow->nFlagB;
        info.name = pRow->pszName;
        return true;
    }
    if (pClass->IsDerivedFrom(RUNTIME_CLASS(CEventPressure))) {
        info.nMax = 127;
        info.nStep = 4;
        info.nFlagA = 1;
        info.nFlagB = 1;
        info.name = nSubKind == 0 ? "Key Pressure" : "Channel Pressure";
        return true;
    }
    return false;
}

CEventContinuous* CEventContinuous::Create(CUndoManager* pUndo, const CRuntimeClass* pClass,
                                           int nSubKind, CTrack* pTrack, int nTime, int nValue,
                                           bool bRemoveDuplicates) {
    // A track is needed because the new event goes straight into its stream. Both null tests come
    // before anything is created.
    CEventStream* pStream = pTrack != nullptr ? pTrack->GetEventStream() : nullptr;
    if (pStream == nullptr || pClass == nullptr) {
        return nullptr;
    }
    CEventContinuous* pNew = nullptr;
    // The class is compared exactly, so a derived class falls through to the null result. Each
    // branch inserts the event through its constructor with pUndo, then sets the value with a null
    // manager so that the value gets no undo record of its own.
    if (pClass == RUNTIME_CLASS(CEventPitchBend)) {
        pNew = new CEventPitchBend(pUndo, pStream, nTime, 0, 64, true);
        pNew->SetValue(nullptr, nValue);
    } else if (pClass == RUNTIME_CLASS(CEventTempo)) {
        pNew = new CEventTempo(pUndo, pStream, nTime, 500000, true);
        // The value passed in replaces the constructor's starting tempo at once.
        pNew->SetValue(nullptr, nValue);
    } else if (pClass == RUNTIME_CLASS(CEventControlChange)) {
        pNew = new CEventControlChange(pUndo, pStream, nTime, nSubKind, nValue, true);
    } else if (pClass == RUNTIME_CLASS(CEventPressure)) {
        // The factory knows no pitch: a key-pressure event starts at pitch 0, and the
        // caller sets the pitch it draws for.
        pNew = new CEventPressure(pUndo, pStream, nTime, nSubKind, 0, 0, true);
        pNew->SetValue(nullptr, nValue);
    } else {
        return nullptr;
    }

    // The new event is already in the stream, so its neighbours on both sides are searched. Each
    // walk ends at the first event of another tick, which relies on events of one tick standing
    // next to each other.
    if (bRemoveDuplicates) {
        auto isDuplicate = [&](const CEvent* p) {
            // The class test must come first, as the cast is valid only for an event of this kind.
            // IsKindOf also accepts derived classes, so their events with an equal sub-kind are
            // removed too.
            return p->IsKindOf(pClass) &&
                   static_cast<const CEventContinuous*>(p)->GetSubType() == pNew->GetSubType();
        };
        for (CEvent* p = pNew->GetPrev(); p != nullptr && p->GetTime() == pNew->GetTime();) {
            // The neighbour is fetched before the deletion, so the walk never reads an event after
            // Delete.
            CEvent* pPrev = p->GetPrev();
            if (isDuplicate(p)) {
                p->Delete(pUndo);
            }
            p = pPrev;
        }
        for (CEvent* p = pNew->GetNext(); p != nullptr && p->GetTime() == pNew->GetTime();) {
            CEvent* pNext = p->GetNext();
            if (isDuplicate(p)) {
                p->Delete(pUndo);
            }
            p = pNext;
        }
    }

    // Brings a drawn value to a clear off or on: 40 becomes 0 and 100 becomes 127. No undo record
    // is needed, since the event was itself just created under pUndo.
    if (pNew->IsSwitch()) {
        const int v = pNew->GetValue();
        if (v >= 1 && v <= 62) {
            pNew->SetValue(nullptr, 0);
        } else if (v >= 64 && v <= 126) {
            pNew->SetValue(nullptr, 127);
        }
    }
    return pNew;
}

void CEventContinuous::FormatValue(const CRuntimeClass* pClass, int nSubKind, int nValue,
                                   int nDisplayMode, std::string& description, std::string& range,
                                   std::string& valueText) {
    // All three texts start empty, so that a branch need only fill those it has; for pressure
    // classes they all stay empty.
    description.clear();
    range.clear();
    valueText.clear();
    if (pClass == nullptr) {
        return;
    }
    const bool bHex = nDisplayMode == 1;
    if (pClass->IsDerivedFrom(RUNTIME_CLASS(CEventPitchBend))) {
        if (bHex) {
            range = "(0 to 3FFFh)";
            // Hexadecimal shows the unsigned 14-bit form: -8192 reads 0h, 0 reads 2000h and 8191
            // reads 3FFFh.
            valueText = FormatText("%Xh", AsHex(nValue + 8192));
            return;
        }
        const std::int64_t nRounded =
            nValue > 0 ? std::int64_t{nValue} + 99 : std::int64_t{nValue} - 99;
        const int nCents = static_cast<int>(nRounded * 200 / 8192);
        description = FormatText("Pitch Bend = %i cents, unless RPN pitch sensitivity precedes "
                                 "(1 cent = 1/100th semitone)",
                                 nCents);
        range = "cents";
        valueText = FormatText("%i", nValue);
        return;
    }
    if (pClass->IsDerivedFrom(RUNTIME_CLASS(CEventTempo))) {
        if (nDisplayMode == 2) {
            description = FormatText("Tempo = %i beats per minute", nValue);
            range = "beats per minute";
            valueText = FormatText("%i", nValue);
        } else {
            range = "msec/qtr-note";
            valueText = bHex ? FormatText("%Xh", AsHex(nValue)) : FormatText("%i", nValue);
        }
        return;
    }
    if (!pClass->IsDerivedFrom(RUNTIME_CLASS(CEventControlChange))) {
        return;
    }
    // Pan is handled before the table because its texts name a side. The description expects the
    // stored value: 100 reads "36 right" and 10 reads "54 left".
    if (nSubKind == kPan) {
        if (bHex) {
            range = "(0=L,40h=mid,7Fh=R)";
            valueText = FormatText("%Xh", AsHex(nValue));
            return;
        }
        if (nDisplayMode == 2) {
            // The centre is 64, the value that the balanced choice stores.
            description = nValue == 64
                              ? std::string("Pan = 64 (balanced)")
                              : FormatText("Pan = %i (-64 to 63) = %i %s", nValue,
                                           std::abs(nValue - 64), nValue >= 64 ? "right" : "left");
        }
        range = "(-64=L,0=mid,63=R)";
        // The number is printed as passed in. GetListText subtracts the offset beforehand, which
        // is how the signed numbers promised by the range text come about.
        valueText = FormatText("%i", nValue);
        return;
    }
    if (nSubKind == kBalance) {
        if (bHex) {
            // Full right is 3FFFh and the middle 2000h, as for every 14-bit value.
            range = "(0=L,2000h=mid,3FFFh=R)";
            valueText = FormatText("%Xh", AsHex(nValue));
            return;
        }
        // Percent from the centre, rounded to the nearest whole: the two constants differ from 5 *
        // 8192 by 205, which adds half a percent away from the centre before the division
        // truncates. So 0 gives -100, 4096 gives -50, 12288 gives 50 and 16383 gives 100. The
        // 64-bit type keeps the products from overflowing.
        const std::int64_t v = nValue;
        const int p = static_cast<int>(nValue <= 8192 ? (5 * v - 41165) * 20 / 8192
                                                      : (5 * v - 40755) * 20 / 8192);
        // Rounding makes a small band read as centred, not just the exact middle: 8152 to 8232 all
        // give 0.
        description = p == 0
                          ? std::string("Balance = centered")
                          : FormatText("Balance = %i%% %s", std::abs(p), p < 0 ? "left" : "right");
        range = "(-8192=L,0=mid,8192=R)";
        valueText = FormatText("%i", nValue);
        return;
    }
    if (const CControllerInfo* pRow = FindControllerInfo(nSubKind)) {
        FormatTableController(*pRow, nValue, nDisplayMode, description, range, valueText);
        return;
    }
    // A controller without a row gets only its number; the description and the range stay empty.
    valueText = bHex ? FormatText("%Xh", AsHex(nValue)) : FormatText("%i", nValue);
}

// ---------------------------------------------------------------------------------------
// CEventControlChange

IMPLEMENT_SERIAL(CEventControlChange, CEventContinuous, 513 | VERSIONABLE_SCHEMA)

CEventControlChange::CEventControlChange(CUndoManager* pUndo, CEventStream* pStream, int nTime,
                                         int nController, int nValue, bool bAppend, bool bNotify)
    : CEventContinuous(pUndo, nTime), CEventControlChangeUndoState{
                                          .m_nValue = nValue,
                                          .m_nController = static_cast<BYTE>(nController)} {
    // Without a stream the event is created detached, and the notify hook is not called even when
    // bNotify is set.
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        // The notice follows the insertion so that the hook finds the event already in its stream.
        if (bNotify) {
            CallAppNotify(kAppNotifyEventCreated, this, 0);
        }
    }
}

void CEventControlChange::Serialize(CArchive& ar) {
    const UINT nSchema = ar.GetObjectSchema();
    CEventContinuous::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_nController;
        // Only the low 16 bits are kept, which is ample for 14-bit values; 65536 would come back
        // as 0.
        ar << static_cast<WORD>(m_nValue);
        return;
    }
    ar >> m_nController;
    // Newer files hold the complete value, so none of the conversion below applies to them.
    if (nSchema >= 448) {
        WORD w = 0;
        ar >> w;
        m_nValue = w;
        return;
    }
    BYTE b = 0;
    ar >> b;
    m_nValue = b;
    const int c = m_nController;
    // An old file stored the two halves as separate events. The low half keeps its raw value and
    // is only flagged here. The flag is neither written back nor copied by Clone.
    if ((c >= 32 && c <= 63) || c == 98 || c == 100) {
        m_bLegacy = 1;
    } else if ((c <= 31 && c != 7 && c != 10) || c == 99 || c == 101) {
        // The byte was the high half, so it moves up to its place in the 14-bit value: 64 becomes
        // 8192. Volume and pan are left out because their byte is already the complete value.
        m_nValue = b << 7;
    }
    // The extra byte has no use here but must be read, or the next object in the archive would
    // start one byte too early.
    if (nSchema < 440) {
        ar >> b;
    }
}

// Compares class, controller and value but not time, so equal events at different ticks count as
// the same. The class must match exactly, unlike in IsSameStateAs.
bool CEventControlChange::IsSameAs(const CEvent* pOther) const {
    if (!pOther->IsExactly(GetRuntimeClass())) {
        return false;
    }
    const auto* p = static_cast<const CEventControlChange*>(pOther);
    return p->m_nController == m_nController && p->m_nValue == m_nValue;
}

CEvent* CEventControlChange::Clone(CUndoManager* pUndo, CEventStream* pStream,
                                   int nTickOffset) const {
    // With a stream, the copy is inserted and the notify hook runs, since bNotify keeps its
    // default of true.
    return new CEventControlChange(pUndo, pStream, m_nTime + nTickOffset, m_nController, m_nValue,
                                   true);
}

// The table's nDefault is not used here: volume gets 0 although its row has 96, and pan gets 64
// although its row has 63.
void CEventControlChange::SetDefaultValue(CUndoManager* pUndo) {
    const CControllerInfo* pRow = FindControllerInfo(m_nController);
    int nValue = 0;
    if (pRow != nullptr && pRow->nDisplayKind == kShowCentred7Bit) {
        nValue = 64;
    } else if (pRow != nullptr && pRow->nDisplayKind == kShowCentred14Bit) {
        nValue = 8192;
    }
    SetValue(pUndo, nValue);
}

// Derived controller classes count as well, and the value plays no part: two events with the same
// number govern the same state.
bool CEventControlChange::IsSameStateAs(const CEvent* pOther) const {
    return pOther->IsKindOf(RUNTIME_CLASS(CEventControlChange)) &&
           static_cast<const CEventControlChange*>(pOther)->m_nController == m_nController;
}

bool CEventControlChange::GetListText(int nColumn, bool bHighlight, int nDisplayMode,
                                      int nCallerWord1, int nCallerWord2, std::string& text,
                                      COLORREF* pBackground) const {
    std::string description;
    std::string range;
    std::string value;
    switch (nColumn) {
    case 4:
        GetTypeText(text);
        return true;
    case 5:
        // Only the range text is used here; it does not depend on the value, so no offset is
        // applied.
        FormatValue(RUNTIME_CLASS(CEventControlChange), m_nController, m_nValue, nDisplayMode,
                    description, range, value);
        text = range + " ";
        return true;
    case 6: {
        // Outside hexadecimal the cell shows the stored value less the offset: pan 0 shows as -64
        // and balance 8192 as 0. Only the value text is taken, because the description would be
        // wrong for a shifted number.
        const int nShown =
            nDisplayMode == 1 ? m_nValue : m_nValue - GetDisplayOffset(6, nDisplayMode);
        FormatValue(RUNTIME_CLASS(CEventControlChange), m_nController, nShown, nDisplayMode,
                    description, range, value);
        text = value;
        return true;
    }
    default:
        return CEventContinuous::GetListText(nColumn, bHighlight, nDisplayMode, nCallerWord1,
                                             nCallerWord2, text, pBackground);
    }
}

bool CEventControlChange::HasChoiceList() const {
    return m_nController == kBalance || m_nController == kPan || IsSwitch();
}

bool CEventControlChange::GetChoiceList(int nColumn, int nDisplayMode, std::string& text) const {
    if (nColumn != 5 || !HasChoiceList()) {
        return CEventContinuous::GetChoiceList(nColumn, nDisplayMode, text);
    }
    // Lines are separated by newlines, and each number in parentheses is what SetFromListText
    // reads back when the line is chosen. It must therefore be the displayed number of the same
    // mode: "right (63)" plus the offset 64 stores 127.
    const bool bHex = nDisplayMode == 1;
    if (m_nController == kBalance) {
        text = bHex ? "left (0)\nbalanced (2000h)\nright (3FFFh)"
                    : "left (-8192)\nbalanced (0)\nright (8191)";
    } else if (m_nController == kPan) {
        text = bHex ? "left (0h)\nbalanced (40h)\nright (7Fh)"
                    : "left (-64)\nbalanced (0)\nright (63)";
    } else {
        text = bHex ? "off (0)\non (7Fh)" : "off (0)\non (127)";
    }
    return true;
}

// The same offset is subtracted for display and added on entry, so both directions must keep using
// this method. Hexadecimal shows stored numbers and needs none.
int CEventControlChange::GetDisplayOffset(int nColumn, int nDisplayMode) const {
    if (nColumn != 6 || nDisplayMode == 1) {
        return 0;
    }
    if (m_nController == kPan) {
        return 64;
    }
    if (m_nController == kBalance) {
        return 8192;
    }
    return 0;
}

bool CEventControlChange::SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn,
                                          int nDisplayMode, int nCallerWord, const char* text,
                                          std::string& error) {
    // Empty text counts as success without a change, in whichever column it was entered.
    if (text == nullptr || *text == '\0') {
        return true;
    }
    if (nColumn == 5 && HasChoiceList()) {
        // The words before the parenthesis are ignored; for "on (127)" the number 127 is what
        // counts.
        const char* pOpen = std::strchr(text, '(');
        int nRead = 0;
        if (pOpen == nullptr || !ScanListNumber(pOpen + 1, nDisplayMode == 1, nRead)) {
            error = "Either select a choice for the list, or else enter the value in the next "
                    "cell rather than this cell.";
            return false;
        }
        // The offset is asked for column 6 although the edit is in column 5, since the choices
        // carry the numbers of the value cell; asking for column 5 would give 0.
        const int nValue = static_cast<int>(std::clamp<std::int64_t>(
            std::int64_t{nRead} + GetDisplayOffset(6, nDisplayMode), INT32_MIN, INT32_MAX));
        // A typed number outside the controller's range is refused as in the value cell.
        if (!ValidateContinuousEventValue(nValue, error) || pSong == nullptr) {
            return false;
        }
        SetValueInCommand(pSong, pUndo, nValue);
        return true;
    }
    return CEventContinuous::SetFromListText(pSong, pUndo, nColumn, nDisplayMode, nCallerWord, text,
                                             error);
}

bool CEventControlChange::IsChasedOnPlay(CPlaybackQueue*) const {
    return true;
}

void CEventControlChange::QueueControllerValue(CTrack* pTrack, int nTick, CPlaybackQueue* pContext,
                                               int nChannel) const {
    // The low four bits of the status byte carry the channel. A number outside 0 to 15 would spill
    // into the message type, so channel 0 is used instead.
    const int nStatus = 0xB0 | (nChannel >= 0 && nChannel <= 15 ? nChannel : 0);
    auto* pThis = const_cast<CEventControlChange*>(this);
    int nPair = 0;
    bool b7BitOnly = false;
    // The value goes out as two 7-bit halves, the high one first: 8200 on controller 1 sends 64 on
    // controller 1 and then 8 on controller 33.
    if (GetControllerPair(m_nController, nPair, b7BitOnly) && !b7BitOnly) {
        pContext->AddMidiEvent(pTrack, nTick, pThis,
                               PackMidiMessage(nStatus, m_nController, (m_nValue >> 7) & 127), 3);
        // A zero low half is left out, since by MIDI convention a new high half resets the low
        // one. For 99 and 101 both halves are always sent, because together they name a parameter.
        if ((m_nValue & 127) != 0 || m_nController == 99 || m_nController == 101) {
            pContext->AddMidiEvent(pTrack, nTick, pThis,
                                   PackMidiMessage(nStatus, nPair, m_nValue & 127), 3);
        }
        return;
    }
    // Reached by volume, pan and every controller without a pair; the mask keeps the data byte
    // within 7 bits.
    pContext->AddMidiEvent(pTrack, nTick, pThis,
                           PackMidiMessage(nStatus, m_nController, m_nValue & 127), 3);
}

void CEventControlChange::AddToPlaybackQueue(CTrack* pTrack, int nTickOffset,
                                             CPlaybackQueue* pContext, int nChannel) {
    QueueControllerValue(pTrack, m_nTime + nTickOffset, pContext, nChannel);
}

// Splits the value by the same rules as QueueControllerValue. Change both together, or an exported
// file will differ from playback.
void CEventControlChange::WriteMidi(CMidiFile* pFile, int nChannel) const {
    int nPair = 0;
    bool b7BitOnly = false;
    if (!GetControllerPair(m_nController, nPair, b7BitOnly) || b7BitOnly) {
        pFile->WriteController(m_nTime, nChannel, m_nController, m_nValue & 127);
        return;
    }
    const int nHigh = (m_nValue >> 7) & 127;
    const int nLow = m_nValue & 127;
    if (nLow == 0 && m_nController != 99 && m_nController != 101) {
        pFile->WriteController(m_nTime, nChannel, m_nController, nHigh);
    } else {
        pFile->WriteControllerPair(m_nTime, nChannel, m_nController, nPair, nHigh, nLow);
    }
}

// Numbers with their own case depend on one filter setting alone, and the two halves of a
// parameter number share one.
bool CEventControlChange::IsShownByFilter(const CEventListFilter& filter) const {
    switch (m_nController) {
    case 1:
        return filter.Get(CEventListFilter::kModulation);
    case 7:
        return filter.Get(CEventListFilter::kVolume);
    case 10:
        return filter.Get(CEventListFilter::kPan);
    case 64:
        return filter.Get(CEventListFilter::kSustain);
    case 98:
    case 99:
        return filter.Get(CEventListFilter::kNrpn);
    case 100:
    case 101:
        return filter.Get(CEventListFilter::kRpn);
    default:
        // Such a controller needs both the group setting and its own. The mask limits the index to
        // the 128 controller numbers, as the member is a byte.
        return filter.Get(CEventListFilter::kOtherControllers) &&
               filter.Get(CEventListFilter::kFirstController + (m_nController & 127));
    }
}

// The text also names the undo transaction, through SetValueInCommand.
void CEventControlChange::GetTypeText(std::string& text) const {
    const CControllerInfo* pRow = FindControllerInfo(m_nController);
    text = pRow != nullptr ? std::string(pRow->pszName) : FormatText("Ctlr type %i", m_nController);
}

void CEventControlChange::SetSubType(int nSubKind) {
    // Only the low byte is kept. The value is not adjusted to the new controller, so a 14-bit
    // value can remain on a 7-bit one until it is set again.
    m_nController = static_cast<BYTE>(nSubKind);
}

void CEventControlChange::SetValue(CUndoManager* pUndo, int nValue) {
    // The old state must be saved before the assignment, or undo would restore the new value. The
    // range is not checked here; the list-text methods do that beforehand.
    SaveUndoState(pUndo);
    m_nValue = nValue;
}

// Checks the stored number, after any offset: for pan, a typed 64 arrives as 128 and is refused,
// while -64 arrives as 0 and passes. A controller without a row accepts any value.
bool CEventControlChange::ValidateContinuousEventValue(int nValue, std::string& error) const {
    const CControllerInfo* pRow = FindControllerInfo(m_nController);
    if (pRow == nullptr) {
        return true;
    }
    int nMax = 0;
    switch (pRow->nDisplayKind) {
    case kShow7Bit:
    case kShow7BitRange:
    case kShowCentred7Bit:
    case kShowSwitch:
        nMax = 127;
        break;
    case kShow14Bit:
    case kShow14BitRange:
    case kShowCentred14Bit:
    case kShowPercent14Bit:
        nMax = 16383;
        break;
    case kShowPercent13Bit:
        nMax = 8191;
        break;
    default:
        return true;
    }
    if (nValue < 0 || nValue > nMax) {
        error = "Controller value is out of range.";
        return false;
    }
    return true;
}

// The table's switch column decides, so a controller without a row is never a switch.
bool CEventControlChange::IsSwitch() const {
    const CControllerInfo* pRow = FindControllerInfo(m_nController);
    return pRow != nullptr && pRow->bSwitch != 0;
}

// The snapshot type is built on CEventControlChangeUndoState, so value and controller number are
// covered, while m_bLegacy lies outside that struct. A new field that must be undoable belongs in
// the struct.
IMPLEMENT_UNDO_STATE(CEventControlChange, CEventContinuous, CEventControlChangeUndoSnapshot)

} // namespace QV
