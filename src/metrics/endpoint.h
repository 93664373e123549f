#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QHttpServer;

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
/// numeric one or "localhost", so nothing is looked up. Port 0 takes any free port.
BindParse parseBindAddress(const QString &text);

/// GET /metrics over HTTP/1.1, answered with the text the provider writes at that moment.
class Endpoint final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Endpoint)

public:
    using Provider = std::function<QByteArray()>;
    explicit Endpoint(Provider provider, QObject *parent = nullptr);
    ~Endpoint() override;

    /// Starts listening; the port taken (the one asked, or a free one for 0), or nothing when the
    /// address cannot be bound.
    std::optional<quint16> listen(const BindAddress &bind);
    /// Scrapes answered so far.
    quint64 scrapes() const { return m_scrapes; }
    /// Why the last `listen` failed.
    QString error() const { return m_error; }

private:
    Provider m_provider;
    std::unique_ptr<QHttpServer> m_server;
    quint64 m_scrapes = 0;
    QString m_error;
};

} // namespace Metrics
