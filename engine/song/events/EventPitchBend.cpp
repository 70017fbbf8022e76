/*
 * Holds a pitch bend as two 7-bit halves and converts between them, the signed value and the texts
 * of the event list. SetFromListText parses and range-checks an edit, then hands the halves to
 * SetBytes, which SetValue and SetDefaultValue also use and which saves the undo state first.
 * Playback and MIDI file output send the halves as stored. The sensitivity matters only for
 * showing and reading list texts; it does not alter a stored bend.
 */
#include "engine/song/events/EventPitchBend.h"

#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/EventListFilter.h"
#include "engine/song/events/EventFormat.h"
#include "engine/song/events/EventParameterNumber.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/events/Playqueue.h"
#include "engine/song/midifile/MidiFile.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <cstdint>

namespace QV {

namespace {

constexpr const char* kRangeNote =
    "The full pitch bend range normally is two semi-tones down\nto two semi-tones up; but the "
    "pitch bend range can be\nspecified in a preceding RPN Pitch Sensitivy event.";

} // namespace

IMPLEMENT_SERIAL(CEventPitchBend, CEventContinuous, 513 | VERSIONABLE_SCHEMA)

CEventPitchBend::CEventPitchBend(CUndoManager* pUndo, CEventStream* pStream, int nTime, int nLsb,
                                 int nMsb, bool bAppend)
    : CEventContinuous(pUndo, nTime), CEventPitchBendUndoState{.m_nMsb = static_cast<BYTE>(nMsb),
                                                               .m_nLsb = static_cast<BYTE>(nLsb)} {
    // The event is in the stream before the notice goes out, so a receiver can already find it
    // there. An event built without a stream sends no notice.
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventPitchBend::Serialize(CArchive& ar) {
    const UINT nSchema = ar.GetObjectSchema();
    CEventContinuous::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_nLsb;
        ar << m_nMsb;
        return;
    }
    ar >> m_nLsb;
    ar >> m_nMsb;
    // The extra byte of older records has to be consumed although its value is dropped; otherwise
    // the next read from the archive would start one byte early.
    if (nSchema < 440) {
        BYTE skipped = 0;
        ar >> skipped;
    }
}

bool CEventPitchBend::IsSameAs(const CEvent* pOther) const {
    if (!pOther->IsExactly(GetRuntimeClass())) {
        return false;
    }
    const auto* p = static_cast<const CEventPitchBend*>(pOther);
    return p->m_nMsb == m_nMsb && p->m_nLsb == m_nLsb;
}

CEvent* CEventPitchBend::Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const {
    // The constructor takes the LSB before the MSB, the reverse of SetBytes; swapping them would
    // still compile.
    return new CEventPitchBend(pUndo, pStream, m_nTime + nTickOffset, m_nLsb, m_nMsb, true);
}

void CEventPitchBend::SetDefaultValue(CUndoManager* pUndo) {
    SetBytes(pUndo, 64, 0);
}

bool CEventPitchBend::IsSameStateAs(const CEvent* pOther) const {
    return pOther->IsKindOf(RUNTIME_CLASS(CEventPitchBend));
}

// The result is never 0, because a missing link and a linked value of 0 both give 200. GetListText
// and SetFromListText divide by it and depend on this.
int CEventPitchBend::GetSensitivity() const {
    const int nCents = m_pSensitivity != nullptr ? m_pSensitivity->GetSensitivityCents() : 0;
    return nCents != 0 ? nCents : 200;
}

bool CEventPitchBend::GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                                  int nCallerWord2, std::string& text,
                                  COLORREF* pBackground) const {
    const bool bHex = nDisplayMode == 1;
    const int nValue = GetValue();
    const int s = GetSensitivity();
    switch (nColumn) {
    case 4:
        text = "Pitch Bend";
        return true;
    case 5:
        text = bHex ? "(0 to 3FFFh)" : nDisplayMode == 2 ? "semitones, cents " : "(-8192 to 8191)";
        return true;
    case 6:
        if (bHex) {
            // The offset makes the hexadecimal text unsigned: -8192 shows as 0h, the centre as
            // 2000h and 8191 as 3FFFh.
            text = FormatText("%Xh", AsHex(nValue + 8192));
        } else if (nDisplayMode == 2) {
            // Half a cent in bend units, signed like the value, makes the truncating division
            // below round to the nearest cent. With a range of 200, one cent typed in the list is
            // stored as 40; (40 + 20) * 200 / 8192 gives 1 again, where 40 alone would give 0.
            const std::int64_t nHalfStep = nValue > 0 ? 4096 / s : -4096 / s;
            const int t = static_cast<int>((nValue + nHalfStep) * s / 8192);
            // Both parts carry the sign of the total, so -150 cents is shown as "-1,-50".
            text = FormatText("%i,%i", t / 100, t % 100);
        } else {
            text = FormatText("%i", nValue);
        }
        return true;
    case 7:
        text = "Sensitivity (semitones,cents)";
        return true;
    case 8:
        text = bHex ? FormatText("%Xh,%Xh", AsHex(s / 100), AsHex(s % 100))
                    : FormatText("%i,%i", s / 100, s % 100);
        return true;
    case 9:
        text = "Sensitivity location ";
        return true;
    case 10: {
        if (m_pSensitivity == nullptr) {
            text = "default";
            return true;
        }
        const CTrack* pTrack = GetTrack();
        const CConductor* pConductor = pTrack != nullptr ? pTrack->GetConductor() : nullptr;
        // A linked event's position can only be shown as measures through the track's conductor,
        // so without one the column has no text.
        if (pConductor == nullptr) {
            return false;
        }
        CLocation location;
        pConductor->TicksToLocation(m_pSensitivity->GetTime(), location);
        pConductor->FormatLocation(text, location, "%i / %i / %i");
        return true;
    }
    default:
        return CEventContinuous::GetListText(nColumn, bHighlight, nDisplayMode, nCallerWord1,
                                             nCallerWord2, text, pBackground);
    }
}

