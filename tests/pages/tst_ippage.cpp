/*
 * Runs IpPage::update against a scripted SNMP agent and checks the labels, table panes, status
 * text, inner tab and help context it returns. Except in the silent-router case, an update test
 * first fills an AgentFixture through router(), may then change or silence part of it, and runs
 * the update on the fixture's client. The expected pane texts are written out once and have to
 * match the values router() loads. The failure tests show how far an update gets when the agent
 * stops answering.
 */
#include <QTest>

#include "agentfixture.h"
#include "pages/ippage.h"

using namespace Pages;
using namespace PagesTest;

namespace {
// A router with every ip scalar (value 100 + n for object n, forwarding 1), one address, one
// route and one net-to-media entry.
void router(AgentFixture &f, bool withMedia = true) {
    f.integer("1.3.6.1.2.1.4.1.0", 1);
    f.integer("1.3.6.1.2.1.4.2.0", 64);
    // Each counter holds a value of its own, so a label showing 103 can only come from object 3.
    // With objects 1, 2 and 23 these make the 20 scalars behind the 20 labels in
    // fillsLabelsAndPanes.
    for (int n = 3; n <= 19; ++n)
        f.counter("1.3.6.1.2.1.4." + QByteArray::number(n) + ".0", 100 + n);
    f.counter("1.3.6.1.2.1.4.23.0", 123);
    const QByteArray a = "1.3.6.1.2.1.4.20.1.";
    f.ip(a + "1.192.168.0.1", "192.168.0.1");
    f.integer(a + "2.192.168.0.1", 1);
    f.ip(a + "3.192.168.0.1", "255.255.255.0");
    f.integer(a + "4.192.168.0.1", 1);
    f.integer(a + "5.192.168.0.1", 65535);
    const QByteArray r = "1.3.6.1.2.1.4.21.1.";
    const QByteArray dest = ".192.168.0.0";
    f.ip(r + "1" + dest, "192.168.0.0");
    f.integer(r + "2" + dest, 1);
    // Columns 3 to 6 are the first four metrics, 0 and then three times -1. The fifth sits apart
    // in column 12.
    for (int c = 3; c <= 6; ++c)
        f.integer(r + QByteArray::number(c) + dest, c == 3 ? 0 : -1);
    f.ip(r + "7" + dest, "0.0.0.0");
    f.integer(r + "8" + dest, 3);
    f.integer(r + "9" + dest, 2);
    f.integer(r + "10" + dest, 42);
    f.ip(r + "11" + dest, "255.255.255.0");
    f.integer(r + "12" + dest, -1);
    // This column is an object identifier, so the dotted text has to be parsed and BER-encoded
    // before it is stored.
    f.agent.set(r + "13" + dest, Snmp::Ber::ObjectId, Snmp::Ber::oidContent(*Snmp::Ber::parseOidText("0.0")));
    // Without this entry the table has no rows at all, which emptyMediaTableIsReady relies on.
    if (withMedia) {
        const QByteArray m = "1.3.6.1.2.1.4.22.1.";
        // A row is indexed by interface number and then address: 1, then 192.168.0.5.
        const QByteArray inst = ".1.192.168.0.5";
        f.integer(m + "1" + inst, 1);
        // Six raw bytes, which the pane prints as twelve hex digits without separators.
        f.text(m + "2" + inst, QByteArray::fromHex("0050ba1c2d3e"));
        f.ip(m + "3" + inst, "192.168.0.5");
        f.integer(m + "4" + inst, 3);
    }
}

// The names are right-aligned, so the leading blanks count in the comparison, and a line of one
// blank closes the entry.
const QStringList AddressLines{
    QStringLiteral("           IP: 192.168.0.1"),   QStringLiteral("    Interface: 1"),
    QStringLiteral("  Subnet mask: 255.255.255.0"), QStringLiteral("    Broadcast: 1"),
    QStringLiteral(" ReasmMaxSize: 65535"),         QStringLiteral(" "),
};
// Codes appear as words: type 3 as direct, protocol 2 as local. The metrics and the info value
// share lines in pairs, so thirteen columns give ten lines plus the closing blank one.
const QStringList RouteLines{
    QStringLiteral(" Destination: 192.168.0.0"),
    QStringLiteral("   Interface: 1"),
    QStringLiteral("     NextHop: 0.0.0.0"),
    QStringLiteral("        Type: direct"),
    QStringLiteral("       Proto: local"),
    QStringLiteral("         Age: 42"),
    QStringLiteral("        Mask: 255.255.255.0"),
    QStringLiteral("     Metric1: 0      Metric2: -1"),
    QStringLiteral("     Metric3: -1      Metric4: -1"),
    QStringLiteral("     Metric5: -1         Info: 0.0"),
    QStringLiteral(" "),
};
// Type 3 reads dynamic here but direct in the route table, as each table has its own list of
// codes.
const QStringList MediaLines{
    QStringLiteral("        Interface: 1"),
    QStringLiteral(" Physical address: 0050ba1c2d3e"),
    QStringLiteral("      Net address: 192.168.0.5"),
    QStringLiteral("             Type: dynamic"),
    QStringLiteral(" "),
};
} // namespace

class TestIpPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fillsLabelsAndPanes();
    void forwarding_data();
    void forwarding();
    void innerTabAndHelpContext();
    void emptyMediaTableIsReady();
    void silentRouterChangesNothing();
    void failedWalkStopsTheUpdate_data();
    void failedWalkStopsTheUpdate();
};

void TestIpPage::fillsLabelsAndPanes() {
    AgentFixture f;
    router(f);
    const auto result = run(IpPage::update(f.client, Community, Loopback, false));
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QVERIFY(!result.beep);
    QCOMPARE(result.labels.size(), 20);
    QCOMPARE(result.text(u"Forwarding_Label"), QStringLiteral("Yes"));
    QCOMPARE(result.text(u"DefaultTTL_Label"), QStringLiteral("64"));
    QCOMPARE(result.text(u"InReceives_Label"), QStringLiteral("103"));
    QCOMPARE(result.text(u"FragCreates_Label"), QStringLiteral("119"));
    QCOMPARE(result.text(u"RoutingDiscards_Label"), QStringLiteral("123"));
    // Labels keep the order of the objects: index 10 is object 11.
    QCOMPARE(result.labels.at(10).name, QStringLiteral("OutDiscards_Label"));
    QCOMPARE(result.panes.size(), 3);
    QCOMPARE(result.pane(u"AddrTable_Memo")->lines, AddressLines);
    QCOMPARE(result.pane(u"RouteTable_Memo")->lines, RouteLines);
    QCOMPARE(result.pane(u"MediaTable_Memo")->lines, MediaLines);
    // The scalars are read before the tables: the first name asked for is object 1 and the
    // twentieth is object 23.
    const auto asked = f.asked();
    QCOMPARE(asked.first(), QByteArray("1.3.6.1.2.1.4.1.0"));
    QCOMPARE(asked.at(19), QByteArray("1.3.6.1.2.1.4.23.0"));
}

// tag and content are the raw BER parts of the answer; the tag travels as a one-byte array. The
// last row answers with an empty string in place of an integer and must still read No.
void TestIpPage::forwarding_data() {
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("shown");
    QTest::newRow("1") << QByteArray(1, Snmp::Ber::Integer) << QByteArray(1, 1) << QStringLiteral("Yes");
    QTest::newRow("2") << QByteArray(1, Snmp::Ber::Integer) << QByteArray(1, 2) << QStringLiteral("No");
    QTest::newRow("empty") << QByteArray(1, Snmp::Ber::OctetString) << QByteArray() << QStringLiteral("No");
}

void TestIpPage::forwarding() {
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, content);
    QFETCH(QString, shown);
    AgentFixture f;
    router(f);
    // Has to come after router(), so that it replaces the 1 stored there.
    f.agent.set("1.3.6.1.2.1.4.1.0", std::uint8_t(tag.at(0)), content);
    QCOMPARE(run(IpPage::update(f.client, Community, Loopback, true)).text(u"Forwarding_Label"), shown);
}

