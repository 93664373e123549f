#include <QHostAddress>
#include <QNetworkInterface>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "app/localaddress.h"

using namespace std::chrono_literals;

namespace {

enum class Answer {
    Loopback,       ///< a loopback IPv4 address: the local end of the route to the router
    FirstInterface, ///< the stand-in: the first IPv4 address of an interface that is up, running and
                    ///< not loopback, empty on a machine without one
};

QString firstInterfaceAddress() {
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return entry.ip().toString();
        }
    }
    return {};
}

} // namespace

class TestLocalAddress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addressTowardsTheRouter_data();
    void addressTowardsTheRouter();
};

void TestLocalAddress::addressTowardsTheRouter_data() {
    QTest::addColumn<QString>("router");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("router on 127.0.0.1") << QStringLiteral("127.0.0.1") << Answer::Loopback;
    QTest::newRow("router elsewhere on loopback") << QStringLiteral("127.23.0.9") << Answer::Loopback;
    QTest::newRow("blanks around") << QStringLiteral(" 127.0.0.1 ") << Answer::Loopback;
    // A name is never looked up (localhost would give a loopback address): the stand-in answers.
    QTest::newRow("a name") << QStringLiteral("localhost") << Answer::FirstInterface;
    QTest::newRow("empty") << QString() << Answer::FirstInterface;
    QTest::newRow("IPv6 loopback") << QStringLiteral("::1") << Answer::FirstInterface;
}

void TestLocalAddress::addressTowardsTheRouter() {
    QFETCH(QString, router);
    QFETCH(Answer, answer);
    const QString address = QCoro::waitFor(App::ComputerAddress(router, 2000ms));
    if (answer == Answer::Loopback) {
        const QHostAddress local(address);
        QCOMPARE(local.protocol(), QAbstractSocket::IPv4Protocol);
        QVERIFY2(local.isLoopback(), qPrintable(address));
    } else {
        QCOMPARE(address, firstInterfaceAddress());
    }
}

QTEST_GUILESS_MAIN(TestLocalAddress)
#include "tst_localaddress.moc"
