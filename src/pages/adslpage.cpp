/*
 * Reads the ADSL line's figures over SNMP into label texts, and writes VPI or VCI and reads the
 * value back. ADSLClick builds one label per row of Reads, then fills them from the maker's
 * objects or, for the standard profile, hands over to standardRead, which is guided by
 * StandardReads. Both tables and the labels share one index, so their order must agree. The first
 * request decides: if it fails the page stops with an error, while a later failure affects just
 * its own control. Both set functions run through setValue.
 */
#include "adslpage.h"

#include <iterator>

#include "snmp/client.h"
#include "snmp/codec/ber.h"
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

// The texts are taken by value because the coroutine still needs them after it suspends at an SNMP
// call; client is a reference and must outlive the task.
QCoro::Task<AdslSetResult> setValue(Snmp::Client &client, QByteArray oid, QByteArray community, QString host,
                                    QString edit, QChar mask) {
    AdslSetResult result;
    // A text that is not a whole number would go out as 0 and cut the line off: refuse it.
    bool number = false;
    // toInt() covers the signed 32-bit range in base 10: " 35 " passes, while "8.5", an empty text
    // and "3000000000" are refused.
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
    // The box then shows what the router reports, not what was typed. Without an answer both texts
    // stay unset.
    if (readBack.ok) {
        result.editText = shown(readBack.value);
        result.status = readyText();
    }
    co_return result;
}

} // namespace

QString DecodeAdslMode(QByteArrayView value) {
    // The value is compared as text, not as a number, so just the exact digit matches: "3" is
    // G.DMT, while "03" goes to unknown().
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
    // Reads is the list searched, so a field declared in AdslFields can be found only once it has
    // a row there.
    for (const auto &read : Reads) {
        if (name == QLatin1StringView(read.field.name))
            return &read.field;
    }
    return nullptr;
}

QString DecodeAdslCoding(QByteArrayView value) {
    if (value == "1")
        return QStringLiteral("Other");
    if (value == "2")
        return QStringLiteral("DMT");
    if (value == "3")
        return QStringLiteral("CAP");
    if (value == "4")
        return QStringLiteral("QAM");
    return unknown(value);
}

QString DecodeAdslLineBits(QByteArrayView value) {
    // BITS (RFC 2578, 7.1.4): bit n is in octet n / 8, counted from its most significant bit.
    const auto bit = [&value](int n) {
        // The length test comes first, so a bit beyond a short answer counts as clear instead of
        // being read past the end. With the single octet 0x20 only bit 2 is set, since 0x80 >> 2
        // is 0x20.
        return n / 8 < value.size() && (static_cast<std::uint8_t>(value[n / 8]) & (0x80 >> (n % 8))) != 0;
    };
    bool any = false;
    for (int n = 0; n < value.size() * 8; ++n)
        any = any || bit(n);
    // An answer without octets and one with all bits clear both end here. Hex keeps raw bytes
    // readable: a single zero octet is passed on as "00".
    if (!any)
        return unknown(value.toByteArray().toHex());
    // Tested first, so it wins over a defect bit sent with it: 0x80 and 0xA0 both give Showtime,
    // while 0x20 gives Idle and 0x40 Initialising.
    if (bit(0)) // noDefect
        return QStringLiteral("Showtime");
    if (bit(2) || bit(3) || bit(5)) // lossOfSignal, lossOfPower, lossOfLink
        return QStringLiteral("Idle");
    return QStringLiteral("Initialising");
}

std::optional<QString> TenthsText(QByteArrayView value) {
    const auto number = Snmp::Ber::parseWhole(value);
    if (!number)
        return std::nullopt;
    // Whole units lose the decimal: 140 gives "14" and -30 gives "-3", while 115 goes on to the
    // line below and gives "11.5".
    if (*number % 10 == 0)
        return QString::number(*number / 10);
    return QString::number(static_cast<double>(*number) / 10.0, 'f', 1);
}

