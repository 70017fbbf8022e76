// The score file: the song's record read field by field with the gates of older files,
// loading from a file or a block in memory, and saving that never destroys the old file.
#include "engine/song/Song.h"

#include "Undo/src/Undoatom.h"
#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/EnSnd.h"
#include "engine/engrave/Enbeam.h"
#include "engine/engrave/Enfreetx.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/Enpgtext.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/song/NamedSysEx.h"
#include "engine/song/SongOptions.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EventComment.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/EventSysEx.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/measures/Branpass.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/music/ArchiveLinks.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QV {

// The built-in default song, embedded at build time from res/MidiFileDefault.vqs.
extern const unsigned char g_defaultSongData[];
extern const std::size_t g_defaultSongDataSize;

namespace {

// The object map of a storing archive: songs of long pieces hold hundreds of thousands of
// objects.
constexpr UINT kStoreHashSize = 4093;
constexpr UINT kStoreGrowBy = 1024;
constexpr int kLoadBufferSize = 4096;
// A save to a file hands the disk pieces of this size.
constexpr int kSaveBufferSize = 1 << 16;

// The error number a failed load leaves with the engine's last error.
constexpr int kSongFileUnreadable = 1300;

int ReadSignedWord(CArchive& ar) {
    int n = 0;
    SerializeInt16(ar, n);
    return n;
}

// Reading and writing recurse along the file's chains of references (one level per
// measure that a tied note runs through), so they run on a thread with a stack of this
// size; the archive stops a hostile file before it runs off the end.
constexpr size_t kArchiveStackSize = 256u * 1024 * 1024;

// Runs the work on a thread with the large stack and waits for it; what the work throws
// is thrown here. Without such a thread the work runs on the calling thread.
void RunWithLargeStack(const std::function<void()>& work) {
    struct Job {
        const std::function<void()>* pWork;
        std::exception_ptr failure;
    } job{&work, nullptr};
    auto entry = [](void* pArg) -> void* {
        auto* p = static_cast<Job*>(pArg);
        try {
            (*p->pWork)();
        } catch (...) {
            p->failure = std::current_exception();
        }
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_t thread;
    bool started = false;
    if (pthread_attr_init(&attr) == 0) {
        started = pthread_attr_setstacksize(&attr, kArchiveStackSize) == 0 &&
                  pthread_create(&thread, &attr, entry, &job) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!started) {
        work();
        return;
    }
    pthread_join(thread, nullptr);
    if (job.failure) {
        std::rethrow_exception(job.failure);
    }
}

// The links of a song once all of it is read, which the records could not all check
// while they were read (an object's container may be read inside the object's own owner
// link): every object that a track, a measure, a slice or a voice holds names it as its
// owner, and every engraving of an event is in that event's chain of engravings, which
// holds nothing else; what a conductor measure owns belongs to it alone. A song that fails
// is refused with the archive's error.
class CReadLinkCheck {
public:
    void CheckTrackList(const CTrackList* pList, const CSong* pSong) {
        RequireOwnedBy(pList->GetSong(), pSong, "The track list");
        m_pConductor = pSong->GetConductor();
        POSITION pos = nullptr;
        // The streams first, then the measures, whose engravings are looked up among
        // those chained to the events. The events and the chained engravings are sorted
        // tables of pointers: a long song holds millions of each, and a node a member would
        // double the load's size. The events are kept a stream at a time: every chained
        // engraving names an event of a stream as its own (the walk of the chains checks
        // it), so an engraving in a chain belongs to an event of the song. Of the chained
        // engravings a bit each tells whether something holds it.
        for (const CTrack* pTrack = pList->GetFirstTrack(pos); pTrack != nullptr;
             pTrack = pList->GetNextTrack(pos)) {
            RequireOwnedBy(pTrack->GetTrackList(), pList, "A track");
            CheckTrackEvents(pTrack);
        }
        std::vector<const CEvent*>().swap(m_streamEvents);
        std::sort(m_chained.begin(), m_chained.end());
        if (std::adjacent_find(m_chained.begin(), m_chained.end()) != m_chained.end()) {
            throw CArchiveException(CArchiveException::badIndex,
                                    "An event's chain of engravings is damaged");
        }
        m_held.assign(m_chained.size(), false);
        pos = nullptr;
        for (const CTrack* pTrack = pList->GetFirstTrack(pos); pTrack != nullptr;
             pTrack = pList->GetNextTrack(pos)) {
            CheckTrackMeasures(pTrack);
        }
        if (std::find(m_held.begin(), m_held.end(), false) != m_held.end()) {
            throw CArchiveException(CArchiveException::badIndex,
                                    "An event's chain holds an engraving that nothing holds");
        }
        std::sort(m_soundChanges.begin(), m_soundChanges.end());
        // An instrument sound change and its engraving name each other, and the engraving
        // is held by a slice: deleting either clears the other's link.
        for (const CEventInstrumentSoundChange* p : m_soundChanges) {
            const CEngraveInstrumentSoundChange* pEngrave = p->GetEngraving();
            if (pEngrave != nullptr &&
                (m_heldSoundChanges.count(pEngrave) == 0 || pEngrave->GetEvent() != p)) {
                throw CArchiveException(CArchiveException::badIndex,
                                        "A sound change names an engraving of another");
            }
        }
        for (const CEngraveInstrumentSoundChange* p : m_heldSoundChanges) {
            const CEventInstrumentSoundChange* pEvent = p->GetEvent();
            if (pEvent != nullptr &&
                (!IsIn(m_soundChanges, pEvent) || pEvent->GetEngraving() != p)) {
                throw CArchiveException(CArchiveException::badIndex,
                                        "A sound change's engraving names another event");
            }
        }
    }

private:
    template <class T, class U> static bool IsIn(const std::vector<const T*>& sorted, const U* p) {
        return std::binary_search(sorted.begin(), sorted.end(), static_cast<const T*>(p));
    }
    void CheckTrackEvents(const CTrack* pTrack) {
        if (const CEventStream* pStream = pTrack->GetEventStream()) {
            RequireOwnedBy(pStream->GetTrack(), pTrack, "An event stream");
            m_streamEvents.clear();
            for (const CEvent* p = pStream->GetFirst(); p != nullptr; p = p->GetNext()) {
                RequireOwnedBy(p->GetStream(), pStream, "An event");
                m_streamEvents.push_back(p);
            }
            // The stream's own events, sorted for the lookups of the note-offs.
            std::sort(m_streamEvents.begin(), m_streamEvents.end());
            const std::span<const CEvent* const> streamEvents(m_streamEvents);
            for (const CEvent* p = pStream->GetFirst(); p != nullptr; p = p->GetNext()) {
                if (p->IsNoteOn()) {
                    CheckNotePair(static_cast<const CEventNoteOn*>(p), streamEvents);
                } else if (p->IsNoteOff()) {
                    const CEventNoteOn* pOn = static_cast<const CEventNoteOff*>(p)->GetNoteOn();
                    if (pOn != nullptr && pOn->GetNoteOff() != p) {
                        throw CArchiveException(CArchiveException::badIndex,
                                                "A note's release belongs to another note");
                    }
                }
                if (p->IsKindOf(RUNTIME_CLASS(CEventOneToManyEngrave))) {
                    CheckChain(static_cast<const CEventOneToManyEngrave*>(p));
                }
                if (p->IsKindOf(RUNTIME_CLASS(CEventInstrumentSoundChange))) {
                    m_soundChanges.push_back(static_cast<const CEventInstrumentSoundChange*>(p));
                }
            }
        }
    }

    void CheckTrackMeasures(const CTrack* pTrack) {
        if (const CTrackMeasureArray* pArray = pTrack->GetMeasureArray()) {
            RequireOwnedBy(pArray->GetTrack(), pTrack, "A measure array");
            for (int i = 0; i < pArray->GetSize(); ++i) {
                // Only a deleted track's array has empty places; a live track has each of
                // its measures, and the staves and the layout take them as there.
                RequireStored(pArray->GetAt(i) != nullptr,
                              "A track is missing one of its measures");
                if (const CTrackMeasure* pMeasure = pArray->GetAt(i)) {
                    RequireOwnedBy(pMeasure->GetOwnerArray(), pArray, "A track measure");
                    RequireStored(pMeasure->GetMeasureIndex() == i,
                                  "A track measure's number is not its place in its track");
                    if (pTrack != m_pConductor && pMeasure->GetConductorMeasure() != nullptr &&
                        pMeasure->GetConductorMeasure() != ConductorMeasure(i)) {
                        throw CArchiveException(CArchiveException::badIndex,
                                                "A track measure names another measure's meter");
                    }
                    CheckMeasure(pMeasure);
                }
            }
        }
    }

    const CConductorMeasure* ConductorMeasure(int nIndex) const {
        const CTrackMeasureArray* pArray = m_pConductor->GetMeasureArray();
        if (pArray == nullptr || nIndex >= pArray->GetSize()) {
            return nullptr;
        }
        const CTrackMeasure* pMeasure = pArray->GetAt(nIndex);
        return pMeasure != nullptr && pMeasure->IsKindOf(RUNTIME_CLASS(CConductorMeasure))
                   ? static_cast<const CConductorMeasure*>(pMeasure)
                   : nullptr;
    }

    // A stored field the engine cannot work with refuses the file, as damaged.
    static void RequireStored(bool bInRange, const char* what) {
        if (!bInRange) {
            throw CArchiveException(CArchiveException::genericException, what);
        }
    }

    static bool IsKnownClef(int nClef) {
        for (int n : {CLEF_NONE, CLEF_PERCUSSION, CLEF_BASS, CLEF_TENOR, CLEF_ALTO, CLEF_TREBLE,
                      CLEF_TREBLE_8VA, CLEF_TREBLE_8VB}) {
            if (nClef == n) {
                return true;
            }
        }
        return false;
    }

    // Groups of 1 to 255 beats (the first 0 ends them) over a power of two up to 128, the
    // finest note value the engine writes.
    static bool IsWritableMeter(const METER& meter) {
        const int d = meter.m_denominator;
        return d >= 1 && d <= 128 && (d & (d - 1)) == 0 && meter.GetNumerator() > 0;
    }

    // A note-on's note-off is an event of the same stream that names this note-on as its
    // own, and a note-off names no note-on but its own: deleting the note-on deletes its
    // note-off, and deleting a note-off clears its note-on's link, so a note-off that two
    // note-ons name, or one that lives elsewhere, would be deleted twice or reach a freed
    // note-on.
    static void CheckNotePair(const CEventNoteOn* pOn,
                              std::span<const CEvent* const> streamEvents) {
        const CEventNoteOff* pOff = pOn->GetNoteOff();
        if (pOff != nullptr &&
            (pOff->GetNoteOn() != pOn ||
             !std::binary_search(streamEvents.begin(), streamEvents.end(),
                                 static_cast<const CEvent*>(pOff)))) {
            throw CArchiveException(CArchiveException::badIndex,
                                    "A note's release belongs to another note");
        }
    }

    void CheckChain(const CEventOneToManyEngrave* pEvent) {
        const CEngraveManyToOneEvent* pPrev = nullptr;
        for (const CEngraveManyToOneEvent* p = pEvent->GetFirstEngrave(); p != nullptr;
             p = p->GetNextEngrave()) {
            // A walk that comes back to an engraving, or reaches one of another event's
            // chain, fails on these links; the table is checked for repeats besides.
            m_chained.push_back(p);
            if (p->GetEvent() != pEvent || p->GetPrevEngrave() != pPrev) {
                throw CArchiveException(CArchiveException::badIndex,
                                        "An event's chain of engravings is damaged");
            }
            pPrev = p;
        }
    }

    // An engraving stored without an owner keeps none; one that names an owner names the
    // object that holds it.
    void Held(const CEngrave* p, const CTrackPosition* pOwner, const char* what) {
        RequireHeldBy(p->GetOwner(), pOwner, what);
        if (p->IsKindOf(RUNTIME_CLASS(CEngraveManyToOneEvent))) {
            const auto* pPiece = static_cast<const CEngraveManyToOneEvent*>(p);
            const auto at = std::lower_bound(m_chained.begin(), m_chained.end(), pPiece);
            if (at == m_chained.end() || *at != pPiece) {
                throw CArchiveException(CArchiveException::badIndex,
                                        "An engraving is not in its event's chain");
            }
            m_held[static_cast<size_t>(at - m_chained.begin())] = true;
        }
    }

    void CheckMeasure(const CTrackMeasure* pMeasure) {
        // The voices of a zone are the one voice (0), the upper (1) and the lower (2); a
        // tuplet is a triplet or a quintuplet.
        for (const CTrackMeasureZone* p = pMeasure->GetFirstZone(); p != nullptr;
             p = p->GetNextZone()) {
            RequireOwnedBy(p->GetParent(), pMeasure, "A zone");
            RequireStored(p->GetKind() >= 0 && p->GetKind() <= 2, "A zone has no such voice");
            const int nCount = p->GetTupletCount();
            RequireStored(nCount == 0 || nCount == 3 || nCount == 5,
                          "A zone's tuplet is neither a triplet nor a quintuplet");
        }
        RequireStored(IsKnownClef(pMeasure->GetClef()), "A measure has an unknown clef");
        for (const KEYSIG* pKey : {&pMeasure->GetConcertKey(), &pMeasure->GetWrittenKey()}) {
            RequireStored(pKey->m_nAccidentals >= 0 && pKey->m_nAccidentals <= 7,
                          "A key signature has more than seven accidentals");
        }
        for (const CTrackMidMeasureClef* p = pMeasure->GetFirstClefChange(); p != nullptr;
             p = p->m_pNext) {
            RequireOwnedBy(p->GetParent(), pMeasure, "A clef change");
            RequireStored(IsKnownClef(p->m_nClef), "A clef change has an unknown clef");
        }
        for (const CEngraveSpanningObject* p = pMeasure->GetFirstSpanningObject(); p != nullptr;
             p = p->m_pNextObject) {
            Held(p, pMeasure, "A spanning object");
        }
        for (const CEngraveFreeText* p = pMeasure->GetFirstFreeText(); p != nullptr;
             p = p->m_pNextText) {
            Held(p, pMeasure, "A free text");
        }
        for (const CTrackMeasureSlice* pSlice = pMeasure->GetEarliestSlice(); pSlice != nullptr;
             pSlice = pSlice->GetLater()) {
            RequireOwnedBy(pSlice->GetParent(), pMeasure, "A slice");
            CheckSlice(pSlice);
        }
        if (pMeasure->IsKindOf(RUNTIME_CLASS(CConductorMeasure))) {
            CheckConductorMeasure(static_cast<const CConductorMeasure*>(pMeasure));
        }
    }

    // A conductor measure owns its two chains of branch instructions, its horizontal-space
    // records, its barline, adjustment barlines and bracket list: none of them may be in a
    // chain twice or belong to two measures.
    void CheckConductorMeasure(const CConductorMeasure* pMeasure) {
        RequireStored(IsWritableMeter(pMeasure->GetMeter()),
                      "A measure's time signature has no such note value");
        // The measures lie end to end from tick 0, each as long as its time signature:
        // the conductor's tick-to-measure lookups and every location rely on it.
        RequireStored(pMeasure->GetLengthTicks() == pMeasure->GetMeter().GetLengthTicks(),
                      "A measure is not as long as its time signature");
        RequireStored(pMeasure->GetStartTick() == m_nNextMeasureTick,
                      "A measure does not start where the measure before it ends");
        m_nNextMeasureTick += static_cast<long long>(pMeasure->GetLengthTicks());
        const METER& grouping = pMeasure->GetBeamGrouping();
        RequireStored(grouping.m_denominator == 0 || IsWritableMeter(grouping),
                      "A measure's beam grouping has no such note value");
        for (int nWhich : {kBranchEffective, kBranchAutomatic}) {
            for (const CBranchInstruction* p = pMeasure->GetBranchChain(nWhich); p != nullptr;
                 p = p->GetNext()) {
                m_owned.Add(p);
            }
        }
        for (const CConductorMeasureHorzSpace* p = pMeasure->GetFirstHorzSpace(); p != nullptr;
             p = p->m_pNext) {
            m_owned.Add(p);
        }
        for (const CEngraveAdjustmentBarline* p = pMeasure->GetFirstAdjustmentBarline();
             p != nullptr; p = p->GetNext()) {
            m_owned.Add(p);
        }
        if (pMeasure->m_pBarline != nullptr) {
            m_owned.Add(pMeasure->m_pBarline);
        }
        if (pMeasure->m_pBracketList != nullptr) {
            m_owned.Add(pMeasure->m_pBracketList);
        }
    }

    void CheckSlice(const CTrackMeasureSlice* pSlice) {
        // The slice's own list, holding slice engravings only: a list that another object
        // also names may have taken other objects after the slice was read.
        if (const CUndoableObList* pList = pSlice->GetEngravingList()) {
            if (!m_sliceLists.insert(pList).second) {
                throw CArchiveException(CArchiveException::badIndex,
                                        "Two slices share one list of engravings");
            }
            for (POSITION at = pList->GetHeadPosition(); at != nullptr;) {
                const CObject* p = pList->GetNext(at);
                if (p == nullptr || !p->IsKindOf(RUNTIME_CLASS(CTrackMeasureSliceEngrave))) {
                    throw CArchiveException(CArchiveException::badClass,
                                            "A slice holds an object that is no slice engraving");
                }
            }
        }
        POSITION pos = nullptr;
        for (const CTrackMeasureSliceEngrave* p = pSlice->GetFirstEngraving(pos); p != nullptr;
             p = pSlice->GetNextEngraving(pos)) {
            Held(p, pSlice, "A slice engraving");
            if (p->IsKindOf(RUNTIME_CLASS(CEngraveInstrumentSoundChange))) {
                m_heldSoundChanges.insert(static_cast<const CEngraveInstrumentSoundChange*>(p));
            }
        }
        for (const CEngraveNote* p = pSlice->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
            Held(p, pSlice, "A note");
            // Voices 0 (one voice), 1 (upper) and 2 (lower) are all a staff has.
            RequireStored(p->GetVoice() >= 0 && p->GetVoice() <= 2, "A note has no such voice");
        }
        for (const CEngraveOrnament* p = pSlice->GetFirstOrnament(); p != nullptr;
             p = p->m_pNextOrnament) {
            Held(p, pSlice, "An ornament");
        }
        for (const CTrackMeasureSliceVoice* pVoice : {pSlice->GetVoice01(), pSlice->GetVoice2()}) {
            if (pVoice == nullptr) {
                continue;
            }
            RequireOwnedBy(pVoice->GetParent(), pSlice, "A slice voice");
            RequireStored(pVoice == pSlice->GetVoice2()
                              ? pVoice->GetVoice() == 2
                              : pVoice->GetVoice() == 0 || pVoice->GetVoice() == 1,
                          "A slice voice is not in its voice's place");
            if (pVoice->GetBeamGroup() != nullptr) {
                Held(pVoice->GetBeamGroup(), pVoice, "A beam group");
            }
            if (pVoice->GetArticulation() != nullptr) {
                Held(pVoice->GetArticulation(), pVoice, "An articulation");
            }
        }
    }

    const CTrack* m_pConductor = nullptr;
    // Where the next conductor measure must start.
    long long m_nNextMeasureTick = 0;
    CReadChain m_owned{"The conductor's measures"};
    // The events of the stream being walked; the others sorted once every track is walked.
    std::vector<const CEvent*> m_streamEvents;
    std::vector<const CEngraveManyToOneEvent*> m_chained;
    std::vector<bool> m_held; // of each chained engraving
    std::vector<const CEventInstrumentSoundChange*> m_soundChanges;
    std::unordered_set<const CEngraveInstrumentSoundChange*> m_heldSoundChanges;
    std::unordered_set<const CUndoableObList*> m_sliceLists;
};

// Every part is once in the song's list, and every staff of a part is that part's alone:
// deleting a part deletes its staves.
void CheckReadArrangements(const CListStaffArrangement* pList) {
    std::unordered_set<const CStaffArrangement*> parts;
    std::unordered_set<const CStaffDescription*> staves;
    for (const CStaffArrangement* p = pList->GetFirst(); p != nullptr;
         p = p->GetNextArrangement()) {
        if (!parts.insert(p).second) {
            throw CArchiveException(CArchiveException::badIndex, "A part is in the song twice");
        }
        // The page margins are in centimetres (0) or inches (1), the page sides a flag.
        int nUnits = 0;
        int margins[6] = {};
        BOOL bOddPagesLeft = FALSE;
        p->GetPageMargins(nUnits, margins, bOddPagesLeft);
        if ((nUnits != 0 && nUnits != 1) || (bOddPagesLeft != FALSE && bOddPagesLeft != TRUE)) {
            throw CArchiveException(CArchiveException::genericException,
                                    "A part's page margins are in no known unit");
        }
        const CStaffList* pStaves = p->GetStaffList();
        if (pStaves == nullptr) {
            continue;
        }
        for (POSITION pos = pStaves->GetHeadPosition(); pos != nullptr;) {
            const CStaffDescription* pStaff = pStaves->GetNext(pos);
            if (pStaff == nullptr || !staves.insert(pStaff).second) {
                throw CArchiveException(CArchiveException::badIndex,
                                        "A part's staff is missing or belongs to another");
            }
            // A staff names the part that holds it; one naming a part outside the song's
            // list would keep that part alive and unreachable.
            if (pStaff->GetOwner() != nullptr && pStaff->GetOwner() != p) {
                throw CArchiveException(CArchiveException::badIndex,
                                        "A part's staff names another part as its own");
            }
        }
    }
}

void ReportLoadFailure(const std::string& what, const char* reason) {
    const std::string text = what + " cannot be read: " + reason;
    SetLastError(kSongFileUnreadable, text.c_str());
}

} // namespace

void CSong::ReadRecord(CArchive& ar, int nSchema) {
    m_nFileSchema = nSchema;
    ar.SetSongFileSchema(nSchema);
    // Nothing made while a file is read records anything.
    SetCurrentUndoManager(nullptr);

    ar >> m_pTrackList;
    if (m_pTrackList == nullptr) {
        throw CArchiveException(CArchiveException::genericException, "The song has no track list");
    }
    if (nSchema >= 414) {
        ar >> m_pCurrentArrangement;
    }
    if (m_pCurrentArrangement == nullptr) {
        m_pCurrentArrangement = new CStaffArrangement(nullptr, nullptr);
        if (nSchema >= 460) {
            // The arrangement list of the file owns what it holds; the new arrangement
            // joins it below unless the list brings one.
            m_pArrangements->Serialize(ar);
            if (m_pArrangements->GetFirst() == nullptr) {
                m_pArrangements->Append(nullptr, m_pCurrentArrangement);
            } else {
                delete m_pCurrentArrangement;
                m_pCurrentArrangement = m_pArrangements->GetFirst();
            }
        } else {
            m_pArrangements->Append(nullptr, m_pCurrentArrangement);
        }
    } else if (nSchema >= 460) {
        m_pArrangements->Serialize(ar);
        if (m_pCurrentArrangement->GetParentList() != m_pArrangements) {
            // A damaged file: the current part joins the list, which owns it from now on.
            m_pArrangements->Append(nullptr, m_pCurrentArrangement);
        }
    } else {
        m_pArrangements->Append(nullptr, m_pCurrentArrangement);
    }
    ar >> m_pPageTexts;
    ar >> m_pFontManager;
    if (m_pPageTexts == nullptr) {
        m_pPageTexts = new CEngravePageTextList(nullptr, this);
    }
    if (m_pFontManager == nullptr) {
        m_pFontManager = new CSongFontManager(nullptr, this, FALSE);
    }
    if (nSchema < 462) {
        // The old page layout of the part: units, six margins, odd pages on the left.
        const int nUnits = ReadWord(ar);
        int margins[6];
        for (int& n : margins) {
            n = ReadWord(ar);
        }
        const int bOddPagesLeft = ReadByte(ar);
        if (nSchema < 442 && nUnits == 1) {
            margins[0] = 1500;
            margins[1] = 750;
        }
        m_pCurrentArrangement->SetPageLayout(nullptr, nUnits, margins[0], margins[1], margins[2],
                                             margins[3], margins[4], margins[5], bOddPagesLeft);
    }
    m_bMeasureNumbersShown = ReadByte(ar);
    m_nMeasureNumberInterval = ReadSignedWord(ar);
    m_nFirstMeasureNumber = nSchema >= 465 ? ReadWord(ar) : 1;
    m_bCollapseRests = nSchema >= 471 ? ReadByte(ar) : 0;
    if (nSchema >= 468 && nSchema < 484) {
        m_nOldSpacing[1] = ReadWord(ar);
        m_nOldSpacing[0] = ReadWord(ar);
    }
    m_bOldConcertPitch = nSchema < 488 ? ReadByte(ar) : 0;
    if (nSchema >= 421 && nSchema < 444) {
        for (int i = 0; i < 4; ++i) {
            ReadWord(ar); // dropped
        }
    }
    m_bOldShowInstrumentNames = nSchema >= 432 ? ReadByte(ar) : 0;
    if (nSchema >= 452 && nSchema < 467) {
        int nDropped = 0;
        SerializeEnumAsByte(ar, nDropped);
    }
    for (int& n : m_nOldInstrumentNameValues) {
        n = nSchema >= 409 ? ReadWord(ar) : 0;
    }
    m_bHideEmptyStaves = ReadByte(ar);
    m_nPageTurnAnticipation = nSchema >= 413 ? ReadSignedWord(ar) : 0;
    m_nNoteEntryVelocity = static_cast<BYTE>(nSchema >= 415 ? ReadByte(ar) : 64);
    if (nSchema >= 415 && nSchema < 433) {
        CAttackReleaseOffsetTable dropped;
        dropped.Serialize(ar);
    }
    if (nSchema >= 434) {
        m_pDurationTable->Serialize(ar);
    }
    if (nSchema >= 417) {
        m_pChordNameOptions->Serialize(ar);
    }
    if (nSchema >= 418) {
        m_pPickupBeats->Serialize(ar);
    }
    if (nSchema >= 419) {
        ar >> m_strTitle;
    } else {
        m_strTitle = g_szSongTitlePlaceholder;
    }
    m_nFlagByte = nSchema >= 423 ? ReadByte(ar) : 0;
    if (nSchema < 426) {
        m_nOldHorizontalSpacing = 100;
    } else if (nSchema < 484) {
        m_nOldHorizontalSpacing = ReadWord(ar);
    }
    if (nSchema >= 428 && nSchema < 462) {
        m_pCurrentArrangement->SetPortrait(nullptr, ReadByte(ar));
    }
    if (nSchema >= 430) {
        ar >> m_strCopyright;
    }
    if (nSchema >= 470) {
        ar >> m_strComposer;
        ar >> m_strArranger;
        ar >> m_strLyricist;
        ar >> m_strCopyist;
        ar >> m_strOtherInformation;
    }
    if (nSchema >= 437) {
        m_nTempoGraphLow = ReadWord(ar);
        m_nTempoGraphHigh = ReadWord(ar);
    }
    if (nSchema < 462) {
        m_pCurrentArrangement->SetPaperSize(nullptr, nSchema >= 441 ? ReadWord(ar) : 1);
    }

    m_nViewFirstMeasure = 0;
    const CConductor* pConductor = GetConductor();
    if (pConductor == nullptr) {
        throw CArchiveException(CArchiveException::genericException,
                                "The song's first track is not the conductor");
    }
    m_nViewLastMeasure = pConductor->GetMeasureCount() - 1;
    CReadLinkCheck().CheckTrackList(m_pTrackList, this);
    CheckReadArrangements(m_pArrangements);

    RunUpgrades(nSchema);

    if (nSchema >= 505) {
        m_eventListFilter.Serialize(ar);
    }
    if (nSchema >= 506) {
        ar >> m_pNamedSysExList;
    }
    if (m_pNamedSysExList == nullptr) {
        m_pNamedSysExList = new CNamedSysExList(nullptr);
    }
    AdoptStrayBatches();
    if (nSchema >= 510) {
        SerializeEnumAsByte(ar, m_bShowAdjustmentBarlines);
    } else {
        m_bShowAdjustmentBarlines = TRUE;
    }
    // Older files keep no comment texts (and their readers end before the table).
    if (nSchema >= 514) {
        ReadCommentTexts(ar, m_pTrackList);
    }
}

void CSong::AdoptStrayBatches() {
    // The song owns every batch its events use. A damaged file can leave one out of the
    // list: the list takes it in, so it is neither lost nor leaked.
    std::unordered_set<const CNamedSysEx*> listed;
    POSITION pos = nullptr;
    for (CNamedSysEx* p = m_pNamedSysExList->GetHeadBatch(pos); p != nullptr;
         p = m_pNamedSysExList->GetNextBatch(pos)) {
        listed.insert(p);
    }
    POSITION trackPos = nullptr;
    for (CTrack* pTrack = m_pTrackList->GetFirstTrack(trackPos); pTrack != nullptr;
         pTrack = m_pTrackList->GetNextTrack(trackPos)) {
        if (pTrack->GetEventStream() == nullptr) {
            continue;
        }
        for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (!p->IsKindOf(RUNTIME_CLASS(CEventSysEx))) {
                continue;
            }
            CNamedSysEx* pBatch = static_cast<CEventSysEx*>(p)->GetBatch();
            if (pBatch != nullptr && listed.insert(pBatch).second) {
                m_pNamedSysExList->AddTail(nullptr, pBatch);
            }
        }
    }
}

