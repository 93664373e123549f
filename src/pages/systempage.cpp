/*
 * Reads the System page from the router and writes its three editable objects. An update starts
 * with the interface count; only when that read works does it search for interface rows and then
 * fill the labels. The rows found are kept in the caller's RouterInterfaces, so later updates skip
 * the search once all three are known. A set writes one object in double quotes, then reads it
 * back so that the edit shows what the router now holds.
 */
#include "systempage.h"

#include <algorithm>

#include "snmp/client.h"
#include "snmp/community.h"
#include "snmp/counters.h"
#include "snmp/mib.h"

namespace Pages::SystemPage {

namespace {

// One search pass. The member pointers let the same loop fill the LAN, PPP and WAN members:
// `description` is the text to match, `index` and `ifIndex` the members to write, and `message`
// the notice when the row is missing.
struct Pass {
    QByteArray description;
    QByteArray RouterInterfaces::*index;
    QByteArray RouterInterfaces::*ifIndex;
    const char *message;
};

// The order here is the order of the notices. Descriptions are compared byte for byte, so
// "Ethernet" would not match "ethernet".
const Pass Passes[] = {
    {QByteArrayLiteral("ethernet"), &RouterInterfaces::LanIndex, &RouterInterfaces::LanIfIndex,
     "Error: Unable to find LAN interface"},
    {QByteArrayLiteral("ppp channel 1"), &RouterInterfaces::PppIndex, &RouterInterfaces::PppIfIndex,
     "Error: Unable to find PPP interface"},
    {QByteArrayLiteral("ppp1"), &RouterInterfaces::WanIndex, &RouterInterfaces::WanIfIndex,
     "Error: Unable to find WAN interface"},
};

// Inside this namespace plain `Field` is the enum of writable objects, so the label type has to be
// written `Pages::Field`.
const Pages::Field &editOf(Field field) {
    switch (field) {
    case Field::Contact:
        return ContactEdit;
    case Field::Domain:
        return DomainEdit;
    case Field::Location:
        break;
    }
    return LocationEdit;
}

// Removes every double quote, not just the outer pair: "a"b" in quotes comes out as ab.
QString withoutQuotes(QByteArrayView value) {
    QString text = shown(value);
    text.remove(QLatin1Char('"'));
    return text;
}

} // namespace

QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host,
                               RouterInterfaces &interfaces) {
    PageResult result;
    result.helpContext = HelpContext;
    // The labels are written by position further down, so the order of `Fields` must hold: 0 to 2
    // are firmware, uptime and description, 3 to 5 the edits.
    for (const auto &field : Fields)
        result.labels.append(unread(field));

    const auto count = co_await client.SnmpGet(Snmp::Mib::ifNumber, community, host);
    // The row indexes found by earlier updates are left as they were.
    if (!count.ok) {
        result.decisiveReadFailed = true;
        result.status = routerErrorText();
        result.beep = true;
        co_return result;
    }
    // An answer without a usable count (an error answer gives an empty value) counts as no
    // interfaces: nothing is searched and each missing row is reported.
    bool numeric = false;
    // A number too large for 32 bits fails the conversion as well and counts as 0. A negative one
    // is kept, and the row loop then does not run.
    const qint32 n = count.value.trimmed().toInt(&numeric);
    interfaces.InterfaceCount = numeric ? n : 0;
    // The count comes from the router as it stands: a hostile or broken one could keep the search
    // (and the window, which waits for it at start) busy for billions of requests.
    const qint32 searched = std::min(interfaces.InterfaceCount, MaxSearchedInterfaces);

    // A single missing row is enough to run all three passes again.
    if (!interfaces.allFound()) {
        for (const auto &pass : Passes) {
            for (qint32 row = 1; row <= searched; ++row) {
                const QByteArray index = QByteArray::number(row);
                const auto descr =
                    co_await client.SnmpGet(Snmp::Mib::instance(Snmp::Mib::ifDescr, index), community, host);
                if (!descr.ok || descr.value != pass.description)
                    continue;
                // The loop runs on after a match, so a later match replaces an earlier one:
                // "ethernet" in rows 1 and 4 leaves the index "4".
                interfaces.*pass.index = index;
                const auto ifIndex =
                    co_await client.SnmpGet(Snmp::Mib::instance(Snmp::Mib::ifIndex, index), community, host);
                // When this read fails the row still counts as found; only its ifIndex is empty.
                interfaces.*pass.ifIndex = ifIndex.ok ? ifIndex.value : QByteArray();
            }
            // An index kept from an earlier update is not "0", so it brings no notice even if this
            // search did not meet the row.
            if (interfaces.*pass.index == "0")
                result.messages.append(QString::fromLatin1(pass.message));
        }
    }

    // From here on a failed read only leaves its label with the unread text; the page as a whole
    // still succeeds.
    const auto firmware = co_await client.SnmpGet(FirmwareLabel.oid, community, host);
    if (firmware.ok)
        result.labels[0].text = shown(firmware.value);
    const auto uptime = co_await client.SnmpGet(UptimeLabel.oid, community, host);
    if (uptime.ok) {
        // An uptime that is not a number (an error answer) shows as empty.
        const auto ticks = Snmp::CounterValue(uptime.value);
        result.labels[1].text = ticks ? Snmp::FormatUptime(static_cast<std::int64_t>(*ticks)) : QString();
    }
    const auto descr = co_await client.SnmpGet(DescriptionLabel.oid, community, host);
    if (descr.ok)
        result.labels[2].text = shown(descr.value);
    static constexpr const Pages::Field *edits[] = {&ContactEdit, &DomainEdit, &LocationEdit};
    // `edits` must follow the last three entries of `Fields`: i = 1 reads the domain name into
    // labels[4].
    for (int i = 0; i < 3; ++i) {
        const auto value = co_await client.SnmpGet(edits[i]->oid, community, host);
        if (value.ok)
            result.labels[3 + i].text = withoutQuotes(value.value);
    }
    result.status =
        searched < interfaces.InterfaceCount ? searchLimitText(interfaces.InterfaceCount) : readyText();
    co_return result;
}

