/*
 * Runs UdpClient against a ScriptedAgent over real loopback sockets. Each test gives the agent
 * objects to serve or a handler that decides each answer, points a client at the agent's port, and
 * waits with QCoro::waitFor, which runs an event loop until the task ends. The result is then
 * compared with what the agent was told to say, and often with the requests it recorded. A handler
 * returns the datagram to send, or nullopt for silence, and may also send datagrams itself through
 * reply(); it has to be installed before the call it is meant to answer.
 */
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <qcoro/qcorotask.h>

#include "snmp/codec/valuetext.h"
#include "snmp/udpclient.h"
#include "support/freeport.h"
#include "support/scriptedagent.h"

using namespace Snmp;
using TestSupport::ScriptedAgent;

namespace {
// Numeric, so no test depends on how a host name resolves.
const QString Loopback = QStringLiteral("127.0.0.1");

// The agent has to exist first, as its port goes into the options. The braces fill the option
// fields in their declared order, so reordering those fields would shift the values. The byte
// bound defaults to the client's own default, so tests that don't set it follow any change there.
UdpClient clientFor(const ScriptedAgent &agent, int timeoutMs = 2000, qsizetype maxCells = 1'000'000,
                    qsizetype maxBytes = UdpClientOptions().maxBytes) {
    return UdpClient({agent.port(), std::chrono::milliseconds(timeoutMs), maxCells, maxBytes});
}

// Blocks until the walk is over, failed or not; the rows of a failed walk are still in the result
// and several tests check them.
TableResult walk(Client &client, const QByteArray &base) {
    return QCoro::waitFor(client.SnmpGetTable(base, "public", Loopback));
}

// The udpTable of a small router: two listeners, local address and port columns.
void addUdpTable(ScriptedAgent &agent) {
    // A scalar ahead of the table, met only by a walk of the whole group.
    agent.set("1.3.6.1.2.1.7.1.0", Ber::Counter, QByteArray::fromHex("05"));
    agent.set("1.3.6.1.2.1.7.5.1.1.0.0.0.0.67", Ber::IpAddress, QByteArray::fromHex("00000000"));
    // Instance 161 comes after 67 because arcs are compared as numbers; compared as text it would
    // come first.
    agent.set("1.3.6.1.2.1.7.5.1.1.0.0.0.0.161", Ber::IpAddress, QByteArray::fromHex("00000000"));
    agent.set("1.3.6.1.2.1.7.5.1.2.0.0.0.0.67", Ber::Integer, QByteArray::fromHex("43"));
    // 161 is a1, whose top bit is set, so a leading zero octet keeps the integer positive; 67 is
    // 43 and needs none.
    agent.set("1.3.6.1.2.1.7.5.1.2.0.0.0.0.161", Ber::Integer, QByteArray::fromHex("00a1"));
    // Lies just past the group, so a walk in the group ends by leaving its base and not by a
    // noSuchName answer.
    agent.set("1.3.6.1.2.1.8.1.0", Ber::Counter, QByteArray::fromHex("01"));
}
} // namespace

// Each test makes its own agent and client. The expected request-ids depend on that: they hold for
// the first call of a new client.
class TestUdpClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void getSendsOneRequestAndTakesTheNamedBinding();
    void getOfMissingObjectIsNoReading();
    void setEncodesEachType_data();
    void setEncodesEachType();
    void setRefusedByTheAgentGivesItsErrorStatus();
    void walkTableBase();
    void walkColumnBaseSharesRows();
    void walkGroupBaseWithScalars();
    void walkEmptyTable();
    void walkFirstRequestFails();
    void walkLaterRequestFails();
    void walkEndsWhenAgentRepeatsTheIdentifier();
    void walkFailsWhenAnswerGoesBackwards();
    void walkOfRunawayAgentFails();
    void walkPastABoundFails_data();
    void walkPastABoundFails();
    void answerFromAnotherPortIsIgnored();
    void answerToAnotherRequestIsIgnored_data();
    void answerToAnotherRequestIsIgnored();
    void onlyTheResponseIsTheAnswer_data();
    void onlyTheResponseIsTheAnswer();
    void lostRequestsAreSentAgain_data();
    void lostRequestsAreSentAgain();
    void silentAgentGetsEveryRetryWithinTheTimeout_data();
    void silentAgentGetsEveryRetryWithinTheTimeout();
    void refusalsAreFailures_data();
    void refusalsAreFailures();
    void refusedPortFailsAtOnce();
    void malformedAnswerFails();
    void invalidIdentifierFails();
    void callsInFlightTogetherGetTheirOwnAnswers();
    void eventLoopRunsWhileWaiting();
    void agentOnIpv6Loopback();
};

