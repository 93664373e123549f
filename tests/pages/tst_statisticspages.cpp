/*
 * Runs the ICMP, SNMP, TCP, UDP and debug-dump pages against a simulated SNMP agent and compares
 * what they hand back for display. A test first loads objects into its own AgentFixture and, where
 * a failure is wanted, names the requests that get no answer; run() then carries out the update
 * and returns a result to inspect. Labels, panes, status text and help context come from that
 * result, while asked() and agent.requests() show what the page requested. An object left unloaded
 * plays the part of one the router lacks, which is a different case from a request without an
 * answer.
 */
#include <QTest>

#include "agentfixture.h"
#include "pages/counterpages.h"
#include "pages/debugpage.h"
#include "pages/tcppage.h"
#include "pages/udppage.h"

using namespace Pages;
using namespace PagesTest;

namespace {
const QString RouterError = QStringLiteral(" Error: Check IP address and/or SNMP community name");

// Loads the TCP scalars and a two-row connection table. The caller picks object 1, the
// retransmission algorithm, because its number is shown as a word. Objects 6 to 15 hold 10 plus
// their own number, so a label's text tells which object it was read from: object 15 must show 25.
void tcpRouter(AgentFixture &f, qint64 rto) {
    f.integer("1.3.6.1.2.1.6.1.0", rto);
    f.integer("1.3.6.1.2.1.6.2.0", 200);
    f.integer("1.3.6.1.2.1.6.3.0", 120000);
    f.integer("1.3.6.1.2.1.6.4.0", -1);
    // Above 2147483647, so a page that read counters as signed 32-bit numbers would show a
    // negative value here.
    f.counter("1.3.6.1.2.1.6.5.0", 3000000000u);
    for (int n = 6; n <= 15; ++n) {
        // Object 13 is the connection table, not a scalar, so it has no ".0" instance.
        if (n != 13)
            f.counter("1.3.6.1.2.1.6." + QByteArray::number(n) + ".0", 10 + n,
                      n == 9 ? Snmp::Ber::Gauge : Snmp::Ber::Counter);
    }
    // Two connections: listen on 0.0.0.0:23 and established 192.168.0.1:23 <- 192.168.0.5:1025.
    const QByteArray e = "1.3.6.1.2.1.6.13.1.";
    // Row suffixes made of local address, local port, remote address and remote port. The same
    // suffix must follow all five columns, since it is what ties the cells of one connection
    // together.
    const QByteArray c1 = ".0.0.0.0.23.0.0.0.0.0", c2 = ".192.168.0.1.23.192.168.0.5.1025";
    f.integer(e + "1" + c1, 2);
    f.integer(e + "1" + c2, 5);
    f.ip(e + "2" + c1, "0.0.0.0");
    f.ip(e + "2" + c2, "192.168.0.1");
    f.integer(e + "3" + c1, 23);
    f.integer(e + "3" + c2, 23);
    f.ip(e + "4" + c1, "0.0.0.0");
    f.ip(e + "4" + c2, "192.168.0.5");
    f.integer(e + "5" + c1, 0);
    f.integer(e + "5" + c2, 1025);
}

void udpRouter(AgentFixture &f) {
    f.counter("1.3.6.1.2.1.7.1.0", 4294967295u);
    f.counter("1.3.6.1.2.1.7.2.0", 2);
    f.counter("1.3.6.1.2.1.7.3.0", 3);
    f.counter("1.3.6.1.2.1.7.4.0", 4);
    // Object names sort by number and not as text, so a walk meets port 67 before 161. The
    // expected tables rely on that order.
    for (const char *port : {"67", "161"}) {
        f.ip("1.3.6.1.2.1.7.5.1.1.0.0.0.0." + QByteArray(port), "0.0.0.0");
        f.integer("1.3.6.1.2.1.7.5.1.2.0.0.0.0." + QByteArray(port), QByteArray(port).toInt());
    }
}
} // namespace

