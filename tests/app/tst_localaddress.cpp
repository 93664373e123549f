#include <QHostAddress>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "app/localaddress.h"

using namespace std::chrono_literals;

class TestLocalAddress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addressTowardsTheRouter_data();
    void addressTowardsTheRouter();
};

void TestLocalAddress::addressTowardsTheRouter_data() {
    QTest::addColumn<QString>("router");
    QTest::addColumn<bool>("loopback"); // the answer is a loopback address; else none or a non-loopback one
    QTest::newRow("router on 127.0.0.1") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("router elsewhere on loopback") << QStringLiteral("127.23.0.9") << true;
    QTest::newRow("blanks around") << QStringLiteral(" 127.0.0.1 ") << true;
    // A name is never looked up: the first address of an interface that is up stands in.
    QTest::newRow("a name") << QStringLiteral("localhost") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("IPv6 loopback") << QStringLiteral("::1") << false;
}

void TestLocalAddress::addressTowardsTheRouter() {
    QFETCH(QString, router);
    QFETCH(bool, loopback);
    const QString address = QCoro::waitFor(App::ComputerAddress(router, 2000ms));
    if (loopback) {
        const QHostAddress local(address);
        QCOMPARE(local.protocol(), QAbstractSocket::IPv4Protocol);
        QVERIFY2(local.isLoopback(), qPrintable(address));
    } else if (!address.isEmpty()) {
        const QHostAddress local(address);
        QCOMPARE(local.protocol(), QAbstractSocket::IPv4Protocol);
        QVERIFY2(!local.isLoopback(), qPrintable(address));
    }
}

QTEST_GUILESS_MAIN(TestLocalAddress)
#include "tst_localaddress.moc"