void TestUdpClient::getSendsOneRequestAndTakesTheNamedBinding() {
    ScriptedAgent agent;
    // The length is given because the value holds a NUL, where a plain C string would end: seven
    // characters, NUL and CR make 9. The get must return these octets as they came, not the
    // hexadecimal text a table cell would show.
    agent.set("1.3.6.1.2.1.1.1.0", Ber::OctetString, QByteArray("DSL-504\0\r", 9));
    auto client = clientFor(agent);
    const auto result = QCoro::waitFor(client.SnmpGet("1.3.6.1.2.1.1.1.0", "s3cret", Loopback));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.value, QByteArray("DSL-504\0\r", 9));

    // One request exactly: a needless retry would show here, and first() below needs the list not
    // to be empty.
    QCOMPARE(agent.rawRequests().size(), 1);
    // Compared octet by octet, so a change in the encoding, the numbering of requests or the field
    // order is caught even if this project's own decoder would accept it.
    QCOMPARE(agent.rawRequests().first().toHex(),
             QByteArray("302602010004067333637265"
                        "74a019020101020100020100300e300c06082b060102010101000500"));
}

void TestUdpClient::getOfMissingObjectIsNoReading() {
    ScriptedAgent agent;
    auto client = clientFor(agent);
    // The agent answers noSuchName with the binding echoed: an answer, shown empty, but no reading.
    auto result = QCoro::waitFor(client.SnmpGet("1.3.6.1.4.1.171.11.1.1.1.0", "public", Loopback));
    // `ok` only says that the agent answered. A caller that needs a value has to ask isReading(),
    // which is false here because `missing` is set.
    QVERIFY(result.ok);
    QCOMPARE(result.value, QByteArray());
    QCOMPARE(result.missing, QByteArray("noSuchName"));
    QVERIFY(!result.isReading());

    // An answer naming another object is no answer to this get.
    agent.setHandler([](const Message &request, int) {
        return ScriptedAgent::response(request, *Ber::parseOidText("1.3.6.1.2.1.1.5.0"), Ber::OctetString,
                                       "x");
    });
    // The request-id matches, so the datagram is accepted as the answer and the mismatch of names
    // is reported, not waited out as a time-out.
    result = QCoro::waitFor(client.SnmpGet("1.3.6.1.2.1.1.4.0", "public", Loopback));
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QStringLiteral("does not name 1.3.6.1.2.1.1.4.0")),
             qPrintable(result.error));
}

void TestUdpClient::setEncodesEachType_data() {
    // The types are the tag numbers themselves, as the first octet of each expected value shows: 2
    // is 02, 4 is 04 and 64 is 40.
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("valueTlvHex");
    QTest::newRow("integer") << 2 << QByteArray("35") << QByteArray("020123");
    // Text that is no number is still sent, as 0; the set is not refused.
    QTest::newRow("integer not a number") << 2 << QByteArray("x1") << QByteArray("020100");
    QTest::newRow("octet string") << 4 << QByteArray("Home") << QByteArray("0404486f6d65");
    QTest::newRow("ip address") << 64 << QByteArray("127.0.0.2") << QByteArray("40047f000002");
}

void TestUdpClient::setEncodesEachType() {
    QFETCH(int, type);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, valueTlvHex);
    ScriptedAgent agent;
    auto client = clientFor(agent);
    const auto result =
        QCoro::waitFor(client.SnmpSet("1.3.6.1.2.1.1.6.0", "private", Loopback, text, Snmp::ValueType(type)));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(agent.requests().size(), 1);
    const auto &request = agent.requests().first();
    QCOMPARE(request.pduType, Ber::SetRequest);
    // A set is numbered from 1, as a get is, while a walk starts at 2.
    QCOMPARE(request.requestId, 1);
    QCOMPARE(request.version, 0);
    QCOMPARE(request.community, QByteArray("private"));
    // The value is the last element of the message, so comparing the end of the datagram checks
    // its tag, length and content together.
    QVERIFY(agent.rawRequests().first().toHex().endsWith(valueTlvHex));

    // A type number the client does not encode makes the set fail.
    QVERIFY(
        !QCoro::waitFor(client.SnmpSet("1.3.6.1.2.1.1.6.0", "private", Loopback, "1", Snmp::ValueType(65)))
             .ok);
}

void TestUdpClient::setRefusedByTheAgentGivesItsErrorStatus() {
    ScriptedAgent agent;
    agent.setHandler([](const Message &request, int) {
        // Error-status 4 is the refusal; the object and the value sent back with it play no part
        // in the checks.
        return ScriptedAgent::response(request, request.bindings.first().name, Ber::Integer, "\x07", 4);
    });
    auto client = clientFor(agent);
    const auto result = QCoro::waitFor(
        client.SnmpSet("1.3.6.1.2.1.1.7.0", "public", Loopback, "7", Snmp::ValueType::Integer));
    // Still a success for the window, which reads the object back; the status is there for who asks.
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.errorStatus, 4);
    QCOMPARE(result.errorIndex, 1);
}

