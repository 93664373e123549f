/*
 * Exercises the history database through its public calls: creating and migrating the SQLite file,
 * adding samples and events, compacting old data, refusing locked or damaged files, and exporting
 * what was stored. Tests that touch a file make it in a temporary directory of their own, so none
 * depends on what another left behind. Data goes in through Store or plain SQL and is read back
 * through Store or through a second connection that looks at the file itself. Sample times are
 * counted from one fixed whole hour, so the expected hourly means and row counts can be worked out
 * by hand.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "history/export.h"
#include "history/store.h"

using namespace History;

namespace {

// Equals 486111 × 3600. Samples from T0 to T0 + 3599 therefore share one hour, and the hour counts
// expected below come out without a partial hour at the start.
constexpr std::int64_t T0 = 1'749'999'600; // a whole hour

// Only the time, the downstream noise margin and the uptime differ between samples, so a test can
// foretell every other column. The 500 added bytes per sample make hourly sums easy to check.
Sample sampleAt(std::int64_t at, double snr) {
    Sample s;
    s.at = at;
    s.downKbps = 8128;
    s.upKbps = 832;
    s.downAttenuation = 32;
    s.upAttenuation = 18;
    s.downSnr = snr;
    s.upSnr = 14;
    s.downPower = 19;
    s.upPower = 12;
    s.adslState = 2;
    s.pppState = 1;
    // Uptime advances 100 ticks for each second of sample time: 100000 at T0, 106000 at T0 + 60.
    s.uptimeTicks = 100000 + static_cast<std::uint64_t>(at - T0) * 100;
    s.inOctets = 1000;
    s.outOctets = 2000;
    s.ledgerDecision = QStringLiteral("growth");
    s.addedBytes = 500;
    return s;
}

// Lets a test show that a file was not changed by a single byte. A file that cannot be opened
// gives an empty array, which no real SHA-256 result equals, as those are 32 bytes long.
QByteArray digest(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Runs SQL on its own connection to the file, as another program would.
struct OtherConnection {
    explicit OtherConnection(const QString &path) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
    }
    ~OtherConnection() {
        db.close();
        // Qt warns that a connection is still in use if a QSqlDatabase handle to it exists when it
        // is removed, so the member is overwritten with an empty handle first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // Reports failure to the caller and prints the statement with the driver's message, because a
    // QVERIFY around the call would show only that it was false.
    bool exec(const QString &sql) {
        QSqlQuery query(db);
        const bool ok = query.exec(sql);
        if (!ok)
            qWarning() << sql << query.lastError().text();
        return ok;
    }
    // Gives the first column of the first row. A failing query and an empty result both give an
    // invalid QVariant, which converts to 0 or an empty string and also counts as null.
    QVariant value(const QString &sql) {
        QSqlQuery query(db);
        if (!query.exec(sql) || !query.next())
            return {};
        return query.value(0);
    }
    // Qt keeps connections in a registry by name, and a second addDatabase() with the same name
    // replaces the first. Only one OtherConnection may therefore exist at a time.
    QString name = QStringLiteral("other");
    QSqlDatabase db;
};

} // namespace

// Qt Test runs each private slot as a separate test, and a failed check returns from the function
// it stands in. Where a test has both, the temporary directory is declared before the Store, so
// the store is destroyed first and the files are closed before they are deleted.
class TstStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void createsSchemaInWalMode() {
        QTemporaryDir dir;
        // The folder "sub" does not exist yet. SQLite creates a database file but not its parent
        // folder, so open() has to make it.
        const QString path = dir.filePath(QStringLiteral("sub/history.sqlite"));
        {
            Store store(path);
            QVERIFY2(store.open(), qPrintable(store.error()));
            QVERIFY(store.isOpen());
            QCOMPARE(store.schemaVersion(), Store::SchemaVersion);
            QVERIFY(store.error().isEmpty());
        }
        // The store is gone by now. WAL mode and user_version are both kept in the database file,
        // so a fresh connection sees what open() left there.
        OtherConnection other(path);
        QCOMPARE(other.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(other.value(QStringLiteral("PRAGMA user_version")).toInt(), Store::SchemaVersion);
        QCOMPARE(
            other.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'hourly'")).toInt(),
            1);
    }

    void migratesVersionOne() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        {
            // Builds a version 1 file by hand, with no power, uptime or byte columns and no hourly
            // table. These statements describe an old layout and must not follow later schema
            // changes. The block closes this connection before Store opens the file.
            OtherConnection old(path);
            QVERIFY(old.exec(QStringLiteral(
                "CREATE TABLE samples(t INTEGER PRIMARY KEY, down_kbps INTEGER, up_kbps INTEGER, down_att "
                "INTEGER, "
                "up_att INTEGER, down_snr INTEGER, up_snr INTEGER, adsl_state INTEGER, ppp_state INTEGER)")));
            QVERIFY(old.exec(
                QStringLiteral("CREATE TABLE events(id INTEGER PRIMARY KEY, t INTEGER NOT NULL, kind "
                               "TEXT NOT NULL, outage INTEGER, detail TEXT)")));
            // Levels are stored in tenths: the 110 in down_snr has to read back as 11.0, and the
            // 90 in the next row as 9.0.
            QVERIFY(
                old.exec(QStringLiteral("INSERT INTO samples VALUES(%1, 8000, 800, 320, 180, 110, 140, 2, 1)")
                             .arg(T0)));
            QVERIFY(
                old.exec(QStringLiteral("INSERT INTO samples VALUES(%1, 8000, 800, 320, 180, 90, 140, 2, 1)")
                             .arg(T0 + 60)));
            QVERIFY(old.exec(
                QStringLiteral(
                    "INSERT INTO events(t, kind, outage, detail) VALUES(%1, 'adsl-loss', 30, 'Idle')")
                    .arg(T0 + 90)));
            // A new SQLite file has user_version 0, so the old version must be set explicitly for
            // this to count as a version 1 file.
            QVERIFY(old.exec(QStringLiteral("PRAGMA user_version = 1")));
        }
        Store store(path);
        QVERIFY2(store.open(), qPrintable(store.error()));
        QCOMPARE(store.schemaVersion(), 2);
        const auto samples = store.samples(T0, T0 + 3600);
        QCOMPARE(samples.size(), 2);
        QCOMPARE(samples[0].downSnr, std::optional<double>(11.0));
        QCOMPARE(samples[1].downSnr, std::optional<double>(9.0));
        // Version 1 had no column for this, so old rows must give no value rather than a zero that
        // looks measured.
        QVERIFY(!samples[0].downPower);
        // The old rows never went through addSample(), so the migration itself has to supply their
        // hour: two samples with a mean of (11.0 + 9.0) / 2 = 10.0.
        const auto hours = store.hourly(T0, T0);
        QCOMPARE(hours.size(), 1);
        QCOMPARE(hours[0].samples, 2);
        QCOMPARE(hours[0].downSnr, std::optional<double>(10.0));
        const auto events = store.events(T0, T0 + 3600);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].kind, EventKind::AdslLoss);
        QCOMPARE(events[0].outageSeconds, std::optional<std::int64_t>(30));
        // New figures go in after the migration.
        QVERIFY(store.addSample(sampleAt(T0 + 120, 10)));
        // Both ends of the range are included, so equal ends pick out one sample. value(0) gives a
        // default Sample if the list is empty, which fails the comparison instead of reading out
        // of bounds.
        QCOMPARE(store.samples(T0 + 120, T0 + 120).value(0).downPower, std::optional<double>(19));
    }

    void impossibleValuesStoredAsMissing() {
        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("history.sqlite")));
        QVERIFY(store.open());
        QVERIFY(store.addSample(sampleAt(T0, 11.5)));
        // Two figures of this sample are out of range. The row must still be accepted, with just
        // those two missing and the rest, such as the upstream attenuation, kept.
        Sample bad = sampleAt(T0 + 60, 32'000'000);
        bad.downAttenuation = -4;
        QVERIFY(store.addSample(bad));
        QVERIFY(store.addSample(sampleAt(T0 + 120, 12.5)));
        const auto samples = store.samples(T0, T0 + 120);
        QCOMPARE(samples.size(), 3);
        QCOMPARE(samples[0].downSnr, std::optional<double>(11.5));
        QVERIFY(!samples[1].downSnr);
        QVERIFY(!samples[1].downAttenuation);
        QCOMPARE(samples[1].upAttenuation, std::optional<double>(18));
        QCOMPARE(samples[2].downSnr, std::optional<double>(12.5));
        // The hour's mean leaves the missing one out.
        const auto hour = store.hourly(T0, T0).value(0);
        // The count covers all three rows although the mean uses two: (11.5 + 12.5) / 2 = 12.0.
        // Added bytes are summed over the hour, not averaged: 3 × 500 = 1500.
        QCOMPARE(hour.samples, 3);
        QCOMPARE(hour.downSnr, std::optional<double>(12.0));
        QCOMPARE(hour.addedBytes, std::optional<double>(1500));
        OtherConnection other(store.path());
        QVERIFY(
            other.value(QStringLiteral("SELECT down_snr FROM samples WHERE t = %1").arg(T0 + 60)).isNull());
    }

    void eventsOfEachKind() {
        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("history.sqlite")));
        QVERIFY(store.open());
        EventClassifier classifier;
        std::int64_t t = T0;
        std::uint64_t uptime = 500000;
        // Plays one reading a minute through the classifier into the store. The clock moves on
        // before each reading, so the first is at T0 + 60. When there is no answer, the ppp
        // argument is dropped and the reading carries no value for it.
        auto feed = [&](bool answered, const char *status, int ppp, std::optional<std::uint64_t> up,
                        bool partial = false) {
            t += 60;
            Reading r{t,
                      answered,
                      status ? std::optional<QString>(QString::fromLatin1(status)) : std::nullopt,
                      answered ? std::optional<int>(ppp) : std::nullopt,
                      up,
                      partial};
            QVERIFY(store.addEvents(classifier.step(r)));
        };
        feed(true, "Showtime", 1, uptime += 6000);
        feed(true, "Idle", 2, uptime += 6000);     // adsl loss
        feed(true, "Showtime", 1, uptime += 6000); // recovery 60
        feed(true, "Showtime", 2, uptime += 6000); // ppp loss
        feed(true, "Showtime", 2, uptime += 6000);
        feed(true, "Showtime", 1, uptime += 6000);  // recovery 120
        feed(false, nullptr, 0, {});                // no answer
        // The uptime kept growing through the unanswered minute, by 12000 ticks for two minutes,
        // so this outage stays a plain no-answer.
        feed(true, "Showtime", 1, uptime += 12000); // recovery 60
        feed(false, nullptr, 0, {});                // no answer → restart
        // An uptime of 1000 after 548000 means the router started again. The no-answer event
        // already stored becomes the router-restart, so this outage leaves one loss event and not
        // two.
        feed(true, "Showtime", 1, 1000);            // restart amends, recovery 60
        feed(true, "Showtime", 1, 7000, true);      // failed reading
        const auto events = store.events(T0, t);
        QStringList kinds;
        for (const auto &e : events)
            kinds << kindName(e.kind) + QLatin1Char(':') +
                         (e.outageSeconds ? QString::number(*e.outageSeconds) : QStringLiteral("-"));
        // Each loss is stored before its length is known, yet reads back with it: the later
        // recovery has to fill it in. The ppp loss spans two intervals, hence 120. A failed
        // reading is no outage and has no length.
        QCOMPARE(kinds, (QStringList{QStringLiteral("adsl-loss:60"), QStringLiteral("recovery:60"),
                                     QStringLiteral("ppp-loss:120"), QStringLiteral("recovery:120"),
                                     QStringLiteral("no-answer:60"), QStringLiteral("recovery:60"),
                                     QStringLiteral("router-restart:60"), QStringLiteral("recovery:60"),
                                     QStringLiteral("failed-reading:-")}));
        QCOMPARE(events[7].cause, std::optional<EventKind>(EventKind::RouterRestart));

        const ReportData report = buildReport(store, T0, t);
        // The four drops are the adsl, ppp, no-answer and restart losses, and their lengths add up
        // to 60 + 120 + 60 + 60 = 300. Recoveries and the failed reading are not counted.
        QCOMPARE(report.drops.size(), 4);
        QCOMPARE(report.secondsDown, 300);
        QVERIFY(reportCsv(report).contains("router-restart"));
    }

    void retentionAndCompaction() {
        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("history.sqlite")));
        QVERIFY(store.open());
        // Forty days at 144 samples a day give 5760 rows. The noise margin runs 5, 6, 7, 8, 9, 10
        // over the six samples of an hour and then starts again, so every full hour has the mean
        // 7.5.
        const std::int64_t now = T0 + 40 * 86400;
        // One sample every 10 minutes for 40 days, the noise margin rising by hour within each day.
        for (std::int64_t at = T0; at < now; at += 600)
            QVERIFY(store.addSample(sampleAt(at, 5 + static_cast<double>((at - T0) % 3600) / 600)));
        store.addEvent(Event{T0 + 3600, EventKind::AdslLoss, 120, {}, {}, false});
        store.addEvent(Event{T0 + 35 * 86400, EventKind::PppLoss, 60, {}, {}, false});
        const int before = store.samples(T0, now).size();
        QCOMPARE(before, 40 * 144);

        CompactResult result = store.compact(now, 400);
        QVERIFY(result.ok);
        // Minute samples are kept for 31 days, with the cutoff rounded down to a whole hour so
        // that no hour is split. Here it falls at T0 + 9 days, so 9 × 144 = 1296 samples go.
        // Retention of 400 days is longer than the data, so no hours are removed.
        std::int64_t cutoff = now - 31 * 86400;
        cutoff -= cutoff % 3600;
        QCOMPARE(result.minuteSamplesRemoved, static_cast<int>((cutoff - T0) / 600));
        QCOMPARE(result.hoursRemoved, 0);
        // Old hours come back as hourly means, recent ones as minute samples.
        const auto all = store.samples(T0, now);
        QCOMPARE(all.first().at, T0);
        QCOMPARE(all.first().samples, 6);
        QCOMPARE(all.first().downSnr, std::optional<double>(7.5)); // mean of 5..10
        QCOMPARE(all.last().samples, 1);
        // 9 × 24 = 216 hourly means and 31 × 144 = 4464 minute samples make 4680 entries. An hour
        // covered by both would raise the count.
        QCOMPARE(all.size(), static_cast<int>((cutoff - T0) / 3600 + (now - cutoff) / 600));

        // Retention of 10 days: older hours and events go.
        result = store.compact(now, 10);
        QVERIFY(result.ok);
        QVERIFY(result.hoursRemoved > 0);
        // The limit is now T0 + 30 days: the event at T0 + 1 hour goes and the one at T0 + 35 days
        // stays.
        QCOMPARE(result.eventsRemoved, 1);
        QVERIFY(store.samples(T0, now - 10 * 86400 - 3600).isEmpty());
        QCOMPARE(store.events(T0, now).size(), 1);
    }

    void lockedFileLeftAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        {
            Store first(path);
            QVERIFY(first.open());
            QVERIFY(first.addSample(sampleAt(T0, 10)));
        }
        OtherConnection other(path);
        // In WAL mode an exclusive transaction still lets others read. Going back to a rollback
        // journal makes the lock below shut out readers too, so that open() itself fails. The
        // switch needs the file to itself, which is why the first store is closed by then.
        QVERIFY(other.exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        const QByteArray bytes = digest(path);
        Store store(path);
        QVERIFY(!store.open());
        QVERIFY(!store.isOpen());
        QVERIFY2(store.error().contains(QLatin1String("locked")), qPrintable(store.error()));
        QVERIFY(store.error().contains(QLatin1String("history.sqlite")));
        // The program goes on: every call does nothing.
        QVERIFY(!store.addSample(sampleAt(T0 + 60, 10)));
        QVERIFY(!store.addEvent(Event{T0, EventKind::AdslLoss, {}, {}, {}, false}));
        QVERIFY(store.samples(T0, T0 + 60).isEmpty());
        QVERIFY(!store.compact(T0, 400).ok);
        QCOMPARE(digest(path), bytes);
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    }

    void lockedWhileWriting() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        Store store(path);
        QVERIFY(store.open());
        OtherConnection other(path);
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // The store is already open here and in WAL mode, so the lock stops only the write. The
        // same Store must work again after the rollback without being reopened.
        QVERIFY(!store.addSample(sampleAt(T0, 10)));
        QVERIFY2(store.error().contains(QLatin1String("locked")), qPrintable(store.error()));
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        QVERIFY(store.addSample(sampleAt(T0, 10)));
    }

    void corruptFileLeftAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        // A fixed pattern that does not begin with SQLite's header text, so the file is refused as
        // no database. The bytes are the same on each run and can be compared afterwards.
        QByteArray garbage;
        for (int i = 0; i < 8192; ++i)
            garbage.append(static_cast<char>((i * 7919) % 251));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        Store store(path);
        QVERIFY(!store.open());
        QVERIFY2(store.error().contains(QLatin1String("damaged")), qPrintable(store.error()));
        QVERIFY(!store.addSample(sampleAt(T0, 10)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), garbage);
        // A leftover -wal file would show that the refused open had started to set up the
        // database.
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    }

    void damagedSqliteFileLeftAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        // The length of 16 takes in the terminating zero, which is part of SQLite's header text.
        // The file thus begins like a real database, and the damage lies in the 4080 bytes after
        // it.
        QByteArray bytes("SQLite format 3", 16);
        bytes.append(QByteArray(4080, '\xee'));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        Store store(path);
        QVERIFY(!store.open());
        QVERIFY(!store.error().isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    void exportsMatchTheStore() {
        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("history.sqlite")));
        QVERIFY(store.open());
        for (int i = 0; i < 5; ++i)
            QVERIFY(store.addSample(sampleAt(T0 + i * 60, 10 + i)));
        QVERIFY(store.addEvent(
            Event{T0 + 150, EventKind::PppLoss, {}, {}, QStringLiteral("a, \"quoted\""), false}));
        const auto samples = store.samples(T0, T0 + 300);
        const auto events = store.events(T0, T0 + 300);
        const QList<QByteArray> lines = toCsv(samples, events).trimmed().split('\n');
        // One header line, five samples and one event. trimmed() drops the final newline, which
        // would otherwise add an empty line to the split.
        QCOMPARE(lines.size(), 1 + 5 + 1);
        QVERIFY(lines[0].startsWith("time,record,down_kbps"));
        QVERIFY(lines[1].startsWith(isoTime(T0).toLatin1() + ",sample,8128,832,32.0,18.0,10.0,14.0"));
        // The event at T0 + 150 falls between the samples at T0 + 120 and T0 + 180, so it comes
        // fourth after the header: both kinds of record are merged in time order. Its detail holds
        // a comma and quotes, so the field is quoted and the inner quotes are doubled.
        QVERIFY(lines[4].contains(",event,"));
        QVERIFY(lines[4].contains("ppp-loss"));
        QVERIFY(lines[4].endsWith("\"a, \"\"quoted\"\"\""));
        const QJsonObject json = QJsonDocument::fromJson(toJson(T0, T0 + 300, samples, events)).object();
        QCOMPARE(json[QLatin1String("samples")].toArray().size(), 5);
        QCOMPARE(
            json[QLatin1String("samples")].toArray()[4].toObject()[QLatin1String("down_snr_db")].toDouble(),
            14.0);
        QCOMPARE(json[QLatin1String("events")].toArray()[0].toObject()[QLatin1String("kind")].toString(),
                 QStringLiteral("ppp-loss"));
    }

    // A thousand samples drawn in 100 columns put about ten in each. Margins alternate between 12
    // and 10, so a column's mean is 11, whereas picking single samples would give 12 or 10. The
    // check allows one column fewer than asked for.
    void decimatesPerColumn() {
        QList<Sample> samples;
        for (int i = 0; i < 1000; ++i)
            samples.append(sampleAt(T0 + i * 60, i % 2 ? 10 : 12));
        const auto shown = decimate(samples, T0, T0 + 999 * 60, 100);
        QVERIFY(shown.size() <= 100);
        QVERIFY(shown.size() >= 99);
        QCOMPARE(shown[0].downSnr, std::optional<double>(11));
    }
};

QTEST_GUILESS_MAIN(TstStore)
#include "tst_store.moc"
