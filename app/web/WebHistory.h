// The web view's history of visited addresses: newest first, an address added only when it
// is not already the newest, at most 100 kept (the oldest go first).
#pragma once

#include <deque>
#include <string>

inline constexpr size_t kWebHistoryLength = 100;

class CWebHistory {
public:
    // TRUE when the address became the newest entry.
    bool Visit(const std::string& address);
    const std::deque<std::string>& Entries() const { return m_entries; }

private:
    std::deque<std::string> m_entries;
};

// An entered address with "http://" in front when it starts with none of "http://",
// "https://", "ftp://" and "file://" (any case).
std::string CompleteWebAddress(const std::string& typed);
