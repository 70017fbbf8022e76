/*
 * Turns a MIDI file into figures for how close its transcription comes to a known piece. A run
 * opens and transcribes the file into a song, may engrave that song to collect the spellings drawn
 * on the page, then flattens the song's tracks into plain lists and counts their agreement with
 * the piece. The flattened notes and the spelling map hold pointers to the song's own notes, so
 * the song must outlive both. Engraving has to come before measuring, on the same song, because
 * the two meet by note address.
 */
#include "tools/transcorpus/Quality.h"

#include "engine/engrave/Ennote.h"
#include "engine/layout/Engrsong.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/File.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

namespace QV::corpus {

namespace {

// The position of a track in this list, with the conductor left out, becomes the track number that
// is compared with the piece's own, so the list's order matters.
std::vector<CTrack*> NotationTracks(CSong& song) {
    std::vector<CTrack*> tracks;
    POSITION pos = nullptr;
    CTrackList* pList = song.GetTrackList();
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        if (!p->IsConductor()) {
            tracks.push_back(p);
        }
    }
    return tracks;
}

// With no accidentals the kind says nothing, so two such keys are equal whatever their kind; with
// one or more, both count and kind must agree.
bool SameKey(const KEYSIG& a, const KEYSIG& b) {
    return a.m_nAccidentals == b.m_nAccidentals &&
           (a.m_nAccidentals == 0 || a.m_nKind == b.m_nKind);
}

std::string LastErrorText() {
    std::string text;
    const int code = GetLastError(&text);
    return std::to_string(code) + " " + text;
}

} // namespace

std::unique_ptr<CSong> OpenAndTranscribe(const Bytes& file, double* pSeconds,
                                         const CTranscriptionOptions* pOptions) {
    auto song = std::make_unique<CSong>(nullptr, nullptr, nullptr, nullptr, 0, false);
    CMemFile input(file.data(), file.size());
    int nKaraoke = 0;
    // Cleared before the import, so the text in either exception below comes from this run and not
    // from a file opened earlier.
    ClearLastError();
    if (ImportMidiFile(&input, true, song.get(), nullptr, &nKaraoke, nullptr) == 0) {
        throw std::runtime_error("the file does not read: " + LastErrorText());
    }
    // The engine gets the address of this local copy, so the caller's options stay as they were;
    // without any, the defaults stand.
    CTranscriptionOptions options;
    if (pOptions != nullptr) {
        options = *pOptions;
    }
    // The clock starts after the import and is read before the staff arrangements are
    // synchronised, so the time covers the transcription alone. When the transcription fails, the
    // exception leaves *pSeconds unwritten.
    const auto start = std::chrono::steady_clock::now();
    // As opening a MIDI file does: the file's conductor, the keys detected.
    if (TranscribeSong(&options, nullptr, true, false, song->GetTrackList(), -1, 0, false) == 0) {
        throw std::runtime_error("the transcription failed: " + LastErrorText());
    }
    if (pSeconds != nullptr) {
        *pSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    song->SyncStaffArrangements(nullptr);
    return song;
}

// The score lives only for this call, so what is wanted from its pages is copied out before
// returning: the page count, the last measure and the spellings, which are keyed by the song's
// notes and not by the score's heads.
int EngraveIntoPages(CSong& song, int* pnLastMeasure, EngravedSpellings* pSpellings) {
    CScore score(&song);
    int nRelayout = 0;
    EngraveSong(nullptr, FALSE, &score, &song, song.GetConductor(), nullptr, nullptr, &nRelayout, 0,
                song.GetConductor()->GetMeasureCount() - 1, nullptr);
    if (pnLastMeasure != nullptr) {
        *pnLastMeasure = score.GetLastLaidOutMeasure();
    }
    // The test of pSpellings sits in the loop condition, so without a map the whole walk is
    // skipped.
    for (int i = 0; pSpellings != nullptr && i < score.GetPageCount(); ++i) {
        CPage* pPage = score.GetPage(i);
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            CSystem* pSystem = pPage->GetSystem(s);
            for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
                CStaff* pStaff = pSystem->GetStaff(k);
                for (int j = 0; j < pStaff->GetMeasureCount(); ++j) {
                    CMeasure* pMeasure = pStaff->GetMeasureAt(j);
                    for (CCell* pCell = pMeasure->GetFirstCell(CMeasure::kStaffRow);
                         pCell != nullptr; pCell = pCell->m_pNextInRow) {
                        if (!pCell->IsChordCell()) {
                            continue;
                        }
                        for (CChord* pChord : static_cast<CChordCell*>(pCell)->GetChords()) {
                            if (pChord->IsRest()) {
                                continue;
                            }
                            // The clef is asked for at the cell's own time, since it may change
                            // within a measure and the same staff step then names another letter.
                            const int nClef = pMeasure->GetClefAt(pCell->GetTime(), true);
                            for (CNoteHead* pHead : pChord->GetNoteHeads()) {
                                const int nStep =
                                    GetStaffPositionForClef(pHead->m_nStaffStep, nClef);
                                // The remainder by 8 drops the higher part of the accidental's
                                // value; kinds outside 1 to 5 count as no alteration. For the
                                // letter, C++ gives a negative remainder below zero, so 7 is
                                // added: step -1 gives -1, then 6, a B.
                                const int nKind = pHead->GetAccidental() % 8;
                                (*pSpellings)[pHead->GetEngraveNote()] = {
                                    ((nStep % 7) + 7) % 7,
                                    nKind >= 1 && nKind <= 5 ? GetAccidentalSemitones(nKind) : 0};
                            }
                        }
                    }
                }
            }
        }
    }
    return score.GetPageCount();
}

