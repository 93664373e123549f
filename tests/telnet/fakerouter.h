#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <utility>

namespace TelnetTests {

/// A router's command line on 127.0.0.1 (port chosen by the system) that says what a test tells
/// it to: a banner, a password prompt, then for each line typed its echo, an answer and the prompt
/// "--> ". Unless told otherwise it answers as the router does. It can lie (a banner that claims
/// success, answers that refuse or say nothing, an echo of the password) and split what it sends
/// at any byte, the second part going out a moment after the first so that it arrives on its own.
class FakeRouter final : public QObject {
public:
    FakeRouter() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *peer = m_server.nextPendingConnection()) {
                m_peer = peer;
                m_typing = false;
                m_line.clear();
                peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                connect(peer, &QTcpSocket::readyRead, this, [this, peer] { take(peer->readAll()); });
                say(banner + "Password: ");
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }

    /// Sent on connection, before the password prompt.
    QByteArray banner = "\r\n";
    /// The one password taken.
    QByteArray password = "qorvent";
    /// Whether the password is echoed as it is typed (a router should not).
    bool echoPassword = false;
    /// Whether commands are echoed.
    bool echo = true;
    /// Answers that replace the router's own: the first whose command starts the line typed wins.
    QList<std::pair<QByteArray, QByteArray>> answers;
    /// When what is about to be sent holds `split`, it goes out in two parts, cut `splitAt` bytes
    /// into the first `split`.
    QByteArray split;
    qsizetype splitAt = 0;

    /// The lines typed after the logon, in order.
    QList<QByteArray> commands;
    /// Every byte received.
    QByteArray received;

private:
    void take(const QByteArray &bytes) {
        received += bytes;
        for (const char c : bytes) {
            if (c == '\n' || c == '\0')
                continue;
            if (c != '\r') {
                m_line.append(c);
                continue;
            }
            const QByteArray line = m_line;
            m_line.clear();
            if (!m_typing) {
                const bool right = line == password;
                m_typing = right;
                say((echoPassword ? line : QByteArray()) + "\r\n" +
                    (right ? QByteArray("Login successful: admin logged on\r\n--> ")
                           : QByteArray("logon failed\r\nPassword: ")));
                continue;
            }
            commands.append(line);
            if (line == "@close") {
                m_peer->disconnectFromHost();
                return;
            }
            say((echo ? line : QByteArray()) + "\r\n" + answer(line) + "--> ");
        }
    }

    QByteArray answer(const QByteArray &line) const {
        for (const auto &[command, text] : answers) {
            if (line.startsWith(command))
                return text;
        }
        const QList<QByteArray> words = line.simplified().split(' ');
        if (line == "home")
            return {};
        if (line == "itex mode")
            return "ADSL default mode is dmt\r\n";
        if (line.startsWith("itex mode ") && words.size() == 3)
            return "ADSL default mode set to " + words.at(2) + "\r\n";
        if (line == "config save")
            return "Saving configuration..\r\nConfiguration saved.\r\n";
        if (line.startsWith("snmp access delete "))
            return "Community deleted\r\n";
        if (line.startsWith("snmp access write "))
            return "Write access granted\r\n";
        if (line.startsWith("snmp config save"))
            return "SNMP settings stored.\r\n";
        return "Unknown command: " + words.first() + "\r\n";
    }

    void say(const QByteArray &text) {
        const qsizetype at = split.isEmpty() ? -1 : text.indexOf(split);
        if (at < 0 || !m_peer) {
            if (m_peer)
                m_peer->write(text);
            return;
        }
        const QByteArray rest = text.mid(at + splitAt);
        m_peer->write(text.left(at + splitAt));
        m_peer->flush();
        split.clear();
        QTimer::singleShot(30, this, [this, rest] {
            if (m_peer)
                m_peer->write(rest);
        });
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_peer;
    QByteArray m_line;
    bool m_typing = false;
};

} // namespace TelnetTests
