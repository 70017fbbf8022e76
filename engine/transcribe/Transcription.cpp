#include "engine/transcribe/Transcription.h"

#include "engine/engrave/EnSnd.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/engrave/Entextc.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EVNTKYSG.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/EventChordName.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/Evntlyrc.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/midifile/Import.h"
#include "engine/song/midifile/RecordEventInserter.h"
#include "engine/song/midifile/TMPOCNTX.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"
#include "engine/song/runtime/MidiHooks.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/tracks/TrackEdit.h"
#include "engine/transcribe/METROLES.h"
#include "engine/transcribe/NoteClusters.h"
#include "engine/transcribe/TranscribeClefs.h"
#include "engine/transcribe/TranscribeKeys.h"
#include "engine/transcribe/TranscriptionOptions.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace QV {

namespace {

constexpr int kTranscriptionAbortedError = 10777;
constexpr const char* kTranscriptionAbortedText = "Transcription aborted at user request";
constexpr int kReTranscriptionAbortedError = 10780;
constexpr const char* kReTranscriptionAbortedText = "Re-Transcription aborted at user request";
// The shortest kept rest that keeps every rest.
const int kKeepAllRests = CTranscriptionOptions::GetKeepAllRestsValue();
// How far a lyric on a slice without notes may move to a note.
constexpr int kLyricAttachTicks = 120;
// The source-to-copy map of a re-transcribed range starts with room for this many events.
constexpr size_t kReTranscribeMapSize = 1369;

// The switches of the options that the pipeline reads.
struct CTranscriptionSwitches {
    bool bSplitVoices;
    bool bGraceNotes;
    bool bTrills;
    bool bTremolos;
    bool bRemoveOverlapping;
    int nMinRestNotRemoved;
};

CTranscriptionSwitches GetTranscriptionSwitches(const CTranscriptionOptions& options) {
    return {options.m_bSplitVoices != 0,
            options.m_bTranscribeGraceNotes != 0,
            options.m_bTranscribeTrills != 0,
            options.m_bTranscribeTremolos != 0,
            options.m_bRemoveOverlappingNotes != 0,
            options.m_nShortestRestKept};
}

// Every ornament of the range becomes the plain notes it stands for.
void ConvertOrnamentsToNormalNotes(CUndoManager* pUndo, CTrack* pTrack, const CLocation& from,
                                   const CLocation& to) {
    std::vector<CEngraveOrnament*> pieces;
    pTrack->FindOverlappingOrnament(from, to, TRUE, nullptr, &pieces);
    // Converting one ornament may take its other pieces with it: each round looks afresh.
    for (size_t nLeft = pieces.size(); nLeft > 0 && !pieces.empty(); --nLeft) {
        pieces.front()->ConvertToNormalNotes(pUndo);
        pieces.clear();
        pTrack->FindOverlappingOrnament(from, to, TRUE, nullptr, &pieces);
    }
}

bool IsTranscribable(const CTrack* pTrack) {
    return !pTrack->IsConductor() && !pTrack->IsTranscribed() && !pTrack->IsPlayOnly();
}

bool NothingToTranscribe(CTrackList* pTrackList) {
    POSITION pos = nullptr;
    for (CTrack* p = pTrackList->GetFirstTrack(pos); p != nullptr;
         p = pTrackList->GetNextTrack(pos)) {
        if (!p->IsConductor() && !p->IsPlayOnly()) {
            return false;
        }
    }
    return true;
}

// The key-signature events of the conductor's stream.
std::vector<CEventKeySig*> KeyEvents(CConductor* pConductor) {
    std::vector<CEventKeySig*> keys;
    for (CEvent* p = pConductor->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsKindOf(RUNTIME_CLASS(CEventKeySig))) {
            keys.push_back(static_cast<CEventKeySig*>(p));
        }
    }
    return keys;
}

