/*
 * Runs velmora-cli watch as a child process against a simulated router and judges it by what can
 * be seen from outside: output, exit status, metrics page, saved settings and line history. A
 * typical test writes a settings file, starts the simulator, passes its port to a Collector, and
 * waits for the line that announces the metrics address. It then scrapes that address and picks
 * single figures out of the page with sample. The saved ledger is mostly read after the child has
 * ended, and must hold at least what the page last showed. One test puts a real Prometheus behind
 * the same page and runs the dashboard's queries on it.
 */
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>

#include "app/collectorrole.h"
#include "history/store.h"
#include "settings/settingsfile.h"
#include "support/dashboardqueries.h"
#include "support/freeport.h"
#include "support/programrun.h"
#include "support/rawhttpclient.h"
#include "support/routersimpeer.h"

namespace {

// Asks the simulator to quit when the test's scope ends, which includes the early return of a
// failed QVERIFY.
class QuittingSim final : public TestSupport::RouterSimPeer {
public:
    using RouterSimPeer::RouterSimPeer;
    ~QuittingSim() { control("quit"); }
};

// Sends the lines in order and stops at the first answer that does not begin with "ok"; later
// lines are then not sent. The refused line and its answer go to the log, since the caller sees
// only false.
bool controlOk(TestSupport::RouterSimPeer &sim, std::initializer_list<QByteArray> lines) {
    for (const QByteArray &line : lines) {
        const QByteArray answer = sim.control(line);
        if (!answer.startsWith("ok")) {
            qWarning("%s: %s", line.constData(), answer.constData());
            return false;
        }
    }
    return true;
}

// A settings file that points everything at loopback. The ledger saves only when told to stop,
// unless `saveSeconds` says otherwise.
bool writeSettings(const QString &path, int saveSeconds = 3600) {
    // Opening for writing empties an existing file, so tests that need a [History] section append
    // it after this call.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Some figures return in the tests: the quota of 4 GB is expected on the metrics page in
    // bytes, and MBUsed starts at 0 so that a later value shows traffic counted in that run.
    file.write("[System Info Settings]\r\nIP=127.0.0.1\r\nCommunity=qorvent\r\n"
               "[Options]\r\nTelnet on startup=Disabled\r\n"
               "[Quota]\r\nGBQuota=4\r\nMBUsed=0\r\n"
               "[Quota ledger]\r\nReading interval=1\r\nSave interval=" +
               QByteArray::number(saveSeconds) +
               "\r\n"
               "[Advanced]\r\nUpdateHost=127.0.0.1:9\r\nProbeHost=127.0.0.1:9\r\n");
    return file.error() == QFile::NoError;
}

// velmora-cli watch as a child process whose output the test reads line by line; with
// `descriptors`, started under that limit on open files (soft and hard), as a service is.
class Collector {
public:
    explicit Collector(QStringList arguments, rlim_t descriptors = 0) {
        // The user's own configuration stays out of reach, whatever the arguments.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        m_process.setProcessEnvironment(env);
        // The streams stay apart because tests check how standard error begins and, in some cases,
        // that standard output is empty.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        if (descriptors > 0) {
            // The modifier runs in the child between fork and exec, where only async-signal-safe
            // calls such as setrlimit are allowed. It has to be installed before start. Lowering
            // the hard limit as well keeps an unprivileged child from raising the soft one again.
            m_process.setChildProcessModifier([descriptors] {
                const rlimit limit{descriptors, descriptors};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        // Returns without waiting for the child. If the program cannot be started, waitFor gives
        // an empty string and the exit functions give -1.
        m_process.start(QStringLiteral(VELMORA_CLI_PATH), QStringList{QStringLiteral("watch")} + arguments);
    }
    // Ends a child that a failed check left running. It is killed outright, so it saves nothing;
    // waiting afterwards makes sure it is gone before the temporary directory is removed.
    ~Collector() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Q_DISABLE_COPY_MOVE(Collector)

    /// Waits (bounded) until the output holds a match; its first group.
    QString waitFor(const QRegularExpression &pattern, int timeoutMs = 15000) {
        // The result is group 1, so a pattern needs a capturing group even when only the match
        // matters, as in "(watching)". An empty result means that the time ran out or the child
        // ended first.
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // All output is kept and searched from the start, so a line split over two reads is
            // still found, and so is one printed before this call.
            m_out += m_process.readAllStandardOutput();
            const auto match = pattern.match(QString::fromUtf8(m_out));
            if (match.hasMatch())
                return match.captured(1);
            // Tested only after reading and matching, so the last words of a child that has just
            // ended are still searched.
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return {};
            // At least one millisecond is waited, so a remainder rounded down to 0 does not become
            // a call that returns at once.
            m_process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        }
    }
    /// A signal (SIGTERM unless told), then its exit status (-1 when it did not end in time or crashed).
    int terminate(int signal = SIGTERM) {
        ::kill(static_cast<pid_t>(m_process.processId()), signal);
        // Qt reports a process ended by an unhandled signal as a crash, so a 0 from here shows
        // that the child caught the signal and left by itself.
        if (!m_process.waitForFinished(15000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        // Collects what was printed during shutdown; without it out() would lack lines such as
        // "ledger saved".
        m_out += m_process.readAllStandardOutput();
        return m_process.exitCode();
    }
    // For a child expected to end without a signal, such as one started with bad arguments. The
    // rule for -1 is the same as in terminate.
    int waitForExit() {
        if (!m_process.waitForFinished(15000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        m_out += m_process.readAllStandardOutput();
        return m_process.exitCode();
    }
    QByteArray out() const { return m_out; }
    // Reading uses the text up: a second call returns only what arrived since. Tests that look at
    // it more than once keep it in a variable.
    QByteArray err() { return m_process.readAllStandardError(); }
    qint64 pid() const { return m_process.processId(); }

private:
    // Declared before the process so that it is destroyed after it; the child's configuration
    // directory exists as long as the child does.
    QTemporaryDir m_config;
    QProcess m_process;
    QByteArray m_out;
};

// Fetches the page and blocks for at most ten seconds. A failed request usually gives an empty
// body, in which sample finds nothing, so the polling macros simply try again.
QByteArray scrape(const QString &address) {
    QNetworkAccessManager manager;
    QNetworkReply *reply =
        manager.get(QNetworkRequest(QUrl(QStringLiteral("http://%1/metrics").arg(address))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The spy's wait runs an event loop until the next signal. Had the reply already finished, no
    // signal would follow and the whole ten seconds would pass.
    if (!reply->isFinished())
        finished.wait(10000);
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

// The value of one sample of the exposition, or -1.
double sample(const QByteArray &text, const QByteArray &series) {
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith(series + ' '))
            return line.mid(series.size() + 1).toDouble();
    }
    return -1;
}

// The simulator must already be started, because its port is read here. An interval of 0.2 seconds
// asks for about five readings a second, which keeps the waits short. Callers append further
// options to the list.
QStringList at(const TestSupport::RouterSimPeer &sim, const QString &settings) {
    return {QStringLiteral("--settings"), settings,
            QStringLiteral("--host"),     QStringLiteral("127.0.0.1"),
            QStringLiteral("--port"),     QString::number(sim.snmpPort()),
            QStringLiteral("--timeout"),  QStringLiteral("1000"),
            QStringLiteral("--interval"), QStringLiteral("0.2")};
}

// A line of /proc/PID/status, in kB ("VmHWM": the most memory it has held), or -1.
qint64 statusKilobytes(qint64 pid, const QByteArray &field) {
    // For a line such as "VmHWM:   20480 kB", the part after the colon is trimmed and cut at the
    // blank, which leaves 20480.
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Descriptors the process has open now.
int openFiles(qint64 pid) {
    // The entries are symbolic links, and those of sockets point to names like "socket:[123]" that
    // do not exist as files. QDir::System makes Qt list these too; without it the sockets would go
    // uncounted.
    return static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                .size());
}

// Prometheus itself, scraping one loopback target every second into a temporary store, with its
// HTTP API on a free loopback port; stopped by its PID.
class PrometheusPeer {
public:
    explicit PrometheusPeer(const QString &target) {
        QFile config(m_dir.filePath(QStringLiteral("prometheus.yml")));
        if (config.open(QIODevice::WriteOnly))
            config.write("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                         "scrape_configs:\n  - job_name: velmora\n    static_configs:\n      - targets: ['" +
                         target.toUtf8() + "']\n");
        // The port is chosen here and not by Prometheus, because query builds its URL from it.
        m_port = TestSupport::freeTcpPort();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Found through PATH; started tells whether it could be run.
        m_process.start(QStringLiteral("prometheus"),
                        {QStringLiteral("--config.file=") + config.fileName(),
                         QStringLiteral("--storage.tsdb.path=") + m_dir.filePath(QStringLiteral("data")),
                         QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(m_port),
                         QStringLiteral("--log.level=warn")});
    }
    // Asks for an orderly end first and kills only after ten seconds. The process has to be gone
    // before m_dir, destroyed after this body, deletes the store it writes to.
    ~PrometheusPeer() {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    Q_DISABLE_COPY_MOVE(PrometheusPeer)

    bool started() { return m_process.waitForStarted(10000); }
    /// The result array of an instant query, or an empty one when it failed.
    QJsonArray query(const QString &promql) {
        QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(m_port));
        QUrlQuery parameters;
        // Encoded beforehand because QUrlQuery leaves some characters as they are; a plus sign in
        // an expression would reach the server as a blank.
        parameters.addQueryItem(QStringLiteral("query"), QString::fromUtf8(QUrl::toPercentEncoding(promql)));
        url.setQuery(parameters);
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(url));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        delete reply;
        // Missing keys turn into empty objects and arrays, so an unreachable server, an error
        // answer and a query without series all end as an empty array. Callers that poll read this
        // as "not yet".
        return answer.value(QLatin1String("data")).toObject().value(QLatin1String("result")).toArray();
    }
    QByteArray log() { return m_process.readAll(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// Tests pass port 0 and learn the real one from this line. Requiring "/metrics" after the digits
// means a port that has been only partly read cannot match.
const QRegularExpression MetricsLine(QStringLiteral("metrics: http://(127\\.0\\.0\\.1:\\d+)/metrics\n"));

} // namespace

// Tests with a simulator declare the directory, then the simulator, then the collector. Locals are
// destroyed in reverse, so even after a failed check the collector ends before its router and its
// settings disappear.
class TestWatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ledgerMovesWithoutAWindowAndSigtermSaves_data();
    void ledgerMovesWithoutAWindowAndSigtermSaves();
    void silentRouterIsCountedAndStopStillSaves();
    void oneCollectorPerLedger();
    void everyRouterHasItsLabelAndLedger();
    void historyIsRecordedWithoutAWindow();
    void lineFiguresComeThroughTheRoutersProfile_data();
    void lineFiguresComeThroughTheRoutersProfile();
    void watchArgumentErrors_data();
    void watchArgumentErrors();
    void everyAddressOnlyWhenSpelledOut_data();
    void everyAddressOnlyWhenSpelledOut();
    void hostileClientsLeaveTheCollectorAlone();
    void prometheusScrapesItAndEveryDashboardQueryFindsSeries();
};

void TestWatch::ledgerMovesWithoutAWindowAndSigtermSaves_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestWatch::ledgerMovesWithoutAWindowAndSigtermSaves() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("velmora.ini"));
    QVERIFY(writeSettings(settings));
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // The counters start above zero, but at 1000 the incoming one is far below the 1048576 awaited
    // later, so only traffic that flows during the test can satisfy the wait.
    QVERIFY(controlOk(sim, {"counter wan 1000 2000", "rate wan 1048576 4096"}));

    Collector collector(at(sim, settings) << QStringLiteral("--metrics") << QStringLiteral("127.0.0.1:0"));
    const QString address = collector.waitFor(MetricsLine);
    QVERIFY2(!address.isEmpty(), collector.err().constData());
    // The child claims the ledger while it runs; the same question after its end must give the
    // opposite answer.
    QVERIFY(App::CollectorHoldsLedger(settings));

    // The ledger counts the simulator's traffic: a megabyte a second comes in.
    QByteArray text;
    // The comma expression stores every fetched page in text, so the checks that follow look at
    // the very page that met the condition.
    QTRY_VERIFY_WITH_TIMEOUT(
        (text = scrape(address),
         sample(text, "velmora_wan_receive_bytes_total{router=\"127.0.0.1\"}") >= 1048576),
        15000);
    const QString problems = TestSupport::PromtoolProblems(text);
    QVERIFY2(problems.isEmpty(), qPrintable(problems + QString::fromUtf8(text)));
    QCOMPARE(sample(text, "velmora_line_snr_margin_decibels{router=\"127.0.0.1\",direction=\"downstream\"}"),
             11.0);
    QCOMPARE(sample(text, "velmora_ppp_up{router=\"127.0.0.1\"}"), 1.0);
    // The 4 GB from writeSettings in units of 1024: 4 * 1073741824 = 4294967296 bytes.
    QCOMPARE(sample(text, "velmora_quota_allowance_bytes{router=\"127.0.0.1\"}"), 4.0 * 1073741824);
    const double counted = sample(text, "velmora_wan_receive_bytes_total{router=\"127.0.0.1\"}");

    QVERIFY(sample(scrape(address), "velmora_collector_scrapes_total") >= 1);

    // Nothing saved yet (the save interval is an hour); the signal saves what was counted.
    QCOMPARE(Settings::SettingsFile(settings).load().values.ledger.usedBytes, QString());
    QCOMPARE(collector.terminate(signal), 0);
    QVERIFY2(collector.out().contains("127.0.0.1: ledger saved\n"), collector.out().constData());
    // Being the last line of the output, it shows that the ledger was saved before the collector
    // announced its end.
    QVERIFY(collector.out().endsWith("stopped by signal " + QByteArray::number(signal) + '\n'));
    QVERIFY(!App::CollectorHoldsLedger(settings));
    const auto saved = Settings::SettingsFile(settings).load().values;
    // Readings go on between the scrape and the signal, so the saved figure may be larger than the
    // one on the page but not smaller.
    QVERIFY2(saved.ledger.usedBytes.toDouble() >= counted, qPrintable(saved.ledger.usedBytes));
    QCOMPARE(saved.ledger.router, QStringLiteral("127.0.0.1 5"));
    // The wait above saw at least 1048576 bytes, which is one megabyte in units of 1024.
    QVERIFY(saved.quota.mbUsed.toDouble() >= 1.0);
}

// A router that stops answering: each silent reading counts as a drop, the age of the last answer
// grows, and a stop while a reading waits still saves.
void TestWatch::silentRouterIsCountedAndStopStillSaves() {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("velmora.ini"));
    QVERIFY(writeSettings(settings));
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(controlOk(sim, {"rate wan 65536 0"}));
    Collector collector(at(sim, settings) << QStringLiteral("--metrics") << QStringLiteral("127.0.0.1:0"));
    const QString address = collector.waitFor(MetricsLine);
    QVERIFY2(!address.isEmpty(), collector.err().constData());
    const QByteArray silent = "velmora_drops_total{router=\"127.0.0.1\",kind=\"router_silent\"}";
    const QByteArray received = "velmora_wan_receive_bytes_total{router=\"127.0.0.1\"}";
    // Some traffic has to be counted before the router falls silent; otherwise the final
    // comparison would have nothing to show.
    QTRY_VERIFY_WITH_TIMEOUT(sample(scrape(address), received) > 0, 15000);
    QVERIFY(controlOk(sim, {"silent snmp on"}));
    QByteArray text;
    QTRY_VERIFY_WITH_TIMEOUT((text = scrape(address), sample(text, silent) >= 1), 15000);
    QCOMPARE(sample(text, "velmora_last_reading_success{router=\"127.0.0.1\"}"), 0.0);
    // A reading counts as silent only once its own wait is over, so by then the last answer is
    // already some time back.
    QVERIFY(sample(text, "velmora_last_reading_age_seconds{router=\"127.0.0.1\"}") >= 0.5);
    const QString problems = TestSupport::PromtoolProblems(text);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QCOMPARE(collector.terminate(), 0);
    // The page fetched during the silence sets the lower bound: what had been counted by then must
    // survive a stop in the middle of an unanswered reading.
    QVERIFY(Settings::SettingsFile(settings).load().values.ledger.usedBytes.toDouble() >=
            sample(text, received));
}

void TestWatch::oneCollectorPerLedger() {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("velmora.ini"));
    QVERIFY(writeSettings(settings));
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    Collector first(at(sim, settings));
    // The second collector may start only when the first is known to be running; otherwise either
    // of them could win the ledger.
    QVERIFY(!first.waitFor(QRegularExpression(QStringLiteral("(watching) "))).isEmpty());
    Collector second(at(sim, settings));
    QCOMPARE(second.waitForExit(), 1);
    QVERIFY(
        second.err().startsWith("velmora-cli: another collector counts the ledger of " + settings.toUtf8()));
    // The refused rival must not have disturbed the first, which still ends normally.
    QCOMPARE(first.terminate(), 0);
}

void TestWatch::everyRouterHasItsLabelAndLedger() {
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home.ini"));
    const QString office = dir.filePath(QStringLiteral("office.ini"));
    QVERIFY(writeSettings(home));
    QVERIFY(writeSettings(office));
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(controlOk(sim, {"rate wan 65536 0"}));
    Collector collector({QStringLiteral("--router"), QStringLiteral("home=") + home,
                         QStringLiteral("--router"), QStringLiteral("office=") + office,
                         QStringLiteral("--port"), QString::number(sim.snmpPort()),
                         QStringLiteral("--interval"), QStringLiteral("0.2"), QStringLiteral("--metrics"),
                         QStringLiteral("0")});
    const QString address = collector.waitFor(MetricsLine);
    QVERIFY2(!address.isEmpty(), collector.err().constData());
    QByteArray text;
    // Both figures are looked for in the same page, so one router cannot pass on behalf of the
    // other.
    QTRY_VERIFY_WITH_TIMEOUT(
        (text = scrape(address), sample(text, "velmora_wan_receive_bytes_total{router=\"home\"}") > 0 &&
                                     sample(text, "velmora_wan_receive_bytes_total{router=\"office\"}") > 0),
        15000);
    const QString problems = TestSupport::PromtoolProblems(text);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QCOMPARE(collector.terminate(), 0);
    QVERIFY(collector.out().contains("home: ledger saved\n"));
    QVERIFY(collector.out().contains("office: ledger saved\n"));
    QVERIFY(Settings::SettingsFile(home).load().values.ledger.usedBytes.toDouble() > 0);
    QVERIFY(Settings::SettingsFile(office).load().values.ledger.usedBytes.toDouble() > 0);
    // Each router records its own line history beside the default database, and its drops by kind.
    QVERIFY(!collector.out().contains("no line history"));
    const QDir data = QFileInfo(History::defaultDatabasePath()).dir();
    QVERIFY(QFileInfo::exists(data.filePath(QStringLiteral("history-home.sqlite"))));
    QVERIFY(QFileInfo::exists(data.filePath(QStringLiteral("history-office.sqlite"))));
    // Zero differs from the -1 of a missing series: the drop counters are on the page before any
    // drop has happened.
    QCOMPARE(sample(text, "velmora_line_drops_total{router=\"home\",kind=\"adsl_loss\"}"), 0.0);
    QCOMPARE(sample(text, "velmora_line_drops_total{router=\"office\",kind=\"no_answer\"}"), 0.0);
}

void TestWatch::historyIsRecordedWithoutAWindow() {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("velmora.ini"));
    const QString database = dir.filePath(QStringLiteral("line.sqlite"));
    QVERIFY(writeSettings(settings));
    {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::Append));
        file.write("[History]\r\nSample interval=10\r\nDatabase=" + database.toUtf8() + "\r\n");
    }
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    Collector collector(at(sim, settings));
    // The pattern needs its brackets because waitFor returns the first group.
    QVERIFY2(!collector.waitFor(QRegularExpression(QStringLiteral("(watching)"))).isEmpty(),
             collector.err().constData());
    // The first sample comes one sample interval after the start.
    History::Store store(database);
    QVERIFY2(store.open(), qPrintable(store.error()));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The range reaches ten minutes ahead because the sample is written after now was taken.
    // Thirty seconds leave room for three sample intervals.
    QTRY_VERIFY_WITH_TIMEOUT(!store.samples(now - 60, now + 600).isEmpty(), 30000);
    const auto samples = store.samples(now - 60, now + 600);
    // A sample can exist without figures, so the test also asks whether rate and margin were
    // filled in.
    QVERIFY(samples.first().downKbps.has_value());
    QVERIFY(samples.first().downSnr.has_value());
    QCOMPARE(collector.terminate(), 0);
}

void TestWatch::lineFiguresComeThroughTheRoutersProfile_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<double>("downSnr");
    QTest::addColumn<double>("downRate");
    QTest::addColumn<double>("upAttenuation");
    // The maker's objects in whole dB and kbit/s; the ADSL line MIB in tenths of a dB and bit/s.
    QTest::newRow("maker") << QStringLiteral("maker") << 11.0 << 8128.0 * 1000 / 8 << 18.0;
    // A margin of 11.5 cannot come from objects in whole dB, so this value shows which source was
    // read and that its tenths were scaled.
    QTest::newRow("standard") << QStringLiteral("standard") << 11.5 << 8128.0 * 1000 / 8 << 18.0;
}

