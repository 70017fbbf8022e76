/*
 * Connects the text tools' requests to modal dialogs, so the tools can ask a question without
 * knowing the dialog classes. Each hook builds its dialog from the request's fields, runs it,
 * copies the answers into the request on OK and returns IDOK or IDCANCEL.
 */
#include "app/dialogs/TextToolDialogs.h"

#include "app/dialogs/FontDlg.h"
#include "app/dialogs/NotationObjectDlgs.h"
#include "app/dialogs/SoundChangeDlg.h"
#include "app/dialogs/SymbolGrid.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/frames/MainFrm.h"
#include "app/tools/TextToolRequests.h"
#include "platform/ui/UiTypes.h"

namespace {

// May be null before the application or its frame exists; the dialog then has no parent.
QWidget* DialogParent() {
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr ? pApp->GetMainFrame() : nullptr;
}

} // namespace

// The hooks are static and capture nothing, so installing them again only replaces them with the
// same functions.
void InstallTextToolDialogs() {
    CSymbolRequest::s_hook = [](CSymbolRequest& request) {
        CSymbolDlg dialog(request.m_nSymbol, request.m_bStartWithAll, DialogParent());
        if (dialog.DoModal() != IDOK)
            return IDCANCEL;
        // Assigned only after OK, so a cancelled dialog leaves the caller's symbol as it was.
        request.m_nSymbol = dialog.GetSelectedSymbol();
        return IDOK;
    };
    CObjectFontRequest::s_hook = [](CObjectFontRequest& request) {
        CObjectFontDlg dialog(request.m_pFonts, request.m_description, request.m_pArrangement,
                              request.m_nSlot, request.m_strTitle, DialogParent());
        if (dialog.DoModal() != IDOK)
            return IDCANCEL;
        request.m_bUseTypeFont = dialog.IsTypeFont();
        return IDOK;
    };
    CMixedTextRequest::s_hook = [](CMixedTextRequest& request) {
        CMixedTextDlg dialog(request.m_strText, request.m_pSong, DialogParent());
        if (dialog.DoModal() != IDOK)
            return IDCANCEL;
        request.m_strText = dialog.m_strText;
        return IDOK;
    };
    CSoundChangeRequest::s_hook = [](CSoundChangeRequest& request) {
        CInstrumentSoundChangeDlg dialog(request.m_nBank, request.m_nProgram, request.m_strText,
                                         request.m_pTrack, request.m_pDevice, request.m_pConfig,
                                         DialogParent());
        if (dialog.DoModal() != IDOK)
            return IDCANCEL;
        // The bank comes back in a separate member, m_nReturnedBank, unlike the program and the
        // text.
        request.m_nBank = dialog.m_nReturnedBank;
        request.m_nProgram = dialog.m_nProgram;
        request.m_strText = dialog.m_strText;
        return IDOK;
    };
    CChordNameTextRequest::s_hook = [](CChordNameTextRequest& request) {
        CChordNameTextDlg dialog(DialogParent());
        // This dialog takes its input through members, which must be set before DoModal shows it.
        dialog.m_strText = request.m_strText;
        dialog.m_pSong = request.m_pSong;
        if (dialog.DoModal() != IDOK)
            return IDCANCEL;
        request.m_strText = dialog.m_strText;
        return IDOK;
    };
}
