/*
 * Turns a snapshot into Prometheus text by appending to one byte array from top to bottom. The
 * figures of the routers are table driven: `families()` pairs a metric name with a function that
 * reads one optional value from a `RouterSnapshot`, and `exposition()` runs each row over each
 * router, so a missing value gives no sample line. Build, identity, start time and scrape count
 * are written by hand around that loop. Text taken from the snapshot goes through `labelValue()`
 * and its figures through `number()`. The table is built once and only read afterwards.
 */
#include "exposition.h"

#include <QLocale>
#include <cmath>
#include <functional>

namespace Metrics {

namespace {

// NaN and the infinities are handled first because Qt would spell them its own way at the last
// line. The whole-number branch stops short of 2^53, which also keeps the cast within the range of
// `qint64`: 1500000.0 prints as "1500000", and -0.0 as "0".
QByteArray number(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    // Whole numbers (byte counts up to 2^53) print without an exponent.
    if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0)
        return QByteArray::number(static_cast<qint64>(value));
    // The shortest digits that read back as the same double: 0.1 prints as "0.1", with no rounding
    // noise and no precision lost.
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

using Reading = std::function<std::optional<double>(const RouterSnapshot &)>;

// One row of the metric table, giving at most one sample per router. The strings are kept as bare
// pointers, so they must be literals or static arrays that live as long as the table.
struct Family {
    const char *name;
    const char *type;
    // Null marks a row that continues the family of the row above it.
    const char *help;
    Reading reading;
    // Copied between the braces as it stands, without a leading comma, so quotes and escapes must
    // already be in place.
    const char *extraLabels = nullptr; ///< e.g. "kind=\"ppp_down\""
};

// Keeps "not known" apart from "no": an empty input stays empty and its sample is left out, where
// a 0 would report the line or channel as down. A plain bool such as `lastReadingOk` converts to a
// filled optional, so it gives a sample in any case.
std::optional<double> flag(std::optional<bool> value) {
    if (!value)
        return std::nullopt;
    return *value ? 1.0 : 0.0;
}

// The order of the rows matters. A row without help text must come straight after the rows of the
// same name, because the text format wants the samples of a metric in one group under its HELP and
// TYPE. Rows that wrap a plain double print even at 0, while those returning an optional vanish
// when it is empty.
const QList<Family> &families() {
    using R = RouterSnapshot;
    // The line's figures: one family each, its two directions told apart by a label so that they
    // can be summed, compared and graphed together.
    static const char Down[] = "direction=\"downstream\"";
    // Static like `Down`, because the table keeps the pointer after this call has returned.
    static const char Up[] = "direction=\"upstream\"";
    static const QList<Family> list{
        {"velmora_line_rate_bytes_per_second", "gauge",
         "Line rate the modem synchronised at, in bytes per second, by direction.",
         [](const R &r) { return r.downstream.rateBytesPerSecond; }, Down},
        {"velmora_line_rate_bytes_per_second", "gauge", nullptr,
         [](const R &r) { return r.upstream.rateBytesPerSecond; }, Up},
        {"velmora_line_snr_margin_decibels", "gauge", "Signal-to-noise margin of the line, by direction.",
         [](const R &r) { return r.downstream.snrMarginDecibels; }, Down},
        {"velmora_line_snr_margin_decibels", "gauge", nullptr,
         [](const R &r) { return r.upstream.snrMarginDecibels; }, Up},
        {"velmora_line_attenuation_decibels", "gauge", "Attenuation of the line, by direction.",
         [](const R &r) { return r.downstream.attenuationDecibels; }, Down},
        {"velmora_line_attenuation_decibels", "gauge", nullptr,
         [](const R &r) { return r.upstream.attenuationDecibels; }, Up},
        {"velmora_line_output_power_dbm", "gauge", "Output power on the line in dBm, by direction.",
         [](const R &r) { return r.downstream.outputPowerDbm; }, Down},
        {"velmora_line_output_power_dbm", "gauge", nullptr,
         [](const R &r) { return r.upstream.outputPowerDbm; }, Up},
        {"velmora_adsl_showtime", "gauge", "1 when the ADSL line is in showtime, else 0.",
         [](const R &r) { return flag(r.adslShowtime); }},
        {"velmora_ppp_up", "gauge", "1 when the PPP channel is up, else 0.",
         [](const R &r) { return flag(r.pppUp); }},
        {"velmora_wan_receive_bytes_total", "counter",
         "Bytes received on the WAN interface as the quota ledger counted them.",
         [](const R &r) { return r.wanReceiveBytesTotal; }},
        {"velmora_wan_transmit_bytes_total", "counter",
         "Bytes sent on the WAN interface as the quota ledger counted them.",
         [](const R &r) { return r.wanTransmitBytesTotal; }},
        {"velmora_quota_used_bytes", "gauge", "Quota used in the current period.",
         [](const R &r) { return r.quotaUsedBytes; }},
        {"velmora_quota_allowance_bytes", "gauge", "Full quota of the period.",
         [](const R &r) { return r.quotaAllowanceBytes; }},
        {"velmora_drops_total", "counter", "Connection drops seen by the collector, by kind.",
         [](const R &r) { return std::optional<double>(r.pppDropsTotal); }, "kind=\"ppp_down\""},
        {"velmora_drops_total", "counter", nullptr,
         [](const R &r) { return std::optional<double>(r.readFailuresTotal); }, "kind=\"router_silent\""},
        {"velmora_local_failures_total", "counter",
         "Readings the collector could not make for a reason of its own (no descriptor, no memory); "
         "the router was not asked.",
         [](const R &r) { return std::optional<double>(r.localFailuresTotal); }},
        {"velmora_line_drops_total", "counter", "Drops as the line history told them apart, by kind.",
         [](const R &r) { return r.adslLossesTotal; }, "kind=\"adsl_loss\""},
        {"velmora_line_drops_total", "counter", nullptr, [](const R &r) { return r.pppLossesTotal; },
         "kind=\"ppp_loss\""},
        {"velmora_line_drops_total", "counter", nullptr, [](const R &r) { return r.routerRestartsTotal; },
         "kind=\"router_restart\""},
        {"velmora_line_drops_total", "counter", nullptr, [](const R &r) { return r.noAnswersTotal; },
         "kind=\"no_answer\""},
        {"velmora_last_reading_age_seconds", "gauge", "Seconds since the router last answered a reading.",
         [](const R &r) { return r.lastReadingAgeSeconds; }},
        {"velmora_readings_total", "counter", "Readings of the router the collector started.",
         [](const R &r) { return std::optional<double>(r.readingsTotal); }},
        {"velmora_last_reading_success", "gauge", "1 when the last reading was answered, else 0.",
         [](const R &r) { return flag(r.lastReadingOk); }},
        {"velmora_last_reading_duration_seconds", "gauge", "How long the last reading took.",
         [](const R &r) { return r.lastReadingDurationSeconds; }},
    };
    return list;
}

} // namespace

// Going byte by byte over UTF-8 is sound because the bytes of a multi-byte character are all 0x80
// or above and so never equal one of the three escaped characters. One pass also keeps the added
// backslashes from being escaped again: `a"b\c` becomes `a\"b\\c`.
QByteArray labelValue(const QString &value) {
    QByteArray out;
    for (const char c : value.toUtf8()) {
        if (c == '\\')
            out.append("\\\\");
        else if (c == '"')
            out.append("\\\"");
        else if (c == '\n')
            out.append("\\n");
        else
            out.append(c);
    }
    return out;
}

QString buildVersion() {
    // The macro must expand to a string literal, since `QStringLiteral` works on nothing else.
    return QStringLiteral(VELMORA_VERSION);
}

QByteArray exposition(const Snapshot &snapshot) {
    QByteArray out;
    out.append("# HELP velmora_build_info The collector's version, and the Qt it runs on; always 1.\n"
               "# TYPE velmora_build_info gauge\n"
               "velmora_build_info{version=\"");
    out.append(labelValue(snapshot.version)).append("\",qt=\"").append(qVersion()).append("\"} 1\n");
    out.append("# HELP velmora_router_info What each router is: the profile its line figures are read "
               "through and its firmware; always 1.\n"
               "# TYPE velmora_router_info gauge\n");
    // A router without an identity gets no info line, though HELP and TYPE are already written; an
    // identity with no firmware text still prints `firmware=""`.
    for (const RouterSnapshot &router : snapshot.routers) {
        if (!router.identity)
            continue;
        out.append("velmora_router_info{router=\"").append(labelValue(router.router));
        out.append("\",profile=\"").append(labelValue(router.identity->profile));
        out.append("\",firmware=\"").append(labelValue(router.identity->firmware)).append("\"} 1\n");
    }
    for (const Family &family : families()) {
        // A family that continues the one before (another kind) shares its HELP and TYPE.
        if (family.help) {
            out.append("# HELP ").append(family.name).append(' ').append(family.help).append('\n');
            out.append("# TYPE ").append(family.name).append(' ').append(family.type).append('\n');
        }
        // A router named "home" with 3 drops gives
        // `velmora_drops_total{router="home",kind="ppp_down"} 3`. Router names must differ within
        // a snapshot, or two samples would carry the same labels.
        for (const RouterSnapshot &router : snapshot.routers) {
            const auto value = family.reading(router);
            if (!value)
                continue;
            out.append(family.name).append("{router=\"").append(labelValue(router.router)).append('"');
            if (family.extraLabels)
                out.append(',').append(family.extraLabels);
            out.append("} ").append(number(*value)).append('\n');
        }
    }
    out.append("# HELP velmora_collector_start_time_seconds When the collector started, Unix time.\n"
               "# TYPE velmora_collector_start_time_seconds gauge\n"
               "velmora_collector_start_time_seconds ");
    out.append(number(snapshot.startTimeSeconds)).append('\n');
    out.append("# HELP velmora_collector_scrapes_total Scrapes of these metrics answered before this one.\n"
               "# TYPE velmora_collector_scrapes_total counter\n"
               "velmora_collector_scrapes_total ");
    out.append(number(snapshot.scrapesTotal)).append('\n');
    return out;
}

} // namespace Metrics