void PlaceKeys(CUndoManager* pUndo, CTrackList* pTrackList, CConductor* pConductor, int nKeyCount,
               int nKeyKind, bool bKeyFlag) {
    bool bDetect = nKeyCount < 0;
    if (pConductor->m_bKeySignatureFromFile != 0) {
        const std::vector<CEventKeySig*> keys = KeyEvents(pConductor);
        // One key of no accidentals alone stands for a key the file does not know.
        if (keys.size() == 1 && keys.front()->GetKey().m_nAccidentals == 0) {
            keys.front()->Delete(pUndo);
            bDetect = true;
        } else {
            ApplyKeySignatureEvents(pTrackList);
            return;
        }
    }
    if (bDetect) {
        DetectKeySignature(pUndo, pTrackList, nullptr, bKeyFlag);
        return;
    }
    const int nKind = nKeyCount == 0 ? ACC_NONE : nKeyKind;
    POSITION pos = nullptr;
    for (CTrack* p = pTrackList->GetFirstTrack(pos); p != nullptr;
         p = pTrackList->GetNextTrack(pos)) {
        for (int i = 0; i < p->GetMeasureCount(); ++i) {
            if (CTrackMeasure* pMeasure = p->GetMeasure(i, nullptr, false)) {
                pMeasure->SetKey(pUndo, nKeyCount, nKind, true);
            }
        }
    }
}

// The work notes hold a note's times only while a transcription runs (each one stamps
// them afresh): kept on, they would cost every note of a large song a block of its own.
void DeleteWorkNotes(CTrack* pTrack) {
    for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOn()) {
            static_cast<CEventNoteOn*>(p)->DeleteWorkNote();
        }
    }
}

} // namespace

bool TranscribeTrack(CTranscriptionOptions* pOptions, CTranscriptionAbort pAbort, CTrack* pTrack) {
    if (pAbort != nullptr && pAbort()) {
        return false;
    }
    CConductor* pConductor = pTrack->GetConductor();
    CSong* pSong = pTrack->GetSong();
    if (pConductor == nullptr || pTrack->IsConductor()) {
        return true;
    }
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    CTranscriptionOptions defaults;
    if (pOptions == nullptr) {
        pOptions = &defaults;
    }
    const CTranscriptionSwitches options = GetTranscriptionSwitches(*pOptions);

    // Steps 1 to 3: the onsets, their rhythm, the notes, the tuplet zones and durations.
    {
        CNoteClusterArray clusters(pConductor);
        clusters.FillFromTrack(pTrack, true);
        clusters.SetWrittenOnsets(pOptions->m_bWrittenOnsets != 0);
        clusters.BuildClusters();
        clusters.AssignClusterTicks();
        if (clusters.GetSize() > 0) {
            clusters.QuantizeRhythm(pOptions, pConductor);
            clusters.PlaceNotes(pUndo, pTrack);
            clusters.MakeTupletZones(pUndo, pTrack);
            clusters.TranscribeDurations(pUndo, pTrack);
            for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
                if (CTrackMeasure* pMeasure = pTrack->GetMeasure(i, pUndo, false)) {
                    pMeasure->RemoveEmptyNotes(pUndo);
                    pMeasure->ContinueNotesFromPreviousMeasure(pUndo);
                    CutSamePitchOverlaps(pMeasure, pUndo);
                }
            }
        }
    }

    // Step 4: clefs.
    ChooseClefs(pUndo, pTrack);

    // Step 5: voices and tuplets, measure by measure.
    for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
        CTrackMeasure* pMeasure = pTrack->GetMeasure(i, pUndo, false);
        if (pMeasure == nullptr) {
            continue;
        }
        pMeasure->SplitSustainedNotesInRange(pUndo, true, g_tvZero, g_tvNoLimit);
        if (options.bSplitVoices) {
            SplitMeasureVoices(pMeasure, pUndo);
        }
        pMeasure->EnsureZoneSlices(pUndo, true, g_tvZero, g_tvNoLimit);
        pMeasure->DeleteVoiceEngravingsInRange(pUndo, g_tvZero, g_tvNoLimit);
        pMeasure->ValidateTuplets(pUndo, false);
        pMeasure->RetimeZoneNotes(pUndo);
        pMeasure->RebuildVoiceEndMarks(pUndo, g_tvZero, g_tvNoLimit);
        pMeasure->SetModified();
    }

    // Steps 6 to 13: the flag, lyrics, sound changes, rests, ornaments and grace notes.
    pTrack->SetTranscribed(true);
    TranscribeLyricEvents(pTrack);
    EngraveInstrumentSoundChanges(pTrack, pUndo);
    pTrack->AttachLyricsToNearbyNotes(pUndo, kLyricAttachTicks, kLyricAttachTicks);
    const CLocation start;
    CLocation end;
    pTrack->GetEndLocation(end);
    const bool bShortRests = options.nMinRestNotRemoved < kKeepAllRests;
    if (options.bRemoveOverlapping || bShortRests) {
        pTrack->RemoveRestsInRange(pUndo, start, end, 3, bShortRests, options.bRemoveOverlapping,
                                   options.nMinRestNotRemoved);
    }
    ConvertOrnamentsToNormalNotes(pUndo, pTrack, start, end);
    if (options.bGraceNotes) {
        TranscribeGraceNotes(pTrack, pUndo, start, end);
    }
    if (options.bTrills || options.bTremolos) {
        pTrack->DetectTrillsAndTremolos(pUndo, start, end, options.bTrills, options.bTremolos);
    }
    DeleteWorkNotes(pTrack);
    return true;
}

