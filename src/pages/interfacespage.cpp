#include "interfacespage.h"

#include "snmp/client.h"

namespace Pages::InterfacesPage {

namespace {

enum class Show { Status, Elapsed, Text, Bytes };

struct Column {
    const char *column;
    const char *field; ///< label name between the group prefix and "_Label"
    const char *caption;
    Show show;
};

// In reading order: status first (the LAN status is the decisive read), then column by column.
const Column Columns[] = {
    {"8", "Status", "Status: ", Show::Status},       {"9", "Last", "Last change:", Show::Elapsed},
    {"4", "Mtu", "MTU size: ", Show::Text},          {"10", "BytesIn", "IN:", Show::Bytes},
    {"16", "BytesOut", "OUT:", Show::Bytes},         {"14", "InErrs", "InErrors:", Show::Text},
    {"20", "OutErrs", "OutErrors:", Show::Text},     {"15", "InU", "InUnknownProtos: ", Show::Text},
    {"21", "OutQLen", "OutQLen:", Show::Text},
};

const char *const Groups[] = {"LAN", "PPP", "WAN"};

} // namespace

QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host,
                               RouterInterfaces interfaces, Units::IspUnits units, ElapsedSinceFn elapsedSince,
                               QLocale locale)
{
    PageResult result;
    result.helpContext = HelpContext;
    const QByteArray indexes[] = {interfaces.LanIndex, interfaces.PppIndex, interfaces.WanIndex};

    result.labels.append(Label{QStringLiteral("EthLAN_GBox"), {}, QStringLiteral(" Ethernet LAN interface "),
                               QStringLiteral(" Ethernet LAN interface [") + shown(interfaces.LanIfIndex)
                                   + QStringLiteral("] "),
                               {}});
    result.labels.append(Label{QStringLiteral("PPPLink_GBox"), {}, QStringLiteral(" PPP channel interface "),
                               QStringLiteral(" PPP channel interface [") + shown(interfaces.PppIfIndex)
                                   + QStringLiteral("] "),
                               {}});
    result.labels.append(Label{QStringLiteral("EthWAN_GBox"), {}, QStringLiteral(" Ethernet WAN interface "),
                               QStringLiteral(" Ethernet WAN interface [") + shown(interfaces.WanIfIndex)
                                   + QStringLiteral("] "),
                               {}});
    // Value labels grouped as the page shows them: LAN's nine, then PPP's, then WAN's.
    const qsizetype first = result.labels.size();
    for (const char *group : Groups) {
        for (const auto &c : Columns) {
            result.labels.append(Label{QString::fromLatin1(group) + QString::fromLatin1(c.field)
                                           + QStringLiteral("_Label"),
                                       QString::fromLatin1(c.caption), QStringLiteral("----"), {}, {}});
        }
    }
    const auto labelAt = [&](int group, int column) -> Label & {
        return result.labels[first + group * qsizetype(std::size(Columns)) + column];
    };

    for (int column = 0; column < int(std::size(Columns)); ++column) {
        const auto &c = Columns[column];
        for (int group = 0; group < 3; ++group) {
            const QByteArray oid =
                QByteArrayLiteral("1.3.6.1.2.1.2.2.1.") + c.column + '.' + indexes[group];
            const auto read = co_await client.SnmpGet(oid, community, host);
            if (!read.ok) {
                if (column == 0 && group == 0) {
                    result.decisiveReadFailed = true;
                    result.status = routerErrorText();
                    result.beep = true;
                    co_return result;
                }
                continue;
            }
            Label &label = labelAt(group, column);
            switch (c.show) {
            case Show::Status:
                if (read.value == "1") {
                    label.text = QStringLiteral("UP");
                    label.colour = LabelColour::Green;
                } else if (read.value == "2") {
                    label.text = QStringLiteral("DOWN");
                    label.colour = LabelColour::Red;
                } else if (read.value == "3") {
                    label.text = QStringLiteral("TESTING");
                    label.colour = LabelColour::Yellow;
                }
                break;
            case Show::Elapsed:
                label.text = co_await elapsedSince(client, community, host, read.value);
                break;
            case Show::Text:
                label.text = shown(read.value);
                break;
            case Show::Bytes: {
                // A value that is not a counter (the error answer for a row not found) shows empty.
                const auto bytes = Snmp::CounterValue(read.value);
                label.text = bytes ? Units::FormatGbMb(QString::number(*bytes), units, locale).value_or(QString())
                                   : QString();
                break;
            }
            }
        }
    }
    result.status = readyText();
    co_return result;
}

} // namespace Pages::InterfacesPage
