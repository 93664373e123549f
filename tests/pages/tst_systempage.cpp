/*
 * Checks how the system page reads a router's identity, finds its LAN, PPP and WAN interfaces, and
 * writes the contact, name and location back. The router() helper loads a simulated agent,
 * update() reads from it, and the rows found are stored in a RouterInterfaces object that the
 * caller keeps and passes in again, so a later update can skip the search. setValue() sends one
 * set request and then reads the same object back. The tests judge both by their results and by
 * the requests the agent recorded.
 */
#include <QTest>

#include "agentfixture.h"
#include "pages/systempage.h"

using namespace Pages;
using namespace PagesTest;

namespace {
// Read before anything else in an update. If it gets no answer the update stops there; its number
// sets how many rows the interface search covers.
const QByteArray IfNumber = "1.3.6.1.2.1.2.1.0";
const QByteArray Firmware = "1.3.6.1.4.1.171.11.1.1.1.0";
const QByteArray Contact = "1.3.6.1.2.1.1.4.0";
const QByteArray Name = "1.3.6.1.2.1.1.5.0";
const QByteArray Location = "1.3.6.1.2.1.1.6.0";

QByteArray descr(int row) {
    return "1.3.6.1.2.1.2.2.1.2." + QByteArray::number(row);
}
// Row numbers and the values stored at them differ by 100 in these tests, so a mix-up shows at
// once: for row 2 LanIndex must be "2" and LanIfIndex "102".
QByteArray ifIndex(int row) {
    return "1.3.6.1.2.1.2.2.1.1." + QByteArray::number(row);
}

// A router whose interface table has the given descriptions at rows 1, 2, ...; ifIndex is 100 + row.
void router(AgentFixture &f, const QList<QByteArray> &descriptions) {
    f.integer(IfNumber, descriptions.size());
    for (int row = 1; row <= descriptions.size(); ++row) {
        // Rows count from 1 and the list from 0.
        f.text(descr(row), descriptions.at(row - 1));
        f.integer(ifIndex(row), 100 + row);
    }
    f.text(Firmware, "V1.00B01T01.EU.20030701");
    // Hundredths of a second: 12345678 is 123456 whole seconds, that is 1 day, 10 hours, 17
    // minutes and 36 seconds.
    f.agent.set("1.3.6.1.2.1.1.3.0", Snmp::Ber::TimeTicks, Snmp::Ber::integerContent(12345678));
    f.text("1.3.6.1.2.1.1.1.0", "DSL-504 ADSL Router");
    // Quotes inside the text as well as around it: the page is expected to drop them all and show
    // Jo Bloggs.
    f.text(Contact, "\"Jo\" Bloggs");
    f.text(Name, "router.home");
    f.text(Location, "\"Attic\"");
}

// Counts the description reads by their name, answered or not, as a measure of how far the search
// went. The dot that ends the prefix matters: without it, columns 20 and up would match too.
qsizetype descrReads(const AgentFixture &f) {
    qsizetype n = 0;
    for (const auto &name : f.asked())
        n += name.startsWith("1.3.6.1.2.1.2.2.1.2.");
    return n;
}

// Answers sets by storing the value, as a writable agent does.
void storeSets(AgentFixture &f) {
    // The handler keeps a reference to the fixture, so the fixture must outlive its use. It stores
    // the first binding before it builds the answer, so that the read that follows a set finds the
    // new value. Further bindings in a request would not be stored.
    f.agent.setHandler([&f](const Snmp::Message &request, int) -> std::optional<QByteArray> {
        if (request.pduType == Snmp::Ber::SetRequest) {
            const auto &b = request.bindings.first();
            f.agent.set(b.nameText(), b.tag, b.content);
        }
        return f.agent.standardAnswer(request);
    });
}
} // namespace

// As QTest creates one object for the whole run, state that must not carry over, such as the
// fixture and the RouterInterfaces, is local to each test.
class TestSystemPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsAndDiscovers();
    void discoveryRunsOnlyWhileARowIsMissing();
    void descriptionsMatchExactlyAndTheLastWins();
    void noInterfacesGivesThreeMessages_data();
    void noInterfacesGivesThreeMessages();
    void searchStopsAtItsBound_data();
    void searchStopsAtItsBound();
    void silentRouterChangesNothing();
    void laterReadFailureLeavesItsControl();
    void uptimeTexts_data();
    void uptimeTexts();
    void setWritesQuotedAndReadsBack_data();
    void setWritesQuotedAndReadsBack();
    void setWithoutAnswer_data();
    void setWithoutAnswer();
    void readBackFailureKeepsTheTypedText();
};

