// Help contexts: which topic a command, a toolbar or palette button, or a dialog leads to,
// and the page that shows each topic.
#pragma once

#include "platform/core/Types.h"

struct HelpCommandEntry {
    DWORD nID;
    DWORD nContext;
};

struct HelpDialogEntry {
    DWORD nIDTemplate;
    DWORD nContext;
};

struct HelpPageEntry {
    DWORD nContext;
    const char* pszPage;
};

// The three tables (HelpTableData.cpp) with their entry counts.
const HelpCommandEntry* GetHelpCommandTable(int* pnCount);
const HelpDialogEntry* GetHelpDialogTable(int* pnCount);
const HelpPageEntry* GetHelpPageTable(int* pnCount);

// The context of the first entry with the id, 0 when there is none; *ppszPage (when
// given) becomes the context's page, or null.
DWORD GetHelpContextForCommand(const HelpCommandEntry* pTable, int nCount, UINT nID,
                               const char** ppszPage);
// The same on the program's command table.
DWORD GetHelpContextForCommand(UINT nID, const char** ppszPage = nullptr);
// The context of the first entry of the dialog table with the template id, 0 when none.
DWORD GetHelpContextForDialog(UINT nIDTemplate);
// The page of the first entry of the page table with the context, or null.
const char* GetHelpPageForContext(DWORD nContext);

// The help commands of the Help menu and the topics they show.
inline constexpr UINT ID_HELP_USERS_GUIDE = 32820;     // topic 539
inline constexpr UINT ID_HELP_QUICK_TUTORIAL = 42702;  // topic 2
inline constexpr UINT ID_HELP_KEYBOARD_SHORTCUTS = 42825; // topic 245
inline constexpr DWORD kHelpTopicUsersGuide = 539;
inline constexpr DWORD kHelpTopicQuickTutorial = 2;
inline constexpr DWORD kHelpTopicKeyboardShortcuts = 245;
// The dialogs' Help button.
inline constexpr int IDC_DIALOG_HELP = 1786;