void TestUdpClient::walkTableBase() {
    ScriptedAgent agent;
    addUdpTable(agent);
    auto client = clientFor(agent);
    // The arc after this base is the entry, the same for every cell, so dropping it leaves column
    // and instance as the key and no two cells share a row.
    const auto result = walk(client, "1.3.6.1.2.1.7.5");
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.rows, (SnmpTableRows{"\"0.0.0.0\"", "\"0.0.0.0\"", "\"67\"", "\"161\""}));

    // GetNext requests numbered 2, 3, 4, ... from the base, each one binding with NULL.
    QCOMPARE(agent.requests().size(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(agent.requests()[i].pduType, Ber::GetNextRequest);
        QCOMPARE(agent.requests()[i].requestId, i + 2);
        QCOMPARE(agent.requests()[i].bindings.size(), 1);
        QCOMPARE(agent.requests()[i].bindings[0].tag, Ber::Null);
    }
    QCOMPARE(agent.requests()[0].bindings[0].nameText(), QByteArray("1.3.6.1.2.1.7.5"));
    // Each request names the identifier reached by the answer before it, which is how GetNext
    // moves forward.
    QCOMPARE(agent.requests()[1].bindings[0].nameText(), QByteArray("1.3.6.1.2.1.7.5.1.1.0.0.0.0.67"));
}

void TestUdpClient::walkColumnBaseSharesRows() {
    ScriptedAgent agent;
    addUdpTable(agent);
    agent.set("1.3.6.1.2.1.7.5.1.1.127.0.0.0.67", Ber::IpAddress, QByteArray::fromHex("7f000001"));
    auto client = clientFor(agent);
    const auto result = walk(client, "1.3.6.1.2.1.7.5.1.1");
    QVERIFY(result.ok);
    QCOMPARE(result.rows, (SnmpTableRows{"\"0.0.0.0\",\"127.0.0.1\"", "\"0.0.0.0\""}));
}

void TestUdpClient::walkGroupBaseWithScalars() {
    ScriptedAgent agent;
    addUdpTable(agent);
    // Both scalars, 1.0 and 4.0, leave the key 0 once the first arc is dropped, so 5 and 9 end up
    // in one row ahead of the table's cells.
    agent.set("1.3.6.1.2.1.7.4.0", Ber::Counter, QByteArray::fromHex("09"));
    auto client = clientFor(agent);
    const auto result = walk(client, "1.3.6.1.2.1.7");
    QVERIFY(result.ok);
    QCOMPARE(result.rows, (SnmpTableRows{"\"5\",\"9\"", "\"0.0.0.0\"", "\"0.0.0.0\"", "\"67\"", "\"161\""}));
}

void TestUdpClient::walkEmptyTable() {
    ScriptedAgent agent;
    addUdpTable(agent);
    auto client = clientFor(agent);
    // Nothing lies under this base, so the first answer is already outside it. That is a success
    // with no rows, unlike a failed first request, which leaves one empty value.
    const auto result = walk(client, "1.3.6.1.2.1.7.6");
    QVERIFY(result.ok);
    QVERIFY(result.rows.isEmpty());
    QCOMPARE(agent.requests().size(), 1);
}

void TestUdpClient::walkFirstRequestFails() {
    ScriptedAgent agent;
    // Silence for every copy of the request; the short time-out below keeps the test quick.
    agent.setHandler([](const Message &, int) { return std::nullopt; });
    auto client = clientFor(agent, 200);
    const auto result = walk(client, "1.3.6.1.2.1.4.21");
    QVERIFY(!result.ok);
    // The failure shows in the rows too, as a single empty value.
    QCOMPARE(result.rows, SnmpTableRows{"\"\""});
    QVERIFY(result.error.contains(QStringLiteral("no answer")));
}

void TestUdpClient::walkLaterRequestFails() {
    ScriptedAgent agent;
    addUdpTable(agent);
    agent.setHandler([&agent](const Message &request, int index) -> std::optional<QByteArray> {
        // The index counts requests from 0, so three cells are answered and the fourth request,
        // with any copy of it, is lost.
        if (index >= 3)
            return std::nullopt;
        return agent.standardAnswer(request);
    });
    auto client = clientFor(agent, 200);
    const auto result = walk(client, "1.3.6.1.2.1.7.5");
    QVERIFY(!result.ok);
    // The empty value joins the row of the last identifier reached, the one holding 67; the cells
    // read before the failure are kept.
    QCOMPARE(result.rows, (SnmpTableRows{"\"0.0.0.0\"", "\"0.0.0.0\"", "\"67\",\"\""}));
}

void TestUdpClient::walkEndsWhenAgentRepeatsTheIdentifier() {
    // The version 1 agent at the end of its view: noSuchName with the asked identifier echoed.
    ScriptedAgent agent;
    // No object follows the table here, so the agent has no next identifier to give after the
    // second cell.
    agent.set("1.3.6.1.2.1.4.21.1.1.0.0.0.0", Ber::IpAddress, QByteArray::fromHex("00000000"));
    agent.set("1.3.6.1.2.1.4.21.1.1.127.0.0.0", Ber::IpAddress, QByteArray::fromHex("7f000000"));
    auto client = clientFor(agent);
    const auto result = walk(client, "1.3.6.1.2.1.4.21");
    QVERIFY(result.ok);
    QCOMPARE(result.rows, (SnmpTableRows{"\"0.0.0.0\"", "\"127.0.0.0\""}));
    // Two requests bring the cells and the third brings the noSuchName that ends the walk without
    // an error.
    QCOMPARE(agent.requests().size(), 3);
}

