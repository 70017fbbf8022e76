/*
 * Turns a navigation request into a result code and a stored value. An installed dialog gets the
 * whole request by reference; a hook returns a plain number, which Answer carries back into the
 * request's field.
 */
#include "app/view/NavigationDlgs.h"

NumberDlgHook CGoToPageRequest::s_hook;
NumberDlgHook CGoToMeasureRequest::s_hook;
NumberDlgHook CGoToRehearsalMarkRequest::s_hook;
std::function<int(CGoToRehearsalMarkRequest&)> CGoToRehearsalMarkRequest::s_dialog;
NumberDlgHook CStretchRulerRequest::s_hook;
std::function<int(CGoToPageRequest&)> CGoToPageRequest::s_dialog;
std::function<int(CGoToMeasureRequest&)> CGoToMeasureRequest::s_dialog;
std::function<int(CStretchRulerRequest&)> CStretchRulerRequest::s_dialog;

namespace {

// Without a hook this gives IDCANCEL, and a result other than IDOK leaves nNumber as the caller
// set it.
int Answer(const NumberDlgHook& hook, int& nNumber) {
    if (!hook)
        return IDCANCEL;
    const CNumberDlgAnswer answer = hook();
    if (answer.nResult == IDOK)
        nNumber = answer.nNumber;
    return answer.nResult;
}

} // namespace

int CGoToPageRequest::DoModal() {
    if (!s_hook && s_dialog)
        return s_dialog(*this);
    return Answer(s_hook, m_nPage);
}

int CGoToMeasureRequest::DoModal() {
    if (!s_hook && s_dialog)
        return s_dialog(*this);
    return Answer(s_hook, m_nMeasure);
}

int CStretchRulerRequest::DoModal() {
    if (!s_hook && s_dialog)
        return s_dialog(*this);
    return Answer(s_hook, m_nSpacing);
}

int CGoToRehearsalMarkRequest::DoModal() {
    if (!s_hook && s_dialog)
        return s_dialog(*this);
    // The hook supplies only a measure, so on IDOK the offset restarts at 0; on Cancel m_location
    // keeps both parts.
    int nMeasure = m_location.m_nMeasure;
    const int nResult = Answer(s_hook, nMeasure);
    if (nResult == IDOK)
        m_location = QV::CLocation(nMeasure, 0);
    return nResult;
}
