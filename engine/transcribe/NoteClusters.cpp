#include "engine/transcribe/NoteClusters.h"

#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/midifile/TMPOCNTX.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <climits>
#include <set>
#include <tuple>

namespace QV {

namespace {

// Onsets closer than this belong to one group; a group spanning less than the limit is
// one cluster.
constexpr int kGroupGapMs = 30;
constexpr int kClusterSpanLimitMs = 31;
// A cluster joins the one before it when it follows it by less than this, and by less
// than a third of the time to the earliest end among their notes.
constexpr int kJoinLimitMs = 150;
// The notes of a rolled chord in a written score start less than a thirty-second apart from
// the first to the last.
constexpr int kRolledChordTicks = 60;
constexpr int kLongestIntervalMs = 30000;
// Clusters stand at least this many ticks apart, on a grid of this many ticks.
constexpr int kClusterTickGrid = 15;
// Where clusters stand closer in ticks than the grid, as in a dense passage at a very slow
// tempo, each push adds to the next; a cluster that would land more than a quarter note
// past its own ticks sounds with the cluster before it instead, so that the rhythm never
// runs on beyond the notes.
constexpr int kLongestClusterPush = 480;

constexpr int kTupletNormalCounts[] = {1, 1, 2, 2, 4, 4, 4, 8, 8, 8, 8, 8};

// The next event of the stream, from p on, that the test accepts.
template <typename Test> CEvent* NextMatching(CEvent* p, Test test) {
    while (p != nullptr && !test(p)) {
        p = p->GetNext();
    }
    return p;
}

// Merges the events that the test accepts from the streams of all tracks in time order;
// of equal times the one offered first goes first. The visitor sees each in turn.
template <typename Test, typename Visit>
void MergeTrackEvents(CTrackList* pTrackList, Test test, Visit visit) {
    // (time, order of offer, event)
    std::set<std::tuple<int, long, CEvent*>> waiting;
    long nOffered = 0;
    POSITION pos = nullptr;
    for (CTrack* pTrack = pTrackList->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = pTrackList->GetNextTrack(pos)) {
        if (pTrack->GetEventStream() == nullptr) {
            continue;
        }
        CEvent* p = NextMatching(pTrack->GetEventStream()->GetFirst(), test);
        if (p != nullptr) {
            waiting.emplace(p->GetTime(), nOffered++, p);
        }
    }
    while (!waiting.empty()) {
        CEvent* p = std::get<2>(*waiting.begin());
        waiting.erase(waiting.begin());
        visit(p);
        if (CEvent* pNext = NextMatching(p->GetNext(), test)) {
            waiting.emplace(pNext->GetTime(), nOffered++, pNext);
        }
    }
}

// A note-on's work times: with the tempo, its start in milliseconds, standing as its end
// too until its note-off gives the end; without, its start and end in ticks.
CEventNoteOn* StampNoteOn(CTempoContext& context, bool bUseTempo, CEvent* p) {
    auto* pOn = static_cast<CEventNoteOn*>(p);
    if (bUseTempo) {
        const int nStart = context.TicksToMilliseconds(pOn->GetTime());
        pOn->SetWorkStartMs(nStart);
        pOn->SetTimeMs(nStart);
    } else {
        pOn->SetWorkStartMs(pOn->GetTime());
        pOn->SetTimeMs(pOn->GetReleaseTime());
    }
    return pOn;
}

// A note-off gives its note-on the end in milliseconds.
void StampNoteOff(CTempoContext& context, CEvent* p) {
    if (CEventNoteOn* pOn = static_cast<CEventNoteOff*>(p)->GetNoteOn()) {
        pOn->SetTimeMs(context.TicksToMilliseconds(p->GetTime()));
    }
}

} // namespace

int TupletNormalCount(int nKind) {
    QV_ASSERT(nKind >= 0 && nKind < static_cast<int>(std::size(kTupletNormalCounts)));
    return kTupletNormalCounts[nKind];
}

// ---- CTranscribeNoteArray

void CTranscribeNoteArray::FillFromTrack(CTrack* pTrack, CConductor* pConductor, bool bUseTempo) {
    m_notes.clear();
    m_notes.reserve(2048);
    CTempoContext context(pConductor);
    const auto isOwnNoteOn = [pTrack](CEvent* p) {
        return p->IsNoteOn() && p->GetTrack() == pTrack;
    };
    for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (!isOwnNoteOn(p)) {
            continue;
        }
        m_notes.push_back(StampNoteOn(context, bUseTempo, p));
    }
    if (bUseTempo) {
        context.AdvanceToTick();
        for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (!p->IsNoteOff() || p->GetTrack() != pTrack) {
                continue;
            }
            StampNoteOff(context, p);
        }
    }
    m_notes.shrink_to_fit();
}

