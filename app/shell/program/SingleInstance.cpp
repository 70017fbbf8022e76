#include "app/shell/program/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <cstdlib>

#include <unistd.h>

CInstanceChannel::CInstanceChannel() = default;

CInstanceChannel::~CInstanceChannel() {
    if (m_server)
        m_server->close();
}

namespace {

// A part of the socket's file name: characters that a path or a shell could take otherwise
// (the display's ':' among them) become '_'.
std::string NamePart(const std::string& text) {
    std::string part = text;
    for (char& c : part) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!plain)
            c = '_';
    }
    return part;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace

std::string CInstanceChannel::ServerName(unsigned long uid, const std::string& display,
                                         const std::string& session) {
    return "QuilloraTunewright-" + std::to_string(uid) + "-" + NamePart(display) + "-" +
           NamePart(session);
}

std::string CInstanceChannel::ServerName() {
    std::string display = Environment("DISPLAY");
    if (display.empty())
        display = Environment("WAYLAND_DISPLAY");
    return ServerName(static_cast<unsigned long>(::getuid()), display,
                      Environment("XDG_SESSION_ID"));
}

bool CInstanceChannel::HandOver(const std::string& serverName, const std::string& path,
                                int nTimeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(serverName));
    if (!socket.waitForConnected(nTimeoutMs))
        return false;
    // One line: the path, or nothing when the start named no file.
    QByteArray message = QByteArray::fromStdString(path);
    message.append('\n');
    socket.write(message);
    if (!socket.waitForBytesWritten(nTimeoutMs))
        return false;
    // The first instance answers once it has the name, so that this process ends after it.
    socket.waitForReadyRead(nTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool CInstanceChannel::Listen(const std::string& serverName,
                              std::function<void(const std::string&)> onPath) {
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QString name = QString::fromStdString(serverName);
    if (!m_server->listen(name)) {
        // A socket left by an instance that crashed: nobody answers on it.
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return false;
    }
    QLocalServer* server = m_server.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onPath] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onPath] {
                if (!socket->canReadLine())
                    return;
                QByteArray line = socket->readLine();
                line.chop(1);
                socket->write("1");
                socket->flush();
                onPath(line.toStdString());
            });
        }
    });
    return true;
}
