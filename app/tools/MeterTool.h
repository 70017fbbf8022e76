// The meter tool: the time signature and beam grouping of a range of measures, with the
// time signature's visibility and the upbeat flag, through the meter dialog, in one
// command. A click opens the dialog from the clicked measure (or for the selected range
// holding it); Shift+Enter on a time signature opens it for the run of its meter.
#pragma once

#include "app/tools/TableTool.h"

#include "engine/song/music/Notedefs.h"

#include <vector>

inline constexpr UINT ID_METER_CHANGE = 42374;

class CMeterTool : public CTableTool {
public:
    explicit CMeterTool(CMainFrame* pFrame);

    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    void ShowContextMenu() override;

    // The dialog over measures nFirst..nLast (-1: up to the measure before the next meter
    // change) and, when accepted, the command "Set Time Signature".
    void ChangeMeter(int nFirst, int nLast);

    // The meter divided at a length (ticks, shorter than the meter's): the meter of the
    // part that fits and of the remainder, each with its default grouping, in the meter's
    // unit or a finer one. FALSE when the length does not divide it so.
    static BOOL SplitMeterAtLength(const QV::METER& meter, int nLength, QV::METER& fit,
                                   QV::METER& fitGrouping, QV::METER& rest,
                                   QV::METER& restGrouping);
};
