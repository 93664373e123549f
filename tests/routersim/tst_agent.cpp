/*
 * Tests the simulated router's SNMP agent and its control commands inside one process. A request
 * is built as a message, encoded to bytes, given straight to Router::handleSnmp, and the returned
 * bytes are decoded and compared; get() does this for a single value and is how the tests read
 * back what a change has left behind. Tests that need a router make their own Fixture, so a set, a
 * counter or a link state does not reach the next test or data row. Time moves when a test adds to
 * clockMs.
 */
#include <QSignalSpy>
#include <QTest>

#include "routersim/control.h"
#include "routersim/mib.h"
#include "routersim/options.h"
#include "routersim/router.h"
#include "snmp/codec/message.h"
#include "snmp/codec/valuetext.h"

using namespace RouterSim;
namespace Ber = Snmp::Ber;

namespace {

/// The default router on a clock that moves only when the test says so.
struct Fixture {
    // In milliseconds. It is declared before the router, so it is destroyed after it and the clock
    // function can read it for as long as the router exists.
    qint64 clockMs = 1'000'000;
    std::unique_ptr<Router> router;
    Fixture() {
        MibLoad load = parseMib(defaultMibData(), QStringLiteral("default"));
        // The clock function reads clockMs through this pointer, so a Fixture must stay where it
        // was built; a moved one would leave the router reading the old object.
        router = std::make_unique<Router>(std::move(load.mib), [this] { return clockMs; });
    }
};

// The parsed OID is dereferenced without a check, so the text must be a valid OID. Null with no
// content is what a read request carries in place of a value.
Snmp::Binding binding(const QByteArray &oid, std::uint8_t tag = Ber::Null, const QByteArray &content = {}) {
    return Snmp::Binding{*Ber::parseOidText(oid), tag, content};
}

// The version is the number on the wire: 0 is SNMP version 1, 1 is version 2c and 3 is version 3.
QByteArray encode(std::uint8_t pdu, const QByteArray &community, const QList<Snmp::Binding> &bindings,
                  int version = 0) {
    Snmp::Message m;
    m.version = version;
    m.community = community;
    m.pduType = pdu;
    // A fixed id, so that a test can check that the answer carries the same one.
    m.requestId = 4711;
    m.bindings = bindings;
    return Snmp::encodeMessage(m);
}

// Sends a version 1 request. No answer from the router becomes nullopt, so callers must check the
// result before they look into it.
std::optional<Snmp::Message> ask(Router &router, std::uint8_t pdu, const QByteArray &community,
                                 const QList<Snmp::Binding> &bindings) {
    const auto bytes = router.handleSnmp(encode(pdu, community, bindings));
    if (!bytes)
        return std::nullopt;
    return Snmp::decodeMessage(*bytes);
}

// Reads one value as text through the public community. An error, silence or a wrong number of
// bindings all give "<no value>", which a test can expect like a value. The read is itself a
// GetRequest and so moves the agent's own counters.
QByteArray get(Router &router, const QByteArray &oid) {
    const auto m = ask(router, Ber::GetRequest, "public", {binding(oid)});
    if (!m || m->errorStatus != 0 || m->bindings.size() != 1)
        return "<no value>";
    return Snmp::SnmpValueText(m->bindings[0].tag, m->bindings[0].content);
}

// Names a cell of the interfaces table, column before row: ifOid(10, 5) ends in 2.2.1.10.5. The
// tests use columns 8 (status), 9 (last change), 10 (octets in) and 16 (octets out).
QByteArray ifOid(int column, int row) {
    return "1.3.6.1.2.1.2.2.1." + QByteArray::number(column) + '.' + QByteArray::number(row);
}

} // namespace

class TestAgent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void getAnswersEveryBinding();
    void getNextWalksInOrder();
    void v2cAnswers_data();
    void v2cAnswers();
    void missingObjectsAreNoSuchName_data();
    void missingObjectsAreNoSuchName();
    void silentForWhatItMustNotAnswer_data();
    void silentForWhatItMustNotAnswer();
    void sets_data();
    void sets();
    void setIsAllOrNothing();
    void refusedSetCanBeSilent();
    void lanAddressMovesOnlyWithinLoopback_data();
    void lanAddressMovesOnlyWithinLoopback();
    void uptimeFollowsTheClock();
    void countersGrowAndWrap_data();
    void countersGrowAndWrap();
    void linkStatusStampsLastChangeAndHoldsCounters();
    void snmpGroupCountsTheAgentsTraffic();
    void controlCommands_data();
    void controlCommands();
};

