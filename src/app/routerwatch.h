#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "history/sampler.h"
#include "history/store.h"
#include "metrics/exposition.h"
#include "monitor/clock.h"
#include "monitor/connectionmonitor.h"
#include "monitor/httpfetcher.h"
#include "monitor/quota.h"
#include "pages/routerinterfaces.h"
#include "settings/settingsfile.h"

namespace Snmp {
class Client;
}

namespace App {

/// One router the collector watches: a name for its metrics and the settings file that holds its
/// address, community, quota and ledger.
struct WatchTarget {
    QString name;
    QString settingsPath;
    QString host; ///< empty: the settings file's router address
};

/// What the window does for one router without the window: the quota ledger, the PPP link watch and
/// the line's figures, read on each tick and kept for the metrics.
class RouterWatch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RouterWatch)

public:
    RouterWatch(WatchTarget target, Snmp::Client &client, Monitor::Clock &clock, Monitor::HttpFetcher &http,
                QObject *parent = nullptr);
    ~RouterWatch() override;

    /// Loads the settings file and takes its stored ledger back; the reason when it cannot be read.
    QString load();
    /// One reading: the ledger's, the link's and the line's. A tick while one is under way does nothing.
    QCoro::Task<> tick();
    /// Whether a tick is under way.
    bool busy() const { return m_busy; }
    /// Writes "MBUsed" and the ledger to the settings file now; the reason when it failed.
    QString saveLedger();
    /// The figures as of `now`.
    Metrics::RouterSnapshot snapshot(const QDateTime &now) const;
    const WatchTarget &target() const { return m_target; }
    QString host() const { return m_router.host; }

    /// Records the line history as the window does: samples on the history's interval from the
    /// settings file into `databasePath` (empty: the settings' "Database", else the default file),
    /// with the ledger's bookings, and counts the drops it tells apart for the metrics. Call after
    /// `load()`. The reason when the database cannot be opened: the watch then goes on without.
    QString recordHistory(const QString &databasePath = {});
    /// The history's database while one is recorded, else nullptr.
    const History::Store *historyStore() const { return m_history.get(); }

    /// Called with the figures after every tick: where a store of readings over time plugs in.
    void setSampleSink(std::function<void(const Metrics::RouterSnapshot &)> sink) {
        m_sink = std::move(sink);
    }

Q_SIGNALS:
    /// A line of the link log or a notice, for the collector's output.
    void logLine(const QString &line);
    /// A tick ended.
    void tickFinished();

private:
    /// The line's figures for the metrics, through the router's profile.
    QCoro::Task<> readLine();
    QCoro::Task<> readMakerLine();
    QCoro::Task<> readStandardLine();
    void forgetLine();
    /// Counts the drops the line history told apart, for the metrics.
    void countDrops(const QList<History::Event> &events);

    WatchTarget m_target;
    Snmp::Client &m_client;
    Monitor::Clock &m_clock;
    Monitor::Quota m_quota;
    Monitor::ConnectionMonitor m_monitor;
    Monitor::Router m_router;
    Settings::Values m_settings;
    Pages::RouterInterfaces m_interfaces;
    std::function<void(const Metrics::RouterSnapshot &)> m_sink;
    std::unique_ptr<History::Store> m_history;
    std::unique_ptr<History::Sampler> m_sampler;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);

    bool m_busy = false;
    bool m_interfacesFound = false;
    Metrics::RouterSnapshot m_figures;
    QDateTime m_lastAnswer;
    std::optional<bool> m_pppWasUp;
    bool m_localFailing = false; ///< the last reading failed on this computer
};

} // namespace App