STranscription ReadTranscription(CSong& song) {
    STranscription out;
    CConductor* pConductor = song.GetConductor();
    const std::vector<CTrack*> tracks = NotationTracks(song);
    for (size_t t = 0; t < tracks.size(); ++t) {
        CTrack* pTrack = tracks[t];
        out.clefs.emplace_back();
        out.keys.emplace_back();
        // Keeps one tuplet for each measure, start, span and count, so several zones of a track
        // that carry the same tuplet count once. The set is made anew for each track, so the same
        // tuplet in two hands counts twice.
        std::set<std::tuple<int, int, int, int>> tuplets;
        for (int m = 0; m < pTrack->GetMeasureCount(); ++m) {
            CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
            // A measure the track lacks still gets an entry, which keeps the index into the clefs
            // and keys equal to the measure number.
            if (pMeasure == nullptr) {
                out.clefs.back().push_back(CLEF_NONE);
                out.keys.back().push_back(KEYSIG());
                continue;
            }
            out.clefs.back().push_back(pMeasure->GetClef());
            out.keys.back().push_back(pMeasure->GetConcertKey());
            for (CTrackMeasureZone* z = pMeasure->GetFirstZone(); z != nullptr;
                 z = z->GetNextZone()) {
                if (!z->HasTuplet()) {
                    continue;
                }
                const int start = z->GetStart().GetTicks();
                const int span = z->GetEndTime().GetTicks() - start;
                if (tuplets.insert({m, start, span, z->GetTupletCount()}).second) {
                    out.tuplets.push_back({int(t), m, start, span, z->GetTupletCount()});
                }
            }
            for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
                 s = s->GetLater()) {
                // Notes in grace slices are left out, so they do not count as found notes.
                if (s->GetTime().m_nGrace != 0) {
                    continue;
                }
                for (CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                    // A note written in several tied pieces is taken once, at the piece where it
                    // is attacked.
                    if (n->GetPreviousPiece() != nullptr || n->IsTiedFromPrevious()) {
                        continue;
                    }
                    STranscribedNote note;
                    note.track = int(t);
                    note.measure = m;
                    note.offset = s->GetTime().GetTicks();
                    note.pitch = n->GetPitch();
                    note.voice = n->GetVoice();
                    // The span runs from the first piece's place to the last piece's release, both
                    // in absolute ticks because the pieces may stand in different measures. A
                    // quarter tied over the barline to another quarter gives 480 + 480 = 960.
                    note.duration = pConductor->GetAbsoluteTicks(n->GetLastPiece()->GetRelease()) -
                                    pConductor->GetAbsoluteTicks(n->GetLocation());
                    bool bFixed = false;
                    note.bSpelled = n->GetSpelling(note.spelling, bFixed);
                    note.pNote = n;
                    out.notes.push_back(note);
                }
            }
        }
    }
    return out;
}

