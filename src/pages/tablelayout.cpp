#include "tablelayout.h"

#include <array>

namespace Pages::TableLayout {

namespace {

const QString Space = QStringLiteral(" ");

// Finds "\"n\"" for n = 1 .. words.size() and gives the matching word.
template <std::size_t N>
std::optional<QString> decode(const QByteArray &quotedCell, const std::array<const char *, N> &words) {
    if (quotedCell.size() < 3 || !quotedCell.startsWith('"') || !quotedCell.endsWith('"'))
        return std::nullopt;
    const QByteArrayView digits = QByteArrayView(quotedCell).sliced(1, quotedCell.size() - 2);
    for (std::size_t i = 0; i < N; ++i) {
        if (digits == QByteArray::number(static_cast<qulonglong>(i) + 1))
            return QString::fromLatin1(words[i]);
    }
    return std::nullopt;
}

} // namespace

TableCells::TableCells(const Snmp::SnmpTableRows &cells, int columns)
    : m_cells(cells)
    , m_columns(columns)
    , m_perColumn(cells.size() / columns)
    , m_records(cells.isEmpty() ? 0 : (cells.size() - 1) / columns + 1) {}

const QByteArray &TableCells::quoted(qsizetype r, int c) const {
    return m_cells.at(r + m_perColumn * (c - 1));
}

QString TableCells::text(qsizetype r, int c) const {
    return unquoted(quoted(r, c));
}

bool TableCells::uneven() const {
    return m_cells.size() % m_columns != 0;
}

QString unevenNote(qsizetype cells, int columns) {
    return QStringLiteral(" Note: the router left out cells of this table (%1 cells for %2 columns);"
                          " the columns above may not line up.")
        .arg(cells)
        .arg(columns);
}

QString unquoted(QByteArrayView cell) {
    QString text = QString::fromLatin1(cell);
    text.remove(QLatin1Char('"'));
    return text;
}

void appendText(QStringList &lines, const QString &text) {
    if (!text.contains(QLatin1String("\r\n"))) {
        lines.append(text);
        return;
    }
    lines.append(text.split(QLatin1String("\r\n")));
}

QStringList addressRecords(const Snmp::SnmpTableRows &cells) {
    const TableCells t(cells, 5);
    QStringList lines;
    lines.reserve(t.records() * 6 + 1);
    for (qsizetype r = 0; r < t.records(); ++r) {
        appendText(lines, QStringLiteral("           IP: ") + t.text(r, 1));
        appendText(lines, QStringLiteral("    Interface: ") + t.text(r, 2));
        appendText(lines, QStringLiteral("  Subnet mask: ") + t.text(r, 3));
        appendText(lines, QStringLiteral("    Broadcast: ") + t.text(r, 4));
        appendText(lines, QStringLiteral(" ReasmMaxSize: ") + t.text(r, 5));
        lines.append(Space);
    }
    if (t.uneven())
        lines.append(unevenNote(cells.size(), 5));
    return lines;
}

QString routeTypeWord(const QByteArray &quotedCell) {
    static constexpr std::array<const char *, 4> words{"other", "invalid", "direct", "indirect"};
    return decode(quotedCell, words).value_or(unquoted(quotedCell));
}

QString routeProtoWord(const QByteArray &quotedCell) {
    static constexpr std::array<const char *, 14> words{"other",     "local",     "netmgmt", "icmp",  "egp",
                                                        "ggp",       "hello",     "rip",     "is-is", "es-is",
                                                        "ciscoIgrp", "bbnSpfIgp", "ospf",    "bgp"};
    return decode(quotedCell, words).value_or(unquoted(quotedCell));
}

QStringList routeRecords(const Snmp::SnmpTableRows &cells) {
    const TableCells t(cells, 13);
    QStringList lines;
    lines.reserve(t.records() * 11 + 1);
    for (qsizetype r = 0; r < t.records(); ++r) {
        appendText(lines, QStringLiteral(" Destination: ") + t.text(r, 1));
        appendText(lines, QStringLiteral("   Interface: ") + t.text(r, 2));
        appendText(lines, QStringLiteral("     NextHop: ") + t.text(r, 7));
        appendText(lines, QStringLiteral("        Type: ") + routeTypeWord(t.quoted(r, 8)) +
                              QStringLiteral("\r\n") + QStringLiteral("       Proto: ") +
                              routeProtoWord(t.quoted(r, 9)) + QStringLiteral("\r\n") +
                              QStringLiteral("         Age: ") + t.text(r, 10));
        appendText(lines, QStringLiteral("        Mask: ") + t.text(r, 11));
        appendText(lines, QStringLiteral("     Metric1: ") + t.text(r, 3) +
                              QStringLiteral("      Metric2: ") + t.text(r, 4));
        appendText(lines, QStringLiteral("     Metric3: ") + t.text(r, 5) +
                              QStringLiteral("      Metric4: ") + t.text(r, 6));
        appendText(lines, QStringLiteral("     Metric5: ") + t.text(r, 12) +
                              QStringLiteral("         Info: ") + t.text(r, 13));
        lines.append(Space);
    }
    if (t.uneven())
        lines.append(unevenNote(cells.size(), 13));
    return lines;
}

QStringList mediaRecords(const Snmp::SnmpTableRows &cells) {
    static constexpr std::array<const char *, 4> types{"other", "invalid", "dynamic", "static"};
    const TableCells t(cells, 4);
    QStringList lines;
    lines.reserve(t.records() * 5 + 1);
    for (qsizetype r = 0; r < t.records(); ++r) {
        appendText(lines, QStringLiteral("        Interface: ") + t.text(r, 1));
        appendText(lines, QStringLiteral(" Physical address: ") + t.text(r, 2));
        appendText(lines, QStringLiteral("      Net address: ") + t.text(r, 3));
        appendText(lines, QStringLiteral("             Type: ") +
                              decode(t.quoted(r, 4), types).value_or(t.text(r, 4)));
        lines.append(Space);
    }
    if (t.uneven())
        lines.append(unevenNote(cells.size(), 4));
    return lines;
}

std::optional<QString> tcpStateLine(const QByteArray &quotedCell) {
    static constexpr std::array<const char *, 12> states{
        "     State: closed",  "     State: listen", " State: synSent",  " State: synReceived",
        " State: established", " State: finwait1",   " State: finwait2", " State: closeWait",
        " State: lastAck",     " State: closing",    " State: timeWait", " State: deleteTCB"};
    return decode(quotedCell, states);
}

QStringList tcpConnectionRecords(const Snmp::SnmpTableRows &cells, bool walkOk) {
    const TableCells t(cells, 5);
    QStringList lines;
    lines.reserve(t.records() * 4 + 1);
    for (qsizetype r = 0; r < t.records(); ++r) {
        if (const auto state = tcpStateLine(t.quoted(r, 1)))
            lines.append(*state);
        appendText(lines,
                   QStringLiteral(" Local  IP: ") + t.text(r, 2) + QStringLiteral("  Port: ") + t.text(r, 3));
        appendText(lines,
                   QStringLiteral(" Remote IP: ") + t.text(r, 4) + QStringLiteral("  Port: ") + t.text(r, 5));
        lines.append(Space);
    }
    if (walkOk && t.uneven())
        lines.append(unevenNote(cells.size(), 5));
    return lines;
}

QStringList udpListenerLines(const Snmp::SnmpTableRows &addresses, const Snmp::SnmpTableRows &ports) {
    QStringList lines;
    lines.reserve(addresses.size() + 2);
    lines.append(QStringLiteral(" Address\tPort"));
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        // A port walk that ended early leaves its listeners without a port.
        const QString port = i < ports.size() ? unquoted(ports.at(i)) : QString();
        appendText(lines, Space + unquoted(addresses.at(i)) + QLatin1Char('\t') + port);
    }
    lines.append(Space);
    return lines;
}

} // namespace Pages::TableLayout