void TestUdpClient::walkFailsWhenAnswerGoesBackwards() {
    ScriptedAgent agent;
    agent.setHandler([](const Message &request, int index) {
        // Both identifiers are inside the base, so the second is refused for its order: 5 comes
        // before 9.
        const QByteArray oid = index == 0 ? "1.3.6.1.2.1.4.21.1.1.9" : "1.3.6.1.2.1.4.21.1.1.5";
        return ScriptedAgent::response(request, *Ber::parseOidText(oid), Ber::Integer, "\x01");
    });
    auto client = clientFor(agent);
    const auto result = walk(client, "1.3.6.1.2.1.4.21");
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QStringLiteral("OID not increasing")), qPrintable(result.error));
    // Only the cell read before the fault is there. Unlike a request left without an answer, this
    // failure adds no empty value.
    QCOMPARE(result.rows, SnmpTableRows{"\"1\""});
}

void TestUdpClient::walkOfRunawayAgentFails() {
    // Every answer moves one step further, forever.
    ScriptedAgent agent;
    agent.setHandler([](const Message &request, int index) {
        auto name = *Ber::parseOidText("1.3.6.1.2.1.6.13.1.1");
        // The last arc grows with the index, so the order is right and the base is never left;
        // nothing but the cell bound can stop this walk.
        name.append(std::uint64_t(index));
        return ScriptedAgent::response(request, name, Ber::Integer, "\x02");
    });
    auto client = clientFor(agent, 2000, 50);
    const auto result = walk(client, "1.3.6.1.2.1.6.13");
    QVERIFY(!result.ok);
    // The cell that reaches the bound of 50 is kept.
    QCOMPARE(result.rows.size(), 50);
    QVERIFY(result.error.contains(QStringLiteral("50")));
}

void TestUdpClient::walkPastABoundFails_data() {
    QTest::addColumn<bool>("growingIdentifier"); // else large values under a growing last arc
    QTest::addColumn<qsizetype>("maxBytes");
    QTest::addColumn<QString>("reason");
    // From the 8 arcs of the base the first answer has 11, and each later one has one more. The
    // 118th answer has 128 arcs and is the last one taken.
    QTest::newRow("identifier one arc longer each step")
        << true << UdpClientOptions().maxBytes << QStringLiteral("more than 128 sub-identifiers");
    QTest::newRow("values past the byte bound")
        << false << qsizetype(1'000'000) << QStringLiteral("past 1000000 bytes");
}

