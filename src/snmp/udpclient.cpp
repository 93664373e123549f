#include "udpclient.h"

#include <coroutine>
#include <memory>

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include "snmp/codec/message.h"
#include "snmp/codec/valuetext.h"

namespace Snmp {

namespace {

/// The outcome of one request: a decoded answer, or why there is none.
struct Reply {
    std::optional<Message> message;
    QString error;
};

/// One operation's socket. The coroutine that owns it waits on it through `exchange()`; the socket's
/// signals resume that coroutine directly, so a walk step costs one event-loop turn and no allocation
/// beyond the datagrams themselves.
class Session final : public QObject {
public:
    Session(QString host, quint16 port, std::chrono::milliseconds timeout)
        : m_host(std::move(host)), m_port(port), m_timeout(timeout)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_buffer.resize(65536);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // One timer serves every request of a walk: it is armed once and re-armed for what is
            // left of the current request's time when it fires early.
            if (!m_deadline.hasExpired())
                m_timer.start(std::max<qint64>(1, m_deadline.remainingTime()));
            else
                finish(Outcome::TimedOut);
        });
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] { finish(Outcome::Readable); });
        connect(&m_socket, &QUdpSocket::connected, this, [this] { finish(Outcome::Connected); });
        connect(&m_socket, &QUdpSocket::errorOccurred, this, [this] { finish(Outcome::Failed); });
    }

    QCoro::Task<Reply> exchange(QByteArray datagram)
    {
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            armDeadline();
            m_socket.connectToHost(m_host, m_port);
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                co_return Reply{{}, socketError()};
            if (m_socket.state() != QAbstractSocket::ConnectedState) {
                const auto outcome = co_await wait();
                if (outcome == Outcome::TimedOut)
                    co_return Reply{{}, noAnswer()};
                if (outcome != Outcome::Connected || m_socket.state() != QAbstractSocket::ConnectedState)
                    co_return Reply{{}, socketError()};
            }
        }
        // Anything that arrived while nobody waited cannot be the answer to this request.
        if (std::exchange(m_stray, false)) {
            while (m_socket.hasPendingDatagrams())
                m_socket.readDatagram(m_buffer.data(), m_buffer.size());
        }

        if (m_socket.write(datagram) != datagram.size())
            co_return Reply{{}, socketError()};
        armDeadline();
        while (true) {
            const auto outcome = co_await wait();
            if (outcome == Outcome::TimedOut)
                co_return Reply{{}, noAnswer()};
            if (outcome == Outcome::Failed)
                co_return Reply{{}, socketError()};
            if (outcome != Outcome::Readable)
                continue;
            // An ICMP port-unreachable shows here as a failed read with ConnectionRefusedError.
            const auto read = m_socket.readDatagram(m_buffer.data(), m_buffer.size());
            if (read < 0) {
                if (m_socket.error() == QAbstractSocket::TemporaryError)
                    continue; // a wake-up without a datagram: keep waiting for the same deadline
                co_return Reply{{}, socketError()};
            }
            auto message = decodeMessage(QByteArrayView(m_buffer.constData(), read));
            if (!message)
                co_return Reply{{}, QStringLiteral("the answer from %1 is not an SNMP message").arg(where())};
            co_return Reply{std::move(message), {}};
        }
    }

private:
    enum class Outcome { Pending, Readable, Connected, Failed, TimedOut };

    struct Awaiter {
        Session *session;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { session->m_waiter = handle; }
        Outcome await_resume() const noexcept { return std::exchange(session->m_outcome, Outcome::Pending); }
    };

    Awaiter wait() { return Awaiter{this}; }

    void armDeadline()
    {
        m_deadline.setRemainingTime(m_timeout);
        if (!m_timer.isActive())
            m_timer.start(m_timeout);
    }

    void finish(Outcome outcome)
    {
        if (!m_waiter) {
            // Nobody waits: a stray datagram, dropped before the next request is sent.
            if (outcome == Outcome::Readable)
                m_stray = true;
            return;
        }
        m_outcome = outcome;
        std::exchange(m_waiter, nullptr).resume();
    }

    QString where() const { return QStringLiteral("%1:%2").arg(m_host).arg(m_port); }
    QString noAnswer() const
    {
        return QStringLiteral("no answer from %1 within %2 ms").arg(where()).arg(m_timeout.count());
    }
    QString socketError() const
    {
        switch (m_socket.error()) {
        case QAbstractSocket::HostNotFoundError:
            return QStringLiteral("cannot resolve %1").arg(m_host);
        case QAbstractSocket::ConnectionRefusedError:
            return QStringLiteral("%1 refused the request (nothing listens there)").arg(where());
        default:
            return QStringLiteral("%1: %2").arg(where(), m_socket.errorString());
        }
    }

    QString m_host;
    quint16 m_port;
    std::chrono::milliseconds m_timeout;
    QUdpSocket m_socket;
    QTimer m_timer;
    QDeadlineTimer m_deadline;
    QByteArray m_buffer;
    bool m_stray = false;
    std::coroutine_handle<> m_waiter;
    Outcome m_outcome = Outcome::Pending;
};

