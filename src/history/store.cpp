/*
 * Keeps the line history in an SQLite file as minute samples, hourly sums and events. open() must
 * succeed first: it checks the file, brings the schema up to date and prepares the two statements
 * that addSample() reuses. A sample goes into its own row and into its hour's row in one
 * transaction, so compact() can later delete old minute rows while the hours remain. Reads choose
 * between the two tables by age or by the length of the range, and decimate() thins a result to a
 * number of columns. Failed writes leave their text in m_error.
 */
#include "store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <cmath>

namespace History {

namespace {

// The figures kept as tenths (dB and dBm) or whole numbers (kbit/s), in column order.
struct Figure {
    const char *column;
    std::optional<double> Sample::*member;
    double scale; // stored = round(value * scale)
};
// The order here fixes the order of the columns in sampleColumns() and hourColumns() and of the
// values bound and read by position. A new figure also needs its column in the schema and one more
// placeholder in open().
const Figure Figures[] = {
    {"down_kbps", &Sample::downKbps, 1},        {"up_kbps", &Sample::upKbps, 1},
    {"down_att", &Sample::downAttenuation, 10}, {"up_att", &Sample::upAttenuation, 10},
    {"down_snr", &Sample::downSnr, 10},         {"up_snr", &Sample::upSnr, 10},
    {"down_pwr", &Sample::downPower, 10},       {"up_pwr", &Sample::upPower, 10},
};

QString col(const Figure &figure) {
    return QString::fromLatin1(figure.column);
}

// A noise margin of 12.34 dB with scale 10 is kept as 123, and sampleOf() reads it back as 12.3. A
// missing figure becomes a typed null and not 0, which would pass for a real reading.
QVariant stored(const std::optional<double> &value, double scale) {
    if (!value)
        return QVariant(QMetaType::fromType<qlonglong>());
    return QVariant(static_cast<qlonglong>(std::llround(*value * scale)));
}

QVariant nullable(const std::optional<double> &value) {
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<double>());
}

// A 64-bit counter above the signed range is stored as a negative integer, and sampleOf() casts it
// back to the same unsigned value.
template <typename T> QVariant nullableInt(const std::optional<T> &value) {
    return value ? QVariant(static_cast<qlonglong>(*value)) : QVariant(QMetaType::fromType<qlonglong>());
}

std::optional<double> doubleOf(const QVariant &value) {
    if (value.isNull())
        return std::nullopt;
    return value.toDouble();
}

const char *const SchemaV1[] = {
    "CREATE TABLE samples(t INTEGER PRIMARY KEY, down_kbps INTEGER, up_kbps INTEGER, down_att INTEGER, "
    "up_att INTEGER, down_snr INTEGER, up_snr INTEGER, adsl_state INTEGER, ppp_state INTEGER)",
    "CREATE TABLE events(id INTEGER PRIMARY KEY, t INTEGER NOT NULL, kind TEXT NOT NULL, outage INTEGER, "
    "detail TEXT)",
};

// For each figure, s_ holds the sum in real units and c_ the number of samples that had it.
// Margins of 12.0 and 12.4 plus one missing give 24.4 and 2, hence a mean of 12.2, while n counts
// all 3.
QString hourlyTable() {
    QString sql = QStringLiteral("CREATE TABLE hourly(hour INTEGER PRIMARY KEY, n INTEGER NOT NULL");
    for (const auto &figure : Figures)
        sql += QStringLiteral(", s_%1 REAL, c_%1 INTEGER NOT NULL DEFAULT 0").arg(col(figure));
    sql += QStringLiteral(", min_down_snr REAL, min_up_snr REAL, added REAL)");
    return sql;
}

// v1 → v2: output power, uptime, the WAN counters and the ledger's decision; the cause of a
// recovery; the hourly means, built from the samples already there.
QStringList migrationToV2() {
    QStringList steps = {
        QStringLiteral("ALTER TABLE samples ADD COLUMN down_pwr INTEGER"),
        QStringLiteral("ALTER TABLE samples ADD COLUMN up_pwr INTEGER"),
        QStringLiteral("ALTER TABLE samples ADD COLUMN uptime INTEGER"),
        QStringLiteral("ALTER TABLE samples ADD COLUMN in_octets INTEGER"),
        QStringLiteral("ALTER TABLE samples ADD COLUMN out_octets INTEGER"),
        QStringLiteral("ALTER TABLE samples ADD COLUMN ledger TEXT"),
        QStringLiteral("ALTER TABLE samples ADD COLUMN added REAL"),
        QStringLiteral("ALTER TABLE events ADD COLUMN cause TEXT"),
        QStringLiteral("CREATE INDEX events_t ON events(t)"),
        hourlyTable(),
    };
    QString columns = QStringLiteral("hour, n");
    // Integer division drops the remainder: t = 7384 gives 2 * 3600 = 7200, the start of its hour,
    // the same key that addSample() computes.
    QString values = QStringLiteral("(t / 3600) * 3600, count(*)");
    for (const auto &figure : Figures) {
        columns += QStringLiteral(", s_%1, c_%1").arg(col(figure));
        // The ".0" forces a division in real numbers, so 123 / 10.0 gives 12.3 and not 12. Both
        // sum() and count() skip nulls.
        values += QStringLiteral(", sum(%1 / %2.0), count(%1)").arg(col(figure)).arg(figure.scale);
    }
    columns += QStringLiteral(", min_down_snr, min_up_snr, added");
    values += QStringLiteral(", min(down_snr / 10.0), min(up_snr / 10.0), sum(added)");
    steps.append(QStringLiteral("INSERT INTO hourly(%1) SELECT %2 FROM samples GROUP BY (t / 3600)")
                     .arg(columns, values));
    return steps;
}

Sample sampleOf(const QSqlQuery &query) {
    Sample sample;
    sample.at = query.value(0).toLongLong();
    int i = 1;
    for (const auto &figure : Figures) {
        const QVariant value = query.value(i++);
        if (!value.isNull())
            sample.*figure.member = value.toDouble() / figure.scale;
    }
    auto intOf = [&](int index) -> std::optional<qlonglong> {
        const QVariant value = query.value(index);
        if (value.isNull())
            return std::nullopt;
        return value.toLongLong();
    };
    if (const auto v = intOf(i++))
        sample.adslState = static_cast<int>(*v);
    if (const auto v = intOf(i++))
        sample.pppState = static_cast<int>(*v);
    if (const auto v = intOf(i++))
        sample.uptimeTicks = static_cast<std::uint64_t>(*v);
    if (const auto v = intOf(i++))
        sample.inOctets = static_cast<std::uint64_t>(*v);
    if (const auto v = intOf(i++))
        sample.outOctets = static_cast<std::uint64_t>(*v);
    if (const QVariant v = query.value(i++); !v.isNull())
        sample.ledgerDecision = v.toString();
    sample.addedBytes = doubleOf(query.value(i++));
    return sample;
}

QString sampleColumns() {
    QString columns = QStringLiteral("t");
    for (const auto &figure : Figures)
        columns += QStringLiteral(", ") + col(figure);
    return columns + QStringLiteral(", adsl_state, ppp_state, uptime, in_octets, out_octets, ledger, added");
}

Sample hourOf(const QSqlQuery &query) {
    Sample sample;
    sample.at = query.value(0).toLongLong();
    sample.samples = query.value(1).toInt();
    int i = 2;
    for (const auto &figure : Figures) {
        const QVariant sum = query.value(i++);
        const int count = query.value(i++).toInt();
        // The figure's own count divides the sum, not n, so samples without the figure do not pull
        // the mean down. A count of 0 leaves it missing.
        if (count > 0 && !sum.isNull())
            sample.*figure.member = sum.toDouble() / count;
    }
    i += 2; // the minimum noise margins
    sample.addedBytes = doubleOf(query.value(i));
    return sample;
}

QString hourColumns() {
    QString columns = QStringLiteral("hour, n");
    for (const auto &figure : Figures)
        columns += QStringLiteral(", s_%1, c_%1").arg(col(figure));
    return columns + QStringLiteral(", min_down_snr, min_up_snr, added");
}

// A missing or empty file passes, since SQLite makes a new database of it. Any other must begin
// with SQLite's 16-byte header, whose closing zero byte is why the length is given.
bool looksLikeSqlite(const QString &path) {
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return true; // open() says why
    return file.read(16) == QByteArray("SQLite format 3\0", 16);
}

} // namespace