void CSong::RunUpgrades(int nSchema) {
    if (nSchema < 472) {
        GetConductor()->BuildBranchInstructions(nullptr);
    }
    if (nSchema < 484) {
        UpgradePageLayoutFromOldFile();
    }
    if (nSchema >= 414 && nSchema <= 461) {
        UpgradeArrangementsFromOldFile();
    }
    if (nSchema < 488) {
        UpgradeConcertPitchFromOldFile();
    }
    if (nSchema < 491) {
        UpgradeInstrumentNamesFromOldFile();
    }
    RemoveBlankTextEngravings();
    if (nSchema < 513) {
        UpgradeFontsFromOldFile();
    }
}

// ---- Reading

CSong* CSong::ReadFromArchive(CArchive& ar, BeforeCommandCallback pBefore,
                              AfterCommandCallback pAfter, void* pArgument, CUndoManager* pUndo) {
    auto* pSong = static_cast<CSong*>(ar.ReadObject(RUNTIME_CLASS(CSong)));
    if (pSong != nullptr) {
        pSong->SetCallbacks(pBefore, pAfter, pArgument);
        pSong->m_pUndoManager = pUndo;
        pSong->m_bUndoEnabled = TRUE;
    }
    return pSong;
}

CSong* CSong::LoadFromFile(const std::string& path, BeforeCommandCallback pBefore,
                           AfterCommandCallback pAfter, void* pArgument, CUndoManager* pUndo) {
    SetCurrentUndoManager(nullptr);
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        ReportLoadFailure(path, error.what());
        return nullptr;
    }
    CSong* pSong = nullptr;
    try {
        if (file.GetLength() == 0) {
            file.Close();
            ReportLoadFailure(path, "the file is empty");
            return nullptr;
        }
        RunWithLargeStack([&] {
            CArchive ar(&file, CArchive::load, kLoadBufferSize);
            pSong = ReadFromArchive(ar, pBefore, pAfter, pArgument, pUndo);
            ar.Close();
        });
        file.Close();
    } catch (const std::exception& e) {
        // The archive has freed what it read; the file on disk stays as it is.
        delete pSong;
        file.Abort();
        ReportLoadFailure(path, e.what());
        return nullptr;
    } catch (...) {
        delete pSong;
        file.Abort();
        ReportLoadFailure(path, "the file is damaged");
        return nullptr;
    }
    if (pSong == nullptr) {
        ReportLoadFailure(path, "the file holds no song");
    }
    return pSong;
}

