/*
 * Tests the HTTP endpoint that serves metrics text: reading its bind address, listening, answering
 * requests, and closing connections when too many are open or a time limit passes. The endpoint
 * lives in the test's own thread, so it makes progress only while a test lets the event loop run.
 * Servers that clients connect to listen on port 0, and the clients use the port listen() returns,
 * so no fixed port has to be free. An Endpoint is given a function that supplies its text, which
 * lets a test count the calls or choose the size of the answer.
 */
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <vector>

#include "metrics/endpoint.h"
#include "metrics/exposition.h"
#include "support/rawhttpclient.h"

using namespace Metrics;
using TestSupport::RawHttpClient;

namespace {

// Each header line in `extra` must end with its own CRLF, since only the blank line that closes
// the headers is added after it. A body is appended by the caller.
QByteArray get(const QByteArray &path, const QByteArray &extra = {}) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// A request whose request line and headers come to exactly `size` bytes.
QByteArray requestOfSize(qsizetype size) {
    // The fixed parts take 47 and 4 bytes, so a request of 16384 bytes gets 16333 bytes of
    // padding. The size must be at least 51, or the padding length would be negative.
    const QByteArray start = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
    const QByteArray end = "\r\n\r\n";
    return start + QByteArray(size - start.size() - end.size(), 'a') + end;
}

} // namespace

class TestEndpoint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bindAddresses_data();
    void bindAddresses();
    void listensOnIpv6Loopback();
    void everyAddressIsRefusedUnderTheGuard();
    void servesTheProvidersTextAtMetrics();
    void takenPortIsRefused();
    void answers_data();
    void answers();
    void busyServerRefusesTheSeventeenthAtOnce();
    void idleConnectionGivesWayToANewcomer();
    void connectionsAreClosedOnTime_data();
    void connectionsAreClosedOnTime();
};

void TestEndpoint::bindAddresses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address"); // empty: refused
    QTest::addColumn<int>("port");
    QTest::newRow("port alone binds loopback")
        << QStringLiteral("9469") << QStringLiteral("127.0.0.1") << 9469;
    QTest::newRow("loopback") << QStringLiteral("127.0.0.1:9469") << QStringLiteral("127.0.0.1") << 9469;
    // "localhost" is the one name accepted, as the router.home row below is refused. Port 0 is
    // valid and leaves the choice of port to the system.
    QTest::newRow("localhost") << QStringLiteral("localhost:0") << QStringLiteral("127.0.0.1") << 0;
    QTest::newRow("other address when asked")
        << QStringLiteral("0.0.0.0:9469") << QStringLiteral("0.0.0.0") << 9469;
    QTest::newRow("ipv6") << QStringLiteral("[::1]:9469") << QStringLiteral("::1") << 9469;
    // A bare 0 gives QHostAddress::Any, which covers IPv4 and IPv6 together and is not the same as
    // 0.0.0.0. The word "any" stands for it in this table.
    QTest::newRow("every address") << QStringLiteral("0:9469") << QStringLiteral("any") << 9469;
    QTest::newRow("every ipv6 address") << QStringLiteral("[::]:9469") << QStringLiteral("::") << 9469;
    QTest::newRow("empty address") << QStringLiteral(":9469") << QStringLiteral("127.0.0.1") << 9469;
    QTest::newRow("port too big") << QStringLiteral("127.0.0.1:65536") << QString() << 0;
    QTest::newRow("no port") << QStringLiteral("127.0.0.1:") << QString() << 0;
    QTest::newRow("name") << QStringLiteral("router.home:9469") << QString() << 0;
    QTest::newRow("ipv6 without brackets' end") << QStringLiteral("[::1:9469") << QString() << 0;
    // Number parsing in Qt accepts a leading plus sign, so the parser has to refuse it on its own
    // account.
    QTest::newRow("signed port") << QStringLiteral("+80") << QString() << 0;
}

