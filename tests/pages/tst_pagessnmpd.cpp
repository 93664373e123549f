/*
 * Runs the pages against a live snmpd, checking mostly the form of the texts because the host's
 * own figures vary. initTestCase starts the daemon and creates the client that the other slots
 * share. systemFindsTheInterfaces then fills m_interfaces, which interfacesFill and debugDumps
 * read, so the slots depend on Qt Test running them in the order of their declaration.
 */
#include <QTest>

#include <qcoro/qcorotask.h>

#include "pages/counterpages.h"
#include "pages/debugpage.h"
#include "pages/interfacespage.h"
#include "pages/ippage.h"
#include "pages/systempage.h"
#include "pages/tcppage.h"
#include "pages/udppage.h"
#include "snmp/udpclient.h"
#include "support/snmpdpeer.h"

using namespace Pages;

namespace {
const QString Loopback = QStringLiteral("127.0.0.1");
// May read but not write: setNeedsTheWriteCommunity expects a set under this name to be refused.
const QByteArray Community = QByteArrayLiteral("public");

// Processes events until the coroutine has finished, so a test can use its result like that of a
// plain call.
template <typename T> T run(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

// An empty text counts as set here; only a label without a value fails. A failing check returns
// from this helper alone, and the calling test goes on with the failure recorded.
void verifyFilled(const PageResult &result) {
    QCOMPARE(result.status, readyText());
    QVERIFY(!result.beep);
    // Without this check a result with no labels would pass the loop below.
    QVERIFY(!result.labels.isEmpty());
    for (const auto &label : result.labels)
        QVERIFY2(label.text, qPrintable(label.name + QStringLiteral(" was not set")));
}
} // namespace

/// Every page against net-snmp's snmpd, which serves this host's real MIB-II tables. The host's
/// interface rows 2 to 4 are described as the router's three.
class TestPagesSnmpd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void systemFindsTheInterfaces();
    void interfacesFill();
    void ipFills();
    void countersFill();
    void tcpAndUdpFill();
    void debugDumps();
    void setNeedsTheWriteCommunity();

private:
    // Declared before m_client and so destroyed after it: the client is gone before the daemon's
    // owner is.
    std::unique_ptr<TestSupport::SnmpdPeer> m_peer;
    std::unique_ptr<Snmp::UdpClient> m_client;
    RouterInterfaces m_interfaces;
};

void TestPagesSnmpd::initTestCase() {
    // A skip in initTestCase skips the whole class, so a host without snmpd reports no failures.
    if (!TestSupport::SnmpdPeer::available())
        QSKIP("snmpd is not installed (scripts/install-deps.sh installs it)");
    // The last number of the first three names is the interface row, 2 to 4. The fourth override
    // supplies the firmware text that systemFindsTheInterfaces expects.
    m_peer = std::make_unique<TestSupport::SnmpdPeer>(QStringList{
        QStringLiteral("override .1.3.6.1.2.1.2.2.1.2.2 octet_str \"ethernet\""),
        QStringLiteral("override .1.3.6.1.2.1.2.2.1.2.3 octet_str \"ppp channel 1\""),
        QStringLiteral("override .1.3.6.1.2.1.2.2.1.2.4 octet_str \"ppp1\""),
        QStringLiteral("override .1.3.6.1.4.1.171.11.1.1.1.0 octet_str \"V1.00B01T01.EU.20030701\""),
    });
    QVERIFY2(m_peer->start(), qPrintable(m_peer->error()));
    // Created only after the start has succeeded, with the port the peer reports.
    m_client = std::make_unique<Snmp::UdpClient>(
        Snmp::UdpClientOptions{m_peer->port(), std::chrono::milliseconds(3000)});
}

void TestPagesSnmpd::systemFindsTheInterfaces() {
    const auto result = run(SystemPage::update(*m_client, Community, Loopback, m_interfaces));
    verifyFilled(result);
    QCOMPARE(result.messages, QStringList());
    // A lower bound, because the host may have more interfaces than the described rows.
    QVERIFY(m_interfaces.InterfaceCount >= 4);
    // These follow from the overridden descriptions: ethernet in row 2 is the LAN, ppp channel 1
    // in row 3 the PPP channel, and ppp1 in row 4 the WAN.
    QCOMPARE(m_interfaces.LanIndex, QByteArray("2"));
    QCOMPARE(m_interfaces.PppIndex, QByteArray("3"));
    QCOMPARE(m_interfaces.WanIndex, QByteArray("4"));
    QCOMPARE(m_interfaces.WanIfIndex, QByteArray("4"));
    QCOMPARE(result.text(u"firmware_ver_label"), QStringLiteral("V1.00B01T01.EU.20030701"));
    QVERIFY(result.text(u"uptime_label")->endsWith(QStringLiteral(" secs")));
}

