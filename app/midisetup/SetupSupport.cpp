/*
 * Gives the MIDI setup windows their message boxes, a check that an import file held any device,
 * and access to the main frame.
 */
#include "app/midisetup/SetupSupport.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/program/QLApp.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/ShellContext.h"
#include "engine/midi/config/DeviceDescription.h"
#include "platform/ui/UiTypes.h"

#include <string>

bool AskSetupQuestion(const std::string& text, bool bNoIsDefault) {
    // MB_DEFBUTTON2 puts the focus on No, so that pressing Enter declines.
    const UINT type = MB_YESNO | MB_ICONQUESTION | (bNoIsDefault ? MB_DEFBUTTON2 : 0);
    return GetUserMessages().MessageBox(text, type) == IDYES;
}

void ShowSetupMessage(const std::string& text) {
    GetUserMessages().MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

bool CheckDescriptionsFound(const QV::CMidiDeviceDescriptionList& list, const std::string& path) {
    for (const auto& pManufacturer : list.m_manufacturers) {
        // A manufacturer without models does not count, since an import would have nothing to
        // offer from it.
        if (!pManufacturer->m_devices.empty())
            return true;
    }
    ShowSetupMessage("No device descriptions were found in " + path + ".");
    return false;
}

CMainFrame* GetSetupMainFrame() {
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr ? dynamic_cast<CMainFrame*>(pApp->GetMainWindow()) : nullptr;
}
