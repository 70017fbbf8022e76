/*
 * Turns a written piece into a take timed in milliseconds, has the engine transcribe it and scores
 * the result against the beats as played. MakeFreeTempoTake integrates the tempo tick by tick,
 * jitters the notes and stores the unjittered beats beside them. TranscribeTake puts those
 * milliseconds into a new song as event times and runs the transcription on it. MeasureBeats then
 * reads the song's conductor back through CTempoMap and compares beats, barlines, meter and tempo
 * with the same take. SBeatQuality::Add pools the scores of several pieces.
 */
#include "tools/transcorpus/FreeTempo.h"

#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Location.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>

namespace QV::corpus {

namespace {

// Tolerance on either side of a beat, both ends included; it also widens the range of times that
// MeasureBeats scores.
constexpr double kWindowMs = 70;

// The time of every tick of the piece (and a measure beyond) as played with the drift.
std::vector<double> PlayedTimes(const SPiece& piece, double drift, int end) {
    // Entry t is the sum of the lengths of all ticks before t, hence end + 1 entries. Microseconds
    // per quarter over 480 ticks and 1000 give milliseconds per tick: 500000 gives about 1.042.
    // With a drift of 0.1 the factor halfway is 1.05, which shortens the tick.
    std::vector<double> ms(size_t(end) + 1, 0.0);
    for (int t = 0; t < end; ++t) {
        const double factor = 1.0 + drift * double(t) / double(end);
        ms[size_t(t) + 1] = ms[size_t(t)] + double(piece.TempoAt(t)) / 480000.0 / factor;
    }
    return ms;
}

// Matches in sorted lists within the window, each used once.
int Matches(const std::vector<double>& a, const std::vector<double>& b) {
    // Both lists must ascend: an entry of b passed over as too early for x is too early for every
    // later x as well, so j never goes back. With a = {100, 200} and b = {150}, 100 takes 150 and
    // 200 finds nothing, so the count is 1.
    int n = 0;
    size_t j = 0;
    for (double x : a) {
        while (j < b.size() && b[j] < x - kWindowMs) {
            ++j;
        }
        if (j < b.size() && std::abs(b[j] - x) <= kWindowMs) {
            ++n;
            ++j;
        }
    }
    return n;
}

// The harmonic mean of precision and recall. With 8 true beats, 10 found and 6 matched it is 12 /
// 18, about 0.67. An empty list scores 0, which also avoids dividing 0 by 0.
double FMeasure(const std::vector<double>& truth, const std::vector<double>& found) {
    if (truth.empty() || found.empty()) {
        return 0;
    }
    const int m = Matches(truth, found);
    return 2.0 * m / double(truth.size() + found.size());
}

// Milliseconds of a tick over the conductor's tempo events (500000 before the first).
class CTempoMap {
public:
    // Relies on the stream being in time order. The span up to each event is charged at the tempo
    // before it: with a change to 250000 at tick 960 and none earlier, that point lies at 1000 ms,
    // and Ms(1440) gives 1000 + 250 = 1250.
    explicit CTempoMap(CConductor* pConductor) {
        for (const CEvent* p = pConductor->GetEventStream()->GetFirst(); p != nullptr;
             p = p->GetNext()) {
            if (p->IsTempo()) {
                m_points.push_back(
                    {p->GetTime(), static_cast<const CEventTempo*>(p)->GetMicroseconds()});
            }
        }
        double ms = 0;
        int tick = 0;
        int tempo = 500000;
        for (auto& point : m_points) {
            ms += double(point.tick - tick) * tempo / 480000.0;
            tick = point.tick;
            tempo = point.tempo;
            point.ms = ms;
        }
    }
    // Starts from the last point at or before the tick, so later changes cost nothing here; before
    // the first point it counts from tick 0 at 500000.
    double Ms(int tick) const {
        double ms = 0;
        int from = 0;
        int tempo = 500000;
        for (const auto& point : m_points) {
            if (point.tick > tick) {
                break;
            }
            ms = point.ms;
            from = point.tick;
            tempo = point.tempo;
        }
        return ms + double(tick - from) * tempo / 480000.0;
    }
    // Milliseconds per quarter in force at the time.
    double QuarterAt(double ms) const {
        // Searches by the points' milliseconds rather than their ticks, so the time must be on the
        // song's own time line; MeasureBeats subtracts its offset first.
        int tempo = 500000;
        for (const auto& point : m_points) {
            if (point.ms > ms) {
                break;
            }
            tempo = point.tempo;
        }
        return tempo / 1000.0;
    }

private:
    struct SPoint {
        int tick;
        int tempo;
        double ms = 0;
    };
    std::vector<SPoint> m_points;
};

} // namespace

// Appends to the take and needs take.measures set beforehand. beatMs and quarterMs grow together,
// so one index serves both in MeasureBeats.
void RecordPlayedBeats(const SPiece& piece, const std::function<double(int)>& at,
                       STake& take) {
    for (int m = 0; m < take.measures; ++m) {
        const METER meter = piece.MeterOf(m);
        int beat = 0;
        int pulse = 0;
        meter.GetBeatAndPulseTicks(beat, pulse);
        const int start = piece.MeasureStart(m);
        take.downbeatMs.push_back(at(start));
        for (int t = start; t < piece.MeasureStart(m + 1); t += beat) {
            take.beatMs.push_back(at(t));
            take.quarterMs.push_back(at(t + 480) - at(t));
        }
    }
}

STake MakeFreeTempoTake(const SPiece& piece, double drift, double jitterMs) {
    STake take;
    take.measures = piece.MeasureCount();
    // Four quarters of extra time, so that the quarter measured from the last beat still has
    // played times beyond the last barline.
    const int end = piece.MeasureStart(take.measures) + 1920;
    const std::vector<double> ms = PlayedTimes(piece, drift, end);
    const auto at = [&](int tick) { return ms[size_t(std::clamp(tick, 0, end))]; };
    // The seed depends on the name, drift and jitter, so a repeated call draws the same shifts
    // while another jitter level gets its own.
    std::mt19937 engine(uint32_t(std::hash<std::string>{}(piece.name) & 0xFFFFFFFFu) ^
                        uint32_t(drift * 1000) ^ uint32_t(jitterMs * 7919));
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::map<std::pair<int, int>, double> shifts; // one shift for a track's chord
    for (const SPlayed& p : Perform(piece)) {
        // The key is track and onset: a chord within one track stays together, while two tracks
        // striking at the same tick are displaced independently.
        auto it = shifts.find({p.track, p.on});
        if (it == shifts.end()) {
            it = shifts.emplace(std::make_pair(p.track, p.on), jitterMs * gauss(engine)).first;
        }
        // Onset and release share the shift, so the jitter leaves the note's length alone unless a
        // limit applies: no onset before 0, and a release at least 1 ms after its onset.
        const double on = std::max(0.0, at(p.on) + it->second);
        const double off = std::max(on + 1, at(p.off) + it->second);
        take.notes.push_back(
            {p.track, p.pitch, p.velocity, int(std::lround(on)), int(std::lround(off))});
    }
    // Jitter can swap neighbouring notes. TranscribeTake fills the tracks in this order, and
    // MeasureBeats takes the first and last entries as the ends of the played range.
    std::stable_sort(take.notes.begin(), take.notes.end(),
                     [](const STakePlayed& a, const STakePlayed& b) { return a.onMs < b.onMs; });
    RecordPlayedBeats(piece, at, take);
    return take;
}

std::unique_ptr<CSong> TranscribeTake(const STake& take, double* pSeconds,
                                      const CTranscriptionOptions* pOptions) {
    auto song = std::make_unique<CSong>(nullptr, nullptr, nullptr, nullptr, 0, false);
    std::vector<CTrack*> tracks;
    for (const STakePlayed& p : take.notes) {
        // Adds tracks up to the highest index used, so a track number in the take is also its
        // position here, even when a lower track has no notes.
        while (int(tracks.size()) <= p.track) {
            tracks.push_back(song->GetTrackList()->AddTrack(nullptr, true, nullptr, false));
        }
    }
    // Each track's stream in time order: the notes by onset.
    for (const STakePlayed& p : take.notes) {
        tracks[size_t(p.track)]->AddNote(nullptr, p.onMs, p.pitch, p.velocity, p.offMs, 64);
    }
    for (const auto& [ms, value] : take.pedal) {
        // Controller 64 is MIDI's sustain pedal. A take without notes has no track to hold it, so
        // its pedal changes are dropped.
        if (!tracks.empty()) {
            new CEventControlChange(nullptr, tracks[0]->GetEventStream(), ms, 64, value, false,
                                    false);
        }
    }
    CTranscriptionOptions options;
    if (pOptions != nullptr) {
        options = *pOptions;
    }
    // Cleared first so that the text thrown below belongs to this transcription and not to an
    // earlier error.
    ClearLastError();
    const auto start = std::chrono::steady_clock::now();
    if (TranscribeSong(&options, nullptr, false, true, song->GetTrackList(), -1, 0, false) == 0) {
        std::string text;
        GetLastError(&text);
        throw std::runtime_error("the transcription failed: " + text);
    }
    // Taken before the staff arrangements are synchronized, so the time covers the transcription
    // alone; a failed one leaves it unset.
    if (pSeconds != nullptr) {
        *pSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    song->SyncStaffArrangements(nullptr);
    return song;
}

// The two F figures are means weighted by pieces, so they must be computed before pieces changes:
// 3 pieces at 0.8 and 1 at 0.4 give 2.8 / 4 = 0.7. The rest are sums or joined lists, and
// meterFound is not merged.
void SBeatQuality::Add(const SBeatQuality& o) {
    const int total = pieces + o.pieces;
    if (total > 0) {
        beatF = (beatF * pieces + o.beatF * o.pieces) / total;
        downbeatF = (downbeatF * pieces + o.downbeatF * o.pieces) / total;
    }
    pieces = total;
    failures += o.failures;
    meterRight += o.meterRight;
    downbeatPhaseRight += o.downbeatPhaseRight;
    tempoErrors.insert(tempoErrors.end(), o.tempoErrors.begin(), o.tempoErrors.end());
    measuresFound += o.measuresFound;
    measuresWritten += o.measuresWritten;
    measureCountRight += o.measureCountRight;
    measureCountNear += o.measureCountNear;
}

// Works on a copy because nth_element reorders. For an even count it gives the upper of the two
// middle values: 0.3 for {0.1, 0.2, 0.3, 0.4}.
double SBeatQuality::MedianTempoError() const {
    if (tempoErrors.empty()) {
        return 0;
    }
    std::vector<double> v = tempoErrors;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

SBeatQuality MeasureBeats(const SPiece& piece, const STake& take, CSong& song) {
    SBeatQuality q;
    q.pieces = 1;
    CConductor* pConductor = song.GetConductor();
    const CTempoMap map(pConductor);
    // The played range: the first onset to the last.
    int firstTick = -1;
    // A firstTick of -1 means that no note has been seen yet.
    int lastTick = 0;
    POSITION pos = nullptr;
    CTrackList* pList = song.GetTrackList();
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        if (p->IsConductor()) {
            continue;
        }
        for (const CEvent* e = p->GetEventStream()->GetFirst(); e != nullptr; e = e->GetNext()) {
            if (e->IsNoteOn()) {
                firstTick = firstTick < 0 ? e->GetTime() : std::min(firstTick, e->GetTime());
                lastTick = std::max(lastTick, e->GetTime());
            }
        }
    }
    // A song without notes still counts as one piece, with every score at 0.
    if (firstTick < 0) {
        return q;
    }
    const double fromMs = take.notes.front().onMs - kWindowMs;
    const double toMs = take.notes.back().onMs + kWindowMs;
    const auto inside = [&](const std::vector<double>& v) {
        std::vector<double> out;
        for (double x : v) {
            if (x >= fromMs && x <= toMs) {
                out.push_back(x);
            }
        }
        return out;
    };
    // The song's time line starts where its first tick is; the take's where it was
    // recorded: the first onsets meet.
    const double offset = take.notes.front().onMs - map.Ms(firstTick);
    // The transcribed beats and barlines over the measures that hold notes.
    std::vector<double> beats;
    std::vector<double> barlines;
    CLocation first;
    CLocation last;
    // Only measures from the first onset's to the last onset's are compared, so empty ones before
    // or after them do not count.
    pConductor->TicksToLocation(firstTick, first);
    pConductor->TicksToLocation(lastTick, last);
    for (int m = first.m_nMeasure; m <= last.m_nMeasure; ++m) {
        METER meter;
        pConductor->GetMeter(meter, m);
        int beat = 0;
        int pulse = 0;
        meter.GetBeatAndPulseTicks(beat, pulse);
        const int start = pConductor->GetAbsoluteTicks(CLocation(m, 0));
        const int next = start + meter.GetLengthTicks();
        barlines.push_back(map.Ms(start) + offset);
        // The step is at least one tick, so the loop ends even for a beat length of 0.
        for (int t = start; t < next; t += std::max(1, beat)) {
            beats.push_back(map.Ms(t) + offset);
        }
    }
    // Found and true times are cut to the same range, so a beat outside the playing counts neither
    // as missed nor as surplus.
    beats = inside(beats);
    barlines = inside(barlines);
    const std::vector<double> truth = inside(take.beatMs);
    // Lets a transcription at double or half the beat rate score fully. Truth at 0, 500 and 1000
    // gives the doubled list 0, 250, 500, 750, 1000 and the halves {0, 1000} and {500}. The
    // barlines below get no such allowance.
    std::vector<double> doubled;
    std::vector<double> halves[2];
    for (size_t i = 0; i < truth.size(); ++i) {
        doubled.push_back(truth[i]);
        if (i + 1 < truth.size()) {
            doubled.push_back((truth[i] + truth[i + 1]) / 2);
        }
        halves[i % 2].push_back(truth[i]);
    }
    q.beatF = std::max({FMeasure(truth, beats), FMeasure(doubled, beats),
                        FMeasure(halves[0], beats), FMeasure(halves[1], beats)});
    const std::vector<double> downbeats = inside(take.downbeatMs);
    q.downbeatF = FMeasure(downbeats, barlines);
    if (!downbeats.empty() && Matches({downbeats.front()}, barlines) == 1) {
        q.downbeatPhaseRight = 1;
    }
    // Only the meter at the first note is judged, against that of the piece's first measure; later
    // meter changes do not affect it.
    METER found;
    pConductor->GetMeter(found, first.m_nMeasure);
    q.meterRight = found == piece.MeterOf(0) ? 1 : 0;
    for (size_t i = 0; i < take.beatMs.size(); ++i) {
        // Found quarter length over played. A ratio of 1.05 is an error of 0.05, while 0.5 and 2
        // both count as 0 because the doubled and halved ratios are tried too.
        const double ratio = map.QuarterAt(take.beatMs[i] - offset) / take.quarterMs[i];
        q.tempoErrors.push_back(
            std::min({std::abs(ratio - 1), std::abs(ratio * 2 - 1), std::abs(ratio / 2 - 1)}));
    }
    q.measuresFound = last.m_nMeasure - first.m_nMeasure + 1;
    q.measuresWritten = take.measures;
    q.measureCountRight = q.measuresFound == q.measuresWritten ? 1 : 0;
    // The 5% test in whole numbers: with 24 measures written, one off passes (20 <= 24) and two
    // fail (40). Below 20 measures only an exact count passes.
    q.measureCountNear =
        std::abs(q.measuresFound - q.measuresWritten) * 20 <= q.measuresWritten ? 1 : 0;
    q.meterFound = found.FormatNumerator() + "/" + std::to_string(found.m_denominator);
    return q;
}

} // namespace QV::corpus
