// The event-list filter (which kinds of event the event list shows) and the change of an
// event's type from the list's type column.
//
// The filter is embedded in the song and stored inline in the song's record, gated on
// the song's file schema.
#pragma once

#include "platform/core/Object.h"

#include <string>
#include <vector>

class CUndoManager;

namespace QV {

class CEvent;

class CEventListFilter : public CObject {
    DECLARE_SERIAL(CEventListFilter)
public:
    enum Flag {
        kNotes,
        kProgram,
        kTempo,
        kVolume,
        kPan,
        kPitchBend,
        kSustain,
        kChannelPressure,
        kKeyPressure,
        kOtherControllers,
        kModulation,
        kRpn,
        kNrpn,
        kSysEx,
        kFirstController, // 128 flags, controller 0 first
        kFlagCount = kFirstController + 128
    };

    // Every flag set.
    CEventListFilter();
    CEventListFilter(const CEventListFilter& other) : CObject() { *this = other; }
    CEventListFilter& operator=(const CEventListFilter& other);
    bool operator==(const CEventListFilter& other) const;

    // One byte per flag in the order 1-7, 10-13, 14, 8, 9, then the controllers; flag 14
    // is read from file schema 507 on, flags 8 and 9 from 511 on.
    void Serialize(CArchive& ar) override;
    void ClearAll();

    bool Get(int nFlag) const { return m_bFlags[nFlag] != 0; }
    void Set(int nFlag, bool b) { m_bFlags[nFlag] = b ? 1 : 0; }

    int m_bFlags[kFlagCount];
};

// The kinds of event that the type column of the event list can make.
enum class EEventTypeKind { controller, soundChange, pitchBend, pressure, tempo, comment, rpn, sysEx };

// Fills the chooser of the type column: the eight named kinds, one "(n) name" entry per
// row of the controller table, then "NRPN", "RPN" and "SysEx" (engine start).
void BuildEventTypeList();
const std::vector<std::string>& GetEventTypeNames();
// The names, each followed by a newline.
const std::string& GetEventTypeText();
// The kind and sub-kind (controller number, pressure kind, sound-change kind, 99 or 101)
// of a chosen name, compared without regard to case; false when it names none.
bool ParseEventTypeText(const char* text, EEventTypeKind& kind, int& nSubKind);

// A new event of the named type at the old event's time in its stream, appended, with its
// kind's default value; or null with a message in error. The old event stays. A sound
// change is made by a new sound-change engraving in the track's slice at that time. With
// bNotify the application's notify hook hears (0, new event, 1).
CEvent* ChangeEventTypeFromText(CUndoManager* pUndo, CEvent* pEvent, const char* text, bool bNotify,
                                std::string& error);

} // namespace QV
