// The conductor: the first track of every song. It holds the song's measures (conductor
// measures with their meters) and the song-wide events that are not notes, and every
// conversion between a location and a song tick goes through it.
//
// The least form the song model needs: conversions over the conductor measures (beyond
// the last measure, measures of the last measure's length follow; 1920 ticks when there
// is none), the location texts, appending measures and the layout marks. Tempo, meters,
// transposition and the measure-structure commands join it with the conductor's own code.
#pragma once

#include "engine/song/Location.h"
#include "engine/song/Track.h"

#include <string>

namespace QV {

class CConductorMeasure;
class CConductorMeasureArray;

class CConductor : public CTrack {
    DECLARE_SERIAL(CConductor)
public:
    // For loading: the track defaults, muted.
    CConductor();
    // A muted track without initial controllers, with a conductor measure array.
    CConductor(CUndoManager* pUndo, CTrackList* pTrackList);

    // Empties the stream and the measures, whatever the flags say.
    void Reset(CUndoManager* pUndo, bool bNewEventStream, bool bNewMeasureArray) override;
    bool IsConductor() const override { return true; }
    // Skips note-on and note-off events.
    CEvent* GetNextEvent(CEvent* pEvent) const override;
    CTrackMeasure* GetMeasure(int nIndex, CUndoManager* pUndo, bool bCreate) override;

    CConductorMeasureArray* GetConductorMeasures() const;
    CConductorMeasure* GetConductorMeasure(int nIndex) const;
    // Appends nCount measures of the meter (the last measure's, or 4/4 when null).
    void AppendMeasures(CUndoManager* pUndo, int nCount, const METER* pMeter);
    void GetMeter(METER& meter, int nMeasure) const;

    // ---- Location and time
    int GetAbsoluteTicks(const CLocation& location) const;
    void TicksToLocation(int nTick, CLocation& location) const;
    // The end of the last measure (0:0 when none).
    void GetEndLocation(CLocation& location) const;
    // The ticks of the location (measure count, 0).
    int GetEndTick() const;

    // The measure number (the song's first measure number plus the index), the beat from
    // 1 and the tick within the beat from 0.
    void LocationToMeasureBeatTick(const CLocation& location, int& nMeasure, int& nBeat, int& nTick,
                                   bool bAtEndOfPrevious) const;
    // The caller's format with the three numbers.
    void FormatLocation(std::string& text, const CLocation& location, const char* format) const;
    void MeasureBeatTickToLocation(int nMeasure, int nBeat, int nTick, CLocation& location) const;
    // "measure/beat/tick" (':' or '\' also separate; blanks are ignored). False, with the
    // explanation in message, when the text is not such a location.
    bool ParseLocation(const char* text, CLocation& location, std::string& message) const;

    // ---- Layout marks
    void InvalidateAllMeasureLayouts(CUndoManager* pUndo);
    void InvalidateMeasureLayouts(CUndoManager* pUndo, int nFirst, int nLast);
    void ClearLayoutFlags();
    bool AnyMeasureNeedsLayout() const;

    // Set by the MIDI import when the file gives a key signature; not stored.
    int m_bKeySignatureFromFile = 0;

protected:
    void CreateMeasureArray(CUndoManager* pUndo) override;
};

} // namespace QV
