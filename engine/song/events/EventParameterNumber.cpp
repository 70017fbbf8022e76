/*
 * Represents an RPN or NRPN setting as a control change that carries a second number: the
 * inherited value holds the parameter number and m_nParameterValue holds the data for it. The
 * event list shows and edits both through numbered columns, with edits run as named transactions
 * on the song. For playback and MIDI files the parameter selection goes out first and the data
 * follows as controllers 6 and 38, 7 bits each. Parameter 0 style sensitivity values pack
 * semitones and cents into that same split, so one stored number serves the list, the queue and
 * the file.
 */
#include "engine/song/events/EventParameterNumber.h"

#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/EventFormat.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/events/Playqueue.h"
#include "engine/song/midifile/MidiFile.h"
#include "engine/song/Song.h"
#include "platform/core/Archive.h"

#include <cstring>

namespace QV {

namespace {

// The position in this table is the RPN parameter number. SetFromListText matches by the start of
// the text, so no name may be the beginning of another, and kRpnNameCount must follow the length
// of the table.
constexpr const char* kRpnNames[] = {"Pitch Bend Sensitivity", "Fine Tuning", "Coarse Tuning",
                                     "Tuning Program Select", "Tuning Bank Select"};
constexpr int kRpnNameCount = 5;

const std::string& RpnChoiceList() {
    // Built on the first call and kept. Each line reads like "Fine Tuning (1)", and there is no
    // newline after the last one.
    static const std::string list = [] {
        std::string text;
        for (int i = 0; i < kRpnNameCount; ++i) {
            if (i > 0) {
                text += "\n";
            }
            text += FormatText("%s (%i)", kRpnNames[i], i);
        }
        return text;
    }();
    return list;
}

constexpr int kSensitivityUnit = 128; // the semitones are the high 7 bits

} // namespace

IMPLEMENT_SERIAL(CEventRPNorNRPN, CEventControlChange, 513 | VERSIONABLE_SCHEMA)

CEventRPNorNRPN::CEventRPNorNRPN(CUndoManager* pUndo, CEventStream* pStream, int nTime,
                                 int nController, int nParameter, int nParameterValue,
                                 bool bPending, bool bAppend)
    : CEventControlChange(pUndo, nullptr, nTime, nController, nParameter, bAppend, false),
      CEventRPNorNRPNUndoState{.m_nParameterValue = nParameterValue}, m_bPending(bPending ? 1 : 0) {
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventRPNorNRPN::Serialize(CArchive& ar) {
    CEventControlChange::Serialize(ar);
    SerializeInt16(ar, m_nParameterValue);
}

bool CEventRPNorNRPN::IsSameAs(const CEvent* pOther) const {
    // Requiring exactly the same class is what makes the cast below valid. Time and the pending
    // flag take no part in the comparison.
    if (!pOther->IsExactly(GetRuntimeClass())) {
        return false;
    }
    const auto* p = static_cast<const CEventRPNorNRPN*>(pOther);
    return p->m_nController == m_nController && p->m_nValue == m_nValue &&
           p->m_nParameterValue == m_nParameterValue;
}

CEvent* CEventRPNorNRPN::Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const {
    // The copy is made with the pending flag off, whatever the flag of this event is.
    return new CEventRPNorNRPN(pUndo, pStream, m_nTime + nTickOffset, m_nController, m_nValue,
                               m_nParameterValue, false, true);
}

void CEventRPNorNRPN::SetDefaultValue(CUndoManager* pUndo) {
    if (IsSensitivity()) {
        // The default is two semitones and no cents, stored as 2 * 128 = 256.
        SetParameterValue(pUndo, 2 * kSensitivityUnit);
        return;
    }
    CEventControlChange::SetDefaultValue(pUndo);
}

void CEventRPNorNRPN::GetNameText(std::string& text) const {
    if (!IsRpn()) {
        text = "NRPN param";
    } else if (m_nValue >= 0 && m_nValue < kRpnNameCount) {
        text = kRpnNames[m_nValue];
    } else {
        text = FormatText("RPN param %i", m_nValue);
    }
}

int CEventRPNorNRPN::GetSensitivityCents() const {
    if (m_nParameterValue < 0) {
        return 0;
    }
    // The high part counts whole semitones and the remainder is already in cents: 306 is 2 * 128 +
    // 50, which gives 250 cents. Negative values have no such split and answer 0 above.
    return (m_nParameterValue / kSensitivityUnit) * 100 + m_nParameterValue % kSensitivityUnit;
}

bool CEventRPNorNRPN::GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                                  int nCallerWord2, std::string& text,
                                  COLORREF* pBackground) const {
    // Display mode 1 selects hexadecimal with an "h" mark after each number; SetFromListText
    // strips those marks again when the cell is edited.
    const bool bHex = nDisplayMode == 1;
    switch (nColumn) {
    case 4:
        text = IsRpn() ? "RPN" : "NRPN";
        return true;
    case 5: {
        std::string name;
        GetNameText(name);
        text = bHex ? FormatText("%s (%Xh) ", name.c_str(), AsHex(m_nValue))
                    : FormatText("%s (%i) ", name.c_str(), m_nValue);
        return true;
    }
    case 6:
        text = bHex ? FormatText("%Xh", AsHex(m_nValue)) : FormatText("%i", m_nValue);
        return true;
    case 7:
        if (!IsRpn()) {
            text = "Param value ";
            return true;
        }
        // The unit shown depends on the parameter number held in m_nValue, so changing column 6
        // also changes this label.
        switch (m_nValue) {
        case 0:
            text = "Semitones, cents";
            break;
        case 1:
            text = "1/8192 semitone (+/-) ";
            break;
        case 2:
            text = "cents (+/-) ";
            break;
        case 3:
            text = "Tuning program # ";
            break;
        case 4:
            text = "Tuning bank # ";
            break;
        default:
            text = "Undef RPN value ";
            break;
        }
        return true;
    case 8:
        if (IsSensitivity()) {
            // A stored 306 is shown as "2,50", or as "2h,32h" in hexadecimal. SetFromListText
            // takes the same form back.
            const int nSemitones = m_nParameterValue / kSensitivityUnit;
            const int nCents = m_nParameterValue % kSensitivityUnit;
            text = bHex ? FormatText("%Xh,%Xh", AsHex(nSemitones), AsHex(nCents))
                        : FormatText("%i,%i", nSemitones, nCents);
        } else {
            text = bHex ? FormatText("%Xh", AsHex(m_nParameterValue))
                        : FormatText("%i", m_nParameterValue);
        }
        return true;
    default:
        return CEvent::GetListText(nColumn, bHighlight, nDisplayMode, nCallerWord1, nCallerWord2,
                                   text, pBackground);
    }
}

bool CEventRPNorNRPN::HasChoiceList() const {
    return IsRpn();
}

bool CEventRPNorNRPN::GetChoiceList(int nColumn, int nDisplayMode, std::string& text) const {
    if (nColumn == 5 && IsRpn()) {
        text = RpnChoiceList();
        return true;
    }
    return CEvent::GetChoiceList(nColumn, nDisplayMode, text);
}

bool CEventRPNorNRPN::SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn,
                                      int nDisplayMode, int nCallerWord, const char* text,
                                      std::string& error) {
    const bool bHex = nDisplayMode == 1;
    // The hexadecimal readings take the text without its "h" marks.
    const std::string stripped = RemoveCharacters(text, "hH");
    // A null text is allowed here: stripping it gives an empty string, and the scanners answer
    // "nothing read" for both an empty and a null text.
    const char* number = bHex ? stripped.c_str() : text;
    // Each accepted edit runs through this, so that it forms one named transaction of the song.
    // Without a song the change is not run and the answer is false, with error left as it was.
    auto command = [&](const std::string& name, auto&& change) {
        if (pSong == nullptr) {
            return false;
        }
        pSong->BeginTransaction(name.c_str(), 0);
        change();
        pSong->EndTransaction(0, TRUE);
        return true;
    };

    if (nColumn == 5) {
        // An empty choice counts as accepted and changes nothing.
        if (text == nullptr || *text == '\0') {
            return true;
        }
        if (!IsRpn()) {
            return CEvent::SetFromListText(pSong, pUndo, nColumn, nDisplayMode, nCallerWord, text,
                                           error);
        }
        for (int i = 0; i < kRpnNameCount; ++i) {
            // Only the length of the name is compared, so the "(1)" that the choice list adds
            // after "Fine Tuning" does not matter.
            if (std::strncmp(text, kRpnNames[i], std::strlen(kRpnNames[i])) == 0) {
                return command("Set RPN Param Type", [&] { SetValue(pUndo, i); });
            }
        }
        error = "Expecting RPN parameter type selected from list.";
        return false;
    }
    if (nColumn == 6) {
        int n = 0;
        const bool bRead = ScanListNumber(number, bHex, n);
        // An NRPN takes whatever number was read, while an RPN is held to the parameters that have
        // a name in the table.
        if (!IsRpn()) {
            if (!bRead) {
                error = "Expecting an NRPN registered parameter number";
                return false;
            }
            return command("Set NRPN Type", [&] { SetValue(pUndo, n); });
        }
        if (!bRead || n < 0 || n >= kRpnNameCount) {
            error = "Expecting an RPN (registered parameter number) value 0 to 4.";
            return false;
        }
        return command("Set RPN Type", [&] { SetValue(pUndo, n); });
    }
    if (nColumn == 8 && IsSensitivity()) {
        int nSemitones = -1;
        int nCents = -1;
        // Both numbers are required, and a comma must follow the first one directly: "2" alone or
        // "2 ,50" is refused.
        if (ScanListNumbers(number, ',', bHex, nSemitones, nCents) != 2 || nSemitones < 0 ||
            nCents < 0) {
            error = "Expecting pitch sensitivity as 'semitones,cents' where the semitone and cent "
                    "values are >= 0.  There are 100 cents per semitone.";
            return false;
        }
        // Data entry carries the semitones and the cents in 7 bits each.
        if (nSemitones > 127 || nCents > 99) {
            error = "Expecting pitch sensitivity as semitones and cents (1/100th of semitone)";
            return false;
        }
        return command("Set RPN Pitch Sensitivity",
                       [&] { SetParameterValue(pUndo, nSemitones * kSensitivityUnit + nCents); });
    }
    if (nColumn == 8) {
        int n = 0;
        // Text without a readable number is left to CEvent, which then decides both the answer and
        // the error message.
        if (!ScanListNumber(number, bHex, n)) {
            return CEvent::SetFromListText(pSong, pUndo, nColumn, nDisplayMode, nCallerWord, text,
                                           error);
        }
        // Only fine tuning has its range checked here; other parameters take the number as read.
        if (IsRpn() && m_nValue == kFineTuning && (n < -8192 || n > 8191)) {
            error = "Expecting fine tuning value in range -8192 to 8191. One unit is equal to "
                    "1/8192 of a semitone.";
            return false;
        }
        std::string name;
        GetNameText(name);
        return command("Set " + name, [&] { SetParameterValue(pUndo, n); });
    }
    return CEvent::SetFromListText(pSong, pUndo, nColumn, nDisplayMode, nCallerWord, text, error);
}