// The gauges of the line fill from whichever objects the router speaks, found as the window finds
// them ("auto" in the settings).
void TestWatch::lineFiguresComeThroughTheRoutersProfile() {
    QFETCH(QString, data);
    QFETCH(double, downSnr);
    QFETCH(double, downRate);
    QFETCH(double, upAttenuation);
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("velmora.ini"));
    QVERIFY(writeSettings(settings));
    QuittingSim sim({QStringLiteral("--data"), data});
    QVERIFY2(sim.start(), qPrintable(sim.error()));

    Collector collector(at(sim, settings) << QStringLiteral("--metrics") << QStringLiteral("127.0.0.1:0"));
    const QString address = collector.waitFor(MetricsLine);
    QVERIFY2(!address.isEmpty(), collector.err().constData());
    const QByteArray router = "{router=\"127.0.0.1\"}";
    const QByteArray down = "{router=\"127.0.0.1\",direction=\"downstream\"}";
    const QByteArray up = "{router=\"127.0.0.1\",direction=\"upstream\"}";
    QByteArray text;
    // sample gives -1 until the gauge is on the page, so >= 0 waits for the first line figures.
    QTRY_VERIFY_WITH_TIMEOUT(
        (text = scrape(address), sample(text, "velmora_line_snr_margin_decibels" + down) >= 0), 15000);
    QCOMPARE(sample(text, "velmora_line_snr_margin_decibels" + down), downSnr);
    QCOMPARE(sample(text, "velmora_line_rate_bytes_per_second" + down), downRate);
    QCOMPARE(sample(text, "velmora_line_attenuation_decibels" + up), upAttenuation);
    QCOMPARE(sample(text, "velmora_adsl_showtime" + router), 1.0);
    QCOMPARE(collector.terminate(), 0);
}