// The socket may still be delivering the signal that resumed its owner when the owner finishes.
struct LaterDeleter {
    void operator()(Session *session) const { session->deleteLater(); }
};
using SessionPtr = std::unique_ptr<Session, LaterDeleter>;

QString invalidOid(const QByteArray &oid)
{
    return QStringLiteral("not an object identifier: \"%1\"").arg(QString::fromLatin1(oid));
}

// Lexicographic order of two identifiers, sub-identifier by sub-identifier.
bool greater(const Ber::SubIds &a, const Ber::SubIds &b)
{
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

} // namespace

QCoro::Task<GetResult> UdpClient::SnmpGet(QByteArray oid, QByteArray community, QString host)
{
    const auto name = Ber::parseOidText(oid);
    if (!name)
        co_return GetResult{false, {}, invalidOid(oid)};
    SessionPtr session(new Session(host, m_options.port, m_options.timeout));
    const auto reply = co_await session->exchange(encodeRequest(community, Ber::GetRequest, 1, *name));
    if (!reply.message)
        co_return GetResult{false, {}, reply.error};
    for (const auto &binding : reply.message->bindings) {
        if (binding.nameText() == oid)
            co_return GetResult{true, SnmpValueText(binding.tag, binding.content), {}};
    }
    co_return GetResult{true, {}, {}};
}

QCoro::Task<SetResult> UdpClient::SnmpSet(QByteArray oid, QByteArray community, QString host,
                                          QByteArray value, int type)
{
    const auto name = Ber::parseOidText(oid);
    if (!name)
        co_return SetResult{false, invalidOid(oid)};
    const auto encoded = setValue(value, type);
    if (!encoded)
        co_return SetResult{false, QStringLiteral("unsupported value type %1 (2, 4 or 64)").arg(type)};
    SessionPtr session(new Session(host, m_options.port, m_options.timeout));
    const auto reply =
        co_await session->exchange(encodeRequest(community, Ber::SetRequest, 1, *name, *encoded));
    if (!reply.message)
        co_return SetResult{false, reply.error, 0, 0};
    co_return SetResult{true, {}, reply.message->errorStatus, reply.message->errorIndex};
}

QCoro::Task<TableResult> UdpClient::SnmpGetTable(QByteArray base, QByteArray community, QString host)
{
    TableRowsBuilder rows(base);
    auto current = Ber::parseOidText(base);
    if (!current) {
        rows.add(base, {});
        co_return TableResult{false, rows.takeRows(), invalidOid(base)};
    }
    QByteArray currentText = base;
    SessionPtr session(new Session(host, m_options.port, m_options.timeout));
    std::int32_t requestId = 2;
    while (true) {
        const auto reply =
            co_await session->exchange(encodeRequest(community, Ber::GetNextRequest, requestId++, *current));
        QByteArray value;
        if (reply.message) {
            const auto &bindings = reply.message->bindings;
            // An agent at the end of its view answers with the identifier it was given: the walk
            // is complete. So is any answer that does not move forward.
            if (bindings.isEmpty() || !greater(bindings.first().name, *current))
                co_return TableResult{true, rows.takeRows(), {}};
            const auto &binding = bindings.first();
            *current = binding.name;
            currentText = binding.nameText();
            value = SnmpValueText(binding.tag, binding.content);
            if (!rows.inside(currentText))
                co_return TableResult{true, rows.takeRows(), {}};
        }
        rows.add(currentText, value);
        if (!reply.message)
            co_return TableResult{false, rows.takeRows(), reply.error};
        if (rows.cellCount() >= m_options.maxCells) {
            co_return TableResult{false, rows.takeRows(),
                                  QStringLiteral("the walk of %1 went on past %2 cells; stopped")
                                      .arg(QString::fromLatin1(base))
                                      .arg(m_options.maxCells)};
        }
    }
}

} // namespace Snmp
