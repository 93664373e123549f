#include "adslpage.h"

#include "snmp/client.h"
#include "snmp/community.h"
#include "snmp/counters.h"

namespace Pages {

namespace {

enum class Shown { Unquoted, Plain, Mode, Status, Counter };

struct Read {
    const Field &field;
    Shown shown;
    const char *unit;
};

// In reading order; the packet counters read at the PPP row.
const Read Reads[] = {
    {AdslFields::DownSpeed, Shown::Unquoted, " Kbps"},
    {AdslFields::DnAtten, Shown::Plain, " dB"},
    {AdslFields::DnOutPwr, Shown::Plain, " dBm"},
    {AdslFields::DnSnr, Shown::Plain, " dB"},
    {AdslFields::UpSpeed, Shown::Unquoted, " Kbps"},
    {AdslFields::UpAtten, Shown::Plain, " dB"},
    {AdslFields::UpOutPwr, Shown::Plain, " dBm"},
    {AdslFields::UpSnr, Shown::Plain, " dB"},
    {AdslFields::User, Shown::Unquoted, ""},
    {AdslFields::Pwd, Shown::Unquoted, ""},
    {AdslFields::Vpi, Shown::Plain, ""},
    {AdslFields::Vci, Shown::Plain, ""},
    {AdslFields::LineMode, Shown::Mode, ""},
    {AdslFields::LineStatus, Shown::Status, ""},
    {AdslFields::TxPkts, Shown::Counter, ""},
    {AdslFields::RxPkts, Shown::Counter, ""},
    {AdslFields::WanIpAddr, Shown::Unquoted, ""},
};

QString unknown(QByteArrayView value) {
    return QStringLiteral("? [ ") + shown(value) + QStringLiteral(" ]");
}

QString text(const Read &read, const QByteArray &value) {
    switch (read.shown) {
    case Shown::Unquoted: {
        QByteArray v = value;
        v.replace('"', QByteArray());
        return shown(v) + QLatin1String(read.unit);
    }
    case Shown::Plain:
        return shown(value) + QLatin1String(read.unit);
    case Shown::Mode:
        return DecodeAdslMode(value);
    case Shown::Status:
        return DecodeAdslStatus(value);
    case Shown::Counter: {
        // No PPP interface gives an empty value: the counter shows empty and the page goes on.
        const auto number = Snmp::CounterValue(value);
        return number ? QString::number(*number) : QString();
    }
    }
    return {};
}

QCoro::Task<AdslSetResult> setValue(Snmp::Client &client, QByteArray oid, QByteArray community, QString host,
                                    QString edit, QChar mask) {
    AdslSetResult result;
    // A text that is not a whole number would go out as 0 and cut the line off: refuse it.
    bool number = false;
    edit.trimmed().toInt(&number);
    if (!number) {
        result.status = QStringLiteral(" Error: \"%1\" is not a whole number; nothing was sent").arg(edit);
        result.beep = true;
        co_return result;
    }
    const auto set =
        co_await client.SnmpSet(oid, community, host, edit.trimmed().toLatin1(), Snmp::ValueType::Integer);
    if (!set.ok) {
        result.editText = QStringLiteral("Set failed");
        result.status = QStringLiteral(" Error: Is \"") + Snmp::maskedCommunity(community, mask) +
                        QStringLiteral("\" community writable?");
        result.beep = true;
        co_return result;
    }
    const auto readBack = co_await client.SnmpGet(oid, community, host);
    if (readBack.ok) {
        result.editText = shown(readBack.value);
        result.status = readyText();
    }
    co_return result;
}

} // namespace

QString DecodeAdslMode(QByteArrayView value) {
    if (value == "0")
        return QStringLiteral("Link down");
    if (value == "1")
        return QStringLiteral("ANSI");
    if (value == "2")
        return QStringLiteral("G.LITE");
    if (value == "3")
        return QStringLiteral("G.DMT");
    return unknown(value);
}

QString DecodeAdslStatus(QByteArrayView value) {
    if (value == "0")
        return QStringLiteral("Idle");
    if (value == "1")
        return QStringLiteral("Initialising");
    if (value == "2")
        return QStringLiteral("Showtime");
    return unknown(value);
}

const Field *AdslFields::fieldNamed(QStringView name) {
    for (const auto &read : Reads) {
        if (name == QLatin1StringView(read.field.name))
            return &read.field;
    }
    return nullptr;
}

QCoro::Task<PageResult> ADSLClick(Snmp::Client &client, QByteArray community, QString host,
                                  QByteArray PppIndex, Refresh::Caller caller) {
    PageResult result;
    if (caller != Refresh::Caller::UpdateButton) {
        result.innerTab = 0;
        result.helpContext = HelpContext::Adsl;
    }
    for (const auto &read : Reads)
        result.labels.append(unread(read.field));
    for (qsizetype i = 0; i < result.labels.size(); ++i) {
        const auto &read = Reads[static_cast<size_t>(i)];
        const QByteArray oid = read.shown == Shown::Counter ? Snmp::Mib::instance(read.field.oid, PppIndex)
                                                            : QByteArray(read.field.oid);
        const auto answer = co_await client.SnmpGet(oid, community, host);
        if (!answer.ok) {
            if (i == 0) {
                result.decisiveReadFailed = true;
                result.status = routerErrorText();
                result.beep = true;
                co_return result;
            }
            continue;
        }
        result.labels[i].text = text(read, answer.value);
    }
    result.status = readyText();
    co_return result;
}

QCoro::Task<AdslSetResult> SetVPI_ButClick(Snmp::Client &client, QByteArray community, QString host,
                                           QString VPI_Edit, QChar mask) {
    return setValue(client, AdslFields::Vpi.oid, community, host, VPI_Edit, mask);
}

QCoro::Task<AdslSetResult> SetVCI_ButClick(Snmp::Client &client, QByteArray community, QString host,
                                           QString VCI_Edit, QChar mask) {
    return setValue(client, AdslFields::Vci.oid, community, host, VCI_Edit, mask);
}

AdslTabChange ADSL_PageControlChange(int tab) {
    switch (tab) {
    case 1:
        return {HelpContext::AdslConnectionLog, false, true};
    case 2:
        return {HelpContext::AdslModeLog, false, false};
    default:
        return {HelpContext::Adsl, true, false};
    }
}

} // namespace Pages