int TranscribeSong(CTranscriptionOptions* pOptions, CTranscriptionAbort pAbort,
                   bool bUseConductorFromFile, bool bTimesStamped, CTrackList* pTrackList,
                   int nKeyCount, int nKeyKind, bool bKeyFlag) {
    try {
        if (NothingToTranscribe(pTrackList)) {
            return 1;
        }
        CConductor* pConductor = pTrackList->GetConductor();
        QV_ASSERT(pConductor != nullptr);
        CSong* pSong = pTrackList->GetSong();
        // The song-level steps record with the song's manager too, so that undo of the
        // command around the transcription gives the song back exactly.
        CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
        if (!bUseConductorFromFile) {
            if (!bTimesStamped) {
                StampEventTimesInMilliseconds(pTrackList);
            }
            TranscribeFreeTempo(pTrackList);
        }
        // With the conductor from the file the onsets are a written score's.
        CTranscriptionOptions options;
        if (pOptions != nullptr) {
            options = *pOptions;
        }
        if (bUseConductorFromFile) {
            options.m_bWrittenOnsets = 1;
        }
        POSITION pos = nullptr;
        for (CTrack* p = pTrackList->GetFirstTrack(pos); p != nullptr;
             p = pTrackList->GetNextTrack(pos)) {
            if (IsTranscribable(p) && !TranscribeTrack(&options, pAbort, p)) {
                ThrowNotationError(kTranscriptionAbortedError, kTranscriptionAbortedText);
            }
        }
        TranscribeChordNameEvents(pConductor);
        const int nMeasures = pConductor->GetMeasureCount();
        pos = nullptr;
        for (CTrack* p = pTrackList->GetFirstTrack(pos); p != nullptr;
             p = pTrackList->GetNextTrack(pos)) {
            if (nMeasures > 0) {
                p->GetMeasure(nMeasures - 1, pUndo, true);
            }
        }
        PlaceKeys(pUndo, pTrackList, pConductor, nKeyCount, nKeyKind, bKeyFlag);
        pConductor->InvalidateAllMeasureLayouts(pUndo);
        return 1;
    } catch (const CNotationException&) {
        return 0;
    }
}

void StampEventTimesInMilliseconds(CTrackList* pTrackList) {
    CConductor* pConductor = pTrackList->GetConductor();
    CSong* pSong = pTrackList->GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    CTempoContext context(pConductor);
    POSITION pos = nullptr;
    for (CTrack* p = pTrackList->GetFirstTrack(pos); p != nullptr;
         p = pTrackList->GetNextTrack(pos)) {
        if (p->IsConductor()) {
            continue;
        }
        context.AdvanceToTick();
        // The stream keeps its order: the times grow with the ticks.
        for (CEvent* e = p->GetEventStream()->GetFirst(); e != nullptr; e = e->GetNext()) {
            e->SetTime(pUndo, std::max(0, context.TicksToMilliseconds(e->GetTime())), false);
        }
    }
    pConductor->DeleteTempoEvents(pUndo);
}

