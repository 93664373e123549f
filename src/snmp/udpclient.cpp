#include "udpclient.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <coroutine>
#include <memory>

#include "net/guard.h"
#include "snmp/codec/message.h"
#include "snmp/codec/tablewalk.h"
#include "snmp/codec/valuetext.h"
#include "snmp/datagramsocket.h"

namespace Snmp {

namespace {

/// What a datagram that came back means to the request waiting for it.
enum class Verdict {
    Ignore,  ///< not its answer: keep waiting
    Take,    ///< its answer
    NotSnmp, ///< not an SNMP message at all
};

class Session;

// Delivers the socket's readability straight to its session, without a signal in between.
class ReadNotifier final : public QSocketNotifier {
public:
    explicit ReadNotifier(Session *session)
        : QSocketNotifier(QSocketNotifier::Read)
        , m_session(session) {}

protected:
    bool event(QEvent *event) override;

private:
    Session *m_session;
};

/// One operation's socket. The coroutine that owns it awaits `open()` once, then `exchange()` for each
/// request; the socket's readability and the time-out resume it directly, so a walk step costs one
/// event-loop turn (its poll), a receive and a send, and no allocation but the rows' own text.
class Session final : public QObject {
public:
    Session(QString host, const UdpClientOptions &options)
        : m_host(std::move(host))
        , m_port(options.port)
        , m_timeout(options.timeout)
        , m_retries(std::clamp(options.retries, 0, 10))
        , m_attempt(std::max(std::chrono::milliseconds(1), options.timeout / (m_retries + 1)))
        , m_notifier(this) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_buffer.resize(65536);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // One timer serves every request of a walk: it is armed once and re-armed for what is
            // left of the current request's time when it fires early.
            if (!m_waiter)
                return;
            if (!m_deadline.hasExpired()) {
                m_timer.start(std::max<qint64>(1, m_deadline.remainingTime()));
            } else if (m_triesLeft > 0 && m_socket.isOpen()) {
                // Lost on the way there or back: the same datagram again, the same request-id, so
                // an answer to either copy is the answer and a set is applied once in effect.
                --m_triesLeft;
                if (!m_socket.send(m_sent))
                    complete(socketError());
                else
                    armDeadline(m_attempt);
            } else {
                m_silent = true;
                complete(noAnswer());
            }
        });
    }

    ~Session() override {
        if (m_lookup >= 0)
            QHostInfo::abortHostLookup(m_lookup);
    }

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    /// What awaiting an operation step gives: empty when it went through, else why not.
    struct Step {
        Session *session;
        bool ready;
        bool await_ready() const noexcept { return ready; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { session->m_waiter = handle; }
        QString await_resume() const noexcept { return std::move(session->m_result); }
    };

    /// Whether the last exchange ended because no answer came in time.
    bool silent() const { return m_silent; }

    /// Looks the host up when it is a name, then connects the socket to it.
    QCoro::Task<QString> open() {
        QList<QHostAddress> addresses;
        if (QString refused = Net::refusal(m_host); !refused.isEmpty())
            co_return refused;
        if (QHostAddress literal; literal.setAddress(m_host)) {
            addresses.append(literal);
        } else {
            // The look-up counts against the time-out like an answer would.
            armDeadline(m_timeout);
            m_lookup = QHostInfo::lookupHost(m_host, this, [this](const QHostInfo &info) {
                m_lookup = -1;
                m_found = info;
                if (m_waiter)
                    complete({});
            });
            if (auto error = co_await Step{this, false}; !error.isEmpty())
                co_return error;
            m_timer.stop(); // the requests' own waits are shorter
            addresses = m_found.addresses();
            if (m_found.error() != QHostInfo::NoError || addresses.isEmpty())
                co_return QStringLiteral("cannot resolve %1").arg(m_host);
        }
        for (const auto &address : std::as_const(addresses)) {
            if (m_socket.open(address, m_port))
                break;
        }
        if (!m_socket.isOpen())
            co_return socketError();
        m_notifier.setSocket(m_socket.descriptor());
        m_notifier.setEnabled(true);
        co_return QString();
    }

    /// Sends `datagram`, then hands each datagram that comes back to `judge` (a callable taking
    /// QByteArrayView and returning a Verdict) until it takes one. The socket must be open.
    template <typename Judge> Step exchange(QByteArrayView datagram, Judge &judge) {
        m_judge = [](void *context, QByteArrayView answer) {
            return (*static_cast<Judge *>(context))(answer);
        };
        m_judgeContext = &judge;
        m_result.clear();
        m_silent = false;
        m_sent = datagram;
        m_triesLeft = m_retries;
        if (!m_socket.send(datagram)) {
            m_result = socketError();
            return Step{this, true};
        }
        armDeadline(m_attempt);
        m_notifier.setEnabled(true);
        return Step{this, false};
    }

    // Reads every datagram waiting. Datagrams that are not the answer are passed over without
    // waiting for another wake-up; the time-out stays that of the request.
    void readable() {
        qsizetype size = 0;
        while (true) {
            switch (m_socket.receive(m_buffer.data(), m_buffer.size(), size)) {
            case DatagramSocket::Received::Nothing:
                return;
            case DatagramSocket::Received::Refused:
            case DatagramSocket::Received::Failed:
                if (m_waiter) {
                    complete(socketError());
                    return;
                }
                // Nobody waits: should the error persist, stop watching until the next request.
                m_notifier.setEnabled(false);
                return;
            case DatagramSocket::Received::Datagram:
                break;
            }
            if (!m_waiter)
                continue; // a stray datagram, with no request to answer: dropped
            switch (m_judge(m_judgeContext, QByteArrayView(m_buffer.constData(), size))) {
            case Verdict::Take:
                complete({});
                return;
            case Verdict::NotSnmp:
                complete(QStringLiteral("the answer from %1 is not an SNMP message").arg(where()));
                return;
            case Verdict::Ignore:
                break;
            }
        }
    }

private:
    void armDeadline(std::chrono::milliseconds wait) {
        m_deadline.setRemainingTime(wait);
        if (!m_timer.isActive())
            m_timer.start(wait);
    }

    // Resumes the waiting coroutine, which may send its next request or finish before this returns.
    void complete(QString result) {
        m_result = std::move(result);
        std::exchange(m_waiter, nullptr).resume();
    }

    QString where() const { return QStringLiteral("%1:%2").arg(m_host).arg(m_port); }
    QString noAnswer() const {
        return QStringLiteral("no answer from %1 within %2 ms").arg(where()).arg(m_timeout.count());
    }
    QString socketError() const {
        if (m_socket.refused())
            return QStringLiteral("%1 refused the request (nothing listens there)").arg(where());
        return QStringLiteral("%1: %2").arg(where(), m_socket.error());
    }

    QString m_host;
    quint16 m_port;
    std::chrono::milliseconds m_timeout;
    int m_retries;
    std::chrono::milliseconds m_attempt; ///< the wait for one send's answer
    int m_triesLeft = 0;
    bool m_silent = false;
    QByteArrayView m_sent; ///< the request being answered, owned by the awaiting coroutine
    DatagramSocket m_socket;
    ReadNotifier m_notifier;
    QTimer m_timer;
    QDeadlineTimer m_deadline;
    QByteArray m_buffer;
    int m_lookup = -1;
    QHostInfo m_found;
    Verdict (*m_judge)(void *, QByteArrayView) = nullptr;
    void *m_judgeContext = nullptr;
    std::coroutine_handle<> m_waiter;
    QString m_result;
};

