/*
 * Turns pickup and trailing measure counts into ticks, and adjusts performed note releases by an
 * offset chosen from the written length. The pickup options save their undo state before each
 * change and ask the conductor for real measure lengths. The offset table can learn from performed
 * notes or be applied to them; both directions share one walk over staves, measures and slices,
 * and find the row the same way. Applying passes the undo manager on to the notes, while changes
 * to the table itself are not recorded. The last class only consumes an old block from the
 * archive.
 */
#include "engine/song/SongOptions.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Utility.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"
#include "platform/core/Profile.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace QV {

IMPLEMENT_SERIAL(CPickupBeatsOptions, CObject, 513 | VERSIONABLE_SCHEMA)

CPickupBeatsOptions::CPickupBeatsOptions() : CUndoObj(nullptr) {}

// The indexes here are zero-based, so v[3] is value 4, and it is stored ahead of v[1]. Reading
// must follow exactly the order and widths of writing. Bytes and words come back unsigned; only
// v[7] goes through the signed helper.
void CPickupBeatsOptions::Serialize(CArchive& ar) {
    int* v = m_nValue;
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(v[0]);
        ar << static_cast<BYTE>(v[3]);
        ar << static_cast<WORD>(v[1]);
        ar << static_cast<WORD>(v[2]);
        ar << static_cast<WORD>(v[4]);
        ar << static_cast<BYTE>(v[5]);
        ar << static_cast<BYTE>(v[6]);
        SerializeInt16(ar, v[7]);
        return;
    }
    BYTE b = 0;
    WORD w = 0;
    ar >> b;
    v[0] = b;
    ar >> b;
    v[3] = b;
    ar >> w;
    v[1] = w;
    ar >> w;
    v[2] = w;
    ar >> w;
    v[4] = w;
    // The gates test the song file's schema, not the 513 of the class. A value the file lacks is
    // not touched, so a fresh object keeps its initial 1 for v[5] and v[6].
    if (ar.GetSongFileSchema() >= 438) {
        ar >> b;
        v[5] = b;
    }
    if (ar.GetSongFileSchema() >= 439) {
        ar >> b;
        v[6] = b;
    }
    if (ar.GetSongFileSchema() >= 496) {
        SerializeInt16(ar, v[7]);
    } else {
        // Older files hold one pickup count, so the alternative count takes it and both variants
        // of GetPickupTicks agree.
        v[7] = v[1];
    }
}

bool CPickupBeatsOptions::operator==(const CPickupBeatsOptions& other) const {
    return std::equal(std::begin(m_nValue), std::end(m_nValue), std::begin(other.m_nValue));
}

// The copy starts with the default values; CopyUndoStateFrom is what fills in a state.
CUndoObj* CPickupBeatsOptions::CreateUndoCopy() {
    return new CPickupBeatsOptions;
}

void CPickupBeatsOptions::CopyUndoStateFrom(CUndoObj* pObject) {
    const auto* p = static_cast<const CPickupBeatsOptions*>(pObject);
    std::copy(std::begin(p->m_nValue), std::end(p->m_nValue), m_nValue);
}

void CPickupBeatsOptions::SetValue(CUndoManager* pUndo, int nIndex, int nValue) {
    // The state has to be saved before the assignment, or undo would bring back the new value.
    // nIndex is zero-based and must lie in 0 to 7.
    SaveUndoState(pUndo);
    m_nValue[nIndex] = nValue;
}

void CPickupBeatsOptions::SetOptions(CUndoManager* pUndo, int v1, int v2, int v3, int v4, int v5,
                                     int v6, int v7, int v8) {
    SaveUndoState(pUndo);
    const int values[8] = {v1, v2, v3, v4, v5, v6, v7, v8};
    std::copy(std::begin(values), std::end(values), m_nValue);
}

int CPickupBeatsOptions::GetPickupTicks(const CConductor* pConductor, const CLocation& location,
                                        bool bAlternative) const {
    const int nCount = bAlternative ? m_nValue[7] : m_nValue[1];
    if (nCount == 0) {
        return 0;
    }
    const int nMeasure = location.m_nMeasure - nCount;
    long long nExtra = 0;
    CLocation start(nMeasure);
    // Measures before the song's start have no position, so they are counted apart and the start
    // moves to measure 0. With a count of 3 at the start of measure 1 and measures of 1920 ticks,
    // nMeasure is -2: nExtra is 3840, the distance from measure 0 adds 1920, and the result is
    // 5760.
    if (nMeasure < 0) {
        METER meter;
        pConductor->GetMeter(meter, 0);
        nExtra = -static_cast<long long>(nMeasure) * meter.GetLengthTicks();
        start = CLocation(0);
    }
    return static_cast<int>(nExtra + pConductor->GetAbsoluteTicks(location) -
                            pConductor->GetAbsoluteTicks(start));
}