void TestEndpoint::bindAddresses() {
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(int, port);
    const auto parse = parseBindAddress(text);
    if (address.isEmpty()) {
        QVERIFY(!parse.bind);
        QVERIFY(parse.error.contains(text.mid(0, 3)) || !parse.error.isEmpty());
        return;
    }
    QVERIFY2(parse.bind, qPrintable(parse.error));
    // "any" is a marker of this table and not an address QHostAddress can parse, so it is
    // translated here.
    QCOMPARE(parse.bind->address,
             address == QLatin1String("any") ? QHostAddress(QHostAddress::Any) : QHostAddress(address));
    QCOMPARE(parse.bind->port, port);
    QCOMPARE(isEveryAddress(parse.bind->address), address == QLatin1String("any") ||
                                                      address == QLatin1String("0.0.0.0") ||
                                                      address == QLatin1String("::"));
}

void TestEndpoint::listensOnIpv6Loopback() {
    Endpoint endpoint([] { return QByteArray("velmora_up 1\n"); });
    // With port 0 the system picks a free port, and listen() returns the one it got, or nothing on
    // failure.
    const auto port = endpoint.listen({QHostAddress(QHostAddress::LocalHostIPv6), 0});
    QVERIFY2(port, qPrintable(endpoint.error()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHostIPv6), *port);
    // This can succeed before the endpoint has run at all, because the system completes the
    // connection for a listening socket. The request is answered only once qWaitFor below runs the
    // event loop.
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET /metrics HTTP/1.0\r\n\r\n");
    QByteArray answer;
    // The answer may arrive in pieces, so it is gathered until the body is complete or the server
    // has closed the connection, whichever is seen first.
    QVERIFY(QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState || answer.endsWith("velmora_up 1\n");
        },
        5000));
    QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.constData());
    // An IPv6 address needs brackets, or its last colon could not be told from the one before the
    // port.
    QCOMPARE(hostAndPort(QHostAddress(QHostAddress::LocalHostIPv6), 9469), QStringLiteral("[::1]:9469"));
}

// Under the loopback guard, listening on every address is refused before a socket is made.
void TestEndpoint::everyAddressIsRefusedUnderTheGuard() {
    Endpoint endpoint([] { return QByteArray(); });
    QVERIFY(!endpoint.listen({QHostAddress(QHostAddress::Any), 0}));
    QVERIFY2(endpoint.error().contains(QLatin1String("outside loopback")), qPrintable(endpoint.error()));
    QCOMPARE(hostAndPort(QHostAddress(QHostAddress::Any), 9469), QStringLiteral("0.0.0.0:9469"));
}