CSong* CSong::LoadFromMemory(const BYTE* pBlock, size_t nSize, BeforeCommandCallback pBefore,
                             AfterCommandCallback pAfter, void* pArgument, CUndoManager* pUndo) {
    SetCurrentUndoManager(nullptr);
    CSong* pSong = nullptr;
    try {
        RunWithLargeStack([&] {
            CMemFile file(pBlock, nSize);
            CArchive ar(&file, CArchive::load, kLoadBufferSize);
            pSong = ReadFromArchive(ar, pBefore, pAfter, pArgument, pUndo);
            ar.Close();
        });
    } catch (const std::exception& e) {
        delete pSong;
        ReportLoadFailure("The song", e.what());
        return nullptr;
    } catch (...) {
        delete pSong;
        ReportLoadFailure("The song", "the data is damaged");
        return nullptr;
    }
    if (pSong == nullptr) {
        ReportLoadFailure("The song", "it holds no song");
        return nullptr;
    }
    if (pUndo != nullptr) {
        pUndo->Clear();
    }
    return pSong;
}

CSong* CSong::LoadDefaultSong(BeforeCommandCallback pBefore, AfterCommandCallback pAfter,
                              void* pArgument, CUndoManager* pUndo) {
    return LoadFromMemory(g_defaultSongData, g_defaultSongDataSize, pBefore, pAfter, pArgument,
                          pUndo);
}

