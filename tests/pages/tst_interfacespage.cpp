/*
 * Runs InterfacesPage::update against a scripted SNMP agent and checks the LAN, PPP and WAN groups
 * it fills, along with the order of its reads. A test loads the table rows with row(), calls
 * update() with the indexes from found(), and inspects the resulting labels. The system uptime has
 * to be set separately, because the time since the last change is worked out from both it and the
 * row. Leaving out rows or answers shows which labels become empty and which stay untouched.
 */
#include <QTest>

#include "agentfixture.h"
#include "pages/interfacespage.h"

using namespace Pages;
using namespace PagesTest;

namespace {
const QByteArray Uptime = "1.3.6.1.2.1.1.3.0";

// Puts the column before the row, as SNMP tables do: cell(8, "2") ends in 8.2, the status of
// interface 2.
QByteArray cell(int column, const QByteArray &index) {
    return "1.3.6.1.2.1.2.2.1." + QByteArray::number(column) + '.' + index;
}

// The rows 2, 5 and 6 are not consecutive, so code that used a group's position in place of its
// index would ask for the wrong row.
RouterInterfaces found() {
    RouterInterfaces ifs;
    ifs.InterfaceCount = 6;
    ifs.LanIndex = "2";
    ifs.PppIndex = "5";
    ifs.WanIndex = "6";
    ifs.LanIfIndex = "2";
    ifs.PppIfIndex = "5";
    ifs.WanIfIndex = "6";
    return ifs;
}

// Row `index` with status `status`, counters 1048576 in and 3221225472 out.
void row(AgentFixture &f, const QByteArray &index, qint64 status, quint32 lastChange) {
    f.integer(cell(8, index), status);
    // The time of the last change is the uptime at that moment, in hundredths of a second.
    f.agent.set(cell(9, index), Snmp::Ber::TimeTicks, Snmp::Ber::integerContent(lastChange));
    f.integer(cell(4, index), 1500);
    f.counter(cell(10, index), 1048576);
    f.counter(cell(16, index), 3221225472u);
    // The largest 32-bit value, which would show as -1 if it were read as signed.
    f.counter(cell(14, index), 4294967295u);
    f.counter(cell(20, index), 7);
    f.counter(cell(15, index), 0);
    f.agent.set(cell(21, index), Snmp::Ber::Gauge, Snmp::Ber::integerContent(3));
}

// The C locale is passed so that the decimal point in the texts does not depend on the machine
// running the tests.
PageResult update(AgentFixture &f, const RouterInterfaces &ifs) {
    return run(InterfacesPage::update(f.client, Community, Loopback, ifs, Units::IspUnits{},
                                      Snmp::ElapsedSince, QLocale::c()));
}
} // namespace

class TestInterfacesPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fillsAllThreeGroups();
    void readsInPageOrder();
    void statusDecode_data();
    void statusDecode();
    void silentRouterSetsOnlyTheTitles();
    void rowNotFoundShowsEmptyValues();
    void uptimeUnreadableBlanksLastChange();
};