bool ReadNotifier::event(QEvent *event) {
    if (event->type() != QEvent::SockAct)
        return QSocketNotifier::event(event);
    m_session->readable();
    return true;
}

// The socket may still be delivering the signal that resumed its owner when the owner finishes.
struct LaterDeleter {
    void operator()(Session *session) const { session->deleteLater(); }
};
using SessionPtr = std::unique_ptr<Session, LaterDeleter>;

QString invalidOid(const QByteArray &oid) {
    return QStringLiteral("not an object identifier: \"%1\"").arg(QString::fromLatin1(oid));
}

// For a get or a set: only the response of the request's version and community that carries its
// request-id is taken; anything else is a late, duplicated, echoed or forged datagram.
Verdict takeAnswer(QByteArrayView datagram, const Expected &expected, std::optional<Message> &answer) {
    auto message = decodeMessage(datagram);
    if (!message)
        return Verdict::NotSnmp;
    if (!answers(*message, expected))
        return Verdict::Ignore;
    answer = std::move(message);
    return Verdict::Take;
}

/// The answer to a single request, or why there is none.
struct Answer {
    std::optional<Message> message;
    QString error;
    bool silent = false; ///< no answer came in time
};

// One request and its answer, on a session of its own.
QCoro::Task<Answer> ask(QString host, UdpClientOptions options, QByteArray community, QByteArray request) {
    SessionPtr session(new Session(host, options));
    Answer answer;
    answer.error = co_await session->open();
    if (!answer.error.isEmpty())
        co_return answer;
    const Expected expected{options.version, community, 1};
    auto judge = [&answer, &expected](QByteArrayView datagram) {
        return takeAnswer(datagram, expected, answer.message);
    };
    answer.error = co_await session->exchange(request, judge);
    answer.silent = session->silent();
    if (answer.message) {
        if (QString problem = valueProblem(*answer.message); !problem.isEmpty()) {
            answer.message.reset();
            answer.error = QStringLiteral("%1 from %2").arg(problem, host);
        }
    }
    co_return answer;
}

