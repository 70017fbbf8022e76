/*
 * Keeps the piano roll's shown flag, edit mode and adjustment flag in step with command checks,
 * palettes and redraws. Commands bound in the constructor and buttons passed to OnPaletteCommand
 * change the same three fields, then call Changed, so the owner hears of the new state before a
 * palette is loaded or switched. The callbacks are optional: an empty one is skipped, and a
 * missing palette switch counts as a failed one. Hiding by a toggle keeps the chosen mode, so
 * showing again returns to it.
 */
#include "app/view/PianoRollManager.h"

// The handlers capture this, so the manager must stay at one address for as long as they can run.
CPianoRollMgr::CPianoRollMgr() {
    OnCommand(ID_SHOW_PIANO_ROLL, [this] {
        m_bShown = !m_bShown;
        Changed();
        Redraw();
    });
    OnUpdateCommandUI(ID_SHOW_PIANO_ROLL, [this](CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bShown); });
    OnCommand(ID_SHOW_PIANO_ROLL_BAR, [this] {
        if (m_selectMode)
            m_selectMode();
        m_bShown = TRUE;
        Changed();
        LoadPaletteForState();
        Redraw();
    });
    OnUpdateCommandUI(ID_PIANO_ROLL_NONE, [this](CCmdUI* pCmdUI) {
        const UINT nPalette = m_currentPalette ? m_currentPalette() : 0;
        pCmdUI->SetCheck(!m_bShown && nPalette != 1722);
    });
    const auto checkMode = [this](int nMode) {
        // The closure copies nMode, because it runs long after the call that made it has returned.
        return [this, nMode](CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bShown && m_nMode == nMode); };
    };
    OnUpdateCommandUI(ID_PIANO_ROLL_EDIT_BOTH, checkMode(kEditBoth));
    OnUpdateCommandUI(ID_PIANO_ROLL_EDIT_WRITTEN, checkMode(kEditWritten));
    OnUpdateCommandUI(ID_PIANO_ROLL_EDIT_PERFORMED, checkMode(kEditPerformed));
    OnUpdateCommandUI(ID_PIANO_ROLL_ADJUST_DURATIONS, [this](CCmdUI* pCmdUI) {
        pCmdUI->SetCheck(m_bAdjustDurations);
        pCmdUI->Enable(TRUE);
    });
}

void CPianoRollMgr::SetShown(BOOL bShown) {
    // BOOL is an integer, so truth values are compared: going from 1 to 5 is no change and sends
    // no notice.
    if ((m_bShown != FALSE) == (bShown != FALSE))
        return;
    m_bShown = bShown ? TRUE : FALSE;
    Changed();
}

BOOL CPianoRollMgr::SwitchPalette(UINT nPalette) {
    return m_switchPalette ? m_switchPalette(nPalette) : FALSE;
}

void CPianoRollMgr::Redraw() {
    if (m_redraw)
        m_redraw();
}

void CPianoRollMgr::Changed() {
    if (m_onChanged)
        m_onChanged();
}

BOOL CPianoRollMgr::OnPaletteCommand(UINT nID, UINT nCurrentPalette) {
    // A mode button chosen twice leaves the piano roll shown without an edit mode.
    const auto chooseMode = [this](int nMode) {
        m_bAdjustDurations = FALSE;
        m_bShown = TRUE;
        m_nMode = m_nMode == nMode ? kNoEditMode : nMode;
    };
    switch (nID) {
    case ID_PIANO_ROLL_NONE:
        m_bAdjustDurations = FALSE;
        m_bShown = FALSE;
        m_nMode = kNoEditMode;
        // The new state is already set and announced when the switch is tried, so FALSE here does
        // not mean that nothing changed.
        Changed();
        if (!SwitchPalette(kPaletteOff))
            return FALSE;
        break;
    case ID_PIANO_ROLL_TOGGLE:
        if (m_bShown) {
            // Hiding is refused, with nothing changed, unless one of these four palettes is
            // current; kPaletteHidden does not count.
            const bool bOwnPalette = nCurrentPalette == kPaletteBoth ||
                                     nCurrentPalette == kPalettePerformed ||
                                     nCurrentPalette == kPaletteWritten ||
                                     nCurrentPalette == kPaletteAdjust;
            if (!bOwnPalette)
                return FALSE;
            m_bShown = FALSE;
            Changed();
            if (!SwitchPalette(kPaletteMain))
                return FALSE;
        } else {
            m_bAdjustDurations = FALSE;
            m_bShown = TRUE;
            Changed();
        }
        break;
    case ID_PIANO_ROLL_EDIT_BOTH:
        chooseMode(kEditBoth);
        Changed();
        break;
    case ID_PIANO_ROLL_EDIT_WRITTEN:
        chooseMode(kEditWritten);
        Changed();
        break;
    case ID_PIANO_ROLL_EDIT_PERFORMED:
        chooseMode(kEditPerformed);
        Changed();
        break;
    case ID_PIANO_ROLL_ADJUST_DURATIONS:
        m_bAdjustDurations = !m_bAdjustDurations;
        Changed();
        break;
    default:
        return FALSE;
    }
    if (m_selectMode)
        m_selectMode();
    return TRUE;
}

UINT CPianoRollMgr::GetPaletteForState(BOOL bHasSelection, BOOL bRegionComplete) const {
    // Whether the roll is shown is not asked here. Without a selection the mode is ignored; with
    // one, adjustment outranks the mode, and kNoEditMode falls to kPaletteBoth.
    if (!bHasSelection)
        return bRegionComplete ? kPaletteBoth : kPaletteHidden;
    if (m_bAdjustDurations)
        return kPaletteAdjust;
    switch (m_nMode) {
    case kEditWritten:
        return kPaletteWritten;
    case kEditPerformed:
        return kPalettePerformed;
    default:
        return kPaletteBoth;
    }
}

void CPianoRollMgr::LoadPaletteForState() {
    UINT nPalette = kPaletteHidden;
    if (m_bShown) {
        nPalette = m_nMode == kEditWritten     ? kPaletteWritten
                   : m_nMode == kEditPerformed ? kPalettePerformed
                                               : kPaletteBoth;
    }
    if (m_loadPalette)
        m_loadPalette(nPalette);
}

// m_nMode is left alone: with kEditWritten chosen, hiding switches to palette 128 and showing
// again loads 1770.
void CPianoRollMgr::ToggleShown() {
    m_bAdjustDurations = FALSE;
    if (m_bShown) {
        m_bShown = FALSE;
        Changed();
        if (SwitchPalette(kPaletteOff))
            Redraw();
    } else {
        m_bShown = TRUE;
        Changed();
        LoadPaletteForState();
        Redraw();
    }
}