int CPickupBeatsOptions::GetTrailingTicks(const CConductor* pConductor,
                                          const CLocation& location) const {
    const int nCount = m_nValue[4];
    if (nCount == 0) {
        return 0;
    }
    CLocation end(location.m_nMeasure + nCount, location.m_offset);
    // With a count of 2, a location at the start of measure 5 ends at the start of measure 7. One
    // inside measure 5 ends at the start of measure 8, which gives the rest of measure 5 plus two
    // full measures.
    if (location.m_offset > g_tvZero) {
        end = CLocation(location.m_nMeasure + nCount + 1);
    }
    return pConductor->GetAbsoluteTicks(end) - pConductor->GetAbsoluteTicks(location);
}

IMPLEMENT_SERIAL(CNoteDurationAdjustmentTable, CObject, 513 | VERSIONABLE_SCHEMA)

const int CNoteDurationAdjustmentTable::s_thresholds[kRows] = {30,  40,  60,  80,  120,  160, 240,
                                                               320, 480, 640, 960, 1280, 1920};
const int CNoteDurationAdjustmentTable::s_defaultOffsets[kRows] = {-3,  -5,  -7,  -7,  -7,  -7, -7,
                                                                   -11, -15, -22, -30, -45, -60};

CNoteDurationAdjustmentTable::CNoteDurationAdjustmentTable() {
    SetDefaults();
}

void CNoteDurationAdjustmentTable::SetDefaults() {
    std::copy(std::begin(s_defaultOffsets), std::end(s_defaultOffsets), m_nOffset);
}

void CNoteDurationAdjustmentTable::Copy(const CNoteDurationAdjustmentTable& other) {
    std::copy(std::begin(other.m_nOffset), std::end(other.m_nOffset), m_nOffset);
}

int CNoteDurationAdjustmentTable::GetDurationThreshold(int nRow) {
    return s_thresholds[std::clamp(nRow, 0, kRows - 1)];
}

// The search relies on ascending thresholds. The odd rows (40, 80, 160 and so on) are the triplet
// rows: a length of 150 that is neither exact nor dotted skips 160 and lands in row 6 (240), while
// an exact 160 takes row 5. Lengths of 30 or less give row 0, and those above 1920 the last row.
int CNoteDurationAdjustmentTable::IndexOfDuration(int nTicks) {
    int nValue = 0;
    int nDots = 0;
    int nTuplet = 0;
    const bool bExact = DurationToNoteValue(nTicks, nValue, nDots, nTuplet);
    const bool bAllRows = bExact || nDots > 0;
    for (int nRow = 0; nRow < kRows; ++nRow) {
        if (!bAllRows && nRow % 2 == 1) {
            continue;
        }
        if (s_thresholds[nRow] >= nTicks) {
            return nRow;
        }
    }
    return kRows - 1;
}

std::string CNoteDurationAdjustmentTable::GetProfileKey(int nRow) {
    return "t" + std::to_string(GetDurationThreshold(nRow));
}

int CNoteDurationAdjustmentTable::SetAdjustment(int nTicks, int nOffset,
                                               CNoteDurationAdjustmentTable* pOther) {
    // For 20 ticks an offset of -50 becomes -19, which leaves one tick.
    nOffset = std::max(nOffset, 1 - nTicks);
    const int nRow = IndexOfDuration(nTicks);
    m_nOffset[nRow] = nOffset;
    if (pOther != nullptr) {
        pOther->m_nOffset[nRow] = nOffset;
    }
    return nRow;
}

namespace {

// Calls `visit` with the first piece of every note of the tracks whose staves run from the
// first track's staff to the last track's (hidden staves included) in [from, to), with the
// note's written start and end in ticks.
void ForEachFirstPiece(const CStaffArrangement* pArrangement, const CTrack* pFirst,
                       const CTrack* pLast, const CLocation& from, const CLocation& to,
                       const std::function<void(CEngraveNote*, int, int)>& visit) {
    // Staves are taken in arrangement order, so if the last track's staff comes before the first
    // track's, nothing is visited.
    bool bTaking = false;
    POSITION pos = nullptr;
    for (CStaffDescription* pStaff = pArrangement->GetFirstStaff(pos); pStaff != nullptr;
         pStaff = pArrangement->GetNextStaff(pos)) {
        CTrack* pTrack = pStaff->GetTrack();
        if (pTrack == pFirst) {
            bTaking = true;
        }
        if (!bTaking || pTrack == nullptr) {
            if (pTrack == pLast) {
                return;
            }
            continue;
        }
        const CConductor* pConductor = pTrack->GetConductor();
        // The measure of the end location is included because the range may stop inside it; the
        // slice test below cuts it at the offset.
        const int nLastMeasure = std::min(to.m_nMeasure, pTrack->GetMeasureCount() - 1);
        for (int m = std::max(0, from.m_nMeasure); pConductor != nullptr && m <= nLastMeasure;
             ++m) {
            CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
            if (pMeasure == nullptr) {
                continue;
            }
            for (CTrackMeasureSlice* pSlice = pMeasure->GetEarliestSlice(); pSlice != nullptr;
                 pSlice = pSlice->GetLater()) {
                if (m == from.m_nMeasure && pSlice->GetTime() < from.m_offset) {
                    continue;
                }
                // Leaving the loop is enough because the slices come in ascending time. A slice
                // exactly at the end offset is already outside the range.
                if (m == to.m_nMeasure && pSlice->GetTime() >= to.m_offset) {
                    break;
                }
                CLocation at;
                pSlice->GetLocation(at);
                const int nStart = pConductor->GetAbsoluteTicks(at);
                for (CEngraveNote* p = pSlice->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
                    // Later pieces of a tied note are passed over so that the note counts once.
                    // Both visitors use the note-on without a check, so notes lacking one must be
                    // dropped here.
                    if (p->GetPreviousPiece() == nullptr && p->GetNoteOn() != nullptr) {
                        visit(p, nStart, pConductor->GetAbsoluteTicks(p->GetRelease()));
                    }
                }
            }
        }
        if (pTrack == pLast) {
            return;
        }
    }
}

} // namespace

