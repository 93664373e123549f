#include "adslpage.h"

#include <array>

#include "snmp/client.h"
#include "snmp/community.h"
#include "snmp/counters.h"

namespace Pages {

namespace {

enum class Shown { Unquoted, Plain, Mode, Status, Counter };

struct Read {
    const char *name;
    const char *caption;
    const char *oid; ///< the PPP counters take `PppIndex` after it
    Shown shown;
    const char *unit;
};

constexpr std::array<Read, 17> Reads{{
    {"DownSpeed_Label", "Speed:", "1.3.6.1.4.1.171.11.30.2.3.0", Shown::Unquoted, " Kbps"},
    {"DnAtten_Label", "Attenuation:", "1.3.6.1.4.1.171.11.30.2.26.0", Shown::Plain, " dB"},
    {"DnOutPwr_Label", "Output power:", "1.3.6.1.4.1.171.11.30.2.30.0", Shown::Plain, " dBm"},
    {"DnSnr_Label", "SNR:", "1.3.6.1.4.1.171.11.30.2.28.0", Shown::Plain, " dB"},
    {"UpSpeed_Label", "Speed: ", "1.3.6.1.4.1.171.11.30.2.2.0", Shown::Unquoted, " Kbps"},
    {"UpAtten_Label", "Attenuation:", "1.3.6.1.4.1.171.11.30.2.25.0", Shown::Plain, " dB"},
    {"UpOutPwr_Label", "Output power:", "1.3.6.1.4.1.171.11.30.2.29.0", Shown::Plain, " dBm"},
    {"UpSnr_Label", "SNR:", "1.3.6.1.4.1.171.11.30.2.27.0", Shown::Plain, " dB"},
    {"User_Label", "Username: ", "1.3.6.1.4.1.171.11.30.6.1.1.7.1", Shown::Unquoted, ""},
    {"Pwd_Label", "Password: ", "1.3.6.1.4.1.171.11.30.6.1.1.8.1", Shown::Unquoted, ""},
    {"VPI_Edit", "VPI:", "1.3.6.1.4.1.171.11.30.6.1.1.3.1", Shown::Plain, ""},
    {"VCI_Edit", "VCI:", "1.3.6.1.4.1.171.11.30.6.1.1.4.1", Shown::Plain, ""},
    {"Mode_Label", "Mode:", "1.3.6.1.4.1.171.11.30.2.1.0", Shown::Mode, ""},
    {"Status_Label", "Status:", "1.3.6.1.4.1.171.11.30.2.5.0", Shown::Status, ""},
    {"TxPkts_Label", "Tx pkts: ", "1.3.6.1.2.1.2.2.1.18.", Shown::Counter, ""},
    {"RxPkts_Label", "Rx pkts: ", "1.3.6.1.2.1.2.2.1.12.", Shown::Counter, ""},
    {"WanIpAddr_Edit", "WAN  IP  address", "1.3.6.1.4.1.171.11.30.4.1.1.2.2", Shown::Unquoted, ""},
}};

const QByteArray VpiOid = QByteArrayLiteral("1.3.6.1.4.1.171.11.30.6.1.1.3.1");
const QByteArray VciOid = QByteArrayLiteral("1.3.6.1.4.1.171.11.30.6.1.1.4.1");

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
    const auto set = co_await client.SnmpSet(oid, community, host, edit.trimmed().toLatin1(), 2);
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

QCoro::Task<PageResult> ADSLClick(Snmp::Client &client, QByteArray community, QString host,
                                  QByteArray PppIndex, AdslCaller caller) {
    PageResult result;
    if (caller != AdslCaller::UpdateButton) {
        result.innerTab = 0;
        result.helpContext = 130;
    }
    for (const auto &read : Reads) {
        const bool edit = QByteArrayView(read.name).endsWith("_Edit") && read.shown == Shown::Plain;
        result.labels.append(Label{QLatin1String(read.name), QLatin1String(read.caption),
                                   edit ? QStringLiteral("----") : QStringLiteral("------"), std::nullopt,
                                   std::nullopt});
    }
    for (qsizetype i = 0; i < result.labels.size(); ++i) {
        const auto &read = Reads[static_cast<size_t>(i)];
        QByteArray oid(read.oid);
        if (read.shown == Shown::Counter)
            oid += PppIndex;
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
    return setValue(client, VpiOid, community, host, VPI_Edit, mask);
}

QCoro::Task<AdslSetResult> SetVCI_ButClick(Snmp::Client &client, QByteArray community, QString host,
                                           QString VCI_Edit, QChar mask) {
    return setValue(client, VciOid, community, host, VCI_Edit, mask);
}

AdslTabChange ADSL_PageControlChange(int tab) {
    switch (tab) {
    case 1:
        return {131, false, true};
    case 2:
        return {132, false, false};
    default:
        return {130, true, false};
    }
}

} // namespace Pages
