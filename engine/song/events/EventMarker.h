// Marker events: a named point of the song (meta event 6), with five further values that
// the engine keeps for the application without reading them (the first three are set
// together, the last two together).
#pragma once

#include "engine/song/events/Event.h"

#include <string>

namespace QV {

// The undoable fields of CEventMarker.
struct CEventMarkerUndoState {
    std::string m_strText;
    int m_nValues[5] = {0, 0, 0, 0, 0};
};
using CEventMarkerUndoSnapshot = CUndoStateSnapshot<CEventMarkerUndoState, CEventUndoSnapshot>;

class CEventMarker : public CEvent, private CEventMarkerUndoState {
    DECLARE_SERIAL(CEventMarker)
public:
    CEventMarker() = default;
    // Inserted into the stream when one is given; the five values start at 0.
    CEventMarker(CUndoManager* pUndo, CEventStream* pStream, int nTime, const std::string& text,
                 bool bAppend);

    // The text, then the five values, a byte each.
    void Serialize(CArchive& ar) override;

    // Markers are never the same.
    bool IsSameAs(const CEvent* pOther) const override;
    // The text only.
    CEvent* Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const override;
    bool IsStateEvent() const override { return true; }
    // Any marker.
    bool IsSameStateAs(const CEvent* pOther) const override;
    // Meta event 6.
    void WriteMidi(CMidiFile* pFile, int nChannel) const override;
    bool IsMarker() const override { return true; }
    // Never shown.
    bool IsShownByFilter(const CEventListFilter& filter) const override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    const std::string& GetText() const { return m_strText; }
    void SetText(CUndoManager* pUndo, const std::string& text);
    int GetValue(int nIndex) const { return m_nValues[nIndex]; }
    void SetFirstValues(CUndoManager* pUndo, int n0, int n1, int n2);
    void SetLastValues(CUndoManager* pUndo, int n3, int n4);
};

} // namespace QV
