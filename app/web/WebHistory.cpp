/*
 * Puts an address that differs from the front one ahead of the list, so A, B, A makes three
 * entries; typed addresses go through NormaliseWebAddress.
 */
#include "app/web/WebHistory.h"

#include "app/shell/services/ShellHelpers.h"

bool CWebHistory::Visit(const std::string& address) {
    if (!m_entries.empty() && m_entries.front() == address)
        return false;
    m_entries.push_front(address);
    while (m_entries.size() > kWebHistoryLength)
        m_entries.pop_back();
    return true;
}

std::string CompleteWebAddress(const std::string& typed) {
    std::string address = typed;
    NormaliseWebAddress(address);
    return address;
}
