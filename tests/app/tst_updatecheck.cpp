#include <QTest>

#include <qcoro/qcorotask.h>

#include "app/updatecheck.h"
#include "support/freeport.h"
#include "support/httpserverpeer.h"

using namespace App;
using TestSupport::HttpServerPeer;

namespace {
const QString Site = QStringLiteral("http://velmora.test/");

// Sends the check to a server on this computer. Site only has to reappear in the "Visit ..." line,
// so the "newer published" row and this constant must change together.
WebAddresses at(quint16 port) {
    WebAddresses addresses;
    addresses.UpdateHost = QStringLiteral("127.0.0.1:%1").arg(port);
    addresses.WebSiteAddress = Site;
    return addresses;
}
} // namespace

// Qt Test runs a slot ending in _data first and then calls the slot without that ending once for
// each row, so the two names must stay paired.
class TestUpdateCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ownVersionFromTheBuild();
    void versionText_data();
    void versionText();
    void compareVersions_data();
    void compareVersions();
    void parseLines_data();
    void parseLines();
    void fourMessages_data();
    void fourMessages();
    void errorsReachTheCaller();
    void oversizedVersionFileFails();
    void endpointText_data();
    void endpointText();
};

void TestUpdateCheck::ownVersionFromTheBuild() {
    const QString own = FileVersionText();
    QCOMPARE(own.split(QLatin1Char('.')).size(), 4);
    QVERIFY(own != QStringLiteral("0.0.0.0"));
    // The one place the version is set: project(Velmora VERSION ...) in the top CMakeLists.txt.
    QFile top(qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/CMakeLists.txt"));
    // The comparison with the build script runs only if the file can be opened. With the variable
    // unset the path is /CMakeLists.txt, and normally only the other checks remain.
    if (top.open(QIODevice::ReadOnly)) {
        const auto text = QString::fromUtf8(top.readAll());
        // The search starts at "project(" because an earlier cmake_minimum_required(VERSION ...)
        // holds the same word. Skipping the 8 characters of "VERSION " and cutting at the next
        // blank turns "VERSION 0.1.0 LANGUAGES" into 0.1.0, which VersionText pads to 0.1.0.0.
        const auto start = text.indexOf(QStringLiteral("VERSION "), text.indexOf(QStringLiteral("project(")));
        const auto version = text.mid(start + 8).section(QLatin1Char(' '), 0, 0);
        QCOMPARE(own, VersionText(version));
    }
    QCOMPARE(AboutVersionLabel(), QStringLiteral("Version: ") + own);
}

void TestUpdateCheck::versionText_data() {
    QTest::addColumn<QString>("dotted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("three parts") << "0.1.0"
                                 << "0.1.0.0";
    QTest::newRow("four parts") << "1.2.0.3"
                                << "1.2.0.3";
    QTest::newRow("leading zeros") << "01.002.0.09"
                                   << "1.2.0.9";
    QTest::newRow("empty") << ""
                           << "0.0.0.0";
}

void TestUpdateCheck::versionText() {
    QFETCH(QString, dotted);
    QFETCH(QString, expected);
    QCOMPARE(VersionText(dotted), expected);
}

void TestUpdateCheck::compareVersions_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("build newer") << "1.2.0.3"
                                 << "1.2.0.4" << -1;
    // Parts compare as numbers: as text, "10" would sort before "9".
    QTest::newRow("10 after 9") << "1.2.0.10"
                                << "1.2.0.9" << 1;
    QTest::newRow("minor 10 after 9") << "1.10.0.0"
                                      << "1.9.0.0" << 1;
    QTest::newRow("equal") << "1.2.0.3"
                           << "1.2.0.3" << 0;
    QTest::newRow("leading zero") << "1.02.0.3"
                                  << "1.2.0.3" << 0;
    QTest::newRow("missing parts are 0") << "1.2"
                                         << "1.2.0.0" << 0;
    // Both last parts exceed the largest unsigned 64-bit number, 18446744073709551615, so a
    // conversion to a built-in integer would fail or make them equal. Plain text order would be
    // wrong too, since "9" sorts after "1".
    QTest::newRow("huge part") << "1.2.0.99999999999999999999"
                               << "1.2.0.100000000000000000000" << -1;
    // An empty version ranks below a real one. The "empty file" row of fourMessages relies on
    // this.
    QTest::newRow("empty published") << "0.1.0.0"
                                     << "" << 1;
    // A part that is not a number ranks above the number 3 here, so "beta" counts as the later
    // version.
    QTest::newRow("text part") << "1.2.0.3"
                               << "1.2.0.beta" << -1;
}

void TestUpdateCheck::compareVersions() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(CompareVersions(a, b), order);
    // Swapping the arguments must flip the sign, which tests the opposite order of every row
    // without a second table; 0 stays 0.
    QCOMPARE(CompareVersions(b, a), -order);
}

