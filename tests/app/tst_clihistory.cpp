/*
 * Calls App::runCli inside the test process and checks the history and report commands against the
 * same database read directly through History::Store. initTestCase fills one SQLite file with six
 * hours of synthetic data; the csv, json and report tests then compare the program's output with
 * what the library functions give for the same range. That shared file has to exist before the
 * other tests run, and the expected counts rest on how it was filled. Time parsing is tested apart
 * from it, with a fixed value for the current time.
 */
#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include "../history/synthetic.h"
#include "app/cli.h"
#include "app/clihistory.h"
#include "history/export.h"

namespace {

// Every database range is an offset in seconds from this fixed point, so results do not depend on
// the day of the run. It divides evenly by 3600 and so falls on a full hour in UTC.
constexpr std::int64_t T0 = 1'749'999'600;

struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

Run run(QStringList args) {
    // The argument list is expected to start with the program name, as argv does.
    args.prepend(QStringLiteral("velmora-cli"));
    QBuffer out, err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    Run r;
    // waitFor blocks until the coroutine has ended, so the two local buffers outlive it and hold
    // the complete output when they are read.
    r.exitCode = QCoro::waitFor(App::runCli(args, out, err));
    r.out = out.data();
    r.err = err.data();
    return r;
}

// Gives the epoch form that parseCliTime accepts, such as "@1749999600" for T0, which no time zone
// can shift.
QString at(std::int64_t t) {
    return QStringLiteral("@%1").arg(t);
}

} // namespace

class TstCliHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_db = m_dir.filePath(QStringLiteral("history.sqlite"));
        History::Store store(m_db);
        QVERIFY(store.open());
        // Changing these arguments shifts the counts expected below: 121 samples in the first two
        // hours and 4 drops in all six. The store closes when this method returns, before another
        // test opens the file.
        HistoryTest::fillSynthetic(store, T0, T0 + 6 * 3600, 60, 90);
    }

    void times() {
        // Passing the current time in makes relative times exact: "-2h" must give 1,799,992,800.
        const std::int64_t now = 1'800'000'000;
        QCOMPARE(App::parseCliTime(QStringLiteral("now"), false, now), std::optional<std::int64_t>(now));
        QCOMPARE(App::parseCliTime(QStringLiteral("-2h"), false, now),
                 std::optional<std::int64_t>(now - 7200));
        QCOMPARE(App::parseCliTime(QStringLiteral("@12"), false, now), std::optional<std::int64_t>(12));
        QCOMPARE(App::parseCliTime(QStringLiteral("2026-12-01T10:00:00Z"), false, now),
                 std::optional<std::int64_t>(
                     QDateTime(QDate(2026, 12, 1), QTime(10, 0), QTimeZone::utc()).toSecsSinceEpoch()));
        // With the flag true, a bare date stands for the last second of that local day. The
        // expected value is taken from the start of the next day, not by adding 86,400 seconds, so
        // it also holds on a day with a clock change.
        const auto dayEnd = App::parseCliTime(QStringLiteral("2026-12-01"), true, now);
        QCOMPARE(dayEnd, std::optional<std::int64_t>(QDate(2026, 12, 2).startOfDay().toSecsSinceEpoch() - 1));
        QVERIFY(!App::parseCliTime(QStringLiteral("yesterday"), false, now));
    }

    void csvMatchesTheStore() {
        const Run r = run({QStringLiteral("history"), QStringLiteral("--from"), at(T0),
                           QStringLiteral("--to"), at(T0 + 7200), QStringLiteral("--format"),
                           QStringLiteral("csv"), QStringLiteral("--db"), m_db});
        QCOMPARE(r.exitCode, 0);
        History::Store store(m_db);
        QVERIFY(store.open());
        // The expected bytes come from the library's own exporter, so this proves that the command
        // reads the right range and adds nothing to the output.
        QCOMPARE(r.out, History::toCsv(store.samples(T0, T0 + 7200), store.events(T0, T0 + 7200)));
        // Both ends of the range count: 7200 / 60 is 120 steps, hence 121 samples and 124 lines in
        // all.
        QCOMPARE(r.out.count('\n'), 1 + 121 + 2); // header, samples, a drop and its recovery
    }

    void jsonMatchesTheStore() {
        const Run r = run({QStringLiteral("history"), QStringLiteral("--from"), at(T0),
                           QStringLiteral("--to"), at(T0 + 6 * 3600), QStringLiteral("--format"),
                           QStringLiteral("json"), QStringLiteral("--db"), m_db});
        QCOMPARE(r.exitCode, 0);
        // Output that is not valid JSON parses to an empty object, so the size checks below would
        // fail on it.
        const QJsonObject json = QJsonDocument::fromJson(r.out).object();
        History::Store store(m_db);
        QVERIFY(store.open());
        const auto samples = store.samples(T0, T0 + 6 * 3600);
        QCOMPARE(json[QLatin1String("samples")].toArray().size(), samples.size());
        QCOMPARE(json[QLatin1String("events")].toArray().size(), store.events(T0, T0 + 6 * 3600).size());
        // The JSON carries one decimal: a margin of 12.34 becomes 123.4, rounds to 123 and comes
        // out as 12.3.
        QCOMPARE(
            json[QLatin1String("samples")].toArray()[10].toObject()[QLatin1String("down_snr_db")].toDouble(),
            std::round(*samples[10].downSnr * 10) / 10);
    }

    void problemsAreClear() {
        Run r = run({QStringLiteral("history"), QStringLiteral("--db"), m_db});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QByteArray("velmora-cli: history needs --from\n"));
        r = run({QStringLiteral("history"), QStringLiteral("--from"), QStringLiteral("soon"),
                 QStringLiteral("--db"), m_db});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("is not a time"));
        r = run({QStringLiteral("history"), QStringLiteral("--from"), at(T0), QStringLiteral("--format"),
                 QStringLiteral("xml"), QStringLiteral("--db"), m_db});
        QVERIFY(r.err.contains("csv or json"));
        // Nothing creates this path, so the command must report the absent database.
        r = run({QStringLiteral("history"), QStringLiteral("--from"), at(T0), QStringLiteral("--db"),
                 m_dir.filePath(QStringLiteral("none.sqlite"))});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("no history database"));
        // A damaged file: a clear message, and it stays as it was.
        const QString bad = m_dir.filePath(QStringLiteral("bad.sqlite"));
        {
            // The inner scope closes the file, and so flushes it, before the command opens it. The
            // bytes do not begin with the SQLite header, so it cannot be read as a database.
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        }
        r = run({QStringLiteral("history"), QStringLiteral("--from"), at(T0), QStringLiteral("--db"), bad});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("damaged"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(4096, 'x'));
    }

    void reportPdfHasTheDrops() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
        const QString csv = m_dir.filePath(QStringLiteral("report.csv"));
        const Run r = run({QStringLiteral("report"), QStringLiteral("--from"), at(T0), QStringLiteral("--to"),
                           at(T0 + 6 * 3600), QStringLiteral("--out"), pdf, QStringLiteral("--csv"), csv,
                           QStringLiteral("--db"), m_db});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith("report: "));
        History::Store store(m_db);
        QVERIFY(store.open());
        const auto data = History::buildReport(store, T0, T0 + 6 * 3600);
        QCOMPARE(data.drops.size(), 4);
        QVERIFY(r.out.contains("(4 drops)"));
        QProcess text;
        // The "-" sends the extracted text to standard output, and -layout keeps the parts of a
        // printed line next to each other.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        // Compared with whitespace runs made one space: the PDF's layout spaces them as it likes.
        const QString body = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        QVERIFY2(body.contains(QLatin1String("Line evidence report")), qPrintable(body));
        QVERIFY(body.contains(QLatin1String("Drops: 4")));
        for (const auto &drop : data.drops) {
            QVERIFY2(body.contains(History::localTime(drop.event.at) + QLatin1Char(' ') +
                                   History::kindText(drop.event.kind)),
                     qPrintable(body));
            // The expected text is simplified as well, because the body has already lost its
            // repeated spaces.
            QVERIFY(body.contains(History::figuresBefore(drop).simplified()));
            // The dereference relies on the synthetic data giving each drop in this range a known
            // outage length.
            QVERIFY(
                body.contains(QStringLiteral("outage ") + History::durationText(*drop.event.outageSeconds)));
        }
        QVERIFY(body.contains(QLatin1String("Worst SNR margin down: ") +
                              QString::number(*data.worstDownSnr, 'f', 1)));
        QFile csvFile(csv);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        QCOMPARE(csvFile.readAll(), History::reportCsv(data));
    }

private:
    // Removes the directory with the database, reports and damaged file when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_db;
};

QTEST_MAIN(TstCliHistory)
#include "tst_clihistory.moc"
