// What the structure tool tests share: the document's side of a command's end (the views
// engrave what changed) and the window point of a place in a measure.
#pragma once

#include "ToolTestSupport.h"

#include "app/shell/documents/QLDoc.h"
#include "app/view/QLView.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Staff.h"
#include "platform/gdi/DC.h"

#include <QTest>

namespace QV::test {

inline int StructureNoBeforeCommand(CSong*, void*) {
    return 1;
}

// The document's side of a command's start (and of a roll-back): the views' workers pause.
inline int StructurePauseBeforeCommand(CSong*, void* pArgument) {
    for (CView* pView : static_cast<CDocument*>(pArgument)->GetViews()) {
        if (auto* pScoreView = dynamic_cast<CQLView*>(pView)) {
            if (pScoreView->GetScore() != nullptr)
                pScoreView->GetScore()->PauseRepagination();
        }
    }
    return 1;
}

inline int StructureEngraveAfterCommand(CSong* pSong, void* pArgument, int nHintMeasure) {
    auto* pDoc = static_cast<CDocument*>(pArgument);
    const int nHint = CQLDoc::ChooseUpdateHint(*pSong);
    if (nHint == kHintEngrave) {
        CUpdateHintDoEngraving hint(nHintMeasure);
        pDoc->UpdateAllViews(nullptr, nHint, &hint);
    } else {
        pDoc->UpdateAllViews(nullptr, nHint);
    }
    return 1;
}

// The window point of the time in the measure of the track's staff at the staff position
// (steps down from the top line); nullopt-like (-1, -1) when the measure is not shown.
inline QPoint StructurePointAt(CQLView* pView, CTrack* pTrack, int nMeasure, int nTicks,
                               int nStaffPosition, int nRight = 24) {
    CToolDCPtr dc(pView->CreateDurevaDC());
    CStaff* pStaff = nullptr;
    CMeasure* pMeasure = nullptr;
    if (!pView->GetScore()->FindStaffAndMeasure(pTrack, nMeasure, &pStaff, &pMeasure) ||
        pStaff == nullptr || pMeasure == nullptr)
        return QPoint(-1, -1);
    POINT p{pMeasure->GetXOfTime(dc.get(), TIMEVALUE(nTicks), nullptr) + nRight,
            pStaff->GetAbsoluteY() + 32 * nStaffPosition};
    dc->GetDC()->LPtoDP(&p);
    return QPoint(p.x, p.y);
}

inline void StructureClick(CQLView* pView, const QPoint& at) {
    QTest::mouseMove(pView, at);
    QTest::mouseClick(pView, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace QV::test
