#include "engine/transcribe/ChordNameTranscription.h"

#include "engine/engrave/Ennote.h"
#include "engine/engrave/Entextc.h"
#include "engine/notation/elements/ChordTemplates.h"
#include "engine/notation/texts/ChrdName.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/midifile/TMPOCNTX.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/ChordStyle.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace QV {

namespace {

constexpr int kOpenEnd = INT_MAX;
constexpr int kBefore = INT_MIN; // a location before every location
constexpr int kUnset = -2;       // no current template yet
constexpr int kUnknown = -1;     // the template of an unknown-chord name

constexpr int kQualityMasks[4] = {
    (1 << 0) | (1 << 4) | (1 << 7),
    (1 << 0) | (1 << 3) | (1 << 7),
    (1 << 0) | (1 << 3) | (1 << 6),
    (1 << 0) | (1 << 4) | (1 << 8),
};
constexpr int kExtensionMasks[kChordExtensionCount] = {
    0,
    1 << 10,
    1 << 9,
    1 << 11,
    1 << 2,
    (1 << 10) | (1 << 2),
    (1 << 11) | (1 << 2),
    (1 << 10) | (1 << 3),
    1 << 5,
    (1 << 10) | (1 << 5),
    (1 << 10) | (1 << 9) | (1 << 2),
};
constexpr const char* kRootNames[12] = {"C",  "Db", "D",  "Eb", "E",  "F",
                                        "Gb", "G",  "Ab", "A",  "Bb", "B"};

int QualityOf(int t) {
    return t / 132;
}
int ExtensionOf(int t) {
    return t / 12 % 11;
}
int RootOf(int t) {
    return t % 12;
}
bool IsSuspended(int t) {
    return ExtensionOf(t) == 8 || ExtensionOf(t) == 9;
}
// The third of the template's triad above its root: 4 in major and augmented, 3 in minor
// and diminished.
int ThirdOf(int t) {
    return QualityOf(t) == 0 || QualityOf(t) == 3 ? 4 : 3;
}

std::string& UnknownText() {
    static std::string text = kChordNamePlaceholder;
    return text;
}

// Rounds to the nearest, halves away from zero, with a 64-bit product.
int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    const std::int64_t p = static_cast<std::int64_t>(a) * b;
    const std::int64_t h = (p < 0) == (c < 0) ? c / 2 : -(c / 2);
    return static_cast<int>((p + h) / c);
}

// One collected note: its start and end ticks (the end of the notes tied after it too),
// pitch and the metric unit at its start.
struct NoteRecord {
    int nStart = 0;
    int nEnd = 0;
    int nPitch = 0;
    int nUnit = 0;
    int Pc() const { return nPitch % 12; }
};

// The weight of a note in the window [a, b).
std::int64_t NoteWeight(const NoteRecord& n, int a, int b) {
    if (!(n.nStart < b && n.nEnd > a)) {
        return 0;
    }
    const int wp = std::clamp(32 + (84 - n.nPitch) * 96 / 60, 32, 128);
    const std::int64_t sounding =
        n.nStart == a ? static_cast<std::int64_t>(std::min(n.nEnd, b)) - a
                      : static_cast<std::int64_t>(std::min(n.nEnd, b)) - std::max(n.nStart, a);
    const std::int64_t unit = n.nStart == a ? n.nUnit : std::min(n.nUnit, 480);
    const double product = static_cast<double>(sounding) * static_cast<double>(unit);
    return static_cast<std::int64_t>(std::sqrt(product * wp / 128.0));
}

using Scores = std::array<std::int64_t, kChordTemplateCount>;

// The result of scoring a window.
struct Window {
    bool bChord = false;
    int nPresent = 0; // mask of the pitch classes present
    int nBassPc = -1; // the pitch class of the lowest collected note
    Scores scores{};
};

// The result of choosing among the scores.
struct Choice {
    int nTemplate = -1;
    bool bTied = true;
    std::int64_t nScore = 0;
};

class ChordNamer {
public:
    ChordNamer(CScore* pScore, const CStaffArrangement* pArrangement, const CChordStyle& style,
               int nFirst, int nLast, int nStep)
        : m_pScore(pScore), m_pSong(pScore->GetSong()), m_pConductor(pScore->GetConductor()),
          m_pArrangement(pArrangement), m_nFirst(nFirst), m_nLast(nLast), m_nStep(nStep) {
        m_pUndo = m_pSong->GetRecordingManager();
        m_pSong->GetChordNameDisplayOptions(m_options);
        InitChordTemplateWeights();
        for (int t = 0; t < kChordTemplateCount; ++t) {
            const int q = QualityOf(t);
            const int e = ExtensionOf(t);
            if (!style.IsEnabled(q, e)) {
                m_masks[t] = 0xFFFF;
                continue;
            }
            const int c = kQualityMasks[q] | kExtensionMasks[e];
            const int r = RootOf(t);
            m_masks[t] = ((c << r) | (c >> (12 - r))) & 0xFFF;
            m_texts[t] = ChordTemplateText(t, m_options);
        }
    }