void TestAgent::getAnswersEveryBinding() {
    Fixture f;
    // One string and one integer from distant parts of the tree, to show that both are answered in
    // the order asked.
    const auto m = ask(*f.router, Ber::GetRequest, "public",
                       {binding("1.3.6.1.2.1.1.1.0"), binding("1.3.6.1.4.1.171.11.30.6.1.1.3.1")});
    QVERIFY(m);
    QCOMPARE(m->pduType, std::uint8_t(Ber::GetResponse));
    QCOMPARE(m->requestId, 4711);
    QCOMPARE(m->community, QByteArray("public"));
    QCOMPARE(m->errorStatus, 0);
    QCOMPARE(m->bindings.size(), 2);
    QCOMPARE(m->bindings[0].nameText(), QByteArray("1.3.6.1.2.1.1.1.0"));
    QCOMPARE(m->bindings[0].content, QByteArray("D-Link DSL-504 ADSL Router (velmora-routersim)"));
    // The content of an integer is its raw BER octets, so it is turned into text before the
    // comparison; the string above can be compared as it is.
    QCOMPARE(Snmp::SnmpValueText(m->bindings[1].tag, m->bindings[1].content), QByteArray("8"));
}

void TestAgent::v2cAnswers_data() {
    QTest::addColumn<int>("pdu");
    QTest::addColumn<QByteArray>("oid");
    QTest::addColumn<int>("repetitions");
    QTest::addColumn<QByteArrayList>("answer"); // "oid tag value" per binding
    // The pdu column is declared as int and Qt Test checks the type of each value put into a row,
    // so the constants are made int first.
    const int get = Ber::GetRequest;
    const int next = Ber::GetNextRequest;
    const int bulk = Ber::GetBulkRequest;
    QTest::newRow("get") << get << QByteArray("1.3.6.1.2.1.1.5.0") << 0
                         << QByteArrayList{"1.3.6.1.2.1.1.5.0 4 dsl-router.home"};
    // The object 1.3.6.1.2.1.1.5 exists but has no instance 1, which gives tag 129. The next row
    // asks for an object that is not there at all and gets 128. Both have no content, hence the
    // blank at the end of the expected text.
    QTest::newRow("noSuchInstance") << get << QByteArray("1.3.6.1.2.1.1.5.1") << 0
                                    << QByteArrayList{"1.3.6.1.2.1.1.5.1 129 "};
    QTest::newRow("noSuchObject") << get << QByteArray("1.3.6.1.2.1.99.1.0") << 0
                                  << QByteArrayList{"1.3.6.1.2.1.99.1.0 128 "};
    // Nothing follows 2.1, so the answer repeats the name asked for with tag 130.
    QTest::newRow("endOfMibView") << next << QByteArray("2.1") << 0 << QByteArrayList{"2.1 130 "};
    // The walk starts after the given name. As 1.3.6.1.2.1.1.4 is no instance, the first answer is
    // its instance 0.
    QTest::newRow("bulk of three") << bulk << QByteArray("1.3.6.1.2.1.1.4") << 3
                                   << QByteArrayList{"1.3.6.1.2.1.1.4.0 4 Marlo",
                                                     "1.3.6.1.2.1.1.5.0 4 dsl-router.home",
                                                     "1.3.6.1.2.1.1.6.0 4 Hall cupboard"};
    // Three repetitions are asked for but two bindings come back: the last object, then one end
    // marker under that object's name, after which the answer stops.
    QTest::newRow("bulk past the end")
        << bulk << QByteArray("1.3.6.1.4.1.171.11.30.6.1.1.8") << 3
        << QByteArrayList{"1.3.6.1.4.1.171.11.30.6.1.1.8.1 4 \"not-a-real-password\"",
                          "1.3.6.1.4.1.171.11.30.6.1.1.8.1 130 "};
}

void TestAgent::v2cAnswers() {
    QFETCH(int, pdu);
    QFETCH(QByteArray, oid);
    QFETCH(int, repetitions);
    QFETCH(QByteArrayList, answer);
    Fixture f;
    Snmp::Message request;
    request.version = 1;
    request.community = "public";
    request.pduType = static_cast<std::uint8_t>(pdu);
    request.requestId = 99;
    // GetBulk has no error index and uses that field of the message for the number of repetitions.
    // The get and getnext rows put 0 there.
    request.errorIndex = repetitions; // max-repetitions of a GetBulk
    request.bindings = {binding(oid)};
    const auto bytes = f.router->handleSnmp(Snmp::encodeMessage(request));
    QVERIFY(bytes);
    const auto m = Snmp::decodeMessage(*bytes);
    QVERIFY(m);
    QCOMPARE(m->version, 1);
    // In version 2c a missing object is marked in its own binding and the message as a whole
    // reports no error. Version 1 reports error 2 for the same question.
    QCOMPARE(m->errorStatus, 0);
    QByteArrayList seen;
    for (const auto &b : m->bindings)
        seen.append(b.nameText() + ' ' + QByteArray::number(b.tag) + ' ' +
                    Snmp::SnmpValueText(b.tag, b.content));
    QCOMPARE(seen, answer);
}

