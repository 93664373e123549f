/*
 * Runs the sampler against a simulated agent, with a clock moved by hand, and checks what a
 * sampling passes on: the outcome it returns, the events it signals and the rows in the store. A
 * test sets the agent's values first and samples afterwards, since the sampler learns of a change
 * by asking the agent. The last test leaves the sampling to the sampler's own timer instead.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "../pages/agentfixture.h"
#include "history/sampler.h"
#include "history/store.h"
#include "snmp/mib.h"

using namespace History;
using namespace Snmp::Mib;

namespace {

// Stands still until a test changes `at`, so that times and outages come out exact, however long a
// sampling really takes.
class StepClock final : public Monitor::Clock {
public:
    QDateTime now() const override { return at; }
    QDateTime at = QDateTime::fromSecsSinceEpoch(1'749'999'600);
};

} // namespace

class TstSampler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void samplesAndTellsDropsApart() {
        PagesTest::AgentFixture f;
        f.text(adslDownstreamRate, "8128");
        f.text(adslUpstreamRate, "832");
        f.integer(adslDownstreamAttenuation, 32);
        f.integer(adslUpstreamAttenuation, 18);
        f.integer(adslDownstreamSnr, 11);
        f.integer(adslUpstreamSnr, 14);
        f.integer(adslDownstreamPower, 19);
        f.integer(adslUpstreamPower, 12);
        f.integer(adslLineStatus, 2);
        f.integer(adslLineMode, 3);
        // The index 3 matches the interface named in the sampler's target below; the PPP state is
        // read from that instance.
        f.integer(instance(ifOperStatus, "3"), 1);
        quint32 uptime = 500000;
        f.counter(sysUpTime, uptime, Snmp::Ber::TimeTicks);

        // Declared before the store, so the store is destroyed first and the directory is removed
        // after it.
        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("history.sqlite")));
        QVERIFY(store.open());
        StepClock clock;
        Sampler sampler(
            f.client,
            [] {
                return SamplerTarget{"public", PagesTest::Loopback, "3"};
            },
            clock, store);
        QList<Event> seen;
        connect(&sampler, &Sampler::eventsFound, this, [&](const QList<Event> &events) { seen += events; });
        // Lets one minute pass and samples. The clock moves 60 seconds and the uptime 6000
        // hundredths, both before the request goes out, so that the uptime keeps growing: a fall
        // in it counts as a restart. `waitFor` runs the event loop until the sampling is done.
        auto step = [&] {
            clock.at = clock.at.addSecs(60);
            uptime += 6000;
            f.counter(sysUpTime, uptime, Snmp::Ber::TimeTicks);
            return QCoro::waitFor(sampler.sampleNow());
        };

        // Two bookings fall before the first sample. The sample takes the counter and the decision
        // from the later one, 1200 and wrap, but the bytes of both are added up: 300 + 200 = 500.
        sampler.ledgerBooked(
            Monitor::LedgerBooking{clock.at, 1000, 2000, Monitor::LedgerDecision::Growth, 300});
        sampler.ledgerBooked(
            Monitor::LedgerBooking{clock.at, 1200, 2100, Monitor::LedgerDecision::Wrap, 200});
        auto outcome = step();
        QVERIFY(outcome);
        QVERIFY(outcome->stored);
        QVERIFY(outcome->events.isEmpty());
        QCOMPARE(outcome->sample.downSnr, std::optional<double>(11));
        QCOMPARE(outcome->sample.pppState, std::optional<int>(1));
        QCOMPARE(outcome->sample.inOctets, std::optional<std::uint64_t>(1200));
        QCOMPARE(outcome->sample.ledgerDecision, std::optional<QString>(QStringLiteral("wrap")));
        QCOMPARE(outcome->sample.addedBytes, std::optional<double>(500));

        // An impossible noise margin is stored as missing.
        f.integer(adslDownstreamSnr, 32'000'000);
        // One impossible value does not cost the whole sample. This row is read back below as
        // `samples[1]`, without its downstream margin but with the upstream 14.
        QVERIFY(step()->stored);
        f.integer(adslDownstreamSnr, 11);

        // The line leaves Showtime.
        f.integer(adslLineStatus, 0);
        f.integer(instance(ifOperStatus, "3"), 2);
        outcome = step();
        // The line and PPP are both down here, yet there is a single event: the loss of the line
        // covers that of PPP.
        QCOMPARE(outcome->events.size(), 1);
        QCOMPARE(outcome->events[0].kind, EventKind::AdslLoss);
        f.integer(adslLineStatus, 2);
        f.integer(instance(ifOperStatus, "3"), 1);
        QCOMPARE(step()->events.value(0).kind, EventKind::Recovery);

        // PPP alone goes down.
        f.integer(instance(ifOperStatus, "3"), 2);
        QCOMPARE(step()->events.value(0).kind, EventKind::PppLoss);
        f.integer(instance(ifOperStatus, "3"), 1);
        QCOMPARE(step()->events.value(0).kind, EventKind::Recovery);

        // The router restarts.
        uptime = 1000;
        // `step` adds its 6000 first, so the agent reports 7000, far below the 536000 of the
        // sampling before. The line is up in the same reading, so the recovery follows the restart
        // at once; it is counted in the totals below.
        QCOMPARE(step()->events.value(0).kind, EventKind::RouterRestart);

        const auto samples = store.samples(0, clock.at.toSecsSinceEpoch());
        // One sample for each of the seven calls of `step`. The last was taken at `clock.at`
        // itself, so the range has to include its upper end.
        QCOMPARE(samples.size(), 7);
        QVERIFY(!samples[1].downSnr);
        QCOMPARE(samples[1].upSnr, std::optional<double>(14));
        QCOMPARE(samples[2].adslState, std::optional<int>(0));
        const auto events = store.events(0, clock.at.toSecsSinceEpoch());
        // Three drops, ADSL, PPP and restart, with a recovery for each.
        QCOMPARE(events.size(), 6);
        // The length of the ADSL loss was not known when it was told. The stored event has it
        // because the recovery one step later filled in the 60 seconds.
        QCOMPARE(events[0].outageSeconds, std::optional<std::int64_t>(60));
        QCOMPARE(seen.size(), 6);
    }

    void silentRouterIsNoAnswer() {
        PagesTest::AgentFixture f;
        // The prefix covers the objects the sampler asks for, so its requests get no reply.
        f.silenceFor({QByteArrayLiteral("1.3")});
        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("history.sqlite")));
        QVERIFY(store.open());
        StepClock clock;
        Sampler sampler(
            f.client,
            [] {
                return SamplerTarget{"public", PagesTest::Loopback, "3"};
            },
            clock, store);
        const auto outcome = QCoro::waitFor(sampler.sampleNow());
        QVERIFY(outcome);
        QVERIFY(!outcome->reading.answered);
        // A silence leaves no sample row, but its event is stored, even though no earlier reading
        // exists to compare it with.
        QVERIFY(!outcome->stored);
        QCOMPARE(outcome->events.value(0).kind, EventKind::NoAnswer);
        QCOMPARE(store.events(0, clock.at.toSecsSinceEpoch()).size(), 1);
    }

    // The same silence when this process could not even ask (no descriptor): the record says so and
    // keeps the router out of it.
    void silenceOfOurOwnIsALocalFailure() {
        PagesTest::AgentFixture f;
        f.silenceFor({QByteArrayLiteral("1.3")});
        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("history.sqlite")));
        QVERIFY(store.open());
        StepClock clock;
        Sampler sampler(
            f.client,
            [] {
                return SamplerTarget{"public", PagesTest::Loopback, "3"};
            },
            clock, store);
        // The silence is the same as in the test before; the reason returned here is what turns
        // NoAnswer into LocalFailure, and it ends up as the detail of the stored event. The check
        // has to be in place before the sampling.
        sampler.setLocalFailureCheck([] { return QStringLiteral("Too many open files"); });
        const auto outcome = QCoro::waitFor(sampler.sampleNow());
        QVERIFY(outcome);
        QVERIFY(!outcome->reading.answered);
        QCOMPARE(outcome->events.size(), 1);
        QCOMPARE(outcome->events[0].kind, EventKind::LocalFailure);
        const auto stored = store.events(0, clock.at.toSecsSinceEpoch());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].kind, EventKind::LocalFailure);
        QCOMPARE(stored[0].detail, QStringLiteral("Too many open files"));
    }

    void storeClosedGoesOn() {
        PagesTest::AgentFixture f;
        f.integer(adslLineStatus, 2);
        f.counter(sysUpTime, 100, Snmp::Ber::TimeTicks);
        // No directory can be made under /proc, so opening fails whatever rights the test runs
        // with.
        Store store(QStringLiteral("/proc/no-such-dir/history.sqlite"));
        QVERIFY(!store.open());
        StepClock clock;
        Sampler sampler(
            f.client,
            [] {
                return SamplerTarget{"public", PagesTest::Loopback, "0"};
            },
            clock, store);
        // The sampling does not depend on the database: an outcome still comes back, marked as not
        // stored.
        const auto outcome = QCoro::waitFor(sampler.sampleNow());
        QVERIFY(outcome);
        QVERIFY(!outcome->stored);
    }

    void timerSkipsWhileAnotherSamples() {
        PagesTest::AgentFixture f;
        f.integer(adslLineStatus, 2);
        f.counter(sysUpTime, 100, Snmp::Ber::TimeTicks);
        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("history.sqlite")));
        QVERIFY(store.open());
        StepClock clock;
        Sampler sampler(
            f.client,
            [] {
                return SamplerTarget{"public", PagesTest::Loopback, "0"};
            },
            clock, store, std::chrono::seconds(1));
        bool collectorRuns = true;
        // Captures the flag by reference, so that changing it below reaches the running sampler.
        sampler.setSkipWhile([&] { return collectorRuns; });
        QSignalSpy taken(&sampler, &Sampler::taken);
        sampler.start();
        QVERIFY(!taken.wait(2500)); // two ticks, no sampling
        collectorRuns = false;
        // The timer went on ticking while samplings were skipped, so clearing the flag is enough
        // and no new start is needed. The wait is far longer than the one second interval to leave
        // room for a slow machine.
        QVERIFY(taken.wait(5000));
        // What was taken comes whole, before the sample alone.
        const auto outcome = taken.first().first().value<SampleOutcome>();
        QVERIFY(outcome.reading.answered);
        QCOMPARE(outcome.sample.adslState, 2);
    }
};

QTEST_GUILESS_MAIN(TstSampler)
#include "tst_sampler.moc"
