#include "engine/song/events/EventComment.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/Song.h"
#include "platform/core/Archive.h"

#include <cstdint>
#include <cstring>

namespace QV {

namespace {

constexpr const char* kEditCommentName = "Edit Event Comment";

} // namespace

IMPLEMENT_SERIAL(CEventComment, CEvent, 513 | VERSIONABLE_SCHEMA)

CEventComment::CEventComment(CUndoManager* pUndo, CEventStream* pStream, int nTime, bool bAppend)
    : CEvent(pUndo, nTime) {
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventComment::Serialize(CArchive& ar) {
    CEvent::Serialize(ar);
}

bool CEventComment::IsSameAs(const CEvent*) const {
    return false;
}

CEvent* CEventComment::Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const {
    auto* pCopy = new CEventComment(pUndo, pStream, m_nTime + nTickOffset, true);
    pCopy->m_texts = m_texts;
    return pCopy;
}

bool CEventComment::GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                                int nCallerWord2, std::string& text, COLORREF* pBackground) const {
    if (nColumn == 4) {
        text = "Comment";
        return true;
    }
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
    Texts texts = m_texts;
    texts[nColumn - 5] = text != nullptr ? text : "";
    // The comment itself is the kind of its edits.
    const int nKind = static_cast<int>(reinterpret_cast<std::uintptr_t>(this) >> 3);
    CUndoManager* pSongUndo = pSong->GetRecordingManager();
    CUndoTransaction* pLast = pSongUndo != nullptr ? pSongUndo->GetLastTransaction() : nullptr;
    char name[30] = {0};
    if (pLast != nullptr) {
        pLast->GetDescription(name, sizeof name);
    }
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

bool CEventComment::IsShownByFilter(const CEventListFilter&) const {
    return true;
}

void CEventComment::SetTexts(CUndoManager* pUndo, const Texts& texts) {
    SaveUndoState(pUndo);
    m_texts = texts;
}

IMPLEMENT_UNDO_STATE(CEventComment, CEvent, CEventCommentUndoSnapshot)

} // namespace QV
