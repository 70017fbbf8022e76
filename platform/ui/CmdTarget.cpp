/*
 * Keeps a target's handlers as lists of id ranges and searches them for a command. Registering
 * appends an entry, a single id being a range of one; DispatchOwnCommand walks the list in order,
 * so where ranges overlap the entry registered first wins.
 */
#include "platform/ui/CmdTarget.h"

void CCmdUI::Enable(BOOL bOn) {
    m_enabled = bOn ? TRUE : FALSE;
}
void CCmdUI::SetCheck(int nCheck) {
    m_check = nCheck;
}
void CCmdUI::SetText(const std::string& text) {
    m_text = text;
}

CCmdTarget::~CCmdTarget() = default;

BOOL CCmdTarget::OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI) {
    return DispatchOwnCommand(nID, code, pCmdUI);
}

BOOL CCmdTarget::DispatchOwnCommand(UINT nID, CmdCode code, CCmdUI* pCmdUI) {
    if (code == CmdCode::UpdateUI) {
        for (const UpdateEntry& e : m_updates) {
            if (nID >= e.first && nID <= e.last) {
                // Without an update object the answer is still TRUE, since a handler exists.
                if (pCmdUI != nullptr)
                    e.handler(pCmdUI);
                return TRUE;
            }
        }
        return FALSE;
    }
    for (const CommandEntry& e : m_commands) {
        if (nID >= e.first && nID <= e.last) {
            // A probe gets the same answer without running anything. It searches the command map,
            // so an id with just an update handler is not found.
            if (code == CmdCode::Command)
                e.handler(nID);
            return TRUE;
        }
    }
    return FALSE;
}

void CCmdTarget::OnCommand(UINT nID, std::function<void()> handler) {
    m_commands.push_back({nID, nID, [h = std::move(handler)](UINT) { h(); }});
}

void CCmdTarget::OnCommandRange(UINT nFirst, UINT nLast, std::function<void(UINT)> handler) {
    m_commands.push_back({nFirst, nLast, std::move(handler)});
}

void CCmdTarget::OnUpdateCommandUI(UINT nID, std::function<void(CCmdUI*)> handler) {
    m_updates.push_back({nID, nID, std::move(handler)});
}

void CCmdTarget::OnUpdateCommandUIRange(UINT nFirst, UINT nLast,
                                        std::function<void(CCmdUI*)> handler) {
    m_updates.push_back({nFirst, nLast, std::move(handler)});
}
