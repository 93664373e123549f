/*
 * Decides whether an address, host name or URL may be used, answering with an empty string for yes
 * and a logged reason for no. The URL form passes its host to the name form, which passes literal
 * addresses on to the address form, so a literal is judged by the same loopback test whichever way
 * it comes in. With the guard off, nothing is examined.
 */
#include "guard.h"

#include <QLoggingCategory>

namespace Net {

namespace {

// Each refusal, for whoever watches a guarded run (QT_LOGGING_RULES="velmora.net.guard.info=true").
Q_LOGGING_CATEGORY(lcGuard, "velmora.net.guard", QtWarningMsg)

QString refusedText(const QString &what) {
    QString text = QStringLiteral("%1 is outside loopback: refused before sending anything (%2=1)")
                       .arg(what, QLatin1String(LoopbackOnlyVariable));
    qCInfo(lcGuard).noquote() << text;
    return text;
}

bool isLoopback(const QHostAddress &address) {
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return (v4 >> 24) == 127;
    return address.isLoopback();
}

} // namespace

bool loopbackOnly() {
    return qEnvironmentVariable(LoopbackOnlyVariable) == QLatin1String("1");
}

QString refusal(const QHostAddress &address) {
    if (!loopbackOnly() || isLoopback(address))
        return {};
    return refusedText(address.isNull() ? QStringLiteral("An empty address") : address.toString());
}

QString refusal(const QString &host) {
    if (!loopbackOnly())
        return {};
    QString name = host.trimmed();
    // A bracketed IPv6 literal must lose its brackets to parse as an address: "[::1]" becomes
    // "::1".
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    if (QHostAddress literal; literal.setAddress(name))
        return refusal(literal);
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("localhost."), Qt::CaseInsensitive) == 0)
        return {};
    return refusedText(name.isEmpty() ? QStringLiteral("An empty host name")
                                      : QStringLiteral("The name \"%1\"").arg(name));
}

QString refusal(const QUrl &url) {
    return refusal(url.host());
}

} // namespace Net