// Qt Test calls the private slots one by one and runs a test once per row of the _data slot that
// bears its name. The tests build their own fixtures, so none depends on what an earlier one
// loaded.
class TestStatisticsPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void icmpReadsEveryCounter();
    void snmpSkipsSevenAndTwentyThree();
    void enableAuthenTraps_data();
    void enableAuthenTraps();
    void countersSilentRouter_data();
    void countersSilentRouter();
    void tcpStatisticsAndTable();
    void tcpRtoAlgorithm_data();
    void tcpRtoAlgorithm();
    void tcpNoConnections();
    void tcpWalkFailsAtFirstRequest();
    void udpStatisticsAndListeners();
    void udpEmptyTable();
    void udpPortWalkFails();
    void udpSilentRouter();
    void debugDumps();
    void debugDumpFails();
};

void TestStatisticsPages::icmpReadsEveryCounter() {
    AgentFixture f;
    for (int n = 1; n <= 26; ++n)
        f.counter("1.3.6.1.2.1.5." + QByteArray::number(n) + ".0", n == 1 ? 4294967295u : quint32(n));
    const auto result = run(IcmpPage::update(f.client, Community, Loopback));
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QCOMPARE(result.helpContext, 160);
    QCOMPARE(result.labels.size(), 26);
    QCOMPARE(result.text(u"InMsgs_Label"), QStringLiteral("4294967295"));
    QCOMPARE(result.text(u"InErrors_Label2"), QStringLiteral("2"));
    QCOMPARE(result.text(u"OutAddrMaskReps_Label"), QStringLiteral("26"));
    QCOMPARE(result.scriptLines(&IcmpPage::fieldNamed).at(13), QStringLiteral("OutMsgs: 14"));
    QCOMPARE(f.asked().size(), 26);
}

void TestStatisticsPages::snmpSkipsSevenAndTwentyThree() {
    AgentFixture f;
    // Objects 7 and 23 are loaded too, so that leaving them out is the page's own choice and not
    // the result of a missing answer. The values are 1000 plus the object number: 1008 and 1024
    // below prove that the labels after each gap still read their own object and have not slipped
    // by one.
    for (int n = 1; n <= 30; ++n)
        f.counter("1.3.6.1.2.1.11." + QByteArray::number(n) + ".0", 1000 + n);
    const auto result = run(SnmpPage::update(f.client, Community, Loopback));
    QCOMPARE(result.helpContext, 190);
    QCOMPARE(result.labels.size(), 28);
    QVERIFY(!f.asked().contains("1.3.6.1.2.1.11.7.0"));
    QVERIFY(!f.asked().contains("1.3.6.1.2.1.11.23.0"));
    QCOMPARE(f.asked().size(), 28);
    QCOMPARE(result.text(u"InTooBigs_Label"), QStringLiteral("1008"));
    QCOMPARE(result.text(u"OutGenErrs_Label"), QStringLiteral("1024"));
}

void TestStatisticsPages::enableAuthenTraps_data() {
    QTest::addColumn<int>("value"); // -1: the router lacks the object
    QTest::addColumn<QString>("shown");
    QTest::newRow("enabled") << 1 << QStringLiteral("Yes");
    QTest::newRow("disabled") << 2 << QStringLiteral("No");
    // A router without the object shows the same word as one that reports 2, so the label does not
    // tell the two apart.
    QTest::newRow("missing") << -1 << QStringLiteral("No");
}

void TestStatisticsPages::enableAuthenTraps() {
    QFETCH(int, value);
    QFETCH(QString, shown);
    AgentFixture f;
    f.counter("1.3.6.1.2.1.11.1.0", 1);
    if (value >= 0)
        f.integer("1.3.6.1.2.1.11.30.0", value);
    const auto result = run(SnmpPage::update(f.client, Community, Loopback));
    QCOMPARE(result.text(u"EnableAuth_Label"), shown);
    QCOMPARE(result.text(u"OutPkts_Label"), QString()); // missing objects give empty labels
}