void TestEndpoint::servesTheProvidersTextAtMetrics() {
    int calls = 0;
    Endpoint endpoint([&calls] {
        // The number in the text shows which call produced it, so a cached or repeated answer
        // would be noticed.
        ++calls;
        return QByteArray("velmora_readings_total{router=\"a\"} ") + QByteArray::number(calls) + '\n';
    });
    const auto port = endpoint.listen({QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(port);
    QNetworkAccessManager manager;
    // Waits for the reply while running the event loop, which also drives the endpoint. The reply
    // is due for deletion once events are processed again, so its contents must be read before the
    // next call of this function.
    const auto get = [&](const QString &path) {
        QNetworkReply *reply =
            manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(*port).arg(path))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(10000);
        reply->deleteLater();
        return reply;
    };
    QNetworkReply *first = get(QStringLiteral("/metrics"));
    QCOMPARE(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(first->header(QNetworkRequest::ContentTypeHeader).toByteArray(), QByteArray(ContentType));
    QCOMPARE(first->readAll(), QByteArray("velmora_readings_total{router=\"a\"} 1\n"));
    QNetworkReply *second = get(QStringLiteral("/metrics"));
    // The 2 proves that the text is asked for anew at each scrape.
    QCOMPARE(second->readAll(), QByteArray("velmora_readings_total{router=\"a\"} 2\n"));
    QCOMPARE(get(QStringLiteral("/other"))->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    // The request for /other was answered with 404 and does not count as a scrape.
    QCOMPARE(endpoint.scrapes(), quint64(2));
}

void TestEndpoint::takenPortIsRefused() {
    // This endpoint must stay alive through the test, as it is what holds the port the second one
    // asks for.
    Endpoint first([] { return QByteArray(); });
    const auto port = first.listen({QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(port);
    Endpoint second([] { return QByteArray(); });
    QVERIFY(!second.listen({QHostAddress(QHostAddress::LocalHost), *port}));
}

// Each row gives a raw request and the answer due. `closes` also decides how the row is checked:
// either the server must hang up, or the same request must be answered again on the same
// connection.
void TestEndpoint::answers_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");   // what the body must contain
    QTest::addColumn<QByteArray>("header"); // "Name: value" the answer must carry, or empty
    QTest::addColumn<bool>("closes");       // else a second request on the connection is answered too
    const QByteArray metrics = "velmora_up 1\n";
    QTest::newRow("metrics") << get("/metrics") << 200 << metrics
                             << QByteArray("Content-Type: ") + ContentType << false;
    QTest::newRow("metrics with a query") << get("/metrics?x=1") << 200 << metrics << QByteArray() << false;
    // HEAD must announce the length GET would have sent, 13 for "velmora_up 1" and its newline,
    // while sending no body.
    QTest::newRow("head of metrics") << QByteArray("HEAD /metrics HTTP/1.1\r\nHost: a\r\n\r\n") << 200
                                     << QByteArray() << QByteArray("Content-Length: 13") << false;
    QTest::newRow("page at the root") << get("/") << 200 << QByteArray("<a href=\"/metrics\">")
                                      << QByteArray("Content-Type: text/html; charset=utf-8") << false;
    QTest::newRow("head of the page")
        << QByteArray("HEAD / HTTP/1.1\r\nHost: a\r\n\r\n") << 200 << QByteArray() << QByteArray() << false;
    // An unknown path is an ordinary answer and keeps the connection open, unlike the refusals of
    // a method, a body or oversized headers below.
    QTest::newRow("unknown path") << get("/metrics/x") << 404 << QByteArray() << QByteArray() << false;
    QTest::newRow("post with a body") << QByteArray("POST /metrics HTTP/1.1\r\nHost: a\r\nContent-Length: "
                                                    "4\r\n\r\nabcd")
                                      << 405 << QByteArray() << QByteArray("Allow: GET, HEAD") << true;
    // Refusing a method closes the connection even when no body came with the request.
    QTest::newRow("delete") << QByteArray("DELETE /metrics HTTP/1.1\r\nHost: a\r\n\r\n") << 405
                            << QByteArray() << QByteArray("Allow: GET, HEAD") << true;
    // Bytes of a body left unread on an open connection would be taken for the start of the next
    // request, so the connection has to end here.
    QTest::newRow("get with a body") << get("/metrics", "Content-Length: 4\r\n") + "abcd" << 413
                                     << QByteArray() << QByteArray() << true;
    QTest::newRow("get with a chunked body")
        << get("/metrics", "Transfer-Encoding: chunked\r\n") + "4\r\nabcd\r\n0\r\n\r\n"
        << 413 << QByteArray() << QByteArray() << true;
    QTest::newRow("connection close")
        << get("/metrics", "Connection: close\r\n") << 200 << metrics << QByteArray() << true;
    // HTTP/1.0 closes after an answer unless the client asks for keep-alive, as the next row does.
    // Neither request has a Host header, which that version does not require.
    QTest::newRow("http/1.0") << QByteArray("GET /metrics HTTP/1.0\r\n\r\n") << 200 << metrics << QByteArray()
                              << true;
    QTest::newRow("http/1.0 keep-alive")
        << QByteArray("GET /metrics HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << 200 << metrics
        << QByteArray() << false;
    // The limit itself is still allowed: 16384 bytes of request line and headers pass, and 16385
    // are answered with 431.
    QTest::newRow("headers of 16 KiB") << requestOfSize(16 * 1024) << 200 << metrics << QByteArray() << false;
    QTest::newRow("headers of 16 KiB and a byte")
        << requestOfSize(16 * 1024 + 1) << 431 << QByteArray() << QByteArray() << true;
    // Here most of the request lies beyond the limit, and the client must still be able to read
    // the 431 answer.
    QTest::newRow("headers of 1 MiB")
        << requestOfSize(1024 * 1024) << 431 << QByteArray() << QByteArray() << true;
}

void TestEndpoint::answers() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, header);
    QFETCH(bool, closes);
    Endpoint endpoint([] { return QByteArray("velmora_up 1\n"); });
    const auto port = endpoint.listen({QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(port);
    RawHttpClient client(*port);
    QVERIFY(client.connectNow());
    client.send(request);
    // An answer to HEAD carries a Content-Length but no body, so the client has to be told not to
    // wait for one.
    const bool head = request.startsWith("HEAD ");
    QVERIFY2(client.waitForResponses(1, 5000, head), client.received().left(200).constData());
    const auto answer = client.responses(head).first();
    QCOMPARE(answer.status, status);
    QVERIFY2(answer.body.contains(body), answer.body.constData());
    // Only two bytes more than the head were received, which leaves no room for a body such as the
    // 13 bytes of metrics.
    if (head)
        QCOMPARE(client.received().size(), answer.head.size() + 2);
    if (!header.isEmpty()) {
        const auto colon = header.indexOf(':');
        // The value starts two characters after the colon's position, past the colon and the
        // space. If the header is missing, "(none)" appears in the failure message.
        QCOMPARE(answer.header(header.left(colon)).value_or("(none)"), header.mid(colon + 2));
    }
    if (closes) {
        QVERIFY(client.waitForClose(5000));
    } else {
        // Sending the same request again shows that the connection is still open and that nothing
        // of the first request was left over to confuse the second.
        client.send(request);
        QVERIFY(client.waitForResponses(2, 5000, head));
        QCOMPARE(client.responses(head).at(1).status, status);
    }
}

// Sixteen clients that asked and read nothing keep the server busy answering them: a seventeenth is
// shut out at once rather than left waiting, and the server serves again once they are gone.
void TestEndpoint::busyServerRefusesTheSeventeenthAtOnce() {
    // Larger than what the system buffers between the two ends: an answer nobody reads never ends.
    const QByteArray large(16 * 1024 * 1024, 'x');
    // The text is captured by reference, so it is declared before the endpoint and outlives it.
    Endpoint endpoint([&large] { return large; });
    const auto port = endpoint.listen({QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(port);
    std::vector<std::unique_ptr<RawHttpClient>> stuck;
    for (int i = 0; i < 16; ++i) {
        stuck.push_back(std::make_unique<RawHttpClient>(*port));
        QVERIFY(stuck.back()->connectNow());
        stuck.back()->stopReading();
        const quint64 before = endpoint.scrapes();
        // Two requests go out together, but only one scrape may follow: the second has to wait
        // until the first answer is finished, which never happens here. Waiting for that scrape
        // also makes sure this connection is busy before the next client arrives.
        stuck.back()->send(get("/metrics") + get("/metrics"));
        QTRY_COMPARE_WITH_TIMEOUT(endpoint.scrapes(), before + 1, 5000);
    }
    RawHttpClient late(*port);
    QElapsedTimer took;
    took.start();
    late.open();
    QVERIFY(late.waitForClose(5000));
    // Being closed at some point is not enough: a newcomer that waited for a time limit to pass
    // would take longer than this second.
    QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
    // The connection is dropped without any HTTP answer, not even an error status.
    QVERIFY(late.responses().isEmpty());
    // Destroying the clients ends their connections, but the server learns of it only as events
    // are handled. The exchange is therefore repeated until a request gets through, for up to ten
    // seconds.
    stuck.clear();
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::exchange(*port, get("/", "Connection: close\r\n")).status, 200,
                              10000);
}

// Sixteen connections that only sit there do not keep a scrape out: the one idle longest gives way.
void TestEndpoint::idleConnectionGivesWayToANewcomer() {
    Endpoint endpoint([] { return QByteArray("velmora_up 1\n"); });
    const auto port = endpoint.listen({QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(port);
    std::vector<std::unique_ptr<RawHttpClient>> idle;
    for (int i = 0; i < 16; ++i) {
        idle.push_back(std::make_unique<RawHttpClient>(*port));
        QVERIFY(idle.back()->connectNow());
    }
    // Sixteen open connections are within the limit, so none may have been closed before the
    // scrape arrives.
    for (const auto &client : idle)
        QVERIFY(!client->closedByServer());
    const auto scrape = TestSupport::exchange(*port, get("/metrics"), 2000);
    QCOMPARE(scrape.status, 200);
    // The clients connected in order and none sent anything, so the first has been idle the
    // longest. Exactly one place is needed, and closing more than one would be wrong.
    QVERIFY(idle.front()->waitForClose(5000));
    int closed = 0;
    for (const auto &client : idle)
        closed += client->closedByServer() ? 1 : 0;
    QCOMPARE(closed, 1);
}

void TestEndpoint::connectionsAreClosedOnTime_data() {
    QTest::addColumn<QByteArray>("request"); // sent at once, or dribbled a byte every 100 ms
    QTest::addColumn<bool>("dribbled");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<int>("earliestMs"); // after the last byte moved
    QTest::addColumn<int>("latestMs");
    // With 1 s for a request and 3 s of idleness.
    QTest::newRow("idle from the start") << QByteArray() << false << true << 2500 << 6000;
    QTest::newRow("idle after an answer") << get("/metrics") << false << true << 2500 << 6000;
    // At a byte every 100 ms, 1024 bytes would take over 100 seconds. The latest time, 2500 ms, is
    // below the idle limit of 3 s, so only the 1 s request limit can close the connection soon
    // enough.
    QTest::newRow("request sent a byte at a time") << requestOfSize(1024) << true << true << 900 << 2500;
    // The client reads nothing, so the 16 MiB answer gets stuck once the buffers are full, and the
    // idle time runs from the last byte that moved.
    QTest::newRow("answer not taken") << get("/metrics") << false << false << 2500 << 8000;
}

// An idle connection lasts the idle time; a request, however steadily it trickles in, its own
// time; an answer the client does not take, the idle time from the last byte it took.
void TestEndpoint::connectionsAreClosedOnTime() {
    QFETCH(QByteArray, request);
    QFETCH(bool, dribbled);
    QFETCH(bool, reads);
    QFETCH(int, earliestMs);
    QFETCH(int, latestMs);
    const QByteArray large(16 * 1024 * 1024, 'x');
    Limits limits;
    // Short limits keep the test quick. They differ enough for the time of closing to show which
    // of the two was applied.
    limits.requestTime = std::chrono::milliseconds(1000);
    limits.idleTime = std::chrono::seconds(3);
    Endpoint endpoint([&] { return reads ? QByteArray("velmora_up 1\n") : large; }, limits);
    const auto port = endpoint.listen({QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(port);
    RawHttpClient client(*port);
    QVERIFY(client.connectNow());
    // Without this wait the count could still be 0 because the connection was not yet accepted,
    // and the wait for 0 below would end at once.
    QTRY_COMPARE_WITH_TIMEOUT(endpoint.connections(), 1, 5000);
    if (!reads)
        client.stopReading();
    if (dribbled)
        client.dribble(request, 100);
    else if (!request.isEmpty())
        client.send(request);
    // The clock should start near the last activity, so the test first waits for the answer or,
    // when the client does not read, for the scrape that begins it. A dribbled request gets no
    // answer, so there is nothing to wait for.
    if (!request.isEmpty() && !dribbled) {
        if (reads)
            QVERIFY(client.waitForResponses(1, 5000));
        else
            QTRY_COMPARE_WITH_TIMEOUT(endpoint.scrapes(), quint64(1), 5000);
    }
    QElapsedTimer took;
    took.start();
    QVERIFY(QTest::qWaitFor([&endpoint] { return endpoint.connections() == 0; }, latestMs));
    // Closing too early is a failure too: it would cut off a client still within its time.
    QVERIFY2(took.elapsed() >= earliestMs, qPrintable(QString::number(took.elapsed())));
    if (dribbled) {
        // The unfinished request is cut off without an answer, and part of it was still unsent, so
        // the server ended the connection and not the client.
        QVERIFY(client.responses().isEmpty());
        QVERIFY(client.sent() < request.size());
    }
}

// Supplies a main() with a QCoreApplication, whose event loop the sockets and timers need, but
// without a display.
QTEST_GUILESS_MAIN(TestEndpoint)
#include "tst_endpoint.moc"
