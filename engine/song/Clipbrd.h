// The engine's clipboard for music: a song of its own. Cutting or copying a range of some
// staves builds in it a conductor with the range's meters and one track per copied staff
// with the range's events and notation; pasting copies those tracks back into the staves
// of a destination song, cut to the length of the destination range. Nothing done inside
// the clipboard is recorded for undo.
#pragma once

#include "engine/song/Song.h"
#include "engine/song/music/Location.h"

namespace QV {

class CStaffArrangement;
class CTrack;
struct CEditRangeOptions;

class CClipboard : public CSong {
    DECLARE_DYNAMIC(CClipboard)
public:
    CClipboard();

    // Empty: only a conductor without measures, length 0.
    void Clear();
    // Copy or cut the range [from, to) of the staves from the first to the last track (in
    // the arrangement's order), with the conductor's range when bConductor. A copy leaves
    // the source song as it was; a cut is one undo step "Cut to Clipboard" of it. 1, or 0
    // when the engine refused (its last error says why).
    int Copy(const CEditRangeOptions* pFilter, const CLocation& from, const CLocation& to,
             bool bConductor, CTrack* pFirst, CTrack* pLast, CStaffArrangement* pArrangement);
    int Cut(const CEditRangeOptions* pFilter, const CLocation& from, const CLocation& to,
            bool bConductor, CTrack* pFirst, CTrack* pLast, CStaffArrangement* pArrangement);
    // Replaces [from, to) of the destination staves by the clipboard's tracks, in order, as
    // the undo step "Paste from Clipboard". 0 when the clipboard is empty or the engine
    // refused.
    int Paste(const CEditRangeOptions* pFilter, const CLocation& from, const CLocation& to,
              bool bConductor, CTrack* pFirst, CTrack* pLast, CStaffArrangement* pArrangement);
    // No track besides the conductor.
    bool HasNoTracks() const;
    // A new song from the clipboard: the song's conductor takes the clipboard's measures
    // and its other tracks are replaced by copies of the clipboard's tracks, each with its
    // measures and settings. 1.
    int CopyTracksToSong(CSong* pSong) const;

    const CLocation& GetStartLocation() const { return m_start; }
    int GetLength() const { return m_nLength; }
    bool HasConductorMaterial() const { return m_bConductorMaterial != 0; }

private:
    int CutOrCopy(const CEditRangeOptions* pFilter, bool bCut, const CLocation& from,
                  const CLocation& to, bool bConductor, CTrack* pFirst, CTrack* pLast,
                  CStaffArrangement* pArrangement);

    // Where the copied range began in its song; the clipboard's material starts at measure
    // 0 with the same offset.
    CLocation m_start;
    // Ticks; 0 when empty.
    int m_nLength = 0;
    int m_bConductorMaterial = 0;
};

} // namespace QV
