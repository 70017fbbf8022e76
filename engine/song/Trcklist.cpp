/*
 * Keeps a song's tracks as an undoable list and relies on the conductor standing at its head,
 * which is the only place the conductor is looked for. Adding and deleting a track wrap their
 * steps in an undo transaction and roll it back when a notation exception arrives; duplicating
 * builds on adding, then fills, names and places the new track. Tracks leave the list before they
 * are deleted, so the list does not keep a pointer to a deleted one. The conductor's events can be
 * swapped out for a single tempo and later put back from the stream handed to the caller.
 */
#include "engine/song/Trcklist.h"

#include "engine/engrave/Enbrackt.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/music/ArchiveLinks.h"
#include "engine/song/music/Utility.h"
#include "platform/core/Archive.h"
#include "engine/song/events/EVNTTMPO.h"

#include <cstdio>
#include <vector>

namespace QV {

const char* const g_szDefaultTrackName = "Unnamed";

IMPLEMENT_SERIAL(CTrackList, CUndoableObList, 513 | VERSIONABLE_SCHEMA)

CTrackList::CTrackList() = default;

CTrackList::CTrackList(CUndoManager* pUndo, CSong* pSong, bool bCreateConductor)
    : CUndoableTypedPtrList(pUndo), m_pSong(pSong) {
    if (bCreateConductor) {
        CreateConductor(pUndo);
    }
}

CTrackList::~CTrackList() {
    // A list detached from undo leaves its tracks alone here. Otherwise they are deleted without a
    // manager, so this deletion is not recorded for undo.
    if (!IsDetachedFromUndo()) {
        OnUndoableDelete(nullptr);
    }
}

void CTrackList::Serialize(CArchive& ar) {
    CUndoableObList::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_pSong;
        return;
    }
    // Runs only on loading, once the base class has filled the list. Each track read must name
    // this list as its holder. The song is read last because it was written last.
    CReadChain tracks("The track list");
    POSITION pos = GetHeadPosition();
    while (pos != nullptr) {
        CTrack* pTrack = GetNext(pos);
        tracks.Add(pTrack);
        RequireHeldBy(pTrack->GetTrackList(), this, "A track");
    }
    ar >> m_pSong;
}

void CTrackList::OnUndoableDelete(CUndoManager* pUndo) {
    while (!IsEmpty()) {
        // The track is taken off the list before it is deleted, which also makes the loop end:
        // each pass shortens the list by one, and a null entry is simply dropped.
        CTrack* pTrack = RemoveHead(pUndo);
        if (pTrack != nullptr) {
            pTrack->UndoableDelete(pUndo);
        }
    }
}

void CTrackList::CreateConductor(CUndoManager* pUndo) {
    auto* pConductor = new CConductor(pUndo, this);
    // The conductor must go in at the head, because GetConductor looks at no other element.
    AddHead(pUndo, pConductor);
    pConductor->SetName(pUndo, " ");
    pConductor->SetStaffType(pUndo, 0);
}

CConductor* CTrackList::GetConductor() const {
    if (IsEmpty()) {
        return nullptr;
    }
    CTrack* pFirst = GetHead();
    // The cast relies on the IsConductor test before it; an ordinary track at the head gives null.
    return pFirst != nullptr && pFirst->IsConductor() ? static_cast<CConductor*>(pFirst) : nullptr;
}

// Starts a walk: returns the head and leaves position at the element after it. An empty list gives
// a null position and so a null track, which lets callers loop until null without a separate
// check.
CTrack* CTrackList::GetFirstTrack(POSITION& position) const {
    position = GetHeadPosition();
    return GetNextTrack(position);
}

CTrack* CTrackList::GetNextTrack(POSITION& position) const {
    // After the last track position is null, and GetNext may not be called with that, so the walk
    // ends here with null.
    return position != nullptr ? GetNext(position) : nullptr;
}

// The mirror of GetFirstTrack: returns the tail and leaves position at the element before it,
// ready for GetPrevTrack.
CTrack* CTrackList::GetLastTrack(POSITION& position) const {
    position = GetTailPosition();
    return GetPrevTrack(position);
}

CTrack* CTrackList::GetPrevTrack(POSITION& position) const {
    return position != nullptr ? GetPrev(position) : nullptr;
}

POSITION CTrackList::FindTrack(const CTrack* pTrack) const {
    return Find(pTrack);
}