void CTranscribeNoteArray::FillFromTrackList(CTrackList* pTrackList, CConductor* pConductor,
                                             bool bUseTempo) {
    m_notes.clear();
    m_notes.reserve(4096);
    CTempoContext context(pConductor);
    MergeTrackEvents(
        pTrackList, [](CEvent* p) { return p->IsNoteOn(); },
        [&](CEvent* p) { m_notes.push_back(StampNoteOn(context, bUseTempo, p)); });
    if (bUseTempo) {
        context.AdvanceToTick();
        MergeTrackEvents(
            pTrackList, [](CEvent* p) { return p->IsNoteOff(); },
            [&](CEvent* p) { StampNoteOff(context, p); });
    }
    m_notes.shrink_to_fit();
}

// ---- CNoteCluster

void CNoteCluster::SetDurevadLocation(int nMeasure, int nTicks, int nTupletKind, int nPlace,
                                      int nSpan, const METER& meter) {
    m_location = CLocation(nMeasure, TIMEVALUE(nTicks), meter);
    m_nTupletKind = nTupletKind;
    m_nTupletPlace = nPlace;
    m_nTupletSpan = nSpan;
}

void CNoteCluster::SetTuplet(int nKind, int nSpan) {
    m_nTupletKind = nKind;
    m_nTupletSpan = nSpan;
}

void CNoteCluster::ClearPulseWeights() {
    std::fill(std::begin(m_nWeights), std::end(m_nWeights), 0);
    m_nScore = 0;
}

void CNoteCluster::SumPulseWeights() {
    m_nScore = m_nWeights[0] + m_nWeights[1] + m_nWeights[2] + m_nWeights[3];
}

// ---- CNoteClusterArray

CNoteClusterArray::CNoteClusterArray(CConductor* pConductor) : m_pConductor(pConductor) {}

CNoteClusterArray::~CNoteClusterArray() {
    ClearDurationChains();
    for (CNoteCluster* p : m_clusters) {
        p->DeleteIncomingLinks();
        delete p;
    }
}

CNoteCluster* CNoteClusterArray::Add(CNoteCluster* pCluster) {
    m_clusters.push_back(pCluster);
    return pCluster;
}

void CNoteClusterArray::FillFromTrack(CTrack* pTrack, bool bUseTempo) {
    m_notes.FillFromTrack(pTrack, m_pConductor, bUseTempo);
}

void CNoteClusterArray::FillFromTrackList(CTrackList* pTrackList, bool bUseTempo) {
    m_notes.FillFromTrackList(pTrackList, m_pConductor, bUseTempo);
}

int CNoteClusterArray::AverageEndMs(const CNoteCluster* pCluster) const {
    long long nSum = 0;
    int nCount = 0;
    for (int i = 0; i < pCluster->m_nNoteCount; ++i) {
        if (CEventNoteOn* pOn = m_notes.GetAt(pCluster->m_nFirstNote + i)) {
            nSum += pOn->GetWorkEndMs();
            ++nCount;
        }
    }
    QV_ASSERT(nCount > 0);
    return static_cast<int>(nSum / nCount);
}

void CNoteClusterArray::AddCluster(int nFirst, int nLast) {
    const auto start = [this](int i) { return m_notes.GetAt(i)->GetWorkStartMs(); };
    const int nTime = nFirst == nLast ? start(nFirst) : (start(nFirst) + start(nLast)) / 2;
    if (!m_clusters.empty()) {
        CNoteCluster* pPrev = m_clusters.back();
        const int nDistance = nTime - pPrev->m_nTimeMs;
        // In a written score only a rolled chord joins: its notes lie closer together than
        // any written value the quantiser keeps (a thirty-second).
        const bool bMayJoin =
            !m_bWrittenOnsets ||
            m_notes.GetAt(nLast)->GetTime() - m_notes.GetAt(pPrev->m_nFirstNote)->GetTime() <
                kRolledChordTicks;
        if (bMayJoin && nDistance < kJoinLimitMs) {
            int nEarliestEnd = INT_MAX;
            for (int i = pPrev->m_nFirstNote; i <= nLast; ++i) {
                nEarliestEnd = std::min(nEarliestEnd, m_notes.GetAt(i)->GetWorkEndMs());
            }
            if (nDistance < (nEarliestEnd - pPrev->m_nTimeMs) / 3) {
                pPrev->m_nNoteCount = nLast - pPrev->m_nFirstNote + 1;
                pPrev->m_nTimeMs = (start(pPrev->m_nFirstNote) + start(nLast)) / 2;
                return;
            }
        }
    }
    auto* pCluster = new CNoteCluster;
    pCluster->m_nIndex = GetSize();
    pCluster->m_nFirstNote = nFirst;
    pCluster->m_nNoteCount = nLast - nFirst + 1;
    pCluster->m_nTimeMs = nTime;
    Add(pCluster);
}