void TestWatch::watchArgumentErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("router without a file") << QStringList{QStringLiteral("--router"), QStringLiteral("home")}
                                           << QByteArray("--router takes NAME=FILE");
    // Only numeric addresses are taken; a host name is refused, not looked up.
    QTest::newRow("metrics with a name")
        << QStringList{QStringLiteral("--metrics"), QStringLiteral("router.home:9469")}
        << QByteArray("--metrics: \"router.home\" is not a numeric address");
    QTest::newRow("metrics port") << QStringList{QStringLiteral("--metrics"), QStringLiteral("99999")}
                                  << QByteArray("--metrics: \"99999\": the port must be");
    QTest::newRow("interval") << QStringList{QStringLiteral("--interval"), QStringLiteral("0")}
                              << QByteArray("--interval must be a number of seconds");
    // Neither x.ini nor y.ini is created, yet the complaint is about the names: they are compared
    // before missing files matter.
    QTest::newRow("same name twice") << QStringList{QStringLiteral("--router"), QStringLiteral("a=x.ini"),
                                                    QStringLiteral("--router"), QStringLiteral("a=y.ini")}
                                     << QByteArray("two routers are named \"a\"");
    QTest::newRow("host with two routers")
        << QStringList{QStringLiteral("--router"), QStringLiteral("a=x.ini"), QStringLiteral("--router"),
                       QStringLiteral("b=y.ini"),  QStringLiteral("--host"),  QStringLiteral("127.0.0.1")}
        << QByteArray("--host names the router of one settings file");
    QTest::newRow("no settings file")
        << QStringList{QStringLiteral("--settings"), QStringLiteral("missing.ini"), QStringLiteral("--host"),
                       QStringLiteral("127.0.0.1")}
        << QByteArray("no settings file missing.ini");
}