// Sums raw counts, so ratios taken afterwards weigh a long piece more than a short one. A counter
// added to the struct must be added here too, or totals will lack it.
void SQuality::Add(const SQuality& o) {
    pieces += o.pieces;
    failures += o.failures;
    truthNotes += o.truthNotes;
    foundNotes += o.foundNotes;
    exact += o.exact;
    nearby += o.nearby;
    valueRight += o.valueRight;
    truthTuplets += o.truthTuplets;
    foundTuplets += o.foundTuplets;
    tupletsRight += o.tupletsRight;
    voiceNotes += o.voiceNotes;
    voiceRight += o.voiceRight;
    clefMeasures += o.clefMeasures;
    clefRight += o.clefRight;
    keyMeasures += o.keyMeasures;
    keyRight += o.keyRight;
    spellingNotes += o.spellingNotes;
    spelledByPasses += o.spelledByPasses;
    keySpellingRight += o.keySpellingRight;
    passSpellingRight += o.passSpellingRight;
    passSpellingFlatter += o.passSpellingFlatter;
    passSpellingSharper += o.passSpellingSharper;
    passSpellingDouble += o.passSpellingDouble;
    seconds += o.seconds;
}

// The harmonic mean of precision and recall in one fraction. With 100 true notes, 80 found and 72
// matched it is 144 / 180 = 0.8. Nothing expected and nothing found counts as perfect, which also
// avoids dividing by zero.
double SQuality::OnsetF1(bool bNearby) const {
    const int matched = bNearby ? nearby : exact;
    if (truthNotes + foundNotes == 0) {
        return 1.0;
    }
    return 2.0 * matched / double(truthNotes + foundNotes);
}

