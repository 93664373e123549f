#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "history/events.h"
#include "history/sample.h"

class QSqlQuery;

namespace History {

/// What a compaction did.
struct CompactResult {
    bool ok = false;
    int minuteSamplesRemoved = 0; ///< older than the minute span: their hourly means stay
    int hoursRemoved = 0;         ///< hourly means older than the retention
    int eventsRemoved = 0;        ///< events older than the retention
};

/// The line's history: one SQLite file (WAL mode) holding the minute samples, their hourly means and
/// the events. The schema carries its version (`PRAGMA user_version`) and older files are migrated
/// when opened. A file that is locked by another program, damaged, or not a database at all is left
/// exactly as it is: `open` fails with a text that says why, and every later call does nothing, so
/// the program goes on without history.
class Store {
public:
    /// The schema this program writes. 1: samples without power, uptime and octets; events without
    /// cause; no hourly means.
    static constexpr int SchemaVersion = 2;

    explicit Store(QString path);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    /// Opens (creating the file and its folder when missing) and migrates. False: `error()` says why.
    bool open();
    bool isOpen() const { return m_open; }
    /// The last problem, for the user: empty when there was none.
    const QString &error() const { return m_error; }
    const QString &path() const { return m_path; }
    /// The schema version of the open file.
    int schemaVersion() const;

    /// Stores one sample (impossible figures as missing) and adds it to its hour's mean. A second
    /// sample of the same second is ignored.
    bool addSample(const Sample &sample);
    /// Stores one event. A recovery also ends the open drop (its outage length, and its kind when the
    /// recovery names another cause); an event that `amendsOpenDrop` changes the open drop's kind.
    bool addEvent(const Event &event);
    bool addEvents(const QList<Event> &events);

    /// Minute samples from `from` to `to` (inclusive), oldest first; hours whose minute samples
    /// were compacted away come as hourly means (`samples` > 1).
    QList<Sample> samples(std::int64_t from, std::int64_t to) const;
    /// The hourly means of the hours that begin from `from` to `to`, oldest first.
    QList<Sample> hourly(std::int64_t from, std::int64_t to) const;
    /// What a graph `columns` wide shows of the span: hourly means for spans over three days, else
    /// the minute samples, at most one point per column (see `decimate`).
    QList<Sample> view(std::int64_t from, std::int64_t to, int columns) const;
    /// Events from `from` to `to`, oldest first.
    QList<Event> events(std::int64_t from, std::int64_t to) const;
    /// The first and last time anything was stored; nothing for an empty store.
    std::optional<std::pair<std::int64_t, std::int64_t>> span() const;

    /// Copies the write-ahead log into the database file (a passive checkpoint). The store does
    /// this only when asked, never inside `addSample`, so a sample's write stays short; the sampler
    /// asks every few hundred samples, and compaction and closing do it too.
    bool checkpoint();

    /// Drops minute samples older than `minuteDays` (their hourly means stay) and everything older
    /// than `retentionDays`, counted back from `now`.
    CompactResult compact(std::int64_t now, int retentionDays, int minuteDays = 31);

private:
    bool fail(const QString &what, const QString &reason);
    bool exec(const QString &sql);
    bool migrate();
    QString describe(const QString &reason) const;

    QString m_path;
    QString m_connection;
    QString m_error;
    bool m_open = false;
    std::unique_ptr<QSqlQuery> m_insertSample;
    std::unique_ptr<QSqlQuery> m_addHour;
};

/// Where the program and velmora-cli keep the history when the settings name no other file:
/// "velmora/history.sqlite" in the user's data folder ($XDG_DATA_HOME, else ~/.local/share).
QString defaultDatabasePath();

/// At most `columns` points for the span: the samples of each column's time slice become one, the
/// mean of each figure (traffic added up), stamped at the slice's first sample.
QList<Sample> decimate(const QList<Sample> &samples, std::int64_t from, std::int64_t to, int columns);

} // namespace History