CTrack* CTrackList::FindTrackWithMostLyrics() const {
    CTrack* pBest = nullptr;
    int nMost = 0;
    POSITION pos = nullptr;
    for (CTrack* p = GetFirstTrack(pos); p != nullptr; p = GetNextTrack(pos)) {
        // The conductor counts as 0, and a track must exceed the best so far, which starts at 0,
        // so the conductor can never be chosen.
        const int n = p->IsConductor() ? 0 : p->CountLyrics();
        if (n > nMost) {
            nMost = n;
            pBest = p;
        }
    }
    return pBest;
}

// Compares whole names and includes the conductor, so a name it bears counts as taken as well.
bool CTrackList::HasTrackNamed(const std::string& name) const {
    POSITION pos = nullptr;
    for (CTrack* p = GetFirstTrack(pos); p != nullptr; p = GetNextTrack(pos)) {
        if (p->GetName() == name) {
            return true;
        }
    }
    return false;
}

CTrack* CTrackList::AddTrack(CUndoManager* pUndo, bool bAfter, CTrack* pReference,
                             bool bAddInitialControllers) {
    // Without a manager there is no transaction, and a failure further down returns null with
    // nothing rolled back.
    if (pUndo != nullptr) {
        pUndo->BeginTransaction("Add Track", 0);
    }
    try {
        // Stays null when there is no reference; the insert calls then take the end or the head of
        // the list.
        POSITION position = nullptr;
        if (pReference != nullptr) {
            position = FindTrack(pReference);
            QV_ASSERT(position != nullptr);
        }
        auto* pTrack = new CTrack(pUndo, this, bAddInitialControllers);
        if (bAfter) {
            InsertAfter(pUndo, position, pTrack);
        } else {
            InsertBefore(pUndo, position, pTrack);
        }
        pTrack->SetName(pUndo, g_szDefaultTrackName);
        if (m_pSong != nullptr) {
            m_pSong->SetTracksChanged();
        }
        if (pUndo != nullptr) {
            pUndo->EndTransaction(TRUE, TRUE);
        }
        return pTrack;
    } catch (const CNotationException&) {
        if (pUndo != nullptr) {
            // Takes back the steps recorded since BeginTransaction, so a failed command leaves no
            // half-added track in the undo history.
            pUndo->UndoAndDiscardLastTransaction();
        }
        return nullptr;
    }
}

// Looks at the first "Copy" in the name. "Flute Copy" has nothing after it, so the base is "Flute
// " and, once trimmed, "Flute". "Flute Copyist" keeps its whole name, since "ist" is not a number.
std::string CTrackList::GetCopyBaseName(const std::string& name) {
    std::string base = name;
    const size_t nPos = name.find("Copy");
    if (nPos != std::string::npos) {
        const std::string rest = name.substr(nPos + 4);
        int nNumber = 0;
        if (rest.empty()) {
            // A name that is just "Copy" gives an empty base.
            base = name.substr(0, nPos);
        } else if (nPos >= 1 && ReadNumber(rest.c_str(), NumberSyntax::decimal, nNumber)) {
            // Text must stand before "Copy" in this case: "Copy 3" has it at position 0 and
            // therefore stays whole.
            base = name.substr(0, nPos);
        }
    }
    while (!base.empty() && base.back() == ' ') {
        base.pop_back();
    }
    return base;
}

CTrack* CTrackList::DuplicateTrack(CUndoManager* pUndo, CTrack* pSource) {
    // The copy is created without initial controllers, since its content comes from the source
    // below.
    CTrack* pCopy = AddTrack(pUndo, true, pSource, false);
    if (pCopy == nullptr) {
        return nullptr;
    }
    pCopy->CopyFrom(pSource);
    pCopy->CopyPlaybackSettingsFrom(pUndo, pSource, true);
    pCopy->SetAllMeasuresNeedEngraving();

    const std::string base = GetCopyBaseName(pSource->GetName());
    // Ends at the first free name. With "Flute" and "Flute Copy 2" in the list, duplicating
    // "Flute" finds 2 taken and settles on "Flute Copy 3".
    for (int n = 2;; ++n) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, " Copy %i", n);
        const std::string candidate = base + buffer;
        if (!HasTrackNamed(candidate)) {
            pCopy->SetName(pUndo, candidate);
            break;
        }
    }

    if (m_pSong != nullptr && m_pSong->GetStaffArrangement() != nullptr) {
        CStaffArrangement* pArrangement = m_pSong->GetStaffArrangement();
        CStaffDescription* pSourceStaff = pArrangement->FindStaffOfTrack(pSource);
        // The new staff is placed relative to the source's staff. Both hiding flags are then
        // cleared so that the copy shows, even while it is empty.
        CStaffDescription* pStaff = pArrangement->AddStaff(pUndo, pCopy, true, pSourceStaff);
        pStaff->SetHidden(pUndo, false);
        pCopy->SetHideWhenEmpty(pUndo, false);
    }
    return pCopy;
}