void TestInterfacesPage::fillsAllThreeGroups() {
    AgentFixture f;
    // 20000000 hundredths are 200000 seconds, or 2 days, 7 hours, 33 minutes and 20 seconds. Row 6
    // last changed at 0, so it shows this whole span as 02:07:33:20.
    f.agent.set(Uptime, Snmp::Ber::TimeTicks, Snmp::Ber::integerContent(20000000));
    row(f, "2", 1, 20000000);           // changed just now
    row(f, "5", 2, 20000000 - 9006100); // one day, hour, minute and second ago
    row(f, "6", 3, 0);
    const auto result = update(f, found());
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QCOMPARE(result.helpContext, 140);
    QCOMPARE(result.text(u"EthLAN_GBox"), QStringLiteral(" Ethernet LAN interface [2] "));
    QCOMPARE(result.text(u"PPPLink_GBox"), QStringLiteral(" PPP channel interface [5] "));
    QCOMPARE(result.text(u"EthWAN_GBox"), QStringLiteral(" Ethernet WAN interface [6] "));
    QCOMPARE(result.text(u"LANLast_Label"), QStringLiteral("00:00:00:00"));
    // 9006100 hundredths are 90061 seconds: 86400 + 3600 + 60 + 1, one of each unit.
    QCOMPARE(result.text(u"PPPLast_Label"), QStringLiteral("01:01:01:01"));
    QCOMPARE(result.text(u"WANLast_Label"), QStringLiteral("02:07:33:20"));
    for (const char *g : {"LAN", "PPP", "WAN"}) {
        const QString p = QString::fromLatin1(g);
        QCOMPARE(result.text(p + QStringLiteral("Mtu_Label")), QStringLiteral("1500"));
        // Units go by 1024: 1048576 is 1024 squared, and 3221225472 is three times 1024 cubed.
        QCOMPARE(result.text(p + QStringLiteral("BytesIn_Label")), QStringLiteral("1.0000 Mb"));
        QCOMPARE(result.text(p + QStringLiteral("BytesOut_Label")), QStringLiteral("3.0000 Gb"));
        QCOMPARE(result.text(p + QStringLiteral("InErrs_Label")), QStringLiteral("4294967295"));
        QCOMPARE(result.text(p + QStringLiteral("OutErrs_Label")), QStringLiteral("7"));
        QCOMPARE(result.text(p + QStringLiteral("InU_Label")), QStringLiteral("0"));
        QCOMPARE(result.text(p + QStringLiteral("OutQLen_Label")), QStringLiteral("3"));
    }
    // Three group titles and nine values for each of the three interfaces.
    QCOMPARE(result.labels.size(), 3 + 27);
}

void TestInterfacesPage::readsInPageOrder() {
    AgentFixture f;
    f.agent.set(Uptime, Snmp::Ber::TimeTicks, Snmp::Ber::integerContent(100));
    row(f, "2", 1, 0);
    row(f, "5", 1, 0);
    row(f, "6", 1, 0);
    update(f, found());
    const auto asked = f.asked();
    // The 27 table cells and three reads of the uptime, one for each last change.
    QCOMPARE(asked.size(), 30);
    // The page goes column by column across the three interfaces, not group by group. The uptime
    // is read right after each last change, so the two values being subtracted are close in time.
    QCOMPARE(asked.mid(0, 8), QList<QByteArray>({cell(8, "2"), cell(8, "5"), cell(8, "6"), cell(9, "2"),
                                                 Uptime, cell(9, "5"), Uptime, cell(9, "6")}));
    QCOMPARE(asked.mid(9, 3), QList<QByteArray>({cell(4, "2"), cell(4, "5"), cell(4, "6")}));
    QCOMPARE(asked.last(), cell(21, "6"));
}

// A colour of -1 marks a code that must leave the label alone; the text column is then not used.
void TestInterfacesPage::statusDecode_data() {
    QTest::addColumn<qint64>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("colour");
    QTest::newRow("up") << qint64(1) << QStringLiteral("UP") << int(LabelColour::Green);
    QTest::newRow("down") << qint64(2) << QStringLiteral("DOWN") << int(LabelColour::Red);
    QTest::newRow("testing") << qint64(3) << QStringLiteral("TESTING") << int(LabelColour::Yellow);
    // RFC 2863's states after testing show by their names, never as the unread mark.
    QTest::newRow("unknown") << qint64(4) << QStringLiteral("unknown") << int(LabelColour::Yellow);
    QTest::newRow("dormant") << qint64(5) << QStringLiteral("dormant") << int(LabelColour::Yellow);
    QTest::newRow("notPresent") << qint64(6) << QStringLiteral("notPresent") << int(LabelColour::Red);
    QTest::newRow("lowerLayerDown") << qint64(7) << QStringLiteral("lowerLayerDown") << int(LabelColour::Red);
    // A value outside the MIB leaves the label as it was.
    QTest::newRow("code 0") << qint64(0) << QString() << -1;
    QTest::newRow("code 8") << qint64(8) << QString() << -1;
}

