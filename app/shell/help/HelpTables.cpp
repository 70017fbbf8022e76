/*
 * Resolves help contexts and pages by linear scans in which the first matching entry wins, so the
 * order of duplicate entries matters. Commands and dialogs lead to a context number, and the
 * context leads to a page.
 */
#include "app/shell/help/HelpTables.h"

DWORD GetHelpContextForCommand(const HelpCommandEntry* pTable, int nCount, UINT nID,
                               const char** ppszPage) {
    DWORD nContext = 0;
    for (int i = 0; i < nCount; ++i) {
        if (pTable[i].nID == nID) {
            nContext = pTable[i].nContext;
            break;
        }
    }
    // The page is looked up even when no entry matched, so a pointer the caller passes is always
    // written and does not keep an old value.
    if (ppszPage != nullptr)
        *ppszPage = GetHelpPageForContext(nContext);
    return nContext;
}

DWORD GetHelpContextForCommand(UINT nID, const char** ppszPage) {
    int nCount = 0;
    const HelpCommandEntry* pTable = GetHelpCommandTable(&nCount);
    return GetHelpContextForCommand(pTable, nCount, nID, ppszPage);
}

DWORD GetHelpContextForDialog(UINT nIDTemplate) {
    int nCount = 0;
    const HelpDialogEntry* pTable = GetHelpDialogTable(&nCount);
    for (int i = 0; i < nCount; ++i) {
        if (pTable[i].nIDTemplate == nIDTemplate)
            return pTable[i].nContext;
    }
    return 0;
}

const char* GetHelpPageForContext(DWORD nContext) {
    int nCount = 0;
    const HelpPageEntry* pTable = GetHelpPageTable(&nCount);
    for (int i = 0; i < nCount; ++i) {
        if (pTable[i].nContext == nContext)
            return pTable[i].pszPage;
    }
    return nullptr;
}
