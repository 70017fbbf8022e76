// Chord styles: which chord types the naming of chords from notes may use: for each of the
// four triads (major, minor, diminished, augmented) which of the eleven extensions. Styles
// have names and live in the settings file: the style list in the section "ChordStyles",
// each style in a section of its own ("ChordStyle:<name>") with one key per triad whose
// value lists the allowed extensions' names joined by ",". The built-in style "Normal"
// supplies the rows its section lacks.
#pragma once

#include "engine/song/music/IniList.h"
#include "platform/core/Types.h"

#include <string>

namespace QV {

class CChordStyle {
public:
    static constexpr int kRows = 4;
    static constexpr int kColumns = 11;

    // Every chord type enabled; the row and column names made. The style list is the
    // caller's (it may be null: nothing is then saved or loaded).
    explicit CChordStyle(CIniFileEnumSection* pStyleList);

    // Registers the name in the list (sorted) and writes the four rows; 0 without a list.
    int Save(const std::string& name);
    // Reads the four rows ("Normal" takes its built-in rows where missing); 0 without a list.
    int Load(const std::string& name);

    bool RemoveStyleName(const std::string& name);
    int GetStyleCount() const;
    bool GetStyleName(int nIndex, std::string& name) const;
    void SetMostRecentStyleName(const std::string& name);
    std::string GetMostRecentStyleName() const;

    bool IsEnabled(int nRow, int nColumn) const { return m_bEnabled[nRow][nColumn] != 0; }
    void SetEnabled(int nRow, int nColumn, bool bOn) { m_bEnabled[nRow][nColumn] = bOn; }
    const std::string& GetRowName(int nRow) const { return m_rowNames[nRow]; }
    const std::string& GetColumnName(int nColumn) const { return m_columnNames[nColumn]; }

    // The section of a style.
    std::string SectionOf(const std::string& name) const;

private:
    BOOL m_bEnabled[kRows][kColumns];
    CIniFileEnumSection* m_pStyleList = nullptr;
    std::string m_rowNames[kRows];
    std::string m_columnNames[kColumns];
};

} // namespace QV
