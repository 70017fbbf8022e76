#include "app/view/NavigationDlgs.h"

NumberDlgHook CGoToPageDlg::s_hook;
NumberDlgHook CGoToMeasureDlg::s_hook;
NumberDlgHook CGoToRehearsalMarkDlg::s_hook;
NumberDlgHook CStretchRulerDlg::s_hook;

namespace {

int Answer(const NumberDlgHook& hook, int& nNumber) {
    if (!hook)
        return IDCANCEL;
    const CNumberDlgAnswer answer = hook();
    if (answer.nResult == IDOK)
        nNumber = answer.nNumber;
    return answer.nResult;
}

} // namespace

int CGoToPageDlg::DoModal() {
    return Answer(s_hook, m_nPage);
}

int CGoToMeasureDlg::DoModal() {
    return Answer(s_hook, m_nMeasure);
}

int CStretchRulerDlg::DoModal() {
    return Answer(s_hook, m_nSpacing);
}

int CGoToRehearsalMarkDlg::DoModal() {
    int nMeasure = m_location.m_nMeasure;
    const int nResult = Answer(s_hook, nMeasure);
    if (nResult == IDOK)
        m_location = QV::CLocation(nMeasure, 0);
    return nResult;
}
