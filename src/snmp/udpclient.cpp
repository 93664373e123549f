#include "udpclient.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <coroutine>
#include <memory>

#include "snmp/codec/message.h"
#include "snmp/codec/tablewalk.h"
#include "snmp/codec/valuetext.h"

namespace Snmp {

namespace {

/// What a datagram that came back means to the request waiting for it.
enum class Verdict {
    Ignore,  ///< not its answer: keep waiting
    Take,    ///< its answer
    NotSnmp, ///< not an SNMP message at all
};

/// One operation's socket. The coroutine that owns it waits on it through `exchange()`; the socket's
/// signals resume that coroutine directly, so a walk step costs one event-loop turn and no allocation
/// beyond the datagrams themselves.
class Session final : public QObject {
public:
    Session(QString host, quint16 port, std::chrono::milliseconds timeout)
        : m_host(std::move(host))
        , m_port(port)
        , m_timeout(timeout) {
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

    /// Sends `datagram`, then hands each datagram that comes back to `judge` (a callable taking
    /// QByteArrayView and returning a Verdict) until it takes one. Empty when one was taken, else why not.
    template <typename Judge> QCoro::Task<QString> exchange(QByteArray datagram, Judge &judge) {
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            armDeadline();
            m_socket.connectToHost(m_host, m_port);
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                co_return socketError();
            if (m_socket.state() != QAbstractSocket::ConnectedState) {
                const auto outcome = co_await wait();
                if (outcome == Outcome::TimedOut)
                    co_return noAnswer();
                if (outcome != Outcome::Connected || m_socket.state() != QAbstractSocket::ConnectedState)
                    co_return socketError();
            }
        }
        // Anything that arrived while nobody waited cannot be the answer to this request.
        if (std::exchange(m_stray, false)) {
            while (m_socket.hasPendingDatagrams())
                m_socket.readDatagram(m_buffer.data(), m_buffer.size());
        }

        if (m_socket.write(datagram) != datagram.size())
            co_return socketError();
        armDeadline();
        while (true) {
            const auto outcome = co_await wait();
            if (outcome == Outcome::TimedOut)
                co_return noAnswer();
            if (outcome == Outcome::Failed)
                co_return socketError();
            if (outcome != Outcome::Readable)
                continue;
            // Datagrams that are not the answer are passed over without waiting for another wake-up;
            // the time-out stays that of the request.
            do {
                // An ICMP port-unreachable shows here as a failed read with ConnectionRefusedError.
                const auto read = m_socket.readDatagram(m_buffer.data(), m_buffer.size());
                if (read < 0) {
                    if (m_socket.error() == QAbstractSocket::TemporaryError)
                        break; // a wake-up without a datagram: keep waiting for the same deadline
                    co_return socketError();
                }
                switch (judge(QByteArrayView(m_buffer.constData(), read))) {
                case Verdict::Take:
                    co_return QString();
                case Verdict::NotSnmp:
                    co_return QStringLiteral("the answer from %1 is not an SNMP message").arg(where());
                case Verdict::Ignore:
                    break;
                }
            } while (m_socket.hasPendingDatagrams());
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

    void armDeadline() {
        m_deadline.setRemainingTime(m_timeout);
        if (!m_timer.isActive())
            m_timer.start(m_timeout);
    }

    void finish(Outcome outcome) {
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
    QString noAnswer() const {
        return QStringLiteral("no answer from %1 within %2 ms").arg(where()).arg(m_timeout.count());
    }
    QString socketError() const {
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

QString invalidOid(const QByteArray &oid) {
    return QStringLiteral("not an object identifier: \"%1\"").arg(QString::fromLatin1(oid));
}

// For a get or a set: only the answer that carries the request's own id is taken; anything else
// is a late, duplicated or forged datagram.
Verdict takeAnswer(QByteArrayView datagram, std::int32_t requestId, std::optional<Message> &answer) {
    auto message = decodeMessage(datagram);
    if (!message)
        return Verdict::NotSnmp;
    if (message->requestId != requestId)
        return Verdict::Ignore;
    answer = std::move(message);
    return Verdict::Take;
}

} // namespace

QCoro::Task<GetResult> UdpClient::SnmpGet(QByteArray oid, QByteArray community, QString host) {
    const auto name = Ber::parseOidText(oid);
    if (!name)
        co_return GetResult{false, {}, invalidOid(oid)};
    SessionPtr session(new Session(host, m_options.port, m_options.timeout));
    std::optional<Message> answer;
    auto judge = [&answer](QByteArrayView datagram) { return takeAnswer(datagram, 1, answer); };
    const auto error = co_await session->exchange(
        encodeRequest(community, Ber::GetRequest, 1, *name, {}, m_options.version), judge);
    if (!answer)
        co_return GetResult{false, {}, error};
    for (const auto &binding : answer->bindings) {
        if (binding.nameText() == oid)
            co_return GetResult{true, SnmpValueText(binding.tag, binding.content), {}};
    }
    co_return GetResult{true, {}, {}};
}

QCoro::Task<SetResult> UdpClient::SnmpSet(QByteArray oid, QByteArray community, QString host,
                                          QByteArray value, ValueType type) {
    const auto name = Ber::parseOidText(oid);
    if (!name)
        co_return SetResult{false, invalidOid(oid), 0, 0};
    const auto encoded = setValue(value, type);
    if (!encoded)
        co_return SetResult{
            false, QStringLiteral("unsupported value type %1 (2, 4 or 64)").arg(int(tagOf(type))), 0, 0};
    SessionPtr session(new Session(host, m_options.port, m_options.timeout));
    std::optional<Message> answer;
    auto judge = [&answer](QByteArrayView datagram) { return takeAnswer(datagram, 1, answer); };
    const auto error = co_await session->exchange(
        encodeRequest(community, Ber::SetRequest, 1, *name, *encoded, m_options.version), judge);
    if (!answer)
        co_return SetResult{false, error, 0, 0};
    co_return SetResult{true, {}, answer->errorStatus, answer->errorIndex};
}

QCoro::Task<TableResult> UdpClient::SnmpGetTable(QByteArray base, QByteArray community, QString host) {
    TableRowsBuilder rows(base);
    auto asked = Ber::parseOidText(base);
    if (!asked) {
        rows.add(base, {});
        co_return TableResult{false, rows.takeRows(), invalidOid(base)};
    }
    const WalkLimits limits{m_options.maxCells, m_options.maxBytes};
    SessionPtr session(new Session(host, m_options.port, m_options.timeout));
    std::int32_t requestId = 2;
    WalkStep step;
    const bool bulk = m_options.version == Version::V2c;
    const std::int32_t repetitions = std::clamp<std::int32_t>(m_options.maxRepetitions, 1, 1000);
    auto judge = [&](QByteArrayView datagram) {
        step = bulk ? bulkWalkStep(datagram, requestId, *asked, rows, limits)
                    : walkStep(datagram, requestId, *asked, rows, limits);
        switch (step.verdict) {
        case WalkVerdict::Ignored:
            return Verdict::Ignore;
        case WalkVerdict::Malformed:
            return Verdict::NotSnmp;
        default:
            return Verdict::Take;
        }
    };
    while (true) {
        // Made apart: GCC 12 destroys a conditional's temporary twice inside a co_await expression.
        QByteArray request = bulk ? encodeBulkRequest(community, requestId, *asked, repetitions)
                                  : encodeRequest(community, Ber::GetNextRequest, requestId, *asked);
        const auto error = co_await session->exchange(std::move(request), judge);
        if (!error.isEmpty()) {
            // The cell asked for is there, empty, as the last one of the rows.
            rows.add(Ber::oidText(*asked), {});
            co_return TableResult{false, rows.takeRows(), error};
        }
        switch (step.verdict) {
        case WalkVerdict::Next:
            ++requestId;
            break;
        case WalkVerdict::Done:
            co_return TableResult{true, rows.takeRows(), {}};
        default:
            co_return TableResult{false, rows.takeRows(), step.error};
        }
    }
}

QCoro::Task<NextResult> UdpClient::SnmpGetNext(QByteArray oid, QByteArray community, QString host) {
    const auto name = Ber::parseOidText(oid);
    if (!name)
        co_return NextResult{false, {}, {}, invalidOid(oid)};
    SessionPtr session(new Session(host, m_options.port, m_options.timeout));
    std::optional<Message> answer;
    auto judge = [&answer](QByteArrayView datagram) { return takeAnswer(datagram, 1, answer); };
    const auto error = co_await session->exchange(
        encodeRequest(community, Ber::GetNextRequest, 1, *name, {}, m_options.version), judge);
    if (!answer)
        co_return NextResult{false, {}, {}, error};
    // Past the end of the view: a v1 error answer, or a v2c endOfMibView.
    if (answer->errorStatus != 0 || answer->bindings.isEmpty() ||
        answer->bindings.first().tag == Ber::EndOfMibView)
        co_return NextResult{true, {}, {}, {}};
    const auto &binding = answer->bindings.first();
    co_return NextResult{true, binding.nameText(), SnmpValueText(binding.tag, binding.content), {}};
}

} // namespace Snmp
