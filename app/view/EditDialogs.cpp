#include "app/view/EditDialogs.h"

#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"

std::function<int(CInsertMeasureRequest&)> CInsertMeasureRequest::s_hook;
std::function<int(CDeleteMeasureDlg&)> CDeleteMeasureDlg::s_hook;
std::function<int(CSelectTrackDlg&)> CSelectTrackDlg::s_hook;
std::function<int(CPartNameDlg&)> CPartNameDlg::s_hook;
std::function<int(CSelectPartDlg&)> CSelectPartDlg::s_hook;
std::function<int(COneStaffSetupRequest&)> COneStaffSetupRequest::s_hook;
std::function<int(CDeletePartDlg&)> CDeletePartDlg::s_hook;
std::function<int(CSelectRangeDlg&)> CSelectRangeDlg::s_hook;
std::function<int(CReTranscribeDlg&)> CReTranscribeDlg::s_hook;
std::function<int(CCopyObjectForRangeDlg&)> CCopyObjectForRangeDlg::s_hook;
std::function<int(CAllStavesSetupRequest&)> CAllStavesSetupRequest::s_hook;

int CInsertMeasureRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CInsertMeasureRequest::GetMeasureIndex(const QV::CSong* pSong) const {
    const int nFirstNumber = pSong->GetFirstMeasureNumber();
    if (m_bInsert)
        return m_nMeasureNumber - nFirstNumber;
    // One past the song's last measure: never inside the song.
    return pSong->GetConductor()->GetMeasureCount();
}

int CDeleteMeasureDlg::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CSelectTrackDlg::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CPartNameDlg::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CSelectPartDlg::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int COneStaffSetupRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CDeletePartDlg::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CSelectRangeDlg::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CReTranscribeDlg::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CCopyObjectForRangeDlg::DoModal() {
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