void TestSystemPage::readsAndDiscovers() {
    AgentFixture f;
    // The unrelated descriptions at rows 1, 3 and 4 keep the wanted rows off 1, 2 and 3, so that a
    // search which merely counted its matches would fail.
    router(f, {"lo", "ethernet", "x", "y", "ppp channel 1", "ppp1"});
    RouterInterfaces ifs;
    const auto result = run(SystemPage::update(f.client, Community, Loopback, ifs));
    QVERIFY(!result.decisiveReadFailed);
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QVERIFY(!result.beep);
    QCOMPARE(result.helpContext, 110);
    QCOMPARE(result.messages, QStringList());
    QCOMPARE(ifs.InterfaceCount, 6);
    QCOMPARE(ifs.LanIndex, QByteArray("2"));
    QCOMPARE(ifs.PppIndex, QByteArray("5"));
    QCOMPARE(ifs.WanIndex, QByteArray("6"));
    QCOMPARE(ifs.LanIfIndex, QByteArray("102"));
    QCOMPARE(ifs.PppIfIndex, QByteArray("105"));
    QCOMPARE(ifs.WanIfIndex, QByteArray("106"));
    QCOMPARE(result.text(u"firmware_ver_label"), QStringLiteral("V1.00B01T01.EU.20030701"));
    QCOMPARE(result.text(u"uptime_label"), QStringLiteral("01 days 10 hours 17 mins 36 secs"));
    QCOMPARE(result.text(u"RouterDesc_Label"), QStringLiteral("DSL-504 ADSL Router"));
    QCOMPARE(result.text(u"Contact_Edit"), QStringLiteral("Jo Bloggs"));
    QCOMPARE(result.text(u"Domain_Edit"), QStringLiteral("router.home"));
    QCOMPARE(result.text(u"Location_Edit"), QStringLiteral("Attic"));
    QCOMPARE(f.asked().first(), IfNumber);
    // Three descriptions are searched over six rows each. A match does not end its search, or
    // there would be fewer than 18 reads.
    QCOMPARE(descrReads(f), 18);
}

void TestSystemPage::discoveryRunsOnlyWhileARowIsMissing() {
    AgentFixture f;
    router(f, {"ethernet", "ppp channel 1", "ppp1"});
    RouterInterfaces ifs;
    run(SystemPage::update(f.client, Community, Loopback, ifs));
    const auto before = f.agent.requests().size();
    const auto again = run(SystemPage::update(f.client, Community, Loopback, ifs));
    QCOMPARE(f.agent.requests().size() - before, 7); // ifNumber and the six values, no search
    QCOMPARE(again.status, QStringLiteral(" Ready"));

    // A router without "ppp1": every update searches all three again and reports the WAN row.
    AgentFixture g;
    // Row 3 has a description that matches none of the three, so the WAN row stays unknown after
    // the first update.
    router(g, {"ethernet", "ppp channel 1", "eth1"});
    RouterInterfaces missing;
    for (int i = 0; i < 2; ++i) {
        const auto result = run(SystemPage::update(g.client, Community, Loopback, missing));
        QCOMPARE(result.messages, QStringList{QStringLiteral("Error: Unable to find WAN interface")});
        // The agent's record grows over both rounds: three searches of three rows make 9 reads,
        // then 18. One missing row is enough to repeat the searches for the two already found.
        QCOMPARE(descrReads(g), 9 * (i + 1));
    }
    QCOMPARE(missing.LanIndex, QByteArray("1"));
    QCOMPARE(missing.PppIndex, QByteArray("2"));
    // "0" stands for a row not found, which cannot clash with a real one since rows start at 1.
    // Its ifIndex stays empty.
    QCOMPARE(missing.WanIndex, QByteArray("0"));
    QCOMPARE(missing.WanIfIndex, QByteArray());
}

