#pragma once

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QObject>
#include <QTcpServer>
#include <QUdpSocket>
#include <optional>

#include "telnetsession.h"

namespace RouterSim {

class Router;

/// The sockets of the simulated router: the SNMP agent (UDP), the telnet command line (TCP) and an
/// optional control socket (TCP, one command per line), all on one loopback address.
class Simulator final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Simulator)
public:
    explicit Simulator(Router &router, QObject *parent = nullptr);

    /// Binds the agent and the telnet port on `address` (port 0: any free port). Refuses an address
    /// outside loopback. False with a reason in `error` when something cannot be bound.
    bool listen(const QHostAddress &address, quint16 snmpPort, quint16 telnetPort, QString *error);
    /// Opens the control socket on the same address.
    bool listenControl(quint16 port, QString *error);

    QHostAddress address() const { return m_address; }
    quint16 snmpPort() const { return m_snmp.localPort(); }
    quint16 telnetPort() const { return m_telnet.serverPort(); }
    quint16 controlPort() const { return m_control.isListening() ? m_control.serverPort() : 0; }

    void setSaveDelay(int ms) { m_saveDelayMs = ms; }
    void setTftpRetry(int intervalMs, int tries) {
        m_tftpRetryMs = intervalMs;
        m_tftpTries = tries;
    }
    /// For telnet sessions opened from now on: milliseconds without input before one is closed.
    void setTelnetIdleTimeout(int ms) { m_telnetIdleMs = ms; }
    /// For telnet sessions opened from now on: most bytes held for one client before it is dropped.
    void setTelnetBufferLimit(qint64 bytes) { m_telnetBufferLimit = bytes; }

    /// Runs one control line; "quit" emits `quitRequested` once the answer is on its way.
    QByteArray control(QByteArrayView line);

Q_SIGNALS:
    /// An "event ..." line for whoever watches the simulator.
    void event(const QByteArray &line);
    void quitRequested();

private:
    void onSnmpReadyRead();
    void answer(const QNetworkDatagram &request);
    void onTelnetConnection();
    void onControlConnection();
    void moveTo(const QHostAddress &address);

    Router &m_router;
    QHostAddress m_address;
    QUdpSocket m_snmp;
    QTcpServer m_telnet;
    QTcpServer m_control;
    int m_saveDelayMs = 300;
    int m_tftpRetryMs = 1000;
    int m_tftpTries = 5;
    int m_telnetIdleMs = TelnetSession::DefaultIdleTimeoutMs;
    qint64 m_telnetBufferLimit = TelnetSession::DefaultBufferLimit;
};

/// The reason a port could not be bound, with a hint (root for ports below 1024, a free port to try).
QString bindError(const QString &what, const QHostAddress &address, quint16 port,
                  QAbstractSocket::SocketError error, const QString &errorText, const QString &option);

} // namespace RouterSim
