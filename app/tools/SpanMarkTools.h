// The hairpin, octave-line, pedal-mark and line tools: spanning-mark tools with a kind or
// style for the next mark and commands that change the kind of the selected marks.
#pragma once

#include "app/tools/SpanTool.h"

// Hairpins: crescendos and decrescendos, centred vertically.
inline constexpr UINT ID_HAIRPIN_CRESCENDO = 36035;
inline constexpr UINT ID_HAIRPIN_DECRESCENDO = 36036;
// Closes the ID range that starts at the crescendo's 36035. The range holds 25 IDs, of which two
// have names here, so a new command must not take a number inside it.
inline constexpr UINT ID_HAIRPIN_KIND_LAST = 36059;
inline constexpr UINT ID_HAIRPIN_CENTER = 42429;

// The kind is kept as the command ID itself, so GetHairpinKind gives 36035 or another hairpin ID.
// The octave, pedal and line tools keep small numbers instead.
class CCrescendoTool : public CSpanningObjectTool {
public:
    explicit CCrescendoTool(CMainFrame* pFrame);
    const CSpanToolLabels& GetLabels() const override;
    const CRuntimeClass* GetMarkClass() const override;
    BOOL CanSwitchTo(UINT* pCmd, UINT* pToolBar, UINT nOldToolBar, UINT nKey) override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    UINT GetHairpinKind() const { return m_nKind; }

protected:
    // Called by the base class's click handler after the mark exists and before it is re-engraved,
    // so the kind belongs to the same undo step as the adding.
    void ApplyKind(QV::CSpanningObject* pMark) override;
    // Replaces the base class's fixed handle 1. A negative result leaves the new mark without a
    // drag.
    int GetHandleToGrab(QV::CSpanningObject* pMark) const override;

private:
    void OnHairpinKind(UINT nID);
    void OnUpdateHairpinKind(CCmdUI* pCmdUI);
    void OnCenterHairpin();
    UINT m_nKind = ID_HAIRPIN_CRESCENDO;
};

// Octave lines: 8va, 8va basso and 15ma.
inline constexpr UINT ID_OCTAVE_8VA = 42728;
inline constexpr UINT ID_OCTAVE_8VB = 42729;
inline constexpr UINT ID_OCTAVE_15MA = 42730;

class COctaveTool : public CSpanningObjectTool {
public:
    explicit COctaveTool(CMainFrame* pFrame);
    const CSpanToolLabels& GetLabels() const override;
    const CRuntimeClass* GetMarkClass() const override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    int GetOctaveKind() const { return m_nKind; }
    // Static, so a command can be turned into a kind without a tool object. The result is what
    // m_nKind stores, not the command ID.
    static int KindFromCommand(UINT nID);

protected:
    // Replaces the base class's choice, which is the height of the click.
    int GetCreationHeight(const CToolHitRecord& hit) const override;
    void ApplyKind(QV::CSpanningObject* pMark) override;

private:
    void OnOctaveKind(UINT nID);
    void OnUpdateOctaveKind(CCmdUI* pCmdUI);
    int m_nKind = 0;
};

// Pedal marks, in the bracket or the 'Ped' style, and their sustain performance.
inline constexpr UINT ID_PEDAL_HINT = 42376;
inline constexpr UINT ID_PEDAL_VIEW_GRAPH = 43035;
inline constexpr UINT ID_PEDAL_CREATE_PERFORMANCE = 43036;
inline constexpr UINT ID_PEDAL_CONVERT_PERFORMANCE = 43038;
inline constexpr UINT ID_PEDAL_BRACKET_STYLE = 43039;
inline constexpr UINT ID_PEDAL_TEXT_STYLE = 43040;

class CPedalTool : public CSpanningObjectTool {
public:
    explicit CPedalTool(CMainFrame* pFrame);
    const CSpanToolLabels& GetLabels() const override;
    const CRuntimeClass* GetMarkClass() const override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    int GetPedalStyle() const { return m_nStyle; }
    // Only the bracket command gives 0. Every other ID gives 1, even an unrelated one such as
    // 43038, so pass just the two style commands.
    static int StyleFromCommand(UINT nID) { return nID == ID_PEDAL_BRACKET_STYLE ? 0 : 1; }
    BOOL IsPedalGraphShown() const;

    void OnViewPedalGraph();
    void OnCreatePedalPerformance();
    void OnConvertPedalPerformance();

protected:
    // The clicked height is ignored: a click high or low in the staff passes the same 0 to the
    // creation.
    int GetCreationHeight(const CToolHitRecord&) const override { return 0; }
    void ApplyKind(QV::CSpanningObject* pMark) override;

private:
    void OnPedalStyle(UINT nID);
    void OnUpdatePedalStyle(CCmdUI* pCmdUI);
    // Uses the numbers of StyleFromCommand, so a new tool starts with 0, the bracket style.
    int m_nStyle = 0;
};

// Lines and wave lines, their style, lines between dynamic marks, and levelling.
inline constexpr UINT ID_LINE_SOLID = 43750;
inline constexpr UINT ID_LINE_DOTTED = 43751;
inline constexpr UINT ID_LINE_DASHED = 43752;
inline constexpr UINT ID_LINE_WAVE = 43753;
inline constexpr UINT ID_LINE_PORTAMENTO = 43754;
inline constexpr UINT ID_LINE_GLISSANDO = 43755;
// The range from 43750 to 43799 ends right before the centring commands, so a further line style
// must stay below 43800.
inline constexpr UINT ID_LINE_STYLE_LAST = 43799;
inline constexpr UINT ID_LINE_CENTER_HORIZONTALLY = 43800;
inline constexpr UINT ID_LINE_CENTER_VERTICALLY = 43801;
inline constexpr UINT ID_LINE_CENTER = 43802;
inline constexpr UINT ID_LINE_DYNAMIC_ABOVE = 43905;
// The three placement IDs are not consecutive: counted from 43905 they give 0, 3 and 4. Don't
// derive a placement by subtraction without allowing for the gap.
inline constexpr UINT ID_LINE_DYNAMIC_BELOW = 43908;
inline constexpr UINT ID_LINE_DYNAMIC_CENTERED = 43909;

// Style and placement are two separate settings. Creation height and grabbed handle are not
// overridden, so new lines start at the clicked height and are dragged by handle 1.
class CShapeTool : public CSpanningObjectTool {
public:
    explicit CShapeTool(CMainFrame* pFrame);
    const CSpanToolLabels& GetLabels() const override;
    const CRuntimeClass* GetMarkClass() const override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    int GetLineStyle() const { return m_nStyle; }
    int GetDynamicPlacement() const { return m_nPlacement; }
    static int LineStyleFromCommand(UINT nID);

protected:
    void ApplyKind(QV::CSpanningObject* pMark) override;

private:
    void OnLineStyle(UINT nID);
    void OnUpdateLineStyle(CCmdUI* pCmdUI);
    void OnDynamicLine(int nPlacement);
    void OnUpdateDynamicLine(CCmdUI* pCmdUI, int nPlacement);
    void OnCenterShape(BOOL bHorizontally, BOOL bVertically);
    int m_nStyle = 0;
    int m_nPlacement = 0;
};