void TestUpdateCheck::parseLines_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("note");
    QTest::newRow("CR LF") << QByteArray("1.2.0.4\r\n12 May 2025\r\nin the autumn\r\n") << "1.2.0.4"
                           << "12 May 2025"
                           << "in the autumn";
    QTest::newRow("LF") << QByteArray("1.2.0.4\n12 May 2025\nin the autumn") << "1.2.0.4"
                        << "12 May 2025"
                        << "in the autumn";
    QTest::newRow("CR") << QByteArray("1.2.0.4\r12 May 2025\rin the autumn") << "1.2.0.4"
                        << "12 May 2025"
                        << "in the autumn";
    // Empty lines after the version are skipped, whichever line ends they are made of, so date and
    // note still land in their own fields.
    QTest::newRow("blank lines between")
        << QByteArray("1.2.0.4\r\n\r\n\n12 May 2025\n\n\r\nin the autumn\n") << "1.2.0.4"
        << "12 May 2025"
        << "in the autumn";
    QTest::newRow("no note") << QByteArray("1.2.0.4\n12 May 2025\n") << "1.2.0.4"
                             << "12 May 2025"
                             << "";
    QTest::newRow("version only") << QByteArray("1.2.0.4") << "1.2.0.4"
                                  << ""
                                  << "";
    QTest::newRow("further lines ignored") << QByteArray("1\n2\n3\n4\n") << "1"
                                           << "2"
                                           << "3";
    QTest::newRow("empty") << QByteArray() << ""
                           << ""
                           << "";
    // The first line is taken as the version even when it is blank. The version text then slides
    // into the date and the date into the note.
    QTest::newRow("leading blank line") << QByteArray("\n1.2.0.4\n12 May") << ""
                                        << "1.2.0.4"
                                        << "12 May";
}

void TestUpdateCheck::parseLines() {
    QFETCH(QByteArray, body);
    const auto published = ParsePublishedVersion(body);
    // QTEST compares with the named column of the current row, which is why only the body is
    // fetched above.
    QTEST(published.version, "version");
    QTEST(published.date, "date");
    QTEST(published.note, "note");
}

void TestUpdateCheck::fourMessages_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("newer published") << QByteArray("1.2.0.4\r\n12 May 2025\r\n")
                                     << QStringList{QStringLiteral("You are using version 1.2.0.3."),
                                                    QString(),
                                                    QStringLiteral("A new version (1.2.0.4) is available!"),
                                                    QStringLiteral("It was released on 12 May 2025."),
                                                    QString(),
                                                    QStringLiteral("Visit http://velmora.test/ soon!")};
    QTest::newRow("own later") << QByteArray("1.2.0.2\n1 May 2025\n")
                               << QStringList{
                                      QStringLiteral("You are already using a later version (1.2.0.3)"),
                                      QStringLiteral("than the version (1.2.0.2) which is publicly"),
                                      QStringLiteral("available!")};
    // A note of four characters, "soon", adds nothing to the message, while the seven of "in June"
    // in the next row add a blank line and the expectation.
    QTest::newRow("equal, short note")
        << QByteArray("1.2.0.3\n2 May 2025\nsoon\n")
        << QStringList{QStringLiteral("You are already using the latest version (1.2.0.3)"),
                       QStringLiteral("which was released on 2 May 2025.")};
    QTest::newRow("equal, note") << QByteArray("1.2.0.3\n2 May 2025\nin June\n")
                                 << QStringList{
                                        QStringLiteral("You are already using the latest version (1.2.0.3)"),
                                        QStringLiteral("which was released on 2 May 2025."), QString(),
                                        QStringLiteral("A new version is expected in June")};
    QTest::newRow("empty file") << QByteArray()
                                << QStringList{
                                       QStringLiteral("You are already using a later version (1.2.0.3)"),
                                       QStringLiteral("than the version () which is publicly"),
                                       QStringLiteral("available!")};
}

