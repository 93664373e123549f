#include "endpoint.h"

#include <QHttpServer>
#include <QHttpServerResponse>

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

Endpoint::Endpoint(Provider provider, QObject *parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_server(std::make_unique<QHttpServer>()) {
    m_server->route(QStringLiteral("/metrics"), QHttpServerRequest::Method::Get, [this] {
        ++m_scrapes;
        return QHttpServerResponse(QByteArray(ContentType), m_provider());
    });
    m_server->afterRequest([](QHttpServerResponse &&response) {
        response.setHeader("Cache-Control", "no-store");
        return std::move(response);
    });
}

Endpoint::~Endpoint() = default;

std::optional<quint16> Endpoint::listen(const BindAddress &bind) {
    m_error = Net::refusal(bind.address);
    if (!m_error.isEmpty())
        return std::nullopt;
    const quint16 port = m_server->listen(bind.address, bind.port);
    if (port == 0) {
        m_error = QStringLiteral("cannot serve metrics on %1 port %2").arg(bind.address.toString()).arg(bind.port);
        return std::nullopt;
    }
    return port;
}

} // namespace Metrics