// Fills the counts of a single piece; failures and seconds stay 0 here, for the caller to set.
// Values, voices and spellings are judged on exact matches alone, so a misplaced note does not
// lower those ratios.
SQuality Measure(const SPiece& piece, CSong& song, const EngravedSpellings* pSpellings) {
    SQuality q;
    q.pieces = 1;
    const STranscription found = ReadTranscription(song);
    q.truthNotes = int(piece.notes.size());
    q.foundNotes = int(found.notes.size());

    // Onsets, matched per track and pitch: exact first, then the nearest within a
    // sixteenth among the notes left.
    using Key = std::pair<int, int>;
    // The pointers lead into found.notes, which is const and lives until the return, so they stay
    // valid.
    std::map<Key, std::vector<const STranscribedNote*>> byPitch;
    for (const STranscribedNote& n : found.notes) {
        byPitch[{n.track, n.pitch}].push_back(&n);
    }
    // Exact and nearby claims are kept apart, so a note taken exactly by one true note can still
    // be the nearby match of another. Within each kind a found note serves once: two equal true
    // notes need two found ones.
    std::map<const STranscribedNote*, bool> usedExact;
    std::map<const STranscribedNote*, bool> usedNear;
    const bool bTwoVoices = piece.HasTwoVoices();
    for (const SNote& truth : piece.notes) {
        auto& candidates = byPitch[{truth.track, truth.pitch}];
        const STranscribedNote* pExact = nullptr;
        const STranscribedNote* pNear = nullptr;
        // One more than the widest distance allowed: with the strict comparison below, 120 ticks
        // still match and 121 do not. At equal distances the candidate met first stays.
        int nearest = 121;
        for (const STranscribedNote* c : candidates) {
            // The found measure is placed by the piece's measure starts, not the song's, so a note
            // matches exactly when both its measure and its offset agree with the piece.
            const int onset = piece.MeasureStart(c->measure) + c->offset;
            if (onset == truth.onset && !usedExact[c] && pExact == nullptr) {
                pExact = c;
            }
            const int distance = std::abs(onset - truth.onset);
            if (!usedNear[c] && distance < nearest) {
                nearest = distance;
                pNear = c;
            }
        }
        if (pNear != nullptr) {
            usedNear[pNear] = true;
            ++q.nearby;
        }
        if (pExact == nullptr) {
            continue;
        }
        usedExact[pExact] = true;
        ++q.exact;
        q.valueRight += pExact->duration == truth.duration ? 1 : 0;
        if (bTwoVoices) {
            ++q.voiceNotes;
            // Where the two voices attack and end together, one voice holding the chord is
            // right too.
            const bool bTogether =
                truth.voice != 0 &&
                std::any_of(piece.notes.begin(), piece.notes.end(), [&](const SNote& other) {
                    return other.track == truth.track && other.voice != 0 &&
                           other.voice != truth.voice && other.onset == truth.onset &&
                           other.duration == truth.duration;
                });
            // For two voices striking and ending together, a found voice 0 is right for either;
            // the opposite voice remains wrong.
            q.voiceRight += pExact->voice == truth.voice || (bTogether && pExact->voice == 0);
        }
        if (truth.bSpelled) {
            ++q.spellingNotes;
            q.spelledByPasses += pExact->bSpelled ? 1 : 0;
            const size_t t = size_t(truth.track);
            const size_t m = size_t(pExact->measure);
            if (t < found.keys.size() && m < found.keys[t].size()) {
                int letter = 0;
                int accidental = 0;
                bool bDiatonic = false;
                // Spells the true pitch by the transcribed key of the measure where the note was
                // found, whatever the engraving drew, so this count judges the key alone.
                found.keys[t][m].GetNoteSpelling(truth.pitch, true, false, letter, accidental,
                                                 bDiatonic, 0);
                q.keySpellingRight +=
                    letter == truth.letter && GetAccidentalSemitones(accidental & 7) == truth.alter
                        ? 1
                        : 0;
            }
            // Without a map the iterator belongs to no container and must not be compared, which
            // is why the condition below tests pSpellings first.
            const auto it = pSpellings != nullptr ? pSpellings->find(pExact->pNote)
                                                  : EngravedSpellings::const_iterator();
            if (pSpellings != nullptr && it != pSpellings->end()) {
                const SEngravedSpelling& e = it->second;
                // The letters' distance, a C one above a B: a higher letter spells the pitch
                // flatter (C flat for B), a lower one sharper.
                const int nLetters = (e.letter - truth.letter + 10) % 7 - 3;
                // The distance lies between -3 and 3: C (0) for B (6) gives 4 % 7 - 3 = 1,
                // flatter; B for C gives 16 % 7 - 3 = -1, sharper. The right letter with a wrong
                // alteration enters none of the first three counts, and doubles are counted
                // whether right or wrong.
                q.passSpellingRight += nLetters == 0 && e.alter == truth.alter ? 1 : 0;
                q.passSpellingFlatter += nLetters > 0 ? 1 : 0;
                q.passSpellingSharper += nLetters < 0 ? 1 : 0;
                q.passSpellingDouble += std::abs(e.alter) == 2 ? 1 : 0;
            }
        }
    }

    q.truthTuplets = int(piece.tuplets.size());
    q.foundTuplets = int(found.tuplets.size());
    // A tuplet is right when track, measure, start, span and count all agree; one at the right
    // place with another count is not.
    for (const STuplet& t : piece.tuplets) {
        q.tupletsRight += std::count_if(found.tuplets.begin(), found.tuplets.end(),
                                        [&](const STuplet& f) {
                                            return f.track == t.track && f.measure == t.measure &&
                                                   f.start == t.start && f.span == t.span &&
                                                   f.count == t.count;
                                        }) > 0
                              ? 1
                              : 0;
    }

    // The totals grow for every track and measure of the piece, even where the song has none, so
    // missing ones lower the ratio. Two tracks of 16 measures give 32. Each measure is held to its
    // track's one clef, so a passing clef change counts against it.
    for (size_t t = 0; t < piece.trackNames.size(); ++t) {
        for (int m = 0; m < piece.MeasureCount(); ++m) {
            ++q.clefMeasures;
            ++q.keyMeasures;
            // Checking the clefs' sizes covers the keys too, as ReadTranscription adds to both
            // lists together.
            if (t < found.clefs.size() && size_t(m) < found.clefs[t].size()) {
                q.clefRight += found.clefs[t][size_t(m)] == piece.trackClefs[t] ? 1 : 0;
                q.keyRight += SameKey(found.keys[t][size_t(m)], piece.KeyOf(m)) ? 1 : 0;
            }
        }
    }
    return q;
}

} // namespace QV::corpus
