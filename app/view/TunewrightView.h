// The edition view: the score view the program makes for a song. It draws the notation of
// the page; the editing tools' mouse dispatch joins it with the editing commands.
#pragma once

#include "app/view/QLView.h"

class CTunewrightView : public CQLView {
public:
    // The page's notation, clipped to the rectangle (logical units; null: all of it).
    void DrawPage(QV::CPage* pPage, QV::CDurevaDC* pDC, const RECT* pClip, int nFlags) override;
    int GetSelectionMeasure() const override;
    void Relayout(int nFromMeasure, int nFlag, BOOL bKeepPosition) override;
};

// Makes CTunewrightView the view of the score and MIDI document templates (the program
// calls it before its start-up registers the templates).
void InstallScoreView();