void CEventRPNorNRPN::AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                                         int nChannel) {
    const int nTick = m_nTime + nTickOffset;
    // The parameter is queued before its data because data entry applies to the parameter selected
    // last on the channel.
    QueueControllerValue(pTrack, nTick, pContext, nChannel);
    // A channel outside 0 to 15 is played on channel 0. Combined unchecked it could change the
    // message type: 0xB0 | 64 would be 0xF0.
    const int nStatus = 0xB0 | (nChannel >= 0 && nChannel <= 15 ? nChannel : 0);
    // The value is split into 7-bit halves, as MIDI data bytes allow no more: 306 sends 2 on
    // controller 6 and 50 on controller 38.
    pContext->AddMidiEvent(pTrack, nTick, this,
                           PackMidiMessage(nStatus, 6, (m_nParameterValue >> 7) & 127), 3);
    pContext->AddMidiEvent(pTrack, nTick, this,
                           PackMidiMessage(nStatus, 38, m_nParameterValue & 127), 3);
}

void CEventRPNorNRPN::WriteMidi(CMidiFile* pFile, int nChannel) const {
    CEventControlChange::WriteMidi(pFile, nChannel);
    const int nHigh = (m_nParameterValue >> 7) & 127;
    const int nLow = m_nParameterValue & 127;
    // With a zero low half only controller 6 is written, so 256 becomes a single 2. Playback
    // differs in that it queues both halves regardless.
    if (nLow == 0) {
        pFile->WriteController(m_nTime, nChannel, 6, nHigh);
    } else {
        pFile->WriteControllerPair(m_nTime, nChannel, 6, 38, nHigh, nLow);
    }
}

void CEventRPNorNRPN::SetParameterValue(CUndoManager* pUndo, int nValue) {
    // The old value must be captured before it is overwritten, since the undo snapshot is taken
    // from the current fields.
    SaveUndoState(pUndo);
    m_nParameterValue = nValue;
}

IMPLEMENT_UNDO_STATE(CEventRPNorNRPN, CEventControlChange, CEventRPNorNRPNUndoSnapshot)

} // namespace QV
