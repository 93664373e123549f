/*
 * Carries the router's network side: SNMP datagrams go to the router object and its answers go
 * back to the sender, while each accepted telnet connection gets a session object of its own.
 * Control lines are run against the same router, and events from router and sessions leave through
 * one signal. `listen` has to succeed before `listenControl`, which reuses the address it stored.
 * When the router asks for a new address, `moveTo` rebinds SNMP and telnet there on the same ports
 * and falls back to the old address on failure; the control socket stays where it is.
 */
#include "simulator.h"

#include <QNetworkDatagram>
#include <QTcpSocket>

#include "control.h"
#include "router.h"

namespace RouterSim {

namespace {
constexpr int MaxTelnetSessions = 8;
constexpr qsizetype MaxControlLine = 4096;
} // namespace

// `what` and `address` are filled in by one call and the system's error text last, so a percent
// sign in that text is not taken for a placeholder. The port hint is worked out as int: a refused
// port 161 suggests 10161, and since the branch requires a port below 1024 the sum cannot pass
// 11023.
QString bindError(const QString &what, const QHostAddress &address, quint16 port,
                  QAbstractSocket::SocketError error, const QString &errorText, const QString &option) {
    QString text = QStringLiteral("cannot listen for %1 on %2 port %3: %4")
                       .arg(what, address.toString())
                       .arg(port)
                       .arg(errorText);
    if (error == QAbstractSocket::SocketAccessError && port < 1024)
        text +=
            QStringLiteral(" (ports below 1024 need root; run as root, or choose a free port such as %1 %2, "
                           "or %1 0 for any free port)")
                .arg(option)
                .arg(port + 10000);
    else if (error == QAbstractSocket::AddressInUseError)
        text += QStringLiteral(
                    " (another program uses it; choose another port with %1, or %1 0 for any free port)")
                    .arg(option);
    return text;
}

Simulator::Simulator(Router &router, QObject *parent)
    : QObject(parent)
    , m_router(router) {
    connect(&m_snmp, &QUdpSocket::readyRead, this, &Simulator::onSnmpReadyRead);
    connect(&m_telnet, &QTcpServer::newConnection, this, &Simulator::onTelnetConnection);
    connect(&m_control, &QTcpServer::newConnection, this, &Simulator::onControlConnection);
    // Queued, so that the answer to the set goes out from the old address before the move.
    connect(&m_router, &Router::moveRequested, this, &Simulator::moveTo, Qt::QueuedConnection);
    connect(&m_router, &Router::event, this, &Simulator::event);
}

bool Simulator::listen(const QHostAddress &address, quint16 snmpPort, quint16 telnetPort, QString *error) {
    // Checked before any socket is opened, so a refusal leaves nothing to undo.
    if (!address.isLoopback()) {
        *error = QStringLiteral("refusing %1: the simulator only listens on loopback (127.0.0.0/8 or ::1)")
                     .arg(address.toString());
        return false;
    }
    if (!m_snmp.bind(address, snmpPort)) {
        *error = bindError(QStringLiteral("SNMP (UDP)"), address, snmpPort, m_snmp.error(),
                           m_snmp.errorString(), QStringLiteral("--snmp-port"));
        return false;
    }
    if (!m_telnet.listen(address, telnetPort)) {
        *error = bindError(QStringLiteral("telnet (TCP)"), address, telnetPort, m_telnet.serverError(),
                           m_telnet.errorString(), QStringLiteral("--telnet-port"));
        // A failed call must not leave half a router behind: the agent is already bound here and
        // gives its port back.
        m_snmp.close();
        return false;
    }
    m_address = address;
    m_router.setLanAddress(address);
    return true;
}

bool Simulator::listenControl(quint16 port, QString *error) {
    if (!m_control.listen(m_address, port)) {
        *error = bindError(QStringLiteral("control (TCP)"), m_address, port, m_control.serverError(),
                           m_control.errorString(), QStringLiteral("--control-port"));
        return false;
    }
    return true;
}

QByteArray Simulator::control(QByteArrayView line) {
    const ControlReply reply = runControl(m_router, line);
    // Queued, so `quitRequested` goes out from the event loop after the caller has had the chance
    // to write the returned text.
    if (reply.quit)
        QMetaObject::invokeMethod(this, &Simulator::quitRequested, Qt::QueuedConnection);
    return reply.text;
}

void Simulator::onSnmpReadyRead() {
    // One readyRead can stand for several datagrams, so the queue is emptied before returning.
    while (m_snmp.hasPendingDatagrams())
        answer(m_snmp.receiveDatagram());
}

void Simulator::answer(const QNetworkDatagram &request) {
    if (!request.isValid())
        return;
    const auto response = m_router.handleSnmp(request.data());
    // An empty result from the router means silence: the client gets no datagram and runs into its
    // own time-out.
    if (response)
        m_snmp.writeDatagram(*response, request.senderAddress(), static_cast<quint16>(request.senderPort()));
}

void Simulator::onTelnetConnection() {
    while (auto *socket = m_telnet.nextPendingConnection()) {
        // Sessions are children of this object, so counting children counts the open ones. One
        // that is closing still holds its slot until it is deleted. With eight present, the ninth
        // connection is aborted without a session.
        if (findChildren<TelnetSession *>(Qt::FindDirectChildrenOnly).size() >= MaxTelnetSessions) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The constructor has already started the idle timer with its default and sent the first
        // prompt; the setters below then replace the defaults with the values held at this moment.
        auto *session = new TelnetSession(socket, m_router, this);
        session->setSaveDelay(m_saveDelayMs);
        session->setTftpRetry(m_tftpRetryMs, m_tftpTries);
        session->setIdleTimeout(m_telnetIdleMs);
        session->setBufferLimit(m_telnetBufferLimit);
        connect(session, &TelnetSession::event, this, &Simulator::event);
    }
}

void Simulator::onControlConnection() {
    while (auto *socket = m_control.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // Several commands may arrive in one read and each gets its own answer; a line without
            // its newline stays in the socket's buffer until the rest comes.
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine();
                socket->write(control(line) + '\n');
            }
            // Whatever is left after the loop has no newline yet, so more than 4096 bytes here
            // belong to one unfinished line.
            if (socket->bytesAvailable() > MaxControlLine) {
                socket->write("error: line too long\n");
                socket->disconnectFromHost();
            }
        });
    }
}