// How the agent said it lacks what a get asked for, if it did.
QByteArray missingKind(const Message &message) {
    if (message.version == static_cast<std::int32_t>(Version::V1) && message.errorStatus == 2)
        return "noSuchName";
    if (message.errorStatus == 0 && message.bindings.size() == 1) {
        if (message.bindings.front().tag == Ber::NoSuchObject)
            return "noSuchObject";
        if (message.bindings.front().tag == Ber::NoSuchInstance)
            return "noSuchInstance";
    }
    return {};
}

} // namespace

QCoro::Task<GetResult> UdpClient::SnmpGet(QByteArray oid, QByteArray community, QString host) {
    const auto name = Ber::parseOidText(oid);
    if (!name)
        co_return GetResult{false, {}, invalidOid(oid)};
    auto request = encodeRequest(community, Ber::GetRequest, 1, *name, {}, m_options.version);
    const auto answer = co_await ask(host, m_options, community, std::move(request));
    if (!answer.message) {
        GetResult failed{false, {}, answer.error};
        failed.silent = answer.silent;
        co_return failed;
    }
    const Message &message = *answer.message;
    if (QByteArray missing = missingKind(message); !missing.isEmpty())
        co_return GetResult{true, {}, {}, missing};
    if (message.errorStatus != 0)
        co_return GetResult{false,
                            {},
                            QStringLiteral("%1 refused the get of %2: %3")
                                .arg(host, QString::fromLatin1(oid),
                                     errorStatusText(message.errorStatus, message.errorIndex))};
    for (const auto &binding : message.bindings) {
        if (binding.nameText() == oid)
            co_return GetResult{true, SnmpValueText(binding.tag, binding.content), {}, {}, binding.tag};
    }
    co_return GetResult{
        false, {}, QStringLiteral("the answer from %1 does not name %2").arg(host, QString::fromLatin1(oid))};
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
    auto request = encodeRequest(community, Ber::SetRequest, 1, *name, *encoded, m_options.version);
    const auto answer = co_await ask(host, m_options, community, std::move(request));
    if (!answer.message)
        co_return SetResult{false, answer.error, 0, 0, answer.silent};
    const Message &message = *answer.message;
    QString refused;
    if (message.errorStatus != 0)
        refused = errorStatusText(message.errorStatus, message.errorIndex);
    co_return SetResult{true, refused, message.errorStatus, message.errorIndex};
}

QCoro::Task<TableResult> UdpClient::SnmpGetTable(QByteArray base, QByteArray community, QString host) {
    co_return co_await walk(std::move(base), std::move(community), std::move(host), KeepCells::No);
}

