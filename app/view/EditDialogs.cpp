/*
 * Connects the view's commands to dialogs that live elsewhere. A command fills a request object
 * and calls DoModal, which passes the request by reference to its class's static hook and returns
 * the hook's answer, with the results left in the request's fields. Whole-dialog commands take
 * another path: they are listed in ViewDialogCommands, and each view turns the list into handlers
 * when it registers.
 */
#include "app/view/EditDialogs.h"

#include "app/view/QLView.h"

#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"

// The hooks start out empty, and each is shared by all requests of its class, so installing a new
// one replaces the old.
std::function<int(CInsertMeasureRequest&)> CInsertMeasureRequest::s_hook;
std::function<int(CDeleteMeasureRequest&)> CDeleteMeasureRequest::s_hook;
std::function<int(CSelectTrackRequest&)> CSelectTrackRequest::s_hook;
std::function<int(CPartNameRequest&)> CPartNameRequest::s_hook;
std::function<int(CSelectPartRequest&)> CSelectPartRequest::s_hook;
std::function<int(COneStaffSetupRequest&)> COneStaffSetupRequest::s_hook;
std::function<int(CDeletePartRequest&)> CDeletePartRequest::s_hook;
std::function<int(CSelectRangeRequest&)> CSelectRangeRequest::s_hook;
std::function<int(CReTranscribeRequest&)> CReTranscribeRequest::s_hook;
std::function<int(CCopyObjectForRangeRequest&)> CCopyObjectForRangeRequest::s_hook;
std::function<int(CAllStavesSetupRequest&)> CAllStavesSetupRequest::s_hook;

// With no hook installed the request acts as if the user had cancelled, so callers need no
// separate case.
int CInsertMeasureRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CInsertMeasureRequest::GetMeasureIndex(const QV::CSong* pSong) const {
    const int nFirstNumber = pSong->GetFirstMeasureNumber();
    // If the song's numbering starts at 5, a typed 8 gives index 3. The typed number is not
    // range-checked here.
    if (m_bInsert)
        return m_nMeasureNumber - nFirstNumber;
    // One past the song's last measure: never inside the song.
    return pSong->GetConductor()->GetMeasureCount();
}

int CDeleteMeasureRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CSelectTrackRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CPartNameRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CSelectPartRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int COneStaffSetupRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CDeletePartRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CSelectRangeRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CReTranscribeRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CCopyObjectForRangeRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CAllStavesSetupRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

std::function<int(CTransposeRequest&)> CTransposeRequest::s_hook;
std::function<int(CHideTypesRequest&)> CHideTypesRequest::s_hook;
std::function<int(CFontSizeAndSpacingRequest&)> CFontSizeAndSpacingRequest::s_hook;
std::function<int(CTextFontsRequest&)> CTextFontsRequest::s_hook;
std::function<int(CViewMeasureRangeRequest&)> CViewMeasureRangeRequest::s_hook;
std::function<int(CEasyNotesRequest&)> CEasyNotesRequest::s_hook;
std::function<int(CRemoveInaudibleNotesRequest&)> CRemoveInaudibleNotesRequest::s_hook;
std::function<int(CNoteFilterRequest&)> CNoteFilterRequest::s_hook;

int CTransposeRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

// The hook's answer passes through unchanged, so callers must also handle 35045, not just IDOK and
// IDCANCEL.
int CHideTypesRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CFontSizeAndSpacingRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CTextFontsRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CViewMeasureRangeRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CEasyNotesRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CRemoveInaudibleNotesRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CNoteFilterRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

// Test this before calling it: an empty std::function throws when called.
std::function<void(CQLView&)> CQLView::s_openSingAlongWizard;

std::vector<CViewDialogCommand>& ViewDialogCommands() {
    // Built on the first call, so other files can add commands during static initialisation.
    static std::vector<CViewDialogCommand> commands;
    return commands;
}

// Reads the list once; commands added later do not reach a view that has already registered.
void CQLView::RegisterDialogCommands() {
    for (const CViewDialogCommand& command : ViewDialogCommands()) {
        // Copied because the list's elements may move when it grows, while the handlers live on.
        const auto run = command.run;
        OnCommand(command.nID, [this, run] {
            // Checked again here, so a command arriving by another route than the menu is still
            // refused during playback. An entry's run must be set.
            if (!IsSongPlaying())
                run(*this);
        });
        const auto enable = command.enable;
        const auto text = command.text;
        const auto check = command.check;
        OnUpdateCommandUI(command.nID, [this, enable, text, check](CCmdUI* pCmdUI) {
            if (text)
                pCmdUI->SetText(text(*this));
            if (check)
                pCmdUI->SetCheck(check(*this) ? 1 : 0);
            // The entry's own test is asked only while the song is not playing.
            pCmdUI->Enable(!IsSongPlaying() && (!enable || enable(*this)));
        });
    }
}