QString searchLimitText(qint32 reported) {
    return QStringLiteral(" Note: the router reports %1 interfaces; only the first %2 were searched")
        .arg(reported)
        .arg(MaxSearchedInterfaces);
}

QString maskedCommunity(const QByteArray &community, QChar mask) {
    return Snmp::maskedCommunity(community, mask);
}

QString setFailureText(Field field, const QString &masked) {
    if (field == Field::Domain)
        return QStringLiteral(" Error: Is \"") + masked + QStringLiteral("\" community writable?");
    return QStringLiteral(" Error: Is the \"") + masked + QStringLiteral("\" community name writable?");
}

QCoro::Task<SetResult> setValue(Snmp::Client &client, QByteArray community, QString host, Field field,
                                QString editText, QChar mask) {
    const auto &edit = editOf(field);
    const QByteArray oid(edit.oid);
    SetResult result;
    result.editName = QString::fromLatin1(edit.name);
    // One character per byte, as the values are shown; characters beyond Latin-1 become '?'.
    const QByteArray value = '"' + editText.toLatin1() + '"';
    // The community is not moved into the call, because the failure text or the read-back still
    // needs it.
    const auto set = co_await client.SnmpSet(oid, community, host, value, Snmp::ValueType::OctetString);
    if (!set.ok) {
        result.setFailed = true;
        result.edit = QStringLiteral("Set failed");
        result.status = setFailureText(field, maskedCommunity(community, mask));
        result.beep = true;
        co_return result;
    }
    const auto back = co_await client.SnmpGet(oid, community, host);
    // The set has already worked here. If the read-back fails, `edit` stays without a value and
    // `setFailed` stays false, so the user's text is kept.
    if (back.ok) {
        result.edit = withoutQuotes(back.value);
        result.status = readyText();
    } else {
        result.status = busyText();
    }
    co_return result;
}

} // namespace Pages::SystemPage
