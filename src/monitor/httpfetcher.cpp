/*
 * Validates web server settings and performs GETs whose bodies are bounded while they arrive.
 * `HttpEndpoint::fromText()` parses a setting, and `url()` puts the host through it again, so an
 * endpoint filled in by hand is checked too. `Get()` turns down unusable or refused URLs before
 * sending anything, then attaches two handlers to the reply that may abort it. They share a `Stop`
 * value with the coroutine, which uses it after the wait to tell its own abort from a network
 * failure.
 */
#include "httpfetcher.h"

#include <QHostAddress>
#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

#include <qcoro/qcoronetworkreply.h>

#include "net/guard.h"

namespace Monitor {

namespace {

// Each label must begin and end with a letter or digit, and one final dot is allowed:
// "my-host.lan." passes, while "-a", "a..b" and an empty text fail. IPv4 addresses fit the same
// pattern.
bool plainHostName(const QString &host) {
    // Letters, digits, hyphens and dots only: nothing that could start a path, query, user part or port.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?"
                                                        "(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*\\.?$"));
    return host.size() <= 253 && name.match(host).hasMatch();
}

bool redirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

QString BodyTooLargeText(qint64 maxBody) {
    return QStringLiteral("The server's answer is larger than %1")
        .arg(QLocale::c().formattedDataSize(maxBody, 0, QLocale::DataSizeIecFormat));
}

// "[::1]:8080" gives host "::1", stored without brackets, and port 8080. A bare "::1" is cut at
// its first colon, which leaves an empty host and so no endpoint.
std::optional<HttpEndpoint> HttpEndpoint::fromText(const QString &text) {
    const QString t = text.trimmed();
    QString host = t;
    QString portText;
    if (t.startsWith(QLatin1Char('['))) {
        const auto close = t.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        host = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            portText = rest.mid(1);
        }
        QHostAddress address;
        if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else {
        const auto colon = t.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            host = t.left(colon);
            portText = t.mid(colon + 1);
        }
        if (!plainHostName(host))
            return std::nullopt;
    }
    HttpEndpoint endpoint{host, 80};
    // Null means no colon was given and port 80 stays; "host:" leaves an empty but non-null text,
    // which fails as a number. Reading into a `uint` lets 70000 be rejected instead of wrapping to
    // 4464.
    if (!portText.isNull()) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            return std::nullopt;
        endpoint.port = static_cast<quint16>(port);
    }
    return endpoint;
}

QUrl HttpEndpoint::url(const QString &path) const {
    // A colon in the stored host can only belong to an IPv6 address, so the brackets that
    // `fromText()` expects are put back for the check.
    if (!fromText(host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host))
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    if (port != 80)
        url.setPort(port);
    url.setPath(path);
    return url;
}

QCoro::Task<HttpResult> NetworkHttpFetcher::Get(QUrl url, HttpOptions options) {
    HttpResult result;
    if (!url.isValid() || url.host().isEmpty()) {
        result.error = QStringLiteral("Invalid web address");
        co_return result;
    }
    if (QString refused = Net::refusal(url); !refused.isEmpty()) {
        result.error = refused;
        co_return result;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         options.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                 : QNetworkRequest::ManualRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    // Qt counts this as time without any bytes moving, not as a limit on the whole transfer.
    request.setTransferTimeout(static_cast<int>(options.timeout.count()));
    QPointer<QNetworkReply> reply = m_manager.get(request);
    // The network thread stops reading from the socket once this much waits here, so a huge body
    // never piles up in memory before the checks below see it (0 would mean no bound).
    reply->setReadBufferSize(std::max<qint64>(options.maxBody, 0) + 1);

    // Checked while the answer arrives, not once it is complete: an endless or huge body must not
    // end up in memory first. Shared with the handlers, which may run after this frame is gone.
    enum class Stop { No, HeadersIn, TooLarge };
    const auto stop = std::make_shared<Stop>(Stop::No);
    const qint64 maxBody = std::max<qint64>(options.maxBody, 0);
    const bool followRedirects = options.followRedirects;
    QNetworkReply *watched = reply.data();
    QObject::connect(
        watched, &QNetworkReply::metaDataChanged, watched, [watched, stop, maxBody, followRedirects] {
            const int status = watched->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Without the redirect test, a GET with `maxBody` 0 would stop at a 302 and report it
            // as a failure instead of reaching the page behind it.
            if (*stop != Stop::No || (followRedirects && redirectStatus(status)))
                return; // a redirect Qt follows: the headers that count are the next answer's
            bool known = false;
            const qint64 length = watched->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (maxBody == 0) {
                *stop = Stop::HeadersIn;
                // `stop` is set before the abort because `abort()` itself makes the reply emit
                // signals, and the handlers must then find the decision already made.
                watched->abort();
            } else if (known && length > maxBody) {
                *stop = Stop::TooLarge;
                watched->abort();
            }
        });
    // Catches bodies whose length was not announced. The read buffer holds one byte more than
    // `maxBody`, which is what lets this comparison come true: with a limit of 65536, the 65537th
    // waiting byte triggers the abort.
    QObject::connect(watched, &QNetworkReply::readyRead, watched, [watched, stop, maxBody] {
        if (*stop == Stop::No && watched->bytesAvailable() > maxBody) {
            *stop = maxBody == 0 ? Stop::HeadersIn : Stop::TooLarge;
            watched->abort();
        }
    });
    co_await qCoro(watched).waitForFinished();
    // The reply belongs to the network manager, so it is gone if the fetcher was destroyed during
    // the wait.
    if (!reply) {
        result.error = QStringLiteral("The request was cancelled");
        co_return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The order matters: an abort made by the handlers also leaves an error on the reply.
    // `TooLarge` therefore gets its own text first, and `HeadersIn` skips the error test and is
    // judged by status alone, so a 404 still fails when no body is wanted.
    if (*stop == Stop::TooLarge) {
        result.error = BodyTooLargeText(maxBody);
    } else if (*stop == Stop::No && reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
    } else if (result.status < 200 || result.status > 299) {
        result.error = QStringLiteral("The server replied: %1 %2")
                           .arg(result.status)
                           .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    } else {
        result.ok = true;
        if (*stop == Stop::No)
            result.body = reply->readAll();
    }
    // Deferred, since the coroutine may have been resumed from within one of the reply's own
    // signals.
    reply->deleteLater();
    co_return result;
}

} // namespace Monitor
