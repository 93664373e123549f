/*
 * Runs the command-line collector as a separate process next to a window, both using one settings
 * file and one simulated router, and checks that traffic is counted once. Collector totals are
 * read from its metrics page and from the saved ledger, window totals from the quota page. The
 * steps depend on each other: the collector takes the ledger first, the window follows it, then
 * the collector stops and the window counts on.
 */
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "app/collectorrole.h"
#include "linkfixture.h"
#include "monitor/quota.h"
#include "settings/settingsfile.h"
#include "ui/quotapage.h"

using namespace LinkFixture;
using TestSupport::RouterSimPeer;

namespace {

// Fetches the metrics page and returns the received bytes. A result of -1 means the series was not
// found, which keeps "no answer yet" apart from a counted 0, so callers can poll until the value
// they want appears.
double scrapedReceived(const QString &address) {
    QNetworkAccessManager manager;
    QNetworkReply *reply =
        manager.get(QNetworkRequest(QUrl(QStringLiteral("http://%1/metrics").arg(address))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Waiting for a signal that has already been emitted would use up the full 10 seconds, hence
    // the check first.
    if (!reply->isFinished())
        finished.wait(10000);
    const QByteArray body = reply->readAll();
    delete reply;
    // The closing brace and space are part of the prefix, so what follows is the bare number: a
    // line ending in "} 2000000" yields 2000000.
    const QByteArray series = "velmora_wan_receive_bytes_total{router=\"127.0.0.1\"} ";
    for (const QByteArray &line : body.split('\n')) {
        if (line.startsWith(series))
            return line.mid(series.size()).toDouble();
    }
    return -1;
}

} // namespace

// The window beside a running collector: one of them counts the ledger, never both.
class TestCollectorRole : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void windowFollowsTheCollectorAndTakesOverAfterIt();
};

void TestCollectorRole::windowFollowsTheCollectorAndTakesOverAfterIt() {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("velmora.ini"));
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // The counters start above zero, so the 0 expected from the first scrape shows that the
    // starting value is not booked as traffic.
    QVERIFY(control(sim, {"rate wan 0 0", "counter wan 1000 2000"}));
    QVERIFY(writeSettings(settings, "[Quota]\r\nGBQuota=4\r\nMBUsed=0\r\n"
                                    "[Quota ledger]\r\nReading interval=1\r\nSave interval=1\r\n"));

    QProcess collector;
    // Port 0 in the metrics address lets the system pick a free port; the real one is read from
    // the collector's output below.
    collector.start(QStringLiteral(VELMORA_CLI_PATH),
                    {QStringLiteral("watch"), QStringLiteral("--settings"), settings,
                     QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                     QString::number(sim.snmpPort()), QStringLiteral("--interval"), QStringLiteral("0.2"),
                     QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:0")});
    // A failed check returns from the test at once, so the guard is what stops the process on
    // those paths.
    const auto stop = qScopeGuard([&collector] {
        collector.kill();
        collector.waitForFinished(5000);
    });
    const QRegularExpression metricsLine(QStringLiteral("metrics: http://(127\\.0\\.0\\.1:\\d+)/metrics"));
    QByteArray out;
    // The macro evaluates this repeatedly. Each read returns only new output, so the pieces are
    // gathered in out in case the line arrives split.
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += collector.readAllStandardOutput(), metricsLine.match(QString::fromUtf8(out)).hasMatch()),
        15000);
    const QString address = metricsLine.match(QString::fromUtf8(out)).captured(1);
    // The collector's first reading is its baseline.
    QTRY_VERIFY_WITH_TIMEOUT(scrapedReceived(address) == 0, 15000);
    QVERIFY(App::CollectorHoldsLedger(settings));

    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settings});
    QCoro::waitFor(window.FormCreate());
    Ui::QuotaPage &page = *window.quotaPage();

    // No more than the simulated line (8 Mbit/s) carries within one of the collector's readings.
    QVERIFY(control(sim, {"traffic wan 2000000 0"}));
    QTRY_VERIFY_WITH_TIMEOUT(scrapedReceived(address) == 2000000, 15000);
    // The ledger is saved on an interval of its own, so the file can trail the metrics page. The
    // window's readings wait until the total is on disk.
    QTRY_COMPARE_WITH_TIMEOUT(Settings::SettingsFile(settings).load().values.ledger.usedBytes,
                              QStringLiteral("2000000"), 15000);
    QCoro::waitFor(page.LedgerReading());
    QCoro::waitFor(page.LedgerReading());
    // The window booked nothing of its own; it shows what the collector counted.
    for (const auto &entry : page.quota().ledgerLog())
        QVERIFY2(!entry.text.contains(QStringLiteral("growth")), qPrintable(entry.text));
    QCOMPARE(page.quota().model().UsedBytes(Monitor::QuotaData::DownloadOnly), 2000000.0);

    // The collector stops and saves; the window counts on from where it stopped, once.
    collector.terminate();
    QVERIFY(collector.waitForFinished(15000));
    QCOMPARE(collector.exitCode(), 0);
    QVERIFY(!App::CollectorHoldsLedger(settings));
    QCOMPARE(Settings::SettingsFile(settings).load().values.ledger.usedBytes, QStringLiteral("2000000"));
    QVERIFY(control(sim, {"traffic wan 1000000 0"}));
    QCoro::waitFor(page.LedgerReading());
    // 2000000 from the collector plus 1000000 now. A lost total would give 1000000, and a window
    // that did not take over would stay at 2000000.
    QCOMPARE(page.quota().model().UsedBytes(Monitor::QuotaData::DownloadOnly), 3000000.0);
}

QTEST_MAIN(TestCollectorRole)
#include "tst_collectorrole.moc"