namespace {

// Which standard object fills a control, and how.
enum class From { Line, Channel, Coding, Absent, Counter };
enum class Unit { Rate, Tenths, Status, Mode, Plain };

struct StandardRead {
    const char *column; ///< the ADSL line MIB column (null for Absent, Counter and Coding)
    From from;
    Unit unit;
};

// In the order of Reads. Downstream is what the ATU-C sends and the ATU-R receives, so the
// downstream margin and attenuation are the ATU-R's and the downstream power the ATU-C's.
const StandardRead StandardReads[] = {
    {Snmp::Mib::adslAtucChanCurrTxRate, From::Channel, Unit::Rate},   // DownSpeed
    {Snmp::Mib::adslAturPhysCurrAtn, From::Line, Unit::Tenths},       // DnAtten
    {Snmp::Mib::adslAtucPhysCurrOutputPwr, From::Line, Unit::Tenths}, // DnOutPwr
    {Snmp::Mib::adslAturPhysCurrSnrMgn, From::Line, Unit::Tenths},    // DnSnr
    {Snmp::Mib::adslAturChanCurrTxRate, From::Channel, Unit::Rate},   // UpSpeed
    {Snmp::Mib::adslAtucPhysCurrAtn, From::Line, Unit::Tenths},       // UpAtten
    {Snmp::Mib::adslAturPhysCurrOutputPwr, From::Line, Unit::Tenths}, // UpOutPwr
    {Snmp::Mib::adslAtucPhysCurrSnrMgn, From::Line, Unit::Tenths},    // UpSnr
    {nullptr, From::Absent, Unit::Plain},                             // User
    {nullptr, From::Absent, Unit::Plain},                             // Pwd
    {nullptr, From::Absent, Unit::Plain},                             // VPI
    {nullptr, From::Absent, Unit::Plain},                             // VCI
    {nullptr, From::Coding, Unit::Mode},                              // Mode
    {Snmp::Mib::adslAturPhysCurrStatus, From::Line, Unit::Status},    // Status
    {nullptr, From::Counter, Unit::Plain},                            // TxPkts
    {nullptr, From::Counter, Unit::Plain},                            // RxPkts
    {nullptr, From::Absent, Unit::Plain},                             // WanIpAddr
};
// Checks only the number of rows. A row moved in one table must be moved in the other by hand, or
// values land in the wrong control.
static_assert(std::size(StandardReads) == std::size(Reads));

QString standardText(const StandardRead &standard, const Read &read, const QByteArray &value) {
    // An object the agent does not have (an exception, or an error answer) shows as empty.
    if (value.isEmpty())
        return {};
    switch (standard.unit) {
    case Unit::Rate: {
        // Bits per second, shown as the maker's whole kbit/s.
        const auto bps = Snmp::CounterValue(value);
        // Adding 500 rounds to the nearest thousand instead of cutting off: 1499 gives 1 and 1500
        // gives 2.
        return bps ? QString::number((*bps + 500) / 1000) + QLatin1String(read.unit) : QString();
    }
    case Unit::Tenths: {
        const auto tenths = TenthsText(value);
        return tenths ? *tenths + QLatin1String(read.unit) : QString();
    }
    case Unit::Status:
        return DecodeAdslLineBits(value);
    case Unit::Mode:
        return DecodeAdslCoding(value);
    // Just the two packet counters get here, and text() formats them as it does for the maker
    // profile.
    case Unit::Plain:
        break;
    }
    return text(read, value);
}

// The row index after `column` in a GetNext answer's identifier; empty when it left the column.
QByteArray rowOf(const Snmp::NextResult &next, const char *column) {
    // The added dot keeps a neighbouring column out: for column 1.2 the answer 1.2.7 gives row
    // "7", but 1.20.7 does not match.
    const QByteArray prefix = QByteArray(column) + '.';
    return next.ok && next.oid.startsWith(prefix) ? next.oid.mid(prefix.size()) : QByteArray();
}

QCoro::Task<PageResult> standardRead(Snmp::Client &client, QByteArray community, QString host,
                                     QByteArray PppIndex, PageResult result) {
    // The line's row is the first of adslLineTable; the channel's the first of adslAtucChanTable.
    const auto line = co_await client.SnmpGetNext(Snmp::Mib::adslLineCoding, community, host);
    if (!line.ok) {
        result.decisiveReadFailed = true;
        result.status = routerErrorText();
        result.beep = true;
        co_return result;
    }
    // An answer from outside the column is still ok. The row is then empty and the line and coding
    // controls go blank, but the channel rates and packet counters are still requested.
    const QByteArray lineRow = rowOf(line, Snmp::Mib::adslLineCoding);
    // Empty until DownSpeed finds a channel; UpSpeed, later in the table, then reads the same row
    // with a plain Get.
    QByteArray channelRow;
    for (qsizetype i = 0; i < result.labels.size(); ++i) {
        const auto &standard = StandardReads[static_cast<size_t>(i)];
        const auto &read = Reads[static_cast<size_t>(i)];
        QByteArray oid;
        switch (standard.from) {
        case From::Absent:
            result.labels[i].text = QString();
            continue;
        case From::Coding:
            // The coding came with the GetNext that found the row, so no further request is sent.
            result.labels[i].text = lineRow.isEmpty() ? QString() : standardText(standard, read, line.value);
            continue;
        case From::Counter:
            oid = Snmp::Mib::instance(read.field.oid, PppIndex);
            break;
        case From::Line:
            if (lineRow.isEmpty()) {
                result.labels[i].text = QString();
                continue;
            }
            oid = Snmp::Mib::instance(standard.column, lineRow);
            break;
        case From::Channel:
            if (channelRow.isEmpty()) {
                // The first row of the column gives the channel's index and its value at once.
                const auto first = co_await client.SnmpGetNext(standard.column, community, host);
                const QByteArray row = rowOf(first, standard.column);
                result.labels[i].text = row.isEmpty() ? QString() : standardText(standard, read, first.value);
                // Compares the addresses of the constants, not their text. Only the downstream
                // rate's row is kept; if that lookup found none, the upstream rate searches its
                // own column for a first row.
                if (standard.column == Snmp::Mib::adslAtucChanCurrTxRate)
                    channelRow = row;
                continue;
            }
            oid = Snmp::Mib::instance(standard.column, channelRow);
            break;
        }
        const auto answer = co_await client.SnmpGet(oid, community, host);
        if (answer.ok)
            result.labels[i].text = standardText(standard, read, answer.value);
    }
    result.status = readyText();
    co_return result;
}

} // namespace

