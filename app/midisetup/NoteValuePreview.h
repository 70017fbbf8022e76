// Two helpers that many dialogs share: the note symbol of a duration drawn into a
// placeholder rectangle of a dialog (the beat unit of a tempo, a chosen note value), and a
// combo box filled with the staves of a staff arrangement.
#pragma once

#include "platform/core/Types.h"

class CDC;
class QComboBox;

namespace QV {
class CStaffArrangement;
class CTrack;
} // namespace QV

class CNoteValuePreview {
public:
    // The rectangle in the dialog's client coordinates that the symbol is fitted into.
    explicit CNoteValuePreview(const RECT& area) : m_area(area) {}

    // Draws the note symbol of the duration (480 ticks a quarter note), scaled so that a
    // dotted eighth triplet would just fit, centred in the rectangle. A duration that is no
    // note value draws nothing; so does a rectangle too small for any symbol.
    void Draw(CDC* pDC, int nTicks) const;

    // The zoom (thousandths of the music font's size) the symbol is drawn at; 0 when nothing
    // fits.
    int FitZoom(CDC* pDC) const;

private:
    RECT m_area;
};

// Appends the name of every staff's track but the conductor's, with the track as item data,
// and selects the (last) entry of the track to select. The combo is not emptied first.
void FillStaffCombo(QComboBox* pCombo, const QV::CStaffArrangement* pArrangement,
                    const QV::CTrack* pSelect);
