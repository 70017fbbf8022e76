/*
 * Builds the text from nested walks: the track list, each track's measures by index, and within a
 * measure the clef changes, zones and slices along their linked lists. DumpTranscription joins the
 * DumpTrack text of one track after another, and TimeText and KeyText format the values. Optional
 * parts appear only when they differ from the plain case, so simple music stays short. Spaces,
 * order and separators are part of the form that the golden files hold.
 */
#include "TranscriptionDump.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/tracks/Track.h"

#include <sstream>

namespace QV {

namespace {

// The fraction appears only when the denominator is not kWhole, and the grace part only when
// nonzero: 160 ticks with numerator 1, denominator 3 and grace 0 gives "160(1/3)".
std::string TimeText(const TIMEVALUE& time) {
    std::string s = std::to_string(time.GetTicks());
    if (time.m_nDenominator != TIMEVALUE::kWhole) {
        s += "(" + std::to_string(time.m_nNumerator) + "/" + std::to_string(time.m_nDenominator) +
             ")";
    }
    if (time.m_nGrace != 0) {
        s += "g" + std::to_string(time.m_nGrace);
    }
    return s;
}

// Without accidentals the kind is ignored, so such keys read "0" alike. Three flats give "3b", and
// a kind that is neither flat nor sharp shows as "?" instead of passing for one of them.
std::string KeyText(const KEYSIG& key) {
    if (key.m_nAccidentals == 0) {
        return "0";
    }
    return std::to_string(key.m_nAccidentals) + (key.m_nKind == ACC_FLAT    ? "b"
                                                 : key.m_nKind == ACC_SHARP ? "#"
                                                                            : "?");
}

} // namespace

std::string DumpTrack(CTrack* pTrack) {
    std::ostringstream out;
    out << "track \"" << pTrack->GetName() << "\"\n";
    for (int m = 0; m < pTrack->GetMeasureCount(); ++m) {
        const CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
        // A measure the track does not have leaves a gap in the printed numbers, since m still
        // counts it.
        if (pMeasure == nullptr) {
            continue;
        }
        out << " measure " << m << " clef " << pMeasure->GetClef() << " key "
            << KeyText(pMeasure->GetConcertKey());
        if (pMeasure->GetWrittenKey() != pMeasure->GetConcertKey()) {
            out << " written " << KeyText(pMeasure->GetWrittenKey());
        }
        out << " mark " << pMeasure->GetKeyMark() << "\n";
        for (const CTrackMidMeasureClef* c = pMeasure->GetFirstClefChange(); c != nullptr;
             c = c->m_pNext) {
            out << "  clef " << TimeText(c->m_time) << " " << c->m_nClef << "\n";
        }
        for (const CTrackMeasureZone* z = pMeasure->GetFirstZone(); z != nullptr;
             z = z->GetNextZone()) {
            out << "  zone " << TimeText(z->GetStart()) << " kind " << z->GetKind();
            if (z->HasTuplet()) {
                out << " tuplet " << z->GetTupletCount();
            }
            out << "\n";
        }
        for (const CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
             s = s->GetLater()) {
            // A slice without notes leaves no line, so leftover empty slices do not change the
            // text.
            if (s->GetFirstNote() == nullptr) {
                continue;
            }
            out << "  slice " << TimeText(s->GetTime()) << ":";
            const char* separator = " ";
            for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                const CLocation& end = n->GetRelease();
                // A piece in the middle of a chain gets both "<" and ">", because the two links
                // are tested separately.
                out << separator << (n->GetPreviousPiece() != nullptr ? "< " : "")
                    << (n->IsTiedFromPrevious() ? "tie " : "") << n->GetPitch() << " v"
                    << n->GetVoice() << " end " << end.m_nMeasure << ":" << TimeText(end.m_offset)
                    << (n->GetNextPiece() != nullptr ? " >" : "");
                separator = ", ";
            }
            out << "\n";
        }
    }
    return out.str();
}

std::string DumpTranscription(CSong& song) {
    std::string text;
    POSITION pos = nullptr;
    CTrackList* pList = song.GetTrackList();
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        if (!p->IsConductor()) {
            text += DumpTrack(p);
        }
    }
    return text;
}

} // namespace QV