void TestUdpClient::walkPastABoundFails() {
    QFETCH(bool, growingIdentifier);
    QFETCH(qsizetype, maxBytes);
    QFETCH(QString, reason);
    const QByteArray base = "1.3.6.1.2.1.6.13";
    ScriptedAgent agent;
    agent.setHandler([&](const Message &request, int index) {
        auto name = *Ber::parseOidText(base + ".1.1");
        if (growingIdentifier) {
            // Builds on the identifier just asked, so each answer is longer than the one before
            // and sorts after it.
            name = request.bindings.first().name;
            for (int arcs = index == 0 ? 3 : 1; arcs > 0; --arcs)
                name.append(1);
            return ScriptedAgent::response(request, name, Ber::Integer, "\x02");
        }
        name.append(std::uint64_t(index));
        // Sixteen values make 960000 bytes and the seventeenth passes 1000000, far below the cell
        // bound of 1000 set below.
        return ScriptedAgent::response(request, name, Ber::OctetString, QByteArray(60'000, 'v'));
    });
    auto client = clientFor(agent, 2000, 1000, maxBytes);
    const auto result = walk(client, base);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    QVERIFY(result.rows.size() < 128);
    qsizetype bytes = 0;
    for (const auto &row : result.rows)
        bytes += row.size();
    // The bound is checked after a cell is added, so the rows may exceed it by one cell, which is
    // never more than a UDP datagram can carry.
    QVERIFY(bytes <= maxBytes + 65'536);
}

void TestUdpClient::answerFromAnotherPortIsIgnored() {
    // Someone else on the network answers first; only the agent's own answer counts.
    ScriptedAgent agent;
    agent.set("1.3.6.1.2.1.1.5.0", Ber::OctetString, "router");
    // Bound to the agent's address but to another port, so only the port tells the two senders
    // apart.
    QUdpSocket impostor;
    QVERIFY(impostor.bind(QHostAddress::LocalHost, 0));
    agent.setHandler([&](const Message &request, int) -> std::optional<QByteArray> {
        // Copied now, because the agent's senderPort() may belong to a later datagram by the time
        // the timer fires.
        const auto sender = agent.senderPort();
        impostor.writeDatagram(
            ScriptedAgent::response(request, request.bindings[0].name, Ber::OctetString, "evil"),
            QHostAddress::LocalHost, sender);
        // The delay makes the impostor's datagram arrive first. The request is captured by value,
        // as the handler's reference does not outlive the call.
        QTimer::singleShot(50, &agent, [&agent, request, sender] {
            agent.reply(agent.standardAnswer(request).value(), sender);
        });
        return std::nullopt;
    });
    auto client = clientFor(agent);
    const auto result = QCoro::waitFor(client.SnmpGet("1.3.6.1.2.1.1.5.0", "public", Loopback));
    QVERIFY(result.ok);
    QCOMPARE(result.value, QByteArray("router"));
}

void TestUdpClient::answerToAnotherRequestIsIgnored_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("staleFirst"); // else every answer comes twice
    QTest::newRow("get after a stale answer") << QStringLiteral("get") << true;
    QTest::newRow("get answered twice") << QStringLiteral("get") << false;
    QTest::newRow("set after a stale answer") << QStringLiteral("set") << true;
    QTest::newRow("walk after stale answers") << QStringLiteral("walk") << true;
    QTest::newRow("walk answered twice") << QStringLiteral("walk") << false;
}

void TestUdpClient::answerToAnotherRequestIsIgnored() {
    // A datagram carrying another request-id (late, duplicated or forged) is not the answer.
    QFETCH(QString, operation);
    QFETCH(bool, staleFirst);
    ScriptedAgent agent;
    addUdpTable(agent);
    agent.set("1.3.6.1.2.1.1.5.0", Ber::OctetString, "router");
    agent.setHandler([&](const Message &request, int) -> std::optional<QByteArray> {
        const auto answer = agent.standardAnswer(request).value();
        // The answer goes out twice, once through reply() and once as the return value. In a walk
        // the second copy turns up while the next request is waiting, carrying the id of the
        // previous one.
        if (!staleFirst) {
            agent.reply(answer, agent.senderPort());
            return answer;
        }
        auto stale = *decodeMessage(answer);
        // Far beyond the few ids this test uses, so it cannot match a request of its own.
        stale.requestId += 100;
        stale.errorStatus = 4; // readOnly
        stale.errorIndex = 1;
        // Together with the refusal above this makes a mix-up visible: a get would return "stale"
        // and a set would report status 4.
        stale.bindings.first().content = "stale";
        agent.reply(encodeMessage(stale), agent.senderPort());
        return answer;
    });
    auto client = clientFor(agent);
    if (operation == QLatin1String("get")) {
        const auto result = QCoro::waitFor(client.SnmpGet("1.3.6.1.2.1.1.5.0", "public", Loopback));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.value, QByteArray("router"));
    } else if (operation == QLatin1String("set")) {
        const auto result = QCoro::waitFor(client.SnmpSet("1.3.6.1.2.1.1.5.0", "private", Loopback, "gateway",
                                                          Snmp::ValueType::OctetString));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.errorStatus, 0);
    } else {
        const auto result = walk(client, "1.3.6.1.2.1.7.5");
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.rows, (SnmpTableRows{"\"0.0.0.0\"", "\"0.0.0.0\"", "\"67\"", "\"161\""}));
        // Still one request per step: a duplicate must neither move the walk nor cause another
        // request.
        QCOMPARE(agent.requests().size(), 5);
    }
}

void TestUdpClient::onlyTheResponseIsTheAnswer_data() {
    QTest::addColumn<QString>("forgery");
    QTest::addColumn<QString>("operation");
    // Every forgery is tried with both operations, and the row name is put together from the two.
    for (const char *operation : {"get", "set"}) {
        for (const char *forgery : {"echo", "community", "version", "request PDU"})
            QTest::addRow("%s: %s", operation, forgery)
                << QString::fromLatin1(forgery) << QString::fromLatin1(operation);
    }
}

