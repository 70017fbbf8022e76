#include "tools/transcorpus/Performances.h"

#include "tools/transcorpus/FreeTempo.h"

#include "engine/song/music/Notedefs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace QV::corpus {

namespace {

// ---------------------------------------------------------------- writing the pieces

// "C4", "F#3": the note text's name of a pitch, with sharps.
std::string Name(int pitch) {
    static const char* kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                     "F#", "G",  "G#", "A",  "A#", "B"};
    return std::string(kNames[pitch % 12]) + std::to_string(pitch / 12 - 1);
}

// The pitch of the pitch class nearest to the target (the lower of two equally near).
int Near(int pitchClass, int target) {
    int best = pitchClass;
    for (int p = pitchClass; p <= 127; p += 12) {
        if (std::abs(p - target) < std::abs(best - target)) {
            best = p;
        }
    }
    return best;
}

// A triad of the major scale on C: the degree from 0 (the tonic) to 6.
struct STriad {
    int root;
    int third;
    int fifth;
};
STriad Triad(int degree) {
    static const int kScale[7] = {0, 2, 4, 5, 7, 9, 11};
    return {kScale[degree % 7], kScale[(degree + 2) % 7], kScale[(degree + 4) % 7]};
}

// The degrees of one measure after another (a measure of two chords takes two).
const std::vector<int> kProgression = {0, 5, 3, 4, 0, 3, 4, 0, 5, 1, 4, 0,
                                       3, 4, 2, 5, 1, 4, 0, 5, 3, 1, 4, 0};

int DegreeAt(int i, int count) {
    // The last chord is the tonic.
    return i + 1 >= count ? 0 : kProgression[size_t(i) % kProgression.size()];
}

// A voice's note text, measure by measure.
class CLine {
public:
    void Note(int pitch, const std::string& value) { Add(Name(pitch) + "/" + value); }
    void Chord(const std::vector<int>& pitches, const std::string& value) {
        std::string token;
        for (int p : pitches) {
            token += (token.empty() ? "" : "+") + Name(p);
        }
        Add(token + "/" + value);
    }
    void Bar() { m_text += " |"; }
    const std::string& Text() const { return m_text; }

private:
    void Add(const std::string& token) { m_text += (m_text.empty() ? "" : " ") + token; }
    std::string m_text;
};

// A melody over the chords: each note the chord tone nearest a step from the one before,
// the steps taken in a fixed turn, inside a range.
class CMelody {
public:
    CMelody(int low, int high) : m_low(low), m_high(high), m_last((low + high) / 2) {}
    int Next(const STriad& t) {
        static const int kSteps[] = {2, 3, -2, 4, -3, -1, 2, -4, 1, -2};
        const int target = m_last + kSteps[m_turn++ % std::size(kSteps)];
        int best = -1;
        for (int pc : {t.root, t.third, t.fifth}) {
            const int p = Near(pc, target);
            if (best < 0 || std::abs(p - target) < std::abs(best - target)) {
                best = p;
            }
        }
        while (best < m_low) {
            best += 12;
        }
        while (best > m_high) {
            best -= 12;
        }
        m_last = best;
        return best;
    }

private:
    int m_low;
    int m_high;
    int m_last;
    size_t m_turn = 0;
};

// The rhythm of a measure of melody, from a list taken in turn: the values of its notes.
std::vector<std::string> Rhythm(const std::vector<std::vector<std::string>>& list, int measure) {
    return list[size_t(measure) % list.size()];
}

int Bass(const STriad& t) {
    return Near(t.root, 45);
}

const METER kTwoFour = METER::FromGroups(2, 0, 0, 0, 4);
const METER kThreeFour = METER::FromGroups(3, 0, 0, 0, 4);
const METER kFourFour = METER::FromGroups(4, 0, 0, 0, 4);
const METER kSixEight = METER::FromGroups(6, 0, 0, 0, 8);
const METER kTwelveEight = METER::FromGroups(12, 0, 0, 0, 8);