bool CSong::IsDefaultSongPath(const std::string& path) {
    static constexpr std::string_view kName = "MidiFileDefault.vqs";
    const size_t slash = path.find_last_of("/\\");
    const std::string_view name =
        std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    return name == kName;
}

// ---- Writing

void CSong::WriteToArchive(CArchive& ar) const {
    ar.SetStoreParams(kStoreHashSize, kStoreGrowBy);
    ar.WriteObject(this);
}

bool CSong::SaveToBytes(std::vector<BYTE>& bytes, std::string& error) const {
    error.clear();
    try {
        RunWithLargeStack([&] {
            CMemFile memory;
            CArchive ar(&memory, CArchive::store);
            WriteToArchive(ar);
            ar.Close();
            bytes = memory.Detach();
        });
    } catch (const std::exception& e) {
        error = std::string("the song cannot be written: ") + e.what();
        return false;
    }
    return true;
}

bool CSong::SaveToFile(const std::string& path, std::string& error) const {
    error.clear();
    if (const auto finish = GetEngineHooks().finishOwedEngraving) {
        finish(const_cast<CSong*>(this));
    }
    // The song goes into the temporary file as it is written, which replaces the file only
    // once all of it was written: a song that cannot be written leaves the file untouched,
    // and the whole file is never in memory.
    std::string reason;
    bool bNoTemporary = false;
    bool bReplaced = false;
    try {
        bReplaced = ReplaceFileContentWith(
            path,
            [this](CFile& file) {
                RunWithLargeStack([&] {
                    CArchive ar(&file, CArchive::store, kSaveBufferSize);
                    WriteToArchive(ar);
                    ar.Close();
                });
            },
            reason, &bNoTemporary);
    } catch (const std::exception& e) {
        error = std::string("the song cannot be written: ") + e.what();
        return false;
    }
    if (!bReplaced) {
        error = bNoTemporary ? reason : "the file " + path + " cannot be written: " + reason;
        return false;
    }
    return true;
}

} // namespace QV
