// The single-instance rule over a local socket named per user: a second start hands its
// file (UTF-8, possibly empty) to the first instance and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QLocalServer;

class CInstanceChannel {
public:
    CInstanceChannel();
    ~CInstanceChannel();

    // "QuilloraTunewright-" and the user's id.
    static std::string ServerName();
    // The second start's side: TRUE when a running first instance took the path.
    static bool HandOver(const std::string& serverName, const std::string& path,
                         int nTimeoutMs = 3000);
    // The first instance's side: each path handed over reaches the handler on the
    // user-interface thread. FALSE when the name cannot be listened on.
    bool Listen(const std::string& serverName, std::function<void(const std::string&)> onPath);

private:
    std::unique_ptr<QLocalServer> m_server;
};
