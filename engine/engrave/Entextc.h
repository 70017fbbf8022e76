// Text-cell engravings: a piece of text at one slice (lyric syllables with their verses,
// spelled-out note names, chord names and tempo marks; sound changes in EnSnd.h). A slice
// holds at most one engraving of each of these classes.
//
// Lyric verses: the text holds one verse per line; a line end is CR, LF, CR LF or LF CR
// (a pair counts as one line end). A lyric has 1 + (number of line ends) verses.
#pragma once

#include "Undo/src/UndoState.h"
#include "engine/engrave/engrave.h"

#include <string>

namespace QV {

// The undoable fields of CEngraveTextCell.
struct CEngraveTextCellUndoState {
    std::string m_text;
    int m_nFontIndex = 0;
};

using CEngraveTextCellUndoSnapshot =
    CUndoStateSnapshot<CEngraveTextCellUndoState, CEngraveUndoSnapshot>;

class CEngraveTextCell : public CTrackMeasureSliceEngrave, public CEngraveTextCellUndoState {
    DECLARE_SERIAL(CEngraveTextCell)
public:
    CEngraveTextCell() = default;
    // Taken by the slice, its measure marked.
    CEngraveTextCell(CUndoManager* pUndo, CTrackMeasureSlice* pSlice);

    // The text, then the font index (signed word). Below schema 478 every LF of the text
    // is read as CR LF.
    void Serialize(CArchive& ar) override;
    void SetNotationObject(CNotation* pNotation) override { m_pNotation = pNotation; }
    CNotation* GetNotationObject() const override { return m_pNotation; }
    // Shown by the notation side once its text cells exist.
    void CreateNotationObject(CUndoManager*, CScore*, CTrack*, int, const TIMEVALUE&) override {}

    const std::string& GetText() const { return m_text; }
    // Records the state and stores the text (the measure is not marked).
    void SetText(CUndoManager* pUndo, const std::string& text);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CNotation* m_pNotation = nullptr; // not stored, not undone

protected:
    // Copies text and font index (translated into the slice's song) from the source.
    void CopyTextFrom(CUndoManager* pUndo, const CEngraveTextCell& source);
};

class CEngraveLyric : public CEngraveTextCell {
    DECLARE_SERIAL(CEngraveLyric)
public:
    CEngraveLyric() = default;
    CEngraveLyric(CUndoManager* pUndo, CTrackMeasureSlice* pSlice);

    CTrackMeasureSliceEngrave* Clone(CUndoManager* pUndo,
                                     CTrackMeasureSlice* pSlice) const override;
    bool IsHiddenBy(const CStaffDescription* pStaff,
                    const CEngravingFilter* pFilter) const override;
    bool IsIndependentOfNotes() const override { return true; }

    int GetVerseCount() const;
    void GetVerseText(int nVerse, std::string& text) const;
    // Replaces the verse; line feeds are appended until the text has it.
    void SetVerseText(CUndoManager* pUndo, int nVerse, const std::string& text);
    // Line nSourceVerse of the source text becomes line nTargetVerse of this one; line
    // breaks at the end are stripped.
    void CopyVerseText(CUndoManager* pUndo, const std::string& sourceText, int nSourceVerse,
                       int nTargetVerse);
    // CopyVerseText with the text of the source lyric.
    void CopyVerseFrom(CUndoManager* pUndo, const CEngraveLyric* pSource, int nSourceVerse,
                       int nTargetVerse);
    // Deletes the engraving when its text holds only blanks and line breaks.
    bool DeleteIfBlank(CUndoManager* pUndo);
};

class CEngraveSpelling : public CEngraveTextCell {
    DECLARE_SERIAL(CEngraveSpelling)
public:
    CEngraveSpelling() = default;
    CEngraveSpelling(CUndoManager* pUndo, CTrackMeasureSlice* pSlice);
    CTrackMeasureSliceEngrave* Clone(CUndoManager* pUndo,
                                     CTrackMeasureSlice* pSlice) const override;
    bool IsHiddenBy(const CStaffDescription* pStaff,
                    const CEngravingFilter* pFilter) const override;
};

// The undoable fields of CEngraveChordName.
struct CEngraveChordNameUndoState {
    int m_nKept = 1; // not stored
    // The chord template that named it when chord names were transcribed, -1 for none.
    int m_nTemplate = -1; // not stored
};

using CEngraveChordNameUndoSnapshot =
    CUndoStateSnapshot<CEngraveChordNameUndoState, CEngraveTextCellUndoSnapshot>;

// A chord name; while its kept flag is 0 the engraving run may respell its root once.
class CEngraveChordName : public CEngraveTextCell, public CEngraveChordNameUndoState {
    DECLARE_SERIAL(CEngraveChordName)
public:
    // Made for reading a file: kept.
    CEngraveChordName() = default;
    // A new chord name: not kept.
    CEngraveChordName(CUndoManager* pUndo, CTrackMeasureSlice* pSlice);
    CTrackMeasureSliceEngrave* Clone(CUndoManager* pUndo,
                                     CTrackMeasureSlice* pSlice) const override;
    bool IsTempoChordOrRehearsal() const override { return true; }
    bool IsHiddenBy(const CStaffDescription* pStaff,
                    const CEngravingFilter* pFilter) const override;
    bool IsIndependentOfNotes() const override { return true; }
    // Records the state and stores the kept flag.
    void SetValue(CUndoManager* pUndo, int nValue);
    // Records the state and stores the template.
    void SetTemplate(CUndoManager* pUndo, int nTemplate);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
};

class CEngraveTempo : public CEngraveTextCell {
    DECLARE_SERIAL(CEngraveTempo)
public:
    CEngraveTempo() = default;
    CEngraveTempo(CUndoManager* pUndo, CTrackMeasureSlice* pSlice);
    CTrackMeasureSliceEngrave* Clone(CUndoManager* pUndo,
                                     CTrackMeasureSlice* pSlice) const override;
    bool IsTempoChordOrRehearsal() const override { return true; }
    bool IsIndependentOfNotes() const override { return true; }
};

// The verses of every lyric engraving of the source range (from..to shifted to start at
// nFirstSourceMeasure) go to the target track at the same times, numbered after the highest
// verse already used in the target range. True when any lyric was found.
bool CopyLyricsBetweenTracks(CTrack* pTarget, CUndoManager* pUndo, CTrack* pSource,
                             int nFirstSourceMeasure, const CLocation& from, const CLocation& to);

// The verses of a lyric text: 1 + the number of line ends (CR, LF, CR LF, LF CR).
int CountLyricVerses(const std::string& text);

} // namespace QV