SPiece Piece(const std::string& name, int measures, const METER& meter, int bpm, const CLine& right,
             const CLine& left) {
    return BuildPiece(name, "piano performance", {{measures, meter}}, {{0, bpm}},
                      {{0, KEYSIG{0, ACC_NONE}}},
                      {STrackText{"Piano", CLEF_TREBLE, {{1, right.Text()}, {2, left.Text()}}}});
}

// Broken chords in sixteenths over a bass held for half a measure.
SPiece Prelude() {
    const int n = 24;
    CLine right;
    CLine left;
    for (int m = 0; m < n; ++m) {
        const STriad t = Triad(DegreeAt(m, n));
        const int b = Bass(t);
        if (m + 1 == n) {
            left.Note(b, "1");
            right.Chord({Near(t.third, 64), Near(t.fifth, 67), Near(t.root, 72)}, "1");
        } else {
            const int a = Near(t.third, 64);
            const int c = Near(t.fifth, a + 4);
            const int d = Near(t.root, c + 4);
            for (int half = 0; half < 2; ++half) {
                left.Note(b, "2");
                for (int p : {a, c, d, a + 12, d, c, d, a + 12}) {
                    right.Note(p, "16");
                }
            }
        }
        right.Bar();
        left.Bar();
    }
    return Piece("prelude", n, kFourFour, 72, right, left);
}

// Four-part chords in quarters, two chords a measure, each phrase ending on a half note.
SPiece Chorale() {
    const int n = 20;
    CLine right;
    CLine left;
    CMelody soprano(67, 79);
    for (int m = 0; m < n; ++m) {
        for (int half = 0; half < 2; ++half) {
            const STriad t = Triad(DegreeAt(2 * m + half, 2 * n));
            const int s = soprano.Next(t);
            const int alto = Near(t.third == s % 12 ? t.fifth : t.third, s - 5);
            const std::vector<int> upper = {std::min(alto, s - 1), s};
            int tenor = Near(t.fifth, 57);
            while (tenor >= upper[0]) {
                tenor -= 12;
            }
            const std::vector<int> lower = {Bass(t), tenor};
            const bool bPhraseEnd = m % 4 == 3 && half == 1;
            if (m + 1 == n || bPhraseEnd) {
                right.Chord(upper, "2");
                left.Chord(lower, "2");
            } else {
                right.Chord(upper, "4");
                right.Chord(upper, "4");
                left.Chord(lower, "4");
                left.Chord(lower, "4");
            }
        }
        right.Bar();
        left.Bar();
    }
    return Piece("chorale", n, kFourFour, 80, right, left);
}

// A bass and two chords a measure under a tune of long and short notes.
SPiece Waltz() {
    const int n = 32;
    CLine right;
    CLine left;
    CMelody tune(69, 86);
    const std::vector<std::vector<std::string>> rhythms = {
        {"2."}, {"4", "4", "4"}, {"2", "4"}, {"4.", "8", "4"}, {"4", "2"}, {"8", "8", "4", "4"}};
    for (int m = 0; m < n; ++m) {
        const STriad t = Triad(DegreeAt(m / 2, n / 2));
        const std::vector<int> chord = {Near(t.third, 57), Near(t.fifth, 60), Near(t.root, 64)};
        if (m + 1 == n) {
            left.Note(Bass(t), "2.");
            right.Note(Near(t.root, 72), "2.");
        } else {
            left.Note(Bass(t), "4");
            left.Chord(chord, "4");
            left.Chord(chord, "4");
            for (const std::string& v : Rhythm(rhythms, m)) {
                right.Note(tune.Next(t), v);
            }
        }
        right.Bar();
        left.Bar();
    }
    return Piece("waltz", n, kThreeFour, 168, right, left);
}

