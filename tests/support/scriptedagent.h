#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUdpSocket>
#include <functional>
#include <map>
#include <optional>

#include "snmp/codec/message.h"

namespace TestSupport {

/// A small SNMP agent on 127.0.0.1 (or another loopback address) and a free port, run in the test's own event
/// loop, for what no real agent does on demand: a scripted answer, silence, a malformed datagram, a walk
/// without end. By default it answers Get and GetNext from `mib` like a version 1 agent, ending its view with
/// noSuchName and the asked identifier echoed.
class ScriptedAgent final : public QObject {
public:
    /// Returns the datagram to answer with, or nothing for silence.
    using Handler = std::function<std::optional<QByteArray>(const Snmp::Message &request, int index)>;

    explicit ScriptedAgent(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    /// False when the address could not be bound (IPv6 switched off, say).
    bool isListening() const { return m_socket.state() == QAbstractSocket::BoundState; }
    quint16 port() const { return m_socket.localPort(); }

    /// Objects by identifier; ordered by sub-identifiers as an agent orders them.
    void set(const QByteArray &oid, std::uint8_t tag, const QByteArray &content);
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    /// The answer the default behaviour gives to a request.
    std::optional<QByteArray> standardAnswer(const Snmp::Message &request) const;
    /// A response carrying one binding.
    static QByteArray response(const Snmp::Message &request, const Snmp::Ber::SubIds &name, std::uint8_t tag,
                               const QByteArray &content, int errorStatus = 0);

    /// The port the request being handled came from (valid inside a handler and after it).
    quint16 senderPort() const { return m_lastSender; }
    /// Sends a datagram to a client port on the agent's address, for answers given later or from elsewhere.
    void reply(const QByteArray &datagram, quint16 port);

    const QList<Snmp::Message> &requests() const { return m_requests; }
    const QList<QByteArray> &rawRequests() const { return m_raw; }

private:
    void onReadyRead();

    QUdpSocket m_socket;
    std::map<std::vector<std::uint64_t>, Snmp::Binding> m_mib;
    Handler m_handler;
    QList<Snmp::Message> m_requests;
    QList<QByteArray> m_raw;
    quint16 m_lastSender = 0;
};

} // namespace TestSupport