// Qt keeps connections by name for the whole process, so the random part lets several stores exist
// at once without replacing each other's connection.
Store::Store(QString path)
    : m_path(std::move(path))
    , m_connection(QStringLiteral("velmora-history-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

Store::~Store() {
    // Qt wants no query or database handle alive when a connection is removed: the two statements
    // go first, and the braces end the life of db before removeDatabase().
    m_insertSample.reset();
    m_addHour.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
}

// open() also passes reasons of its own, such as "file is not a database", that are worded to
// match a branch here, so changing either side can change the message shown.
QString Store::describe(const QString &reason) const {
    const QString lower = reason.toLower();
    if (lower.contains(QLatin1String("locked")) || lower.contains(QLatin1String("busy")))
        return QStringLiteral("The history database %1 is in use by another program (it is locked); the line "
                              "history is not recorded while it is.")
            .arg(QDir::toNativeSeparators(m_path));
    if (lower.contains(QLatin1String("not a database")) || lower.contains(QLatin1String("malformed")) ||
        lower.contains(QLatin1String("corrupt")))
        return QStringLiteral(
                   "The history database %1 is damaged or not a database; it was left as it is and "
                   "the line history is not recorded. Move it aside to start a new one.")
            .arg(QDir::toNativeSeparators(m_path));
    return QStringLiteral("The history database %1 cannot be used: %2; the line history is not recorded.")
        .arg(QDir::toNativeSeparators(m_path), reason);
}

bool Store::fail(const QString &what, const QString &reason) {
    m_error = describe(reason.isEmpty() ? what : reason);
    return false;
}

bool Store::exec(const QString &sql) {
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (query.exec(sql))
        return true;
    return fail(sql, query.lastError().text());
}

bool Store::open() {
    m_open = false;
    m_error.clear();
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return fail({}, QStringLiteral("its folder cannot be made"));
    if (!looksLikeSqlite(m_path))
        return fail({}, QStringLiteral("file is not a database"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid())
        return fail({}, QStringLiteral("the SQLite driver of Qt SQL is missing"));
    db.setDatabaseName(m_path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=300"));
    if (!db.open())
        return fail({}, db.lastError().text());
    // Reading the version first finds a file that is no database before anything is written.
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
        return fail({}, version.lastError().text());
    const int found = version.value(0).toInt();
    version.finish();
    if (found > SchemaVersion)
        return fail({}, QStringLiteral("it was written by a newer Velmora (schema %1)").arg(found));
    // SQLite takes this setting without a full vacuum only before the first table exists, so it
    // must precede migrate(). compact() relies on it for its incremental vacuum.
    if (found == 0 && !exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL")))
        return false;
    QSqlQuery wal(db);
    if (!wal.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !wal.next())
        return fail({}, wal.lastError().text());
    if (wal.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return fail({}, QStringLiteral("database is locked"));
    wal.finish();
    // With NORMAL in WAL mode a power cut may lose the latest commits but does not damage the
    // file. With automatic checkpoints off, commits do not move the log into the database, so
    // checkpoint() has to be called during a long run or the log keeps growing.
    if (!exec(QStringLiteral("PRAGMA synchronous = NORMAL")) ||
        !exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")))
        return false;
    if (!migrate())
        return false;
    m_insertSample = std::make_unique<QSqlQuery>(db);
    // Sixteen in all: t, the 8 figures and the 7 columns that sampleColumns() adds after them.
    QString placeholders = QStringLiteral("?");
    for (int i = 1; i < 16; ++i)
        placeholders += QStringLiteral(", ?");
    m_insertSample->prepare(
        QStringLiteral("INSERT OR IGNORE INTO samples(%1) VALUES(%2)").arg(sampleColumns(), placeholders));
    QString values = QStringLiteral("?, 1");
    QString update = QStringLiteral("n = n + 1");
    for (const auto &figure : Figures) {
        values += QStringLiteral(", ?, ?");
        // "excluded" is the row that met an existing hour. Without coalesce one missing figure
        // would turn the whole sum null; its count adds 0, so the mean is unaffected.
        update += QStringLiteral(", s_%1 = coalesce(s_%1, 0) + coalesce(excluded.s_%1, 0), c_%1 = c_%1 + "
                                 "excluded.c_%1")
                      .arg(col(figure));
    }
    values += QStringLiteral(", ?, ?, ?");
    // SQLite's two-argument min() is null if either side is null, so each side falls back on the
    // other: 11.5 with null gives 11.5, and null with null stays null.
    update += QStringLiteral(
        ", min_down_snr = min(coalesce(min_down_snr, excluded.min_down_snr), coalesce(excluded.min_down_snr, "
        "min_down_snr)), min_up_snr = min(coalesce(min_up_snr, excluded.min_up_snr), "
        "coalesce(excluded.min_up_snr, "
        "min_up_snr)), added = coalesce(added, 0) + coalesce(excluded.added, 0)");
    m_addHour = std::make_unique<QSqlQuery>(db);
    m_addHour->prepare(QStringLiteral("INSERT INTO hourly(%1) VALUES(%2) ON CONFLICT(hour) DO UPDATE SET %3")
                           .arg(hourColumns(), values, update));
    m_open = true;
    return true;
}

bool Store::migrate() {
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // One write transaction: a file another program holds fails here, before anything changed.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    // Read again inside the transaction, because another process may have migrated the file since
    // open() looked.
    QSqlQuery version(db);
    int found = 0;
    if (version.exec(QStringLiteral("PRAGMA user_version")) && version.next())
        found = version.value(0).toInt();
    version.finish();
    QStringList steps;
    if (found == 0) {
        for (const char *sql : SchemaV1)
            steps.append(QString::fromLatin1(sql));
        found = 1;
    }
    if (found == 1)
        steps += migrationToV2();
    // The version is written in the same transaction as the tables, so a failure rolls both back
    // and the next open() starts from the old version.
    if (found < SchemaVersion || !steps.isEmpty())
        steps.append(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
    for (const QString &sql : steps) {
        if (!exec(sql)) {
            // ROLLBACK goes through exec(), which would overwrite m_error if it failed too, so the
            // first error is put back.
            const QString error = m_error;
            exec(QStringLiteral("ROLLBACK"));
            m_error = error;
            return false;
        }
    }
    return exec(QStringLiteral("COMMIT"));
}

// PASSIVE copies what it can without waiting for readers or writers; what is still in use stays in
// the log for a later call. A failure here does not touch m_error.
bool Store::checkpoint() {
    if (!m_open)
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    return query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
}

int Store::schemaVersion() const {
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

// Writes the row and its share of the hour in one transaction, so a failure cannot leave the two
// tables in disagreement. A second sample with the same time is ignored, the first one is kept,
// and the call still returns true.
bool Store::addSample(const Sample &given) {
    if (!m_open)
        return false;
    const Sample sample = plausible(given);
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    QSqlQuery &insert = *m_insertSample;
    int i = 0;
    // Positions follow sampleColumns(). The statement is reused from sample to sample, so missing
    // figures are bound as nulls and not skipped.
    insert.bindValue(i++, static_cast<qlonglong>(sample.at));
    for (const auto &figure : Figures)
        insert.bindValue(i++, stored(sample.*figure.member, figure.scale));
    insert.bindValue(i++, nullableInt(sample.adslState));
    insert.bindValue(i++, nullableInt(sample.pppState));
    insert.bindValue(i++, nullableInt(sample.uptimeTicks));
    insert.bindValue(i++, nullableInt(sample.inOctets));
    insert.bindValue(i++, nullableInt(sample.outOctets));
    insert.bindValue(i++, sample.ledgerDecision ? QVariant(*sample.ledgerDecision)
                                                : QVariant(QMetaType::fromType<QString>()));
    insert.bindValue(i++, nullable(sample.addedBytes));
    if (!insert.exec()) {
        fail({}, insert.lastError().text());
        const QString error = m_error;
        exec(QStringLiteral("ROLLBACK"));
        m_error = error;
        return false;
    }
    // A duplicate changes no row; adding it to the hour would count it twice in n and in the sums.
    const bool added = insert.numRowsAffected() > 0;
    if (added) {
        QSqlQuery &hour = *m_addHour;
        i = 0;
        hour.bindValue(i++, static_cast<qlonglong>(sample.at - sample.at % 3600));
        for (const auto &figure : Figures) {
            const auto &value = sample.*figure.member;
            // The stored value, so that the mean is that of what the samples hold.
            hour.bindValue(i++, value ? QVariant(std::llround(*value * figure.scale) / figure.scale)
                                      : QVariant(QMetaType::fromType<double>()));
            hour.bindValue(i++, value ? 1 : 0);
        }
        hour.bindValue(i++, nullable(sample.downSnr
                                         ? std::optional<double>(std::llround(*sample.downSnr * 10) / 10.0)
                                         : std::nullopt));
        hour.bindValue(i++,
                       nullable(sample.upSnr ? std::optional<double>(std::llround(*sample.upSnr * 10) / 10.0)
                                             : std::nullopt));
        hour.bindValue(i++, nullable(sample.addedBytes));
        if (!hour.exec()) {
            fail({}, hour.lastError().text());
            const QString error = m_error;
            exec(QStringLiteral("ROLLBACK"));
            m_error = error;
            return false;
        }
    }
    return exec(QStringLiteral("COMMIT"));
}

// Takes one of three paths, each in one transaction: an amendment only renames the open drop, a
// recovery with an outage closes that drop and adds its own row, and the rest just add a row.
bool Store::addEvent(const Event &event) {
    if (!m_open)
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QString drops;
    for (const EventKind kind : AllEventKinds) {
        if (isDrop(kind))
            drops += (drops.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1Char('\'') +
                     kindName(kind) + QLatin1Char('\'');
    }
    // An open drop is one whose outage is still null; the newest by time, then id, is taken. With
    // none open the subquery is null, "id = null" matches no row, and the UPDATE succeeds without
    // changing anything.
    const QString openDrop =
        QStringLiteral(
            "(SELECT id FROM events WHERE kind IN (%1) AND outage IS NULL ORDER BY t DESC, id DESC "
            "LIMIT 1)")
            .arg(drops);
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    auto rollback = [&](const QSqlQuery &query) {
        fail({}, query.lastError().text());
        const QString error = m_error;
        exec(QStringLiteral("ROLLBACK"));
        m_error = error;
        return false;
    };
    if (event.amendsOpenDrop) {
        QSqlQuery amend(db);
        amend.prepare(QStringLiteral("UPDATE events SET kind = ? WHERE id = %1").arg(openDrop));
        amend.addBindValue(kindName(event.kind));
        if (!amend.exec())
            return rollback(amend);
        return exec(QStringLiteral("COMMIT"));
    }
    if (event.kind == EventKind::Recovery && event.outageSeconds) {
        QSqlQuery end(db);
        // Setting outage is what closes the drop, as the next search no longer finds it. The drop
        // keeps its kind when the recovery brings no cause.
        end.prepare(QStringLiteral("UPDATE events SET outage = ?, kind = coalesce(?, kind) WHERE id = %1")
                        .arg(openDrop));
        end.addBindValue(static_cast<qlonglong>(*event.outageSeconds));
        end.addBindValue(event.cause ? QVariant(kindName(*event.cause))
                                     : QVariant(QMetaType::fromType<QString>()));
        if (!end.exec())
            return rollback(end);
    }
    QSqlQuery insert(db);
    insert.prepare(
        QStringLiteral("INSERT INTO events(t, kind, outage, cause, detail) VALUES(?, ?, ?, ?, ?)"));
    insert.addBindValue(static_cast<qlonglong>(event.at));
    insert.addBindValue(kindName(event.kind));
    insert.addBindValue(nullableInt(event.outageSeconds));
    insert.addBindValue(event.cause ? QVariant(kindName(*event.cause))
                                    : QVariant(QMetaType::fromType<QString>()));
    insert.addBindValue(event.detail);
    if (!insert.exec())
        return rollback(insert);
    return exec(QStringLiteral("COMMIT"));
}

bool Store::addEvents(const QList<Event> &events) {
    // addEvent() stands before ok in the expression below, so a failed event does not stop the
    // remaining ones from being tried.
    bool ok = true;
    for (const auto &event : events)
        ok = addEvent(event) && ok;
    return ok;
}

// Both bounds are compared with the start of an hour, so a caller who wants the hour that contains
// from must round it down, as samples() and view() do. A closed store and a failed query both give
// an empty list.
QList<Sample> Store::hourly(std::int64_t from, std::int64_t to) const {
    QList<Sample> result;
    if (!m_open)
        return result;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM hourly WHERE hour >= ? AND hour <= ? ORDER BY hour")
                      .arg(hourColumns()));
    query.addBindValue(static_cast<qlonglong>(from));
    query.addBindValue(static_cast<qlonglong>(to));
    if (!query.exec())
        return result;
    while (query.next())
        result.append(hourOf(query));
    return result;
}

QList<Sample> Store::samples(std::int64_t from, std::int64_t to) const {
    QList<Sample> result;
    if (!m_open)
        return result;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Hours before the first minute sample kept were compacted: they come as hourly means.
    QSqlQuery first(db);
    std::optional<std::int64_t> firstMinute;
    if (first.exec(QStringLiteral("SELECT min(t) FROM samples")) && first.next() && !first.value(0).isNull())
        firstMinute = first.value(0).toLongLong();
    first.finish();
    // With the first minute row at 9000 this is 9000 - 1800 - 1 = 7199: the hour starting at 3600
    // is the last taken from the means, and the one from 7200 on comes from minute rows. Without
    // minute rows the whole range is hourly.
    const std::int64_t hoursUntil = firstMinute ? *firstMinute - *firstMinute % 3600 - 1 : to;
    if (from <= hoursUntil) {
        for (const Sample &hour : hourly(from - from % 3600, std::min(to, hoursUntil))) {
            if (hour.at + 3600 <= (firstMinute ? *firstMinute : to + 3600) && hour.at + 3599 >= from)
                result.append(hour);
        }
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT %1 FROM samples WHERE t >= ? AND t <= ? ORDER BY t").arg(sampleColumns()));
    query.addBindValue(static_cast<qlonglong>(from));
    query.addBindValue(static_cast<qlonglong>(to));
    if (!query.exec())
        return result;
    while (query.next())
        result.append(sampleOf(query));
    return result;
}

QList<Sample> Store::view(std::int64_t from, std::int64_t to, int columns) const {
    // A range of exactly 3 days, 259200 seconds, still uses samples(); one second more reads
    // hourly means, which keeps the number of rows loaded down.
    const bool long_ = to - from > std::int64_t{3} * 86400;
    return decimate(long_ ? hourly(from - from % 3600, to) : samples(from, to), from, to, columns);
}

QList<Event> Store::events(std::int64_t from, std::int64_t to) const {
    QList<Event> result;
    if (!m_open)
        return result;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral(
        "SELECT t, kind, outage, cause, detail FROM events WHERE t >= ? AND t <= ? ORDER BY t, id"));
    query.addBindValue(static_cast<qlonglong>(from));
    query.addBindValue(static_cast<qlonglong>(to));
    if (!query.exec())
        return result;
    while (query.next()) {
        // A row whose kind has no known name is passed over, and the other events are still
        // returned.
        const auto kind = kindFromName(query.value(1).toString());
        if (!kind)
            continue;
        Event event;
        event.at = query.value(0).toLongLong();
        event.kind = *kind;
        if (!query.value(2).isNull())
            event.outageSeconds = query.value(2).toLongLong();
        if (!query.value(3).isNull())
            event.cause = kindFromName(query.value(3).toString());
        event.detail = query.value(4).toString();
        result.append(event);
    }
    return result;
}

std::optional<std::pair<std::int64_t, std::int64_t>> Store::span() const {
    if (!m_open)
        return std::nullopt;
    // An empty table yields nulls, which the outer min and max skip, so the result is null only
    // when all three tables are empty.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(
            QStringLiteral("SELECT min(a), max(b) FROM (SELECT min(t) a, max(t) b FROM samples UNION ALL "
                           "SELECT min(hour), max(hour) FROM hourly UNION ALL SELECT min(t), max(t) FROM "
                           "events)")) ||
        !query.next() || query.value(0).isNull())
        return std::nullopt;
    return std::make_pair(query.value(0).toLongLong(), query.value(1).toLongLong());
}

// Drops minute rows older than minuteDays, and samples, hours and events older than retentionDays.
// No means are computed here because addSample() has already filled the hourly rows. The result's
// ok is set only once the deletes are committed.
CompactResult Store::compact(std::int64_t now, int retentionDays, int minuteDays) {
    CompactResult result;
    if (!m_open)
        return result;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // For now = 10000000 and 30 days this is 7408000, then cut to 7405200. Were an hour split, its
    // deleted minutes would be in neither source of samples(), which uses means only for hours
    // before that of the first minute row.
    std::int64_t minuteCutoff = now - static_cast<std::int64_t>(minuteDays) * 86400;
    minuteCutoff -= minuteCutoff % 3600; // whole hours only
    const std::int64_t keepFrom = now - static_cast<std::int64_t>(retentionDays) * 86400;
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return result;
    auto remove = [&](const QString &sql, std::int64_t before, int &count) {
        QSqlQuery query(db);
        query.prepare(sql);
        query.addBindValue(static_cast<qlonglong>(before));
        if (!query.exec()) {
            fail({}, query.lastError().text());
            return false;
        }
        count += query.numRowsAffected();
        return true;
    };
    // The second delete of samples can find rows when retentionDays is not longer than minuteDays;
    // its count is added to minuteSamplesRemoved once all deletes have succeeded.
    int ignored = 0;
    const bool ok = remove(QStringLiteral("DELETE FROM samples WHERE t < ?"), minuteCutoff,
                           result.minuteSamplesRemoved) &&
                    remove(QStringLiteral("DELETE FROM samples WHERE t < ?"), keepFrom, ignored) &&
                    remove(QStringLiteral("DELETE FROM hourly WHERE hour < ?"), keepFrom - keepFrom % 3600,
                           result.hoursRemoved) &&
                    remove(QStringLiteral("DELETE FROM events WHERE t < ?"), keepFrom, result.eventsRemoved);
    if (!ok) {
        const QString error = m_error;
        exec(QStringLiteral("ROLLBACK"));
        m_error = error;
        return result;
    }
    result.minuteSamplesRemoved += ignored;
    if (!exec(QStringLiteral("COMMIT")))
        return result;
    // These two run after the commit and their results are not checked: the deletes are already
    // kept, so a failure here does not change ok.
    exec(QStringLiteral("PRAGMA incremental_vacuum"));
    checkpoint();
    result.ok = true;
    return result;
}

QString defaultDatabasePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/velmora/history.sqlite");
}

// The samples must be in ascending time, as the ORDER BY of the queries gives them, because a
// group is a run of neighbours with the same column number. A column without samples gives no
// entry, so gaps are not filled.
QList<Sample> decimate(const QList<Sample> &samples, std::int64_t from, std::int64_t to, int columns) {
    if (columns <= 0 || samples.size() <= columns || to <= from)
        return samples;
    QList<Sample> result;
    result.reserve(columns);
    // From 0 to 599 with 10 columns the width is 60: a sample at 125 falls in column 2 and one at
    // 599 in column 9. Without the + 1 the last second would land in a column 10.
    const double width = static_cast<double>(to - from + 1) / columns;
    qsizetype i = 0;
    while (i < samples.size()) {
        const auto column = static_cast<std::int64_t>(static_cast<double>(samples[i].at - from) / width);
        Sample mean;
        mean.at = samples[i].at;
        mean.samples = 0;
        double sums[std::size(Figures)] = {};
        int counts[std::size(Figures)] = {};
        std::optional<double> added;
        qsizetype j = i;
        for (; j < samples.size(); ++j) {
            const Sample &s = samples[j];
            if (static_cast<std::int64_t>(static_cast<double>(s.at - from) / width) != column)
                break;
            for (size_t f = 0; f < std::size(Figures); ++f) {
                if (const auto &v = s.*Figures[f].member) {
                    sums[f] += *v;
                    ++counts[f];
                }
            }
            // Traffic is summed, not averaged, and stays missing unless at least one sample of the
            // column carried it.
            if (s.addedBytes)
                added = added.value_or(0) + *s.addedBytes;
            // States cannot be averaged, so the last sample of the column decides, even when its
            // state is missing.
            mean.adslState = s.adslState;
            mean.pppState = s.pppState;
            mean.samples += s.samples;
        }
        for (size_t f = 0; f < std::size(Figures); ++f) {
            if (counts[f])
                mean.*Figures[f].member = sums[f] / counts[f];
        }
        mean.addedBytes = added;
        result.append(mean);
        i = j;
    }
    return result;
}

} // namespace History