// No simulator runs here: each of these mistakes has to end the program before it needs a router.
void TestWatch::watchArgumentErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    Collector collector(arguments);
    QCOMPARE(collector.waitForExit(), 1);
    const QByteArray err = collector.err();
    // Only the beginning is compared, so the rows can leave out the rest of a longer message.
    QVERIFY2(err.startsWith("velmora-cli: " + message), err.constData());
    // Empty standard output shows that no watching or metrics line was printed before the refusal.
    QCOMPARE(collector.out(), QByteArray());
}

void TestWatch::everyAddressOnlyWhenSpelledOut_data() {
    QTest::addColumn<QString>("metrics");
    QTest::addColumn<QByteArray>("said"); // on standard error
    QTest::addColumn<bool>("serves");     // on loopback; else refused by the loopback guard
    QTest::newRow("port alone") << QStringLiteral("0") << QByteArray() << true;
    QTest::newRow("empty address") << QStringLiteral(":0") << QByteArray() << true;
    QTest::newRow("every address")
        << QStringLiteral("0:0")
        << QByteArray(
               "velmora-cli: metrics are served on every address of this computer (0.0.0.0:0): whoever "
               "can reach it can read them\n")
        << false;
    QTest::newRow("every IPv4 address")
        << QStringLiteral("0.0.0.0:0")
        << QByteArray("velmora-cli: metrics are served on every address of this computer (0.0.0.0:0)")
        << false;
}