QCoro::Task<PageResult> ADSLClick(Snmp::Client &client, QByteArray community, QString host,
                                  QByteArray PppIndex, Refresh::Caller caller, RouterProfile profile) {
    PageResult result;
    // A press of the update button assigns neither value, so such a refresh does not ask for inner
    // tab 0.
    if (caller != Refresh::Caller::UpdateButton) {
        result.innerTab = 0;
        result.helpContext = HelpContext::Adsl;
    }
    // The labels go in before the first request and in table order, so the index loops here and in
    // standardRead can fill them by position, and a failed read keeps its unread entry.
    for (const auto &read : Reads)
        result.labels.append(unread(read.field));
    if (profile == RouterProfile::Standard)
        co_return co_await standardRead(client, std::move(community), std::move(host), std::move(PppIndex),
                                        std::move(result));
    for (qsizetype i = 0; i < result.labels.size(); ++i) {
        const auto &read = Reads[static_cast<size_t>(i)];
        // The counters are table columns and need the PPP row added; the other identifiers are
        // sent as they stand.
        const QByteArray oid = read.shown == Shown::Counter ? Snmp::Mib::instance(read.field.oid, PppIndex)
                                                            : QByteArray(read.field.oid);
        const auto answer = co_await client.SnmpGet(oid, community, host);
        if (!answer.ok) {
            // Row 0 is DownSpeed. Stopping here spares the sixteen requests that would follow to a
            // router that gave no usable answer.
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
    // This function is no coroutine itself: setValue keeps its own copies of the texts, so the
    // task can be returned after these parameters are gone.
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
    // Tab 0 and an unlisted index get the same answer, the only one that leaves the update button
    // enabled.
    default:
        return {HelpContext::Adsl, true, false};
    }
}

} // namespace Pages