void TestPagesSnmpd::interfacesFill() {
    // Needs the indexes stored by systemFindsTheInterfaces; run alone, this slot would pass a
    // default m_interfaces. The C locale keeps number formats independent of the host's settings.
    const auto result = run(InterfacesPage::update(*m_client, Community, Loopback, m_interfaces,
                                                   Units::IspUnits{}, Snmp::ElapsedSince, QLocale::c()));
    QCOMPARE(result.status, readyText());
    // Status labels show only up, down and testing; the host's rows are up or down.
    verifyFilled(result);
    // The amount depends on the host's traffic, so only the unit is checked.
    QVERIFY(result.text(u"WANBytesIn_Label")->endsWith(QStringLiteral(" Mb")) ||
            result.text(u"WANBytesIn_Label")->endsWith(QStringLiteral(" Gb")));
    QCOMPARE(result.text(u"WANLast_Label")->size(), 11);
}

void TestPagesSnmpd::ipFills() {
    const auto result = run(IpPage::update(*m_client, Community, Loopback, false));
    verifyFilled(result);
    QCOMPARE(result.panes.size(), 3);
    QVERIFY(result.pane(u"AddrTable_Memo")->lines.first().startsWith(QStringLiteral("           IP: ")));
    QVERIFY(result.pane(u"RouteTable_Memo")->lines.first().startsWith(QStringLiteral(" Destination: ")));
}

void TestPagesSnmpd::countersFill() {
    verifyFilled(run(IcmpPage::update(*m_client, Community, Loopback)));
    const auto snmp = run(SnmpPage::update(*m_client, Community, Loopback));
    verifyFilled(snmp);
    // The queries of this run already count as received packets, so the figure is above zero on
    // any host.
    QVERIFY(snmp.text(u"InPkts_Label")->toULongLong() > 0);
    QCOMPARE(snmp.text(u"EnableAuth_Label"), QStringLiteral("No"));
}

void TestPagesSnmpd::tcpAndUdpFill() {
    const auto tcp = run(TcpPage::update(*m_client, Community, Loopback, true));
    QCOMPARE(tcp.status, readyText());
    for (const auto &label : tcp.labels)
        QVERIFY2(label.text, qPrintable(label.name));
    const auto udp = run(UdpPage::update(*m_client, Community, Loopback));
    verifyFilled(udp);
    const auto lines = udp.pane(u"UDPTable_Memo")->lines;
    // The heading is the first line; the rows below it hold address, tab and port.
    QCOMPARE(lines.first(), QStringLiteral(" Address\tPort"));
    // snmpd itself listens on the peer's port.
    QVERIFY(lines.contains(QStringLiteral(" 127.0.0.1\t%1").arg(m_peer->port())));
}

void TestPagesSnmpd::debugDumps() {
    const auto dump =
        run(DebugPage::dump(*m_client, Community, Loopback, DebugPage::Dump::Interfaces, false));
    QCOMPARE(dump.status, readyText());
    const auto lines = dump.pane(u"DebugLog_Memo")->lines;
    QCOMPARE(lines.at(0), QStringLiteral("Dump of raw Interface table"));
    // Values are dumped in quotes, so a count of 5 reads "5". The expected number is the one
    // SystemPage::update stored earlier.
    QCOMPARE(lines.at(2), QStringLiteral("\"%1\"").arg(m_interfaces.InterfaceCount));
    QVERIFY(lines.contains(QStringLiteral("\"ppp channel 1\"")));
    const auto ip = run(DebugPage::dump(*m_client, Community, Loopback, DebugPage::Dump::Ip, true));
    QCOMPARE(ip.pane(u"DebugLog_Memo")->lines.at(1), QStringLiteral("Dump of raw IP address table"));
}

void TestPagesSnmpd::setNeedsTheWriteCommunity() {
    // This write has to succeed first: the refused set below is recognised by this same value
    // coming back.
    const auto set = run(SystemPage::setValue(*m_client, "private", Loopback, SystemPage::Field::Domain,
                                              QStringLiteral("gw.test")));
    QCOMPARE(set.status, readyText());
    QCOMPARE(set.edit, QStringLiteral("gw.test"));
    // The read-only community's set is refused with an error answer: the router's value comes back.
    const auto refused = run(SystemPage::setValue(*m_client, Community, Loopback, SystemPage::Field::Domain,
                                                  QStringLiteral("other")));
    QVERIFY(!refused.setFailed);
    QCOMPARE(refused.edit, QStringLiteral("gw.test"));
}

QTEST_GUILESS_MAIN(TestPagesSnmpd)
#include "tst_pagessnmpd.moc"
