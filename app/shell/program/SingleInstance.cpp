#include "app/shell/program/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

CInstanceChannel::CInstanceChannel() = default;

CInstanceChannel::~CInstanceChannel() {
    if (m_server)
        m_server->close();
}

std::string CInstanceChannel::ServerName() {
    return "QuilloraTunewright-" + std::to_string(static_cast<unsigned long>(::getuid()));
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