void TestAgent::getNextWalksInOrder() {
    Fixture f;
    QByteArray oid = "1.3.6.1.2.1.7.5";
    QByteArrayList seen;
    // The name in each answer is the question of the next round. Five rounds cover the four cells
    // of a table with two rows and two columns, and one step beyond it. Row 67 comes before 161
    // because arcs are compared as numbers.
    for (int i = 0; i < 5; ++i) {
        const auto m = ask(*f.router, Ber::GetNextRequest, "public", {binding(oid)});
        QVERIFY(m && m->errorStatus == 0);
        oid = m->bindings[0].nameText();
        seen << oid + '=' + Snmp::SnmpValueText(m->bindings[0].tag, m->bindings[0].content);
    }
    // The table column by column, then on into the next group.
    QCOMPARE(
        seen.mid(0, 4),
        (QByteArrayList{"1.3.6.1.2.1.7.5.1.1.0.0.0.0.67=0.0.0.0", "1.3.6.1.2.1.7.5.1.1.0.0.0.0.161=0.0.0.0",
                        "1.3.6.1.2.1.7.5.1.2.0.0.0.0.67=67", "1.3.6.1.2.1.7.5.1.2.0.0.0.0.161=161"}));
    // Just the name is checked, because the value is a count of packets received and depends on
    // the requests made so far.
    QVERIFY2(seen.last().startsWith("1.3.6.1.2.1.11.1.0="), seen.last().constData());
}

void TestAgent::missingObjectsAreNoSuchName_data() {
    QTest::addColumn<int>("pdu");
    QTest::addColumn<QByteArrayList>("oids");
    QTest::addColumn<int>("errorIndex");

    // The expected error index counts bindings from 1, so the second name gives 2.
    QTest::newRow("get, second of three missing")
        << int(Ber::GetRequest)
        << QByteArrayList{"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.99.0", "1.3.6.1.2.1.1.3.0"} << 2;
    QTest::newRow("get of a table, not an instance")
        << int(Ber::GetRequest) << QByteArrayList{"1.3.6.1.2.1.4.21"} << 1;
    // The first name has a successor and the second is the last object of the view, so the error
    // belongs to binding 2.
    QTest::newRow("getnext past the last object")
        << int(Ber::GetNextRequest) << QByteArrayList{"1.3.6.1.2.1.1.1.0", "1.3.6.1.4.1.171.11.30.6.1.1.8.1"}
        << 2;
    QTest::newRow("getnext far beyond the view") << int(Ber::GetNextRequest) << QByteArrayList{"2.5"} << 1;
}

void TestAgent::missingObjectsAreNoSuchName() {
    QFETCH(int, pdu);
    QFETCH(QByteArrayList, oids);
    QFETCH(int, errorIndex);
    Fixture f;
    QList<Snmp::Binding> request;
    // binding() gives each name the Null tag, which the check at the end expects to find again.
    for (const auto &oid : oids)
        request << binding(oid);
    const auto m = ask(*f.router, static_cast<std::uint8_t>(pdu), "public", request);
    QVERIFY(m);
    // Error status 2 is noSuchName.
    QCOMPARE(m->errorStatus, 2);
    QCOMPARE(m->errorIndex, errorIndex);
    // A version 1 error response echoes the request's bindings as they came.
    QCOMPARE(m->bindings.size(), request.size());
    for (int i = 0; i < request.size(); ++i) {
        QCOMPARE(m->bindings[i].nameText(), oids[i]);
        // In the first row the first name does exist. A tag other than Null would show that its
        // value had been filled in before the second name failed.
        QCOMPARE(m->bindings[i].tag, std::uint8_t(Ber::Null));
    }
}

