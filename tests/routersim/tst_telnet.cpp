/*
 * Talks to a simulated router's telnet port over real loopback sockets and checks the text that
 * comes back, the router object's state and the events the simulator emits. A test builds a router
 * and simulator on free ports, connects a client, waits for a prompt, notes how much has arrived,
 * types commands ending in a carriage return, and waits for a reply after that position. The waits
 * spin the Qt event loop, which is what lets the client socket deliver data. Set-up that a test
 * needs on the router or simulator comes before the first client connects.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include <libtelnet.h>

#include "routersim/options.h"
#include "routersim/router.h"
#include "routersim/simulator.h"
#include "snmp/codec/message.h"
#include "tftpdpeer.h"

using namespace RouterSim;

namespace {

// Milliseconds, as an upper bound: the QTRY macros return as soon as their condition holds, so a
// large value costs time only when a test fails.
constexpr int Wait = 10000;

/// A terminal on the simulator's telnet port: libtelnet on the client side, answering the terminal
/// type question with "dumb", gathering what arrives.
class TelnetClient final : public QObject {
public:
    explicit TelnetClient(quint16 port) {
        // The columns are the option, what this side does and what it asks of the peer: it offers
        // its terminal type and lets the server echo and suppress go-ahead. The table is static
        // because libtelnet keeps the pointer, and the -1 entry ends it.
        static const telnet_telopt_t options[] = {
            {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
            {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
            {TELNET_TELOPT_SGA, TELNET_WONT, TELNET_DO},
            {-1, 0, 0},
        };
        // Passing this as user data lets the static callback find its object, so a client has to
        // stay at one address for its whole life.
        m_telnet = telnet_init(options, &TelnetClient::onEvent, 0, this);
        // telnet_recv takes negotiation out of the stream and calls onEvent before it returns,
        // both for plain data and for replies that must go back.
        connect(&socket, &QTcpSocket::readyRead, this, [this] {
            const QByteArray bytes = socket.readAll();
            telnet_recv(m_telnet, bytes.constData(), static_cast<size_t>(bytes.size()));
        });
        // Connecting is asynchronous, so the constructor returns before there is a session. Tests
        // wait for the password prompt before they type.
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    ~TelnetClient() override { telnet_free(m_telnet); }

    // telnet_send doubles any 0xFF byte and hands the result to onEvent as a send event, which
    // writes it to the socket. It leaves line ends alone, so callers supply the carriage return
    // themselves.
    void type(QByteArrayView text) { telnet_send(m_telnet, text.data(), static_cast<size_t>(text.size())); }
    /// What arrived after position `from`.
    QByteArray since(qsizetype from) const { return received.mid(from); }

    QTcpSocket socket;
    // Session text with the telnet negotiation already removed. It is only appended to, so a size
    // noted earlier stays valid as the start of what came later.
    QByteArray received;

private:
    // libtelnet does no I/O of its own: decoded input and bytes to transmit both arrive here.
    // Accepting or refusing options needs no case, since libtelnet answers from the table given to
    // telnet_init.
    static void onEvent(telnet_t *telnet, telnet_event_t *event, void *user) {
        auto *self = static_cast<TelnetClient *>(user);
        switch (event->type) {
        case TELNET_EV_DATA:
            self->received.append(event->data.buffer, static_cast<qsizetype>(event->data.size));
            break;
        case TELNET_EV_SEND:
            self->socket.write(event->data.buffer, static_cast<qint64>(event->data.size));
            break;
        case TELNET_EV_TTYPE:
            // The same event type also reports a peer stating its own type, so only a request is
            // answered. The answer leaves through a nested call of this function with a send
            // event.
            if (event->ttype.cmd == TELNET_TTYPE_SEND)
                telnet_ttype_is(telnet, "dumb");
            break;
        default:
            break;
        }
    }
    telnet_t *m_telnet = nullptr;
};

/// The default router with its sockets on free loopback ports.
struct Fixture {
    // Declared before the simulator, which is constructed from it. Members are destroyed in
    // reverse order, so the router also outlives the simulator.
    Router router{parseMib(defaultMibData(), QStringLiteral("default")).mib};
    Simulator simulator{router};
    QString error;
    // The short delays keep saves and transfers from slowing the tests. A test that needs other
    // values sets them again before it listens.
    Fixture() {
        router.setEventLog(defaultEventLog());
        simulator.setSaveDelay(50);
        simulator.setTftpRetry(200, 5);
    }
    // Separate from the constructor so that a test can prepare the router first and report a
    // failure with QVERIFY2, which can only leave the function it stands in. The zeros ask for
    // free ports, so telnetPort() is read afterwards.
    bool listen() { return simulator.listen(QHostAddress::LocalHost, 0, 0, &error); }
};

// A macro because a failed QTRY check returns from the enclosing function; inside a helper
// function the test would carry on. The arguments are evaluated again at each poll, so they must
// not have side effects.
#define WAIT_FOR(client, from, fragment)                                                                     \
    QTRY_VERIFY2_WITH_TIMEOUT(                                                                               \
        (client).since(from).contains(fragment),                                                             \
        ("waiting for \"" + QByteArray(fragment) + "\" in: " + (client).since(from)).constData(), Wait)

// Searches from position 0 and therefore suits only a fresh client: on a used one the old prompts
// would match at once. The do-while makes it one statement, so it can stand before an else.
#define LOG_ON(client)                                                                                       \
    do {                                                                                                     \
        WAIT_FOR(client, 0, "Password: ");                                                                   \
        (client).type("qorvent\r");                                                                          \
        WAIT_FOR(client, 0, "--> ");                                                                         \
    } while (false)

} // namespace

// Qt Test runs each slot as a test, and calls a slot ending in _data first to supply rows. The
// test then runs once per row, with a new Fixture each time, so no router state carries over.
class TestTelnet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void asksTheTerminalTypeAndForThePassword();
    void logsOnWithTheWriteCommunityWithoutEchoingIt();
    void threeWrongPasswordsEndTheSession();
    void itexModeReportsTheDefault_data();
    void itexModeReportsTheDefault();
    void itexModeSetsTheDefault();
    void configSaveAnswersTwiceAndTypedAheadLinesWait();
    void snmpAccessChangesWhoMayLogOnAndWrite();
    void tftpPutLandsTheEventLog_data();
    void tftpPutLandsTheEventLog();
    void tftpAnswers_data();
    void tftpAnswers();
    void closeEndsTheSession();
    void idleSessionsTimeOutAndFreeTheirSlots_data();
    void idleSessionsTimeOutAndFreeTheirSlots();
    void clientThatDoesNotReadIsDropped_data();
    void clientThatDoesNotReadIsDropped();
};

void TestTelnet::asksTheTerminalTypeAndForThePassword() {
    Fixture f;
    QVERIFY2(f.listen(), qPrintable(f.error));
    // Attached before the client connects, so that the first event recorded is really the first
    // one of the session.
    QSignalSpy events(&f.simulator, &Simulator::event);
    TelnetClient client(f.simulator.telnetPort());
    WAIT_FOR(client, 0, "Password: ");
    // The prompt and the terminal type reply are not ordered against each other, so this needs its
    // own wait.
    QTRY_VERIFY_WITH_TIMEOUT(
        !events.isEmpty() && events.first().first().toByteArray() == "telnet terminal dumb", Wait);
}

void TestTelnet::logsOnWithTheWriteCommunityWithoutEchoingIt() {
    Fixture f;
    QVERIFY2(f.listen(), qPrintable(f.error));
    TelnetClient client(f.simulator.telnetPort());
    WAIT_FOR(client, 0, "Password: ");
    const auto mark = client.received.size();
    // The command goes out together with the password, so this also covers a line typed before the
    // logon is answered. Its echo in the next check shows that echoing works afterwards, which
    // gives the missing password its meaning.
    client.type("qorvent\rhome\r");
    WAIT_FOR(client, mark, "home\r\n--> ");
    QVERIFY(client.since(mark).contains("logged on"));
    QVERIFY(!client.received.contains("qorvent"));
    QVERIFY(!client.received.contains("logon failed"));
}

// The three failures are a read-only community, the password in the wrong case, and the password
// with a trailing space. They show that the comparison is exact and nothing is trimmed.
void TestTelnet::threeWrongPasswordsEndTheSession() {
    Fixture f;
    QVERIFY2(f.listen(), qPrintable(f.error));
    TelnetClient client(f.simulator.telnetPort());
    WAIT_FOR(client, 0, "Password: ");
    // The read-only community is no password.
    client.type("public\r");
    WAIT_FOR(client, 0, "logon failed\r\nPassword: ");
    // Both lines go out at once; the second is the third failure and ends the session.
    client.type("QORVENT\rqorvent \r");
    QTRY_COMPARE_WITH_TIMEOUT(client.socket.state(), QAbstractSocket::UnconnectedState, Wait);
    QCOMPARE(client.received.count("logon failed"), 3);
    QVERIFY(!client.received.contains("logged on"));
}

void TestTelnet::itexModeReportsTheDefault_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::newRow("dmt") << QByteArray("dmt");
    QTest::newRow("ansi") << QByteArray("ansi");
    QTest::newRow("auto") << QByteArray("auto");
}

void TestTelnet::itexModeReportsTheDefault() {
    QFETCH(QByteArray, mode);
    Fixture f;
    // Set on the router directly, so the report is tested without relying on the command that
    // changes the mode.
    f.router.setAdslMode(mode);
    QVERIFY2(f.listen(), qPrintable(f.error));
    TelnetClient client(f.simulator.telnetPort());
    LOG_ON(client);
    const auto mark = client.received.size();
    client.type("itex mode\r");
    WAIT_FOR(client, mark, "\r\n--> ");
    // The answer holds its mode followed by a carriage return, and none of the other two.
    const QByteArray answer = client.since(mark);
    QVERIFY2(answer.startsWith("itex mode\r\n"), answer.constData());
    for (const QByteArray other : {"dmt", "ansi", "auto"})
        QCOMPARE(answer.contains(other + '\r'), other == mode);
    // Asking for the mode must not change it.
    QCOMPARE(f.router.adslMode(), mode);
}

void TestTelnet::itexModeSetsTheDefault() {
    Fixture f;
    QVERIFY2(f.listen(), qPrintable(f.error));
    TelnetClient client(f.simulator.telnetPort());
    LOG_ON(client);
    auto mark = client.received.size();
    client.type("itex mode ansi\r");
    WAIT_FOR(client, mark, "--> ");
    // The echo of the typed command already names the mode.
    QVERIFY(client.since(mark).startsWith("itex mode ansi\r\n"));
    QCOMPARE(f.router.adslMode(), QByteArray("ansi"));
    mark = client.received.size();
    // By now the mode is ansi rather than the initial dmt, so a refused value that reset the mode
    // would be noticed as well as one that was stored.
    client.type("itex mode vdsl\r");
    WAIT_FOR(client, mark, "usage: itex mode [dmt|ansi|auto]\r\n--> ");
    QCOMPARE(f.router.adslMode(), QByteArray("ansi"));
}

void TestTelnet::configSaveAnswersTwiceAndTypedAheadLinesWait() {
    Fixture f;
    QVERIFY2(f.listen(), qPrintable(f.error));
    TelnetClient client(f.simulator.telnetPort());
    LOG_ON(client);
    const auto mark = client.received.size();
    client.type("config save\ritex mode\r");
    // Waits for the second command's answer, by which time the output of both commands is complete
    // and their order can be checked.
    WAIT_FOR(client, mark, "ADSL default mode is dmt\r\n--> ");
    const QByteArray answer = client.since(mark);
    // indexOf gives -1 for missing text. A position of 0 is ruled out too, because the echoed
    // command comes first.
    const auto saving = answer.indexOf("Saving configuration..\r\n");
    const auto saved = answer.indexOf("Configuration saved.\r\n");
    QVERIFY2(saving > 0 && saved > saving, answer.constData());
    // The line typed ahead is echoed only when its turn comes.
    QVERIFY2(answer.indexOf("itex mode\r\n") > saved, answer.constData());
}

void TestTelnet::snmpAccessChangesWhoMayLogOnAndWrite() {
    Fixture f;
    QVERIFY2(f.listen(), qPrintable(f.error));
    {
        TelnetClient client(f.simulator.telnetPort());
        LOG_ON(client);
        const auto mark = client.received.size();
        // The session deletes the very community it logged on with and its later commands still
        // run: the password is checked at logon, not per command.
        client.type(
            "snmp access delete qorvent\rsnmp access write n3w-pass\rsnmp config save \rconfig save\r");
        WAIT_FOR(client, mark, "Configuration saved.");
        QCOMPARE(client.since(mark).count("Configuration saved."), 1);
        client.type("@close\r");
        QTRY_COMPARE_WITH_TIMEOUT(client.socket.state(), QAbstractSocket::UnconnectedState, Wait);
    }
    // The whole list is compared, so the deleted community must be gone and the new one present
    // exactly once.
    QCOMPARE(f.router.writeCommunities(), QByteArrayList{"n3w-pass"});
    // Builds a set request for sysContact.0 and hands the encoded bytes straight to the router,
    // with no UDP socket involved. The result is empty when the router gives no answer.
    const auto set = [&](const QByteArray &community) {
        Snmp::Message m;
        m.community = community;
        m.pduType = Snmp::Ber::SetRequest;
        m.requestId = 1;
        m.bindings = {
            Snmp::Binding{*Snmp::Ber::parseOidText("1.3.6.1.2.1.1.4.0"), Snmp::Ber::OctetString, "x"}};
        return f.router.handleSnmp(Snmp::encodeMessage(m));
    };
    // An unknown community gets silence rather than an error response. The new one must get a
    // response with error status 0, which is noError in SNMP.
    QVERIFY(!set("qorvent"));
    const auto answer = set("n3w-pass");
    QVERIFY(answer);
    QCOMPARE(Snmp::decodeMessage(*answer)->errorStatus, 0);

    // A second session shows the same change at the password prompt: the old community fails once,
    // and the new one is still accepted in that session.
    TelnetClient again(f.simulator.telnetPort());
    WAIT_FOR(again, 0, "Password: ");
    again.type("qorvent\r");
    WAIT_FOR(again, 0, "logon failed");
    again.type("n3w-pass\r");
    WAIT_FOR(again, 0, "logged on");
}

void TestTelnet::tftpPutLandsTheEventLog_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("loopback") << QByteArray("127.0.0.1");
    // An address outside loopback is replaced by the telnet client's own, which is on loopback.
    QTest::newRow("outside loopback") << QByteArray("192.168.0.100");
}

void TestTelnet::tftpPutLandsTheEventLog() {
    QFETCH(QByteArray, address);
    TftpdPeer server;
    if (TftpdPeer::program().isEmpty())
        QSKIP("in.tftpd from tftpd-hpa is not unpacked (scripts/install-deps.sh does it; or set "
              "VELMORA_TFTPD)");
    QVERIFY2(server.start(), qPrintable(server.error()));
    Fixture f;
    // The daemon listens on a port of its own, so the router has to be told before the client asks
    // for a transfer.
    f.router.setTftpPort(server.port());
    // Adds a known last line, so the check at the end shows that the log sent is the current one
    // and not just the initial text.
    f.router.logEvent("ppp1: link down");
    QVERIFY2(f.listen(), qPrintable(f.error));
    TelnetClient client(f.simulator.telnetPort());
    LOG_ON(client);
    const auto mark = client.received.size();
    client.type("tftp connect " + address + "\rtftp put //isfs/eventlog event261214_1305.log\r");
    WAIT_FOR(client, mark, "completed successfully");
    const QByteArray answer = client.since(mark);
    QVERIFY2(answer.indexOf("putting") < answer.indexOf("completed successfully"), answer.constData());
    QFile file(server.filePath(QStringLiteral("event261214_1305.log")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    // Compares the file on the server's disk byte for byte with the router's log, so a lost block
    // or a changed line end would show.
    QCOMPARE(log, *f.router.eventLog());
    QVERIFY(log.startsWith("000d 00:00:03 system: started"));
    QVERIFY(log.endsWith("ppp1: link down\r\n"));
}

// Each row is a request that must be refused before a transfer starts. Where the fault lies in the
// put, a valid connect comes first so that the missing host is not what gets reported.
void TestTelnet::tftpAnswers_data() {
    QTest::addColumn<bool>("logPresent");
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("connect without address")
        << true << QByteArray("tftp connect \r") << QByteArray("usage: tftp connect");
    QTest::newRow("connect to a name")
        << true << QByteArray("tftp connect router.example\r") << QByteArray("usage: tftp connect");
    QTest::newRow("put without name")
        << true << QByteArray("tftp connect 127.0.0.1\rtftp put //isfs/eventlog\r")
        << QByteArray("usage: tftp put");
    QTest::newRow("put of another file")
        << true << QByteArray("tftp connect 127.0.0.1\rtftp put //isfs/config x.log\r")
        << QByteArray("unable to open //isfs/config");
    QTest::newRow("log removed") << false
                                 << QByteArray("tftp connect 127.0.0.1\rtftp put //isfs/eventlog x.log\r")
                                 << QByteArray("unable to open //isfs/eventlog");
    QTest::newRow("put before connect")
        << true << QByteArray("tftp put //isfs/eventlog x.log\r") << QByteArray("no remote host");
}

void TestTelnet::tftpAnswers() {
    QFETCH(bool, logPresent);
    QFETCH(QByteArray, commands);
    QFETCH(QByteArray, answer);
    Fixture f;
    f.router.setEventLogPresent(logPresent);
    QVERIFY2(f.listen(), qPrintable(f.error));
    TelnetClient client(f.simulator.telnetPort());
    LOG_ON(client);
    const auto mark = client.received.size();
    client.type(commands);
    WAIT_FOR(client, mark, answer);
    // A put that goes ahead prints this word, as the transfer test expects. The echoed "tftp put"
    // does not contain it.
    QVERIFY(!client.since(mark).contains("putting"));
}

void TestTelnet::closeEndsTheSession() {
    Fixture f;
    QVERIFY2(f.listen(), qPrintable(f.error));
    TelnetClient client(f.simulator.telnetPort());
    LOG_ON(client);
    // The line after the close is sent in the same write and must be neither echoed nor run.
    client.type("@close\rhome\r");
    QTRY_COMPARE_WITH_TIMEOUT(client.socket.state(), QAbstractSocket::UnconnectedState, Wait);
    QVERIFY(!client.received.contains("home"));
}

void TestTelnet::idleSessionsTimeOutAndFreeTheirSlots_data() {
    QTest::addColumn<int>("clients");
    QTest::addColumn<bool>("logOn");
    QTest::addColumn<int>("timeoutMs");
    QTest::newRow("at the password prompt") << 1 << false << 200;
    QTest::newRow("logged on") << 1 << true << 200;
    // Long enough for a ninth client to be turned away while all eight still hold their slots.
    QTest::newRow("every slot taken") << 8 << false << 3000;
}

void TestTelnet::idleSessionsTimeOutAndFreeTheirSlots() {
    QFETCH(int, clients);
    QFETCH(bool, logOn);
    QFETCH(int, timeoutMs);
    Fixture f;
    f.simulator.setTelnetIdleTimeout(timeoutMs);
    QVERIFY2(f.listen(), qPrintable(f.error));
    QSignalSpy events(&f.simulator, &Simulator::event);
    // Started before any client connects, so the time measured covers at least the whole idle
    // period of each session.
    QElapsedTimer since;
    since.start();
    // Held by pointer because a QObject can be neither copied nor moved, and libtelnet holds the
    // client's address.
    std::vector<std::unique_ptr<TelnetClient>> idle;
    for (int i = 0; i < clients; ++i)
        idle.push_back(std::make_unique<TelnetClient>(f.simulator.telnetPort()));
    for (auto &client : idle) {
        if (logOn)
            LOG_ON(*client);
        else
            WAIT_FOR(*client, 0, "Password: ");
    }
    if (clients == 8) {
        TelnetClient turnedAway(f.simulator.telnetPort());
        // The constructor has already begun connecting, so the unconnected state here means the
        // connection has ended. No prompt may have been sent before that.
        QTRY_COMPARE_WITH_TIMEOUT(turnedAway.socket.state(), QAbstractSocket::UnconnectedState, Wait);
        QVERIFY(turnedAway.received.isEmpty());
        for (auto &client : idle)
            QCOMPARE(client->socket.state(), QAbstractSocket::ConnectedState);
    }

    // The limit adds the idle time to the usual wait, since the session may still have all of it
    // to run. The notice must be the last thing received.
    for (auto &client : idle) {
        QTRY_COMPARE_WITH_TIMEOUT(client->socket.state(), QAbstractSocket::UnconnectedState,
                                  timeoutMs + Wait);
        QVERIFY2(client->received.endsWith("\r\nIdle time-out: closing the session.\r\n"),
                 client->received.constData());
    }
    // Coarse timers may fire a little early, but not much.
    QVERIFY2(since.elapsed() >= timeoutMs * 9 / 10, QByteArray::number(since.elapsed()).constData());
    // The spy also records other events, such as the terminal type, so only the time-outs are
    // counted: one for each idle client and none for the one turned away.
    const auto timeOuts = std::count_if(events.cbegin(), events.cend(), [](const QList<QVariant> &e) {
        return e.first().toByteArray() == "telnet idle time-out";
    });
    QCOMPARE(int(timeOuts), clients);

    // In the row with eight clients this logon succeeds only if a slot has been given back; a
    // ninth client got no prompt while they were held.
    TelnetClient next(f.simulator.telnetPort());
    LOG_ON(next);
    const auto mark = next.received.size();
    next.type("itex mode\r");
    WAIT_FOR(next, mark, "ADSL default mode is dmt\r\n--> ");
}

void TestTelnet::clientThatDoesNotReadIsDropped_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("flood");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<qint64>("maxFlood");
    // Each row sends at most several times what it takes here to fill the kernel's buffers and the
    // session's mebibyte, so that even a simulator that never drops keeps to tens of megabytes.
    QTest::newRow("help over and over")
        << QByteArray() << QByteArray("help\r") << QByteArray("output not taken") << qint64(1024 * 1024);
    QTest::newRow("lines echoed") << QByteArray() << QByteArray("home\r") << QByteArray("output not taken")
                                  << qint64(8 * 1024 * 1024);
    // A command that does not finish holds back everything typed after it.
    QTest::newRow("typed ahead of a busy command")
        << QByteArray("config save\r") << QByteArray("home\r") << QByteArray("input typed ahead")
        << qint64(8 * 1024 * 1024);
}

void TestTelnet::clientThatDoesNotReadIsDropped() {
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, flood);
    QFETCH(QByteArray, reason);
    QFETCH(qint64, maxFlood);
    Fixture f;
    // 100 seconds, ten times the wait below, so the save in the last row is still running when the
    // test ends.
    f.simulator.setSaveDelay(Wait * 10);
    QVERIFY2(f.listen(), qPrintable(f.error));
    QSignalSpy events(&f.simulator, &Simulator::event);
    const auto dropped = [&] {
        return int(std::count_if(events.cbegin(), events.cend(), [](const QList<QVariant> &e) {
            return e.first().toByteArray().startsWith("telnet session dropped");
        }));
    };

    // Logged on before the flood starts, so that it shares the simulator with the flooder
    // throughout.
    TelnetClient bystander(f.simulator.telnetPort());
    LOG_ON(bystander);

    // A bare socket that logs on, then lets no more than a few bytes in.
    QTcpSocket flooder;
    QByteArray seen;
    flooder.connectToHost(QHostAddress::LocalHost, f.simulator.telnetPort());
    // The condition is evaluated at each poll, so every read is added to what came before; a
    // prompt split over two reads is still found.
    QTRY_VERIFY_WITH_TIMEOUT((seen += flooder.readAll()).contains("Password: "), Wait);
    flooder.write("qorvent\r" + start);
    QTRY_VERIFY_WITH_TIMEOUT((seen += flooder.readAll()).contains("--> "), Wait);
    // Once 16 bytes wait unread, Qt stops taking data from the operating system. The kernel's
    // buffers then fill, and output piles up on the simulator's side.
    flooder.setReadBufferSize(16);

    // Bounded in bytes and time: the drop has to come well before either runs out.
    const QByteArray chunk = flood.repeated(64 * 1024 / flood.size());
    qint64 sent = 0;
    QTimer feeder;
    connect(&feeder, &QTimer::timeout, &flooder, [&] {
        if (dropped() > 0 || sent >= maxFlood || flooder.state() != QAbstractSocket::ConnectedState) {
            feeder.stop();
            return;
        }
        // Writes only while less than four chunks are pending, so this side's own queue stays
        // below five chunks, about 320 KiB.
        if (flooder.bytesToWrite() < 4 * chunk.size()) {
            flooder.write(chunk);
            sent += chunk.size();
        }
    });
    // A zero interval fires whenever the event loop has handled its other pending events, so
    // feeding does not starve the sockets.
    feeder.start(0);
    QTRY_VERIFY_WITH_TIMEOUT(dropped() > 0, Wait);
    feeder.stop();
    // The flood must cost one session, reported once, and leave the bystander alone.
    QCOMPARE(dropped(), 1);
    const auto line = std::find_if(events.cbegin(), events.cend(), [](const QList<QVariant> &e) {
        return e.first().toByteArray().startsWith("telnet session dropped");
    });
    QCOMPARE(line->first().toByteArray(), "telnet session dropped: " + reason + " beyond 1048576 bytes");

    // The other client is still served.
    QCOMPARE(bystander.socket.state(), QAbstractSocket::ConnectedState);
    const auto mark = bystander.received.size();
    bystander.type("itex mode\r");
    WAIT_FOR(bystander, mark, "ADSL default mode is dmt\r\n--> ");
}

// Runs on QCoreApplication, so no display is needed. The moc output is included below because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestTelnet)
#include "tst_telnet.moc"