void TestStatisticsPages::countersSilentRouter_data() {
    QTest::addColumn<bool>("icmp");
    QTest::newRow("ICMP") << true;
    QTest::newRow("SNMP") << false;
}

void TestStatisticsPages::countersSilentRouter() {
    QFETCH(bool, icmp);
    AgentFixture f;
    f.silenceFor({""});
    const auto result = run(icmp ? IcmpPage::update(f.client, Community, Loopback)
                                 : SnmpPage::update(f.client, Community, Loopback));
    QVERIFY(result.decisiveReadFailed);
    QVERIFY(result.beep);
    QCOMPARE(result.status, RouterError);
    QCOMPARE(f.agent.requests().size(), 1); // one time-out, not one per label
    // A label without a text differs from one with an empty text: the first leaves the control as
    // it was, the second blanks it, as a missing object does.
    for (const auto &label : result.labels)
        QVERIFY(!label.text);
}

void TestStatisticsPages::tcpStatisticsAndTable() {
    AgentFixture f;
    tcpRouter(f, 4);
    // The last argument decides whether the result also moves the window. With false it selects
    // inner tab 0 and sets the help context; with true, in the second call below, both stay unset
    // and the user's tab is kept.
    const auto result = run(TcpPage::update(f.client, Community, Loopback, false));
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QCOMPARE(result.innerTab, 0);
    QCOMPARE(result.helpContext, 170);
    QCOMPARE(result.labels.size(), 14);
    QCOMPARE(result.text(u"RtoAlg_Label"), QStringLiteral("vanj"));
    QCOMPARE(result.text(u"MaxConn_Label"), QStringLiteral("-1"));
    QCOMPARE(result.text(u"ActiveOpens_Label"), QStringLiteral("3000000000"));
    QCOMPARE(result.text(u"OutRsts_Label"), QStringLiteral("25"));
    QCOMPARE(QLatin1String(TcpPage::fieldNamed(u"OutRsts_Label")->caption), QStringLiteral("OutErrs:"));
    QVERIFY(!f.asked().contains("1.3.6.1.2.1.6.13.0"));
    // A connection takes four lines, the last a single space that separates it from the next one.
    // Whole lines are compared, so the differing indent before "State" counts as well.
    QCOMPARE(result.pane(u"TCPTable_Memo")->lines, QStringList({
                                                       QStringLiteral("     State: listen"),
                                                       QStringLiteral(" Local  IP: 0.0.0.0  Port: 23"),
                                                       QStringLiteral(" Remote IP: 0.0.0.0  Port: 0"),
                                                       QStringLiteral(" "),
                                                       QStringLiteral(" State: established"),
                                                       QStringLiteral(" Local  IP: 192.168.0.1  Port: 23"),
                                                       QStringLiteral(" Remote IP: 192.168.0.5  Port: 1025"),
                                                       QStringLiteral(" "),
                                                   }));
    const auto pressed = run(TcpPage::update(f.client, Community, Loopback, true));
    QCOMPARE(pressed.innerTab, std::nullopt);
    QCOMPARE(pressed.helpContext, std::nullopt);
    QCOMPARE(TcpPage::helpContextForTab(1), 171);
    QCOMPARE(TcpPage::helpContextForTab(2), std::nullopt);
}

void TestStatisticsPages::tcpRtoAlgorithm_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("shown"); // empty: unchanged
    QTest::newRow("other") << qint64(1) << QStringLiteral("other");
    QTest::newRow("constant") << qint64(2) << QStringLiteral("constant");
    QTest::newRow("rsre") << qint64(3) << QStringLiteral("rsre");
    QTest::newRow("vanj") << qint64(4) << QStringLiteral("vanj");
    // A number outside the four known ones yields no text at all, rather than the number itself.
    QTest::newRow("5") << qint64(5) << QString();
}