    void Run() {
        CollectAllNotes();
        FindTonic();
        DeleteChordNames(m_pScore, m_pUndo, m_nFirst, m_nLast);
        for (int m = m_nFirst; m <= m_nLast; ++m) {
            FirstPass(m);
        }
        for (int m = m_nFirst; m <= m_nLast; ++m) {
            SecondPass(m);
        }
        WriteBasses();
        RemoveRepeats();
        m_pScore->ClearSelection(FALSE);
        m_pConductor->SetMeasuresNeedEngravingInAllTracks(m_nFirst, m_nLast);
    }

private:
    bool Enabled(int t) const { return m_masks[t] != 0xFFFF; }
    int MeasureStart(int m) const { return m_pConductor->GetAbsoluteTicks(CLocation(m, g_tvZero)); }
    int MeasureOfTick(int nTick) const {
        CLocation at;
        m_pConductor->TicksToLocation(nTick, at);
        return at.m_nMeasure;
    }

    // ---- Notes

    void CollectAllNotes() {
        const CStaffArrangement* pArrangement =
            m_pArrangement != nullptr ? m_pArrangement : m_pSong->GetStaffArrangement();
        if (pArrangement == nullptr) {
            return;
        }
        std::vector<CEngraveNote*> pieces;
        POSITION pos = nullptr;
        for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
             p = pArrangement->GetNextStaff(pos)) {
            CTrack* pTrack = p->GetTrack();
            if (p->IsHidden() || pTrack == nullptr || pTrack->IsDrum() || pTrack->IsConductor()) {
                continue;
            }
            pTrack->CollectNotesInRange(CLocation(m_nFirst, g_tvZero),
                                        CLocation(m_nLast + 1, g_tvZero), pieces);
        }
        for (CEngraveNote* n : pieces) {
            if (n != n->GetFirstEngraving()) {
                continue; // a continuation of a note that began before the range
            }
            CEngraveNote* pLast = n;
            while (pLast->GetNextPiece() != nullptr) {
                pLast = pLast->GetNextPiece();
            }
            const CLocation at = n->GetLocation();
            NoteRecord r;
            r.nStart = m_pConductor->GetAbsoluteTicks(at);
            r.nEnd = std::max(r.nStart + 1, m_pConductor->GetAbsoluteTicks(pLast->GetRelease()));
            r.nPitch = n->GetPitch();
            METER meter;
            m_pConductor->GetMeter(meter, at.m_nMeasure);
            r.nUnit = std::max(1, meter.GetMetricUnitAt(at.m_offset.GetTicks(), false));
            m_all.push_back(r);
            m_nLongest = std::max(m_nLongest, r.nEnd - r.nStart);
        }
        std::stable_sort(m_all.begin(), m_all.end(), [](const NoteRecord& a, const NoteRecord& b) {
            return a.nStart < b.nStart;
        });
    }

    void FindTonic() {
        int counts[12] = {};
        for (const NoteRecord& n : m_all) {
            ++counts[n.Pc()];
        }
        m_nTonic = static_cast<int>(std::max_element(std::begin(counts), std::end(counts)) -
                                    std::begin(counts));
    }

    // The notes that start in the measure.
    std::vector<NoteRecord> NotesOfMeasure(int m) const {
        const int a = MeasureStart(m);
        const int b = MeasureStart(m + 1);
        std::vector<NoteRecord> notes;
        for (const NoteRecord& n : m_all) {
            if (n.nStart >= a && n.nStart < b) {
                notes.push_back(n);
            }
        }
        return notes;
    }

    void DropNotesEndingBy(int nTick) {
        m_notes.erase(std::remove_if(m_notes.begin(), m_notes.end(),
                                     [&](const NoteRecord& n) { return n.nEnd <= nTick; }),
                      m_notes.end());
    }

    // ---- Scoring

    Window Score(const std::vector<NoteRecord>& notes, int a, int b, bool bPenalty) const {
        Window w;
        if (notes.empty()) {
            return w;
        }
        std::int64_t profile[12] = {};
        int nBass = INT_MAX;
        int nTop = INT_MIN;
        for (const NoteRecord& n : notes) {
            profile[n.Pc()] += NoteWeight(n, a, b);
            if (n.nStart < b && n.nEnd > a) {
                w.nPresent |= 1 << n.Pc();
            }
            nBass = std::min(nBass, n.nPitch);
            nTop = std::max(nTop, n.nPitch);
        }
        // Implied tones of a window with fewer than three pitch classes.
        const int T = m_nTonic;
        auto pc = [&](int i) { return (T + i) % 12; };
        auto add = [&](int p, int nWeight) {
            w.nPresent |= 1 << p;
            profile[p] = nWeight;
        };
        const int nCount = __builtin_popcount(static_cast<unsigned>(w.nPresent));
        auto present = [&](int p) { return (w.nPresent & (1 << p)) != 0; };
        if (nCount == 0) {
            return w;
        }
        if (nCount == 1) {
            if (present(T)) {
                add(pc(4), 160);
                add(pc(7), 144);
            } else if (present(pc(7))) {
                add(pc(2), 144);
                add(pc(11), 144);
            } else {
                return w;
            }
        } else if (nCount == 2) {
            if (present(T) && (present(pc(4)) || present(pc(3)))) {
                add(pc(7), 144);
            } else if (present(pc(7)) && present(pc(11))) {
                add(pc(2), 144);
            } else {
                return w;
            }
        }
        const int nTopPc = nTop % 12;
        const int nBassPc = nBass % 12;
        w.nBassPc = nBassPc;
        for (int t = 0; t < kChordTemplateCount; ++t) {
            if (!Enabled(t)) {
                continue;
            }
            const int q = QualityOf(t);
            const int e = ExtensionOf(t);
            const int r = RootOf(t);
            std::int64_t score = 0;
            std::int64_t penalty = 0;
            for (int p = 0; p < 12; ++p) {
                const int i = (p - r + 12) % 12;
                if (profile[p] > 0) {
                    const int role = p == nTopPc ? 1 : p == nBassPc ? 0 : 2;
                    score += GetChordTemplateWeight(q, e, role, i) * profile[p] / 128;
                } else {
                    penalty += GetChordTemplateWeight(q, e, 3, i);
                }
            }
            if (bPenalty && penalty < 0) {
                score = (penalty + 128) * score / 128;
            }
            w.scores[t] = score;
        }
        w.bChord = true;
        return w;
    }

    // The total weight of the notes of a pitch class from tick 0 on.
    std::int64_t PitchClassWeight(const std::vector<NoteRecord>& notes, int p) const {
        std::int64_t total = 0;
        for (const NoteRecord& n : notes) {
            if (n.Pc() == p) {
                total += NoteWeight(n, 0, kOpenEnd);
            }
        }
        return total;
    }

    // The enabled template rooted on the window's bass with the tones of template t (the
    // best scoring of them), or -1.
    int SameTonesOnBass(const Window& w, int t) const {
        int nFound = -1;
        for (int u = 0; u < kChordTemplateCount; ++u) {
            if (Enabled(u) && RootOf(u) == w.nBassPc && m_masks[u] == m_masks[t] &&
                w.scores[u] > 0 && (nFound < 0 || w.scores[u] > w.scores[nFound])) {
                nFound = u;
            }
        }
        return nFound;
    }

    // The enabled template with the tones of template t on the pitch class of the pitch, or -1.
    int SameTonesOnRoot(int t, int nPitch) const {
        if (nPitch < 0) {
            return -1;
        }
        for (int u = 0; u < kChordTemplateCount; ++u) {
            if (Enabled(u) && RootOf(u) == nPitch % 12 && m_masks[u] == m_masks[t]) {
                return u;
            }
        }
        return -1;
    }

    // The enabled template on the root of t1 with the tones of both t1 and t2 (of t1's
    // quality when two have them), or -1.
    int JoinedTemplate(int t1, int t2) const {
        const int nMask = m_masks[t1] | m_masks[t2];
        int nFound = -1;
        for (int u = 0; u < kChordTemplateCount; ++u) {
            if (Enabled(u) && RootOf(u) == RootOf(t1) && m_masks[u] == nMask &&
                (nFound < 0 || QualityOf(u) == QualityOf(t1))) {
                nFound = u;
            }
        }
        return nFound;
    }

    // Whether a note of the pitch class starts in [a, b) with a lower and a higher note
    // sounding as it starts: a tone of an inner voice, not a passing tone of the bass line
    // or the melody.
    bool HeardInInnerVoice(int nPc, int a, int b) const {
        const auto byStart = [](const NoteRecord& n, int nTick) { return n.nStart < nTick; };
        const auto first = std::lower_bound(m_all.begin(), m_all.end(), a, byStart);
        const auto last = std::lower_bound(first, m_all.end(), b, byStart);
        for (auto it = first; it != last; ++it) {
            if (it->Pc() != nPc) {
                continue;
            }
            bool bLower = false;
            bool bHigher = false;
            // The notes sounding at its start began at most the longest note's length before.
            auto o = std::upper_bound(m_all.begin(), m_all.end(), it->nStart,
                                      [](int nTick, const NoteRecord& n) { return nTick < n.nStart; });
            while (o != m_all.begin() && !(bLower && bHigher)) {
                --o;
                if (o->nStart < it->nStart - m_nLongest) {
                    break;
                }
                if (o->nEnd > it->nStart) {
                    bLower = bLower || o->nPitch < it->nPitch;
                    bHigher = bHigher || o->nPitch > it->nPitch;
                }
            }
            if (bLower && bHigher) {
                return true;
            }
        }
        return false;
    }

    // Whether every tone that template t adds to template c is heard in an inner voice in
    // [a, b).
    bool AddedTonesHeardInside(int c, int t, int a, int b) const {
        const int nAdded = m_masks[t] & ~m_masks[c];
        for (int p = 0; p < 12; ++p) {
            if ((nAdded & (1 << p)) != 0 && !HeardInInnerVoice(p, a, b)) {
                return false;
            }
        }
        return true;
    }

    Choice Choose(const Window& w, const std::vector<NoteRecord>& notes, int C) const {
        Choice c;
        int nBest = -1;
        std::int64_t best = 0;
        int nSharing = 0;
        const bool bCurrent = C >= 0;
        for (int t = 0; t < kChordTemplateCount; ++t) {
            if (!Enabled(t)) {
                continue;
            }
            const std::int64_t s = w.scores[t];
            if (nBest < 0 || s > best) {
                nBest = t;
                best = s;
                nSharing = 1;
                continue;
            }
            if (s != best) {
                continue;
            }
            if (t == C) {
                nBest = t;
                continue;
            }
            if (bCurrent && RootOf(t) == RootOf(nBest)) {
                const int r = RootOf(t);
                int nThird = -1;
                if (QualityOf(t) == 1 && (w.nPresent & (1 << ((r + 3) % 12))) == 0) {
                    nThird = (r + 3) % 12;
                } else if (QualityOf(t) == 0 && (w.nPresent & (1 << ((r + 4) % 12))) == 0) {
                    nThird = (r + 4) % 12;
                }
                if (nThird >= 0 && (m_masks[C] & (1 << nThird)) != 0) {
                    nBest = t;
                    nSharing = 1;
                    continue;
                }
            }
            ++nSharing;
        }
        // One pitch-class set read on two roots (a sixth chord and the minor seventh on its
        // sixth, a diminished seventh on any of its tones): the bass gives the root.
        if (nBest >= 0 && best > 0 && RootOf(nBest) != w.nBassPc) {
            const int nOnBass = SameTonesOnBass(w, nBest);
            if (nOnBass >= 0) {
                nBest = nOnBass;
                best = w.scores[nOnBass];
                nSharing = 1;
            }
        }
        if (nBest < 0 || best <= 0) {
            return c; // no chord, tied
        }
        c.nTemplate = nBest;
        c.nScore = best;
        c.bTied = false;
        if (nBest != C && nSharing > 1) {
            c.bTied = true;
            std::int64_t most = -1;
            for (int t = 0; t < kChordTemplateCount; ++t) {
                if (Enabled(t) && w.scores[t] == best) {
                    const std::int64_t weight = PitchClassWeight(notes, RootOf(t));
                    if (weight > most) {
                        most = weight;
                        c.nTemplate = t;
                    }
                }
            }
        }
        return c;
    }

    // ---- Chord names

    CEngraveChordName* NameAt(int nTick, bool bCreate) const {
        CLocation at;
        m_pConductor->TicksToLocation(nTick, at);
        if (at.m_nMeasure < 0 || at.m_nMeasure >= m_pConductor->GetMeasureCount()) {
            return nullptr;
        }
        return m_pConductor->GetOrCreateEngraveChordName(at.m_nMeasure, at.m_offset, m_pUndo,
                                                         bCreate);
    }

    // The lowest note sounding at the tick, when it is also the lowest of all notes that
    // sound in the beat from there (a melody note heard alone before the accompaniment comes
    // in is no bass) and lies less than an octave above the lowest note of the whole note
    // before (the chord of an accompaniment's off beat, between the strokes of its bass, is
    // not on its own lowest tone); or -1.
    int BassPitchAt(int nTick) const {
        const auto lowestIn = [&](int a, int b, bool bStartingBy) {
            int nLowest = INT_MAX;
            const auto byStart = [](const NoteRecord& n, int t) { return n.nStart < t; };
            const auto last = std::lower_bound(m_all.begin(), m_all.end(), b, byStart);
            const auto first = std::lower_bound(m_all.begin(), last, a - m_nLongest, byStart);
            for (auto it = first; it != last; ++it) {
                if (it->nEnd > a && (!bStartingBy || it->nStart <= a)) {
                    nLowest = std::min(nLowest, it->nPitch);
                }
            }
            return nLowest;
        };
        const int nBass = lowestIn(nTick, nTick + 1, true);
        if (nBass == INT_MAX || nBass != lowestIn(nTick, nTick + 480, false)) {
            return -1;
        }
        const int nBefore = lowestIn(nTick - 1920, nTick, false);
        return nBefore == INT_MAX || nBass < nBefore + 12 ? nBass : -1;
    }

    // The text of template t at the tick: its name, and "/" with the bass when the lowest
    // note sounding there is the third or the fifth of its triad ("C/E", "G7/B", "F/C").
    std::string TextAt(int nTick, int t) const {
        if (t < 0) {
            return UnknownText();
        }
        const int nBass = BassPitchAt(nTick);
        if (nBass < 0) {
            return m_texts[t];
        }
        const int nPc = nBass % 12;
        const int nTriad = ((kQualityMasks[QualityOf(t)] << RootOf(t)) |
                            (kQualityMasks[QualityOf(t)] >> (12 - RootOf(t)))) & 0xFFF;
        if (nPc == RootOf(t) || (nTriad & (1 << nPc)) == 0) {
            return m_texts[t];
        }
        return m_texts[t] + "/" + kRootNames[nPc];
    }

    // A name with the text and template at the tick (the one standing there takes it).
    CEngraveChordName* Place(int nTick, int nTemplate) {
        CEngraveChordName* p = NameAt(nTick, true);
        if (p == nullptr) {
            return nullptr;
        }
        const std::string& text = nTemplate >= 0 ? m_texts[nTemplate] : UnknownText();
        if (p->GetText() != text) {
            p->SetText(m_pUndo, text);
        }
        p->SetTemplate(m_pUndo, nTemplate);
        p->SetValue(m_pUndo, 0);
        m_shown[p] = nTemplate;
        return p;
    }

    void Remove(CEngraveChordName* p) {
        if (p != nullptr) {
            m_shown.erase(p);
            p->Delete(m_pUndo, true);
        }
    }

    // ---- First pass

    struct Search {
        bool bFound = false;
        int nTemplate = -1;
        bool bMovedBack = false;
        int nPresent = 0;
    };

    Search SearchFrom(int L, int B) const {
        Search result;
        int w = L;
        if (w < B) {
            return result;
        }
        for (;;) {
            const Window window = Score(m_notes, w, kOpenEnd, true);
            result.nPresent = window.nPresent;
            if (window.bChord) {
                const Choice c = Choose(window, m_notes, m_C);
                if ((!c.bTied && c.nScore > 0) || (m_C >= 0 && c.nTemplate == m_C)) {
                    result.bFound = true;
                    result.nTemplate = c.nTemplate;
                    return result;
                }
                result.bMovedBack = true;
                if (w == 0 || w == MeasureStart(MeasureOfTick(w))) {
                    return result;
                }
            }
            // The latest boundary before w.
            auto it = std::lower_bound(m_boundaries.begin(), m_boundaries.end(), w);
            if (it == m_boundaries.begin()) {
                return result;
            }
            w = *(it - 1);
            if (w < B) {
                return result;
            }
        }
    }

    void AddBoundary(int nTick) {
        auto it = std::lower_bound(m_boundaries.begin(), m_boundaries.end(), nTick);
        if (it == m_boundaries.end() || *it != nTick) {
            m_boundaries.insert(it, nTick);
        }
    }

    void PlaceUnknownAtK() {
        if (m_C != kUnknown) {
            Place(m_K, kUnknown);
            m_U = m_K;
            m_C = kUnknown;
        }
    }

    void Section(int L, int E, int nMeasureStart, int nMeasureEnd) {
        // 1.
        while (m_nNext < m_all.size() && m_all[m_nNext].nStart < E) {
            m_notes.push_back(m_all[m_nNext++]);
        }
        // 2.
        const bool bStartsAtL = std::any_of(m_notes.begin(), m_notes.end(),
                                            [&](const NoteRecord& n) { return n.nStart == L; });
        if (!bStartsAtL) {
            if (m_K == L) {
                m_K = E;
            }
            return;
        }
        // 3.
        int B = m_U > m_P ? m_U : L;
        B = std::max(B, nMeasureStart);
        const Search s = SearchFrom(L, B);
        // 4.
        if (!s.bFound) {
            // A beat that names no chord of its own, struck where the measure starts (the bass
            // of a waltz alone on one): a chord that the next beats name may start there.
            if (L == nMeasureStart && m_K == L) {
                m_nPending = L;
                m_nPendingPresent = s.nPresent;
            }
            if (m_C >= 0 && (s.nPresent & ~m_masks[m_C]) == 0) {
                m_K = E;
                DropNotesEndingBy(E);
            } else {
                PlaceUnknownAtK();
                DropNotesEndingBy(m_K);
            }
            return;
        }
        // 5.
        // A chord on the current chord's root, named earlier in this measure: the tones it
        // adds are heard later under the same chord (an arpeggio's ninth or seventh), so the
        // name standing there takes the chord of both when there is one and the tones it adds
        // sound in an inner voice; a chord of fewer tones adds no name.
        // A suspended chord that resolves to its third is a new chord, as the merging keeps
        // it (a seventh after its suspension, whose template's tones the suspension's hold).
        const bool bResolves = m_C >= 0 && IsSuspended(m_C) && !IsSuspended(s.nTemplate) &&
                               QualityOf(s.nTemplate) == 0;
        int nJoined = m_C >= 0 && s.nTemplate != m_C && m_P >= nMeasureStart && !bResolves &&
                              RootOf(s.nTemplate) == RootOf(m_C) && NameAt(m_P, false) != nullptr
                          ? JoinedTemplate(m_C, s.nTemplate)
                          : -1;
        if (nJoined >= 0 && nJoined != m_C && !AddedTonesHeardInside(m_C, nJoined, m_P, E)) {
            nJoined = -1;
        }
        if (nJoined >= 0) {
            if (nJoined != m_C) {
                Place(m_P, nJoined);
                m_C = nJoined;
                m_M = m_masks[nJoined];
            }
        } else if (s.nTemplate != m_C) {
            int t = s.nTemplate;
            if (!s.bMovedBack && m_nPending >= nMeasureStart && m_nPending < L &&
                (m_nPendingPresent & ~m_masks[t]) == 0) {
                // The chord starts with the measure's first beat, whose tones are all its
                // own; the bass struck there gives the root of a set of tones read on two
                // roots (F#m7 over F#, not A6).
                const int nOnBass = SameTonesOnRoot(t, BassPitchAt(m_nPending));
                t = nOnBass >= 0 ? nOnBass : t;
                m_K = m_nPending;
            } else if (!s.bMovedBack && m_K != L) {
                PlaceUnknownAtK();
                m_K = L;
            }
            Place(m_K, t);
            m_C = t;
            Extend(t);
            m_P = m_K;
            m_M = m_masks[t];
        }
        m_nPending = kBefore;
        // 6.
        m_K = E == nMeasureEnd ? nMeasureEnd : E;
        DropNotesEndingBy(E);
    }

    // An unknown-chord name stands between the last named chord and the new name at K: the
    // new name reaches back over the sections its tones explain.
    void Extend(int t) {
        if (!(m_U > m_P && m_K > m_U)) {
            return;
        }
        int n = m_K;
        int nLastB = -1;
        for (;;) {
            auto it = std::lower_bound(m_boundaries.begin(), m_boundaries.end(), n);
            if (it == m_boundaries.begin()) {
                break;
            }
            const int b = *(it - 1);
            std::int64_t total = 0;
            std::int64_t inside = 0;
            for (const NoteRecord& note : m_notes) {
                const std::int64_t w = NoteWeight(note, b, n);
                total += w;
                if ((m_masks[t] & (1 << note.Pc())) != 0) {
                    inside += w;
                }
            }
            if (total == 0 || inside < (total / 128) * 104) {
                break;
            }
            Place(b, t);
            nLastB = b;
            n = b;
            if (b <= m_U) {
                break;
            }
        }
        if (nLastB >= 0) {
            Remove(NameAt(m_K, false));
            m_K = nLastB;
        }
        m_boundaries.erase(
            m_boundaries.begin(),
            std::upper_bound(m_boundaries.begin(), m_boundaries.end(), m_U));
    }

    // The measure's tempo in beats per minute.
    int BeatsPerMinute(int m) {
        const int a = MeasureStart(m);
        const int b = MeasureStart(m + 1);
        CTempoContext tempo(m_pConductor);
        const std::int64_t units =
            static_cast<std::int64_t>(tempo.TicksToTime(b)) - tempo.TicksToTime(a);
        if (units < 100) {
            return 60;
        }
        return static_cast<int>(static_cast<std::int64_t>(60000) * 100 * (b - a) / (480 * units));
    }

    // A split point of the step [s, e), and the share of its group (of 128).
    bool FindSplit(const std::vector<NoteRecord>& measureNotes, int s, int e, int bpm, int& x,
                   int& nShare) const {
        if (bpm >= 160) {
            return false;
        }
        std::vector<std::pair<int, std::int64_t>> groups; // start, sum
        std::int64_t total = 0;
        for (const NoteRecord& n : measureNotes) {
            if (n.nStart < s || n.nStart >= e) {
                continue;
            }
            const std::int64_t sounding = std::min(n.nEnd, e) - n.nStart;
            total += sounding;
            auto it = std::find_if(groups.begin(), groups.end(),
                                   [&](const auto& g) { return g.first == n.nStart; });
            if (it == groups.end()) {
                groups.emplace_back(n.nStart, sounding);
            } else {
                it->second += sounding;
            }
        }
        std::sort(groups.begin(), groups.end());
        const std::pair<int, std::int64_t>* pCandidate = nullptr;
        for (const auto& g : groups) {
            if (g.first > s && (pCandidate == nullptr || g.second > pCandidate->second)) {
                pCandidate = &g;
            }
        }
        if (pCandidate == nullptr || total == 0) {
            return false;
        }
        const int nLimit = bpm <= 60 ? 36 : 36 + MulDiv(bpm - 60, 92, 100);
        if (!(pCandidate->second > nLimit * total / 128)) {
            return false;
        }
        x = pCandidate->first;
        nShare = static_cast<int>(128 * pCandidate->second / total);
        return true;
    }

    void FirstPass(int m) {
        const int a = MeasureStart(m);
        const int b = MeasureStart(m + 1);
        const int bpm = BeatsPerMinute(m);
        m_K = a;
        m_nPending = kBefore;
        const std::vector<NoteRecord> measureNotes = NotesOfMeasure(m);
        METER meter;
        m_pConductor->GetMeter(meter, m);
        const int nStep = m_nStep > 0 ? m_nStep : meter.m_denominator == 8 ? 240 : 480;
        for (int s = a; s < b; s += nStep) {
            const int e = std::min(s + nStep, b);
            AddBoundary(s);
            int x = 0;
            int nShare = 0;
            const bool bSplit = FindSplit(measureNotes, s, e, bpm, x, nShare);
            int L = s;
            if (bSplit) {
                AddBoundary(x);
                Section(s, x, a, b);
                L = x;
            }
            Section(L, e, a, b);
            if (bSplit && m_P == x && nShare >= 97) {
                Remove(NameAt(s, false));
            }
        }
    }

    // ---- Second pass

    // Merges B into A over the joined window; true when it did.
    // Whether a note of the pitch class sounds in [a, b).
    static bool Sounds(const std::vector<NoteRecord>& notes, int nPc, int a, int b) {
        return std::any_of(notes.begin(), notes.end(), [&](const NoteRecord& n) {
            return n.Pc() == nPc && n.nStart < b && n.nEnd > a;
        });
    }

    bool Merge(CEngraveChordName* pA, const Scores& SA, CEngraveChordName* pB,
               int nTickB, const Scores& SB, const std::vector<NoteRecord>& notes, int a,
               int b) {
        const int tA = pA->m_nTemplate;
        const int tB = pB->m_nTemplate;
        if (tA < 0 || tB < 0 || SB[tB] <= 0) {
            return false;
        }
        if (IsSuspended(tA) && RootOf(tB) == RootOf(tA) && QualityOf(tB) == 0 &&
            !IsSuspended(tB)) {
            return false;
        }
        const Window joined = Score(notes, a, b, true);
        if (!joined.bChord) {
            return false;
        }
        const Choice J = Choose(joined, notes, kUnset);
        if (J.nTemplate < 0) {
            return false;
        }
        // A joined chord on the root of a major or minor triad whose third sounds in either
        // span, with the other third or a suspension in its place, hides a change of the chord
        // (Eb, then Ebm6; F7sus4, then F7): the names stay apart.
        for (const auto& [x, from, to] : {std::tuple{tA, a, nTickB}, std::tuple{tB, nTickB, b}}) {
            const int j = J.nTemplate;
            const int nThird = (RootOf(x) + ThirdOf(x)) % 12;
            if (RootOf(x) == RootOf(j) && QualityOf(x) <= 1 && !IsSuspended(x) &&
                (ThirdOf(j) != ThirdOf(x) || IsSuspended(j)) &&
                Sounds(notes, nThird, from, to)) {
                return false;
            }
        }
        const std::int64_t r1 = SA[tA] < 1 ? 128 : 128 * SA[J.nTemplate] / SA[tA];
        const std::int64_t r2 = 128 * SB[J.nTemplate] / SB[tB];
        if (!((r1 >= 127 && r2 >= 92) || (r2 >= 127 && r1 >= 92))) {
            return false;
        }
        m_carriedText = pB->GetText();
        m_nCarriedTemplate = tB;
        const auto shownB = m_shown.find(pB);
        m_nCarriedShown = shownB != m_shown.end() ? shownB->second : tB;
        Remove(pB);
        if (pA->GetText() != m_texts[J.nTemplate]) {
            pA->SetText(m_pUndo, m_texts[J.nTemplate]);
        }
        m_shown[pA] = J.nTemplate;
        return true;
    }

    std::vector<std::pair<int, CEngraveChordName*>> NamesOfMeasure(int m) const {
        std::vector<std::pair<int, CEngraveChordName*>> names;
        CTrackMeasure* pMeasure = m_pConductor->GetMeasure(m, nullptr, false);
        if (pMeasure == nullptr) {
            return names;
        }
        for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
             s = s->GetLater()) {
            if (CEngraveChordName* p = s->GetOrCreateEngraveChordName(nullptr, false)) {
                CLocation at;
                s->GetLocation(at);
                names.emplace_back(m_pConductor->GetAbsoluteTicks(at), p);
            }
        }
        return names;
    }

    void SecondPass(int m) {
        const int nStart = MeasureStart(m);
        const int nNext = MeasureStart(m + 1);
        // 1.
        if (m_bCarry) {
            if (NameAt(nStart, false) == nullptr) {
                CEngraveChordName* p = NameAt(nStart, true);
                if (p != nullptr) {
                    p->SetText(m_pUndo, m_carryText);
                    p->SetTemplate(m_pUndo, m_nCarryTemplate);
                    p->SetValue(m_pUndo, 0);
                    m_shown[p] = m_nCarryShown;
                }
            }
            m_bCarry = false;
        }
        // 2.
        const std::vector<NoteRecord> notes = NotesOfMeasure(m);
        const auto scoresOf = [&](int a, int b) {
            const Window w = Score(notes, a, b, false);
            return w.bChord ? w.scores : Scores{};
        };
        // 3.
        CEngraveChordName* pA = nullptr;
        CEngraveChordName* pB = nullptr;
        int a = nStart;
        int b = nStart;
        Scores SA{};
        for (const auto& [n, pN] : NamesOfMeasure(m)) {
            const Scores SB = scoresOf(b, n);
            bool bMerged = false;
            if (pA != nullptr && pB != nullptr) {
                bMerged = Merge(pA, SA, pB, b, SB, notes, a, n);
                if (bMerged) {
                    SA = scoresOf(a, n);
                }
            }
            if (!bMerged) {
                pA = pB;
                a = b;
                SA = SB;
            }
            pB = pN;
            b = n;
        }
        // 4. The measure's last two names are tried whenever it ends with two or more: a
        // chord that its first beats do not show whole (a walking bass's sixth or seventh
        // that comes later) is then named once for the measure when one chord explains both.
        if (pA != nullptr && pB != nullptr) {
            const Scores SB = scoresOf(b, nNext);
            if (Merge(pA, SA, pB, b, SB, notes, a, kOpenEnd)) {
                m_bCarry = true;
                m_carryText = m_carriedText;
                m_nCarryTemplate = m_nCarriedTemplate;
                m_nCarryShown = m_nCarriedShown;
            }
        }
    }

    // ---- Basses

    // A chord whose lowest note, where it is named, is the third or fifth of its triad is
    // named over that bass ("C/E"). A name that only repeats the chord before it inside a
    // measure (a walking bass's later beats) gets none: the repeat goes.
    void WriteBasses() {
        int nBefore = kUnknown;
        for (int m = m_nFirst; m <= m_nLast; ++m) {
            const int nStart = MeasureStart(m);
            for (const auto& [n, p] : NamesOfMeasure(m)) {
                const auto shown = m_shown.find(p);
                const int t = shown != m_shown.end() ? shown->second : kUnknown;
                if (t >= 0 && (t != nBefore || n == nStart)) {
                    const std::string text = TextAt(n, t);
                    if (p->GetText() != text) {
                        p->SetText(m_pUndo, text);
                    }
                }
                nBefore = t;
            }
        }
    }

    // ---- Third pass

    void RemoveRepeats() {
        std::string last = "x";
        for (int m = m_nFirst; m <= m_nLast; ++m) {
            for (const auto& [n, p] : NamesOfMeasure(m)) {
                if (p->GetText() == last) {
                    Remove(p);
                } else {
                    last = p->GetText();
                }
            }
        }
    }

    CScore* m_pScore;
    CSong* m_pSong;
    CConductor* m_pConductor;
    const CStaffArrangement* m_pArrangement;
    CUndoManager* m_pUndo = nullptr;
    int m_nFirst;
    int m_nLast;
    int m_nStep;
    CChordNameDisplayOptions m_options;
    std::array<int, kChordTemplateCount> m_masks{};
    std::array<std::string, kChordTemplateCount> m_texts;
    int m_nTonic = 0;

    std::vector<NoteRecord> m_all;   // every note of the range, by start
    int m_nLongest = 0;              // the longest of them, in ticks
    std::size_t m_nNext = 0;         // the next of them to collect
    std::vector<NoteRecord> m_notes; // the first pass's note list
    std::vector<int> m_boundaries;
    int m_C = kUnset;
    int m_K = 0;
    int m_P = kBefore;
    int m_M = 0;
    int m_U = kBefore;
    int m_nPending = kBefore;  // a measure's start whose beat named no chord of its own
    int m_nPendingPresent = 0; // the pitch classes present there

    bool m_bCarry = false;
    std::string m_carryText;
    int m_nCarryTemplate = -1;
    int m_nCarryShown = -1;
    std::string m_carriedText;
    int m_nCarriedShown = -1;
    // The template whose text each name shows (a merged name keeps the template that named
    // it and shows the joined chord's text).
    std::map<const CEngraveChordName*, int> m_shown;
    int m_nCarriedTemplate = -1;
};

} // namespace