// The collector listens beyond loopback only when told so in as many words, and then says so.
void TestWatch::everyAddressOnlyWhenSpelledOut() {
    QFETCH(QString, metrics);
    QFETCH(QByteArray, said);
    QFETCH(bool, serves);
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("velmora.ini"));
    QVERIFY(writeSettings(settings));
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    Collector collector(at(sim, settings) << QStringLiteral("--metrics") << metrics);
    if (serves) {
        QVERIFY2(!collector.waitFor(MetricsLine).isEmpty(), collector.err().constData());
        QCOMPARE(collector.terminate(), 0);
        QCOMPARE(collector.err(), QByteArray());
        return;
    }
    QCOMPARE(collector.waitForExit(), 1);
    const QByteArray err = collector.err();
    // The warning has to be the first thing on standard error, ahead of the refusal that ends the
    // program.
    QVERIFY2(err.startsWith(said), err.constData());
    QVERIFY2(err.contains("outside loopback: refused"), err.constData());
    QVERIFY(!collector.out().contains("metrics: http://"));
}

// Clients that misbehave in every common way, in bounded numbers, against a collector held to 1024
// open files as systemd holds a service: its readings and ledger saves go on, it stays small, and a
// plain scrape is answered within a second throughout.
void TestWatch::hostileClientsLeaveTheCollectorAlone() {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("velmora.ini"));
    // Saving every second instead of every hour lets the test see the ledger file move while the
    // load lasts.
    QVERIFY(writeSettings(settings, 1));
    {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::Append));
        file.write("[History]\r\nSample interval=1\r\nDatabase=" +
                   dir.filePath(QStringLiteral("line.sqlite")).toUtf8() + "\r\n");
    }
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(controlOk(sim, {"rate wan 1048576 4096"}));
    Collector collector(at(sim, settings) << QStringLiteral("--metrics") << QStringLiteral("127.0.0.1:0"),
                        1024);
    const QString address = collector.waitFor(MetricsLine);
    QVERIFY2(!address.isEmpty(), collector.err().constData());
    const auto port = static_cast<quint16>(address.section(QLatin1Char(':'), 1).toUInt());
    {
        // Reads the limit back from the running child to show that it took effect; the two numbers
        // are the soft and the hard limit.
        QFile limits(QStringLiteral("/proc/%1/limits").arg(collector.pid()));
        QVERIFY(limits.open(QIODevice::ReadOnly));
        const QRegularExpression files(QStringLiteral("Max open files +1024 +1024 "));
        QVERIFY(files.match(QString::fromLatin1(limits.readAll())).hasMatch());
    }
    const QByteArray router = "{router=\"127.0.0.1\"}";
    QByteArray text;
    QTRY_VERIFY_WITH_TIMEOUT(
        (text = scrape(address), sample(text, "velmora_wan_receive_bytes_total" + router) > 0), 15000);
    // A first save must be on disk before the baselines are taken, so that the later comparison
    // shows saves continuing under load.
    QTRY_VERIFY_WITH_TIMEOUT(Settings::SettingsFile(settings).load().values.ledger.usedBytes.toDouble() > 0,
                             15000);
    const double readingsBefore = sample(text, "velmora_readings_total" + router);
    const double savedBefore = Settings::SettingsFile(settings).load().values.ledger.usedBytes.toDouble();

    using TestSupport::RawHttpClient;
    // The order of creation matters, since the checks at the end go by index: 0 to 199 are idle,
    // 200 to 207 trickle, 208 to 211 send huge headers, 212 and 213 post a body, 214 and 215 do
    // not read. Holding them by pointer keeps the returned addresses valid while the vector grows.
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    const auto client = [&clients, port] {
        clients.push_back(std::make_unique<RawHttpClient>(port));
        clients.back()->open();
        return clients.back().get();
    };
    // Two hundred connections that only sit there.
    for (int i = 0; i < 200; ++i)
        client();
    // Requests that trickle in a byte at a time.
    for (int i = 0; i < 8; ++i)
        client()->dribble("GET /metrics HTTP/1.1\r\nHost: x\r\nX-Slow: " + QByteArray(200, 's') + "\r\n\r\n",
                          200);
    // Headers of 8 MiB.
    for (int i = 0; i < 4; ++i)
        client()->send("GET /metrics HTTP/1.1\r\nHost: x\r\nX-Huge: " + QByteArray(8 * 1024 * 1024, 'h'));
    // A body that claims 2 GB and sends 16 MiB of it.
    for (int i = 0; i < 2; ++i)
        client()->send("POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 2147483648\r\n\r\n" +
                       QByteArray(16 * 1024 * 1024, 'b'));
    // Five thousand pipelined requests whose answers are never read.
    QByteArray pipelined;
    // One request is 34 bytes, so each of these clients sends only 170000 bytes, while the answers
    // it asks for are many times larger.
    for (int i = 0; i < 5000; ++i)
        pipelined += "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
    for (int i = 0; i < 2; ++i) {
        RawHttpClient *greedy = client();
        // Comes before the send, so that the answers pile up on the collector's side from the
        // first one.
        greedy->stopReading();
        greedy->send(pipelined);
    }

    // A scrape as Prometheus makes it, over and over while the attack lasts.
    QElapsedTimer attack;
    attack.start();
    qint64 slowest = 0;
    int scrapes = 0;
    int mostFiles = 0;
    // Ends after 8 seconds or 40 scrapes, whichever comes first. The 100 ms pauses alone make 40
    // scrapes last 4 seconds, time for about 20 readings at the 0.2 second interval; the check
    // afterwards asks for 10.
    while (attack.elapsed() < 8000 && scrapes < 40) {
        QElapsedTimer took;
        took.start();
        const auto answer =
            TestSupport::exchange(port, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 1000);
        slowest = std::max(slowest, took.elapsed());
        QVERIFY2(answer.status == 200, qPrintable(QStringLiteral("scrape %1 after %2 ms: status %3")
                                                      .arg(scrapes)
                                                      .arg(attack.elapsed())
                                                      .arg(answer.status)));
        QVERIFY(answer.body.contains("velmora_build_info{"));
        // Taken once per scrape, so this is the highest count seen at those moments.
        mostFiles = std::max(mostFiles, openFiles(collector.pid()));
        ++scrapes;
        // qWait keeps this process's event loop turning, where a plain sleep would stall it; the
        // misbehaving clients live in this process.
        QTest::qWait(100);
    }
    QVERIFY2(slowest < 1000, qPrintable(QString::number(slowest)));
    qInfo("%d scrapes, the slowest %lld ms, at most %d files open", scrapes, slowest, mostFiles);
    // The server held its sixteen connections and no more, far inside the limit.
    QVERIFY2(mostFiles < 100, qPrintable(QString::number(mostFiles)));

    text = scrape(address);
    QVERIFY(sample(text, "velmora_readings_total" + router) >= readingsBefore + 10);
    QCOMPARE(sample(text, "velmora_drops_total{router=\"127.0.0.1\",kind=\"router_silent\"}"), 0.0);
    QCOMPARE(sample(text, "velmora_local_failures_total" + router), 0.0);
    QCOMPARE(sample(text, "velmora_last_reading_success" + router), 1.0);
    QCOMPARE(sample(text, "velmora_line_drops_total{router=\"127.0.0.1\",kind=\"no_answer\"}"), 0.0);
    QVERIFY(Settings::SettingsFile(settings).load().values.ledger.usedBytes.toDouble() > savedBefore);
    // VmHWM is a high-water mark, so one reading at the end covers the whole run. The limit is 64
    // MiB, about as much as the huge headers (4 * 8 MiB) and bodies (2 * 16 MiB) would fill if
    // they were kept. Requiring more than 0 rules out the -1 of an unreadable file.
    const qint64 peak = statusKilobytes(collector.pid(), "VmHWM");
    qInfo("the collector held at most %lld kB", peak);
    QVERIFY2(peak > 0 && peak < 64 * 1024, qPrintable(QString::number(peak)));
    const QString problems = TestSupport::PromtoolProblems(text);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));

    // What the clients met: all but sixteen of the idle ones shut out, the huge and the body ones cut
    // off long before they had sent it all (with their refusal, unless the close overtook it).
    int idleClosed = 0;
    for (int i = 0; i < 200; ++i)
        idleClosed += clients.at(i)->closedByServer() ? 1 : 0;
    QVERIFY2(idleClosed >= 200 - 16, qPrintable(QString::number(idleClosed)));
    for (int i = 208; i < 214; ++i) {
        QVERIFY(clients.at(i)->waitForClose(5000));
        // Status 431 means the header fields are too large and belongs to clients 208 to 211; 405
        // means the method is not allowed and belongs to the two that post. A 0 stands for a
        // connection closed before a response was read.
        const auto refusal = clients.at(i)->responses().value(0).status;
        QVERIFY2(refusal == 0 || refusal == (i < 212 ? 431 : 405), qPrintable(QString::number(refusal)));
        // Both kinds had more than 8 MiB to send, so a smaller count shows that they were cut off
        // on the way.
        QVERIFY2(clients.at(i)->sent() < 8 * 1024 * 1024, qPrintable(QString::number(clients.at(i)->sent())));
    }

    // The clients are dropped first, so the stop that follows is an ordinary one.
    clients.clear();
    QCOMPARE(collector.terminate(), 0);
    QVERIFY2(collector.out().contains("127.0.0.1: ledger saved\n"), collector.out().constData());
    QVERIFY2(!collector.out().contains("Unable to write") &&
                 !collector.out().contains("Router not answering") &&
                 !collector.out().contains("not at the router"),
             collector.out().constData());
}