namespace {

// The brackets and braces that begin or end at the track go with it: a bracket naming a
// track that left the song would keep the track in the score file.
void DeleteBracketsOfTrack(CUndoManager* pUndo, CConductor* pConductor, const CTrack* pTrack) {
    if (pConductor == nullptr) {
        return;
    }
    for (int m = 0; m < pConductor->GetMeasureCount(); ++m) {
        CConductorMeasure* pMeasure = pConductor->GetConductorMeasure(m);
        CEngraveBracketList* pList =
            pMeasure != nullptr ? pMeasure->GetEngraveBracketList(nullptr, false) : nullptr;
        if (pList == nullptr) {
            continue;
        }
        // Matches are gathered first and deleted afterwards, because the walk follows m_pNext and
        // deleting a bracket in the middle of it could break the chain. Only the two end tracks
        // are compared, so a bracket that merely spans the track stays.
        std::vector<CEngraveBracket*> naming;
        for (CEngraveBracket* p = pList->GetFirst(); p != nullptr; p = p->m_pNext) {
            if (p->m_pFirstTrack == pTrack || p->m_pLastTrack == pTrack) {
                naming.push_back(p);
            }
        }
        for (CEngraveBracket* p : naming) {
            p->Delete(pUndo, true);
        }
    }
}

} // namespace

int CTrackList::DeleteTrack(CUndoManager* pUndo, CTrack* pTrack) {
    if (pUndo != nullptr) {
        pUndo->BeginTransaction("Delete Track", 0);
    }
    try {
        POSITION position = FindTrack(pTrack);
        QV_ASSERT(position != nullptr);
        // The brackets go while the track is still in the list and alive, inside the same
        // transaction, so undoing brings back the track and its brackets together.
        DeleteBracketsOfTrack(pUndo, GetConductor(), pTrack);
        RemoveAt(pUndo, position);
        pTrack->UndoableDelete(pUndo);
        if (m_pSong != nullptr) {
            m_pSong->SetTracksChanged();
            m_pSong->InvalidateLayout(pUndo);
        }
        if (pUndo != nullptr) {
            pUndo->EndTransaction(TRUE, TRUE);
        }
        return 1;
    } catch (const CNotationException&) {
        if (pUndo != nullptr) {
            pUndo->UndoAndDiscardLastTransaction();
        }
        return 0;
    }
}

// Opens no transaction and catches no exception, unlike DeleteTrack; a caller that wants the
// removal undone as one step must open the transaction itself.
void CTrackList::RemoveAllTracks(CUndoManager* pUndo, bool bKeepConductor) {
    POSITION position = GetHeadPosition();
    while (position != nullptr) {
        POSITION current = position;
        // Moves position on before the removal, since current is no longer valid after RemoveAt.
        CTrack* pTrack = GetNext(position);
        if (bKeepConductor && pTrack->IsConductor()) {
            continue;
        }
        RemoveAt(pUndo, current);
        pTrack->UndoableDelete(pUndo);
    }
}

// The move is a copy into a new stream followed by emptying the conductor's own. The caller holds
// the returned stream until it passes it to RestoreConductorEvents; null means there is no
// conductor.
CEventStream* CTrackList::DetachConductorEvents(CUndoManager* pUndo) {
    CConductor* pConductor = GetConductor();
    if (pConductor == nullptr) {
        return nullptr;
    }
    auto* pStream = new CEventStream(pUndo, pConductor);
    CEventMap map;
    pStream->CopyFrom(pUndo, pConductor->GetEventStream(), false, &map);
    pConductor->GetEventStream()->DeleteAll(pUndo, false);
    // 60,000,000 / 480,000 gives 125 quarters per minute. The new event is tied to the stream
    // through its constructor, so the pointer is not kept.
    new CEventTempo(pUndo, pConductor->GetEventStream(), 0, 480000, true);
    return pStream;
}

void CTrackList::RestoreConductorEvents(CUndoManager* pUndo, CEventStream* pStream) {
    CConductor* pConductor = GetConductor();
    if (pConductor == nullptr || pStream == nullptr) {
        return;
    }
    // Clears the stream first, so the temporary tempo does not remain beside the restored events.
    pConductor->GetEventStream()->DeleteAll(pUndo, false);
    CEventMap map;
    pConductor->GetEventStream()->CopyFrom(pUndo, pStream, false, &map);
    // The saved events have been copied back, so the stream is deleted here and the caller must
    // not use it again.
    pStream->UndoableDelete(pUndo);
}

} // namespace QV
