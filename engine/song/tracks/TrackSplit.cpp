// The operations of a track on several tracks at once: merging tracks into one, splitting
// a drum track into one track per drum sound, and splitting a track into its melody and
// its accompaniment.

#include "engine/engrave/Ennote.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"
#include "engine/song/runtime/MidiHooks.h"
#include "engine/song/tracks/Track.h"

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Part of the track: its assertions report Track.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/song/tracks/Track.cpp"

namespace QV {

namespace {

// Every slice of the track, in order (the list is taken first: deleting notes changes
// the slices' chains, not the slices).
std::vector<CTrackMeasureSlice*> AllSlices(CTrack* pTrack) {
    std::vector<CTrackMeasureSlice*> slices;
    for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
        if (CTrackMeasure* m = pTrack->GetMeasure(i, nullptr, false)) {
            for (CTrackMeasureSlice* s = m->GetEarliestSlice(); s != nullptr; s = s->GetLater()) {
                slices.push_back(s);
            }
        }
    }
    return slices;
}

// Deletes the notes (each whole, with its events and every piece) of the listed note-ons.
void DeleteNotes(CUndoManager* pUndo, const std::vector<CEventNoteOn*>& notes) {
    for (CEventNoteOn* pOn : notes) {
        if (CEngraveNote* pFirst = pOn->GetEngraveNote()) {
            pFirst->DeleteNote(pUndo);
        }
    }
}

// A copy of the note into the stream, its note-on and note-off linked to each other.
void CloneNote(CUndoManager* pUndo, const CEventNoteOn* pOn, CEventStream* pStream) {
    auto* pOnCopy = static_cast<CEventNoteOn*>(pOn->Clone(pUndo, pStream, 0));
    if (const CEventNoteOff* pOff = pOn->GetNoteOff()) {
        auto* pOffCopy = static_cast<CEventNoteOff*>(pOff->Clone(pUndo, pStream, 0));
        pOnCopy->SaveUndoState(pUndo);
        pOffCopy->SaveUndoState(pUndo);
        pOnCopy->PairWith(pOffCopy);
    }
}

// Transcription writes the track's events into its measures again (see EngineHooks).
void TranscribeWithOptions(CTranscriptionOptions* pOptions, CTrack* pTrack) {
    if (auto transcribe = GetEngineHooks().transcribeTrack) {
        transcribe(pOptions, pTrack);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Merging

void CTrack::MergeTracks(CUndoManager* pUndo, CTranscriptionOptions* pOptions,
                         const std::vector<CTrack*>& tracks) {
    // The lyrics of the listed tracks are taken at their ticks with every verse, and stand
    // at the same ticks of the merged track once it is transcribed.
    std::vector<std::pair<int, std::string>> lyrics;
    std::vector<const CEventStream*> streams;
    for (CTrack* pTrack : tracks) {
        const CConductor* pConductor = pTrack->GetConductor();
        for (CTrackMeasureSlice* s : AllSlices(pTrack)) {
            if (const auto* pLyric = static_cast<const CEngraveLyric*>(
                    s->FindEngravingOfClass(RUNTIME_CLASS(CEngraveLyric)))) {
                CLocation here;
                s->GetLocation(here);
                lyrics.emplace_back(pConductor->GetAbsoluteTicks(here), pLyric->GetText());
            }
        }
        streams.push_back(pTrack->GetEventStream());
    }
    m_pEventStream->MergeFrom(pUndo, streams);
    m_pEventStream->ResolveOverlaps(pUndo);
    TranscribeWithOptions(pOptions, this);
    // Where two tracks have a lyric at one tick, the earlier listed one stands and the
    // later one fills only the verses that are still empty.
    const CConductor* pConductor = GetConductor();
    for (const auto& [nTick, text] : lyrics) {
        CLocation at;
        pConductor->TicksToLocation(nTick, at);
        CEngraveLyric* pLyric = GetOrCreateEngraveLyric(at.m_nMeasure, at.m_offset, pUndo, true);
        if (pLyric->GetText().empty()) {
            pLyric->PrepareChange(pUndo);
            pLyric->SetText(pUndo, text);
            continue;
        }
        for (int v = 0; v < CountLyricVerses(text); ++v) {
            std::string mine;
            pLyric->GetVerseText(v, mine);
            std::string theirs;
            GetTextLine(text, v, theirs);
            if (mine.empty() && !theirs.empty()) {
                pLyric->SetVerseText(pUndo, v, theirs);
            }
        }
    }
    for (CTrack* pTrack : tracks) {
        pTrack->GetEventStream()->DeleteLyricEvents(pUndo);
    }
    if (!tracks.empty()) {
        const CTrack* pFirst = tracks.front();
        for (int i = 0; i < GetMeasureCount(); ++i) {
            CTrackMeasure* pMeasure = GetMeasure(i, pUndo, false);
            const CTrackMeasure* pOther =
                const_cast<CTrack*>(pFirst)->GetMeasure(i, nullptr, false);
            if (pMeasure == nullptr || pOther == nullptr) {
                continue;
            }
            pMeasure->SaveUndoState(pUndo);
            pMeasure->m_concertKey = pOther->GetConcertKey();
            pMeasure->m_writtenKey = pOther->GetWrittenKey();
            pMeasure->m_nKeyMark = pOther->GetKeyMark();
        }
    }
    SetAllMeasuresNeedEngraving();
}

void CTrack::MergeTracksPair(CUndoManager* pUndo, CTranscriptionOptions* pOptions, CTrack* pA,
                             CTrack* pB) {
    MergeTracks(pUndo, pOptions, {pA, pB});
}

// ---------------------------------------------------------------------------------------
// Drums

bool CTrack::SplitDrums(CUndoManager* pUndo, CMidiDeviceConfig* pConfig,
                        CTranscriptionOptions* pOptions, CTrack** ppFirst, CTrack** ppLast,
                        const std::vector<CTrack*>* pExisting) {
    if (ppFirst != nullptr) {
        *ppFirst = nullptr;
    }
    if (ppLast != nullptr) {
        *ppLast = nullptr;
    }
    if (!ResolveDevice(pConfig, false)) {
        return false;
    }
    const CMidiRuntimeHooks& midi = GetMidiRuntimeHooks();
    const CMidiProgram* pProgram = midi.FindProgram(m_pDevice, m_nBank, m_nProgram);
    CTrack* target[128] = {};
    std::vector<CTrack*> made;
    CTrack* pFirst = nullptr;
    CTrack* pLast = nullptr;
    int nUnnamed = 0;
    for (CEvent* p = m_pEventStream->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (!p->IsNoteOn()) {
            continue;
        }
        const auto* pOn = static_cast<const CEventNoteOn*>(p);
        const int nPitch = pOn->GetPitch();
        if (nPitch < 0 || nPitch > 127) {
            continue;
        }
        if (target[nPitch] == nullptr) {
            CTrack* pTarget = nullptr;
            if (pExisting != nullptr) {
                for (CTrack* pTrack : *pExisting) {
                    if (pTrack->IsDrum() && pTrack->GetStaffType() == 1 &&
                        pTrack->GetDisplayPitch() == nPitch) {
                        pTarget = pTrack;
                        break;
                    }
                }
            }
            if (pTarget == nullptr) {
                pTarget = GetTrackList()->AddTrack(pUndo, false, this, false);
                QV_ASSERT(pTarget != nullptr);
                if (GetMeasureCount() > 0) {
                    pTarget->GetMeasure(GetMeasureCount() - 1, pUndo, true);
                }
                pTarget->CopyPlaybackSettingsFrom(pUndo, this, false);
                pTarget->ResolveDevice(pConfig, false);
                pTarget->SetPercussionOptions(pUndo, true, 1, false, nPitch);
                std::string name;
                if (pProgram != nullptr) {
                    midi.FindDrumName(pProgram, nPitch, name);
                }
                if (name.empty()) {
                    char buffer[32];
                    std::snprintf(buffer, sizeof buffer, "Drum #%i", ++nUnnamed);
                    name = buffer;
                }
                pTarget->SetName(pUndo, name);
                pTarget->SetShortName(pUndo, name);
                pTarget->GetEventStream()->CopyFrom(pUndo, m_pEventStream, true, nullptr);
                made.push_back(pTarget);
            }
            target[nPitch] = pTarget;
            if (pFirst == nullptr) {
                pFirst = pTarget;
            }
            pLast = pTarget;
        }
        CloneNote(pUndo, pOn, target[nPitch]->GetEventStream());
    }
    if (pExisting != nullptr) {
        for (CTrack* pTrack : *pExisting) {
            if (auto transcribe = GetEngineHooks().transcribeTrackWithDefaults) {
                transcribe(pTrack);
            }
        }
    }
    // Without a list, the new tracks; with one, those that no listed track could take.
    for (CTrack* pTrack : made) {
        TranscribeWithOptions(pOptions, pTrack);
    }
    if (ppFirst != nullptr) {
        *ppFirst = pFirst;
    }
    if (ppLast != nullptr) {
        *ppLast = pLast;
    }
    return pFirst != nullptr;
}

// ---------------------------------------------------------------------------------------
// Melody and accompaniment

bool CTrack::SplitMelodyAndNonMelody(CUndoManager* pUndo, CTrack** ppMelody,
                                     CTrack** ppAccompaniment, bool bDropEmptyAccompaniment) {
    CSong* pSong = GetSong();
    CTrack* pMelody = GetTrackList()->AddTrack(pUndo, true, this, false);
    CTrack* pAccompaniment = GetTrackList()->AddTrack(pUndo, true, pMelody, false);
    QV_ASSERT(pMelody != nullptr && pAccompaniment != nullptr);
    for (CTrack* pTrack : {pMelody, pAccompaniment}) {
        pTrack->CopyPlaybackSettingsFrom(pUndo, this, false);
        pTrack->CopyFrom(this);
        int nChannel = kNoChannel;
        if (pSong != nullptr && pSong->FindFreeChannel(nChannel, m_strDeviceName.c_str()) != 0 &&
            nChannel >= 0 && nChannel < kNoChannel) {
            pTrack->SetChannel(pUndo, nChannel);
        }
    }
    pMelody->SetName(pUndo, "Melody");
    pMelody->SetShortName(pUndo, "Melody");
    pAccompaniment->SetName(pUndo, "Accompaniment");
    pAccompaniment->SetShortName(pUndo, "Accomp.");

    // The melody keeps the top note of each slice (none when that is in the lower voice).
    bool bHadAccompaniment = false;
    for (CTrackMeasureSlice* s : AllSlices(pMelody)) {
        std::vector<CEventNoteOn*> doomed;
        const CEngraveNote* pTop = s->GetFirstNote();
        for (CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
            if (n != pTop || n->GetVoice() == 2) {
                doomed.push_back(n->GetNoteOn());
            }
        }
        bHadAccompaniment = bHadAccompaniment || !doomed.empty();
        DeleteNotes(pUndo, doomed);
    }
    // The accompaniment loses the top notes that begin in their slice (unless in the lower
    // voice) and the lyrics. A top note that the melody did not keep (a higher note began
    // while it sounded) stays here, so that every note is in one of the two tracks.
    std::set<std::pair<int, int>> kept;
    for (const CEvent* p = pMelody->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOn()) {
            kept.emplace(p->GetTime(), static_cast<const CEventNoteOn*>(p)->GetPitch());
        }
    }
    for (CTrackMeasureSlice* s : AllSlices(pAccompaniment)) {
        CEngraveNote* pTop = s->GetFirstNote();
        if (pTop != nullptr && pTop->GetPreviousPiece() == nullptr && pTop->GetVoice() != 2 &&
            kept.count({pTop->GetNoteOn()->GetTime(), pTop->GetPitch()}) != 0) {
            DeleteNotes(pUndo, {pTop->GetNoteOn()});
        }
        while (CTrackMeasureSliceEngrave* pLyric =
                   s->FindEngravingOfClass(RUNTIME_CLASS(CEngraveLyric))) {
            pLyric->Delete(pUndo, true);
        }
    }
    for (CTrack* pTrack : {pMelody, pAccompaniment}) {
        for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
            CTrackMeasure* pMeasure = pTrack->GetMeasure(i, pUndo, false);
            if (pMeasure == nullptr) {
                continue;
            }
            if (pUndo != nullptr) {
                pUndo->BeginTransaction("nested SplitMelodyAndNonMelody");
            }
            pMeasure->SetSingleVoiceRegion(pUndo, g_tvZero, pMeasure->GetLength(), true, 0);
            if (pUndo != nullptr) {
                pUndo->EndTransaction();
            }
        }
    }
    if (bDropEmptyAccompaniment && !bHadAccompaniment) {
        GetTrackList()->DeleteTrack(pUndo, pAccompaniment);
        pAccompaniment = nullptr;
    }
    if (ppMelody != nullptr) {
        *ppMelody = pMelody;
    }
    if (ppAccompaniment != nullptr) {
        *ppAccompaniment = pAccompaniment;
    }
    return true;
}

} // namespace QV

// The files compiled after this one in a unity build report their own names.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE __FILE__
