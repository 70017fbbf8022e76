/*
 * Turns a plain note or chord into the performed notes of an ornament and builds the engraving
 * that covers them. GetOrnamentFactory maps an ornament code to one of six shared factory objects.
 * GeneratePerformance measures the note, chooses a stroke length, refuses what does not fit, then
 * rewrites the notes and reports the end of the range; CreateOrnament puts an engraving over a
 * range, with its code or accidentals. The grace-note factory does both within
 * GeneratePerformance. A failure, often with a refusal set, can come after notes have changed, so
 * the caller's undo transaction must cover the call.
 */
#include "engine/engrave/ornaments/OrnamentFactories.h"

#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/ornaments/OrnamentWalks.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <cstdint>

namespace QV {

using namespace ornament;

// Leaves the refusal as the last error, where the caller of a failed factory call finds it. A
// refusal without a text is stored with an empty string, so no null pointer goes on.
void SetOrnamentRefusal(const OrnamentRefusal& refusal) {
    SetLastError(refusal.nCode, refusal.pszText != nullptr ? refusal.pszText : "");
}

// Halves the requested step until it fits the limit, which keeps a triplet step a triplet step: 80
// becomes 40, then 20. The result can still be above the limit, because a request below 30 is
// returned untouched and the halving stops at the first value below 30: 120 with a limit of 10
// gives 60, 30, 15. Callers therefore check the step against the note length themselves.
int CEngraveOrnamentFactory::ChooseResolution(int nRequested, int nLimit) const {
    nLimit = std::min(nLimit, GetMaxResolution());
    if (nRequested < 30) {
        return nRequested;
    }
    int nStep = nRequested;
    while (nStep > nLimit && nStep >= 30) {
        nStep /= 2;
    }
    return nStep;
}

namespace {

// The tuplet divisor (0, 3 or 5) of a length read as a note value.
int TupletOfLength(int nTicks) {
    // Only the tuplet is wanted; the note value and the dots are outputs that DurationToNoteValue
    // requires and that are dropped here.
    int nValue = 0;
    int nDots = 0;
    int nTuplet = 0;
    DurationToNoteValue(nTicks, nValue, nDots, nTuplet);
    return nTuplet;
}

// What a generator needs of the note or chord at the location.
struct GeneratorPlace {
    CConductor* pConductor = nullptr;
    CTrackMeasure* pMeasure = nullptr;
    CTrackMeasureSlice* pSlice = nullptr;
};

// The measure and slice at the location, neither created; false when either is missing.
bool FindGeneratorPlace(CTrack* pTrack, const CLocation& location, GeneratorPlace& place) {
    place.pConductor = pTrack->GetConductor();
    place.pMeasure = pTrack->GetMeasure(location.m_nMeasure, nullptr, false);
    place.pSlice = place.pMeasure != nullptr
                       ? place.pMeasure->FindOrCreateSlice(location.m_offset, nullptr, false, false)
                       : nullptr;
    // A slice is only looked up in a measure that exists, so after true all three members are
    // non-null and the callers use them without further tests.
    return place.pConductor != nullptr && place.pSlice != nullptr;
}

// One note of the performance: the note's voice, pitch and velocities at a new place.
// The add-note service refuses with the engine's exception.
CEngraveNote* AddPerformanceNote(CTrack* pTrack, const CLocation& at, int nLength, int nTuplet,
                                 int nSpan, const CEngraveNote* pLike, int nPitch,
                                 int nReleaseTicks = kTicksFromLocation) {
    // Only the voice and the two velocities are read from pLike. Its pitch and length do not
    // matter, so the generators can pass the principal after they have shortened it, and the turn
    // even after it has moved it to the upper neighbour.
    return pTrack->AddNoteWithEngraving(at, nLength, nTuplet, nSpan, pLike->GetVoice(), false,
                                        nPitch, pLike->GetVelocity(), pLike->GetReleaseVelocity(),
                                        kTicksFromLocation, nReleaseTicks, false, nullptr);
}

// What has to outlive a note: the generators copy these values before they delete or shorten the
// original and build the new notes from the copies.
struct PlainNote {
    int nVoice;
    int nPitch;
    int nVelocity;
    int nReleaseVelocity;
};

PlainNote PlainNoteOf(const CEngraveNote* p) {
    return {p->GetVoice(), p->GetPitch(), p->GetVelocity(), p->GetReleaseVelocity()};
}

// Like AddPerformanceNote, but fed from copied values, so the original note may be gone. The span
// is always 0. The release is a separate argument because the tremolos let each stroke sound for
// less than its written length.
CEngraveNote* AddPlainNote(CTrack* pTrack, const CLocation& at, int nLength, int nTuplet,
                           const PlainNote& n, int nReleaseTicks) {
    return pTrack->AddNoteWithEngraving(at, nLength, nTuplet, 0, n.nVoice, false, n.nPitch,
                                        n.nVelocity, n.nReleaseVelocity, kTicksFromLocation,
                                        nReleaseTicks, false, nullptr);
}

// The fresh notes of the slice (those that do not continue a tie), in chain order.
std::vector<CEngraveNote*> FreshNotesOf(const CTrackMeasureSlice* pSlice, bool bSkipVoice2) {
    std::vector<CEngraveNote*> notes;
    for (CEngraveNote* n : NotesOf(pSlice)) {
        // Voice 2 is left out only on request: the second chord of a tremolo pair and the
        // principal of a grace note are gathered without it, the arpeggio, the single tremolo and
        // the first chord of a pair with it.
        if (IsFresh(n) && !(bSkipVoice2 && n->GetVoice() == 2)) {
            notes.push_back(n);
        }
    }
    return notes;
}

// An empty list gives 0. Both tremolo generators rely on this to stop when the slice has no fresh
// note.
int LongestDurevadLength(const CConductor* pConductor, const std::vector<CEngraveNote*>& notes) {
    int nLongest = 0;
    for (const CEngraveNote* n : notes) {
        nLongest = std::max(nLongest, DurevadLength(pConductor, n));
    }
    return nLongest;
}

// The step fitted to the tuplets of the range; false, with the refusal set, when the
// zones disagree.
bool FitStepToTuplets(CTrack* pTrack, int& nStep, const CLocation& from, const CLocation& to,
                      const OrnamentRefusal& refusal) {
    // The step is passed on to be changed, so a step that met the limit before this call may
    // differ afterwards. That is why the callers make their own length checks after it, not
    // before.
    if (!pTrack->AdaptDurationToTuplets(nStep, from, to)) {
        SetOrnamentRefusal(refusal);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Trill

class CEngraveTrillFactory final : public CEngraveOrnamentFactory {
public:
    CEngraveOrnament* CreateOrnament(CUndoManager* pUndo, CTrack*, CTrackMeasureSlice* pSlice,
                                     const CLocation& start, const CLocation& end, int nCode,
                                     int nUpper, int nLower, BOOL, CScore*) override {
        auto* p = new CEngraveTrill(pUndo, pSlice, start, end);
        p->SetOrnamentAccidentals(pUndo, nUpper, nLower, TRUE);
        // The trill has no stored code: code 3 is the trill with the extension flag, code 2 the
        // one without it.
        if (nCode == kOrnamentTrillExtended) {
            p->SetExtension(pUndo, TRUE);
        }
        return p;
    }
    // Makes the engraving alone. Neither the accidentals nor the extension are applied here, so a
    // trill made this way keeps the values it is constructed with.
    CEngraveOrnament* CreateEngraving(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                      const CLocation& start, const CLocation& end, int) override {
        return new CEngraveTrill(pUndo, pSlice, start, end);
    }
    BOOL GeneratePerformance(CUndoManager* pUndo, CTrack* pTrack, const CLocation& location,
                             int nResolution, CLocation& end, int) override {
        GeneratorPlace place;
        if (!FindGeneratorPlace(pTrack, location, place)) {
            return FALSE;
        }
        CEngraveNote* pPrincipal = place.pSlice->GetFirstNote();
        if (pPrincipal == nullptr) {
            return FALSE;
        }
        const int p = pPrincipal->GetPitch();
        const int u = place.pMeasure->GetConcertKey().GetNextScalePitch(p, true);
        // The length must be taken now, because the principal is cut down to one step further on
        // and the end of the range depends on its full length.
        const int d = DurevadLength(place.pConductor, pPrincipal);
        end = place.pConductor->AddTicksToLocation(location, d);
        // A fifth of the length as the limit aims at five or more notes. For 480 ticks the limit
        // is 96, so a request of 120 is halved to 60 if the factory's maximum allows it.
        int nStep = ChooseResolution(nResolution, d / 5);
        if (!FitStepToTuplets(pTrack, nStep, location, end, kTrillAcrossTuplets) || nStep <= 0) {
            return FALSE;
        }
        const int n = d / nStep;
        const int nTuplet = TupletOfLength(nStep);
        pPrincipal->ChangeAsDurevadDuration(pUndo, nStep, 2);
        // The shortened principal is note 0, so the loop starts at 1 and gives the odd places to
        // the upper neighbour. With 480 ticks and a step of 60 there are 8 notes, the last one an
        // upper neighbour at tick 420.
        for (int k = 1; k < n; ++k) {
            AddPerformanceNote(pTrack, place.pConductor->AddTicksToLocation(location, k * nStep),
                               nStep, nTuplet, nStep, pPrincipal, k % 2 == 1 ? u : p);
        }
        return TRUE;
    }
};

// ---------------------------------------------------------------------------------------
// Mordent

class CEngraveMordentFactory final : public CEngraveOrnamentFactory {
public:
    CEngraveOrnament* CreateOrnament(CUndoManager* pUndo, CTrack*, CTrackMeasureSlice* pSlice,
                                     const CLocation& start, const CLocation& end, int nCode,
                                     int nUpper, int nLower, BOOL, CScore*) override {
        auto* p = new CEngraveMordent(pUndo, pSlice, start, end);
        // The code first: it decides which of the two accidentals the mordent keeps.
        p->SetOrnamentCode(pUndo, nCode);
        p->SetOrnamentAccidentals(pUndo, nUpper, nLower, TRUE);
        return p;
    }
    // The code is not used here; only CreateOrnament hands it to the new mordent.
    CEngraveOrnament* CreateEngraving(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                      const CLocation& start, const CLocation& end, int) override {
        return new CEngraveMordent(pUndo, pSlice, start, end);
    }
    BOOL GeneratePerformance(CUndoManager* pUndo, CTrack* pTrack, const CLocation& location,
                             int nResolution, CLocation& end, int nCode) override {
        GeneratorPlace place;
        if (!FindGeneratorPlace(pTrack, location, place)) {
            return FALSE;
        }
        CEngraveNote* pPrincipal = place.pSlice->GetFirstNote();
        if (pPrincipal == nullptr) {
            return FALSE;
        }
        const int p = pPrincipal->GetPitch();
        const int nNeighbour =
            place.pMeasure->GetConcertKey().GetNextScalePitch(p, nCode != kOrnamentMordentDown);
        const int d = DurevadLength(place.pConductor, pPrincipal);
        end = place.pConductor->AddTicksToLocation(location, d);
        // The limit is a fixed 60 and does not grow with the note: a request of 120 gives 60 or
        // less, however long the principal is.
        int nStep = ChooseResolution(nResolution, 60);
        if (!FitStepToTuplets(pTrack, nStep, location, end, kMordentAcrossTuplets)) {
            return FALSE;
        }
        // Three notes have to fit, the last at least as long as a step. A step of 60 needs 180
        // ticks or more; with 179 the quotient is 59 and the mordent is refused. The test stands
        // before the first change, so a refusal here leaves the notes alone.
        if (nStep > d / 3 || nStep <= 0) {
            SetOrnamentRefusal(kMordentTooShort);
            return FALSE;
        }
        const int nTuplet = TupletOfLength(nStep);
        // The ticks of the whole tuplet group, or 0 for a plain step: a step of 40 with divisor 3
        // gives 120.
        const int nSpan = nTuplet * nStep;
        pPrincipal->ChangeAsDurevadDuration(pUndo, nStep, 2);
        AddPerformanceNote(pTrack, place.pConductor->AddTicksToLocation(location, nStep), nStep,
                           nTuplet, nSpan, pPrincipal, nNeighbour);
        // The principal returns for all that remains, so the three notes fill the range exactly.
        // For 480 ticks and a step of 60 they last 60, 60 and 360.
        AddPerformanceNote(pTrack, place.pConductor->AddTicksToLocation(location, 2 * nStep),
                           d - 2 * nStep, nTuplet, nSpan, pPrincipal, p);
        return TRUE;
    }
};

// ---------------------------------------------------------------------------------------
// Turn

class CEngraveTurnFactory final : public CEngraveOrnamentFactory {
public:
    CEngraveOrnament* CreateOrnament(CUndoManager* pUndo, CTrack*, CTrackMeasureSlice* pSlice,
                                     const CLocation& start, const CLocation& end, int nCode,
                                     int nUpper, int nLower, BOOL, CScore*) override {
        auto* p = new CEngraveTurn(pUndo, pSlice, start, end);
        // A new turn starts with code 5, so a turn on the note becomes one only through this call.
        // As with the mordent, the code is set before the accidentals.
        p->SetOrnamentCode(pUndo, nCode);
        p->SetOrnamentAccidentals(pUndo, nUpper, nLower, TRUE);
        return p;
    }
    CEngraveOrnament* CreateEngraving(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                      const CLocation& start, const CLocation& end, int) override {
        return new CEngraveTurn(pUndo, pSlice, start, end);
    }
    BOOL GeneratePerformance(CUndoManager* pUndo, CTrack* pTrack, const CLocation& location,
                             int nResolution, CLocation& end, int nCode) override {
        GeneratorPlace place;
        if (!FindGeneratorPlace(pTrack, location, place)) {
            return FALSE;
        }
        CEngraveNote* pPrincipal = place.pSlice->GetFirstNote();
        if (pPrincipal == nullptr) {
            return FALSE;
        }
        CConductor* pConductor = place.pConductor;
        const int p = pPrincipal->GetPitch();
        const int u = place.pMeasure->GetConcertKey().GetNextScalePitch(p, true);
        // The lower neighbour is a semitone below the principal whatever the key is, unlike the
        // upper one, which comes from the scale.
        const int l = p - 1;
        int d = DurevadLength(pConductor, pPrincipal);
        end = pConductor->AddTicksToLocation(location, d);
        // A note running on into a later measure turns within its own measure.
        CLocation cutEnd = end;
        // Only d and cutEnd are cut at the barline; end keeps the full length. The step and the
        // places of the turn are thus worked out within the first measure, while the last note
        // still runs on to the real end. A note that ends exactly on the barline needs no cut.
        const CLocation barline(location.m_nMeasure + 1, g_tvZero);
        if (end.m_nMeasure > location.m_nMeasure && end != barline) {
            cutEnd = barline;
            d = pConductor->GetTicksBetween(location, barline);
        }
        int nDivisions = 8;
        if (nCode == kOrnamentTurnOnNote) {
            bool bVaries = false;
            const std::int64_t nTempo = pConductor->GetTempoInRange(location, cutEnd, bVaries);
            // The tempo value is scaled from 480 ticks to the length of the note. With a tempo
            // value of 500000, 480 ticks give 500000 and so 4 divisions, 960 ticks give 1000000
            // and so 8. The widening has to come before the multiplication: 7680 * 500000 no
            // longer fits in 32 bits.
            nDivisions = static_cast<std::int64_t>(d) * nTempo / 480 >= 900000 ? 8 : 4;
        }
        int nLimit = d / nDivisions;
        // A floor of 15 keeps very short notes from asking for a step near zero. Those that are
        // too short even for that are refused by the test below.
        if (nLimit <= 15) {
            nLimit = 15;
        }
        int nStep = ChooseResolution(nResolution, nLimit);
        if (!FitStepToTuplets(pTrack, nStep, location, end, kTurnAcrossTuplets)) {
            return FALSE;
        }
        // The step can be above the limit after the floor, the halving or the tuplet fitting. For
        // 60 ticks and 8 divisions the step is at least 15 when the request is 30 or more and no
        // fitting changes it; 8 * 15 = 120 is over 60 and the turn is refused.
        if (nStep <= 0 || nStep * nDivisions > d) {
            SetOrnamentRefusal(kTurnTooShort);
            return FALSE;
        }
        const int nTuplet = TupletOfLength(nStep);
        const int nSpan = nTuplet * nStep;
        std::vector<int> pitches;
        CLocation first;
        if (nCode == kOrnamentTurnOnNote) {
            // The existing note becomes the upper neighbour that opens the turn, and the
            // principal's pitch, saved in p, first sounds one step later. This is why such a turn
            // has its principal in the second fresh slice, not the first.
            pPrincipal->SetPitch(pUndo, u);
            pPrincipal->ChangeAsDurevadDuration(pUndo, nStep, 2);
            pitches = {p, l, p};
            first = pConductor->AddTicksToLocation(location, nStep);
        } else {
            // The principal is held until four steps before the end, but for 960 ticks at most.
            // With 480 ticks and a step of 60 it lasts 240, and the turn notes begin at 240, 300,
            // 360 and 420. With 1920 ticks and the same step it lasts 960, and the last turn note
            // takes the long rest of the range.
            const int h = std::min(d - 4 * nStep, 960);
            pPrincipal->ChangeAsDurevadDuration(pUndo, h, 2);
            pitches = {u, p, l, p};
            first = pConductor->AddTicksToLocation(location, h);
        }
        for (size_t k = 0; k < pitches.size(); ++k) {
            const CLocation at = pConductor->AddTicksToLocation(first, static_cast<int>(k) * nStep);
            if (k + 1 < pitches.size()) {
                AddPerformanceNote(pTrack, at, nStep, nTuplet, nSpan, pPrincipal, pitches[k]);
                continue;
            }
            // Measured to the uncut end, so the last note fills whatever the equal steps leave
            // over, also beyond a barline.
            const int nLast = pConductor->GetTicksBetween(at, end);
            // After tuplet steps the last note can have an ordinary length again. With a step of
            // 40, a last note of 120 ticks is entered as a plain value, but one of 40, which 15
            // does not divide, stays in the tuplet.
            const bool bPlain = nTuplet != 0 && nLast % 15 == 0;
            AddPerformanceNote(pTrack, at, nLast, bPlain ? 0 : nTuplet, bPlain ? 0 : nSpan,
                               pPrincipal, pitches[k]);
        }
        return TRUE;
    }
};

// ---------------------------------------------------------------------------------------
// Arpeggio

class CEngraveArpeggioFactory final : public CEngraveOrnamentFactory {
public:
    CEngraveOrnament* CreateOrnament(CUndoManager* pUndo, CTrack*, CTrackMeasureSlice* pSlice,
                                     const CLocation& start, const CLocation& end, int nCode, int,
                                     int, BOOL, CScore*) override {
        auto* p = new CEngraveArpeggio(pUndo, pSlice, start, end);
        p->SetOrnamentCode(pUndo, nCode);
        return p;
    }
    CEngraveOrnament* CreateEngraving(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                      const CLocation& start, const CLocation& end, int) override {
        return new CEngraveArpeggio(pUndo, pSlice, start, end);
    }
    BOOL GeneratePerformance(CUndoManager* pUndo, CTrack* pTrack, const CLocation& location,
                             int nResolution, CLocation& end, int nCode) override {
        GeneratorPlace place;
        if (!FindGeneratorPlace(pTrack, location, place)) {
            return FALSE;
        }
        // All voices of the slice take part, but a note tied in from before does not and is not
        // counted either.
        std::vector<CEngraveNote*> chord = FreshNotesOf(place.pSlice, false);
        const int nCount = static_cast<int>(chord.size());
        if (nCount < 3) {
            SetOrnamentRefusal(kArpeggioTooFewNotes);
            return FALSE;
        }
        const int nLongest = LongestDurevadLength(place.pConductor, chord);
        // Each note gets an equal share of the longest length, and long chords get a smaller
        // fraction of it, so that the spread stays short at the start. Three notes of 960 ticks:
        // 960 / 3 = 320, then 320 / 4 = 80. The floor of 15 is applied before the value is rounded
        // to a binary unit.
        int nLimit = nLongest / nCount;
        if (nLongest >= 1920) {
            nLimit /= 8;
        } else if (nLongest >= 960) {
            nLimit /= 4;
        } else if (nLongest >= 480) {
            nLimit /= 2;
        }
        nLimit = GetLargestBinaryUnit(std::max(nLimit, 15));
        end = place.pConductor->AddTicksToLocation(location, nLongest);
        int nStep = ChooseResolution(nResolution, nLimit);
        if (!FitStepToTuplets(pTrack, nStep, location, end, kArpeggioAcrossTuplets)) {
            return FALSE;
        }
        // Even the last note to enter must last at least one step: four notes with a step of 60
        // need 240 ticks.
        if (nStep * nCount > nLongest) {
            SetOrnamentRefusal(kArpeggioTooShort);
            return FALSE;
        }
        // The chain holds the highest note first, as the downward arpeggio needs it; for the
        // upward one the order is turned round. The position in this list decides when a note
        // enters.
        if (nCode != kOrnamentArpeggioDown) {
            std::reverse(chord.begin(), chord.end());
        }
        std::vector<PlainNote> notes;
        for (const CEngraveNote* n : chord) {
            notes.push_back(PlainNoteOf(n));
        }
        // The values are copied before this loop because the chord is taken out entirely and
        // entered again. After it the pointers in chord must not be used.
        for (CEngraveNote* n : chord) {
            n->DeleteNote(pUndo);
        }
        for (int k = 0; k < nCount; ++k) {
            // Every note ends with the longest one, also those that were shorter before. For 480
            // ticks and a step of 60 three notes start at 0, 60 and 120 and last 480, 420 and 360.
            const int nLength = nLongest - k * nStep;
            AddPlainNote(pTrack, place.pConductor->AddTicksToLocation(location, k * nStep), nLength,
                         TupletOfLength(nStep), notes[k], kTicksFromLocation);
        }
        return TRUE;
    }
};

// ---------------------------------------------------------------------------------------
// Tremolo

class CEngraveTremeloFactory final : public CEngraveOrnamentFactory {
public:
    CEngraveOrnament* CreateOrnament(CUndoManager* pUndo, CTrack*, CTrackMeasureSlice* pSlice,
                                     const CLocation& start, const CLocation& end, int nCode, int,
                                     int, BOOL, CScore*) override {
        // A two-chord tremolo must stay within one measure, though it may end exactly on its
        // barline: from measure 4, an end at offset zero of measure 5 is accepted, a later one is
        // not. The test comes before the constructor, which would already attach the engraving to
        // the slice, so the refused case changes nothing and returns null.
        if (nCode == kOrnamentTremoloPair && end.m_nMeasure > start.m_nMeasure &&
            !(end.m_nMeasure == start.m_nMeasure + 1 && end.m_offset.IsZero())) {
            SetOrnamentRefusal(kTremoloPairMeasures);
            return nullptr;
        }
        auto* p = new CEngraveTremelo(pUndo, pSlice, start, end);
        p->SetOrnamentCode(pUndo, nCode);
        return p;
    }
    CEngraveOrnament* CreateEngraving(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                      const CLocation& start, const CLocation& end,
                                      int nCode) override {
        // A pair cannot be made through this call; null comes back without a refusal text, and
        // callers have to expect it.
        if (nCode == kOrnamentTremoloPair) {
            return nullptr;
        }
        return new CEngraveTremelo(pUndo, pSlice, start, end);
    }
    BOOL GeneratePerformance(CUndoManager* pUndo, CTrack* pTrack, const CLocation& location,
                             int nResolution, CLocation& end, int nCode) override {
        GeneratorPlace place;
        if (!FindGeneratorPlace(pTrack, location, place)) {
            return FALSE;
        }
        return nCode == kOrnamentTremoloPair
                   ? GeneratePair(pUndo, pTrack, place, location, nResolution, end)
                   : GenerateSingle(pUndo, pTrack, place, location, nResolution, end);
    }

private:
    // Every note of the chord ends after its first stroke: as written at the stroke's end,
    // as played a quarter of a stroke earlier.
    static void ShortenToStroke(CUndoManager* pUndo, const std::vector<CEngraveNote*>& notes,
                                CConductor* pConductor, const CLocation& location, int r) {
        const CLocation strokeEnd = pConductor->AddTicksToLocation(location, r);
        const int nRelease = pConductor->GetAbsoluteTicks(location) + r - r / 4;
        for (CEngraveNote* n : notes) {
            n->SetAsDurevadTimes(pUndo, strokeEnd, false);
            n->SetReleaseTime(pUndo, nRelease, true);
        }
    }

    BOOL GenerateSingle(CUndoManager* pUndo, CTrack* pTrack, const GeneratorPlace& place,
                        const CLocation& location, int nResolution, CLocation& end) {
        CConductor* pConductor = place.pConductor;
        const std::vector<CEngraveNote*> chord = FreshNotesOf(place.pSlice, false);
        const int nLongest = LongestDurevadLength(pConductor, chord);
        if (nLongest == 0) {
            return FALSE;
        }
        // The requested stroke is capped at 120 and not halved to fit. At least four whole strokes
        // are required, so with a stroke of 120 the chord must last 480 ticks or more.
        const int r = std::min(nResolution, 120);
        const int n = r > 0 ? nLongest / r : 0;
        if (n < 4) {
            SetOrnamentRefusal(kTremoloTooFewNotes);
            return FALSE;
        }
        end = pConductor->AddTicksToLocation(location, nLongest);
        std::vector<PlainNote> notes;
        for (const CEngraveNote* p : chord) {
            notes.push_back(PlainNoteOf(p));
        }
        ShortenToStroke(pUndo, chord, pConductor, location, r);
        const int nTuplet = TupletOfLength(nResolution);
        const int nStart = pConductor->GetAbsoluteTicks(location);
        try {
            for (const PlainNote& note : notes) {
                // The shortened chord is the first stroke, so k starts at 2. For 480 ticks and a
                // stroke of 120 the added strokes start at 120, 240 and 360, and the first of them
                // is released at 240 - 30 = 210.
                for (int k = 2; k <= n; ++k) {
                    AddPlainNote(pTrack, pConductor->AddTicksToLocation(location, (k - 1) * r), r,
                                 nTuplet, note, nStart + k * r - r / 4);
                }
            }
        } catch (const CNotationException&) {
            SetOrnamentRefusal(kTremoloMixedTuplets);
            return FALSE;
        }
        return TRUE;
    }

    BOOL GeneratePair(CUndoManager* pUndo, CTrack* pTrack, const GeneratorPlace& place,
                      const CLocation& location, int nResolution, CLocation& end) {
        CConductor* pConductor = place.pConductor;
        const std::vector<CEngraveNote*> chordA = FreshNotesOf(place.pSlice, false);
        const int nLongest = LongestDurevadLength(pConductor, chordA);
        if (nLongest < 2) {
            return FALSE;
        }
        const int r = std::min(nResolution, 120);
        const int n = r > 0 ? nLongest / r : 0;
        CTrackMeasureSlice* pB = nullptr;
        // The partner is the next slice that has a fresh note outside voice 2, however far away it
        // is; slices with only tied-in notes or only voice 2 are passed over.
        for (CTrackMeasureSlice* s = pTrack->GetNextSlice(place.pSlice); s != nullptr;
             s = pTrack->GetNextSlice(s)) {
            if (!FreshNotesOf(s, true).empty()) {
                pB = s;
                break;
            }
        }
        if (pB == nullptr) {
            SetOrnamentRefusal(kTremoloPairNotFound);
            return FALSE;
        }
        const std::vector<CEngraveNote*> chordB = FreshNotesOf(pB, true);
        // Both chords share the number of strokes worked out from the first, so their longest
        // notes must be equally long.
        if (LongestDurevadLength(pConductor, chordB) != nLongest) {
            SetOrnamentRefusal(kTremoloPairUnequal);
            return FALSE;
        }
        end = pConductor->AddTicksToLocation(location, 2 * nLongest);
        // The range is twice the written length, since the chords follow each other. It may reach
        // the barline but not pass it, which is the same rule that CreateOrnament checks. All
        // refusals of this method stand before the first change to a note.
        if (end > CLocation(location.m_nMeasure + 1, g_tvZero)) {
            SetOrnamentRefusal(kTremoloPairAcrossBarline);
            return FALSE;
        }
        const int nTuplet = TupletOfLength(nResolution);
        const CLocation second = pConductor->AddTicksToLocation(location, r);
        std::vector<PlainNote> notesA;
        for (const CEngraveNote* p : chordA) {
            notesA.push_back(PlainNoteOf(p));
        }
        std::vector<PlainNote> notesB;
        for (const CEngraveNote* p : chordB) {
            notesB.push_back(PlainNoteOf(p));
        }
        ShortenToStroke(pUndo, chordA, pConductor, location, r);
        // The second chord moves to the second stroke (taken out first, so that it cannot
        // meet itself there).
        for (CEngraveNote* p : chordB) {
            p->DeleteNote(pUndo);
        }
        const int nSecond = pConductor->GetAbsoluteTicks(second);
        for (const PlainNote& note : notesB) {
            AddPlainNote(pTrack, second, r, nTuplet, note, nSecond + 3 * r / 4);
        }
        // The strokes alternate: the first chord every 2r from 2r, the second from 3r.
        for (int nFirst : {2, 3}) {
            for (const PlainNote& note : nFirst == 2 ? notesA : notesB) {
                // With chords of 480 ticks and a stroke of 120, n is 4. The first chord then
                // sounds at 0, 240, 480 and 720, the second at 120, 360, 600 and 840, and the last
                // stroke ends at 960, the end of the range.
                for (int k = 2; k <= n; ++k) {
                    const CLocation at =
                        pConductor->AddTicksToLocation(location, (2 * k - 4 + nFirst) * r);
                    AddPlainNote(pTrack, at, r, nTuplet, note,
                                 pConductor->GetAbsoluteTicks(at) + 3 * r / 4);
                }
            }
        }
        return TRUE;
    }
};

// ---------------------------------------------------------------------------------------
// Grace notes

constexpr OrnamentRefusal kGraceNoteTooLong = {kGraceTooLongError, kGraceTooLongText};

class CEngraveGraceNoteFactory final : public CEngraveOrnamentFactory {
public:
    // GeneratePerformance of this factory already creates the group through CreateGroup, unlike
    // the other factories, whose performance leaves the engraving to a separate call.
    bool EngravesWithPerformance() const override { return true; }
    CEngraveOrnament* CreateOrnament(CUndoManager* pUndo, CTrack* pTrack,
                                     CTrackMeasureSlice* pSlice, const CLocation& start,
                                     const CLocation& end, int nCode, int, int, BOOL,
                                     CScore*) override {
        // A group on the note belongs to its first note's slice, one before the note to the
        // slice of the note.
        const bool bOnTheNote = nCode == kOrnamentAppoggiatura;
        CTrackMeasureSlice* pOwner =
            bOnTheNote ? pSlice : pTrack->GetSlice(end, pUndo, true, false);
        if (pOwner == nullptr) {
            return nullptr;
        }
        auto* p = new CEngraveGraceNoteGroup(pUndo, pOwner, start, end, bOnTheNote);
        p->UpdateBeamCount(pUndo, 0);
        // A group before the note can begin in an earlier measure than the note that owns it: when
        // the note stands on the first beat, the measure before it has to be drawn again too.
        pTrack->SetMeasuresNeedEngraving(start.m_nMeasure, end.m_nMeasure);
        return p;
    }
    CEngraveOrnament* CreateEngraving(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                      const CLocation& start, const CLocation& end,
                                      int nCode) override {
        return new CEngraveGraceNoteGroup(pUndo, pSlice, start, end,
                                          nCode == kOrnamentAppoggiatura);
    }
    BOOL GeneratePerformance(CUndoManager* pUndo, CTrack* pTrack, const CLocation& location,
                             int nLength, CLocation& end, int nCode) override {
        GeneratorPlace place;
        if (!FindGeneratorPlace(pTrack, location, place)) {
            return FALSE;
        }
        const std::vector<CEngraveNote*> fresh = FreshNotesOf(place.pSlice, true);
        // In this factory the resolution argument is the length of the grace note itself, so zero
        // or less cannot be performed.
        if (fresh.empty() || nLength <= 0) {
            return FALSE;
        }
        // The notes of the first one's voice make the principal, the highest first.
        const int nVoice = fresh.front()->GetVoice();
        std::vector<CEngraveNote*> principal;
        for (CEngraveNote* n : fresh) {
            if (n->GetVoice() == nVoice) {
                principal.push_back(n);
            }
        }
        if (nLength > kLongestGraceLength) {
            SetOrnamentRefusal(kGraceNoteTooLong);
            return FALSE;
        }
        const CEngraveNote* pTop = principal.front();
        PlainNote grace = PlainNoteOf(pTop);
        grace.nPitch = place.pMeasure->GetConcertKey().GetNextScalePitch(pTop->GetPitch(), true);
        // The next scale step above the highest MIDI pitch does not exist; the grace note then
        // repeats the principal's pitch.
        if (grace.nPitch > 127) {
            grace.nPitch = pTop->GetPitch();
        }
        const CConductor* pConductor = place.pConductor;
        if (nCode == kOrnamentAppoggiatura) {
            // On the note: the grace note takes the note's first ticks.
            struct Kept {
                PlainNote note;
                int nLength;
            };
            std::vector<Kept> kept;
            // Every note is tested before one is deleted, so a refusal leaves the chord whole.
            // Each must be longer than the grace note, or nothing would remain of it: with a grace
            // note of 60, a note of 60 is refused and one of 61 keeps a single tick.
            for (CEngraveNote* n : principal) {
                const int d = DurevadLength(pConductor, n);
                if (d <= nLength) {
                    SetOrnamentRefusal(kGraceNoteTooShort);
                    return FALSE;
                }
                kept.push_back({PlainNoteOf(n), d});
            }
            for (CEngraveNote* n : principal) {
                n->DeleteNote(pUndo);
            }
            const CLocation after = pConductor->AddTicksToLocation(location, nLength);
            AddPlainNote(pTrack, location, nLength, 0, grace, kTicksFromLocation);
            // Each note starts later by the grace length and loses the same amount, so its end
            // stays where it was. A note of 480 with a grace note of 60 now lasts 420 from tick
            // 60.
            for (const Kept& k : kept) {
                AddPlainNote(pTrack, after, k.nLength - nLength, 0, k.note, kTicksFromLocation);
            }
            // The range of the group is the grace note alone; it ends where the principal now
            // begins, not where the principal ends.
            end = after;
            return CreateGroup(pUndo, pTrack, location, end, true);
        }
        // Before the note: the grace note takes the last ticks before it, from a note that
        // sounds there or from the rest.
        if (pConductor->GetAbsoluteTicks(location) < nLength) {
            SetOrnamentRefusal(kGraceNoteNoRoom);
            return FALSE;
        }
        const CLocation before = pConductor->AddTicksToLocation(location, -nLength);
        for (CTrackMeasureSlice* s : SlicesInRange(pTrack, before, location, false)) {
            for (const CEngraveNote* n : NotesOf(s)) {
                // A note of the same voice that begins in the ticks to be taken would be overlaid,
                // so it blocks the grace note. One that began earlier and still sounds does not
                // block; it is cut below.
                if (IsFresh(n) && n->GetVoice() == nVoice) {
                    SetOrnamentRefusal(kGraceNoteNoRoom);
                    return FALSE;
                }
            }
        }
        // Required as an output by CutNotesAtLocation; the value is not used.
        int nShortest = 0;
        pTrack->CutNotesAtLocation(pUndo, before, nVoice, false, nShortest);
        AddPlainNote(pTrack, before, nLength, 0, grace, kTicksFromLocation);
        // The group lies before the given location, so the location, where the principal stays
        // unmoved, is its end and not its start.
        end = location;
        return CreateGroup(pUndo, pTrack, before, location, false);
    }

private:
    static constexpr int kLongestGraceLength = 120; // a sixteenth note

    BOOL CreateGroup(CUndoManager* pUndo, CTrack* pTrack, const CLocation& start,
                     const CLocation& end, bool bOnTheNote) {
        // Zero means that no group was made. The grace note is already in the track by then, so
        // the caller must take the changes back when FALSE is returned.
        if (CreateGraceNoteGroup(pTrack, pUndo, start, end, bOnTheNote,
                                 CEngraveGraceNoteGroupUndoState::kDefaultStemDirection,
                                 true) == 0) {
            SetOrnamentRefusal(kGraceNoteNoRoom);
            return FALSE;
        }
        return TRUE;
    }
};

// One object per family serves all calls, which works because these classes add no data of their
// own: everything about an ornament travels in the arguments.
CEngraveTrillFactory g_trillFactory;
CEngraveTurnFactory g_turnFactory;
CEngraveMordentFactory g_mordentFactory;
CEngraveArpeggioFactory g_arpeggioFactory;
CEngraveTremeloFactory g_tremoloFactory;
CEngraveGraceNoteFactory g_graceNoteFactory;

} // namespace

// Paired codes share a factory, which tells them apart by the code passed to its methods. The
// objects live as long as the program, so the caller must not delete them. An unknown code, such
// as 1 or 14, gives null and has to be tested for.
CEngraveOrnamentFactory* GetOrnamentFactory(int nCode) {
    switch (nCode) {
    case kOrnamentTrill:
    case kOrnamentTrillExtended:
        return &g_trillFactory;
    case kOrnamentTurnOnNote:
    case kOrnamentTurnAfterNote:
        return &g_turnFactory;
    case kOrnamentMordentUp:
    case kOrnamentMordentDown:
        return &g_mordentFactory;
    case kOrnamentArpeggioUp:
    case kOrnamentArpeggioDown:
        return &g_arpeggioFactory;
    case kOrnamentTremolo:
    case kOrnamentTremoloPair:
        return &g_tremoloFactory;
    case kOrnamentGraceNotes:
    case kOrnamentAppoggiatura:
        return &g_graceNoteFactory;
    default:
        return nullptr;
    }
}

// Groups the codes exactly as GetOrnamentFactory does, and a new code has to be added in both. An
// unknown code gives the common base class here, so the result is never null.
const CRuntimeClass* GetOrnamentEngravingClass(int nCode) {
    switch (nCode) {
    case kOrnamentTrill:
    case kOrnamentTrillExtended:
        return RUNTIME_CLASS(CEngraveTrill);
    case kOrnamentTurnOnNote:
    case kOrnamentTurnAfterNote:
        return RUNTIME_CLASS(CEngraveTurn);
    case kOrnamentMordentUp:
    case kOrnamentMordentDown:
        return RUNTIME_CLASS(CEngraveMordent);
    case kOrnamentArpeggioUp:
    case kOrnamentArpeggioDown:
        return RUNTIME_CLASS(CEngraveArpeggio);
    case kOrnamentTremolo:
    case kOrnamentTremoloPair:
        return RUNTIME_CLASS(CEngraveTremelo);
    case kOrnamentGraceNotes:
    case kOrnamentAppoggiatura:
        return RUNTIME_CLASS(CEngraveGraceNoteGroup);
    default:
        return RUNTIME_CLASS(CEngraveOrnament);
    }
}

} // namespace QV
