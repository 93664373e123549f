/*
 * Pins down how SNMP counters, tick counts and byte amounts are read from text and shown as text.
 * The table-driven tests pair a _data slot, which fills the rows, with the slot of the same name,
 * which runs once per row and fetches the columns by name. The functions under test are called
 * directly, except that the elapsed time is also run through a UDP client against a scripted
 * agent. The amount tests pass their locale explicitly, so the machine's settings don't decide the
 * separator.
 */
#include <QTest>

#include <qcoro/qcorotask.h>

#include "common/units.h"
#include "snmp/counters.h"
#include "snmp/udpclient.h"
#include "support/scriptedagent.h"

using namespace Snmp;
using namespace Units;

class TestCounters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void counterValue_data();
    void counterValue();
    void uptime_data();
    void uptime();
    void elapsed_data();
    void elapsed();
    void elapsedSinceReadsUptime();
    void gbMb_data();
    void gbMb();
    void mb_data();
    void mb();
    void decimalSeparatorFollowsLocale();
    void badInput();
};

void TestCounters::counterValue_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("value"); // -1: not a number
    QTest::newRow("0") << QByteArray("0") << qint64(0);
    QTest::newRow("max") << QByteArray("4294967295") << qint64(4294967295);
    // Negative and oversized input is reduced to its low 32 bits: -1 becomes 2^32 - 1, -4294967296
    // becomes 0 and 4294967297 becomes 1.
    QTest::newRow("-1") << QByteArray("-1") << qint64(4294967295);
    QTest::newRow("-4294967296") << QByteArray("-4294967296") << qint64(0);
    QTest::newRow("2^32 keeps low bits") << QByteArray("4294967297") << qint64(1);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
    QTest::newRow("letters") << QByteArray("12a") << qint64(-1);
    QTest::newRow("float") << QByteArray("1.5") << qint64(-1);
    // The number must fit 64 bits before its low half is taken; this one is above 2^64, about
    // 1.8e19, and gives no result.
    QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999") << qint64(-1);
}

void TestCounters::counterValue() {
    QFETCH(QByteArray, text);
    QFETCH(qint64, value);
    const auto result = CounterValue(text);
    // A negative expectation stands for no result; it cannot clash with a real one, since counter
    // values run from 0 to 4294967295.
    if (value < 0)
        QVERIFY(!result);
    else
        QCOMPARE(qint64(result.value()), value);
}

void TestCounters::uptime_data() {
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << QStringLiteral("00 days 00 hours 00 mins 00 secs");
    QTest::newRow("99 hundredths dropped")
        << qint64(99) << QStringLiteral("00 days 00 hours 00 mins 00 secs");
    // Ticks are hundredths of a second: 123456 whole seconds are 1 day (86400), 10 hours (36000),
    // 17 minutes (1020) and 36 seconds.
    QTest::newRow("12345678") << qint64(12345678) << QStringLiteral("01 days 10 hours 17 mins 36 secs");
    // Days are padded to two digits but not capped at them, so the largest 32-bit tick count needs
    // three.
    QTest::newRow("max") << qint64(4294967295) << QStringLiteral("497 days 02 hours 27 mins 52 secs");
}

void TestCounters::uptime() {
    QFETCH(qint64, ticks);
    QFETCH(QString, text);
    QCOMPARE(FormatUptime(ticks), text);
}

void TestCounters::elapsed_data() {
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("then");
    QTest::addColumn<QString>("text");
    QTest::newRow("one hundredth dropped")
        << qint64(4294967295) << qint64(4294967294) << QStringLiteral("00:00:00:00");
    QTest::newRow("equal") << qint64(500) << qint64(500) << QStringLiteral("00:00:00:00");
    QTest::newRow("12345678") << qint64(12345678) << qint64(0) << QStringLiteral("01:10:17:36");
    // The tick counter wrapped between the stamp and now: 1000 ticks before the wrap plus 500 after.
    QTest::newRow("after wrap") << qint64(500) << qint64(4294966296) << QStringLiteral("00:00:00:15");
}