void TestAgent::silentForWhatItMustNotAnswer_data() {
    QTest::addColumn<QByteArray>("datagram");
    const QList<Snmp::Binding> b{binding("1.3.6.1.2.1.1.1.0")};
    QTest::newRow("unknown community") << encode(Ber::GetRequest, "private", b);
    // Communities are compared exactly; "Public" is as unknown as "private".
    QTest::newRow("community differs in case") << encode(Ber::GetRequest, "Public", b);
    QTest::newRow("version 3") << encode(Ber::GetRequest, "public", b, 3);
    // GetBulk came with version 2c, so a version 1 message that carries it gets no answer.
    QTest::newRow("GetBulk in version 1") << encode(Ber::GetBulkRequest, "public", b, 0);
    QTest::newRow("a response") << encode(Ber::GetResponse, "public", b);
    QTest::newRow("not BER") << QByteArray("hello router");
    // Without its last three octets the message is shorter than its own length field says.
    QTest::newRow("cut short") << encode(Ber::GetRequest, "public", b).chopped(3);
    QTest::newRow("empty") << QByteArray();
}

void TestAgent::silentForWhatItMustNotAnswer() {
    QFETCH(QByteArray, datagram);
    Fixture f;
    QVERIFY(!f.router->handleSnmp(datagram));
    // The same router still answers a good request afterwards.
    QCOMPARE(get(*f.router, "1.3.6.1.2.1.1.5.0"), QByteArray("dsl-router.home"));
}

// Each row makes one set and gives the expected error status and the value that a later read
// through public must show. A refused set has to leave the default value in place.
void TestAgent::sets_data() {
    QTest::addColumn<QByteArray>("community");
    QTest::addColumn<QByteArray>("oid");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("errorStatus");
    QTest::addColumn<QByteArray>("after");

    const QByteArray contact = "1.3.6.1.2.1.1.4.0";
    const QByteArray vpi = "1.3.6.1.4.1.171.11.30.6.1.1.3.1";
    const QByteArray vci = "1.3.6.1.4.1.171.11.30.6.1.1.4.1";
    // The quotes are part of the stored string and come back with it.
    QTest::newRow("contact") << QByteArray("qorvent") << contact << int(Ber::OctetString)
                             << QByteArray("\"Kim\"") << 0 << QByteArray("\"Kim\"");
    QTest::newRow("contact empty") << QByteArray("qorvent") << contact << int(Ber::OctetString)
                                   << QByteArray() << 0 << QByteArray();
    // Status 4 is readOnly: the community may read the object but not write it, and the contact
    // stays as it was.
    QTest::newRow("read-only community") << QByteArray("public") << contact << int(Ber::OctetString)
                                         << QByteArray("x") << 4 << QByteArray("Marlo");
    // An object that cannot be set reports noSuchName, the same status as one that does not exist.
    // The row after this one also shows that a set does not create an instance.
    QTest::newRow("object not settable")
        << QByteArray("qorvent") << QByteArray("1.3.6.1.2.1.1.1.0") << int(Ber::OctetString)
        << QByteArray("x") << 2 << QByteArray("D-Link DSL-504 ADSL Router (velmora-routersim)");
    QTest::newRow("object missing") << QByteArray("qorvent") << QByteArray("1.3.6.1.2.1.1.4.1")
                                    << int(Ber::OctetString) << QByteArray("x") << 2
                                    << QByteArray("<no value>");
    // Status 3 is badValue. The octet 5 is a good integer, but the contact is a string.
    QTest::newRow("wrong type") << QByteArray("qorvent") << contact << int(Ber::Integer) << QByteArray("\x05")
                                << 3 << QByteArray("Marlo");
    // 256 characters is one more than the 255 a DisplayString may hold.
    QTest::newRow("string too long") << QByteArray("qorvent") << contact << int(Ber::OctetString)
                                     << QByteArray(256, 'a') << 3 << QByteArray("Marlo");
    // 255 is accepted and 256 in the next row is not, which fixes the upper bound from both sides.
    QTest::newRow("vpi") << QByteArray("qorvent") << vpi << int(Ber::Integer) << Ber::integerContent(255) << 0
                         << QByteArray("255");
    QTest::newRow("vpi out of range") << QByteArray("qorvent") << vpi << int(Ber::Integer)
                                      << Ber::integerContent(256) << 3 << QByteArray("8");
    QTest::newRow("vci reserved") << QByteArray("qorvent") << vci << int(Ber::Integer)
                                  << Ber::integerContent(0) << 3 << QByteArray("35");
    QTest::newRow("vci") << QByteArray("qorvent") << vci << int(Ber::Integer) << Ber::integerContent(100) << 0
                         << QByteArray("100");
    // The length is passed explicitly because the literal contains zero octets, at which a plain C
    // string would end. The value starts with 127, so it is the fifth octet that makes it wrong.
    QTest::newRow("lan address of five octets")
        << QByteArray("qorvent") << QByteArray(Oids::LanAddress) << int(Ber::IpAddress)
        << QByteArray("\x7f\0\0\1\1", 5) << 3 << QByteArray("192.168.0.1");
    QTest::newRow("lan address outside loopback")
        << QByteArray("qorvent") << QByteArray(Oids::LanAddress) << int(Ber::IpAddress)
        << QByteArray("\xc0\xa8\x01\x01", 4) << 3 << QByteArray("192.168.0.1");
}

