/*
 * Checks changing the router's LAN address: the text is validated, a set goes to the current
 * address, and a get at the new address confirms it. The ChangeIP_ButClick tests cover one outcome
 * each: confirmed, no answer at the new address, no answer to the set, and text refused before
 * sending. They tell these apart by the optional fields of the result and by the requests the
 * agent has received.
 */
#include <QRandomGenerator>
#include <QTest>

#include "agentfixture.h"
#include "pages/miscpage.h"

using namespace PagesTest;
using namespace Pages::MiscPage;

namespace {
const QByteArray Lan = QByteArray(RouterAddress.oid);

// The agent answers every request; a set of the LAN address changes what a get reads.
void answerSets(AgentFixture &r) {
    // The lambda holds r by reference and is stored in r's own agent, so r must stay in place for
    // as long as requests can arrive.
    r.agent.setHandler([&r](const Snmp::Message &request, int) -> std::optional<QByteArray> {
        if (request.pduType == Snmp::Ber::SetRequest) {
            const auto &binding = request.bindings.first();
            // The value is stored under the LAN address whatever name the set carried, and the
            // answer echoes the binding, as a successful set does.
            r.agent.set(Lan, Snmp::Ber::IpAddress, binding.content);
            return TestSupport::ScriptedAgent::response(request, binding.name, binding.tag, binding.content);
        }
        return r.agent.standardAnswer(request);
    });
}
} // namespace

class TestMiscPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newAddressProblem_data();
    void newAddressProblem();
    void changeReadsBackAtTheNewAddress();
    void changeWithoutAnswerAtTheNewAddressKeepsTheOldOne();
    void setWithoutAnswerAsksAboutTheCommunity();
    void addressThatIsNotDottedIsNotSent();
};

// A part is one to three ASCII digits with a value up to 255. So 000 and 002 are accepted, while
// 0255 is refused for its fourth digit although its value is 255, and the Arabic-Indic 4 is
// refused although Unicode counts it as a digit.
void TestMiscPage::newAddressProblem_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ordinary") << QStringLiteral("192.168.0.2") << true;
    QTest::newRow("lowest") << QStringLiteral("0.0.0.0") << true;
    QTest::newRow("highest") << QStringLiteral("255.255.255.255") << true;
    QTest::newRow("leading zeros") << QStringLiteral("192.168.000.002") << true;
    QTest::newRow("three parts") << QStringLiteral("192.168.1") << false;
    QTest::newRow("five parts") << QStringLiteral("1.2.3.4.5") << false;
    QTest::newRow("part above 255") << QStringLiteral("300.1.1.1") << false;
    QTest::newRow("four digits") << QStringLiteral("1.2.3.0255") << false;
    QTest::newRow("empty part") << QStringLiteral("1..2.3") << false;
    QTest::newRow("trailing dot") << QStringLiteral("1.2.3.4.") << false;
    QTest::newRow("sign") << QStringLiteral("1.2.3.-4") << false;
    QTest::newRow("blank") << QStringLiteral(" 1.2.3.4") << false;
    QTest::newRow("hexadecimal") << QStringLiteral("0x7f.0.0.1") << false;
    QTest::newRow("arabic-indic digits") << QStringLiteral("1.2.3.\u0664") << false;
    QTest::newRow("name") << QStringLiteral("router.home") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestMiscPage::newAddressProblem() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    const QString problem = NewAddressProblem(text);
    // An empty result means the address is accepted; otherwise the result is the message to show.
    QCOMPARE(problem.isEmpty(), accepted);
    if (!accepted) // the message names the box and the rule
        QVERIFY(problem.startsWith(QStringLiteral("\"New IP address\" must be a dotted IPv4 address")));
}

void TestMiscPage::changeReadsBackAtTheNewAddress() {
    AgentFixture r;
    r.ip(Lan, "127.0.0.1");
    answerSets(r);
    // The agent is the router at its "new" address too: 127.0.0.1 both times.
    const auto result =
        QCoro::waitFor(ChangeIP_ButClick(r.client, Community, Loopback, Loopback, QLatin1Char('*')));
    QVERIFY(result.sent);
    QCOMPARE(result.routerAddress, std::optional<QString>(QStringLiteral("127.0.0.1")));
    // Success sets this to an empty text, which is not the same as leaving it unset, as the case
    // without a read-back does.
    QCOMPARE(result.newAddressText, std::optional<QString>(QString()));
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QVERIFY(!result.beep);
    // Exactly one set and then one get. The set has to carry the address with the IpAddress type,
    // not as text.
    QCOMPARE(r.agent.requests().size(), 2);
    QCOMPARE(r.agent.requests().at(0).pduType, std::uint8_t(Snmp::Ber::SetRequest));
    QCOMPARE(r.agent.requests().at(0).bindings.first().tag, std::uint8_t(Snmp::Ber::IpAddress));
    QCOMPARE(r.agent.requests().at(1).pduType, std::uint8_t(Snmp::Ber::GetRequest));
}

void TestMiscPage::changeWithoutAnswerAtTheNewAddressKeepsTheOldOne() {
    AgentFixture r;
    r.ip(Lan, "127.0.0.1");
    answerSets(r);
    // Nothing listens there: the read-back is refused, tried again a few times, then given up.
    const QString elsewhere = QStringLiteral("127.%1.0.9").arg(QRandomGenerator::global()->bounded(10, 250));
    const auto result =
        QCoro::waitFor(ChangeIP_ButClick(r.client, Community, Loopback, elsewhere, QLatin1Char('*')));
    // The set was answered, so sent is true although the change ends in an error. Both optional
    // texts stay unset, which leaves the old address in force.
    QVERIFY(result.sent);
    QVERIFY(!result.routerAddress);
    QVERIFY(!result.newAddressText);
    QCOMPARE(result.status, QStringLiteral(" Error: No answer at ") + elsewhere +
                                QStringLiteral("; the router address is unchanged"));
    QVERIFY(result.beep);
    // The agent sees only the set, since the read-back attempts go to the other address.
    QCOMPARE(r.agent.requests().size(), 1);
}

void TestMiscPage::setWithoutAnswerAsksAboutTheCommunity() {
    AgentFixture r;
    // Returning no value leaves the request unanswered, though the agent still records it.
    r.agent.setHandler([](const Snmp::Message &, int) { return std::nullopt; });
    const auto result = QCoro::waitFor(
        ChangeIP_ButClick(r.client, QByteArrayLiteral("secret"), Loopback, Loopback, QLatin1Char('*')));
    QCOMPARE(result.newAddressText, std::optional<QString>(QStringLiteral("Set failed")));
    // The six letters of the community become six mask characters, so the name itself stays out of
    // the status line.
    QCOMPARE(result.status, QStringLiteral(" Error: Is the \"******\" community name writable?"));
    QVERIFY(result.beep);
    QVERIFY(!result.routerAddress);
    // The unanswered set is not repeated, and no get follows it.
    QCOMPARE(r.agent.requests().size(), 1);
}

void TestMiscPage::addressThatIsNotDottedIsNotSent() {
    AgentFixture r;
    const auto result = QCoro::waitFor(
        ChangeIP_ButClick(r.client, Community, Loopback, QStringLiteral("192.168.1"), QLatin1Char('*')));
    // Three parts are not enough, so the call ends with a message and the agent receives nothing.
    QVERIFY(!result.sent);
    QVERIFY(!result.message.isEmpty());
    QVERIFY(!result.routerAddress && !result.newAddressText);
    QVERIFY(r.agent.requests().isEmpty());
}

QTEST_GUILESS_MAIN(TestMiscPage)
#include "tst_miscpage.moc"
