// The piano roll of one main frame: whether the as-performed durations of the notes are
// drawn as rectangles over the notation, which times the note tool edits (the written
// ones, the performed ones or both), and whether note duration adjustments are saved and
// applied. The manager handles the piano roll's commands and chooses the palette that goes
// with its state; the frame's tools hand it their palette manager and mouse modes.
#pragma once

#include "platform/ui/CmdTarget.h"

#include <functional>

inline constexpr UINT ID_SHOW_PIANO_ROLL = 32953;
inline constexpr UINT ID_SHOW_PIANO_ROLL_BAR = 42703;
inline constexpr UINT ID_PIANO_ROLL_CHANGES = 1824;
inline constexpr UINT ID_PIANO_ROLL_NONE = 42290;
inline constexpr UINT ID_PIANO_ROLL_TOGGLE = 42291;
inline constexpr UINT ID_PIANO_ROLL_EDIT_BOTH = 42292;
inline constexpr UINT ID_PIANO_ROLL_EDIT_WRITTEN = 42294;
inline constexpr UINT ID_PIANO_ROLL_EDIT_PERFORMED = 42295;
inline constexpr UINT ID_PIANO_ROLL_ADJUST_DURATIONS = 42296;

class CPianoRollMgr : public CCmdTarget {
public:
    // 0 edit the written attacks and durations, 1 the performed ones, 2 both, 3 none.
    enum Mode { kEditWritten = 0, kEditPerformed = 1, kEditBoth = 2, kNoEditMode = 3 };
    // The palettes of the piano roll's states.
    static constexpr UINT kPaletteWritten = 1770;
    static constexpr UINT kPalettePerformed = 1769;
    static constexpr UINT kPaletteBoth = 1764;
    static constexpr UINT kPaletteHidden = 1771;
    static constexpr UINT kPaletteAdjust = 1778;
    static constexpr UINT kPaletteMain = 1721;
    static constexpr UINT kPaletteOff = 128;

    CPianoRollMgr();

    BOOL IsShown() const { return m_bShown; }
    // Shows or hides without touching the palettes (the view's undo state).
    void SetShown(BOOL bShown);
    // The mode while shown, kNoEditMode otherwise.
    int GetMode() const { return m_bShown ? m_nMode : kNoEditMode; }
    int GetChosenMode() const { return m_nMode; }
    BOOL IsAdjustingDurations() const { return m_bAdjustDurations; }

    // A palette button 42290..42296 with the current palette: TRUE when handled; then the
    // mouse mode becomes select.
    BOOL OnPaletteCommand(UINT nID, UINT nCurrentPalette);
    // The palette the note tool shows for the state.
    UINT GetPaletteForState(BOOL bHasSelection, BOOL bRegionComplete) const;
    // Loads the palette of the state.
    void LoadPaletteForState();
    // The view's command: shown or hidden, the palette following.
    void ToggleShown();

    // What the owner installs: the palette manager's current palette, loading and
    // switching palettes, the mouse mode's select, the redraw of the active score view,
    // and a hearer of each change of the state.
    std::function<UINT()> m_currentPalette;
    std::function<void(UINT)> m_loadPalette;
    std::function<BOOL(UINT)> m_switchPalette;
    std::function<void()> m_selectMode;
    std::function<void()> m_redraw;
    std::function<void()> m_onChanged;

private:
    BOOL SwitchPalette(UINT nPalette);
    void Redraw();
    void Changed();

    BOOL m_bShown = FALSE;
    int m_nMode = kNoEditMode;
    BOOL m_bAdjustDurations = FALSE;
};