void TestAgent::sets() {
    QFETCH(QByteArray, community);
    QFETCH(QByteArray, oid);
    QFETCH(int, tag);
    QFETCH(QByteArray, content);
    QFETCH(int, errorStatus);
    QFETCH(QByteArray, after);
    Fixture f;
    const auto m =
        ask(*f.router, Ber::SetRequest, community, {binding(oid, static_cast<std::uint8_t>(tag), content)});
    QVERIFY(m);
    QCOMPARE(m->errorStatus, errorStatus);
    // The index is 0 without an error and 1 otherwise, as the request has one binding.
    QCOMPARE(m->errorIndex, errorStatus == 0 ? 0 : 1);
    QCOMPARE(m->bindings.size(), 1);
    // The answer repeats the content that was sent even when the set is refused, so it says
    // nothing about what was stored. The read that follows does.
    QCOMPARE(m->bindings[0].content, content);
    QCOMPARE(get(*f.router, oid), after);
}

void TestAgent::setIsAllOrNothing() {
    Fixture f;
    // The first binding is fine on its own and the second has the wrong type. The router must
    // check them all before it stores one, or the new name would remain after the error.
    const auto m = ask(*f.router, Ber::SetRequest, "qorvent",
                       {binding("1.3.6.1.2.1.1.5.0", Ber::OctetString, "new-name"),
                        binding("1.3.6.1.2.1.1.6.0", Ber::Integer, Ber::integerContent(1))});
    QVERIFY(m);
    QCOMPARE(m->errorStatus, 3);
    QCOMPARE(m->errorIndex, 2);
    QCOMPARE(get(*f.router, "1.3.6.1.2.1.1.5.0"), QByteArray("dsl-router.home"));
}

void TestAgent::refusedSetCanBeSilent() {
    Fixture f;
    // By default the same request is answered with readOnly, as in the table of sets. In this mode
    // no answer comes, but the value must stay unchanged just the same.
    f.router->setRefusedSet(RefusedSet::Silent);
    QVERIFY(!f.router->handleSnmp(
        encode(Ber::SetRequest, "public", {binding("1.3.6.1.2.1.1.4.0", Ber::OctetString, "x")})));
    QCOMPARE(get(*f.router, "1.3.6.1.2.1.1.4.0"), QByteArray("Marlo"));
}

void TestAgent::lanAddressMovesOnlyWithinLoopback_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("errorStatus");
    QTest::newRow("127.0.0.2") << QByteArray("\x7f\x00\x00\x02", 4) << 0;
    QTest::newRow("127.0.0.5") << QByteArray("\x7f\x00\x00\x05", 4) << 0;
    QTest::newRow("127.1.2.3") << QByteArray("\x7f\x01\x02\x03", 4) << 0;
    // Anything else is badValue and stays unstored, so that no client is ever sent off this machine.
    QTest::newRow("192.168.0.2") << QByteArray("\xc0\xa8\x00\x02", 4) << 3;
    QTest::newRow("192.168.1.1") << QByteArray("\xc0\xa8\x01\x01", 4) << 3;
    QTest::newRow("10.0.0.1") << QByteArray("\x0a\x00\x00\x01", 4) << 3;
    QTest::newRow("8.8.8.8") << QByteArray("\x08\x08\x08\x08", 4) << 3;
    QTest::newRow("0.0.0.0") << QByteArray("\x00\x00\x00\x00", 4) << 3;
    QTest::newRow("255.255.255.255") << QByteArray("\xff\xff\xff\xff", 4) << 3;
    QTest::newRow("126.255.255.255") << QByteArray("\x7e\xff\xff\xff", 4) << 3;
    QTest::newRow("128.0.0.1") << QByteArray("\x80\x00\x00\x01", 4) << 3;
}

