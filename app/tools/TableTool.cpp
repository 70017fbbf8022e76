/*
 * Answers a tool's names, commands and palette from the table row of its kind, with id lists for
 * the note and dynamic-mark kinds, which have more than one command and palette. The palette
 * lookups keep the current palette when it belongs to the tool and otherwise fall back to a fixed
 * one. The tool for an empty selection builds on the same class and adds a hint message and note
 * key commands.
 */
#include "app/tools/TableTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/tools/PaletteMgr.h"

std::string CTableTool::GetName(BOOL bWithAmpersand) {
    const CToolIdentity& identity = GetToolIdentity(m_kind);
    return bWithAmpersand ? identity.menuName : identity.undoName;
}

namespace {

constexpr UINT kNoteCommands[] = {33405, 42243, 42287, 42290, 42291, 42292,
                                  42293, 42294, 42295, 42296, 42882};
constexpr UINT kNotePalettes[] = {128, 1787, 1764, 1771, 1770, 1769, 1778, 1790};
constexpr UINT kDynamicCommands[] = {33413, 42232, 42283, 42284, 42285, 42286};

template <size_t N> bool Holds(const UINT (&list)[N], UINT n) {
    for (UINT v : list) {
        if (v == n)
            return true;
    }
    return false;
}

} // namespace

BOOL CTableTool::IsToolCommand(UINT nID) {
    // For these two kinds the lists decide alone: 42290 belongs to the note tool, and an id
    // outside its list is refused without asking CTool.
    if (m_kind == ToolKind::Note)
        return Holds(kNoteCommands, nID) ? TRUE : FALSE;
    if (m_kind == ToolKind::DynamicMark)
        return Holds(kDynamicCommands, nID) ? TRUE : FALSE;
    return CTool::IsToolCommand(nID);
}

UINT CTableTool::GetToolBarID() {
    const UINT nCurrent = GetCurrentPaletteId();
    if (m_kind == ToolKind::Note) {
        if (nCurrent == IDR_GRACE_NOTE_PALETTE)
            return IDR_GRACE_NOTE_PALETTE;
        return Holds(kNotePalettes, nCurrent) ? nCurrent : 128;
    }
    // A current palette from 1751 to 1754 stays in place; with 1760 current, the answer is 318.
    if (m_kind == ToolKind::DynamicMark)
        return nCurrent >= 1751 && nCurrent <= 1754 ? nCurrent : 318;
    return GetToolIdentity(m_kind).toolBarId;
}

CNoObjectSelectedTool::CNoObjectSelectedTool(CMainFrame* pFrame)
    : CTableTool(pFrame, ToolKind::NoObjectSelected) {
    OnCommand(ID_CONTEXT_MENU, [this] { ShowContextMenu(); });
    OnUpdateCommandUI(ID_CONTEXT_MENU, [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
}

UINT CNoObjectSelectedTool::GetToolBarID() {
    if (GetActiveView() != nullptr) {
        const UINT nCurrent = GetCurrentPaletteId();
        if (CPaletteMgr::IsMainPaletteToolBar(nCurrent))
            return nCurrent;
    }
    if (IsAddMode())
        return IDR_MAIN_PALETTE;
    // The piano roll's palette belongs to the note tool's work; without it shown the main
    // palette.
    return IDR_MAIN_PALETTE;
}

BOOL CNoObjectSelectedTool::IsNotPaletteCommand(UINT nCmd) {
    auto* pFrame = dynamic_cast<CTunewrightMainFrame*>(GetMainFrame());
    // In graph mode every command counts as not being a palette command, whatever its id.
    if (pFrame != nullptr && pFrame->m_bGraphMode)
        return TRUE;
    return CTableTool::IsNotPaletteCommand(nCmd);
}

void CNoObjectSelectedTool::ShowContextMenu() {
    ShowMessage("First select an object with the mouse before using this button to update the "
                "object properties.");
}

const CKeyCommand* CNoObjectSelectedTool::GetKeyCommandTable(int* pCount) {
    static const CKeyCommand kTable[] = {
        {"npr", 42290}, {"p=n", 42292}, {"n=p", 42292}, {"en", 42294}, {"ep", 42295}, {"da", 42296},
    };
    // The count is optional; the table is static, so the returned pointer stays valid after the
    // call.
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kTable));
    return kTable;
}
