#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>
#include <optional>

#include "history/events.h"
#include "history/sample.h"

namespace History {

class Store;

/// A time as exports write it: ISO 8601 in UTC, "2026-12-15T17:38:00Z".
QString isoTime(std::int64_t at);
/// A time as the page and the report show it: local "2026-12-15 18:38".
QString localTime(std::int64_t at);
/// An outage length: "45 s", "12 min 5 s", "3 h 2 min".
QString durationText(std::int64_t seconds);

/// The span as CSV: a header, then one row a record ("sample" or "event") in time order, samples
/// before events of the same second. A missing figure is an empty cell.
QByteArray toCsv(const QList<Sample> &samples, const QList<Event> &events);
/// The span as JSON: {"from", "to", "samples": [...], "events": [...]}; missing figures are null.
QByteArray toJson(std::int64_t from, std::int64_t to, const QList<Sample> &samples,
                  const QList<Event> &events);

/// One drop of the report, with the line's figures in the ten minutes before it.
struct ReportDrop {
    Event event;
    QList<Sample> before;
};

/// The data of the evidence report for a span.
struct ReportData {
    std::int64_t from = 0, to = 0;
    QList<Sample> samples; ///< the span's samples (minute samples, or hourly means where compacted)
    QList<Event> events;
    QList<ReportDrop> drops;
    QMap<QDate, int> dropsPerDay; ///< local dates; days without drops are absent
    std::int64_t secondsDown = 0; ///< the outages' lengths added up (an open one until `to`)
    std::optional<double> worstDownSnr, worstUpSnr;
    std::int64_t worstDownSnrAt = 0, worstUpSnrAt = 0;
    int days = 0; ///< days the span covers, at least 1
};

/// The report's data for `from` to `to`, read from the store.
ReportData buildReport(const Store &store, std::int64_t from, std::int64_t to);
/// The same from samples and events already read.
ReportData buildReport(std::int64_t from, std::int64_t to, QList<Sample> samples, QList<Event> events);
/// The report as CSV: the summary lines, then one line a drop with its figures before it.
QByteArray reportCsv(const ReportData &report);
/// The summary lines: "Drops: 3 (1.5 a day)", "Time down: 12 min 5 s", "Worst SNR margin: ...".
QStringList summaryLines(const ReportData &report);
/// The figures of the samples before a drop in one line: "SNR 11.0/14.0 dB, attenuation 32.0/18.0 dB,
/// sync 8128/832 kbps" (means of the ten minutes; "no readings" when there were none).
QString figuresBefore(const ReportDrop &drop);

} // namespace History
