/*
 * Turns a track's instrument changes into playback messages, MIDI file output, event-list text,
 * archive data and undo records. The plain program change holds one number and plays at its stored
 * time. The sound change reads its one value field as a bank, a key or a channel according to its
 * kind, so the kind steers nearly every method. While it has an engraving, its playback time is
 * worked out from the notes the engraving finds. Writing a MIDI file also updates play state kept
 * on the track, so events must be written in playing order.
 */
#include "engine/song/events/EventProgramChange.h"

#include "engine/engrave/EnSnd.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/MidiHooks.h"
#include "engine/song/events/EventListFilter.h"
#include "engine/song/events/EventFormat.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/events/Playqueue.h"
#include "engine/song/midifile/MidiFile.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/music/Utility.h"
#include "platform/core/Archive.h"
#include "platform/gdi/GdiTypes.h"

namespace QV {

// ---------------------------------------------------------------------------------------
// CEventProgramChange

IMPLEMENT_SERIAL(CEventProgramChange, CEvent, 513 | VERSIONABLE_SCHEMA)

CEventProgramChange::CEventProgramChange(CUndoManager* pUndo, CEventStream* pStream, int nTime,
                                         int nProgram, bool bAppend)
    : CEvent(pUndo, nTime), CEventProgramChangeUndoState{.m_nProgram =
                                                             static_cast<BYTE>(nProgram)} {
    // Without a stream the event stands alone and no creation notice goes out. With one, the
    // insertion comes first, so listeners find the event already in its stream.
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventProgramChange::Serialize(CArchive& ar) {
    CEvent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_nProgram;
    } else {
        ar >> m_nProgram;
    }
}

// The exact class test makes the cast valid and keeps a derived class from comparing equal. The
// time plays no part in the comparison.
bool CEventProgramChange::IsSameAs(const CEvent* pOther) const {
    return pOther->IsExactly(GetRuntimeClass()) &&
           static_cast<const CEventProgramChange*>(pOther)->m_nProgram == m_nProgram;
}

CEvent* CEventProgramChange::Clone(CUndoManager* pUndo, CEventStream* pStream,
                                   int nTickOffset) const {
    return new CEventProgramChange(pUndo, pStream, m_nTime + nTickOffset, m_nProgram, true);
}

// Derived classes count here, unlike in IsSameAs, and the program number is ignored: two changes
// to different programs still set the same kind of state.
bool CEventProgramChange::IsSameStateAs(const CEvent* pOther) const {
    return pOther->IsKindOf(RUNTIME_CLASS(CEventProgramChange));
}

bool CEventProgramChange::IsChasedOnPlay(CPlaybackQueue*) const {
    return true;
}

void CEventProgramChange::AddToPlaybackQueue(CTrack* pTrack, int nTickOffset,
                                             CPlaybackQueue* pContext, int nChannel) {
    // 0xC0 is the MIDI program change status and its low four bits carry the channel, so channel 9
    // gives 0xC9. The mask keeps a larger channel number from altering the message type.
    pContext->AddMidiEvent(pTrack, m_nTime + nTickOffset, this,
                           PackMidiMessage(0xC0 | (nChannel & 15), m_nProgram, 0), 3);
}

void CEventProgramChange::WriteMidi(CMidiFile* pFile, int nChannel) const {
    pFile->WriteProgram(m_nTime, nChannel, m_nProgram);
}

bool CEventProgramChange::IsShownByFilter(const CEventListFilter& filter) const {
    return filter.Get(CEventListFilter::kProgram);
}

void CEventProgramChange::SetProgram(CUndoManager* pUndo, int nProgram) {
    // The undo state is saved before the assignment, so the record holds the old program. The
    // other setters in these classes keep the same order.
    SaveUndoState(pUndo);
    m_nProgram = static_cast<BYTE>(nProgram);
}

IMPLEMENT_UNDO_STATE(CEventProgramChange, CEvent, CEventProgramChangeUndoSnapshot)

// ---------------------------------------------------------------------------------------
// CEventInstrumentSoundChange

IMPLEMENT_SERIAL(CEventInstrumentSoundChange, CEvent, 513 | VERSIONABLE_SCHEMA)

CEventInstrumentSoundChange::CEventInstrumentSoundChange(CUndoManager* pUndo, CEventStream* pStream,
                                                         int nTime, int nKind, int nValue,
                                                         int nProgram,
                                                         CEngraveInstrumentSoundChange* pEngrave,
                                                         CEvent* pHint)
    : CEvent(pUndo, nTime), CEventInstrumentSoundChangeUndoState{
                                .m_nKind = nKind,
                                .m_nValue = nKind == kKeySwitch ? nValue & 0xFF : nValue,
                                .m_nProgram = static_cast<BYTE>(nProgram),
                                .m_pEngrave = pEngrave} {
    // A hint only chooses where the search for the insertion point starts; without one the event
    // is appended. The name is not a constructor argument and stays empty until SetName or loading
    // fills it. A key switch value has already been cut to a byte, as GetKey and the archive
    // expect.
    if (pStream != nullptr) {
        if (pHint != nullptr) {
            pStream->InsertNear(pUndo, this, pHint);
        } else {
            pStream->Insert(pUndo, this, true);
        }
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventInstrumentSoundChange::Serialize(CArchive& ar) {
    const UINT nSchema = ar.GetObjectSchema();
    CEvent::Serialize(ar);
    if (ar.IsStoring()) {
        // The kind goes first because the reader needs it to know which fields follow. Any change
        // to the order or width of a field here must be matched in the reading half below, under a
        // new schema number.
        ar << static_cast<WORD>(m_nKind);
        switch (m_nKind) {
        case kBankProgram:
            ar << m_nProgram;
            ar << static_cast<WORD>(m_nValue);
            break;
        case kKeySwitch:
            ar << static_cast<BYTE>(m_nValue);
            break;
        case kChannelSwitch:
            ar << static_cast<WORD>(m_nValue);
            break;
        default:
            break;
        }
        ar << m_pEngrave;
        ar << m_strName;
        return;
    }
    WORD w = 0;
    BYTE b = 0;
    // Archives before schema 501 hold neither kind nor name, so the event becomes a bank and
    // program change and reading stops after the engraving. Reading on would consume bytes that
    // belong to the next object.
    if (nSchema < 501) {
        m_nKind = kBankProgram;
        ar >> m_nProgram;
        ar >> w;
        m_nValue = w;
        ar >> m_pEngrave;
        return;
    }
    ar >> w;
    m_nKind = w;
    // The values pass through w and b because the archive holds them in 16 or 8 bits while
    // m_nValue is an int. An unlisted kind has no value in the archive, so reading goes straight
    // on to the engraving.
    switch (m_nKind) {
    case kBankProgram:
        ar >> m_nProgram;
        ar >> w;
        m_nValue = w;
        break;
    case kKeySwitch:
        ar >> b;
        m_nValue = b;
        break;
    case kChannelSwitch:
        ar >> w;
        m_nValue = w;
        break;
    default:
        break;
    }
    ar >> m_pEngrave;
    ar >> m_strName;
}

bool CEventInstrumentSoundChange::IsSameAs(const CEvent* pOther) const {
    if (!pOther->IsExactly(GetRuntimeClass())) {
        return false;
    }
    const auto* p = static_cast<const CEventInstrumentSoundChange*>(pOther);
    if (p->m_nKind != m_nKind) {
        return false;
    }
    // For a bank and program change the name is left out, so two changes that sound alike match
    // even when named differently. The other kinds compare the name but not the program, which
    // they do not use.
    if (m_nKind == kBankProgram) {
        return p->m_nValue == m_nValue && p->m_nProgram == m_nProgram;
    }
    return p->m_nValue == m_nValue && p->m_strName == m_strName;
}

CEvent* CEventInstrumentSoundChange::Clone(CUndoManager* pUndo, CEventStream* pStream,
                                           int nTickOffset) const {
    // The copy starts from the stored time, not from GetTime, which would build the playback
    // offset into it. Having no engraving, the copy has an offset of 0 and plays at its stored
    // time until one is attached.
    return new CEventInstrumentSoundChange(pUndo, pStream, m_nTime + nTickOffset, m_nKind, m_nValue,
                                           m_nProgram, nullptr, nullptr);
}

void CEventInstrumentSoundChange::Delete(CUndoManager* pUndo) {
    // The local pointer is needed because SetEngraving clears the member. Both sides of the link
    // are cut before the engraving is deleted, so neither object still points to the other while
    // it goes away.
    if (CEngraveInstrumentSoundChange* pEngrave = m_pEngrave) {
        SetEngraving(pUndo, nullptr);
        pEngrave->SetEvent(pUndo, nullptr);
        pEngrave->Delete(pUndo, true);
    }
    CEvent::Delete(pUndo);
}

int CEventInstrumentSoundChange::GetPlaybackOffset() const {
    if (m_pEngrave == nullptr || GetTrack() == nullptr) {
        return 0;
    }
    int nEarliest = 0;
    if (!m_pEngrave->GetEarliestNoteStart(nEarliest)) {
        return 0;
    }
    // The offset replaces the stored time rather than shifting it. With a stored time of 960 and
    // an earliest note at 950 it is 950 - 960 - 1 = -11, so GetTime returns 949, one tick before
    // the note.
    return nEarliest - m_nTime - 1;
}

int CEventInstrumentSoundChange::GetTime() const {
    return m_nTime + GetPlaybackOffset();
}

// Plain program changes do not match here, nor do sound changes match in their test, unless a
// class overrides IsInstrumentSoundChange. Sound changes of different kinds do match each other.
bool CEventInstrumentSoundChange::IsSameStateAs(const CEvent* pOther) const {
    return pOther->IsInstrumentSoundChange();
}

const char* CEventInstrumentSoundChange::GetKindText() const {
    switch (m_nKind) {
    case kKeySwitch:
        return "Key Switch";
    case kChannelSwitch:
        return "Channel Switch";
    default:
        return "Bank / Program";
    }
}

// The mode belongs to the device of the event's own track. The result is -1 when the event has no
// track or the track has no device.
int CEventInstrumentSoundChange::GetBankSelectMode() const {
    const CTrack* pTrack = GetTrack();
    const CMidiDevice* pDevice = pTrack != nullptr ? pTrack->GetDevice() : nullptr;
    return pDevice != nullptr ? GetMidiRuntimeHooks().GetBankSelectMode(pDevice) : -1;
}

bool CEventInstrumentSoundChange::GetListText(int nColumn, bool bHighlight, int nDisplayMode,
                                              int nCallerWord1, int nCallerWord2, std::string& text,
                                              COLORREF* pBackground) const {
    if (pBackground != nullptr) {
        *pBackground = bHighlight ? RGB(196, 196, 255) : RGB(224, 224, 255);
    }
    const bool bHex = nDisplayMode == 1;
    const bool bBank = m_nKind == kBankProgram;
    // Columns 5 and 7 are labels for the values in columns 6 and 8, so the wording of column 5
    // must follow the same kind and bank mode as the number beside it.
    switch (nColumn) {
    case 4:
        text = GetKindText();
        return true;
    case 5:
        if (m_nKind == kKeySwitch) {
            text = "KS Pitch";
        } else if (m_nKind == kChannelSwitch) {
            text = "Channel";
        } else {
            switch (GetBankSelectMode()) {
            case kMidiBankNormal:
                text = "Ctl 0 / Ctl 32 values ";
                break;
            case kMidiBankController0:
                text = "Ctl 0 value ";
                break;
            case kMidiBankController32:
                text = "ctl 32 value ";
                break;
            case kMidiBankProgram:
                text = "Program select (100-127) ";
                break;
            default:
                text = "Bank number ";
                break;
            }
        }
        return true;
    case 6:
        if (m_nKind == kKeySwitch) {
            const std::string name = GetPitchName(GetKey(), false);
            text = bHex ? FormatText("%Xh (%s)", AsHex(GetKey()), name.c_str())
                        : FormatText("%i (%s)", GetKey(), name.c_str());
        } else if (m_nKind == kChannelSwitch) {
            // Channels are stored from 0 and shown from 1, so a stored 9 reads 10, or Ah in
            // hexadecimal. Programs in column 8 are shifted the same way.
            text = bHex ? FormatText("%Xh", AsHex(m_nValue + 1)) : FormatText("%i", m_nValue + 1);
        } else if (GetBankSelectMode() == kMidiBankNormal) {
            // The bank is split into its two 7-bit controller values: bank 300 shows as 2 / 44,
            // since 300 >> 7 is 2 and 300 & 127 is 44. SetFromListText joins them again.
            text = bHex ? FormatText("%Xh / %Xh", AsHex(m_nValue >> 7), AsHex(m_nValue & 127))
                        : FormatText("%i / %i", m_nValue >> 7, m_nValue & 127);
        } else {
            text = bHex ? FormatText("%Xh", AsHex(m_nValue)) : FormatText("%i", m_nValue);
        }
        return true;
    case 7:
        text = bBank ? "MIDI Program" : "";
        return true;
    case 8:
        text = !bBank ? std::string()
               : bHex ? FormatText("%Xh", AsHex(m_nProgram + 1))
                      : FormatText("%i", m_nProgram + 1);
        return true;
    case 9:
    case 10:
        text.clear();
        return true;
    default:
        return CEvent::GetListText(nColumn, bHighlight, nDisplayMode, nCallerWord1, nCallerWord2,
                                   text, pBackground);
    }
}

bool CEventInstrumentSoundChange::SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn,
                                                  int nDisplayMode, int nCallerWord,
                                                  const char* text, std::string& error) {
    const bool bHex = nDisplayMode == 1;
    // Runs an edit as one named transaction of the song, so it must be called only after the input
    // has passed its checks. Without a song nothing changes and the result is false, with the
    // error text left as it was.
    auto command = [&](const char* name, auto&& change) {
        if (pSong == nullptr) {
            return false;
        }
        pSong->BeginTransaction(name, 0);
        change();
        pSong->EndTransaction(0, TRUE);
        return true;
    };

    // The time is refused because it follows from the notes at the score location; a typed value
    // would have no field of its own to go to.
    if (nColumn == 3) {
        error = FormatText("The playback location of a %s is always one tick before the earliest "
                           "of any notes at the same score location.  To change the location of "
                           "the %s, select it in the score, and type Shift + RightArrow or Shift "
                           "+ LeftArrow.",
                           GetKindText(), GetKindText());
        return false;
    }
    if (nColumn == 6 && m_nKind == kBankProgram) {
        // Blanks and the h suffix are removed so that text in the form GetListText shows can be
        // typed back: "2h / 2Ch" becomes "2/2C".
        const std::string number = RemoveCharacters(text, " \thH");
        int nBank = 0;
        if (GetBankSelectMode() == kMidiBankNormal) {
            int nHigh = 0;
            int nLow = 0;
            if (ScanListNumbers(number.c_str(), '/', bHex, nHigh, nLow) != 2) {
                error = "Expecting bank selection values for controller 0 and controller 32, "
                        "separated by a slash (/)";
                return false;
            }
            if (nHigh < 0 || nHigh > 127 || nLow < 0 || nLow > 127) {
                error = "The bank selection controller #0 and controller #32 values must be "
                        "between 0 and 127.";
                return false;
            }
            // Each part fits in 7 bits, so the bank runs from 0 to 127 * 128 + 127 = 16383. Typing
            // 2/44 gives 2 * 128 + 44 = 300.
            nBank = nHigh * 128 + nLow;
        } else {
            if (!ScanListNumber(number.c_str(), bHex, nBank)) {
                error = "Expecting bank number.";
                return false;
            }
            if (nBank < 0 || nBank > 16383) {
                error = "The bank number must be between 0 and 16383, or perhaps less than 16383, "
                        "depending on the MIDI device.";
                return false;
            }
        }
        // SetBankProgram sets both numbers at once, so the current program is passed along to keep
        // it. The edit of column 8 passes the current bank for the same reason.
        return command("Set MIDI Bank Change", [&] { SetBankProgram(pUndo, nBank, m_nProgram); });
    }
    if (nColumn == 6 && m_nKind == kKeySwitch) {
        int nKey = GetKey();
        if (!ParsePitchInput(nKey, GetKey(), bHex ? 1 : 0, text, error) || nKey > 127) {
            // A key switch is a MIDI note: its key is 7 bits.
            if (error.empty() || nKey > 127) {
                error = "The pitch must be between 1 and 127.";
            }
            return false;
        }
        return command("Set Key Switch", [&] { SetKeySwitch(pUndo, nKey); });
    }
    if (nColumn == 6 && m_nKind == kChannelSwitch) {
        int nChannel = 0;
        if (!ScanListNumber(text, bHex, nChannel) || nChannel < 1 || nChannel > 16) {
            error = "Expecting channel number 1 to 16.";
            return false;
        }
        // The typed channel 1 to 16 is stored as 0 to 15, the form that AddChannelSwitch and
        // SetChannelOverride are given later.
        return command("Set Channel Switch", [&] { SetChannelSwitch(pUndo, nChannel - 1); });
    }
    if (nColumn == 8 && m_nKind == kBankProgram) {
        const std::string number = RemoveCharacters(text, " \thH");
        int nProgram = 0;
        if (!ScanListNumber(number.c_str(), bHex, nProgram)) {
            error = "Expecting bank and program number, separated by slash (/).";
            return false;
        }
        // The column shows programs 1 to 128; anything else is no MIDI program.
        if (nProgram < 1 || nProgram > 128) {
            error = "The program number must be between 1 and 128.";
            return false;
        }
        return command("Set MIDI Program", [&] { SetBankProgram(pUndo, m_nValue, nProgram - 1); });
    }
    return CEvent::SetFromListText(pSong, pUndo, nColumn, nDisplayMode, nCallerWord, text, error);
}

CNotation* CEventInstrumentSoundChange::GetNotationObject() const {
    return m_pEngrave != nullptr ? m_pEngrave->GetNotationObject() : nullptr;
}

// Cuts the link on both sides as Delete does, but leaves the engraving and the event in existence.
void CEventInstrumentSoundChange::DetachEngravings(CUndoManager* pUndo) {
    if (m_pEngrave == nullptr) {
        return;
    }
    CEngraveInstrumentSoundChange* pEngrave = m_pEngrave;
    SetEngraving(pUndo, nullptr);
    pEngrave->SetEvent(pUndo, nullptr);
}

bool CEventInstrumentSoundChange::IsChasedOnPlay(CPlaybackQueue*) const {
    return true;
}

void CEventInstrumentSoundChange::AddToPlaybackQueue(CTrack* pTrack, int nTickOffset,
                                                     CPlaybackQueue* pContext, int nChannel) {
    if (pTrack == nullptr) {
        return;
    }
    // The offset comes from the event's own track and engraving, while nTickOffset is the caller's
    // shift. With a stored time of 960, a playback offset of -11 and a shift of 1920, t is 2869.
    const int t = m_nTime + nTickOffset + GetPlaybackOffset();
    if (m_nKind == kKeySwitch) {
        pContext->AddNotePair(pTrack, t, GetKey());
        return;
    }
    if (m_nKind == kChannelSwitch) {
        pContext->AddChannelSwitch(pTrack, t, m_nValue);
        return;
    }
    if (m_nKind != kBankProgram) {
        return;
    }
    const int nController = 0xB0 | (nChannel & 15);
    const int nProgramChange = 0xC0 | (nChannel & 15);
    // The bank select and program messages share the tick t, so the order of the calls matters: in
    // MIDI a bank select takes effect with the program change that follows it.
    auto send = [&](DWORD dwMessage) { pContext->AddMidiEvent(pTrack, t, this, dwMessage, 3); };
    if (const CMidiDevice* pDevice = pTrack->GetDevice()) {
        switch (GetMidiRuntimeHooks().GetBankSelectMode(pDevice)) {
        case kMidiBankNormal:
            // Both controllers whenever the bank is not 0, as the MIDI file writer does,
            // so that banks 1 to 127 (controller 0 = 0) reach the device.
            send(PackMidiMessage(nController, 0, (m_nValue >> 7) & 127));
            if (m_nValue != 0) {
                send(PackMidiMessage(nController, 32, m_nValue & 127));
            }
            break;
        case kMidiBankController0:
            // A single controller carries only 7 bits, so just the low part of the bank is sent:
            // bank 300 goes out as 44.
            send(PackMidiMessage(nController, 0, m_nValue & 127));
            break;
        case kMidiBankController32:
            send(PackMidiMessage(nController, 32, m_nValue & 127));
            break;
        case kMidiBankProgram:
            // Here the bank is itself chosen by a program change, in the range 100 to 127. A bank
            // outside it, such as 5, is sent as 100. The event's real program follows as a second
            // program change.
            send(PackMidiMessage(nProgramChange,
                                 m_nValue >= 100 && m_nValue <= 127 ? m_nValue : 100, 0));
            break;
        default:
            break;
        }
    }
    // Sent in every bank mode, and also when the track has no device, in which case no bank select
    // precedes it.
    send(PackMidiMessage(nProgramChange, m_nProgram, 0));
}

void CEventInstrumentSoundChange::WriteMidi(CMidiFile* pFile, int nChannel) const {
    CTrack* pTrack = GetTrack();
    const CMidiDevice* pDevice = pTrack != nullptr ? pTrack->GetDevice() : nullptr;
    if (pDevice == nullptr) {
        return;
    }
    // The channel is chosen in three steps: the override left by an earlier event, then the
    // track's own channel, then the caller's channel when the track has none.
    int nWriteChannel = pTrack->GetChannelOverride();
    if (nWriteChannel < 0) {
        nWriteChannel = pTrack->GetChannel();
    }
    if (nWriteChannel == kNoChannel) {
        nWriteChannel = nChannel;
    }
    CTrackPlayState& state = pTrack->GetPlayState();
    switch (m_nKind) {
    case kBankProgram:
        // The last bank sent is passed in for comparison, so it must be updated only after this
        // call. GetTime is used so that the file places the change where playback does.
        pFile->WriteProgramChange(GetTime(), nWriteChannel,
                                  GetMidiRuntimeHooks().GetBankSelectMode(pDevice),
                                  state.nLastBankSent, m_nValue, m_nProgram);
        state.nLastBankSent = m_nValue & 0xFFFF;
        state.nLastProgramSent = m_nProgram;
        // Keeps the chosen channel for the sound changes written after this one, until a channel
        // switch replaces it.
        pTrack->SetChannelOverride(nWriteChannel);
        break;
    case kKeySwitch:
        // No note is written here; the key is only left in the track's play state.
        state.nKeySwitch = GetKey();
        break;
    case kChannelSwitch:
        // Nothing goes into the file at this point. A switch to stored channel 9 makes the next
        // bank and program change of this track go out on channel 9.
        pTrack->SetChannelOverride(m_nValue);
        break;
    default:
        break;
    }
}

bool CEventInstrumentSoundChange::IsShownByFilter(const CEventListFilter& filter) const {
    return filter.Get(CEventListFilter::kProgram);
}

// Only the kind changes, and the value is then read in the new sense: key 60 turned into a bank
// and program change means bank 60. The three setters below set kind and value together.
void CEventInstrumentSoundChange::SetKind(CUndoManager* pUndo, int nKind) {
    SaveUndoState(pUndo);
    m_nKind = nKind;
}

void CEventInstrumentSoundChange::SetBankProgram(CUndoManager* pUndo, int nBank, int nProgram) {
    SaveUndoState(pUndo);
    m_nKind = kBankProgram;
    m_nValue = nBank;
    m_nProgram = static_cast<BYTE>(nProgram);
}

void CEventInstrumentSoundChange::SetKeySwitch(CUndoManager* pUndo, int nKey) {
    SaveUndoState(pUndo);
    m_nKind = kKeySwitch;
    // The mask matches GetKey and the single byte in the archive. The program is left alone, so it
    // is still there if the kind is later set back.
    m_nValue = nKey & 0xFF;
}

void CEventInstrumentSoundChange::SetChannelSwitch(CUndoManager* pUndo, int nChannel) {
    SaveUndoState(pUndo);
    m_nKind = kChannelSwitch;
    m_nValue = nChannel;
}

void CEventInstrumentSoundChange::SetName(CUndoManager* pUndo, const std::string& name) {
    SaveUndoState(pUndo);
    m_strName = name;
}

// Sets only this side of the link; the engraving's pointer to the event is set through its
// SetEvent. The pointer is an undoable field, so the state is saved here as for the other values.
void CEventInstrumentSoundChange::SetEngraving(CUndoManager* pUndo,
                                               CEngraveInstrumentSoundChange* pEngrave) {
    SaveUndoState(pUndo);
    m_pEngrave = pEngrave;
}

IMPLEMENT_UNDO_STATE(CEventInstrumentSoundChange, CEvent, CEventInstrumentSoundChangeUndoSnapshot)

} // namespace QV