void TestAgent::lanAddressMovesOnlyWithinLoopback() {
    QFETCH(QByteArray, address);
    QFETCH(int, errorStatus);
    Fixture f;
    // Sets the address directly and not through SNMP. After a refused set the router must then
    // still report 127.0.0.1.
    f.router->setLanAddress(QHostAddress::LocalHost);
    // The spy has to exist before the request is sent, or it would miss the signal.
    QSignalSpy move(f.router.get(), &Router::moveRequested);
    const auto m =
        ask(*f.router, Ber::SetRequest, "qorvent", {binding(Oids::LanAddress, Ber::IpAddress, address)});
    QVERIFY(m);
    QCOMPARE(m->errorStatus, errorStatus);
    QCOMPARE(m->errorIndex, errorStatus == 0 ? 0 : 1);
    QCOMPARE(m->bindings.size(), 1);
    QCOMPARE(m->bindings[0].content, address);
    const QByteArray expected = errorStatus == 0 ? Snmp::SnmpValueText(Ber::IpAddress, address) : "127.0.0.1";
    QCOMPARE(get(*f.router, Oids::LanAddress), expected);
    // One accepted set asks for one move, and a refused set must not ask for any. The signal
    // carries the new address as its first argument.
    QCOMPARE(move.size(), errorStatus == 0 ? 1 : 0);
    if (errorStatus == 0)
        QCOMPARE(move.first().first().value<QHostAddress>().toString().toLatin1(), expected);
}

void TestAgent::uptimeFollowsTheClock() {
    Fixture f;
    // Uptime counts hundredths of a second. It starts from the default data's value and not from
    // the clock, which stands at 1000000 here.
    QCOMPARE(get(*f.router, "1.3.6.1.2.1.1.3.0"), QByteArray("12345678"));
    // 1234 ms are 123 full hundredths, so 12345678 becomes 12345801 and the remaining 4 ms do not
    // show.
    f.clockMs += 1234;
    QCOMPARE(get(*f.router, "1.3.6.1.2.1.1.3.0"), QByteArray("12345801"));
    // One day is 86400000 ms or 8640000 hundredths: 12345801 + 8640000 = 20985801.
    f.clockMs += 86'400'000;
    QCOMPARE(get(*f.router, "1.3.6.1.2.1.1.3.0"), QByteArray("20985801"));
}

void TestAgent::countersGrowAndWrap_data() {
    QTest::addColumn<quint32>("start");
    QTest::addColumn<quint32>("rate");
    QTest::addColumn<int>("ms");
    QTest::addColumn<quint64>("traffic");
    QTest::addColumn<QByteArray>("expected");

    // Rates are in octets per second: 1000 + 10000 * 1 s = 11000. The traffic column is added on
    // top, whatever the time passed.
    QTest::newRow("one second") << 1000u << 10000u << 1000 << quint64(0) << QByteArray("11000");
    QTest::newRow("part of a second") << 0u << 1000u << 1500 << quint64(0) << QByteArray("1500");
    QTest::newRow("no rate, traffic") << 5u << 0u << 60000 << quint64(7) << QByteArray("12");
    // 4294967290 + 5 = 4294967295 is the largest 32-bit value and must still be shown; wrapping
    // starts one later.
    QTest::newRow("to the top") << 4294967290u << 5u << 1000 << quint64(0) << QByteArray("4294967295");
    // 4294967000 + 1000 = 4294968000, less 4294967296 leaves 704.
    QTest::newRow("wraps by rate") << 4294967000u << 1000u << 1000 << quint64(0) << QByteArray("704");
    QTest::newRow("wraps by traffic") << 4294967295u << 0u << 0 << quint64(10) << QByteArray("9");
    // The traffic is twice the range of the counter plus 3, so it needs 64 bits and leaves 3 once
    // both wraps are taken off.
    QTest::newRow("wraps twice") << 0u << 0u << 0 << quint64(2) * 4294967296ULL + 3 << QByteArray("3");
}

void TestAgent::countersGrowAndWrap() {
    QFETCH(quint32, start);
    QFETCH(quint32, rate);
    QFETCH(int, ms);
    QFETCH(quint64, traffic);
    QFETCH(QByteArray, expected);
    Fixture f;
    f.router->setRate(Iface::Wan, rate, 0);
    // The outgoing side starts at 77 with neither rate nor traffic. It must still read 77 at the
    // end, which shows that the two directions are kept apart.
    f.router->setCounters(Iface::Wan, start, 77);
    f.clockMs += ms;
    f.router->addTraffic(Iface::Wan, traffic, 0);
    const int row = f.router->row(Iface::Wan);
    QCOMPARE(get(*f.router, ifOid(10, row)), expected);
    QCOMPARE(get(*f.router, ifOid(16, row)), QByteArray("77"));
    const auto m = ask(*f.router, Ber::GetRequest, "public", {binding(ifOid(10, row))});
    // After the arithmetic the value must still be sent as a Counter and not as a plain integer.
    QCOMPARE(m->bindings[0].tag, std::uint8_t(Ber::Counter));
}

