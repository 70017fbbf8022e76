// Lyric events: one syllable of text at a tick. They live from the MIDI import until
// transcription moves their texts into the lyric engravings of the slices, and come back
// from the engravings for MIDI-file export. A line feed ends a line of the lyrics, a
// carriage return a paragraph.
#pragma once

#include "engine/song/events/Event.h"

#include <string>
#include <vector>

namespace QV {

// The undoable fields of CEventLyric.
struct CEventLyricUndoState {
    std::string m_strText;
};
using CEventLyricUndoSnapshot = CUndoStateSnapshot<CEventLyricUndoState, CEventUndoSnapshot>;

class CEventLyric : public CEvent, private CEventLyricUndoState {
    DECLARE_SERIAL(CEventLyric)
public:
    CEventLyric() = default;
    // Inserted into the stream when one is given.
    CEventLyric(CUndoManager* pUndo, CEventStream* pStream, int nTime, const std::string& text,
                bool bAppend);

    // The text.
    void Serialize(CArchive& ar) override;

    // Another lyric with the same text.
    bool IsSameAs(const CEvent* pOther) const override;
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    // Meta event 5.
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    bool IsLyric() const override { return true; }
    // Never shown.
    bool IsShownByFilter(const CEventListFilter& filter) const override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    const std::string& GetText() const { return m_strText; }
    void SetText(CUndoManager* pUndo, const std::string& text);
};

// The texts of the lyric events that export makes for one engraved syllable, in order:
// a final "-" is dropped; a final "/" becomes a line feed and a final "\" a carriage
// return (a "/" or "\" before it first gives an event of its own break, and then itself
// becomes the break that ends the syllable); any other syllable gets a trailing blank.
void GetLyricEventTexts(const std::string& syllable, std::vector<std::string>& texts);

class CTrack;

// Every lyric event of the track becomes the text of the lyric at the slice of its
// location (slice and lyric made when missing) and is deleted, with the song's undo
// manager while the song records (EventSliceTexts.cpp).
void TranscribeLyricEvents(CTrack* pTrack);
// The way back, for a written MIDI file: every slice whose lyric has a first verse gets
// the lyric events of that syllable at its tick (GetLyricEventTexts); no lyric is made.
void CreateLyricEventsFromEngravings(CTrack* pTrack, CUndoManager* pUndo);

} // namespace QV
