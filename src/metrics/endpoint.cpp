#include "endpoint.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <list>

#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "metrics/exposition.h"
#include "net/guard.h"

namespace Metrics {

BindParse parseBindAddress(const QString &text) {
    BindParse parse;
    QString host;
    QString port = text;
    if (text.startsWith(QLatin1Char('['))) {
        const auto close = text.indexOf(QStringLiteral("]:"));
        if (close < 0) {
            parse.error = QStringLiteral("\"%1\" is not [ADDRESS]:PORT").arg(text);
            return parse;
        }
        host = text.mid(1, close - 1);
        port = text.mid(close + 2);
    } else if (const auto colon = text.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        host = text.left(colon);
        port = text.mid(colon + 1);
    }
    bool ok = false;
    const uint number = port.toUInt(&ok);
    if (!ok || number > 65535 || port.startsWith(QLatin1Char('+'))) {
        parse.error = QStringLiteral("\"%1\": the port must be a number from 0 to 65535").arg(text);
        return parse;
    }
    BindAddress bind;
    bind.port = static_cast<quint16>(number);
    if (host == QLatin1String("localhost")) {
        bind.address = QHostAddress(QHostAddress::LocalHost);
    } else if (host == QLatin1String("0")) {
        bind.address = QHostAddress(QHostAddress::Any);
    } else if (!host.isEmpty()) {
        bind.address = QHostAddress(host);
        if (bind.address.isNull()) {
            parse.error = QStringLiteral("\"%1\" is not a numeric address").arg(host);
            return parse;
        }
    }
    parse.bind = bind;
    return parse;
}

bool isEveryAddress(const QHostAddress &address) {
    return address == QHostAddress(QHostAddress::Any) || address == QHostAddress(QHostAddress::AnyIPv4) ||
           address == QHostAddress(QHostAddress::AnyIPv6);
}

QString hostAndPort(const QHostAddress &address, quint16 port) {
    if (address == QHostAddress(QHostAddress::Any))
        return QStringLiteral("0.0.0.0:%1").arg(port);
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(address.toString()).arg(port);
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

namespace {

constexpr char Page[] = "<!DOCTYPE html>\n"
                        "<html><head><meta charset=\"utf-8\"><title>Velmora collector</title></head>\n"
                        "<body><h1>Velmora collector</h1>\n"
                        "<p><a href=\"/metrics\">Metrics</a></p></body></html>\n";

// The listening socket, made here so that a failure says which address and why.
struct Listener {
    int fd = -1;
    quint16 port = 0;
    QString error;
};

Listener openListener(const BindAddress &bind) {
    Listener listener;
    sockaddr_storage storage{};
    socklen_t length = 0;
    const bool everyFamily = bind.address == QHostAddress(QHostAddress::Any);
    int family = AF_INET6;
    if (everyFamily || bind.address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(bind.port);
        if (!everyFamily) {
            const Q_IPV6ADDR bytes = bind.address.toIPv6Address();
            std::memcpy(&v6->sin6_addr, bytes.c, sizeof bytes.c);
            v6->sin6_scope_id = bind.address.scopeId().toUInt();
        }
        length = sizeof(sockaddr_in6);
    } else {
        family = AF_INET;
        auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(bind.port);
        v4->sin_addr.s_addr = htonl(bind.address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    const auto fail = [&listener, &bind](int code) {
        listener.error =
            QStringLiteral("cannot serve metrics on %1: %2")
                .arg(hostAndPort(bind.address, bind.port), QString::fromLocal8Bit(std::strerror(code)));
        if (listener.fd >= 0)
            ::close(listener.fd);
        listener.fd = -1;
        return listener;
    };
    listener.fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener.fd < 0)
        return fail(errno);
    const int on = 1;
    const int off = 0;
    ::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // "0" means every address of both families.
    if (everyFamily)
        ::setsockopt(listener.fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    if (::bind(listener.fd, reinterpret_cast<const sockaddr *>(&storage), length) != 0 ||
        ::listen(listener.fd, SOMAXCONN) != 0)
        return fail(errno);
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    if (::getsockname(listener.fd, reinterpret_cast<sockaddr *>(&bound), &boundLength) != 0)
        return fail(errno);
    listener.port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                                                      : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
    return listener;
}

bool hasBody(MHD_Connection *connection) {
    const char *length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
    return (length && std::strcmp(length, "0") != 0) ||
           MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Transfer-Encoding");
}

} // namespace

/// libmicrohttpd on the thread's event loop: its epoll descriptor is watched for readiness and its
/// time-outs by a timer, so every callback runs on this thread between other events.
///
/// Beyond what the library enforces itself (idle time-out, memory per connection), each connection is
/// followed here: when the first byte of a request arrives (a notifier on its socket, only while it
/// waits for a request), when its headers are complete (the access handler) and when its answer has
/// gone (the completion callback). That gives the request's own deadline, and tells which connection
/// can give way to a newcomer.
class Endpoint::Server {
public:
    explicit Server(Endpoint &owner)
        : m_owner(owner) {
        m_clock.start();
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { run(); });
    }

    ~Server() { stop(); }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    QString start(const BindAddress &bind, quint16 &port) {
        stop();
        Listener listener = openListener(bind);
        if (listener.fd < 0)
            return listener.error;
        const Limits &limits = m_owner.m_limits;
        // The library refuses at accept beyond this; up to it, `started` decides who stays. The room
        // above the limit lets a burst of connections be taken in and sorted out (the ones given way
        // close a turn later) rather than refused before a scrape among them is seen.
        const unsigned headroom = DescriptorsBesideConnections - 2;
        // The read buffer holds the request line and headers: room for the limit and what follows
        // it, so that a request over the limit is still seen whole and answered 431.
        const size_t memory = static_cast<size_t>(limits.headerBytes) * 2 + 4096;
        m_daemon = MHD_start_daemon(
            MHD_USE_EPOLL, 0, nullptr, nullptr, &Server::answer, this, MHD_OPTION_LISTEN_SOCKET, listener.fd,
            MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(limits.connections) + headroom,
            MHD_OPTION_CONNECTION_TIMEOUT,
            static_cast<unsigned>(std::max<qint64>(1, limits.idleTime.count())),
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, memory, MHD_OPTION_NOTIFY_CONNECTION,
            &Server::notifyConnection, this, MHD_OPTION_NOTIFY_COMPLETED, &Server::completed, this,
            MHD_OPTION_URI_LOG_CALLBACK, &Server::uriLogged, this, MHD_OPTION_END);
        if (!m_daemon) {
            ::close(listener.fd);
            return QStringLiteral("cannot serve metrics on %1: the HTTP server did not start")
                .arg(hostAndPort(bind.address, listener.port));
        }
        const MHD_DaemonInfo *epoll = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_EPOLL_FD);
        m_events = std::make_unique<QSocketNotifier>(epoll->epoll_fd, QSocketNotifier::Read);
        QObject::connect(m_events.get(), &QSocketNotifier::activated, m_events.get(), [this] { run(); });
        port = listener.port;
        arm();
        return {};
    }

    int open() const {
        return static_cast<int>(std::count_if(m_clients.cbegin(), m_clients.cend(),
                                              [](const Client &client) { return !client.closing; }));
    }

private:
    struct Client {
        enum class State {
            Waiting,   ///< for a request: nothing of one has come
            Receiving, ///< a request's first byte has come, its headers are not complete
            Answering, ///< the request is complete, its answer not yet all sent
        };
        int fd = -1;
        State state = State::Waiting;
        qint64 waitingSince = 0; ///< since the connection opened or its last answer went
        qint64 requestSince = 0; ///< the first byte of the request under way
        bool closing = false;
        std::unique_ptr<QSocketNotifier> firstByte;
    };

    qint64 now() const { return m_clock.elapsed(); }

    Client *clientOf(MHD_Connection *connection) {
        const MHD_ConnectionInfo *info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<Client *>(info->socket_context) : nullptr;
    }

    void run() {
        if (!m_daemon)
            return;
        MHD_run(m_daemon);
        const qint64 at = now();
        const auto requestTime = m_owner.m_limits.requestTime.count();
        for (Client &client : m_clients) {
            if (!client.closing && client.state == Client::State::Receiving &&
                at - client.requestSince >= requestTime)
                drop(client);
        }
        arm();
    }

    // The timer fires at the library's next time-out or the earliest request deadline.
    void arm() {
        if (!m_daemon)
            return;
        qint64 wait = -1;
        MHD_UNSIGNED_LONG_LONG library = 0;
        if (MHD_get_timeout(m_daemon, &library) == MHD_YES)
            wait = static_cast<qint64>(std::min<MHD_UNSIGNED_LONG_LONG>(library, INT_MAX));
        const qint64 at = now();
        for (const Client &client : m_clients) {
            if (client.closing || client.state != Client::State::Receiving)
                continue;
            const qint64 left =
                std::max<qint64>(0, client.requestSince + m_owner.m_limits.requestTime.count() - at);
            wait = wait < 0 ? left : std::min(wait, left);
        }
        if (wait < 0)
            m_timer.stop();
        else
            m_timer.start(std::chrono::milliseconds(wait));
    }

    // Shuts the socket: the library sees the end of it and closes the connection at its next run.
    void drop(Client &client) {
        client.closing = true;
        client.firstByte.reset();
        if (client.fd >= 0)
            ::shutdown(client.fd, SHUT_RDWR);
    }

    void requestBegins(Client &client) {
        if (client.state != Client::State::Waiting)
            return;
        client.state = Client::State::Receiving;
        client.requestSince = now();
        if (client.firstByte)
            client.firstByte->setEnabled(false);
        arm();
    }

    void started(MHD_Connection *connection, void **context) {
        Client &client = m_clients.emplace_back();
        const MHD_ConnectionInfo *info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        client.fd = info ? info->connect_fd : -1;
        client.waitingSince = now();
        *context = &client;
        if (client.fd >= 0) {
            client.firstByte = std::make_unique<QSocketNotifier>(client.fd, QSocketNotifier::Read);
            QObject::connect(client.firstByte.get(), &QSocketNotifier::activated, client.firstByte.get(),
                             [this, &client] { requestBegins(client); });
        }
        if (open() <= m_owner.m_limits.connections)
            return;
        // Full: the connection that has waited longest without a whole request gives way; when every
        // other one is being answered, the newcomer is refused.
        Client *victim = &client;
        for (Client &other : m_clients) {
            if (&other == &client || other.closing || other.state == Client::State::Answering)
                continue;
            if (victim == &client || other.waitingSince < victim->waitingSince)
                victim = &other;
        }
        drop(*victim);
    }

    void closed(void *context) {
        m_clients.remove_if([context](const Client &client) { return &client == context; });
    }

    void stop() {
        m_timer.stop();
        m_events.reset();
        // The sockets close with the daemon: their notifiers go first.
        for (Client &client : m_clients)
            client.firstByte.reset();
        if (m_daemon)
            MHD_stop_daemon(m_daemon);
        m_daemon = nullptr;
        m_clients.clear();
    }

    // What the headers alone decide: a refusal, queued before any body is read. The library then
    // closes the connection after it rather than read on to find the next request.
    MHD_Result refuse(MHD_Connection *connection, const char *method, bool &refused) {
        refused = true;
        const MHD_ConnectionInfo *size =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
        if (size && size->header_size > static_cast<size_t>(m_owner.m_limits.headerBytes))
            return reply(connection, 431, "Request header fields too large\n", Close);
        if (std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0 && std::strcmp(method, MHD_HTTP_METHOD_GET) != 0)
            return reply(connection, 405, "Only GET and HEAD\n", Close | Allow);
        if (hasBody(connection))
            return reply(connection, 413, "No request body is taken\n", Close);
        refused = false;
        return MHD_YES;
    }

    MHD_Result respond(MHD_Connection *connection, const char *url) {
        if (std::strcmp(url, "/metrics") == 0) {
            ++m_owner.m_scrapes;
            return reply(connection, 200, m_owner.m_provider(), None, ContentType);
        }
        if (std::strcmp(url, "/") == 0)
            return reply(connection, 200, QByteArray(Page), None, "text/html; charset=utf-8");
        return reply(connection, 404, "Not found\n", None);
    }

    enum Extra { None = 0, Close = 1, Allow = 2 };

    static MHD_Result reply(MHD_Connection *connection, unsigned status, const QByteArray &body, int extra,
                            const char *type = "text/plain; charset=utf-8") {
        // The answer holds its own reference to the text: no copy, and freed when it has gone.
        auto *held = new QByteArray(body);
        MHD_Response *response = MHD_create_response_from_buffer_with_free_callback_cls(
            static_cast<size_t>(held->size()), const_cast<char *>(held->constData()),
            [](void *text) { delete static_cast<QByteArray *>(text); }, held);
        if (!response) {
            delete held;
            return MHD_NO;
        }
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
        if (extra & Allow)
            MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
        if (extra & Close)
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result queued = MHD_queue_response(connection, status, response);
        MHD_destroy_response(response);
        return queued;
    }

    // Called once the headers are complete, and again once the whole request is: the answer is
    // queued only then, or the library would close the connection after it.
    static MHD_Result answer(void *self, MHD_Connection *connection, const char *url, const char *method,
                             const char *, const char *, size_t *uploadSize, void **request) {
        auto &server = *static_cast<Server *>(self);
        if (!*request) {
            *request = self;
            if (Client *client = server.clientOf(connection)) {
                client->state = Client::State::Answering;
                if (client->firstByte)
                    client->firstByte->setEnabled(false);
            }
            bool refused = false;
            const MHD_Result result = server.refuse(connection, method, refused);
            return refused ? result : MHD_YES;
        }
        if (*uploadSize != 0) {
            // Never reached: a request with a body is refused before it is read.
            *uploadSize = 0;
            return MHD_YES;
        }
        return server.respond(connection, url);
    }

    static void notifyConnection(void *self, MHD_Connection *connection, void **context,
                                 MHD_ConnectionNotificationCode code) {
        auto &server = *static_cast<Server *>(self);
        if (code == MHD_CONNECTION_NOTIFY_STARTED)
            server.started(connection, context);
        else
            server.closed(*context);
    }

    static void completed(void *self, MHD_Connection *connection, void **, MHD_RequestTerminationCode) {
        auto &server = *static_cast<Server *>(self);
        Client *client = server.clientOf(connection);
        if (!client || client->closing)
            return;
        client->state = Client::State::Waiting;
        client->waitingSince = server.now();
        if (client->firstByte)
            client->firstByte->setEnabled(true);
    }

    // The request line has come: a request begins, if its first byte was not seen (it may have
    // come with the one before).
    static void *uriLogged(void *self, const char *, MHD_Connection *connection) {
        auto &server = *static_cast<Server *>(self);
        if (Client *client = server.clientOf(connection))
            server.requestBegins(*client);
        return nullptr;
    }

    Endpoint &m_owner;
    MHD_Daemon *m_daemon = nullptr;
    std::unique_ptr<QSocketNotifier> m_events;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::list<Client> m_clients;
};

Endpoint::Endpoint(Provider provider, QObject *parent)
    : Endpoint(std::move(provider), Limits{}, parent) {}

Endpoint::Endpoint(Provider provider, Limits limits, QObject *parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_limits(limits)
    , m_server(std::make_unique<Server>(*this)) {}

Endpoint::~Endpoint() = default;

std::optional<quint16> Endpoint::listen(const BindAddress &bind) {
    m_error = Net::refusal(bind.address);
    if (!m_error.isEmpty())
        return std::nullopt;
    quint16 port = 0;
    m_error = m_server->start(bind, port);
    if (!m_error.isEmpty())
        return std::nullopt;
    return port;
}

int Endpoint::connections() const {
    return m_server->open();
}

} // namespace Metrics