void TestAgent::linkStatusStampsLastChangeAndHoldsCounters() {
    Fixture f;
    auto &r = *f.router;
    const int ppp = r.row(Iface::Ppp);
    const int wan = r.row(Iface::Wan);
    r.setRate(Iface::Wan, 1000, 100);
    r.setCounters(Iface::Wan, 0, 0);
    // Two seconds at 1000 in and 100 out per second bring the counters to 2000 and 200 before the
    // link drops.
    f.clockMs += 2000;
    // The clock stands still between this read and the status changes, so the time stamp of the
    // change must equal this uptime exactly.
    const QByteArray beforeDrop = get(r, "1.3.6.1.2.1.1.3.0");
    r.setOperStatus(Iface::Ppp, 2);
    r.setOperStatus(Iface::Wan, 2);
    QCOMPARE(get(r, ifOid(8, ppp)), QByteArray("2"));
    QCOMPARE(get(r, ifOid(8, wan)), QByteArray("2"));
    QCOMPARE(get(r, ifOid(9, ppp)), beforeDrop);
    QCOMPARE(get(r, ifOid(9, wan)), beforeDrop);

    // While the link is down nothing flows.
    f.clockMs += 5000;
    QCOMPARE(get(r, ifOid(10, wan)), QByteArray("2000"));
    QCOMPARE(get(r, ifOid(9, wan)), beforeDrop);

    // Moves from down to testing and then to up without any time passing, so the counters have
    // nothing to gain on the way.
    r.setOperStatus(Iface::Wan, 3);
    QCOMPARE(get(r, ifOid(8, wan)), QByteArray("3"));
    r.setOperStatus(Iface::Wan, 1);
    const QByteArray backUp = get(r, "1.3.6.1.2.1.1.3.0");
    QCOMPARE(get(r, ifOid(9, wan)), backUp);
    f.clockMs += 1000;
    // One more second after the link is up: 2000 + 1000 in and 200 + 100 out. The five seconds
    // spent down are not made up for.
    QCOMPARE(get(r, ifOid(10, wan)), QByteArray("3000"));
    QCOMPARE(get(r, ifOid(16, wan)), QByteArray("300"));
    // Lines of the event log end in a carriage return and a line feed, which is why both are part
    // of the text looked for.
    QVERIFY(r.eventLog()->contains("ppp1: link down\r\n"));
    QVERIFY(r.eventLog()->contains("ppp1: link up\r\n"));
}

void TestAgent::snmpGroupCountsTheAgentsTraffic() {
    Fixture f;
    auto &r = *f.router;
    r.handleSnmp(encode(Ber::GetRequest, "wrong", {binding("1.3.6.1.2.1.1.1.0")}));
    ask(r, Ber::GetNextRequest, "public", {binding("1.3.6.1.2.1.1.1.0")});
    ask(r, Ber::GetRequest, "public", {binding("1.3.6.1.2.1.1.99.0")});
    // The order of these reads matters, because each is a request that gets counted. When
    // snmpInGetRequests is read it has seen the failed get above and three reads, itself included,
    // which makes 4; the get with the wrong community is not among them. snmpInPkts counts that
    // one too: three requests above and five reads make 8.
    QCOMPARE(get(r, "1.3.6.1.2.1.11.4.0"), QByteArray("1"));  // snmpInBadCommunityNames
    QCOMPARE(get(r, "1.3.6.1.2.1.11.16.0"), QByteArray("1")); // snmpInGetNexts
    QCOMPARE(get(r, "1.3.6.1.2.1.11.15.0"), QByteArray("4")); // snmpInGetRequests, this one included
    QCOMPARE(get(r, "1.3.6.1.2.1.11.21.0"), QByteArray("1")); // snmpOutNoSuchNames
    QCOMPARE(get(r, "1.3.6.1.2.1.11.1.0"), QByteArray("8"));  // snmpInPkts
    QCOMPARE(get(r, "1.3.6.1.2.1.11.30.0"), QByteArray("2"));
}

