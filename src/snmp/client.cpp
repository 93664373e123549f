/*
 * Defaults for clients that implement only the required calls: a single GetNext fails without
 * sending, and the cell walk passes on SnmpGetTable's result.
 */
#include "client.h"

namespace Snmp {

QCoro::Task<NextResult> Client::SnmpGetNext(QByteArray oid, QByteArray, QString) {
    co_return NextResult{
        false, {}, {}, QStringLiteral("no GetNext from %1: not supported").arg(QString::fromLatin1(oid))};
}

QCoro::Task<TableResult> Client::SnmpGetTableCells(QByteArray base, QByteArray community, QString host) {
    co_return co_await SnmpGetTable(std::move(base), std::move(community), std::move(host));
}

} // namespace Snmp
