// Chord-name events: a chord symbol's text at a tick of the conductor. Import makes them
// from a MIDI file and transcription turns them into chord-name text cells.
#pragma once

#include "engine/song/events/Event.h"

#include <string>

namespace QV {

// The undoable fields of CEventChordName.
struct CEventChordNameUndoState {
    std::string m_strText;
};
using CEventChordNameUndoSnapshot =
    CUndoStateSnapshot<CEventChordNameUndoState, CEventUndoSnapshot>;

class CEventChordName : public CEvent, private CEventChordNameUndoState {
    DECLARE_SERIAL(CEventChordName)
public:
    CEventChordName() = default;
    // Inserted into the stream when one is given.
    CEventChordName(CUndoManager* pUndo, CEventStream* pStream, int nTime, const std::string& text,
                    bool bAppend);

    // The text.
    void Serialize(CArchive& ar) override;

    // Another chord name with the same text.
    bool IsSameAs(const CEvent* pOther) const override;
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    // Chord names are not written to MIDI files.
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    bool IsChordName() const override { return true; }
    // Never shown.
    bool IsShownByFilter(const CEventListFilter& filter) const override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    const std::string& GetText() const { return m_strText; }
    void SetText(CUndoManager* pUndo, const std::string& text);
};

class CConductor;

// Every chord-name event of the conductor becomes the text of the chord name at the slice
// of its location (made when missing) and is deleted, with the song's undo manager while
// the song records (EventSliceTexts.cpp).
void TranscribeChordNameEvents(CConductor* pConductor);

} // namespace QV