QCoro::Task<TableResult> UdpClient::SnmpGetTableCells(QByteArray base, QByteArray community, QString host) {
    co_return co_await walk(std::move(base), std::move(community), std::move(host), KeepCells::Yes);
}

QCoro::Task<TableResult> UdpClient::walk(QByteArray base, QByteArray community, QString host,
                                         KeepCells keep) {
    TableRowsBuilder rows(base, keep);
    auto asked = Ber::parseOidText(base);
    if (!asked) {
        rows.add(base, {});
        co_return TableResult{false, rows.takeRows(), invalidOid(base)};
    }
    const WalkLimits limits{m_options.maxCells, m_options.maxBytes};
    SessionPtr session(new Session(std::move(host), m_options));
    if (const auto error = co_await session->open(); !error.isEmpty()) {
        rows.add(Ber::oidText(*asked), {});
        co_return TableResult{false, rows.takeRows(), error};
    }
    std::int32_t requestId = 2;
    WalkStep step;
    const bool bulk = m_options.version == Version::V2c;
    const std::int32_t repetitions = std::clamp<std::int32_t>(m_options.maxRepetitions, 1, 1000);
    Expected expected{m_options.version, community, requestId};
    auto judge = [&](QByteArrayView datagram) {
        expected.requestId = requestId;
        step = bulk ? bulkWalkStep(datagram, expected, *asked, rows, limits)
                    : walkStep(datagram, expected, *asked, rows, limits);
        switch (step.verdict) {
        case WalkVerdict::Ignored:
            return Verdict::Ignore;
        case WalkVerdict::Malformed:
            return Verdict::NotSnmp;
        default:
            return Verdict::Take;
        }
    };
    QByteArray request; // one buffer for every request of the walk
    while (true) {
        if (bulk)
            encodeBulkRequest(request, community, requestId, *asked, repetitions);
        else
            encodeRequest(request, community, Ber::GetNextRequest, requestId, *asked, m_options.version);
        const auto error = co_await session->exchange(request, judge);
        if (!error.isEmpty()) {
            // The cell asked for is there, empty, as the last one of the rows.
            rows.add(Ber::oidText(*asked), {});
            co_return TableResult{false, rows.takeRows(), error, session->silent(), rows.takeCells()};
        }
        switch (step.verdict) {
        case WalkVerdict::Next:
            ++requestId;
            break;
        case WalkVerdict::Done:
            co_return TableResult{true, rows.takeRows(), {}, false, rows.takeCells()};
        default:
            co_return TableResult{false, rows.takeRows(), step.error, false, rows.takeCells()};
        }
    }
}

QCoro::Task<NextResult> UdpClient::SnmpGetNext(QByteArray oid, QByteArray community, QString host) {
    const auto name = Ber::parseOidText(oid);
    if (!name)
        co_return NextResult{false, {}, {}, invalidOid(oid)};
    auto request = encodeRequest(community, Ber::GetNextRequest, 1, *name, {}, m_options.version);
    const auto answer = co_await ask(host, m_options, community, std::move(request));
    if (!answer.message)
        co_return NextResult{false, {}, {}, answer.error, answer.silent};
    // Past the end of the view: a v1 noSuchName answer, or a v2c endOfMibView.
    const auto &message = *answer.message;
    if (missingKind(message) == "noSuchName" || message.bindings.isEmpty() ||
        (message.errorStatus == 0 && message.bindings.first().tag == Ber::EndOfMibView))
        co_return NextResult{true, {}, {}, {}};
    if (message.errorStatus != 0)
        co_return NextResult{false,
                             {},
                             {},
                             QStringLiteral("%1 refused the get-next of %2: %3")
                                 .arg(host, QString::fromLatin1(oid),
                                      errorStatusText(message.errorStatus, message.errorIndex))};
    const auto &binding = message.bindings.first();
    co_return NextResult{true, binding.nameText(), SnmpValueText(binding.tag, binding.content), {}};
}

} // namespace Snmp
