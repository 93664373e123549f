/*
 * Samples the router at the ticks of a timer and hands the results to the store. A tick runs
 * sampleNow(), a coroutine that awaits the page, uptime and PPP reads in turn, builds one Sample
 * and one Reading from them, lets the classifier find events in the Reading, writes samples and
 * events and then emits the signals. Ledger bookings arrive separately through ledgerBooked() and
 * wait in members until a sampling picks them up. Since the object can be destroyed during an
 * await, a weak pointer is tested after each one before a member is touched.
 */
#include "sampler.h"

#include "history/store.h"
#include "pages/adslpage.h"
#include "snmp/client.h"
#include "snmp/counters.h"
#include "snmp/mib.h"
#include "tasks/detached.h"

namespace History {

QString decisionName(Monitor::LedgerDecision decision) {
    switch (decision) {
    case Monitor::LedgerDecision::Baseline:
        return QStringLiteral("baseline");
    case Monitor::LedgerDecision::Growth:
        return QStringLiteral("growth");
    case Monitor::LedgerDecision::Wrap:
        return QStringLiteral("wrap");
    case Monitor::LedgerDecision::Restart:
        return QStringLiteral("restart");
    case Monitor::LedgerDecision::Unexplained:
        return QStringLiteral("unexplained");
    }
    return {};
}

Sample sampleFromAdslTexts(std::int64_t at, const std::function<std::optional<QString>(const char *)> &text) {
    namespace F = Pages::AdslFields;
    // "31 dB" becomes 31, while an absent text and one without a leading number, such as "------",
    // both leave the figure missing.
    auto figure = [&](const Pages::Field &field) -> std::optional<double> {
        const auto value = text(field.name);
        return value ? numberIn(*value) : std::nullopt;
    };
    Sample sample;
    sample.at = at;
    sample.downKbps = figure(F::DownSpeed);
    sample.upKbps = figure(F::UpSpeed);
    sample.downAttenuation = figure(F::DnAtten);
    sample.upAttenuation = figure(F::UpAtten);
    sample.downSnr = figure(F::DnSnr);
    sample.upSnr = figure(F::UpSnr);
    sample.downPower = figure(F::DnOutPwr);
    sample.upPower = figure(F::UpOutPwr);
    if (const auto status = text(F::LineStatus.name))
        sample.adslState = adslStateOf(*status);
    return sample;
}

Sampler::Sampler(Snmp::Client &client, std::function<SamplerTarget()> target, Monitor::Clock &clock,
                 Store &store, std::chrono::seconds interval, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_target(std::move(target))
    , m_clock(clock)
    , m_store(store)
    , m_interval(interval) {
    m_timer.setTimerType(Qt::CoarseTimer);
    m_timer.setInterval(m_interval);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_skip && m_skip())
            return;
        // The lambda takes self as a parameter because a coroutine keeps its parameters in its
        // frame, whereas captures would die with the temporary lambda once the coroutine is
        // suspended.
        Tasks::StartDetached([](Sampler *self) -> QCoro::Task<> { co_await self->sampleNow(); }(this),
                             [](const QString &) {});
    });
}

Sampler::~Sampler() = default;

void Sampler::setInterval(std::chrono::seconds interval) {
    m_interval = interval;
    m_timer.setInterval(interval);
}

void Sampler::start() {
    m_timer.start();
}

void Sampler::stop() {
    m_timer.stop();
}

void Sampler::ledgerBooked(const Monitor::LedgerBooking &booking) {
    // Several bookings may fall between two samples: added bytes of 100 and 250 sum to 350, while
    // the counters and the decision come from the last booking.
    m_ledgerAdded += booking.added;
    m_ledger = booking;
}

