// The single-instance rule over a local socket named per user, display and session: a second
// start hands its file (UTF-8, possibly empty) to the first instance on the same display and
// ends; a start on another display or in another session is an instance of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QLocalServer;

class CInstanceChannel {
public:
    CInstanceChannel();
    ~CInstanceChannel();

    // "QuilloraTunewright-", the user's id, the display (DISPLAY, else WAYLAND_DISPLAY) and
    // the login session (XDG_SESSION_ID), each reduced to letters, digits, '.', '_' and '-'.
    static std::string ServerName();
    static std::string ServerName(unsigned long uid, const std::string& display,
                                  const std::string& session);
    // The second start's side: TRUE when a running first instance took the path.
    static bool HandOver(const std::string& serverName, const std::string& path,
                         int nTimeoutMs = 3000);
    // The first instance's side: each path handed over reaches the handler on the
    // user-interface thread. FALSE when the name cannot be listened on.
    bool Listen(const std::string& serverName, std::function<void(const std::string&)> onPath);

private:
    std::unique_ptr<QLocalServer> m_server;
};
