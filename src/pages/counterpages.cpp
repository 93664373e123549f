/*
 * Refreshes the ICMP and SNMP pages through one shared coroutine, which hands a page's field list
 * to readScalars and sets the ready status only if that reports success.
 */
#include "counterpages.h"

#include "pages/scalarreads.h"

namespace Pages {

namespace {

QCoro::Task<PageResult> counters(Snmp::Client &client, QByteArray community, QString host,
                                 std::span<const Field> fields, int helpContext,
                                 ScalarDecode decode = nullptr) {
    PageResult result;
    result.helpContext = helpContext;
    if (co_await readScalars(client, community, host, fields, result, decode))
        result.status = readyText();
    co_return result;
}

std::optional<QString> snmpText(const Field &field, const QByteArray &value) {
    // The match is on the identifier's text, not on the control's name: snmpEnableAuthenTraps
    // becomes Yes or No, and the other values go through shown().
    return QByteArrayView(field.oid) == Snmp::Mib::snmpEnableAuthenTraps ? yesNo(value) : shown(value);
}

} // namespace

QCoro::Task<PageResult> IcmpPage::update(Snmp::Client &client, QByteArray community, QString host) {
    return counters(client, std::move(community), std::move(host), Fields, HelpContext::Icmp);
}

QCoro::Task<PageResult> SnmpPage::update(Snmp::Client &client, QByteArray community, QString host) {
    return counters(client, std::move(community), std::move(host), Fields, HelpContext::Snmp, &snmpText);
}

} // namespace Pages
