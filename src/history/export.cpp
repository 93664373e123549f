/*
 * Turns recorded samples and events into CSV, JSON and an evidence report on the line's drops.
 * `toCsv` and `toJson` write the two lists directly, while `buildReport` first gathers them into a
 * `ReportData` that `summaryLines` and `reportCsv` turn into text. `figuresBefore` and `reportCsv`
 * both average the samples kept with a drop through `meanOf`. A missing figure stays missing on
 * the way: an empty cell in CSV, null in JSON, and no share in a mean.
 */
#include "export.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "history/store.h"

namespace History {

namespace {

// Formats without the user's locale, so the decimal separator is a point and can't be mistaken for
// the comma between CSV cells.
QString number(const std::optional<double> &value, int decimals = 1) {
    return value ? QString::number(*value, 'f', decimals) : QString();
}

template <typename T> QString integer(const std::optional<T> &value) {
    return value ? QString::number(*value) : QString();
}

QJsonValue json(const std::optional<double> &value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// JSON numbers pass through double here, which holds whole numbers exactly up to 2^53.
template <typename T> QJsonValue jsonInt(const std::optional<T> &value) {
    return value ? QJsonValue(static_cast<double>(*value)) : QJsonValue(QJsonValue::Null);
}

// Quotes a cell only when it holds a comma, a quote or a line feed, and doubles the quotes inside:
// `a "b", c` becomes `"a ""b"", c"`. The text is taken by value because `replace` changes it in
// place.
QString csvText(QString text) {
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')))
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

// The member pointer lets one loop serve every optional figure. Samples without the figure are
// left out of the count too, so 10, missing, 12 gives 11; with no figure at all there is no mean
// rather than 0.
std::optional<double> meanOf(const QList<Sample> &samples, std::optional<double> Sample::*member) {
    double sum = 0;
    int count = 0;
    for (const auto &s : samples) {
        if (const auto &v = s.*member) {
            sum += *v;
            ++count;
        }
    }
    return count ? std::optional<double>(sum / count) : std::nullopt;
}

} // namespace

QString isoTime(std::int64_t at) {
    // The conversion to UTC comes before formatting, as it is what makes Qt end the text with "Z".
    return QDateTime::fromSecsSinceEpoch(at).toUTC().toString(Qt::ISODate);
}

QString localTime(std::int64_t at) {
    return QDateTime::fromSecsSinceEpoch(at).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Smaller units are cut off, not rounded: 725 gives "12 min 5 s", and 10979 gives "3 h 2 min" with
// its last 59 seconds dropped.
QString durationText(std::int64_t seconds) {
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

// Merges the two lists in one pass, with `e` as the next event to write. Both must already be in
// ascending time, as nothing is sorted here.
QByteArray toCsv(const QList<Sample> &samples, const QList<Event> &events) {
    QStringList lines;
    lines.append(QStringLiteral(
        "time,record,down_kbps,up_kbps,down_attenuation_db,up_attenuation_db,down_snr_db,up_snr_db,"
        "down_power_dbm,up_power_dbm,adsl_state,ppp_state,uptime_ticks,in_octets,out_octets,ledger,"
        "added_bytes,samples,event,outage_s,cause,detail"));
    qsizetype e = 0;
    // The 16 repeated commas and the one after them skip columns 3 to 18, which belong to samples,
    // so the kind lands in the 19th, "event". A column added to the header has to be matched here
    // and in the sample row.
    auto eventLine = [&](const Event &event) {
        lines.append(isoTime(event.at) + QStringLiteral(",event") + QString(QLatin1Char(',')).repeated(16) +
                     QLatin1Char(',') + kindName(event.kind) + QLatin1Char(',') +
                     integer(event.outageSeconds) + QLatin1Char(',') +
                     (event.cause ? kindName(*event.cause) : QString()) + QLatin1Char(',') +
                     csvText(event.detail));
    };
    for (const auto &s : samples) {
        // The strict comparison puts a sample before an event of the same second: with samples at
        // 60 and 120, an event at 60 is written between them.
        while (e < events.size() && events[e].at < s.at)
            eventLine(events[e++]);
        QStringList cells = {isoTime(s.at),
                             QStringLiteral("sample"),
                             number(s.downKbps, 0),
                             number(s.upKbps, 0),
                             number(s.downAttenuation),
                             number(s.upAttenuation),
                             number(s.downSnr),
                             number(s.upSnr),
                             number(s.downPower),
                             number(s.upPower),
                             s.adslState ? adslStateText(*s.adslState) : QString(),
                             integer(s.pppState),
                             integer(s.uptimeTicks),
                             integer(s.inOctets),
                             integer(s.outOctets),
                             s.ledgerDecision.value_or(QString()),
                             number(s.addedBytes, 0),
                             QString::number(s.samples),
                             {},
                             {},
                             {},
                             {}};
        lines.append(cells.join(QLatin1Char(',')));
    }
    // Writes the events at or after the last sample, or all of them when there are no samples.
    while (e < events.size())
        eventLine(events[e++]);
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// Samples and events go into separate arrays and are not merged by time as in the CSV. Each key is
// set even when its figure is missing, so all objects of an array have the same keys.
QByteArray toJson(std::int64_t from, std::int64_t to, const QList<Sample> &samples,
                  const QList<Event> &events) {
    QJsonArray sampleArray;
    for (const auto &s : samples) {
        QJsonObject o;
        o[QLatin1String("time")] = isoTime(s.at);
        o[QLatin1String("down_kbps")] = json(s.downKbps);
        o[QLatin1String("up_kbps")] = json(s.upKbps);
        o[QLatin1String("down_attenuation_db")] = json(s.downAttenuation);
        o[QLatin1String("up_attenuation_db")] = json(s.upAttenuation);
        o[QLatin1String("down_snr_db")] = json(s.downSnr);
        o[QLatin1String("up_snr_db")] = json(s.upSnr);
        o[QLatin1String("down_power_dbm")] = json(s.downPower);
        o[QLatin1String("up_power_dbm")] = json(s.upPower);
        o[QLatin1String("adsl_state")] =
            s.adslState ? QJsonValue(adslStateText(*s.adslState)) : QJsonValue(QJsonValue::Null);
        o[QLatin1String("ppp_state")] = jsonInt(s.pppState);
        o[QLatin1String("uptime_ticks")] = jsonInt(s.uptimeTicks);
        o[QLatin1String("in_octets")] = jsonInt(s.inOctets);
        o[QLatin1String("out_octets")] = jsonInt(s.outOctets);
        o[QLatin1String("ledger")] =
            s.ledgerDecision ? QJsonValue(*s.ledgerDecision) : QJsonValue(QJsonValue::Null);
        // Rounded to whole bytes, as the CSV does with zero decimals; a missing value is passed on
        // as missing so that it becomes null.
        o[QLatin1String("added_bytes")] =
            json(s.addedBytes ? std::optional<double>(std::round(*s.addedBytes)) : std::nullopt);
        o[QLatin1String("samples")] = s.samples;
        sampleArray.append(o);
    }
    QJsonArray eventArray;
    for (const auto &event : events) {
        QJsonObject o;
        o[QLatin1String("time")] = isoTime(event.at);
        o[QLatin1String("kind")] = kindName(event.kind);
        o[QLatin1String("text")] = kindText(event.kind);
        o[QLatin1String("outage_s")] = jsonInt(event.outageSeconds);
        o[QLatin1String("cause")] =
            event.cause ? QJsonValue(kindName(*event.cause)) : QJsonValue(QJsonValue::Null);
        o[QLatin1String("detail")] = event.detail;
        eventArray.append(o);
    }
    QJsonObject root;
    root[QLatin1String("from")] = isoTime(from);
    root[QLatin1String("to")] = isoTime(to);
    root[QLatin1String("samples")] = sampleArray;
    root[QLatin1String("events")] = eventArray;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

ReportData buildReport(const Store &store, std::int64_t from, std::int64_t to) {
    // The ten minutes before a drop at the span's start are part of its evidence.
    QList<Sample> samples = store.samples(from - 600, to);
    // Events start at `from` itself, so the earlier samples serve only as evidence for drops; the
    // other overload removes them once they are used.
    return buildReport(from, to, std::move(samples), store.events(from, to));
}

// Takes both lists by value, because it trims the samples and then moves both into the report. A
// drop near `from` gets its full evidence only if the samples passed in reach back 600 seconds
// before it.
ReportData buildReport(std::int64_t from, std::int64_t to, QList<Sample> samples, QList<Event> events) {
    ReportData report;
    report.from = from;
    report.to = to;
    // Adding 86399 rounds a started day up: 90000 seconds count as 2 days. The minimum of 1 keeps
    // an empty span from causing a division by zero in `summaryLines`.
    report.days = std::max<int>(1, static_cast<int>((to - from + 86399) / 86400));
    for (const auto &event : events) {
        if (!isDrop(event.kind))
            continue;
        ReportDrop drop;
        drop.event = event;
        for (const auto &s : samples) {
            // The drop's own second is left out: a line or PPP loss carries the time of the
            // reading that found it, so that sample already belongs to the outage.
            if (s.at >= event.at - 600 && s.at < event.at)
                drop.before.append(s);
        }
        report.drops.append(drop);
        report.dropsPerDay[QDateTime::fromSecsSinceEpoch(event.at).date()] += 1;
        // An outage counts only as far as the span's end: one of 900 seconds that begins 300
        // seconds before `to` adds 300. One with no length yet is counted up to `to`.
        report.secondsDown +=
            event.outageSeconds ? std::min(*event.outageSeconds, to - event.at) : to - event.at;
    }
    // Has to come after the loop above, which still needs the earlier samples for `before`, and
    // ahead of the search below, so that the worst margins come from the span itself.
    samples.erase(
        std::remove_if(samples.begin(), samples.end(), [from](const Sample &s) { return s.at < from; }),
        samples.end());
    for (const auto &s : samples) {
        // The lowest margin is the worst. The strict comparison keeps the time of the first sample
        // when several share the same value.
        if (s.downSnr && (!report.worstDownSnr || *s.downSnr < *report.worstDownSnr)) {
            report.worstDownSnr = s.downSnr;
            report.worstDownSnrAt = s.at;
        }
        if (s.upSnr && (!report.worstUpSnr || *s.upSnr < *report.worstUpSnr)) {
            report.worstUpSnr = s.upSnr;
            report.worstUpSnrAt = s.at;
        }
    }
    report.samples = std::move(samples);
    report.events = std::move(events);
    return report;
}

QStringList summaryLines(const ReportData &report) {
    QStringList lines;
    lines.append(QStringLiteral("Span: %1 to %2").arg(localTime(report.from), localTime(report.to)));
    // The cast makes this a floating-point division: 3 drops in 2 days give 1.5, not 1.
    lines.append(QStringLiteral("Drops: %1 (%2 a day)")
                     .arg(report.drops.size())
                     .arg(QString::number(static_cast<double>(report.drops.size()) / report.days, 'f', 1)));
    // Each kind of drop gets its line even when its count is 0, in the order of `AllEventKinds`.
    for (const EventKind kind : AllEventKinds) {
        if (!isDrop(kind))
            continue;
        const auto count = std::count_if(report.drops.cbegin(), report.drops.cend(),
                                         [kind](const ReportDrop &d) { return d.event.kind == kind; });
        lines.append(QStringLiteral("  %1: %2").arg(kindText(kind)).arg(count));
    }
    lines.append(QStringLiteral("Time down: %1").arg(durationText(report.secondsDown)));
    // Tests the value, not its time, which stays 0 without readings and would print as a date
    // around 1970.
    lines.append(report.worstDownSnr ? QStringLiteral("Worst SNR margin down: %1 dB at %2")
                                           .arg(QString::number(*report.worstDownSnr, 'f', 1),
                                                localTime(report.worstDownSnrAt))
                                     : QStringLiteral("Worst SNR margin down: no readings"));
    lines.append(report.worstUpSnr
                     ? QStringLiteral("Worst SNR margin up: %1 dB at %2")
                           .arg(QString::number(*report.worstUpSnr, 'f', 1), localTime(report.worstUpSnrAt))
                     : QStringLiteral("Worst SNR margin up: no readings"));
    // QMap iterates by ascending key, so the days come out in date order.
    for (auto it = report.dropsPerDay.cbegin(); it != report.dropsPerDay.cend(); ++it)
        lines.append(QStringLiteral("  %1: %2 drop(s)").arg(it.key().toString(Qt::ISODate)).arg(it.value()));
    return lines;
}

QString figuresBefore(const ReportDrop &drop) {
    if (drop.before.isEmpty())
        return QStringLiteral("no readings in the 10 minutes before");
    // Gives "down/up". A figure missing from all the samples leaves its side empty, as in "11.0/".
    auto pair = [&](std::optional<double> Sample::*down, std::optional<double> Sample::*up,
                    int decimals) -> QString {
        return number(meanOf(drop.before, down), decimals) + QLatin1Char('/') +
               number(meanOf(drop.before, up), decimals);
    };
    return QStringLiteral("SNR %1 dB, attenuation %2 dB, sync %3 kbps")
        .arg(pair(&Sample::downSnr, &Sample::upSnr, 1),
             pair(&Sample::downAttenuation, &Sample::upAttenuation, 1),
             pair(&Sample::downKbps, &Sample::upKbps, 0));
}

// The summary goes first as lines marked "# ", so a reader of the table has to skip these to reach
// the column names. Trimming removes the indent that `summaryLines` gives its detail lines.
QByteArray reportCsv(const ReportData &report) {
    QStringList lines;
    for (const QString &line : summaryLines(report))
        lines.append(QStringLiteral("# ") + line.trimmed());
    lines.append(
        QStringLiteral("time,kind,text,outage_s,samples_before,down_snr_db,up_snr_db,down_attenuation_db,"
                       "up_attenuation_db,down_kbps,up_kbps"));
    // The cells follow the header's order. The number of samples shows how much the means rest on;
    // when it is 0 the cells after it are empty.
    for (const auto &drop : report.drops) {
        lines.append(QStringList{
            isoTime(drop.event.at), kindName(drop.event.kind), csvText(kindText(drop.event.kind)),
            integer(drop.event.outageSeconds), QString::number(drop.before.size()),
            number(meanOf(drop.before, &Sample::downSnr)), number(meanOf(drop.before, &Sample::upSnr)),
            number(meanOf(drop.before, &Sample::downAttenuation)),
            number(meanOf(drop.before, &Sample::upAttenuation)),
            number(meanOf(drop.before, &Sample::downKbps), 0),
            number(meanOf(drop.before, &Sample::upKbps), 0)}
                         .join(QLatin1Char(',')));
    }
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

} // namespace History
