#include "client.h"

namespace Snmp {

QCoro::Task<NextResult> Client::SnmpGetNext(QByteArray oid, QByteArray, QString) {
    co_return NextResult{
        false, {}, {}, QStringLiteral("no GetNext from %1: not supported").arg(QString::fromLatin1(oid))};
}

} // namespace Snmp