void TestSystemPage::descriptionsMatchExactlyAndTheLastWins() {
    AgentFixture f;
    // Case and a trailing blank both prevent a match, so rows 1, 3 and 6 do not count. Rows 2 and
    // 4 do, and the later one is kept.
    router(f, {"Ethernet", "ethernet", "ethernet ", "ethernet", "ppp channel 1", "PPP1"});
    RouterInterfaces ifs;
    const auto result = run(SystemPage::update(f.client, Community, Loopback, ifs));
    QCOMPARE(ifs.LanIndex, QByteArray("4"));
    QCOMPARE(ifs.LanIfIndex, QByteArray("104"));
    QCOMPARE(ifs.WanIndex, QByteArray("0"));
    QCOMPARE(result.messages, QStringList{QStringLiteral("Error: Unable to find WAN interface")});
}

void TestSystemPage::noInterfacesGivesThreeMessages_data() {
    QTest::addColumn<bool>("numeric");
    QTest::newRow("ifNumber 0") << true;
    QTest::newRow("ifNumber missing (error answer)") << false;
}

void TestSystemPage::noInterfacesGivesThreeMessages() {
    QFETCH(bool, numeric);
    AgentFixture f;
    router(f, {});
    // Replaces the count with a value that is not an integer. The page must treat it as 0 and not
    // as a failed read, so both data rows expect the same result.
    if (!numeric)
        f.agent.set(IfNumber, Snmp::Ber::OctetString, "");
    RouterInterfaces ifs;
    const auto result = run(SystemPage::update(f.client, Community, Loopback, ifs));
    QCOMPARE(result.messages, QStringList({QStringLiteral("Error: Unable to find LAN interface"),
                                           QStringLiteral("Error: Unable to find PPP interface"),
                                           QStringLiteral("Error: Unable to find WAN interface")}));
    QCOMPARE(descrReads(f), 0);
    QCOMPARE(ifs.InterfaceCount, 0);
    // Interfaces that cannot be found are reported through messages alone. The status stays ready
    // and the six values are still read.
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QCOMPARE(result.text(u"firmware_ver_label"), QStringLiteral("V1.00B01T01.EU.20030701"));
}

void TestSystemPage::searchStopsAtItsBound_data() {
    QTest::addColumn<qint64>("ifNumber");
    QTest::addColumn<QByteArray>("wanIndex");
    QTest::addColumn<QString>("status");
    // Row 1025 is loaded in this case as well, but lies beyond the reported count. At exactly 1024
    // nothing is left out, so no note appears.
    QTest::newRow("at the bound") << qint64(1024) << QByteArray("1024") << QStringLiteral(" Ready");
    QTest::newRow("one past") << qint64(1025) << QByteArray("1024")
                              << QStringLiteral(" Note: the router reports 1025 interfaces; "
                                                "only the first 1024 were searched");
    // The largest signed 32-bit number, which would keep an unlimited search busy for billions of
    // requests.
    QTest::newRow("largest count") << qint64(2147483647) << QByteArray("1024")
                                   << QStringLiteral(" Note: the router reports 2147483647 interfaces; "
                                                     "only the first 1024 were searched");
}

void TestSystemPage::searchStopsAtItsBound() {
    QFETCH(qint64, ifNumber);
    QFETCH(QByteArray, wanIndex);
    QFETCH(QString, status);
    AgentFixture f;
    router(f, {"ethernet", "ppp channel 1"});
    // Replaces the count of 2 that router() has just set, so it has to come after that call. Rows
    // 3 to 1023 have no description, and the search must pass over them instead of stopping at the
    // first gap.
    f.integer(IfNumber, ifNumber);
    // "ppp1" at the last row searched and at the first one beyond: the last match wins, so the
    // row found tells how far the search went.
    for (const int row : {1024, 1025}) {
        f.text(descr(row), "ppp1");
        f.integer(ifIndex(row), 100 + row);
    }
    // Three passes of 1024 rows and the few reads around them; far beyond that the search has no
    // bound, and the test ends rather than wait for billions of requests.
    f.agent.setHandler([&f](const Snmp::Message &request, int index) -> std::optional<QByteArray> {
        // Three passes make 3072 description reads, so 4000 leaves room for the others. qFatal
        // ends the whole program, not just this test.
        if (index > 4000)
            qFatal("the interface search went on past %d requests", index);
        return f.agent.standardAnswer(request);
    });
    RouterInterfaces ifs;
    const auto result = run(SystemPage::update(f.client, Community, Loopback, ifs));
    // The count is kept as the router reported it; the bound limits the search and not the stored
    // number.
    QCOMPARE(ifs.InterfaceCount, ifNumber);
    QCOMPARE(ifs.WanIndex, wanIndex);
    QCOMPARE(ifs.WanIfIndex, QByteArray::number(100 + wanIndex.toInt()));
    QCOMPARE(descrReads(f), 3 * 1024);
    QCOMPARE(result.messages, QStringList());
    QCOMPARE(result.status, status);
    QVERIFY(!result.beep);
    QCOMPARE(result.text(u"firmware_ver_label"), QStringLiteral("V1.00B01T01.EU.20030701"));
}