void AddOpeningTempoMark(CConductor* pConductor) {
    if (pConductor->GetMeasureCount() < 1) {
        return;
    }
    int nStart = 0;
    int nEnd = 0;
    const int nTempo = pConductor->FindTempoEvent(0, false, nStart, nEnd);
    METER meter;
    pConductor->GetMeter(meter, 0);
    std::string text;
    meter.GetTempoBeatUnit(nTempo, text);
    CEngraveTempo* pMark = pConductor->GetOrCreateEngraveTempo(0, TIMEVALUE(0), nullptr, true);
    if (pMark != nullptr && pMark->GetText().empty()) {
        pMark->SetText(nullptr, text);
    }
}

void AddTempoChangeMarks(CConductor* pConductor, int nEndTick) {
    if (pConductor->GetMeasureCount() < 1 || pConductor->GetEventStream() == nullptr) {
        return;
    }
    constexpr int kMarkGridTicks = 120;
    constexpr int kFoldTicks = 480;
    int nStart = 0;
    int nEnd = 0;
    std::string last;
    {
        METER meter;
        pConductor->GetMeter(meter, 0);
        meter.GetTempoBeatUnit(pConductor->FindTempoEvent(0, false, nStart, nEnd), last);
    }
    CEngraveTempo* pLastMark = nullptr;
    int nLastMarkTick = 0;
    for (const CEvent* p = pConductor->GetEventStream()->GetFirst(); p != nullptr;
         p = p->GetNext()) {
        if (!p->IsTempo() || p->GetTime() <= 0 || p->GetTime() >= nEndTick) {
            continue;
        }
        CLocation at;
        pConductor->TicksToLocation(p->GetTime(), at);
        if (at.m_nMeasure < 0) {
            continue;
        }
        METER meter;
        pConductor->GetMeter(meter, at.m_nMeasure);
        std::string text;
        meter.GetTempoBeatUnit(static_cast<const CEventTempo*>(p)->GetMicroseconds(), text);
        if (text == last) {
            continue;
        }
        last = text;
        if (pLastMark != nullptr && p->GetTime() - nLastMarkTick < kFoldTicks) {
            pLastMark->SetText(nullptr, text);
            continue;
        }
        const int nOffset = at.m_offset.GetTicks() / kMarkGridTicks * kMarkGridTicks;
        CEngraveTempo* pMark =
            pConductor->GetOrCreateEngraveTempo(at.m_nMeasure, TIMEVALUE(nOffset), nullptr, true);
        if (pMark == nullptr) {
            continue;
        }
        if (pMark->GetText().empty()) {
            pMark->SetText(nullptr, text);
            pLastMark = pMark;
            nLastMarkTick = p->GetTime();
        }
    }
}