void TestCounters::elapsed() {
    QFETCH(qint64, now);
    QFETCH(qint64, then);
    QFETCH(QString, text);
    QCOMPARE(FormatElapsed(quint64(now), quint64(then)), text);
}

void TestCounters::elapsedSinceReadsUptime() {
    TestSupport::ScriptedAgent agent;
    // The three octets are the big-endian tick count; with the stamp "0" below, the elapsed time
    // equals the uptime.
    agent.set("1.3.6.1.2.1.1.3.0", Ber::TimeTicks, QByteArray::fromHex("bc614e")); // 12345678
    UdpClient client({agent.port(), std::chrono::milliseconds(2000)});
    const QString elapsed = QCoro::waitFor(ElapsedSince(client, "public", QStringLiteral("127.0.0.1"), "0"));
    QCOMPARE(elapsed, QStringLiteral("01:10:17:36"));
    QCOMPARE(agent.requests().size(), 1);
    QCOMPARE(agent.requests().first().bindings.first().nameText(), QByteArray("1.3.6.1.2.1.1.3.0"));

    // An empty stamp gives empty text rather than an elapsed time counted from zero.
    QCOMPARE(QCoro::waitFor(ElapsedSince(client, "public", QStringLiteral("127.0.0.1"), "")), QString());

    // From here the agent gives no reply, so the call ends by timeout; the second client's 200 ms
    // keep that wait short.
    agent.setHandler([](const Message &, int) { return std::nullopt; });
    UdpClient impatient({agent.port(), std::chrono::milliseconds(200)});
    QCOMPARE(QCoro::waitFor(ElapsedSince(impatient, "public", QStringLiteral("127.0.0.1"), "0")), QString());
}

void TestCounters::gbMb_data() {
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<double>("perGigabyte");
    QTest::addColumn<QString>("text");
    const double gb = 1073741824.0;
    QTest::newRow("0") << QStringLiteral("0") << gb << QStringLiteral(".0000 Mb");
    QTest::newRow("half megabyte") << QStringLiteral("524288") << gb << QStringLiteral(".5000 Mb");
    // The switch to Gb needs more than one gigabyte: the exact amount still shows as 1024 Mb, one
    // byte more as 1.0000 Gb.
    QTest::newRow("exactly one gigabyte")
        << QStringLiteral("1073741824") << gb << QStringLiteral("1024.0000 Mb");
    QTest::newRow("one byte more") << QStringLiteral("1073741825") << gb << QStringLiteral("1.0000 Gb");
    QTest::newRow("counter max") << QStringLiteral("4294967295") << gb << QStringLiteral("4.0000 Gb");
    QTest::newRow("negative") << QStringLiteral("-1048576") << gb << QStringLiteral("-1.0000 Mb");
    // 52.4288 / 1048576 is 0.00005, halfway at four decimals: it goes up to .0001 and its negative
    // to -.0001, while 52.42 stays below the half and gives .0000.
    QTest::newRow("half rounds away from zero")
        << QStringLiteral("52.4288") << gb << QStringLiteral(".0001 Mb");
    QTest::newRow("negative half") << QStringLiteral("-52.4288") << gb << QStringLiteral("-.0001 Mb");
    QTest::newRow("below half") << QStringLiteral("52.42") << gb << QStringLiteral(".0000 Mb");
    QTest::newRow("floating text") << QStringLiteral("1234.5678") << gb << QStringLiteral(".0012 Mb");
    QTest::newRow("user gigabyte") << QStringLiteral("1500000000") << 1e9 << QStringLiteral("1.5000 Gb");
    QTest::newRow("large") << QStringLiteral("1e15") << 1e9 << QStringLiteral("1000000.0000 Gb");
}

void TestCounters::gbMb() {
    QFETCH(QString, bytes);
    QFETCH(double, perGigabyte);
    QFETCH(QString, text);
    const IspUnits units{perGigabyte, 1048576.0};
    // value_or turns an absent result into text that matches no row, so such a case fails with
    // both values printed.
    QCOMPARE(FormatGbMb(bytes, units, QLocale::c()).value_or(QStringLiteral("<none>")), text);
}