// Before the agent's response a datagram arrives that carries the request-id but is no response to
// this request: the request echoed back, the response of another community or version, a request.
// Taken for the answer, an echo would make a set look accepted.
void TestUdpClient::onlyTheResponseIsTheAnswer() {
    QFETCH(QString, forgery);
    QFETCH(QString, operation);
    ScriptedAgent agent;
    agent.set("1.3.6.1.2.1.1.5.0", Ber::OctetString, "router");
    agent.setHandler([&](const Message &request, int) -> std::optional<QByteArray> {
        // Begins as the right answer, so that apart from the echo each forgery is wrong in one
        // header field only.
        auto forged = *decodeMessage(agent.standardAnswer(request).value());
        if (forgery == QLatin1String("echo"))
            forged = request;
        else if (forgery == QLatin1String("community"))
            forged.community = "other";
        else if (forgery == QLatin1String("version"))
            forged.version = 1;
        else
            forged.pduType = Ber::GetRequest;
        // Marks the value, so that a get which took the forgery would return "forged" and not
        // "router".
        if (!forged.bindings.isEmpty())
            forged.bindings.first().content = "forged";
        agent.reply(encodeMessage(forged), agent.senderPort());
        // The agent itself refuses sets: the refusal is the answer.
        auto answer = *decodeMessage(agent.standardAnswer(request).value());
        // The echo of a set carries no error. A client that took it would report status 0, so the
        // 4 set here proves which datagram was used.
        if (request.pduType == Ber::SetRequest) {
            answer.errorStatus = 4;
            answer.errorIndex = 1;
        }
        return encodeMessage(answer);
    });
    auto client = clientFor(agent);
    if (operation == QLatin1String("get")) {
        const auto result = QCoro::waitFor(client.SnmpGet("1.3.6.1.2.1.1.5.0", "public", Loopback));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.value, QByteArray("router"));
    } else {
        const auto result = QCoro::waitFor(
            client.SnmpSet("1.3.6.1.2.1.1.5.0", "public", Loopback, "gateway", Snmp::ValueType::OctetString));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.errorStatus, 4);
        // The error text is filled in although `ok` is true: the agent did answer, and the text
        // says how it refused.
        QCOMPARE(result.error, QStringLiteral("readOnly (error-status 4, index 1)"));
    }
}

void TestUdpClient::lostRequestsAreSentAgain_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("version");
    QTest::newRow("get") << QStringLiteral("get") << 0;
    QTest::newRow("set") << QStringLiteral("set") << 0;
    QTest::newRow("walk") << QStringLiteral("walk") << 0;
    QTest::newRow("bulk walk") << QStringLiteral("walk") << 1;
}

// The agent loses the first copy of every request: each is sent again, byte for byte (the same
// request-id, so a set applies once in effect), and every operation still completes.
void TestUdpClient::lostRequestsAreSentAgain() {
    QFETCH(QString, operation);
    QFETCH(int, version);
    ScriptedAgent agent;
    addUdpTable(agent);
    agent.set("1.3.6.1.2.1.1.5.0", Ber::OctetString, "router");
    QList<QByteArray> seen;
    // A request counts as lost the first time its bytes are seen. A retry with a new request-id
    // would look like a new request and be lost as well, so the operation could only time out.
    agent.setHandler([&](const Message &request, int) -> std::optional<QByteArray> {
        const QByteArray bytes = encodeMessage(request);
        if (!seen.contains(bytes)) {
            seen << bytes;
            return std::nullopt;
        }
        return agent.standardAnswer(request);
    });
    // The whole budget of each request, first copy and retries together, so the first retry has to
    // leave well before 900 ms are over.
    UdpClientOptions options{agent.port(), std::chrono::milliseconds(900)};
    options.version = Version(version);
    // With two cells to an answer, the four cells need more than one GetBulk, so the retry is also
    // tried in the middle of a bulk walk.
    options.maxRepetitions = 2;
    UdpClient client(options);
    if (operation == QLatin1String("get")) {
        const auto result = QCoro::waitFor(client.SnmpGet("1.3.6.1.2.1.1.5.0", "public", Loopback));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.value, QByteArray("router"));
    } else if (operation == QLatin1String("set")) {
        const auto result = QCoro::waitFor(client.SnmpSet("1.3.6.1.2.1.1.5.0", "private", Loopback, "gateway",
                                                          Snmp::ValueType::OctetString));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.errorStatus, 0);
    } else {
        const auto result = walk(client, "1.3.6.1.2.1.7.5");
        QVERIFY2(result.ok, qPrintable(result.error));
        // GetNext and GetBulk have to give the same rows; they differ only in how many cells an
        // answer brings.
        QCOMPARE(result.rows, (SnmpTableRows{"\"0.0.0.0\"", "\"0.0.0.0\"", "\"67\"", "\"161\""}));
    }
    // Each request twice, the copy identical to the first.
    const auto raw = agent.rawRequests();
    // No request was sent a third time. As a client waiting for one answer sends nothing else, the
    // two copies stand next to each other in the list.
    QCOMPARE(raw.size(), 2 * seen.size());
    for (qsizetype i = 0; i < raw.size(); i += 2)
        QCOMPARE(raw.at(i + 1), raw.at(i));
}

void TestUdpClient::silentAgentGetsEveryRetryWithinTheTimeout_data() {
    QTest::addColumn<int>("retries");
    QTest::newRow("none") << 0;
    QTest::newRow("two, the default") << 2;
    QTest::newRow("five") << 5;
}