void TestIpPage::innerTabAndHelpContext() {
    AgentFixture f;
    router(f);
    // With false as the last argument the result names the first tab and its help context; with
    // true both stay unset.
    const auto opened = run(IpPage::update(f.client, Community, Loopback, false));
    QCOMPARE(opened.innerTab, 0);
    QCOMPARE(opened.helpContext, 150);
    const auto pressed = run(IpPage::update(f.client, Community, Loopback, true));
    QCOMPARE(pressed.innerTab, std::nullopt);
    QCOMPARE(pressed.helpContext, std::nullopt);
    QCOMPARE(IpPage::helpContextForTab(0), 150);
    // Tab 3 gives 150 + 3 = 153, while 4 is out of range and gives no context.
    QCOMPARE(IpPage::helpContextForTab(3), 153);
    QCOMPARE(IpPage::helpContextForTab(4), std::nullopt);
}

void TestIpPage::emptyMediaTableIsReady() {
    AgentFixture f;
    router(f, false);
    const auto result = run(IpPage::update(f.client, Community, Loopback, true));
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    // A table without rows still has to report its pane. The check also returns before the
    // dereference below if the pane is missing.
    QVERIFY(result.pane(u"MediaTable_Memo"));
    QCOMPARE(result.pane(u"MediaTable_Memo")->lines, QStringList());
}

void TestIpPage::silentRouterChangesNothing() {
    AgentFixture f;
    f.silenceFor({""});
    const auto result = run(IpPage::update(f.client, Community, Loopback, false));
    // Only the failed first read sets this flag; failedWalkStopsTheUpdate expects it unset when a
    // table fails later.
    QVERIFY(result.decisiveReadFailed);
    QVERIFY(result.beep);
    QCOMPARE(result.status, QStringLiteral(" Error: Check IP address and/or SNMP community name"));
    QCOMPARE(result.panes.size(), 0);
    for (const auto &label : result.labels)
        QVERIFY(!label.text);
    QCOMPARE(result.innerTab, 0); // the switch to the first tab comes before the read
    // After the unanswered first read nothing more is asked, neither the other scalars nor the
    // tables.
    QCOMPARE(f.agent.requests().size(), 1);
}

// panes lists the reported panes in order, the failed table's last. MediaTable_Memo is in neither
// row, because no later table is walked after a failure.
void TestIpPage::failedWalkStopsTheUpdate_data() {
    QTest::addColumn<QByteArray>("silentFrom");
    QTest::addColumn<QStringList>("panes");
    QTest::newRow("address table") << QByteArray("1.3.6.1.2.1.4.20")
                                   << QStringList{QStringLiteral("AddrTable_Memo")};
    QTest::newRow("route table, partway")
        << QByteArray("1.3.6.1.2.1.4.21.1.8")
        << QStringList{QStringLiteral("AddrTable_Memo"), QStringLiteral("RouteTable_Memo")};
}

void TestIpPage::failedWalkStopsTheUpdate() {
    QFETCH(QByteArray, silentFrom);
    QFETCH(QStringList, panes);
    AgentFixture f;
    router(f);
    f.silenceFor({silentFrom});
    const auto result = run(IpPage::update(f.client, Community, Loopback, true));
    QVERIFY(!result.decisiveReadFailed);
    QVERIFY(result.beep);
    QCOMPARE(result.status, QStringLiteral(" Error: Check IP address and/or SNMP community name"));
    QStringList names;
    for (const auto &pane : result.panes)
        names.append(pane.name);
    QCOMPARE(names, panes);
    QCOMPARE(result.panes.last().lines, QStringList()); // the failed table's pane is emptied
    // With two panes the address table was read in full before the failure, and its lines are
    // kept.
    if (panes.size() == 2)
        QCOMPARE(result.panes.first().lines, AddressLines);
    // The scalars were read before the walks, so their labels stay filled.
    QCOMPARE(result.text(u"DefaultTTL_Label"), QStringLiteral("64"));
}

QTEST_GUILESS_MAIN(TestIpPage)
#include "tst_ippage.moc"
