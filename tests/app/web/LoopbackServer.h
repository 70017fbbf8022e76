// A loopback HTTP server for the web tests: it listens on 127.0.0.1 only (a port the
// system picks), answers one fixed reply a path (the query included) and no more than a
// bounded number of requests. It runs on the test's own event loop.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class LoopbackServer {
public:
    struct Answer {
        int nStatus = 200;
        QByteArray body;
        // Sends only this many bytes of the body and closes (-1: all of it).
        int nCutAfter = -1;
        // Sends the head and a little of the body, then nothing more.
        bool bStall = false;
        QByteArray type = "application/octet-stream";
    };
    LoopbackServer() {
        EXPECT_TRUE(m_server.listen(QHostAddress(QHostAddress::LocalHost), 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* pSocket = m_server.nextPendingConnection()) {
                if (++m_nRequests > kMostRequests) {
                    pSocket->abort();
                    pSocket->deleteLater();
                    continue;
                }
                auto request = std::make_shared<QByteArray>();
                QObject::connect(pSocket, &QTcpSocket::readyRead, pSocket,
                                 [this, pSocket, request] {
                                     request->append(pSocket->readAll());
                                     if (request->contains("\r\n\r\n"))
                                         Reply(pSocket, *request);
                                 });
                QObject::connect(pSocket, &QTcpSocket::disconnected, pSocket,
                                 &QObject::deleteLater);
            }
        });
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + path;
    }
    std::map<std::string, Answer> m_answers;
    std::vector<std::string> m_agents;
    int m_nRequests = 0;

private:
    static constexpr int kMostRequests = 64;
    void Reply(QTcpSocket* pSocket, const QByteArray& request) {
        const QList<QByteArray> lines = request.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        const std::string path = first.value(1).toStdString();
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("user-agent:"))
                m_agents.push_back(line.mid(11).trimmed().toStdString());
        }
        const auto it = m_answers.find(path);
        const Answer answer = it != m_answers.end() ? it->second : Answer{404, "missing", -1, false};
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.nStatus) +
                          (answer.nStatus == 200 ? " OK" : " Not Found") + "\r\nContent-Type: " +
                          answer.type + "\r\nContent-Length: " +
                          QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
        pSocket->write(head);
        if (answer.bStall) {
            pSocket->write(answer.body.left(16));
            return;
        }
        pSocket->write(answer.nCutAfter >= 0 ? answer.body.left(answer.nCutAfter) : answer.body);
        pSocket->disconnectFromHost();
    }
    QTcpServer m_server;
};

