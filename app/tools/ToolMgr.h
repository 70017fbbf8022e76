// The tool manager: the 29 editing tools of a main frame, which of them is current, and
// the selection-filter kind that tells the tools which kind of object (notes, beams,
// accents, ties, ornaments, grace notes) a selection of notes stands for.
#pragma once

#include "app/tools/ToolTables.h"

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CPaletteMgr;
class CQLView;
class CTool;

namespace QV {
class CSelectedNotationList;
}

// Selection-filter kinds.
enum : int {
    kFilterNone = 0,
    kFilterNotes = 1,
    kFilterNotes2 = 2,
    kFilterBeams = 3,
    kFilterAccents = 4,
    kFilterTies = 5,
    kFilterOrnaments = 6,
    kFilterGraceNotes = 7,
};

class CToolMgr {
public:
    explicit CToolMgr(CMainFrame* pFrame);
    ~CToolMgr();
    CToolMgr(const CToolMgr&) = delete;
    CToolMgr& operator=(const CToolMgr&) = delete;

    const std::vector<CTool*>& GetTools() const { return m_tools; }
    CTool* GetDefaultTool() const { return m_pDefaultTool; }
    CTool* GetNoteTool() const { return m_pNoteTool; }
    CTool* GetTool(ToolKind kind) const { return m_tools[static_cast<int>(kind)]; }
    CTool* GetLastTool() const { return m_pLastTool; }
    CTool* GetCurrentToolPtr() const { return m_pCurrentTool; }

    void CollectSelectableClasses(std::vector<const struct CRuntimeClass*>& list);
    CTool* GetCurrentTool(int nFlag);
    CQLView* GetActiveView() const;
    // The active view is in layout mode (the page-layout palette shows) and shows the
    // pages as printed: the layout tool takes every event.
    BOOL IsLayoutPageShown() const;
    QV::CSelectedNotationList* GetSelection() const;
    CTool* FindToolForSelection(QV::CSelectedNotationList* pSelection, UINT nCommand);
    CTool* FindToolWantingActivation();
    CTool* ChooseToolForSelection(int nFlag);
    // The first tool of the class or derived from it, else the default tool.
    template <class T> CTool* FindToolByClass() const {
        for (CTool* p : m_tools) {
            if (dynamic_cast<T*>(p) != nullptr)
                return p;
        }
        return m_pDefaultTool;
    }
    CTool* FindToolByCommand(UINT nCommand);
    void UpdateCurrentTool();
    void SetCurrentTool(CTool* pTool);
    void SetCurrentToolPtr(CTool* pTool) { m_pCurrentTool = pTool; }
    void SetCurrentToolByCommand(UINT nCommand) { m_pCurrentTool = FindToolByCommand(nCommand); }
    void ApplySelectionFilter(QV::CSelectedNotationList* pSelection);
    BOOL FilterSelectionForCommand(QV::CSelectedNotationList* pSelection, UINT nCommand);
    void DetectFilterKind(QV::CSelectedNotationList* pSelection);
    void SetFilterKind(int nKind) { m_nFilterKind = nKind; }
    int GetFilterKind() const { return m_nFilterKind; }
    void ForgetView(CQLView* pView);
    // Puts the tool in the place of the kind's tool, which is deleted (a stand-in tool
    // giving way, or a test's tool).
    void InstallTool(ToolKind kind, CTool* pTool);

    // The frame's side of the tools: re-synchronising palettes and tools, and a change of
    // the selection.
    void UpdatePalettesForTool(CTool* pTool);
    void OnSelectionChanged(BOOL bFlag);

    // The palette manager of the frame's bars.
    void SetPaletteMgr(CPaletteMgr* pPalette) { m_pPaletteMgr = pPalette; }
    CPaletteMgr* GetPaletteMgr() const { return m_pPaletteMgr; }

    // The frame's typed quick-command text, shown in the status bar's pane 212 (a
    // backspace takes the last character away).
    void AppendTypedChar(UINT nChar);
    void CancelTypedText();
    const std::string& GetTypedText() const { return m_typed; }

private:
    void CreateTools();

    CMainFrame* m_pFrame;
    std::vector<CTool*> m_tools; // owned
    CTool* m_pCurrentTool = nullptr;
    CTool* m_pLastTool = nullptr;
    int m_nFilterKind = kFilterNotes;
    CTool* m_pDefaultTool = nullptr;
    CTool* m_pNoteTool = nullptr;
    CTool* m_pTieTool = nullptr;
    CTool* m_pBeamTool = nullptr;
    CTool* m_pRestTool = nullptr;
    CTool* m_pGraphTool = nullptr;
    CTool* m_pGraceNoteTool = nullptr;
    CTool* m_pOrnamentTool = nullptr;
    CTool* m_pLayoutTool = nullptr;
    CPaletteMgr* m_pPaletteMgr = nullptr;
    std::string m_typed;
};
