/*
 * Holds the comment events' six texts, their editing in the event list and their table in the
 * score file. An edit runs from SetFromListText through a song transaction to SetTexts, which
 * saves the undo state and stores all six texts at once. Serialize leaves the texts out, so
 * WriteCommentTexts and ReadCommentTexts carry them separately and match them to events by object
 * reference. The table can therefore be read only after the tracks and their streams are in place.
 */
#include "engine/song/events/EventComment.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace QV {

namespace {

constexpr const char* kEditCommentName = "Edit Event Comment";

// The comments of the tracks' streams, in the tracks' order and then the streams'.
std::vector<CEventComment*> CommentsOf(const CTrackList* pTracks) {
    // The pointers are borrowed: the events stay with their streams, and the list holds only while
    // no comment is removed. A null track list gives an empty result.
    std::vector<CEventComment*> comments;
    if (pTracks == nullptr) {
        return comments;
    }
    POSITION pos = nullptr;
    for (CTrack* pTrack = pTracks->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = pTracks->GetNextTrack(pos)) {
        if (pTrack->GetEventStream() == nullptr) {
            continue;
        }
        for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (p->IsKindOf(RUNTIME_CLASS(CEventComment))) {
                comments.push_back(static_cast<CEventComment*>(p));
            }
        }
    }
    return comments;
}

} // namespace

IMPLEMENT_SERIAL(CEventComment, CEvent, 513 | VERSIONABLE_SCHEMA)

CEventComment::CEventComment(CUndoManager* pUndo, CEventStream* pStream, int nTime, bool bAppend)
    : CEvent(pUndo, nTime) {
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

// A text added to this record would shift everything read after it in existing files.
void CEventComment::Serialize(CArchive& ar) {
    CEvent::Serialize(ar);
}

bool CEventComment::IsSameAs(const CEvent*) const {
    return false;
}

CEvent* CEventComment::Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const {
    auto* pCopy = new CEventComment(pUndo, pStream, m_nTime + nTickOffset, true);
    // The constructor leaves the texts empty, so they are copied separately.
    pCopy->m_texts = m_texts;
    return pCopy;
}

bool CEventComment::GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                                int nCallerWord2, std::string& text, COLORREF* pBackground) const {
    if (nColumn == 4) {
        text = "Comment";
        return true;
    }
    // Columns 5 to 10 map to indexes 0 to 5, so column 7 shows m_texts[2].
    if (nColumn >= 5 && nColumn <= 10) {
        text = m_texts[nColumn - 5];
        return true;
    }
    return CEvent::GetListText(nColumn, bHighlight, nDisplayMode, nCallerWord1, nCallerWord2, text,
                               pBackground);
}

bool CEventComment::SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn,
                                    int nDisplayMode, int nCallerWord, const char* text,
                                    std::string& error) {
    if (nColumn < 5 || nColumn > 10) {
        return CEvent::SetFromListText(pSong, pUndo, nColumn, nDisplayMode, nCallerWord, text,
                                       error);
    }
    if (pSong == nullptr) {
        return false;
    }
    // The edit works on a copy of all six texts, because SetTexts replaces the whole set; a null
    // text clears the cell.
    Texts texts = m_texts;
    texts[nColumn - 5] = text != nullptr ? text : "";
    // The comment itself is the kind of its edits.
    const int nKind = static_cast<int>(reinterpret_cast<std::uintptr_t>(this) >> 3);
    // The last transaction is looked up in the song's recording manager. When the song is not
    // recording there is none to continue, and the edit begins a new one.
    CUndoManager* pSongUndo = pSong->GetRecordingManager();
    CUndoTransaction* pLast = pSongUndo != nullptr ? pSongUndo->GetLastTransaction() : nullptr;
    char name[30] = {0};
    if (pLast != nullptr) {
        pLast->GetDescription(name, sizeof name);
    }
    // Both kind and name must match, so a transaction of another sort with the same kind number is
    // not extended. Editing columns 5 and 6 of one comment in a row gives one undo step; an edit
    // of another comment in between starts a new one. The limit of 29 characters matches the
    // buffer, which keeps its last byte for the terminator.
    if (pLast != nullptr && pLast->GetKindId() == nKind &&
        std::strncmp(name, kEditCommentName, 29) == 0) {
        pSong->ContinueTransaction(pLast);
    } else {
        pSong->BeginTransaction(kEditCommentName, nKind);
    }
    SetTexts(pUndo, texts);
    pSong->EndTransaction(0, TRUE);
    return true;
}

void CEventComment::AddToPlaybackQueue(CTrack*, int, CPlaybackQueue*, int) {}

void CEventComment::WriteMidi(CMidiFile*, int) const {}

// The filter is not consulted, so no filter setting can hide a comment.
bool CEventComment::IsShownByFilter(const CEventListFilter&) const {
    return true;
}

void CEventComment::SetTexts(CUndoManager* pUndo, const Texts& texts) {
    SaveUndoState(pUndo);
    m_texts = texts;
}

bool CEventComment::HasTexts() const {
    return std::any_of(m_texts.begin(), m_texts.end(),
                       [](const std::string& text) { return !text.empty(); });
}

IMPLEMENT_UNDO_STATE(CEventComment, CEvent, CEventCommentUndoSnapshot)

void WriteCommentTexts(CArchive& ar, const CTrackList* pTracks) {
    std::vector<CEventComment*> commented = CommentsOf(pTracks);
    // Comments without texts are dropped before the count is written, since the count must equal
    // the number of entries that follow. They need no entry, because a loaded comment starts with
    // empty texts.
    commented.erase(std::remove_if(commented.begin(), commented.end(),
                                   [](const CEventComment* p) { return !p->HasTexts(); }),
                    commented.end());
    ar.WriteCount(static_cast<DWORD>(commented.size()));
    for (const CEventComment* pComment : commented) {
        ar << pComment;
        for (const std::string& text : pComment->GetTexts()) {
            ar << text;
        }
    }
}

void ReadCommentTexts(CArchive& ar, const CTrackList* pTracks) {
    // The full list is used here, without the HasTexts test, because comments fresh from the file
    // have no texts yet. The set keeps the check of each entry fast in songs with many comments.
    const std::vector<CEventComment*> comments = CommentsOf(pTracks);
    const std::unordered_set<const CEventComment*> known(comments.begin(), comments.end());
    const DWORD nCount = ar.ReadCount();
    for (DWORD i = 0; i < nCount; ++i) {
        CEventComment* pComment = nullptr;
        ar >> pComment;
        // An object the table itself brings belongs to the load, which frees it when the
        // read fails.
        if (pComment == nullptr || known.count(pComment) == 0) {
            throw CArchiveException(CArchiveException::badIndex,
                                    "Comment texts name no comment of the song");
        }
        // All six texts are read before any is stored, so a read that throws midway leaves this
        // comment as it was. The null manager keeps loading out of the undo history.
        CEventComment::Texts texts;
        for (std::string& text : texts) {
            ar >> text;
        }
        pComment->SetTexts(nullptr, texts);
    }
}

} // namespace QV
