// Command targets: objects with a map of command handlers and a map of update handlers,
// and the update object those handlers fill in (enabled, checked, text). A command is
// routed along a chain of targets (OnCmdMsg); the first target that handles it ends the
// search.
#pragma once

#include "platform/core/Types.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What OnCmdMsg is asked to do with a command id.
enum class CmdCode {
    Command,  // run the handler
    UpdateUI, // run the update handler with the given CCmdUI
    Probe,    // only answer whether a handler exists
};

// The state an update handler gives a menu item, toolbar button or status pane. The owner
// applies what was set; what was not set stays as it is.
class CCmdUI {
public:
    explicit CCmdUI(UINT nID = 0) : m_nID(nID) {}
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL bOn = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int nCheck = 1);
    // Text in Windows-1252, as the model keeps text; "\t" separates the shortcut text.
    virtual void SetText(const std::string& text);

    UINT m_nID;
    std::optional<BOOL> m_enabled;
    std::optional<int> m_check;
    std::optional<std::string> m_text;
};

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget();
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Routes the command to this target and the targets it passes commands on to. The
    // base looks in this target's own maps only. TRUE when handled.
    virtual BOOL OnCmdMsg(UINT nID, CmdCode code, CCmdUI* pCmdUI);

    // This target's own maps only.
    BOOL DispatchOwnCommand(UINT nID, CmdCode code, CCmdUI* pCmdUI);

protected:
    void OnCommand(UINT nID, std::function<void()> handler);
    void OnCommandRange(UINT nFirst, UINT nLast, std::function<void(UINT)> handler);
    void OnUpdateCommandUI(UINT nID, std::function<void(CCmdUI*)> handler);
    void OnUpdateCommandUIRange(UINT nFirst, UINT nLast, std::function<void(CCmdUI*)> handler);

private:
    struct CommandEntry {
        UINT first;
        UINT last;
        std::function<void(UINT)> handler;
    };
    struct UpdateEntry {
        UINT first;
        UINT last;
        std::function<void(CCmdUI*)> handler;
    };
    std::vector<CommandEntry> m_commands;
    std::vector<UpdateEntry> m_updates;
};