void TestCounters::mb_data() {
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("0");
    // Zero and negative amounts give a bare 0 without decimals, unlike FormatGbMb; a single byte
    // is positive and keeps the four decimals even though they are all zero.
    QTest::newRow("negative") << QStringLiteral("-5") << QStringLiteral("0");
    QTest::newRow("1.5 megabytes") << QStringLiteral("1572864") << QStringLiteral("1.5000");
    QTest::newRow("one byte") << QStringLiteral("1") << QStringLiteral(".0000");
    QTest::newRow("12.5 megabytes") << QStringLiteral("13107200") << QStringLiteral("12.5000");
}

void TestCounters::mb() {
    QFETCH(QString, bytes);
    QFETCH(QString, text);
    QCOMPARE(FormatMb(bytes, IspUnits{}, QLocale::c()).value_or(QStringLiteral("<none>")), text);
}

void TestCounters::decimalSeparatorFollowsLocale() {
    const QLocale german(QLocale::German, QLocale::Germany);
    QCOMPARE(FormatDecimal4(1234.5678, german), QStringLiteral("1234,5678"));
    QCOMPARE(FormatDecimal4(0.5, german), QStringLiteral(",5000"));
    // The default units count 1048576 bytes as a megabyte: 1572864 / 1048576 = 1.5.
    QCOMPARE(FormatMb(QStringLiteral("1572864"), IspUnits{}, german).value(), QStringLiteral("1,5000"));
    // The same locale reads the texts: "1,5" is one and a half there, not a list.
    QCOMPARE(FormatMb(QStringLiteral("1572864,0"), IspUnits{}, german).value(), QStringLiteral("1,5000"));
    QVERIFY(!ParseNumber(QStringLiteral("1.572.864"), german)); // no group separators
    QCOMPARE(FormatDecimal4(12.5, QLocale::c()), QStringLiteral("12.5000"));
    QCOMPARE(FormatDecimal4(0.05, QLocale::c()), QStringLiteral(".0500"));
    QCOMPARE(FormatDecimal4(-0.5, QLocale::c()), QStringLiteral("-.5000"));
    // The sign is dropped when rounding leaves zero, and a carry can bring back the leading digit:
    // 0.99995 becomes 1.0000.
    QCOMPARE(FormatDecimal4(-0.00001, QLocale::c()), QStringLiteral(".0000"));
    QCOMPARE(FormatDecimal4(0.99995, QLocale::c()), QStringLiteral("1.0000"));
}

void TestCounters::badInput() {
    // Texts that are not numbers and units that are not positive give no text at all, so a caller
    // can say what went wrong instead of showing a made-up amount.
    QVERIFY(!FormatGbMb(QString(), IspUnits{}, QLocale::c()));
    QVERIFY(!FormatGbMb(QStringLiteral("12 bytes"), IspUnits{}, QLocale::c()));
    QVERIFY(!FormatGbMb(QStringLiteral("inf"), IspUnits{}, QLocale::c()));
    QVERIFY(!FormatGbMb(QStringLiteral("nan"), IspUnits{}, QLocale::c()));
    // The amounts in the unit cases are valid, so the refusal comes from the zero or negative unit
    // alone.
    QVERIFY(!FormatGbMb(QStringLiteral("100"), IspUnits{0, 1048576}, QLocale::c()));
    QVERIFY(!FormatGbMb(QStringLiteral("100"), IspUnits{1e9, -1}, QLocale::c()));
    QVERIFY(!FormatMb(QStringLiteral("abc"), IspUnits{}, QLocale::c()));
    QVERIFY(!FormatMb(QStringLiteral("100"), IspUnits{1e9, 0}, QLocale::c()));
}

QTEST_GUILESS_MAIN(TestCounters)
#include "tst_counters.moc"
