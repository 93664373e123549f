#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace Monitor {

/// A web server named by a setting: a host name or address, and a port (80 unless the setting
/// says "host:port"), so tests and demos can point it at a server on loopback.
struct HttpEndpoint {
    QString host;
    quint16 port = 80;

    /// Reads "host" or "host:port" (an IPv6 address in brackets); nothing when the text is not a
    /// plain host name or address, so a setting cannot smuggle a path, user or scheme into the URL.
    static std::optional<HttpEndpoint> fromText(const QString &text);
    /// "http://host:port" + path; an invalid URL when the host is not usable.
    QUrl url(const QString &path) const;
};

/// The most body a GET reads unless told otherwise: far more than a version file needs.
inline constexpr qint64 DefaultMaxBody = qint64(64) * 1024;

/// How one GET behaves.
struct HttpOptions {
    bool followRedirects = false;
    std::chrono::milliseconds timeout{30000};
    /// A longer body (or a Content-Length that announces one) fails the GET as soon as it shows.
    /// 0: no body is wanted; the GET ends once the final answer's headers are in.
    qint64 maxBody = DefaultMaxBody;
};

/// What one GET gave. Any status outside 200 to 299 (a redirect not followed included) is a failure.
struct HttpResult {
    bool ok = false;
    int status = 0;  ///< the HTTP status of the last answer, 0 when none arrived
    QByteArray body; ///< the body of a successful answer (empty when none was wanted)
    QString error;   ///< the client's error text on failure
};

/// The error text of a GET whose answer is longer than `maxBody`.
QString BodyTooLargeText(qint64 maxBody);

/// One HTTP GET at a time per call; the window's implementation and the tests' share this.
class HttpFetcher {
public:
    virtual ~HttpFetcher() = default;
    /// GETs `url`; never throws, failures come back in the result.
    virtual QCoro::Task<HttpResult> Get(QUrl url, HttpOptions options) = 0;
};

/// The fetcher over Qt Network.
class NetworkHttpFetcher final : public HttpFetcher {
public:
    QCoro::Task<HttpResult> Get(QUrl url, HttpOptions options) override;

private:
    QNetworkAccessManager m_manager;
};

} // namespace Monitor
