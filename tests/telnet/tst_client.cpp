/*
 * Drives a Telnet::Client through loopback connections against peers that send scripted bytes,
 * flood, close early or never accept. The tests that connect attach their signal spies first, run
 * the connect coroutine to its end with QCoro::waitFor, and then let the event loop turn until the
 * peer's record or a spy shows the expected state. An empty string returned by connectToHost or
 * write means success and any other text is the error.
 */
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fakeserver.h"
#include "floodpeer.h"
#include "support/freeport.h"
#include "telnet/client.h"

using namespace Telnet;
using TelnetTests::FakeServer;
using TelnetTests::FloodPeer;

namespace {

constexpr int Wait = 10000;
const QString Loopback = QStringLiteral("127.0.0.1");
constexpr std::chrono::milliseconds ConnectTimeout(10000);

// Character escapes keep these values within char; in the braced lists below an int such as 0xff
// would be a narrowing error where char is signed.
constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WILL = '\xfb', WONT = '\xfc', SB = '\xfa',
               SE = '\xf0';
constexpr char ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

// Takes the length from the list rather than from a terminator, so a zero byte, as in the
// terminal-type answer, is kept.
QByteArray bytes(std::initializer_list<char> list) {
    return QByteArray(list.begin(), static_cast<qsizetype>(list.size()));
}

// Reads the first argument of each emission; QVariant turns a QByteArray into a QString, so this
// serves both dataAvailable and statusText.
QStringList texts(const QSignalSpy &spy) {
    QStringList out;
    for (const auto &args : spy)
        out.append(args.at(0).toString());
    return out;
}

} // namespace

class TestClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersTerminalTypeDumb();
    void serverThatNeverNegotiates();
    void oneDeliveryPerRead();
    void routerThatDoesNotReadIsDropped();
    void statusTextsWhenWeClose();
    void disconnectedWhenServerCloses();
    void refusedPortFails();
    void connectTimesOut();
    void writeWhenNotConnectedFails();
};

void TestClient::answersTerminalTypeDumb() {
    // The router's opening: it asks for the terminal type and offers to echo and drop go-ahead;
    // anything else it might ask for is refused.
    FakeServer server(bytes({IAC, DO, TTYPE, IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, NAWS}) +
                      "\r\nPassword: ");
    Client client;
    QSignalSpy data(&client, &Client::dataAvailable);
    QCOMPARE(QCoro::waitFor(client.connectToHost(Loopback, ConnectTimeout, server.port())), QString());
    // Four requests are owed four answers of three bytes, 12 in all; they may arrive in pieces, so
    // the comparison waits for the full count.
    QTRY_VERIFY_WITH_TIMEOUT(server.received.size() >= 12, Wait);
    QCOMPARE(server.received, bytes({IAC, WILL, TTYPE, IAC, DO, ECHO, IAC, DO, SGA, IAC, WONT, NAWS}));

    server.received.clear();
    server.send(bytes({IAC, SB, TTYPE, 1, IAC, SE}));
    // In this subnegotiation 1 asks for the terminal type and 0 introduces the value sent back.
    const QByteArray is = bytes({IAC, SB, TTYPE, 0}) + "dumb" + bytes({IAC, SE});
    QTRY_COMPARE_WITH_TIMEOUT(server.received, is, Wait);
    // One entry shows that neither the option bytes nor the later subnegotiation was passed on as
    // text.
    QCOMPARE(texts(data), QStringList{QStringLiteral("\r\nPassword: ")});
}