void TestSystemPage::silentRouterChangesNothing() {
    AgentFixture f;
    router(f, {"ethernet"});
    f.silenceFor({""});
    RouterInterfaces ifs;
    // A value set beforehand, because a search that found nothing would turn it into "0". It must
    // survive when the first read fails.
    ifs.LanIndex = "3";
    const auto result = run(SystemPage::update(f.client, Community, Loopback, ifs));
    QVERIFY(result.decisiveReadFailed);
    QCOMPARE(result.status, QStringLiteral(" Error: Check IP address and/or SNMP community name"));
    QVERIFY(result.beep);
    QCOMPARE(result.helpContext, 110);
    QCOMPARE(f.agent.requests().size(), 1);
    QCOMPARE(ifs.LanIndex, QByteArray("3"));
    QCOMPARE(ifs.InterfaceCount, 0);
    for (const auto &label : result.labels)
        QVERIFY2(!label.text, qPrintable(label.name));
    QCOMPARE(result.labels.size(), 6);
}

void TestSystemPage::laterReadFailureLeavesItsControl() {
    AgentFixture f;
    router(f, {"ethernet", "ppp channel 1", "ppp1"});
    // Both reads come after the interface count was answered, so their failure does not end the
    // update: the location, loaded last, still arrives and the status is ready. The two controls
    // get no text and keep what they show.
    f.silenceFor({Firmware, Name});
    RouterInterfaces ifs;
    const auto result = run(SystemPage::update(f.client, Community, Loopback, ifs));
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QCOMPARE(result.text(u"firmware_ver_label"), std::nullopt);
    QCOMPARE(result.text(u"Domain_Edit"), std::nullopt);
    QCOMPARE(result.text(u"Location_Edit"), QStringLiteral("Attic"));
    // The window can print the page as it stands.
    const QStringList lines = result.scriptLines(&SystemPage::fieldNamed);
    // A label without a text is printed as dashes, so the line for the firmware keeps its place
    // and the uptime is still second.
    QCOMPARE(lines.first(), QStringLiteral("Firmware: -----"));
    QCOMPARE(lines.at(1), QStringLiteral("Router uptime: 01 days 10 hours 17 mins 36 secs"));
}

void TestSystemPage::uptimeTexts_data() {
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << QStringLiteral("00 days 00 hours 00 mins 00 secs");
    // Parts of a second are cut off, not rounded: 99 hundredths give 0 seconds.
    QTest::newRow("99") << qint64(99) << QStringLiteral("00 days 00 hours 00 mins 00 secs");
    QTest::newRow("one day") << qint64(8640000) << QStringLiteral("01 days 00 hours 00 mins 00 secs");
    // One more than a signed 32-bit number holds. 2147483648 ticks are 21474836 seconds: 248 days
    // leave 47636, 13 hours leave 836, and 13 minutes leave 56. The day count takes three digits
    // where needed.
    QTest::newRow("2^31") << qint64(2147483648) << QStringLiteral("248 days 13 hours 13 mins 56 secs");
    QTest::newRow("largest") << qint64(4294967295) << QStringLiteral("497 days 02 hours 27 mins 52 secs");
}

void TestSystemPage::uptimeTexts() {
    QFETCH(qint64, ticks);
    QFETCH(QString, text);
    AgentFixture f;
    router(f, {"ethernet", "ppp channel 1", "ppp1"});
    f.agent.set("1.3.6.1.2.1.1.3.0", Snmp::Ber::TimeTicks, Snmp::Ber::integerContent(ticks));
    RouterInterfaces ifs;
    QCOMPARE(run(SystemPage::update(f.client, Community, Loopback, ifs)).text(u"uptime_label"), text);
}