// Rocking broken chords in eighths of 6/8 under a singing tune.
SPiece Barcarolle() {
    const int n = 20;
    CLine right;
    CLine left;
    CMelody tune(67, 81);
    const std::vector<std::vector<std::string>> rhythms = {
        {"4.", "4."}, {"4", "8", "4."}, {"4.", "4", "8"}, {"2."}, {"8", "8", "8", "4."}};
    for (int m = 0; m < n; ++m) {
        const STriad t = Triad(DegreeAt(m, n));
        const int b = Bass(t);
        if (m + 1 == n) {
            left.Note(b, "2.");
            right.Note(Near(t.root, 72), "2.");
        } else {
            const int f = Near(t.fifth, b + 7);
            for (int p : {b, f, b + 12, Near(t.third, b + 16), b + 12, f}) {
                left.Note(p, "8");
            }
            for (const std::string& v : Rhythm(rhythms, m)) {
                right.Note(tune.Next(t), v);
            }
        }
        right.Bar();
        left.Bar();
    }
    return Piece("barcarolle", n, kSixEight, 84, right, left);
}

// A march: bass and after-beat chords in eighths, a tune of eighths and sixteenths.
SPiece March() {
    const int n = 32;
    CLine right;
    CLine left;
    CMelody tune(67, 84);
    const std::vector<std::vector<std::string>> rhythms = {
        {"8", "8", "8", "8"},   {"4", "4"},      {"8.", "16", "4"},
        {"16", "16", "8", "4"}, {"4", "8", "8"}, {"2"}};
    for (int m = 0; m < n; ++m) {
        const STriad t = Triad(DegreeAt(m / 2, n / 2));
        const int b = Bass(t);
        const std::vector<int> chord = {Near(t.third, 57), Near(t.fifth, 60)};
        if (m + 1 == n) {
            left.Chord({b, b + 12}, "2");
            right.Note(Near(t.root, 72), "2");
        } else {
            left.Note(b, "8");
            left.Chord(chord, "8");
            left.Note(Near(t.fifth, b + 7) - 12 >= 36 ? Near(t.fifth, b + 7) - 12 : b, "8");
            left.Chord(chord, "8");
            for (const std::string& v :
                 m % 8 == 7 ? std::vector<std::string>{"2"} : Rhythm(rhythms, m)) {
                right.Note(tune.Next(t), v);
            }
        }
        right.Bar();
        left.Bar();
    }
    return Piece("march", n, kTwoFour, 112, right, left);
}

// An accompanied melody over an Alberti bass in eighths.
SPiece Sonatina() {
    const int n = 24;
    CLine right;
    CLine left;
    CMelody tune(67, 84);
    const std::vector<std::vector<std::string>> rhythms = {
        {"2", "4", "4"},  {"4", "4", "4", "4"},      {"8", "8", "8", "8", "2"},
        {"4.", "8", "2"}, {"4", "8", "8", "4", "4"}, {"1"}};
    for (int m = 0; m < n; ++m) {
        const STriad t = Triad(DegreeAt(m, n));
        const int b = Near(t.root, 48);
        const int f = Near(t.fifth, b + 7);
        const int th = Near(t.third, b + 14);
        if (m + 1 == n) {
            left.Chord({b, f}, "1");
            right.Note(Near(t.root, 72), "1");
        } else {
            for (int i = 0; i < 2; ++i) {
                for (int p : {b, f, th, f}) {
                    left.Note(p, "8");
                }
            }
            for (const std::string& v : Rhythm(rhythms, m)) {
                right.Note(tune.Next(t), v);
            }
        }
        right.Bar();
        left.Bar();
    }
    return Piece("sonatina", n, kFourFour, 132, right, left);
}