void TestUdpClient::silentAgentGetsEveryRetryWithinTheTimeout() {
    QFETCH(int, retries);
    ScriptedAgent agent;
    // The agent records each request but never answers, so every retry is used up.
    agent.setHandler([](const Message &, int) { return std::nullopt; });
    UdpClientOptions options{agent.port(), std::chrono::milliseconds(600)};
    options.retries = retries;
    UdpClient client(options);
    QElapsedTimer clock;
    clock.start();
    const auto result = QCoro::waitFor(client.SnmpGet("1.3.6.1.2.1.1.5.0", "public", Loopback));
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QStringLiteral("no answer")), qPrintable(result.error));
    // The first copy plus the retries. The check is repeated for a while because the agent may not
    // have read the last datagram when the client gives up. The elapsed time below must stay under
    // 1200 ms; with five retries of 600 ms each it would be about 3600.
    QTRY_COMPARE(agent.rawRequests().size(), retries + 1);
    // The time-out is the whole request's budget: the retries share it, they do not multiply it.
    QVERIFY2(clock.elapsed() < 600 * 2, qPrintable(QString::number(clock.elapsed())));
}

void TestUdpClient::refusalsAreFailures_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("errorStatus");
    QTest::addColumn<QString>("named");
    QTest::newRow("v1 tooBig") << 0 << 1 << QStringLiteral("tooBig (error-status 1, index 1)");
    QTest::newRow("v1 genErr") << 0 << 5 << QStringLiteral("genErr (error-status 5, index 1)");
    QTest::newRow("v2c genErr") << 1 << 5 << QStringLiteral("genErr (error-status 5, index 1)");
    QTest::newRow("v2c noAccess") << 1 << 6 << QStringLiteral("noAccess (error-status 6, index 1)");
    QTest::newRow("v2c notWritable") << 1 << 17 << QStringLiteral("notWritable (error-status 17, index 1)");
    // A status without a known name is given by its number alone, so the expected text has no name
    // and no brackets.
    QTest::newRow("unnamed") << 1 << 42 << QStringLiteral("error-status 42, index 1");
}

// An agent's refusal is no value: a get, a get-next and a walk each fail naming the status.
void TestUdpClient::refusalsAreFailures() {
    QFETCH(int, version);
    QFETCH(int, errorStatus);
    QFETCH(QString, named);
    ScriptedAgent agent;
    addUdpTable(agent);
    agent.setHandler([&](const Message &request, int) -> std::optional<QByteArray> {
        // The binding of the normal answer is left in place, so a client that overlooked the
        // status would return a value and fail the checks below.
        auto answer = *decodeMessage(agent.standardAnswer(request).value());
        answer.errorStatus = errorStatus;
        answer.errorIndex = 1;
        return encodeMessage(answer);
    });
    UdpClientOptions options{agent.port(), std::chrono::milliseconds(2000)};
    // For the walk the version also picks the request: version 0 goes through GetNext steps and
    // version 1 through GetBulk steps, and both must report the status in the same words.
    options.version = Version(version);
    UdpClient client(options);
    const auto get = QCoro::waitFor(client.SnmpGet("1.3.6.1.2.1.7.5.1.1.0.0.0.0.67", "public", Loopback));
    QVERIFY(!get.ok);
    QVERIFY2(get.error.contains(named), qPrintable(get.error));
    const auto next = QCoro::waitFor(client.SnmpGetNext("1.3.6.1.2.1.7.5", "public", Loopback));
    QVERIFY(!next.ok);
    QVERIFY2(next.error.contains(named), qPrintable(next.error));
    const auto table = walk(client, "1.3.6.1.2.1.7.5");
    QVERIFY(!table.ok);
    QVERIFY2(table.error.contains(named), qPrintable(table.error));
}

void TestUdpClient::refusedPortFailsAtOnce() {
    // Nothing listens on this port. On loopback the system reports that back to the sending
    // socket, and the client has to turn the report into a failed get.
    UdpClient client({TestSupport::freeUdpPort(), std::chrono::milliseconds(30000)});
    QElapsedTimer timer;
    timer.start();
    const auto result = QCoro::waitFor(client.SnmpGet("1.3.6.1.2.1.1.1.0", "public", Loopback));
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QStringLiteral("refused")), qPrintable(result.error));
    // Well before the 30-second time-out: the refusal was seen, not waited out.
    QVERIFY(timer.elapsed() < 20000);
}

void TestUdpClient::malformedAnswerFails() {
    ScriptedAgent agent;
    // The length field claims 4294967295 octets while two follow, so a decoder that believed it
    // would read far past the end of the datagram.
    agent.setHandler([](const Message &, int) { return QByteArray::fromHex("3084ffffffff0201"); });
    auto client = clientFor(agent);
    const auto get = QCoro::waitFor(client.SnmpGet("1.3.6.1.2.1.1.1.0", "public", Loopback));
    QVERIFY(!get.ok);
    QVERIFY2(get.error.contains(QStringLiteral("not an SNMP message")), qPrintable(get.error));
    const auto table = walk(client, "1.3.6.1.2.1.2");
    QVERIFY(!table.ok);
    // A walk treats an unreadable first answer as it does a missing one and leaves one empty
    // value.
    QCOMPARE(table.rows, SnmpTableRows{"\"\""});
}