void TestSystemPage::setWritesQuotedAndReadsBack_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("oid");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("sent");
    // The text is wrapped in quotes as typed, and quotes inside it are sent without escapes.
    QTest::newRow("contact") << int(SystemPage::Field::Contact) << Contact << QStringLiteral("Contact_Edit")
                             << QStringLiteral("Jo \"B\"") << QByteArray("\"Jo \"B\"\"");
    QTest::newRow("name") << int(SystemPage::Field::Domain) << Name << QStringLiteral("Domain_Edit")
                          << QStringLiteral("gw.home") << QByteArray("\"gw.home\"");
    // An empty text is still written, as a pair of quotes, so a value can be cleared on the
    // router.
    QTest::newRow("location, empty") << int(SystemPage::Field::Location) << Location
                                     << QStringLiteral("Location_Edit") << QString() << QByteArray("\"\"");
}

void TestSystemPage::setWritesQuotedAndReadsBack() {
    QFETCH(int, field);
    QFETCH(QByteArray, oid);
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QByteArray, sent);
    AgentFixture f;
    router(f, {});
    storeSets(f);
    const auto result =
        run(SystemPage::setValue(f.client, "private", Loopback, SystemPage::Field(field), typed));
    QCOMPARE(f.agent.requests().size(), 2);
    const auto &set = f.agent.requests().first();
    QCOMPARE(set.pduType, Snmp::Ber::SetRequest);
    QCOMPARE(set.bindings.first().nameText(), oid);
    QCOMPARE(set.bindings.first().tag, Snmp::Ber::OctetString);
    QCOMPARE(set.bindings.first().content, sent);
    QCOMPARE(f.agent.requests().at(1).pduType, Snmp::Ber::GetRequest);
    QCOMPARE(result.editName, edit);
    // The edit shows what was read back, with the quotes removed, so it can differ from what was
    // typed: Jo "B" returns as Jo B.
    QCOMPARE(result.edit, QString(typed).remove(QLatin1Char('"')));
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QVERIFY(!result.beep);
}

void TestSystemPage::setWithoutAnswer_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("status");
    // Seven stars stand for the seven letters of "private", so the status hides the community name
    // but not its length. The wording for the name field differs from the other two.
    QTest::newRow("contact") << int(SystemPage::Field::Contact)
                             << QStringLiteral(" Error: Is the \"*******\" community name writable?");
    QTest::newRow("name") << int(SystemPage::Field::Domain)
                          << QStringLiteral(" Error: Is \"*******\" community writable?");
    QTest::newRow("location") << int(SystemPage::Field::Location)
                              << QStringLiteral(" Error: Is the \"*******\" community name writable?");
}

void TestSystemPage::setWithoutAnswer() {
    QFETCH(int, field);
    QFETCH(QString, status);
    AgentFixture f;
    f.silenceFor({""});
    const auto result = run(SystemPage::setValue(f.client, "private", Loopback, SystemPage::Field(field),
                                                 QStringLiteral("x"), QLatin1Char('*')));
    QVERIFY(result.setFailed);
    QCOMPARE(result.edit, QStringLiteral("Set failed"));
    QCOMPARE(result.status, status);
    QVERIFY(!result.status.contains(QStringLiteral("private")));
    QVERIFY(result.beep);
    // A set without an answer is not followed by a read.
    QCOMPARE(f.agent.requests().size(), 1);
    // The last character takes two bytes in UTF-8. Six bytes give a mask of five, so characters
    // are counted and not bytes.
    QCOMPARE(SystemPage::maskedCommunity("priv\xc3\xa9", QChar(0x25CF)), QString(5, QChar(0x25CF)));
}

void TestSystemPage::readBackFailureKeepsTheTypedText() {
    AgentFixture f;
    // The set is answered and the read after it is not. The value counts as written, so this is no
    // failed set: the edit gets no new text, no beep sounds and the busy status stays.
    f.agent.setHandler([&f](const Snmp::Message &request, int) -> std::optional<QByteArray> {
        if (request.pduType != Snmp::Ber::SetRequest)
            return std::nullopt;
        return f.agent.standardAnswer(request);
    });
    const auto result = run(SystemPage::setValue(f.client, "private", Loopback, SystemPage::Field::Location,
                                                 QStringLiteral("Cellar")));
    QVERIFY(!result.setFailed);
    QCOMPARE(result.edit, std::nullopt);
    QCOMPARE(result.status, QStringLiteral(" Busy ... please wait"));
    QVERIFY(!result.beep);
}

QTEST_GUILESS_MAIN(TestSystemPage)
#include "tst_systempage.moc"