// A slow 12/8 in the siciliano's dotted rhythm over broken eighths.
SPiece Siciliano() {
    const int n = 16;
    CLine right;
    CLine left;
    CMelody tune(67, 81);
    const std::vector<std::vector<std::string>> beats = {
        {"8.", "16", "8"}, {"4", "8"}, {"4."}, {"8", "8", "8"}};
    for (int m = 0; m < n; ++m) {
        const STriad t = Triad(DegreeAt(m, n));
        const int b = Bass(t);
        if (m + 1 == n) {
            left.Note(b, "1.");
            right.Note(Near(t.root, 72), "1.");
        } else {
            const int f = Near(t.fifth, b + 7);
            const int th = Near(t.third, b + 16);
            for (int i = 0; i < 2; ++i) {
                for (int p : {b, f, b + 12, th, b + 12, f}) {
                    left.Note(p, "8");
                }
            }
            for (int beat = 0; beat < 4; ++beat) {
                for (const std::string& v : beats[size_t(m + beat * (m % 3 + 1)) % beats.size()]) {
                    right.Note(tune.Next(t), v);
                }
            }
        }
        right.Bar();
        left.Bar();
    }
    return Piece("siciliano", n, kTwelveEight, 72, right, left);
}

// A minuet: a bass of half and quarter notes under a tune of quarters and eighths.
SPiece Minuet() {
    const int n = 24;
    CLine right;
    CLine left;
    CMelody tune(67, 84);
    const std::vector<std::vector<std::string>> rhythms = {
        {"8", "8", "8", "8", "4"}, {"4", "4", "4"}, {"4", "8", "8", "4"}, {"2."}, {"2", "4"}};
    for (int m = 0; m < n; ++m) {
        const STriad t = Triad(DegreeAt(m, n));
        const int b = Bass(t);
        if (m + 1 == n) {
            left.Note(b, "2.");
            right.Note(Near(t.root, 72), "2.");
        } else {
            if (m % 2 == 0) {
                left.Note(b, "2");
                left.Note(Near(t.fifth, b + 7), "4");
            } else {
                left.Chord({b, Near(t.third, b + 4)}, "2.");
            }
            for (const std::string& v :
                 m % 4 == 3 ? std::vector<std::string>{"2."} : Rhythm(rhythms, m)) {
                right.Note(tune.Next(t), v);
            }
        }
        right.Bar();
        left.Bar();
    }
    return Piece("minuet", n, kThreeFour, 126, right, left);
}

// A slow song of long notes over wide broken chords in eighths.
SPiece Nocturne() {
    const int n = 16;
    CLine right;
    CLine left;
    CMelody tune(69, 86);
    const std::vector<std::vector<std::string>> rhythms = {
        {"2", "4", "4"}, {"2.", "4"}, {"4.", "8", "2"}, {"1"}, {"4", "4", "2"}};
    for (int m = 0; m < n; ++m) {
        const STriad t = Triad(DegreeAt(m, n));
        const int b = Near(t.root, 40);
        if (m + 1 == n) {
            left.Chord({b, b + 7}, "1");
            right.Note(Near(t.root, 72), "1");
        } else {
            const int f = Near(t.fifth, b + 7);
            const int th = Near(t.third, b + 16);
            for (int p : {b, f, b + 12, th, Near(t.fifth, b + 19), th, b + 12, f}) {
                left.Note(p, "8");
            }
            for (const std::string& v : Rhythm(rhythms, m)) {
                right.Note(tune.Next(t), v);
            }
        }
        right.Bar();
        left.Bar();
    }
    return Piece("nocturne", n, kFourFour, 60, right, left);
}

// ---------------------------------------------------------------- playing them

double Gauss(std::mt19937& engine, double sd) {
    if (sd <= 0) {
        return 0;
    }
    // Box-Muller over the raw draws, the same on every standard library.
    const double u1 = (double(engine()) + 0.5) / 4294967296.0;
    const double u2 = (double(engine()) + 0.5) / 4294967296.0;
    return sd * std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

double Uniform(std::mt19937& engine) {
    return (double(engine()) + 0.5) / 4294967296.0;
}

} // namespace