void TestStatisticsPages::tcpRtoAlgorithm() {
    QFETCH(qint64, value);
    QFETCH(QString, shown);
    AgentFixture f;
    tcpRouter(f, value);
    const auto text = run(TcpPage::update(f.client, Community, Loopback, true)).text(u"RtoAlg_Label");
    // The two cases need separate comparisons, because an optional without a value is not equal to
    // one that holds an empty string.
    if (shown.isEmpty())
        QCOMPARE(text, std::nullopt);
    else
        QCOMPARE(text, shown);
}

void TestStatisticsPages::tcpNoConnections() {
    AgentFixture f;
    f.integer("1.3.6.1.2.1.6.1.0", 2);
    // Object 14 lies just behind the place of the absent table. A walk that asks for what follows
    // 6.13 is given this name, sees that it is outside the table and ends normally, hence the
    // ready status with no lines.
    f.counter("1.3.6.1.2.1.6.14.0", 1);
    const auto result = run(TcpPage::update(f.client, Community, Loopback, true));
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QCOMPARE(result.pane(u"TCPTable_Memo")->lines, QStringList());
}

void TestStatisticsPages::tcpWalkFailsAtFirstRequest() {
    AgentFixture f;
    tcpRouter(f, 1);
    // The scalars are still answered and the table walk is not. The error must therefore reach the
    // status and the beep while labels already read stay valid and decisiveReadFailed stays false.
    f.silenceFor({"1.3.6.1.2.1.6.13"});
    const auto result = run(TcpPage::update(f.client, Community, Loopback, true));
    QCOMPARE(result.status, RouterError);
    QVERIFY(result.beep);
    QVERIFY(!result.decisiveReadFailed);
    QCOMPARE(result.text(u"RtoAlg_Label"), QStringLiteral("other"));
    // No connection arrived: no record, rather than one of empty values.
    QCOMPARE(result.pane(u"TCPTable_Memo")->lines, QStringList());
}

void TestStatisticsPages::udpStatisticsAndListeners() {
    AgentFixture f;
    udpRouter(f);
    const auto result = run(UdpPage::update(f.client, Community, Loopback));
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QCOMPARE(result.helpContext, 180);
    // The requests go out in the order 1, 4, 2, 3, not by object number. The comparison takes the
    // first four names because those of the table walks come after them.
    QCOMPARE(f.asked().mid(0, 4), QList<QByteArray>({"1.3.6.1.2.1.7.1.0", "1.3.6.1.2.1.7.4.0",
                                                     "1.3.6.1.2.1.7.2.0", "1.3.6.1.2.1.7.3.0"}));
    QCOMPARE(result.text(u"InDatagrams_Label"), QStringLiteral("4294967295"));
    QCOMPARE(result.text(u"OutDatagrams_Label"), QStringLiteral("4"));
    QCOMPARE(result.text(u"NoPorts_Label"), QStringLiteral("2"));
    QCOMPARE(result.text(u"InErrors_Label"), QStringLiteral("3"));
    QCOMPARE(result.pane(u"UDPTable_Memo")->lines,
             QStringList({QStringLiteral(" Address\tPort"), QStringLiteral(" 0.0.0.0\t67"),
                          QStringLiteral(" 0.0.0.0\t161"), QStringLiteral(" ")}));
}

void TestStatisticsPages::udpEmptyTable() {
    AgentFixture f;
    // The other three scalars are missing and the table has no rows, yet neither counts as a
    // failure. The pane keeps its heading and closing line.
    f.counter("1.3.6.1.2.1.7.1.0", 1);
    const auto result = run(UdpPage::update(f.client, Community, Loopback));
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QCOMPARE(result.pane(u"UDPTable_Memo")->lines,
             QStringList({QStringLiteral(" Address\tPort"), QStringLiteral(" ")}));
}