void TestInterfacesPage::statusDecode() {
    QFETCH(qint64, status);
    QFETCH(QString, text);
    QFETCH(int, colour);
    AgentFixture f;
    f.agent.set(Uptime, Snmp::Ber::TimeTicks, Snmp::Ber::integerContent(100));
    row(f, "2", 1, 0);
    // Only the PPP row carries the status under test. The LAN row, whose status is read first,
    // stays up so that the update starts normally.
    row(f, "5", status, 0);
    row(f, "6", 1, 0);
    const auto result = update(f, found());
    const auto *label = result.label(u"PPPStatus_Label");
    QVERIFY(label);
    if (colour < 0) {
        QCOMPARE(label->text, std::nullopt); // text and colour stay as they were
        QCOMPARE(label->colour, std::nullopt);
        QCOMPARE(result.scriptLines(&InterfacesPage::fieldNamed).at(3 + 9), QStringLiteral("Status: ----"));
    } else {
        QCOMPARE(label->text, text);
        QCOMPARE(label->colour, LabelColour(colour));
        QCOMPARE(result.scriptLines(&InterfacesPage::fieldNamed).at(3 + 9),
                 QStringLiteral("Status: ") + text);
    }
    QCOMPARE(result.status, QStringLiteral(" Ready"));
}

void TestInterfacesPage::silentRouterSetsOnlyTheTitles() {
    AgentFixture f;
    f.silenceFor({""});
    const auto result = update(f, found());
    QVERIFY(result.decisiveReadFailed);
    QVERIFY(result.beep);
    QCOMPARE(result.status, QStringLiteral(" Error: Check IP address and/or SNMP community name"));
    // The first read decides, so the update gives up after one request.
    QCOMPARE(f.agent.requests().size(), 1);
    // The titles need only the indexes passed in, so they are set although the router never
    // answered.
    QCOMPARE(result.text(u"EthWAN_GBox"), QStringLiteral(" Ethernet WAN interface [6] "));
    // The first three labels are the titles; the rest must carry neither a text nor a colour.
    for (const auto &label : result.labels.mid(3))
        QVERIFY2(!label.text && !label.colour, qPrintable(label.name));
}

void TestInterfacesPage::rowNotFoundShowsEmptyValues() {
    // Before discovery found anything: empty brackets, and rows read at instance 0, which the
    // table does not have. The update goes on and ends with " Ready".
    AgentFixture f;
    f.agent.set(Uptime, Snmp::Ber::TimeTicks, Snmp::Ber::integerContent(100));
    RouterInterfaces none;
    const auto result = update(f, none);
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QCOMPARE(result.text(u"EthLAN_GBox"), QStringLiteral(" Ethernet LAN interface [] "));
    QCOMPARE(f.asked().first(), cell(8, "0"));
    // An empty status matches no known code, so this label is left alone, whereas the plain values
    // below are set to empty texts.
    QCOMPARE(result.text(u"LANStatus_Label"), std::nullopt);
    for (const char *name : {"LANLast_Label", "LANMtu_Label", "LANBytesIn_Label", "LANBytesOut_Label",
                             "WANInErrs_Label", "PPPOutQLen_Label"})
        QCOMPARE(result.text(QString::fromLatin1(name)), QString());
}

void TestInterfacesPage::uptimeUnreadableBlanksLastChange() {
    AgentFixture f;
    row(f, "2", 1, 0);
    row(f, "5", 1, 0);
    row(f, "6", 1, 0);
    // The status reads are still answered, so the decisive first read succeeds and the update runs
    // to its end.
    f.silenceFor({Uptime});
    const auto result = update(f, found());
    // Without the uptime there is nothing to subtract the last change from, so the label is
    // blanked instead of showing a wrong span. The other columns are not affected.
    QCOMPARE(result.text(u"LANLast_Label"), QString());
    QCOMPARE(result.text(u"WANMtu_Label"), QStringLiteral("1500"));
    QCOMPARE(result.status, QStringLiteral(" Ready"));
}

QTEST_GUILESS_MAIN(TestInterfacesPage)
#include "tst_interfacespage.moc"