int ImportMidiFile(CFile* pFile, bool bImportMeters, CSong* pSong, CMidiDeviceConfig* pConfig,
                   int* pKaraoke, const CRangeEditOptions* pCleanup) {
    try {
        CTrackList* pTrackList = pSong->GetTrackList();
        pTrackList->RemoveAllTracks(nullptr, true);
        CPendingNotes pending;
        ClearPendingNotes(&pending);
        BOOL bKaraoke = FALSE;
        {
            CImportMidiFile reader(pFile, pTrackList, &pending, bImportMeters,
                                   pKaraoke != nullptr && *pKaraoke != 0);
            reader.ReadHeader();
            while (reader.ReadTrack() != 0) {
            }
            reader.Finish();
            bKaraoke = reader.IsKaraoke();
        }
        // The reader makes measures up to the last note, but no more than a score numbers
        // (measure indices are stored in 16 bits). A note that starts after the last of
        // them could never be placed in a measure: the file has an event too late for a
        // song.
        constexpr int kMostMeasures = 32767;
        const CConductor* pConductor = pTrackList->GetConductor();
        const int nEndTick =
            pConductor->GetMeasureCount() >= kMostMeasures ? pConductor->GetEndTick() : INT_MAX;
        POSITION pos = nullptr;
        for (CTrack* p = pTrackList->GetFirstTrack(pos); p != nullptr && nEndTick < INT_MAX;
             p = pTrackList->GetNextTrack(pos)) {
            for (const CEvent* e = p->GetEventStream()->GetLast();
                 e != nullptr && e->GetTime() >= nEndTick; e = e->GetPrev()) {
                if (e->IsNoteOn()) {
                    ThrowNotationError(kMidiErrTimeTooLate,
                                       CMidiFile::GetErrorText(kMidiErrTimeTooLate));
                }
            }
        }
        if (pKaraoke != nullptr) {
            *pKaraoke = bKaraoke ? 1 : 0;
        }
        for (CTrack* p = pTrackList->GetFirstTrack(pos); p != nullptr;
             p = pTrackList->GetNextTrack(pos)) {
            if (p->IsConductor()) {
                continue;
            }
            CEventInstrumentSoundChange* pFirst = nullptr;
            p->GetEventStream()->ConvertProgramChangesToSoundChanges(nullptr, pFirst);
            if (pConfig != nullptr) {
                p->AssignDevice(pConfig, false);
                if (pFirst != nullptr &&
                    pFirst->GetKind() == CEventInstrumentSoundChange::kBankProgram) {
                    p->SetProgram(nullptr, GetMidiRuntimeHooks().GetDefaultOutputDevice(pConfig),
                                  pFirst->GetBank(), pFirst->GetProgram(), false);
                }
            }
            p->ResetDrumOptions(nullptr);
            if (pCleanup != nullptr) {
                p->GetEventStream()->ApplyNoteCleanup(nullptr, pCleanup, true, 0, 0);
            }
            // The times the reader gave the notes are read by nobody: the transcription
            // stamps its own.
            DeleteWorkNotes(p);
        }
        CConductor* pSongConductor = pTrackList->GetConductor();
        const bool bFileTempo = pSongConductor->GetEventStream()->FindFirstEventOfClass(
                                    RUNTIME_CLASS(CEventTempo)) != nullptr;
        pSongConductor->EnsureInitialTempo(nullptr);
        if (bFileTempo) {
            AddOpeningTempoMark(pSongConductor);
            // Changes after the music's last event would only add empty measures.
            int nEndTick = 0;
            POSITION at = nullptr;
            for (CTrack* p = pTrackList->GetFirstTrack(at); p != nullptr;
                 p = pTrackList->GetNextTrack(at)) {
                const CEvent* pLast = p->IsConductor() || p->GetEventStream() == nullptr
                                          ? nullptr
                                          : p->GetEventStream()->GetLast();
                if (pLast != nullptr) {
                    nEndTick = std::max(nEndTick, pLast->GetTime());
                }
            }
            AddTempoChangeMarks(pSongConductor, nEndTick);
        }
        return 1;
    } catch (const CNotationException&) {
        return 0;
    } catch (...) {
        return 0;
    }
}

int ImportMidiFileToOpen(CFile* pFile, CSong* pSong, CMidiDeviceConfig* pConfig, int* pKaraoke) {
    constexpr int kCleanupShortestTicks = 1;
    constexpr int kCleanupLargestShare = 25;
    CRangeEditOptions cleanup;
    cleanup.bRemoveShortNotes = 1;
    cleanup.nShortestInRange = kCleanupShortestTicks;
    cleanup.nShortestInStream = kCleanupShortestTicks;
    cleanup.nLargestShare = kCleanupLargestShare;
    return ImportMidiFile(pFile, true, pSong, pConfig, pKaraoke, &cleanup);
}