void TestStatisticsPages::udpPortWalkFails() {
    // The port walk stops answering after its first listener: the second keeps an empty port.
    AgentFixture f;
    udpRouter(f);
    // A walk continues by naming the last object it received. The request for the port column is
    // answered with 67; the next one, which names that object, is not.
    f.silenceFor({"1.3.6.1.2.1.7.5.1.2.0.0.0.0.67"});
    const auto result = run(UdpPage::update(f.client, Community, Loopback));
    QCOMPARE(result.status, RouterError);
    QVERIFY(result.beep);
    // Each port beside its own listener: the failed request adds nothing to the first one's.
    QCOMPARE(result.pane(u"UDPTable_Memo")->lines,
             QStringList({QStringLiteral(" Address\tPort"), QStringLiteral(" 0.0.0.0\t67"),
                          QStringLiteral(" 0.0.0.0\t"), QStringLiteral(" ")}));
}

void TestStatisticsPages::udpSilentRouter() {
    AgentFixture f;
    f.silenceFor({""});
    const auto result = run(UdpPage::update(f.client, Community, Loopback));
    QVERIFY(result.decisiveReadFailed);
    QCOMPARE(result.status, RouterError);
    // With the first read unanswered there is no pane in the result, so the table on screen is
    // left alone. A failed TCP table walk, by contrast, returns a pane with no lines.
    QCOMPARE(result.panes.size(), 0);
}

void TestStatisticsPages::debugDumps() {
    AgentFixture f;
    f.integer("1.3.6.1.2.1.2.1.0", 2);
    f.integer("1.3.6.1.2.1.2.2.1.1.1", 1);
    f.integer("1.3.6.1.2.1.2.2.1.1.2", 2);
    // Raw bytes, not text: the dump is expected to print them as twelve hex digits.
    f.text("1.3.6.1.2.1.2.2.1.6.2", QByteArray::fromHex("0050ba1c2d3e"));
    f.integer("1.3.6.1.2.1.4.1.0", 2);
    f.integer("1.3.6.1.2.1.4.2.0", 64);
    f.ip("1.3.6.1.2.1.4.20.1.1.10.0.0.1", "10.0.0.1");
    f.counter("1.3.6.1.2.1.4.23.0", 0);
    const auto first =
        run(DebugPage::dump(f.client, Community, Loopback, DebugPage::Dump::Interfaces, false));
    QCOMPARE(first.status, QStringLiteral(" Ready"));
    QVERIFY(!first.beep);
    QVERIFY(first.pane(u"DebugLog_Memo")->append);
    QCOMPARE(first.pane(u"DebugLog_Memo")->lines,
             QStringList({QStringLiteral("Dump of raw Interface table"), QStringLiteral(" "),
                          QStringLiteral("\"2\""), QStringLiteral("\"1\""), QStringLiteral("\"2\""),
                          QStringLiteral("\"0050ba1c2d3e\"")}));
    // With the last argument true, a separating line comes before the title; the first dump, with
    // false, starts at the title itself.
    const auto second = run(DebugPage::dump(f.client, Community, Loopback, DebugPage::Dump::Ip, true));
    // The ip scalars share one line, ipRoutingDiscards included although the walk meets it last.
    QCOMPARE(
        second.pane(u"DebugLog_Memo")->lines,
        QStringList({QStringLiteral(" "), QStringLiteral("Dump of raw IP address table"), QStringLiteral(" "),
                     QStringLiteral("\"2\",\"64\",\"0\""), QStringLiteral("\"10.0.0.1\"")}));
}

void TestStatisticsPages::debugDumpFails() {
    AgentFixture f;
    f.integer("1.3.6.1.2.1.2.1.0", 2);
    f.integer("1.3.6.1.2.1.2.2.1.1.1", 1);
    // The walk receives the interface count and the first index, then gets no answer when it names
    // that index to move on. Unlike the statistics pages, a failed dump does not beep.
    f.silenceFor({"1.3.6.1.2.1.2.2.1.1.1"});
    const auto result =
        run(DebugPage::dump(f.client, Community, Loopback, DebugPage::Dump::Interfaces, true));
    QCOMPARE(result.status, RouterError);
    QVERIFY(!result.beep);
    QCOMPARE(result.panes.size(), 0); // what did arrive is dropped
}

// Starts the tests without a GUI application, so no display is needed. The .moc file below must be
// included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestStatisticsPages)
#include "tst_statisticspages.moc"
