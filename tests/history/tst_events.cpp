/*
 * Feeds readings to the event classifier in time order and compares the events that come back,
 * then checks the helpers that turn names and page texts into values. A classifier remembers the
 * open drop and what it read before, so the readings of a test build on one another and cannot be
 * reordered. Times are in seconds and uptimes in hundredths of a second, so a minute without a
 * restart adds 6000 to the uptime.
 */
#include <QTest>

#include "history/events.h"
#include "history/sample.h"

using namespace History;

namespace {
// A reading with nothing wrong: answered, line in Showtime, PPP state 1, not partial. Calls that
// go through `next` below pass 0 as the time, because it is overwritten there.
Reading up(std::int64_t at, std::uint64_t uptime) {
    return Reading{at, true, QStringLiteral("Showtime"), 1, uptime, false};
}
} // namespace

class TstEvents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void kindsHaveNamesAndTexts() {
        for (const EventKind kind : AllEventKinds) {
            QVERIFY(!kindText(kind).isEmpty());
            // A name has to lead back to its own kind, so two kinds sharing a name would fail
            // here.
            QCOMPARE(kindFromName(kindName(kind)), std::optional<EventKind>(kind));
        }
        QVERIFY(!kindFromName(u"nonsense"));
        QVERIFY(isDrop(EventKind::AdslLoss) && isDrop(EventKind::PppLoss) &&
                isDrop(EventKind::RouterRestart) && isDrop(EventKind::NoAnswer));
        QVERIFY(!isDrop(EventKind::Recovery) && !isDrop(EventKind::FailedReading) &&
                !isDrop(EventKind::LocalFailure));
    }

    // Samplings this computer could not make: one event for the run, with its reason, and neither a
    // drop of the router nor the end of one.
    void localFailuresAreNoSilence_data() {
        QTest::addColumn<bool>("outageOpen"); // the router had stopped answering before
        QTest::newRow("line up") << false;
        QTest::newRow("during a silence") << true;
    }
    void localFailuresAreNoSilence() {
        QFETCH(bool, outageOpen);
        EventClassifier c;
        std::int64_t t = 1'700'000'000;
        QVERIFY(c.step(up(t, 1000)).isEmpty());
        if (outageOpen)
            QCOMPARE(c.step(Reading{t += 60, false, {}, {}, {}, false}).value(0).kind, EventKind::NoAnswer);
        // Kept from before the failures, so that one comparison serves both rows: no open drop in
        // the first, the open NoAnswer in the second.
        const auto before = c.openDrop();
        Reading local{t += 60, false, {}, {}, {}, false, QStringLiteral("Too many open files")};
        auto events = c.step(local);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].kind, EventKind::LocalFailure);
        QCOMPARE(events[0].detail, QStringLiteral("Too many open files"));
        // The same failure a minute later belongs to the run already told, so it adds no event.
        local.at = t += 60;
        QVERIFY(c.step(local).isEmpty());
        QCOMPARE(c.openDrop(), before);
        // 19000 is above the 1000 read at the start, so this answer is not taken for a restart. An
        // open silence ends with a recovery that names it as the cause; a line that was up has
        // nothing to recover from.
        events = c.step(up(t += 60, 19000));
        if (outageOpen) {
            QCOMPARE(events.size(), 1);
            QCOMPARE(events[0].kind, EventKind::Recovery);
            QCOMPARE(events[0].cause, std::optional<EventKind>(EventKind::NoAnswer));
        } else {
            QVERIFY(events.isEmpty());
        }
        // A new run of them is told again.
        local.at = t += 60;
        QCOMPARE(c.step(local).value(0).kind, EventKind::LocalFailure);
    }

    // A scripted sequence of readings, one a minute: each kind of drop and its recovery.
    void scriptedSequence() {
        EventClassifier c;
        std::int64_t t = 1'700'000'000;
        std::uint64_t uptime = 100'000;
        // Stamps the reading one minute after the previous one, whatever time it came with.
        // Afterwards `t` is the time of that reading, and the checks on event times below rely on
        // it.
        auto next = [&](Reading r) {
            t += 60;
            r.at = t;
            return c.step(r);
        };
        QVERIFY(next(up(0, uptime += 6000)).isEmpty());
        QVERIFY(next(up(0, uptime += 6000)).isEmpty());

        // The line leaves Showtime: an ADSL loss, then it trains and comes back.
        auto events = next(Reading{0, true, QStringLiteral("Idle"), 2, uptime += 6000, false});
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].kind, EventKind::AdslLoss);
        QCOMPARE(events[0].detail, QStringLiteral("Idle"));
        const auto adslAt = events[0].at;
        // Still out of Showtime, though with another text: it belongs to the drop already open and
        // opens no second one.
        QVERIFY(next(Reading{0, true, QStringLiteral("Initialising"), 2, uptime += 6000, false}).isEmpty());
        events = next(up(0, uptime += 6000));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].kind, EventKind::Recovery);
        QCOMPARE(events[0].cause, std::optional<EventKind>(EventKind::AdslLoss));
        QCOMPARE(events[0].outageSeconds, std::optional<std::int64_t>(t - adslAt));

        // Line up, PPP down: a PPP-only loss.
        events = next(Reading{0, true, QStringLiteral("Showtime"), 2, uptime += 6000, false});
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].kind, EventKind::PppLoss);
        events = next(up(0, uptime += 6000));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].kind, EventKind::Recovery);
        QCOMPARE(events[0].cause, std::optional<EventKind>(EventKind::PppLoss));
        // Lost in one reading and back in the next, so the outage is the minute between them.
        QCOMPARE(events[0].outageSeconds, std::optional<std::int64_t>(60));

        // No answer, then the router is back: not restarted.
        events = next(Reading{0, false, {}, {}, {}, false});
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].kind, EventKind::NoAnswer);
        QVERIFY(next(Reading{0, false, {}, {}, {}, false}).isEmpty());
        // Three minutes have passed since the last answer, and the uptime grew by the matching
        // 18000. It ran on through the silence, so the router was not restarted. The outage counts
        // from the first silent reading, which makes it 120 seconds.
        events = next(up(0, uptime += 18000));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].kind, EventKind::Recovery);
        QCOMPARE(events[0].cause, std::optional<EventKind>(EventKind::NoAnswer));
        QCOMPARE(events[0].outageSeconds, std::optional<std::int64_t>(120));

        // No answer, and the uptime comes back small: the drop was a restart.
        events = next(Reading{0, false, {}, {}, {}, false});
        QCOMPARE(events[0].kind, EventKind::NoAnswer);
        // An uptime of 3000 is 30 seconds and lies below the value from before the silence, so the
        // router started 30 seconds before this reading. The line is still training, so there is
        // no recovery yet; the event changes the open drop instead of adding another.
        events = next(Reading{0, true, QStringLiteral("Initialising"), 2, 3000, false});
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].kind, EventKind::RouterRestart);
        QVERIFY(events[0].amendsOpenDrop);
        QCOMPARE(events[0].at, t - 30);
        events = next(up(0, 9000));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].cause, std::optional<EventKind>(EventKind::RouterRestart));
        // Still counted from the silent reading two minutes back. Counted from the amended restart
        // time, it would be 90.
        QCOMPARE(events[0].outageSeconds, std::optional<std::int64_t>(120));
        uptime = 9000;

        // A restart between two samples while everything looked up: a drop and its recovery at once.
        events = next(up(0, 2000));
        // The uptime fell from 9000 to 2000 with no drop open, so there is nothing to amend. The
        // restart is placed 20 seconds before the reading, and as this reading is already up, the
        // recovery comes with it and gives those 20 seconds as the outage.
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].kind, EventKind::RouterRestart);
        QVERIFY(!events[0].amendsOpenDrop);
        QCOMPARE(events[0].at, t - 20);
        QCOMPARE(events[1].kind, EventKind::Recovery);
        QCOMPARE(events[1].outageSeconds, std::optional<std::int64_t>(20));

        // A reading that partly failed while the router answered.
        Reading partial = up(0, 8000);
        partial.partial = true;
        events = next(partial);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].kind, EventKind::FailedReading);
        // The next partial reading adds none; one after a complete reading does.
        partial.uptimeTicks = 14000;
        QVERIFY(next(partial).isEmpty());
        QVERIFY(next(up(0, 20000)).isEmpty());
        partial.uptimeTicks = 26000;
        QCOMPARE(next(partial).size(), 1);
        // Partial readings are told as events but leave no drop open.
        QVERIFY(!c.openDrop());
    }

    void numbersFromPageTexts() {
        QCOMPARE(numberIn(QStringLiteral("31 dB")), std::optional<double>(31));
        QCOMPARE(numberIn(QStringLiteral("-2 dB")), std::optional<double>(-2));
        QCOMPARE(numberIn(QStringLiteral("8128 Kbps")), std::optional<double>(8128));
        QCOMPARE(numberIn(QStringLiteral("11.5 dB")), std::optional<double>(11.5));
        // Texts without a number give no value rather than 0, so that a missing figure cannot pass
        // for a measured one.
        QVERIFY(!numberIn(QStringLiteral("------")));
        QVERIFY(!numberIn(QString()));
        QVERIFY(!numberIn(QStringLiteral("? [ x ]")));
        QCOMPARE(adslStateOf(QStringLiteral("Showtime")), std::optional<int>(2));
        // A number in brackets after a question mark is not taken for a line state.
        QVERIFY(!adslStateOf(QStringLiteral("? [ 9 ]")));
    }

    // Impossible and good values stand side by side to show that `plausible` judges field by
    // field: a downstream margin of 32000000 is dropped while the upstream 12 next to it stays.
    // Negative attenuations and rates go the same way as values that are far too large.
    void impossibleValuesAreMissing() {
        Sample s;
        s.downSnr = 32'000'000;
        s.upSnr = 12;
        s.downAttenuation = -3;
        s.upAttenuation = 20;
        s.downKbps = -1;
        s.upKbps = 832;
        s.downPower = 1e9;
        const Sample p = plausible(s);
        QVERIFY(!p.downSnr);
        QCOMPARE(p.upSnr, std::optional<double>(12));
        QVERIFY(!p.downAttenuation);
        QCOMPARE(p.upAttenuation, std::optional<double>(20));
        QVERIFY(!p.downKbps);
        QCOMPARE(p.upKbps, std::optional<double>(832));
        QVERIFY(!p.downPower);
    }
};

// Runs the slots without a GUI application, so no display is needed. The moc output is included
// after the class because a Q_OBJECT class defined in a source file needs it there.
QTEST_GUILESS_MAIN(TstEvents)
#include "tst_events.moc"
