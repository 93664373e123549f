#include "miscpage.h"

#include <QElapsedTimer>
#include <QStringList>
#include <chrono>

#include <qcoro/qcorotimer.h>

#include "pages/pageresult.h"
#include "snmp/client.h"

namespace Pages::MiscPage {

namespace {
constexpr int ReadBackAttempts = 5;
constexpr std::chrono::milliseconds ReadBackPause{200};
constexpr std::chrono::milliseconds QuickRefusal{100};
} // namespace

QString NewAddressProblem(const QString &text) {
    QString rule = QStringLiteral("\"%1\" must be a dotted IPv4 address: four whole numbers from 0 to 255 "
                                  "joined by dots, such as 192.168.0.2. Nothing was sent to the router.")
                       .arg(QLatin1StringView(NewAddress.caption));
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return rule;
    for (const QString &part : parts) {
        // Digits only: no sign, no blank, no hexadecimal; at most three of them.
        if (part.isEmpty() || part.size() > 3)
            return rule;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return rule;
        }
        if (part.toInt() > 255)
            return rule;
    }
    return {};
}

QCoro::Task<ChangeResult> ChangeIP_ButClick(Snmp::Client &client, QByteArray community, QString host,
                                            QString newAddress, QChar mask) {
    ChangeResult result;
    if (const QString problem = NewAddressProblem(newAddress); !problem.isEmpty()) {
        result.message = problem;
        co_return result;
    }
    result.sent = true;
    const auto set = co_await client.SnmpSet(RouterAddress.oid, community, host, newAddress.toLatin1(),
                                             Snmp::ValueType::IpAddress);
    if (!set.ok) {
        result.newAddressText = QStringLiteral("Set failed");
        result.status = QStringLiteral(" Error: Is the \"") + QString(community.size(), mask) +
                        QStringLiteral("\" community name writable?");
        result.beep = true;
        co_return result;
    }
    // The router moves at once: the read-back goes to the new address. A router still moving refuses
    // the datagram at once (port unreachable); such quick refusals are tried again a few times.
    Snmp::GetResult readBack;
    for (int attempt = 0; attempt < ReadBackAttempts; ++attempt) {
        if (attempt > 0)
            co_await QCoro::sleepFor(ReadBackPause);
        QElapsedTimer took;
        took.start();
        readBack = co_await client.SnmpGet(RouterAddress.oid, community, newAddress);
        if (readBack.ok || std::chrono::milliseconds(took.elapsed()) >= QuickRefusal)
            break;
    }
    if (!readBack.ok || readBack.value.isEmpty()) {
        // The old address is kept; say so rather than leave the busy text standing.
        result.status = QStringLiteral(" Error: No answer at ") + newAddress +
                        QStringLiteral("; the router address is unchanged");
        result.beep = true;
        co_return result;
    }
    const QString value = QString::fromLatin1(readBack.value);
    result.routerAddress = value;
    result.newAddressText = QString();
    result.status = readyText();
    co_return result;
}

} // namespace Pages::MiscPage
