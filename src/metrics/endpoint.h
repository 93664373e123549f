#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Metrics {

/// Where the metrics are served.
struct BindAddress {
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = 0;
};

/// What a --metrics value asks for.
struct BindParse {
    std::optional<BindAddress> bind;
    QString error; ///< why the text is no address, when `bind` is empty
};

/// Reads "PORT", "ADDRESS:PORT" or "[IPv6]:PORT". A port alone binds 127.0.0.1; an address must be a
/// numeric one, "localhost", or "0" for every address of the machine, so nothing is looked up. Port 0
/// takes any free port.
BindParse parseBindAddress(const QString &text);
/// Whether `address` is one that listens on every address of the machine (0, 0.0.0.0 or ::).
bool isEveryAddress(const QHostAddress &address);
/// "127.0.0.1:9469", "[::1]:9469", "0.0.0.0:9469" for every address: the host and port of a URL.
QString hostAndPort(const QHostAddress &address, quint16 port);

/// What the server grants one connection, and how many it holds at once.
struct Limits {
    /// Connections held at once. A newcomer beyond them takes the place of the connection that has
    /// waited longest without asking anything; when every one is being answered it is refused at once.
    int connections = 16;
    /// From the first byte of a request to the end of its headers.
    std::chrono::milliseconds requestTime{10000};
    /// Without a byte moving either way: an idle connection, or an answer the client does not take.
    std::chrono::seconds idleTime{30};
    /// The request line and headers together.
    qsizetype headerBytes = qsizetype(16) * 1024;
};

/// Descriptors the endpoint may hold beside its connections: the listening and epoll ones, and
/// connections over the limit between their accept and their refusal or eviction.
inline constexpr int DescriptorsBesideConnections = 2 + 32;

/// The collector's HTTP server: GET or HEAD of /metrics, answered with the text the provider writes
/// at that moment, and of / (a page that links it). It runs on the thread's event loop, and
/// holds each client to `Limits`: no body is taken (405 for other methods, 413 for a body, 431 for
/// headers over the limit, each closing the connection), `Connection: close` and HTTP/1.0 close
/// after the answer.
class Endpoint final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Endpoint)

public:
    using Provider = std::function<QByteArray()>;
    explicit Endpoint(Provider provider, QObject *parent = nullptr);
    Endpoint(Provider provider, Limits limits, QObject *parent = nullptr);
    ~Endpoint() override;

    /// Starts listening; the port taken (the one asked, or a free one for 0), or nothing when the
    /// address is refused or cannot be bound (`error()` says why).
    std::optional<quint16> listen(const BindAddress &bind);
    /// Scrapes of /metrics answered so far.
    quint64 scrapes() const { return m_scrapes; }
    /// Why the last `listen` failed.
    QString error() const { return m_error; }
    /// Connections open now.
    int connections() const;
    const Limits &limits() const { return m_limits; }

private:
    class Server;
    friend class Server;

    Provider m_provider;
    Limits m_limits;
    std::unique_ptr<Server> m_server;
    quint64 m_scrapes = 0;
    QString m_error;
};

} // namespace Metrics