// Prometheus scrapes the collector as a user's would, and every query of the shipped dashboard finds
// series in what it stored.
void TestWatch::prometheusScrapesItAndEveryDashboardQueryFindsSeries() {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("velmora.ini"));
    QVERIFY(writeSettings(settings));
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(controlOk(sim, {"rate wan 1048576 4096"}));
    Collector collector(at(sim, settings) << QStringLiteral("--metrics") << QStringLiteral("127.0.0.1:0"));
    const QString address = collector.waitFor(MetricsLine);
    QVERIFY2(!address.isEmpty(), collector.err().constData());
    PrometheusPeer prometheus(address);
    QVERIFY(prometheus.started());
    // Prometheus gives a sample as a pair of time and value, with the value as text. That is why
    // the comparisons below use strings, "1" and "11".
    const auto value = [](const QJsonArray &result) {
        return result.isEmpty()
                   ? QString()
                   : result.first().toObject().value(QLatin1String("value")).toArray().at(1).toString();
    };
    // up turns 1 when Prometheus has scraped the target successfully; the long limit includes its
    // start.
    QTRY_COMPARE_WITH_TIMEOUT(value(prometheus.query(QStringLiteral("up{job=\"velmora\"}"))),
                              QStringLiteral("1"), 30000);
    QCOMPARE(
        value(prometheus.query(QStringLiteral("velmora_line_snr_margin_decibels{direction=\"downstream\"}"))),
        QStringLiteral("11"));
    QCOMPARE(prometheus.query(QStringLiteral("velmora_build_info")).size(), 1);

    const QStringList queries = TestSupport::DashboardQueries(TestSupport::ShippedDashboardPath());
    // Without this check, an empty list would let the loop below pass without testing a single
    // query.
    QVERIFY(queries.size() > 10);
    // Taken by value because the placeholders are replaced in the copy.
    for (QString query : queries) {
        // The data source variable names Prometheus itself.
        if (!query.contains(QLatin1String("velmora")))
            continue;
        // Grafana's own: a variable's values, the rate window.
        const QRegularExpression labelValues(QStringLiteral("^label_values\\((\\w+), *\\w+\\)$"));
        // Only the metric is a valid expression by itself: label_values(velmora_build_info,
        // router) would become velmora_build_info.
        if (const auto match = labelValues.match(query); match.hasMatch())
            query = match.captured(1);
        // Stands for "all routers", which works where the variable is used in a regular expression
        // match.
        query.replace(QStringLiteral("$router"), QStringLiteral(".*"));
        query.replace(QStringLiteral("$__rate_interval"), QStringLiteral("1m"));
        // A rate needs at least two samples inside its window, so a query may stay empty for the
        // first scrapes and is repeated for up to 20 seconds.
        QTRY_VERIFY2_WITH_TIMEOUT(!prometheus.query(query).isEmpty(), qPrintable(query), 20000);
    }
    QCOMPARE(collector.terminate(), 0);
}

// No display is needed, but the application object is: the processes and network requests above
// depend on it.
QTEST_GUILESS_MAIN(TestWatch)
#include "tst_watch.moc"