namespace {

// The song's lyric engravings of the track (its lyric events are gone once it is
// transcribed).
bool HasLyricEngravings(CTrack* pTrack) {
    CLocation end;
    pTrack->GetConductor()->GetEndLocation(end);
    return pTrack->GetHighestLyricVerse(CLocation(0, 0), end) >= 0;
}

// How far a syllable may stand from the note it is sung on (the part wizard's reach).
constexpr int kWordsToNotesTicks = 60;

// The words of a karaoke file stand on a track of their own, without notes: they go to the
// track whose notes fit them best (the melody), each syllable onto the note it is sung on
// within a sixteenth, and leave the words' track. Words that fit no track's notes stay.
void PutWordsUnderTheirNotes(CSong* pSong) {
    CTrackList* pTracks = pSong->GetTrackList();
    CLocation end;
    pSong->GetConductor()->GetEndLocation(end);
    POSITION pos = nullptr;
    for (CTrack* pWords = pTracks->GetFirstTrack(pos); pWords != nullptr;
         pWords = pTracks->GetNextTrack(pos)) {
        if (pWords->IsConductor() || pWords->HasNoteEvents() || !HasLyricEngravings(pWords)) {
            continue;
        }
        CTrack* pMelody = pWords->FindTrackMatchingLyrics(kWordsToNotesTicks);
        if (pMelody == nullptr || pMelody == pWords || !pMelody->HasNoteEvents() ||
            !CopyLyricsBetweenTracks(pMelody, nullptr, pWords, 0, CLocation(0, 0), end)) {
            continue;
        }
        pMelody->AttachLyricsToNearbyNotes(nullptr, kWordsToNotesTicks, kWordsToNotesTicks);
        for (CTrackMeasureSlice* p = pWords->GetSliceAtOrAfter(CLocation(0, 0)); p != nullptr;
             p = pWords->GetNextSlice(p)) {
            if (CEngraveLyric* pLyric = p->GetOrCreateEngraveLyric(nullptr, false)) {
                pLyric->SetText(nullptr, "");
                pLyric->DeleteIfBlank(nullptr);
            }
        }
    }
}

// The current arrangement's staves of the tracks but the conductor that have neither notes
// nor lyrics are hidden.
void HideStavesWithoutNotesOrLyrics(CSong* pSong) {
    CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
    if (pArrangement == nullptr) {
        return;
    }
    POSITION pos = nullptr;
    for (CStaffDescription* pStaff = pArrangement->GetFirstStaff(pos); pStaff != nullptr;
         pStaff = pArrangement->GetNextStaff(pos)) {
        CTrack* pTrack = pStaff->GetTrack();
        if (pTrack != nullptr && !pTrack->IsConductor() && !pTrack->HasNoteEvents() &&
            !HasLyricEngravings(pTrack)) {
            pStaff->SetHidden(nullptr, true);
        }
    }
}

// The General MIDI piano programs (acoustic grand to clavinet).
constexpr int kLastPianoProgram = 7;

bool IsPianoStaff(const CStaffDescription* pStaff) {
    const CTrack* pTrack = pStaff != nullptr ? pStaff->GetTrack() : nullptr;
    return pTrack != nullptr && !pTrack->IsConductor() && !pStaff->IsHidden() &&
           !pTrack->IsDrum() && pTrack->GetProgram() >= 0 &&
           pTrack->GetProgram() <= kLastPianoProgram && pTrack->HasNoteEvents();
}

// A piano on two tracks (two shown staves one after the other with the same piano
// program) is one instrument: a brace joins its staves, as the hands of a split piano.
// A song that has brackets already keeps them.
void BracePianoStaves(CSong* pSong) {
    CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
    CConductor* pConductor = pSong->GetConductor();
    if (pArrangement == nullptr || pConductor == nullptr) {
        return;
    }
    auto* pFirst = static_cast<CConductorMeasure*>(pConductor->GetMeasure(0, nullptr, false));
    const CEngraveBracketList* pBrackets =
        pFirst != nullptr ? pFirst->GetEngraveBracketList(nullptr, false) : nullptr;
    if (pFirst == nullptr || (pBrackets != nullptr && pBrackets->GetFirst() != nullptr)) {
        return;
    }
    std::vector<CStaffDescription*> shown;
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        if (!p->IsHidden() && p->GetTrack() != nullptr && !p->GetTrack()->IsConductor()) {
            shown.push_back(p);
        }
    }
    for (size_t i = 0; i + 1 < shown.size(); ++i) {
        CStaffDescription* pUpper = shown[i];
        CStaffDescription* pLower = shown[i + 1];
        if (IsPianoStaff(pUpper) && IsPianoStaff(pLower) &&
            pUpper->GetTrack()->GetProgram() == pLower->GetTrack()->GetProgram()) {
            CEngraveBracketList::AddBracket(pConductor, nullptr, pUpper->GetTrack(),
                                            pLower->GetTrack(), 0);
            ++i;
        }
    }
}

} // namespace

