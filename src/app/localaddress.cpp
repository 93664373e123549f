#include "localaddress.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <qcoro/qcoroabstractsocket.h>

#include "net/guard.h"

namespace App {

namespace {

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

QCoro::Task<QString> ComputerAddress(QString routerAddress, std::chrono::milliseconds bound) {
    QHostAddress router;
    // The host's own name would give 127.0.1.1 on many systems, which the router cannot reach; the
    // route the system picks towards the router gives the address the router sees.
    if (router.setAddress(routerAddress.trimmed()) && router.protocol() == QAbstractSocket::IPv4Protocol &&
        Net::refusal(router).isEmpty()) {
        QUdpSocket socket;
        socket.connectToHost(router, 9); // a UDP connect sends no datagram
        if (socket.state() != QAbstractSocket::ConnectedState)
            co_await qCoro(socket).waitForConnected(bound);
        const QHostAddress local = socket.localAddress();
        if (socket.state() == QAbstractSocket::ConnectedState &&
            local.protocol() == QAbstractSocket::IPv4Protocol && !local.isNull() &&
            local != QHostAddress(QHostAddress::AnyIPv4))
            co_return local.toString();
    }
    co_return firstInterfaceAddress();
}

} // namespace App
