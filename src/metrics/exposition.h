#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

/// What the collector serves to Prometheus: a plain snapshot of its readings and the text format
/// (version 0.0.4) written from it.
namespace Metrics {

/// One direction of the ADSL line as the router last reported it.
struct LineDirection {
    std::optional<double> rateBytesPerSecond;
    std::optional<double> snrMarginDecibels;
    std::optional<double> attenuationDecibels;
    std::optional<double> outputPowerDbm;
};

/// What the router is, once it has answered: the labels of `velmora_router_info`.
struct RouterIdentity {
    QString profile;  ///< where its line figures come from: "maker", "standard" or "none"
    QString firmware; ///< what its firmware object said; empty when it has none
};

/// Everything known about one router at the moment of a scrape.
struct RouterSnapshot {
    QString router; ///< the value of the `router` label: its name or address
    std::optional<RouterIdentity> identity;
    LineDirection downstream;
    LineDirection upstream;
    std::optional<bool> adslShowtime;           ///< the line is in showtime
    std::optional<bool> pppUp;                  ///< the PPP channel's ifOperStatus is up
    std::optional<double> wanReceiveBytesTotal; ///< the ledger's count: never falls across restarts
    std::optional<double> wanTransmitBytesTotal;
    std::optional<double> quotaUsedBytes;
    std::optional<double> quotaAllowanceBytes; ///< none: no quota set
    double pppDropsTotal = 0;                  ///< the link went down while watched
    double readFailuresTotal = 0;              ///< readings the router did not answer
    /// Readings the collector could not make for a reason of its own (no descriptor, no memory): the
    /// router was not asked, so they are no silence of its.
    double localFailuresTotal = 0;
    /// Drops as the line history told them apart; none while no history is recorded.
    std::optional<double> adslLossesTotal, pppLossesTotal, routerRestartsTotal, noAnswersTotal;
    std::optional<double> lastReadingAgeSeconds;
    double readingsTotal = 0;
    bool lastReadingOk = false;
    std::optional<double> lastReadingDurationSeconds;
};

/// The version this program was built as ("0.1.0").
QString buildVersion();

/// The whole exposition: each router, and the collector's own state.
struct Snapshot {
    QList<RouterSnapshot> routers;
    QString version = buildVersion(); ///< the `version` label of `velmora_build_info`
    double startTimeSeconds = 0;      ///< the collector's start, Unix time
    double scrapesTotal = 0;          ///< scrapes answered before this one
};

/// The Prometheus text exposition of a snapshot: HELP and TYPE once per metric family, one sample per
/// router (labelled `router`, and `direction` for the two directions of the line), values the router
/// did not give left out, then the collector's own. Ends with a line end.
QByteArray exposition(const Snapshot &snapshot);
/// A label value escaped for the text format (backslash, double quote, line feed).
QByteArray labelValue(const QString &value);
/// The content type of `exposition`.
inline constexpr char ContentType[] = "text/plain; version=0.0.4; charset=utf-8";

} // namespace Metrics