void TestClient::serverThatNeverNegotiates() {
    // The last byte has its high bit set: 0xd0 without that bit is 0x50, the letter P expected
    // below.
    FakeServer server("Password: \xd0");
    Client client;
    QSignalSpy data(&client, &Client::dataAvailable);
    QCOMPARE(QCoro::waitFor(client.connectToHost(Loopback, ConnectTimeout, server.port())), QString());
    QTRY_COMPARE_WITH_TIMEOUT(data.size(), 1, Wait);
    QCOMPARE(data.at(0).at(0).toByteArray(), QByteArray("Password: P"));
    // Only what is written goes out, as it is.
    QCOMPARE(client.write("qorvent\r"), QString());
    QCOMPARE(client.write("home\r"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(server.received, QByteArray("qorvent\rhome\r"), Wait);
}

void TestClient::oneDeliveryPerRead() {
    FakeServer server;
    Client client;
    QSignalSpy data(&client, &Client::dataAvailable);
    QCOMPARE(QCoro::waitFor(client.connectToHost(Loopback, ConnectTimeout, server.port())), QString());
    // The client can be connected before the server's event handler has taken the connection, and
    // until then send() does nothing.
    QTRY_VERIFY_WITH_TIMEOUT(server.peerConnected(), Wait);
    server.send("Configuration sa");
    // Waiting for the first part before sending the second keeps TCP from joining them into one
    // read.
    QTRY_COMPARE_WITH_TIMEOUT(data.size(), 1, Wait);
    server.send("ved.\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(data.size(), 2, Wait);
    QCOMPARE(data.at(0).at(0).toByteArray(), QByteArray("Configuration sa"));
    QCOMPARE(data.at(1).at(0).toByteArray(), QByteArray("ved.\r\n"));
}

void TestClient::routerThatDoesNotReadIsDropped() {
    // Each request switches the terminal type on or off, so each is owed an answer; the router
    // takes none of them.
    FloodPeer router(bytes({IAC, DO, TTYPE, IAC, DONT, TTYPE}));
    Client client;
    QSignalSpy dropped(&client, &Client::dropped);
    QSignalSpy closed(&client, &Client::disconnected);
    QSignalSpy data(&client, &Client::dataAvailable);
    QCOMPARE(QCoro::waitFor(client.connectToHost(Loopback, ConnectTimeout, router.port())), QString());
    // Each three-byte request is owed a three-byte answer, so 21846 unsent answers, 65538 bytes,
    // are enough to pass the limit named in the message.
    QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, Wait);
    QCOMPARE(dropped.first().at(0).toString(),
             QStringLiteral("The router does not read what it is sent: more than 65536 bytes wait unsent, "
                            "so the connection was dropped."));
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, Wait);
    QVERIFY(!client.isConnected());
    // The flood holds commands only, so no text may come out of it.
    QCOMPARE(data.size(), 0);
    QVERIFY(!client.write("home\r").isEmpty());
}

void TestClient::statusTextsWhenWeClose() {
    FakeServer server;
    Client client;
    QSignalSpy status(&client, &Client::statusText);
    QSignalSpy closed(&client, &Client::disconnected);
    QVERIFY(!client.isBusy());
    QCOMPARE(QCoro::waitFor(client.connectToHost(Loopback, ConnectTimeout, server.port())), QString());
    QVERIFY(client.isConnected());
    QVERIFY(client.isBusy());
    client.disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, Wait);
    QVERIFY(!client.isConnected());
    QVERIFY(!client.isBusy());
    QCOMPARE(texts(status),
             (QStringList{QStringLiteral("Resolving hostname 127.0.0.1."),
                          QStringLiteral("Connecting to 127.0.0.1."), QStringLiteral("Connected."),
                          QStringLiteral("Disconnecting."), QStringLiteral("Disconnected.")}));
}

void TestClient::disconnectedWhenServerCloses() {
    // The text and the end of the stream may arrive together; the text must still be delivered.
    FakeServer server("bye\r\n", true);
    Client client;
    QSignalSpy data(&client, &Client::dataAvailable);
    QSignalSpy status(&client, &Client::statusText);
    QSignalSpy closed(&client, &Client::disconnected);
    QCOMPARE(QCoro::waitFor(client.connectToHost(QStringLiteral("localhost"), ConnectTimeout, server.port())),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, Wait);
    QCOMPARE(texts(data), QStringList{QStringLiteral("bye\r\n")});
    QCOMPARE(status.first().at(0).toString(), QStringLiteral("Resolving hostname localhost."));
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Disconnected."));
    // The word for our own closing must not show when the other side ends the connection.
    QVERIFY(!texts(status).contains(QStringLiteral("Disconnecting.")));
}

void TestClient::refusedPortFails() {
    const quint16 port = TestSupport::freeTcpPort();
    Client client;
    QSignalSpy closed(&client, &Client::disconnected);
    const QString error = QCoro::waitFor(client.connectToHost(Loopback, ConnectTimeout, port));
    QCOMPARE(error, QStringLiteral("Connection refused"));
    QVERIFY(!client.isConnected());
    QVERIFY(!client.isBusy());
    // A connection that never came up does not end in disconnected; the returned text tells of the
    // failure.
    QCOMPARE(closed.size(), 0);
}

void TestClient::connectTimesOut() {
    // A listening socket with no room in its queue and nobody accepting: the kernel drops further
    // connection requests, so a connect neither succeeds nor fails until its time-out.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    // The bind asked for port 0, so the port the system chose has to be read back.
    QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const quint16 port = ntohs(address.sin_port);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, port);
        // A filler that is still waiting after 300 ms shows that the queue is full.
        if (!fillers.back()->waitForConnected(300))
            break;
    }

    Client client;
    QSignalSpy status(&client, &Client::statusText);
    const QString error =
        QCoro::waitFor(client.connectToHost(Loopback, std::chrono::milliseconds(300), port));
    ::close(listener);
    QCOMPARE(error, QStringLiteral("Connection timed out."));
    QVERIFY(!client.isConnected());
    QVERIFY(!client.isBusy());
    // Neither Connected nor Disconnected appears, since the attempt never got through.
    QCOMPARE(texts(status), (QStringList{QStringLiteral("Resolving hostname 127.0.0.1."),
                                         QStringLiteral("Connecting to 127.0.0.1.")}));
}

void TestClient::writeWhenNotConnectedFails() {
    Client client;
    QVERIFY(!client.write("home\r").isEmpty());
}

QTEST_GUILESS_MAIN(TestClient)
#include "tst_client.moc"
