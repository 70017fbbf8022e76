#include "app/shell/services/ShellContext.h"

#include "app/shell/settings/AppSettings.h"

#include <cstdio>

namespace {

CUserMessages* g_pMessages = nullptr;
CQLAppSettings* g_pSettings = nullptr;

CUserMessages& DefaultMessages() {
    static CUserMessages messages;
    return messages;
}

} // namespace

CUserMessages::~CUserMessages() = default;

int CUserMessages::MessageBox(const std::string& text, UINT type) {
    std::fprintf(stderr, "Quillora: %s\n", text.c_str());
    // The low four bits hold the button set, so MB_YESNO combined with an icon flag still answers
    // IDYES.
    return (type & 0xF) == MB_YESNO || (type & 0xF) == MB_YESNOCANCEL ? IDYES : IDOK;
}

void CUserMessages::SetStatusText(const std::string&) {}

void CUserMessages::SetDefaultStatusText() {}

void CUserMessages::ClearPageIndicator() {}

BOOL CUserMessages::OpenWebPage(const std::string&, UINT) {
    return FALSE;
}

void CUserMessages::BeginWaitCursor() {}

void CUserMessages::EndWaitCursor() {}

// The messages that showed the cursor take it off again, even when others were installed
// meanwhile.
CWaitCursor::CWaitCursor() : m_messages(GetUserMessages()) {
    m_messages.BeginWaitCursor();
}

CWaitCursor::~CWaitCursor() {
    m_messages.EndWaitCursor();
}

CUserMessages& GetUserMessages() {
    return g_pMessages != nullptr ? *g_pMessages : DefaultMessages();
}

CUserMessages* SetUserMessages(CUserMessages* pMessages) {
    // Only the pointer is kept: the caller owns the object and must keep it alive while installed,
    // and can use the returned one to restore the former state.
    CUserMessages* pOld = g_pMessages;
    g_pMessages = pMessages;
    return pOld;
}

CQLAppSettings& GetShellSettings() {
    if (g_pSettings != nullptr) {
        return *g_pSettings;
    }
    static CQLAppSettings settings;
    return settings;
}

void SetShellSettings(CQLAppSettings* pSettings) {
    g_pSettings = pSettings;
}
