#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "monitor/httpfetcher.h"

namespace App {

/// The web addresses the program uses. Built-in values; the settings file may override each, so
/// tests and demos point them at loopback.
struct WebAddresses {
    QString UpdateHost = QStringLiteral("velmora.example.net"); ///< publishes the version file
    QString ProbeHost = QStringLiteral("www.example.com");      ///< fetched by reconnect attempts
    QString WebSiteAddress = QStringLiteral("http://velmora.example.net/");
    QString ContactMailAddress = QStringLiteral("velmora@example.net");
    QString RouterMakerSiteAddress = QStringLiteral("http://www.dlink.com/");
};

/// Where the published version file lives on `UpdateHost`.
inline const QString VersionFilePath = QStringLiteral("/~marlo/velmora/version.txt");

/// A dotted version as four numbers "major.minor.release.build" without leading zeros; missing
/// parts are 0 and a part that is not a number is 0.
QString VersionText(QStringView dotted);
/// The program's own version, as the build sets it (project VERSION in the top CMakeLists.txt);
/// "0.0.0.0" when the build set none.
QString FileVersionText();
/// The about box's `Version_Label`: "Version: " + `FileVersionText`.
QString AboutVersionLabel();

/// The three lines of a published version file.
struct PublishedVersion {
    QString version; ///< line 1
    QString date;    ///< line 2
    QString note;    ///< line 3, empty when absent
};
/// Splits a version file's body: each line runs to the first CR or LF, after which any run of CR
/// and LF is skipped; lines the body lacks are empty; further lines are ignored.
PublishedVersion ParsePublishedVersion(QByteArrayView body);

/// What `FetchPublishedVersion` gave: the three texts, or the HTTP client's error text.
struct FetchResult {
    bool ok = false;
    PublishedVersion published;
    QString error;
};
/// One HTTP GET of the version file from `updateHost` ("host" or "host:port").
QCoro::Task<FetchResult> FetchPublishedVersion(Monitor::HttpFetcher &http, QString updateHost);

/// Compares two versions part by part as numbers (1.2.0.10 is newer than 1.2.0.9); a missing part
/// counts as 0, and a part that is not a number compares as text. Negative, 0 or positive as in
/// `a` before, equal to or after `b`.
int CompareVersions(QStringView a, QStringView b);

/// The update check's message for the program's version `own` against the published one.
QStringList UpdateMessage(const QString &own, const PublishedVersion &published,
                          const QString &webSiteAddress);

/// What "Check web for update..." shows: the message (its lines in a plain message box captioned
/// "Velmora Utility"), or the client's error text in an error box.
struct UpdateCheckResult {
    bool ok = false;
    QStringList lines;
    QString error;
    /// The message's lines joined by line breaks, for a message box.
    QString text() const { return lines.join(QLatin1Char('\n')); }
};
/// `CheckforupdateVersion1Click`: fetches the published version and builds the message.
QCoro::Task<UpdateCheckResult> CheckforupdateVersion1Click(Monitor::HttpFetcher &http, WebAddresses addresses,
                                                           QString own = FileVersionText());

} // namespace App
