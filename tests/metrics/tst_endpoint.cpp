#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include "metrics/endpoint.h"
#include "metrics/exposition.h"

using namespace Metrics;

class TestEndpoint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bindAddresses_data();
    void bindAddresses();
    void servesTheProvidersTextAtMetrics();
    void takenPortIsRefused();
};

void TestEndpoint::bindAddresses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address"); // empty: refused
    QTest::addColumn<int>("port");
    QTest::newRow("port alone binds loopback")
        << QStringLiteral("9469") << QStringLiteral("127.0.0.1") << 9469;
    QTest::newRow("loopback") << QStringLiteral("127.0.0.1:9469") << QStringLiteral("127.0.0.1") << 9469;
    QTest::newRow("localhost") << QStringLiteral("localhost:0") << QStringLiteral("127.0.0.1") << 0;
    QTest::newRow("other address when asked")
        << QStringLiteral("0.0.0.0:9469") << QStringLiteral("0.0.0.0") << 9469;
    QTest::newRow("ipv6") << QStringLiteral("[::1]:9469") << QStringLiteral("::1") << 9469;
    QTest::newRow("port too big") << QStringLiteral("127.0.0.1:65536") << QString() << 0;
    QTest::newRow("no port") << QStringLiteral("127.0.0.1:") << QString() << 0;
    QTest::newRow("name") << QStringLiteral("router.home:9469") << QString() << 0;
    QTest::newRow("ipv6 without brackets' end") << QStringLiteral("[::1:9469") << QString() << 0;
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
    QCOMPARE(parse.bind->address, QHostAddress(address));
    QCOMPARE(parse.bind->port, port);
}

void TestEndpoint::servesTheProvidersTextAtMetrics() {
    int calls = 0;
    Endpoint endpoint([&calls] {
        ++calls;
        return QByteArray("velmora_readings_total{router=\"a\"} ") + QByteArray::number(calls) + '\n';
    });
    const auto port = endpoint.listen({QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(port);
    QNetworkAccessManager manager;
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
    QCOMPARE(second->readAll(), QByteArray("velmora_readings_total{router=\"a\"} 2\n"));
    QCOMPARE(get(QStringLiteral("/other"))->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    QCOMPARE(endpoint.scrapes(), quint64(2));
}

void TestEndpoint::takenPortIsRefused() {
    Endpoint first([] { return QByteArray(); });
    const auto port = first.listen({QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(port);
    Endpoint second([] { return QByteArray(); });
    QVERIFY(!second.listen({QHostAddress(QHostAddress::LocalHost), *port}));
}

QTEST_GUILESS_MAIN(TestEndpoint)
#include "tst_endpoint.moc"