// The lines of a row run in order on one router and the reply to the last is compared. In the
// interface table used here row 4 is lan, 5 is wan and 6 is ppp.
void TestAgent::controlCommands_data() {
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("lastReply");

    // Without an interface name the command acts on both links; the third row shows that naming
    // wan leaves ppp at 1.
    QTest::newRow("link down both") << QByteArrayList{"link down", "get 1.3.6.1.2.1.2.2.1.8.6"}
                                    << QByteArray("ok INTEGER 2");
    QTest::newRow("link wan testing")
        << QByteArrayList{"link wan 3", "get 1.3.6.1.2.1.2.2.1.8.5"} << QByteArray("ok INTEGER 3");
    QTest::newRow("link wan leaves ppp")
        << QByteArrayList{"link wan down", "get 1.3.6.1.2.1.2.2.1.8.6"} << QByteArray("ok INTEGER 1");
    QTest::newRow("link bad state") << QByteArrayList{"link ppp 4"}
                                    << QByteArray("error: link takes 1|2|3|up|down|testing");
    // In: 4294967295 + 10 wraps to 9. Out: 4294967290 + 10 wraps to 4.
    QTest::newRow("traffic wraps") << QByteArrayList{"rate wan 0 0", "counter wan 4294967295 4294967290",
                                                     "traffic wan 10 10"}
                                   << QByteArray("ok in 9 out 4");
    // The argument is the distance to the wrap: 4294967296 - 5 = 4294967291.
    QTest::newRow("wrap") << QByteArrayList{"rate lan 0 0", "wrap lan 5", "get 1.3.6.1.2.1.2.2.1.10.4"}
                          << QByteArray("ok COUNTER 4294967291");
    // One more than the largest 32-bit value, so it must be refused and not cut down to 0.
    QTest::newRow("counter out of range")
        << QByteArrayList{"counter wan 4294967296 0"}
        << QByteArray("error: counter takes two whole numbers from 0 to 4294967295");
    QTest::newRow("unknown interface")
        << QByteArrayList{"rate dsl 1 1"} << QByteArray("error: rate takes lan, ppp or wan");
    QTest::newRow("silent") << QByteArrayList{"silent on"} << QByteArray("ok snmp silent");
    QTest::newRow("telnet fault") << QByteArrayList{"telnet-fault refuse-logon", "telnet-fault none"}
                                  << QByteArray("ok telnet-fault none");
    QTest::newRow("telnet fault unknown")
        << QByteArrayList{"telnet-fault sometimes"}
        << QByteArray(
               "error: telnet-fault takes none, silent-after-logon, close-after-logon or refuse-logon");
    // The new community joins the existing one for writing, and deleting public leaves the reading
    // list empty.
    QTest::newRow("communities") << QByteArrayList{"community rw other", "community delete public",
                                                   "communities"}
                                 << QByteArray("ok ro= rw=qorvent,other");
    // The value runs to the end of the line, so its spaces are kept without quotes.
    QTest::newRow("set then get") << QByteArrayList{"set 1.3.6.1.2.1.2.2.1.2.3 STRING ppp channel 2",
                                                    "get 1.3.6.1.2.1.2.2.1.2.3"}
                                  << QByteArray("ok STRING ppp channel 2");
    QTest::newRow("set bad value")
        << QByteArrayList{"set 1.3.6.1.2.1.2.1.0 INTEGER six"}
        << QByteArray("error: INTEGER value must be a whole number from -2147483648 to 2147483647");
    QTest::newRow("hex shown as hex") << QByteArrayList{"get 1.3.6.1.2.1.4.22.1.2.4.192.168.0.100"}
                                      << QByteArray("ok HEX 00:50:ba:1c:2d:3e");
    QTest::newRow("get missing") << QByteArrayList{"get 1.3.6.1.9"} << QByteArray("error: no such object");
    QTest::newRow("tftp port") << QByteArrayList{"tftp-port 0"}
                               << QByteArray("error: tftp-port takes a port from 1 to 65535");
    QTest::newRow("unknown") << QByteArrayList{"reboot"}
                             << QByteArray("error: unknown or incomplete command \"reboot\"; try help");
}

void TestAgent::controlCommands() {
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, lastReply);
    Fixture f;
    ControlReply reply;
    for (const auto &line : lines) {
        reply = runControl(*f.router, line);
        // Lines before the last must succeed, or the final reply would be judged on a state that
        // was never set up. The last may be an error and is compared as a whole below. The check
        // goes by text, so an earlier line equal to the last would be let through as well.
        QVERIFY2(line == lines.last() || reply.text.startsWith("ok"), reply.text.constData());
    }
    QCOMPARE(reply.text, lastReply);
    // None of these commands may ask for the simulator to end.
    QVERIFY(!reply.quit);
}

QTEST_GUILESS_MAIN(TestAgent)
#include "tst_agent.moc"