void Simulator::moveTo(const QHostAddress &address) {
    // Tolerant conversion treats an IPv4 address and its IPv4-mapped IPv6 form as equal, so such a
    // request is no move and emits no event.
    if (address.isEqual(m_address, QHostAddress::TolerantConversion))
        return;
    // Read before anything is closed: a closed socket reports port 0, and these are the real
    // numbers even when `listen` was asked for any free port.
    const quint16 snmpPort = m_snmp.localPort();
    const quint16 telnetPort = m_telnet.serverPort();
    // Try the new address first, so a move that cannot happen leaves the router where it was.
    QString reason;
    // A request may reach the new address while the probe holds it (a client reading the address back
    // at once): it is kept and answered once the agent is there, as a router that moved would.
    QList<QNetworkDatagram> early;
    {
        // The probes live in this inner block so that their ports are free again before the real
        // sockets bind to them.
        QUdpSocket snmpProbe;
        QTcpServer telnetProbe;
        if (!snmpProbe.bind(address, snmpPort))
            reason = snmpProbe.errorString();
        else if (!telnetProbe.listen(address, telnetPort))
            reason = telnetProbe.errorString();
        while (snmpProbe.hasPendingDatagrams())
            early.append(snmpProbe.receiveDatagram());
    }
    if (reason.isEmpty()) {
        m_snmp.close();
        m_telnet.close();
        // The order matters for the error below: if telnet fails, the agent is still bound, and
        // that tells which of the two has the reason.
        if (m_snmp.bind(address, snmpPort) && m_telnet.listen(address, telnetPort)) {
            m_address = address;
            Q_EMIT event("moved snmp=" + address.toString().toLatin1() + ':' + QByteArray::number(snmpPort) +
                         " telnet=" + address.toString().toLatin1() + ':' + QByteArray::number(telnetPort));
            for (const auto &request : std::as_const(early))
                answer(request);
            return;
        }
        reason =
            m_snmp.state() == QAbstractSocket::BoundState ? m_telnet.errorString() : m_snmp.errorString();
        // Either socket may hold the new address by now, so both are closed before they return to
        // the old one.
        m_snmp.close();
        m_telnet.close();
        m_snmp.bind(m_address, snmpPort);
        m_telnet.listen(m_address, telnetPort);
    }
    m_router.setLanAddress(m_address);
    Q_EMIT event("move to " + address.toString().toLatin1() + " failed: " + reason.toLatin1());
}

} // namespace RouterSim
