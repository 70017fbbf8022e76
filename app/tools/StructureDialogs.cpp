/*
 * Passes each request to its class's static hook, which can change the fields in place, and
 * returns the hook's answer. An empty hook is tested first, because calling an empty std::function
 * throws.
 */
#include "app/tools/StructureDialogs.h"

#include "platform/ui/UiTypes.h"

std::function<int(CEndingRequest&)> CEndingRequest::s_hook;
std::function<int(CMeterRequest&)> CMeterRequest::s_hook;
std::function<int(CKeySigRequest&)> CKeySigRequest::s_hook;
std::function<int(CClefRequest&)> CClefRequest::s_hook;
std::function<int(CClefRangeRequest&)> CClefRangeRequest::s_hook;
std::function<int(COrnamentAccidentalRequest&)> COrnamentAccidentalRequest::s_hook;

int CEndingRequest::DoModal() {
    if (!s_hook)
        return IDCANCEL;
    // The number is checked after the call because the hook may fill it in. Answers other than
    // IDOK pass unchanged.
    const int nAnswer = s_hook(*this);
    // An ending without a number is no ending.
    return nAnswer == IDOK && m_nNumbers == 0 ? IDCANCEL : nAnswer;
}

int CMeterRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CKeySigRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CClefRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int CClefRangeRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

int COrnamentAccidentalRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}