std::vector<SPiece> PianoPerformancePieces() {
    return {Prelude(),  Chorale(),   Waltz(),  Barcarolle(), March(),
            Sonatina(), Siciliano(), Minuet(), Nocturne()};
}

std::vector<SPerformanceStyle> PerformanceStyles() {
    std::vector<SPerformanceStyle> styles(3);
    styles[0] = {"even", 0, 0.01, 0.05, 4, 8, 5, 12, 6, 12, 20, 0, 0, 0, false};
    styles[1] = {"expressive", 0.10, 0.03, 0.20, 4, 15, 10, 30, 10, 8, 40, 10, 0.25, 0, true};
    styles[2] = {"free", -0.15, 0.05, 0.30, 4, 20, 15, 45, 14, 6, 60, 20, 0.6, 5, true};
    return styles;
}

STake PlayPerformance(const SPiece& piece, const SPerformanceStyle& style, uint32_t seed) {
    std::mt19937 engine(seed ^ uint32_t(std::hash<std::string>{}(piece.name + style.name)));
    STake take;
    take.measures = piece.MeasureCount();
    const int end = piece.MeasureStart(take.measures) + 1920;
    // The speed of each measure: a slow wander from the written tempo.
    // (The played time runs a whole note past the last measure, which may be a few short
    // measures.)
    std::vector<double> wander(size_t(take.measures) + 8, 1.0);
    for (size_t m = 1; m < wander.size(); ++m) {
        wander[m] = std::clamp(wander[m - 1] * (1.0 + Gauss(engine, style.wander)), 0.85, 1.15);
    }
    // The time of every tick.
    std::vector<double> ms(size_t(end) + 1, 0.0);
    for (int t = 0; t < end; ++t) {
        int measure = 0;
        int offset = 0;
        piece.Locate(t, measure, offset);
        const int length = std::max(1, piece.MeterOf(measure).GetLengthTicks());
        const double into = double(offset) / length;
        const double w = wander[size_t(measure)] +
                         (wander[size_t(measure) + 1] - wander[size_t(measure)]) * into;
        // Over the phrase's last measure the player holds back, more towards its end.
        const int phrase = std::max(1, style.phraseMeasures);
        const bool bPhraseEnd = measure % phrase == phrase - 1 && measure + 1 < take.measures;
        const double ending = bPhraseEnd ? into * into : 0;
        // A phrase's last beat is held longer still.
        int beat = 0;
        int pulse = 0;
        piece.MeterOf(measure).GetBeatAndPulseTicks(beat, pulse);
        const double hold = bPhraseEnd && offset >= length - beat ? style.fermata : 0;
        const double speed = (1.0 + style.drift * double(t) / end) * w /
                             (1.0 + style.ritardando * ending) / (1.0 + hold);
        ms[size_t(t) + 1] = ms[size_t(t)] + double(piece.TempoAt(t)) / 480000.0 / speed;
    }
    const double kLeadMs = 400;
    const auto at = [&](int tick) { return kLeadMs + ms[size_t(std::clamp(tick, 0, end))]; };

    // Each onset's displacement, each hand's against it, and each chord's spread.
    std::map<int, double> onsetShift;
    std::map<std::pair<int, int>, double> handShift;
    std::map<int, std::vector<int>> chords; // the notes at a written onset, by pitch
    for (size_t i = 0; i < piece.notes.size(); ++i) {
        chords[piece.notes[i].onset].push_back(int(i));
    }
    std::vector<double> spreadOf(piece.notes.size(), 0.0);
    int graces = 0;
    for (auto& [onset, members] : chords) {
        onsetShift[onset] = Gauss(engine, style.jitterMs);
        std::sort(members.begin(), members.end(), [&](int a, int b) {
            return piece.notes[size_t(a)].pitch < piece.notes[size_t(b)].pitch;
        });
        const double spread = members.size() >= 3 ? style.spreadMs * Uniform(engine)
                                                  : style.spreadMs * Uniform(engine) / 3;
        for (size_t k = 0; k < members.size() && members.size() > 1; ++k) {
            spreadOf[size_t(members[k])] = spread * double(k) / double(members.size() - 1);
        }
    }
    std::set<std::pair<int, int>> struck; // (written onset, pitch)
    for (size_t i = 0; i < piece.notes.size(); ++i) {
        const SNote& n = piece.notes[i];
        // One key is struck once, also where both hands' lines meet on it.
        if (!struck.insert({n.onset, n.pitch}).second) {
            continue;
        }
        const auto key = std::make_pair(n.voice, n.onset);
        if (handShift.count(key) == 0) {
            handShift[key] = Gauss(engine, style.handsMs);
        }
        int measure = 0;
        int offset = 0;
        piece.Locate(n.onset, measure, offset);
        int beat = 0;
        int pulse = 0;
        piece.MeterOf(measure).GetBeatAndPulseTicks(beat, pulse);
        const int accent =
            offset == 0 ? style.accent : (beat > 0 && offset % beat == 0 ? style.accent / 2 : 0);
        const int base = n.voice == 1 ? 72 : 62;
        const int velocity = std::clamp(
            int(std::lround(base + accent + Gauss(engine, style.velocityNoise))), 16, 124);
        const double lead = n.voice == 1 ? style.melodyLeadMs : 0;
        const double on = at(n.onset) + onsetShift[n.onset] + handShift[key] + spreadOf[i] - lead;
        const double off =
            std::max(on + 40, at(n.onset + n.duration) - 20 + Gauss(engine, style.releaseNoiseMs));
        take.notes.push_back({n.track, n.pitch, velocity, int(std::lround(std::max(0.0, on))),
                              int(std::lround(std::max(1.0, off)))});
        // A grace note a step above, just before the beat.
        if (n.voice == 1 && style.graceEvery > 0 && beat > 0 && offset % beat == 0 &&
            ++graces % style.graceEvery == 0) {
            const double graceOn = on - 55 - 20 * Uniform(engine);
            take.notes.push_back({n.track, n.pitch + 2, std::max(16, velocity - 10),
                                  int(std::lround(std::max(0.0, graceOn))),
                                  int(std::lround(std::max(1.0, graceOn + 50)))});
        }
    }
    // The pedal: up just after each downbeat and down again at once, up at the end.
    if (style.bPedal) {
        for (int m = 0; m < take.measures; ++m) {
            const double down = at(piece.MeasureStart(m)) + 60 + 20 * Uniform(engine);
            if (m > 0) {
                take.pedal.push_back({int(std::lround(down - 40)), 0});
            }
            take.pedal.push_back({int(std::lround(down)), 127});
        }
        take.pedal.push_back({int(std::lround(at(piece.MeasureStart(take.measures)) + 900)), 0});
    }
    std::stable_sort(take.notes.begin(), take.notes.end(),
                     [](const STakePlayed& a, const STakePlayed& b) { return a.onMs < b.onMs; });
    // A key is let go before it is struck again; a key is not struck twice within a few
    // milliseconds (a grace note on the pitch of the note before it is left out).
    std::vector<STakePlayed> kept;
    std::map<int, size_t> sounding; // pitch: the note struck last
    for (const STakePlayed& n : take.notes) {
        const auto it = sounding.find(n.pitch);
        if (it != sounding.end()) {
            STakePlayed& before = kept[it->second];
            if (n.onMs < before.onMs + 10) {
                continue;
            }
            before.offMs = std::min(before.offMs, n.onMs - 5);
        }
        sounding[n.pitch] = kept.size();
        kept.push_back(n);
    }
    take.notes = std::move(kept);
    RecordPlayedBeats(piece, at, take);
    return take;
}

} // namespace QV::corpus