bool CEventPitchBend::SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn,
                                      int nDisplayMode, int nCallerWord, const char* text,
                                      std::string& error) {
    if (nColumn != 6) {
        return CEvent::SetFromListText(pSong, pUndo, nColumn, nDisplayMode, nCallerWord, text,
                                       error);
    }
    int nMsb = 0;
    int nLsb = 0;
    if (nDisplayMode == 2) {
        int nSemitones = 0;
        int nCents = 0;
        if (ScanListNumbers(text, ',', false, nSemitones, nCents) != 2) {
            error = "Expecting pitch bend as semitones and cents (1/100th of semitone), separated "
                    "by a comma.";
            return false;
        }
        // The two numbers are added with their own signs, so -1 and -50 make -150 cents. The bend
        // is then offset to 0 to 16383: one semitone over a range of 200 gives 100 * 8192 / 200 +
        // 8192 = 12288, stored as MSB 96 and LSB 0.
        const std::int64_t nRaw =
            (std::int64_t{nCents} + std::int64_t{nSemitones} * 100) * 8192 / GetSensitivity() +
            8192;
        if (nRaw < 0 || nRaw > 16383) {
            error = "Pitch bend value is out of range.";
            return false;
        }
        nMsb = static_cast<int>(nRaw / 128);
        nLsb = static_cast<int>(nRaw % 128);
    } else {
        // A typed value is stored like one chosen in the musical mode.
        const bool bHex = nDisplayMode == 1;
        int nRead = 0;
        const bool bRead = ScanListNumber(text, bHex, nRead);
        // Hexadecimal input is offset by 8192, so it is brought back to the signed value here and
        // both modes share the code below.
        const int nValue = bHex ? nRead - 8192 : nRead;
        if (!bRead || (bHex && (nRead < 0 || nRead > 0x3FFF)) || nValue < -8192 || nValue > 8191) {
            error = std::string(bHex ? "Expecting pitch bend value 0 to 3FFFh.\n\n"
                                     : "Expecting pitch bend value -8192 to 8191.\n\n") +
                    kRangeNote;
            return false;
        }
        // Since 8192 is a multiple of 128, the low 7 bits are the same with or without the offset.
        // For -1 the MSB is 8191 >> 7 = 63 and the LSB is 127, which GetValue turns back into -64
        // * 1 + 127 - 64 + 0 - 0 = -1 after removing the centre of 64 from the MSB.
        nMsb = (nValue + 8192) >> 7;
        nLsb = nValue & 127;
    }
    // The text is checked before the song, so bad input still sets its error message; a missing
    // song returns false without one.
    if (pSong == nullptr) {
        return false;
    }
    pSong->BeginTransaction("Set Pitch Bend", 0);
    SetBytes(pUndo, nMsb, nLsb);
    pSong->EndTransaction(0, TRUE);
    return true;
}

void CEventPitchBend::AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                                         int nChannel) {
    // The status byte is E0h with the channel in its low four bits, and MIDI sends the LSB of a
    // bend before the MSB.
    pContext->AddMidiEvent(pTrack, m_nTime + nTickOffset, this,
                           PackMidiMessage(0xE0 | (nChannel & 15), m_nLsb, m_nMsb), 3);
}

void CEventPitchBend::WriteMidi(CMidiFile* pFile, int nChannel) const {
    pFile->WritePitchBend(m_nTime, nChannel, m_nLsb, m_nMsb);
}

bool CEventPitchBend::IsShownByFilter(const CEventListFilter& filter) const {
    return filter.Get(CEventListFilter::kPitchBend);
}

void CEventPitchBend::GetTypeText(std::string& text) const {
    text = "Pitch Bend";
}

// Out-of-range values are clamped here instead of being refused, unlike in SetFromListText and
// ValidateContinuousEventValue. A value of 9000 becomes 8191, stored as 127 and 127.
void CEventPitchBend::SetValue(CUndoManager* pUndo, int nValue) {
    const int v = std::clamp(nValue, -8192, 8191);
    SetBytes(pUndo, (v + 8192) >> 7, v & 127);
}

bool CEventPitchBend::ValidateContinuousEventValue(int nValue, std::string& error) const {
    if (nValue < -8192 || nValue > 8191) {
        error = "Pitch bend value is out of range.";
        return false;
    }
    return true;
}

int CEventPitchBend::GetValue() const {
    // The halves 0 and 0 give -8192, and 127 and 127 give 63 * 128 + 127 = 8191.
    return (m_nMsb - 64) * 128 + m_nLsb;
}

// Both halves must already be 0 to 127, as nothing is checked here. The undo state is saved first
// so that it holds the old bytes.
void CEventPitchBend::SetBytes(CUndoManager* pUndo, int nMsb, int nLsb) {
    SaveUndoState(pUndo);
    m_nMsb = static_cast<BYTE>(nMsb);
    m_nLsb = static_cast<BYTE>(nLsb);
}

IMPLEMENT_UNDO_STATE(CEventPitchBend, CEventContinuous, CEventPitchBendUndoSnapshot)

} // namespace QV