QCoro::Task<std::optional<SampleOutcome>> Sampler::sampleNow() {
    if (m_busy)
        co_return std::nullopt;
    m_busy = true;
    // m_alive holds the strong reference, so this one expires with the sampler. After that even
    // m_busy must not be written, which is why the early returns below leave it alone.
    const std::weak_ptr<const bool> alive = m_alive;
    const SamplerTarget target = m_target();
    Snmp::Client &client = m_client;

    const auto adsl = co_await Pages::ADSLClick(client, target.community, target.host, target.pppIndex,
                                                Refresh::Caller::Timer, target.profile);
    if (alive.expired())
        co_return std::nullopt;
    const auto uptime =
        co_await client.SnmpGet(QByteArray(Snmp::Mib::sysUpTime), target.community, target.host);
    if (alive.expired())
        co_return std::nullopt;
    std::optional<int> ppp;
    bool pppFailed = false;
    // A router that did not answer the uptime read is not asked for the PPP state, and pppFailed
    // then stays false.
    if (!target.pppIndex.isEmpty() && target.pppIndex != "0" && uptime.ok) {
        const auto status = co_await client.SnmpGet(
            Snmp::Mib::instance(Snmp::Mib::ifOperStatus, target.pppIndex), target.community, target.host);
        if (alive.expired())
            co_return std::nullopt;
        bool ok = false;
        const int value = status.value.trimmed().toInt(&ok);
        if (status.ok && ok)
            ppp = value;
        pppFailed = !status.ok;
    }

    SampleOutcome outcome;
    // The time is taken after the reads, so it marks when they ended.
    const std::int64_t at = m_clock.now().toSecsSinceEpoch();
    outcome.sample =
        sampleFromAdslTexts(at, [&](const char *name) { return adsl.text(QString::fromLatin1(name)); });
    outcome.sample.pppState = ppp;
    if (uptime.ok) {
        if (const auto ticks = Snmp::CounterValue(uptime.value))
            outcome.sample.uptimeTicks = *ticks;
    }
    if (m_ledger) {
        outcome.sample.inOctets = m_ledger->inOctets;
        outcome.sample.outOctets = m_ledger->outOctets;
        outcome.sample.ledgerDecision = decisionName(m_ledger->decision);
        outcome.sample.addedBytes = m_ledgerAdded;
        m_ledger.reset();
        m_ledgerAdded = 0;
    }

    Reading &reading = outcome.reading;
    reading.at = at;
    // Either the uptime or the decisive page read is enough to count as an answer. An unanswered
    // sampling still goes to the classifier but adds no sample row.
    reading.answered = uptime.ok || !adsl.decisiveReadFailed;
    if (!reading.answered && m_localFailure)
        reading.localFailure = m_localFailure();
    reading.uptimeTicks = outcome.sample.uptimeTicks;
    reading.pppStatus = ppp;
    if (const auto status = adsl.text(QString::fromLatin1(Pages::AdslFields::LineStatus.name));
        status && !status->isEmpty())
        reading.lineStatus = *status;
    if (reading.answered) {
        // Only the line's own figures count: a router without the PPP user name is not failing.
        namespace F = Pages::AdslFields;
        bool partial = !uptime.ok || pppFailed || adsl.decisiveReadFailed;
        for (const Pages::Field *field : {&F::DownSpeed, &F::UpSpeed, &F::DnAtten, &F::UpAtten, &F::DnSnr,
                                          &F::UpSnr, &F::DnOutPwr, &F::UpOutPwr, &F::LineStatus})
            partial = partial || !adsl.text(QString::fromLatin1(field->name));
        reading.partial = partial;
    }
    outcome.events = m_classifier.step(reading);

    if (reading.answered)
        outcome.stored = m_store.addSample(outcome.sample);
    const bool eventsStored = m_store.addEvents(outcome.events);
    // A store that is not open raises no signal here, and a sample withheld for want of an answer
    // is not a failure.
    if (m_store.isOpen() && ((reading.answered && !outcome.stored) || !eventsStored))
        Q_EMIT storeFailed(m_store.error());
    // The log goes into the database file every 360 samples (six hours at a minute), outside the write.
    if (outcome.stored && ++m_sinceCheckpoint >= 360) {
        m_sinceCheckpoint = 0;
        m_store.checkpoint();
    }
    // m_busy is still set while directly connected slots run, so a slot that calls sampleNow()
    // gets nullopt.
    Q_EMIT taken(outcome);
    Q_EMIT sampled(outcome.sample);
    if (!outcome.events.isEmpty())
        Q_EMIT eventsFound(outcome.events);
    m_busy = false;
    co_return outcome;
}

} // namespace History