std::string ChordTemplateText(int nTemplate, const CChordNameDisplayOptions& options) {
    std::string suffix;
    FormatChordSuffix(suffix, QualityOf(nTemplate), ExtensionOf(nTemplate), options);
    return kRootNames[RootOf(nTemplate)] + suffix;
}

int ChordTemplateMask(int nTemplate) {
    const int c = kQualityMasks[QualityOf(nTemplate)] | kExtensionMasks[ExtensionOf(nTemplate)];
    const int r = RootOf(nTemplate);
    return ((c << r) | (c >> (12 - r))) & 0xFFF;
}

const std::string& GetUnknownChordNameText() {
    return UnknownText();
}

void SetUnknownChordNameText(const std::string& text) {
    UnknownText() = text;
}

void TranscribeChordNames(CScore* pScore, const CStaffArrangement* pArrangement,
                          const CChordStyle& style, int nFirst, int nLast, int nStepTicks) {
    CConductor* pConductor = pScore != nullptr ? pScore->GetConductor() : nullptr;
    if (pConductor == nullptr || pScore->GetSong() == nullptr ||
        pConductor->GetMeasureCount() == 0) {
        return;
    }
    pScore->WaitForRepaginationPause();
    if (nLast < 0 || nLast >= pConductor->GetMeasureCount()) {
        nLast = pConductor->GetMeasureCount() - 1;
    }
    nFirst = std::max(nFirst, 0);
    if (nFirst > nLast) {
        return;
    }
    ChordNamer(pScore, pArrangement, style, nFirst, nLast, nStepTicks).Run();
}

} // namespace QV