void CNoteDurationAdjustmentTable::TakeMeans(const long long* sums, const int* counts, int* offsets,
                                             int* otherOffsets) {
    for (int nRow = 0; nRow < CNoteDurationAdjustmentTable::kRows; ++nRow) {
        if (counts[nRow] > 0) {
            // Division truncates toward zero: offsets of -20 and -15 sum to -35 and give -17. The
            // count test above also prevents a division by zero.
            offsets[nRow] = static_cast<int>(sums[nRow] / counts[nRow]);
            if (otherOffsets != nullptr) {
                otherOffsets[nRow] = offsets[nRow];
            }
        }
    }
}

void CNoteDurationAdjustmentTable::MeasureFromRange(const CStaffArrangement* pArrangement,
                                                    const CTrack* pFirst, const CTrack* pLast,
                                                    const CLocation& from, const CLocation& to,
                                                    CNoteDurationAdjustmentTable* pOther) {
    long long sums[kRows] = {};
    int counts[kRows] = {};
    ForEachFirstPiece(pArrangement, pFirst, pLast, from, to,
                      [&](CEngraveNote* pNote, int nStart, int nEnd) {
                          const int nRow = IndexOfDuration(nEnd - nStart);
                          // The performed release minus the written end is negative for a note let
                          // go early. A note written from 0 to 480 and released at 460 adds -20 to
                          // row 8.
                          sums[nRow] += pNote->GetNoteOn()->GetReleaseTime() - nEnd;
                          ++counts[nRow];
                      });
    TakeMeans(sums, counts, m_nOffset, pOther != nullptr ? pOther->m_nOffset : nullptr);
}

void CNoteDurationAdjustmentTable::ApplyToRange(CUndoManager* pUndo,
                                                const CStaffArrangement* pArrangement,
                                                const CTrack* pFirst, const CTrack* pLast,
                                                const CLocation& from, const CLocation& to) const {
    ForEachFirstPiece(pArrangement, pFirst, pLast, from, to,
                      [&](CEngraveNote* pNote, int nStart, int nEnd) {
                          // The inverse of the measuring: with the default table, a note of 480
                          // ticks is released 15 ticks before its written end.
                          pNote->GetNoteOn()->SetReleaseTime(pUndo, nEnd + GetAdjustment(nEnd - nStart),
                                                             true);
                      });
}

void CNoteDurationAdjustmentTable::ReadFromProfile(const std::string& profilePath) {
    for (int nRow = 0; nRow < kRows; ++nRow) {
        // A missing key gives the row's default, not the offset the table held before, so the file
        // alone decides the result.
        m_nOffset[nRow] = static_cast<int>(GetPrivateProfileInt(
            kProfileSection, GetProfileKey(nRow), s_defaultOffsets[nRow], profilePath));
    }
}

void CNoteDurationAdjustmentTable::WriteToProfile(const std::string& profilePath) const {
    for (int nRow = 0; nRow < kRows; ++nRow) {
        WritePrivateProfileString(kProfileSection, GetProfileKey(nRow),
                                  std::to_string(m_nOffset[nRow]), profilePath);
    }
}

void CNoteDurationAdjustmentTable::Serialize(CArchive& ar) {
    // Neither a count nor a schema is stored with the offsets, so kRows is part of the file
    // format: another number of rows would shift everything read after the table.
    for (int& v : m_nOffset) {
        if (ar.IsStoring()) {
            ar << static_cast<std::int32_t>(v);
        } else {
            std::int32_t n = 0;
            ar >> n;
            v = n;
        }
    }
}

IMPLEMENT_SERIAL(CAttackReleaseOffsetTable, CObject, 513 | VERSIONABLE_SCHEMA)

void CAttackReleaseOffsetTable::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        return; // never written
    }
    // All values must be consumed to leave the archive at the data that follows. Nothing here
    // checks the schema, so the caller has to know that the block is present.
    for (int& v : m_nValue) {
        std::int32_t n = 0;
        ar >> n;
        v = n;
    }
}

} // namespace QV
