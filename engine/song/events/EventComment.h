// Comment events: six texts that the user types into the event list (columns 5 to 10).
// They play nothing and are not written to MIDI files. The comment's own record holds
// the event alone; the score file keeps the texts in a table after the song's record
// (WriteCommentTexts), where readers of older files, which end before it, pass over it.
#pragma once

#include "engine/song/events/Event.h"

#include <array>
#include <string>

namespace QV {

// The undoable fields of CEventComment.
struct CEventCommentUndoState {
    std::array<std::string, 6> m_texts; // CEventComment::Texts
};
using CEventCommentUndoSnapshot = CUndoStateSnapshot<CEventCommentUndoState, CEventUndoSnapshot>;

class CTrackList;

class CEventComment : public CEvent, private CEventCommentUndoState {
    DECLARE_SERIAL(CEventComment)
public:
    using Texts = std::array<std::string, 6>;

    CEventComment() = default;
    // Inserted into the stream when one is given; the texts start empty.
    CEventComment(CUndoManager* pUndo, CEventStream* pStream, int nTime, bool bAppend);

    // The event record only.
    void Serialize(CArchive& ar) override;

    // Comments are never the same.
    bool IsSameAs(const CEvent* pOther) const override;
    // With the texts.
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    bool GetListText(int nColumn, bool bHighlight, int nDisplayMode, int nCallerWord1,
                     int nCallerWord2, std::string& text, COLORREF* pBackground) const override;
    // Columns 5 to 10 in the transaction "Edit Event Comment"; successive edits of one
    // comment continue the same transaction, so that they undo as one step.
    bool SetFromListText(CSong* pSong, CUndoManager* pUndo, int nColumn, int nDisplayMode,
                         int nCallerWord, const char* text, std::string& error) override;
    void AddToPlaybackQueue(CTrack* pTrack, int nTickOffset, CPlaybackQueue* pContext,
                            int nChannel) override;
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    // Always shown.
    bool IsShownByFilter(const CEventListFilter& filter) const override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    const Texts& GetTexts() const { return m_texts; }
    void SetTexts(CUndoManager* pUndo, const Texts& texts);
    // Whether any of the six texts is not empty.
    bool HasTexts() const;
};

// The comment-texts table of a score file (from song schema 514): a count, then for each
// comment of the tracks' streams that has a text, a reference to its event record (written
// before, in its stream) and its six texts. Reading refuses an entry that names no comment
// of the track list as damaged.
void WriteCommentTexts(CArchive& ar, const CTrackList* pTracks);
void ReadCommentTexts(CArchive& ar, const CTrackList* pTracks);

} // namespace QV
