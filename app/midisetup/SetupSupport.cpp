#include "app/midisetup/SetupSupport.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/program/QLApp.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/ShellContext.h"
#include "platform/ui/UiTypes.h"

bool AskSetupQuestion(const std::string& text, bool bNoIsDefault) {
    const UINT type = MB_YESNO | MB_ICONQUESTION | (bNoIsDefault ? MB_DEFBUTTON2 : 0);
    return GetUserMessages().MessageBox(text, type) == IDYES;
}

void ShowSetupMessage(const std::string& text) {
    GetUserMessages().MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

CMainFrame* GetSetupMainFrame() {
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr ? dynamic_cast<CMainFrame*>(pApp->GetMainWindow()) : nullptr;
}
