#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "history/events.h"
#include "history/sample.h"
#include "monitor/clock.h"
#include "monitor/quota.h"
#include "pages/profile.h"

namespace Snmp {
class Client;
}

namespace History {

class Store;

/// Where the sampler reads: asked afresh before each sample, so a changed router address or
/// community box takes effect at the next one.
struct SamplerTarget {
    QByteArray community;
    QString host;
    QByteArray pppIndex; ///< the PPP interface's ifTable row; empty or "0": unknown
    Pages::RouterProfile profile = Pages::RouterProfile::Maker; ///< where the line's figures are read
};

/// What one sampling produced.
struct SampleOutcome {
    Reading reading;
    Sample sample;
    QList<Event> events;
    bool stored = false; ///< the store took the sample
};

/// Samples the line on one steady interval: the ADSL page's reads (through `Pages::ADSLClick`), the
/// PPP interface's state, the router's uptime, and the WAN counters as the quota ledger booked them;
/// classifies the drops and writes samples and events to the store. It needs no window: a headless
/// collector can run it as well.
class Sampler final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Sampler)

public:
    Sampler(Snmp::Client &client, std::function<SamplerTarget()> target, Monitor::Clock &clock, Store &store,
            std::chrono::seconds interval = std::chrono::seconds(60), QObject *parent = nullptr);
    ~Sampler() override;

    void setInterval(std::chrono::seconds interval);
    std::chrono::seconds interval() const { return m_interval; }
    /// Starts the timer; the first sample is taken one interval later.
    void start();
    void stop();
    bool running() const { return m_timer.isActive(); }

    /// Takes one sample now. A sampling still under way makes this one do nothing (`nullopt`).
    QCoro::Task<std::optional<SampleOutcome>> sampleNow();

    /// The ledger booked a reading of the WAN counters: the next sample carries it.
    void ledgerBooked(const Monitor::LedgerBooking &booking);

    /// Asked at each tick of the timer: while it answers true the tick takes no sample, because
    /// another process (the collector) samples the same router into the same store.
    void setSkipWhile(std::function<bool()> skip) { m_skip = std::move(skip); }

    /// Asked when the router answered nothing: the reason when the fault was this process's own (no
    /// descriptor, no memory), else empty. The sampling is then a local failure, not a silence of the
    /// router's.
    void setLocalFailureCheck(std::function<QString()> check) { m_localFailure = std::move(check); }

Q_SIGNALS:
    /// A sampling ended with what it read and found: before `sampled` and `eventsFound`.
    void taken(const History::SampleOutcome &outcome);
    /// A sample was taken (stored or not).
    void sampled(const History::Sample &sample);
    /// Events were found.
    void eventsFound(const QList<History::Event> &events);
    /// The store refused a write: its error text.
    void storeFailed(const QString &error);

private:
    Snmp::Client &m_client;
    std::function<SamplerTarget()> m_target;
    Monitor::Clock &m_clock;
    Store &m_store;
    std::chrono::seconds m_interval;
    QTimer m_timer;
    EventClassifier m_classifier;
    bool m_busy = false;
    std::function<bool()> m_skip;
    std::function<QString()> m_localFailure;
    std::optional<Monitor::LedgerBooking> m_ledger;
    double m_ledgerAdded = 0;
    int m_sinceCheckpoint = 0;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

/// The ledger's decision as samples store it: "baseline", "growth", "wrap" or "restart".
QString decisionName(Monitor::LedgerDecision decision);

/// The sample of a page result of `Pages::ADSLClick` (figures parsed from its texts) taken at `at`.
Sample sampleFromAdslTexts(std::int64_t at, const std::function<std::optional<QString>(const char *)> &text);

} // namespace History