int TranscribeOpenedMidiFile(CTranscriptionOptions* pOptions, CSong* pSong) {
    if (TranscribeSong(pOptions, nullptr, true, false, pSong->GetTrackList(), -1, 0, false) == 0) {
        return 0;
    }
    pSong->RewriteInitialVolumes(nullptr);
    // The transcription marks the measures it wrote as modified, for the check at the end
    // of a command; an open is no command and its song is taken as it is. Left marked, the
    // user's first command would check the whole song and be refused for measures it never
    // touched.
    POSITION pos = nullptr;
    CTrackList* pTracks = pSong->GetTrackList();
    for (CTrack* p = pTracks->GetFirstTrack(pos); p != nullptr; p = pTracks->GetNextTrack(pos)) {
        for (int m = 0; m < p->GetMeasureCount(); ++m) {
            if (CTrackMeasure* pMeasure = p->GetMeasure(m, nullptr, false)) {
                pMeasure->ClearModified();
            }
        }
        p->SetHasModifiedMeasures(false);
    }
    // The arrangement has the staves of the file's tracks only once it follows the track
    // list: they are hidden after that.
    pSong->SyncStaffArrangements(nullptr);
    PutWordsUnderTheirNotes(pSong);
    HideStavesWithoutNotesOrLyrics(pSong);
    BracePianoStaves(pSong);
    // The music ends with the final barline.
    if (CConductor* pConductor = pSong->GetConductor(); pConductor->GetMeasureCount() > 0) {
        pConductor->EnsureFinalBarline(nullptr, false, false);
    }
    return 1;
}

void ReTranscribeRange(CTrack* pTrack, CUndoManager* pUndo, CTranscriptionOptions* pOptions,
                       CTranscriptionAbort pAbort, const CLocation& from, const CLocation& to) {
    CConductor* pConductor = pTrack->GetConductor();
    QV_ASSERT(pConductor != nullptr);
    pTrack->SplitAtLocation(pUndo, from, nullptr, nullptr);
    CLocation end;
    pTrack->GetEndLocation(end);
    if (to < end) {
        pTrack->SplitAtLocation(pUndo, to, nullptr, nullptr);
    }
    CTrack* pTemporary = pTrack->GetTrackList()->AddTrack(pUndo, true, pTrack, false);
    QV_ASSERT(pTemporary != nullptr);
    pTemporary->CopySettingsFrom(pUndo, pTrack, false);
    const int nFromTick = pConductor->GetAbsoluteTicks(from);
    const int nToTick = pConductor->GetAbsoluteTicks(to);
    CEventMap map;
    map.reserve(kReTranscribeMapSize);
    // A note-off at the range's end closes a note of the range.
    pTemporary->GetEventStream()->CopyRange(pUndo, pTrack->GetEventStream(), false, nFromTick, nToTick + 1,
                                            nFromTick, &map);
    // The range copy leaves the sound changes to their engravings; here they are events.
    for (const CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr && p->GetTime() < nToTick;
         p = p->GetNext()) {
        if (p->GetTime() >= nFromTick && p->IsInstrumentSoundChange()) {
            p->Clone(pUndo, pTemporary->GetEventStream(), 0);
        }
    }
    // The copy has every measure the range covers; an end at a measure's start covers none
    // of that measure (a range to the song's end must not add a measure after it).
    const int nLastCovered =
        to.m_offset.IsZero() && to.m_nMeasure > from.m_nMeasure ? to.m_nMeasure - 1 : to.m_nMeasure;
    pTemporary->GetMeasure(nLastCovered, pUndo, true);
    if (!TranscribeTrack(pOptions, pAbort, pTemporary)) {
        ThrowNotationError(kReTranscriptionAbortedError, kReTranscriptionAbortedText);
    }
    // Everything of the range goes, its events too, and comes back from the copy.
    const CEditRangeOptions everything;
    pTrack->ClearRange(pUndo, &everything, from, to, true);
    pTrack->CopyRangeFrom(pUndo, &everything, pTemporary, true, false, true, -1, from, to, from, 0);
    pTrack->GetTrackList()->DeleteTrack(pUndo, pTemporary);
    pTrack->SetAllMeasuresNeedEngraving();
}

namespace {
// Hands the track transcription to the song's merge and drum split when this library is
// loaded.
const bool s_transcriptionHooksInstalled = [] {
    EngineHooks& hooks = GetEngineHooks();
    hooks.transcribeTrack = [](CTranscriptionOptions* pOptions, CTrack* pTrack) {
        TranscribeTrack(pOptions, nullptr, pTrack);
    };
    hooks.transcribeTrackWithDefaults = [](CTrack* pTrack) {
        CTranscriptionOptions options;
        TranscribeTrack(&options, nullptr, pTrack);
    };
    return true;
}();
} // namespace

} // namespace QV
