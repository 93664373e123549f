/*
 * Fetches the published version file, splits it into version, date and note, and words a message
 * by comparing that version with the program's own. Control runs from
 * `CheckforupdateVersion1Click` through `FetchPublishedVersion` to `UpdateMessage`; a failed fetch
 * ends the chain early with its error text. Version parts stay strings throughout, so their length
 * is not bound by an integer type.
 */
#include "updatecheck.h"

#include <algorithm>

namespace App {

namespace {

// An empty part does not count as a number, and only ASCII 0 to 9 pass, so signs, blanks and other
// scripts' digits are refused.
bool digitsOnly(QStringView part) {
    if (part.isEmpty())
        return false;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Keeps the last digit, so "007" becomes "7" and "000" becomes "0", never empty. The result is a
// view into the caller's text.
QStringView withoutLeadingZeros(QStringView digits) {
    while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        digits = digits.sliced(1);
    return digits;
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

} // namespace

QString VersionText(QStringView dotted) {
    const auto parts = dotted.split(QLatin1Char('.'));
    QStringList out;
    for (qsizetype i = 0; i < 4; ++i) {
        const QStringView part = i < parts.size() ? parts[i].trimmed() : QStringView();
        out.append(digitsOnly(part) ? withoutLeadingZeros(part).toString() : QStringLiteral("0"));
    }
    return out.join(QLatin1Char('.'));
}

QString FileVersionText() {
#ifdef VELMORA_VERSION
    return VersionText(QStringLiteral(VELMORA_VERSION));
#else
    return QStringLiteral("0.0.0.0");
#endif
}

QString AboutVersionLabel() {
    return QStringLiteral("Version: ") + FileVersionText();
}

PublishedVersion ParsePublishedVersion(QByteArrayView body) {
    const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    QString lines[3];
    qsizetype pos = 0;
    for (auto &line : lines) {
        const qsizetype start = pos;
        while (pos < body.size() && !isBreak(body[pos]))
            ++pos;
        line = QString::fromUtf8(body.sliced(start, pos - start));
        // Swallowing the whole run makes CR LF one break and passes over blank lines:
        // "1.2\r\n\r\nMay" gives version "1.2" and date "May".
        while (pos < body.size() && isBreak(body[pos]))
            ++pos;
    }
    return {lines[0], lines[1], lines[2]};
}

// `http` is held by reference and must outlive the awaited request; `updateHost` is copied into
// the coroutine. Text that does not parse as an endpoint ends here without a request.
QCoro::Task<FetchResult> FetchPublishedVersion(Monitor::HttpFetcher &http, QString updateHost) {
    FetchResult result;
    const auto endpoint = Monitor::HttpEndpoint::fromText(updateHost);
    if (!endpoint) {
        result.error =
            QStringLiteral("The update host \"%1\" is not a host name or address.").arg(updateHost);
        co_return result;
    }
    const auto answer = co_await http.Get(endpoint->url(VersionFilePath), Monitor::HttpOptions{});
    if (!answer.ok) {
        result.error = answer.error;
        co_return result;
    }
    result.ok = true;
    result.published = ParsePublishedVersion(answer.body);
    co_return result;
}

int CompareVersions(QStringView a, QStringView b) {
    const auto left = a.split(QLatin1Char('.'));
    const auto right = b.split(QLatin1Char('.'));
    const auto count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView l = i < left.size() ? left[i] : QStringView(u"0");
        const QStringView r = i < right.size() ? right[i] : QStringView(u"0");
        int order = 0;
        if (digitsOnly(l) && digitsOnly(r)) {
            const auto ln = withoutLeadingZeros(l);
            const auto rn = withoutLeadingZeros(r);
            // Without leading zeros the longer number is the larger, and equal lengths order
            // correctly as text. So "10" beats "9" by two digits to one, with no conversion that
            // could overflow.
            order = ln.size() != rn.size() ? (ln.size() < rn.size() ? -1 : 1) : sign(ln.compare(rn));
        } else {
            // One part that is not a number is enough to compare both as text: "2b" against "2"
            // gives 1.
            order = sign(l.compare(r));
        }
        if (order != 0)
            return order;
    }
    return 0;
}

QStringList UpdateMessage(const QString &own, const PublishedVersion &published,
                          const QString &webSiteAddress) {
    const int order = CompareVersions(own, published.version);
    if (order < 0) {
        return {QStringLiteral("You are using version ") + own + QLatin1Char('.'),
                QString(),
                QStringLiteral("A new version (") + published.version + QStringLiteral(") is available!"),
                QStringLiteral("It was released on ") + published.date + QLatin1Char('.'),
                QString(),
                QStringLiteral("Visit ") + webSiteAddress + QStringLiteral(" soon!")};
    }
    if (order > 0) {
        return {QStringLiteral("You are already using a later version (") + own + QLatin1Char(')'),
                QStringLiteral("than the version (") + published.version +
                    QStringLiteral(") which is publicly"),
                QStringLiteral("available!")};
    }
    QStringList lines{QStringLiteral("You are already using the latest version (") + published.version +
                          QLatin1Char(')'),
                      QStringLiteral("which was released on ") + published.date + QLatin1Char('.')};
    // A note under five characters counts as none, so "soon" adds no line while "in May" does.
    if (published.note.size() >= 5)
        lines << QString() << QStringLiteral("A new version is expected ") + published.note;
    return lines;
}

QCoro::Task<UpdateCheckResult> CheckforupdateVersion1Click(Monitor::HttpFetcher &http, WebAddresses addresses,
                                                           QString own) {
    UpdateCheckResult result;
    // `own` plays no part in the fetch; it is first used when the message is built.
    const auto fetched = co_await FetchPublishedVersion(http, addresses.UpdateHost);
    if (!fetched.ok) {
        result.error = fetched.error;
        co_return result;
    }
    result.ok = true;
    result.lines = UpdateMessage(own, fetched.published, addresses.WebSiteAddress);
    co_return result;
}

} // namespace App