void CNoteClusterArray::SplitGroup(int nFirst, int nLast) {
    QV_ASSERT(nLast - nFirst + 1 >= 3);
    const auto start = [this](int i) { return m_notes.GetAt(i)->GetWorkStartMs(); };
    int nGapAt = nFirst + 1;
    int nLargest = start(nFirst + 1) - start(nFirst);
    for (int i = nFirst + 2; i <= nLast; ++i) {
        const int nGap = start(i) - start(i - 1);
        if (nGap > nLargest) {
            nLargest = nGap;
            nGapAt = i;
        }
    }
    QV_ASSERT(nLargest > 0);
    // Each side of the gap is one cluster when it is narrow, else it is split again.
    const auto part = [&](int a, int b) {
        if (start(b) - start(a) < kClusterSpanLimitMs) {
            AddCluster(a, b);
        } else {
            SplitGroup(a, b);
        }
    };
    part(nFirst, nGapAt - 1);
    part(nGapAt, nLast);
}

void CNoteClusterArray::BuildClusters() {
    QV_ASSERT(m_clusters.empty());
    const int nNotes = m_notes.GetSize();
    const auto start = [this](int i) { return m_notes.GetAt(i)->GetWorkStartMs(); };
    int nGroupStart = 0;
    for (int i = 1; i <= nNotes; ++i) {
        if (i < nNotes && start(i) - start(i - 1) <= kGroupGapMs) {
            continue;
        }
        const int nGroupEnd = i - 1;
        if (start(nGroupEnd) - start(nGroupStart) < kClusterSpanLimitMs) {
            AddCluster(nGroupStart, nGroupEnd);
        } else {
            SplitGroup(nGroupStart, nGroupEnd);
        }
        nGroupStart = i;
    }
    for (int c = 0; c < GetSize(); ++c) {
        CNoteCluster* p = m_clusters[c];
        if (c + 1 < GetSize()) {
            p->m_nInterval =
                std::min(kLongestIntervalMs, m_clusters[c + 1]->m_nTimeMs - p->m_nTimeMs);
        } else {
            p->m_nInterval = AverageEndMs(p) - p->m_nTimeMs;
        }
    }
}

void CNoteClusterArray::AssignClusterTicks() {
    const auto start = [this](int i) { return m_notes.GetAt(i)->GetWorkStartMs(); };
    int nPrev = -kClusterTickGrid;
    // The clusters kept are packed to the front; a cluster that joins the one before
    // gives it its notes and goes.
    int nKept = 0;
    bool bJoined = false;
    for (int c = 0; c < GetSize(); ++c) {
        CNoteCluster* p = m_clusters[c];
        QV_ASSERT(p->m_nNoteCount > 0);
        long long nSum = 0;
        for (int i = 0; i < p->m_nNoteCount; ++i) {
            nSum += m_notes.GetAt(p->m_nFirstNote + i)->GetTime();
        }
        const int a = static_cast<int>(nSum / p->m_nNoteCount);
        const int t = a > nPrev + kClusterTickGrid ? a : nPrev + kClusterTickGrid;
        if (nKept > 0 && t - a > kLongestClusterPush) {
            CNoteCluster* pPrev = m_clusters[nKept - 1];
            QV_ASSERT(pPrev->m_nFirstNote + pPrev->m_nNoteCount == p->m_nFirstNote);
            pPrev->m_nNoteCount += p->m_nNoteCount;
            pPrev->m_nTimeMs =
                (start(pPrev->m_nFirstNote) + start(p->m_nFirstNote + p->m_nNoteCount - 1)) / 2;
            delete p;
            bJoined = true;
            continue;
        }
        nPrev = t;
        p->m_nTick = (t % 3 == 0 || t % 5 == 0) ? t : t - ((t + 7) % kClusterTickGrid) + 7;
        p->m_nIndex = nKept;
        m_clusters[nKept++] = p;
    }
    m_clusters.resize(nKept);
    if (!bJoined) {
        return;
    }
    // The clusters' intervals over the times the joins moved, as BuildClusters sets them.
    for (int c = 0; c < nKept; ++c) {
        CNoteCluster* p = m_clusters[c];
        p->m_nInterval = c + 1 < nKept
                             ? std::min(kLongestIntervalMs, m_clusters[c + 1]->m_nTimeMs - p->m_nTimeMs)
                             : AverageEndMs(p) - p->m_nTimeMs;
    }
}

} // namespace QV