void TestUpdateCheck::fourMessages() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, lines);
    HttpServerPeer server;
    QVERIFY(server.addFile(VersionFilePath, file));
    QVERIFY2(server.start(), qPrintable(server.error()));
    Monitor::NetworkHttpFetcher http;
    const auto result =
        QCoro::waitFor(CheckforupdateVersion1Click(http, at(server.port()), QStringLiteral("1.2.0.3")));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.lines, lines);
    QCOMPARE(result.text(), lines.join(QLatin1Char('\n')));
    // One check makes one GET. The count is polled for up to ten seconds, so a server that records
    // the request a little after answering does not fail the test.
    QTRY_COMPARE_WITH_TIMEOUT(server.gets(VersionFilePath), 1, 10000);
}

// Three failures at different stages, through the same fetcher: no connection, an HTTP error, and
// a host text refused up front. Each must come back as ok == false with a text for the user.
void TestUpdateCheck::errorsReachTheCaller() {
    Monitor::NetworkHttpFetcher http;
    // Nothing listens: connection refused.
    auto result = QCoro::waitFor(CheckforupdateVersion1Click(http, at(TestSupport::freeTcpPort())));
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(result.lines.isEmpty());

    // The server has no version file: an HTTP error, not a message about versions.
    HttpServerPeer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    result = QCoro::waitFor(CheckforupdateVersion1Click(http, at(server.port())));
    QVERIFY(!result.ok);
    // Either the status number or the phrase will do, which keeps the test from depending on one
    // exact wording.
    QVERIFY2(result.error.contains(QStringLiteral("404")) ||
                 result.error.contains(QStringLiteral("not found"), Qt::CaseInsensitive),
             qPrintable(result.error));

    // A host setting that is not a host is refused before anything is sent.
    WebAddresses bad;
    // Pasted into a URL, the slash and the question mark would become a path and a query. The
    // error must quote the refused text so that the user can find the setting.
    bad.UpdateHost = QStringLiteral("127.0.0.1/evil?x=");
    result = QCoro::waitFor(CheckforupdateVersion1Click(http, bad));
    QVERIFY(!result.ok);
    QVERIFY(result.error.contains(QStringLiteral("127.0.0.1/evil?x=")));
}

void TestUpdateCheck::oversizedVersionFileFails() {
    // A valid start, then 2 MiB of padding: read whole, it would say a new version is out.
    QByteArray file = "99.0.0.0\r\n1 May 2030\r\n";
    // These 2097152 bytes are 32 times the 64 KiB named in the error below. They follow a line
    // end, so they would count as the note and leave version and date readable.
    file.append(QByteArray(2 * 1024 * 1024, ' '));
    HttpServerPeer server;
    QVERIFY(server.addFile(VersionFilePath, file));
    QVERIFY2(server.start(), qPrintable(server.error()));
    Monitor::NetworkHttpFetcher http;
    const auto result =
        QCoro::waitFor(CheckforupdateVersion1Click(http, at(server.port()), QStringLiteral("1.2.0.3")));
    // A body cut at the limit would still begin with a good version, so the check has to fail
    // outright and hand back no lines.
    QVERIFY(!result.ok);
    QVERIFY(result.lines.isEmpty());
    QCOMPARE(result.error, QStringLiteral("The server's answer is larger than 64 KiB"));
}

// Accepted are a name or an address with an optional port; anything that belongs to another part
// of a URL is refused. 99999 fails because ports end at 65535. The url column of invalid rows is
// not read.
void TestUpdateCheck::endpointText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("url");
    QTest::newRow("name") << "www.example.com" << true << "http://www.example.com/x";
    QTest::newRow("address and port") << "127.0.0.1:8123" << true << "http://127.0.0.1:8123/x";
    QTest::newRow("IPv6") << "[::1]:8080" << true << "http://[::1]:8080/x";
    QTest::newRow("path") << "host/path" << false << "";
    QTest::newRow("user") << "user@host" << false << "";
    QTest::newRow("scheme") << "http://host" << false << "";
    QTest::newRow("bad port") << "host:99999" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("blank inside") << "ho st" << false << "";
}

void TestUpdateCheck::endpointText() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, url);
    const auto endpoint = Monitor::HttpEndpoint::fromText(text);
    // Validity is compared first; the URL is built only if there is an endpoint to build it from.
    QCOMPARE(endpoint.has_value(), valid);
    if (endpoint)
        QCOMPARE(endpoint->url(QStringLiteral("/x")).toString(), url);
}

// A console application object is enough: the network code needs an event loop but no display. The
// moc output is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
