/*
 * Fills three interface boxes with nine values each, one SNMP get at a time. update() first lists
 * the titles and a label without text for each group and column, then awaits the reads column by
 * column and writes each answer into its label. Shows decides how an answer becomes text, and the
 * positions used rely on the order of Groups and Columns.
 */
#include "interfacespage.h"

#include "snmp/client.h"

namespace Pages::InterfacesPage {

namespace {

enum class Show { Status, Elapsed, Text, Bytes };

/// How each of the Columns is shown, in the same order.
constexpr Show Shows[] = {Show::Status, Show::Elapsed, Show::Text, Show::Bytes, Show::Bytes,
                          Show::Text,   Show::Text,    Show::Text, Show::Text};
// Shows is indexed by column number, so a column added without its entry stops the build here.
// Only the count is checked; the order must be kept by hand.
static_assert(std::size(Shows) == std::size(Columns));

struct OperStatus {
    const char *text;
    LabelColour colour;
};

// ifOperStatus (RFC 2863): 1 to 3 as the page has always shown them, 4 to 7 by their names. Any
// other value leaves the label as it is.
std::optional<OperStatus> operStatus(const QByteArray &value) {
    static constexpr OperStatus statuses[] = {
        {"UP", LabelColour::Green},           {"DOWN", LabelColour::Red},
        {"TESTING", LabelColour::Yellow},     {"unknown", LabelColour::Yellow},
        {"dormant", LabelColour::Yellow},     {"notPresent", LabelColour::Red},
        {"lowerLayerDown", LabelColour::Red},
    };
    // The value is compared as text with the position plus one: "2" matches at i = 1 and gives
    // DOWN, while "0", "8" or an empty value match nothing.
    for (std::size_t i = 0; i < std::size(statuses); ++i) {
        if (value == QByteArray::number(static_cast<qulonglong>(i) + 1))
            return statuses[i];
    }
    return std::nullopt;
}

/// A group box's title once its interface row is known: " Ethernet LAN interface [12] ".
QString title(const Group &group, const QByteArray &ifIndex) {
    return QString::fromLatin1(group.box.initial) + QLatin1Char('[') + shown(ifIndex) + QStringLiteral("] ");
}

} // namespace

QString labelName(const Group &group, const Field &column) {
    return QString::fromLatin1(group.prefix) + QString::fromLatin1(column.name) + QStringLiteral("_Label");
}

// The groups share the column fields: LANMtu_Label and WANMtu_Label both give the field named
// "Mtu", so the field's name is not the label's.
const Field *fieldNamed(QStringView name) {
    for (const auto &group : Groups) {
        if (name == QLatin1StringView(group.box.name))
            return &group.box;
        for (const auto &column : Columns) {
            if (name == labelName(group, column))
                return &column;
        }
    }
    return nullptr;
}

QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host,
                               RouterInterfaces interfaces, Units::IspUnits units,
                               ElapsedSinceFn elapsedSince, QLocale locale) {
    PageResult result;
    result.helpContext = HelpContext::Interfaces;
    // Both arrays follow the order of Groups, so one group number picks the box, the row to read
    // and the number in the title.
    const QByteArray indexes[] = {interfaces.LanIndex, interfaces.PppIndex, interfaces.WanIndex};
    const QByteArray ifIndexes[] = {interfaces.LanIfIndex, interfaces.PppIfIndex, interfaces.WanIfIndex};

    for (int group = 0; group < 3; ++group) {
        result.labels.append(
            Label{QString::fromLatin1(Groups[group].box.name), title(Groups[group], ifIndexes[group]), {}});
    }
    // Value labels grouped as the page shows them: LAN's nine, then PPP's, then WAN's.
    const qsizetype first = result.labels.size();
    for (const auto &group : Groups) {
        for (const auto &column : Columns)
            result.labels.append(Label{labelName(group, column), {}, {}});
    }
    // Labels lie group by group but are read column by column. With three titles ahead and nine
    // columns, PPP's MTU is at 3 + 1 * 9 + 2 = 14.
    const auto labelAt = [&](int group, int column) -> Label & {
        return result.labels[first + group * qsizetype(std::size(Columns)) + column];
    };

    for (int column = 0; column < int(std::size(Columns)); ++column) {
        for (int group = 0; group < 3; ++group) {
            const auto read = co_await client.SnmpGet(
                Snmp::Mib::instance(Columns[column].oid, indexes[group]), community, host);
            if (!read.ok) {
                // Only a failed LAN status read ends the update. A later failure leaves that one
                // label without text, and the final status is still the ready text.
                if (column == 0 && group == 0) {
                    result.decisiveReadFailed = true;
                    result.status = routerErrorText();
                    result.beep = true;
                    co_return result;
                }
                continue;
            }
            // This reference is held across the await below; it stays valid because no label is
            // appended once the reads start.
            Label &label = labelAt(group, column);
            switch (Shows[column]) {
            case Show::Status:
                if (const auto status = operStatus(read.value)) {
                    label.text = QString::fromLatin1(status->text);
                    label.colour = status->colour;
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
                // An empty text still clears the label, unlike a label without text, which stays
                // as it is.
                label.text =
                    bytes ? Units::FormatGbMb(QString::number(*bytes), units, locale).value_or(QString())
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