void TestUdpClient::invalidIdentifierFails() {
    ScriptedAgent agent;
    auto client = clientFor(agent);
    // Three kinds of bad identifier, one for each operation: a leading dot, a name in place of
    // numbers, and a letter among the arcs.
    QVERIFY(!QCoro::waitFor(client.SnmpGet(".1.3.6", "public", Loopback)).ok);
    QVERIFY(
        !QCoro::waitFor(client.SnmpSet("sysName.0", "public", Loopback, "x", Snmp::ValueType::OctetString))
             .ok);
    QVERIFY(!walk(client, "1.3.x").ok);
    // The text is checked before anything is sent, so the agent has seen no request at all.
    QVERIFY(agent.requests().isEmpty());
}

void TestUdpClient::callsInFlightTogetherGetTheirOwnAnswers() {
    // The agent holds the first request until the second arrives, then answers in reverse order.
    ScriptedAgent agent;
    agent.set("1.3.6.1.2.1.1.5.0", Ber::OctetString, "name");
    agent.set("1.3.6.1.2.1.1.6.0", Ber::OctetString, "location");
    // Each message is kept with the port it came from, since the two calls need not share a socket
    // and each answer has to go back to its own sender.
    QList<std::pair<Message, quint16>> held;
    agent.setHandler([&](const Message &request, int) -> std::optional<QByteArray> {
        held.append({request, agent.senderPort()});
        // Nothing is answered until both requests are here. A client that queued the second call
        // behind the first would get no answer and time out.
        if (held.size() == 2) {
            agent.reply(agent.standardAnswer(held[1].first).value(), held[1].second);
            agent.reply(agent.standardAnswer(held[0].first).value(), held[0].second);
        }
        return std::nullopt;
    });
    auto client = clientFor(agent);
    // The coroutine reaches `client` through the captures of this lambda, so the lambda has to
    // stay alive until the task is finished; a named variable sees to that.
    auto both = [&]() -> QCoro::Task<std::pair<GetResult, GetResult>> {
        auto first = client.SnmpGet("1.3.6.1.2.1.1.5.0", "public", Loopback);
        auto second = client.SnmpGet("1.3.6.1.2.1.1.6.0", "public", Loopback);
        // Tasks start eagerly: both requests are out before either is awaited.
        auto a = co_await first;
        auto b = co_await second;
        co_return std::pair{a, b};
    };
    // The answers arrived in reverse order, so matching them by order of arrival would swap the
    // two values.
    const auto [a, b] = QCoro::waitFor(both());
    QVERIFY(a.ok && b.ok);
    QCOMPARE(a.value, QByteArray("name"));
    QCOMPARE(b.value, QByteArray("location"));
}

void TestUdpClient::eventLoopRunsWhileWaiting() {
    ScriptedAgent agent;
    agent.set("1.3.6.1.2.1.1.5.0", Ber::OctetString, "name");
    agent.setHandler([&](const Message &request, int) -> std::optional<QByteArray> {
        const auto sender = agent.senderPort();
        // The answer is held back for 300 ms, which leaves room for about fifteen ticks of the 20
        // ms timer below.
        QTimer::singleShot(300, &agent, [&agent, request, sender] {
            agent.reply(agent.standardAnswer(request).value(), sender);
        });
        return std::nullopt;
    });
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start();
    auto client = clientFor(agent);
    const auto result = QCoro::waitFor(client.SnmpGet("1.3.6.1.2.1.1.5.0", "public", Loopback));
    QVERIFY(result.ok);
    // A client that blocked the thread while waiting would leave no ticks. Three are enough to
    // tell the difference and leave slack for a slow machine.
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
}

void TestUdpClient::agentOnIpv6Loopback() {
    ScriptedAgent agent{QHostAddress(QHostAddress::LocalHostIPv6)};
    // A machine without IPv6 is no fault of the client, so the test is skipped there and not
    // failed.
    if (!agent.isListening())
        QSKIP("no IPv6 loopback here");
    addUdpTable(agent);
    auto client = clientFor(agent);
    const QString host = QStringLiteral("::1");
    const auto get = QCoro::waitFor(client.SnmpGet("1.3.6.1.2.1.7.1.0", "public", host));
    QVERIFY2(get.ok, qPrintable(get.error));
    QCOMPARE(get.value, QByteArray("5"));
    // This base is one arc longer than the table's, so the arc dropped is the column. The key is
    // then the instance alone, and address and port of a listener come together in one row.
    const auto table = QCoro::waitFor(client.SnmpGetTable("1.3.6.1.2.1.7.5.1", "public", host));
    QVERIFY2(table.ok, qPrintable(table.error));
    QCOMPARE(table.rows, (SnmpTableRows{"\"0.0.0.0\",\"67\"", "\"0.0.0.0\",\"161\""}));
}

// Runs with a QCoreApplication, which is enough for the sockets and timers used here and needs no
// display.
QTEST_GUILESS_MAIN(TestUdpClient)
#include "tst_udpclient.moc"
