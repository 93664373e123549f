/*
 * Turns the flat list of cells from an SNMP walk into the text lines of the table panes.
 * TableCells places each cell by column and row index and then sorts the rows; the record
 * functions build one from a walk and print its rows under fixed captions. The rows hold pointers
 * to the caller's cells, while the finished lines are independent text. A cell the agent left out
 * reads as empty, so a gap does not shift the values after it.
 */
#include "tablelayout.h"

#include <algorithm>
#include <array>

#include "snmp/codec/ber.h"
#include "snmp/codec/valuetext.h"
#include "snmp/mib.h"

namespace Pages::TableLayout {

namespace {

const QString Space = QStringLiteral(" ");

// The word numbered by `value` (1 .. words.size()).
template <std::size_t N>
std::optional<QString> decode(const QByteArray &value, const std::array<const char *, N> &words) {
    // The number is compared as text, so "1" gives the first word, while "01", " 1" and an empty
    // value give none.
    for (std::size_t i = 0; i < N; ++i) {
        if (value == QByteArray::number(static_cast<qulonglong>(i) + 1))
            return QString::fromLatin1(words[i]);
    }
    return std::nullopt;
}

// The arcs of a row index, for ordering rows as the agent orders them (RFC 2578, 7.7); an arc that
// is not a number sorts first.
std::vector<std::uint64_t> arcsOf(QByteArrayView index) {
    std::vector<std::uint64_t> arcs;
    while (!index.isEmpty()) {
        const auto dot = index.indexOf('.');
        const QByteArrayView arc = dot < 0 ? index : index.first(dot);
        bool ok = false;
        const auto number = arc.toULongLong(&ok);
        arcs.push_back(ok ? number : 0);
        // After a final dot the rest is empty and the loop ends, so "1." gives just {1}.
        index = dot < 0 ? QByteArrayView() : index.sliced(dot + 1);
    }
    return arcs;
}

// The whole decimal number at the start of `text` up to the first dot, and the rest after the dot.
std::optional<std::pair<int, QByteArrayView>> columnAndIndex(QByteArrayView text) {
    const auto dot = text.indexOf('.');
    // Refuses a missing dot, an empty column and an empty index. At most nine digits are let
    // through, so the column cannot exceed 999999999 and fits an int.
    if (dot <= 0 || dot > 9 || dot == text.size() - 1)
        return std::nullopt;
    int column = 0;
    for (const char c : text.first(dot)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        column = column * 10 + (c - '0');
    }
    return std::pair{column, text.sliced(dot + 1)};
}

} // namespace

TableCells::TableCells(const Snmp::SnmpCells &cells, QByteArrayView table, int columns)
    : m_columns(columns) {
    const QByteArray entry = table.toByteArray() + ".1.";
    for (const auto &cell : cells) {
        if (!cell.oid.startsWith(entry))
            continue;
        if (const auto placed = columnAndIndex(QByteArrayView(cell.oid).sliced(entry.size())))
            place(placed->first, placed->second, cell);
    }
    sort();
}

TableCells::TableCells(std::initializer_list<ColumnWalk> walks)
    : m_columns(int(walks.size())) {
    int column = 0;
    for (const auto &walk : walks) {
        // Counted for each walk, even one without cells, so an empty first walk does not move the
        // second out of column 2.
        ++column;
        const QByteArray prefix = walk.base.toByteArray() + '.';
        for (const auto &cell : walk.cells) {
            // The size test refuses a name that ends at the prefix and so has no row index.
            if (cell.oid.size() > prefix.size() && cell.oid.startsWith(prefix))
                place(column, QByteArrayView(cell.oid).sliced(prefix.size()), cell);
        }
    }
    sort();
}

void TableCells::place(int column, QByteArrayView index, const Snmp::SnmpCell &cell) {
    // Checked before the row is looked up, so a cell beyond the columns cannot create an empty
    // row.
    if (column < 1 || column > m_columns)
        return;
    const QByteArray key = index.toByteArray();
    auto at = m_byIndex.constFind(key);
    if (at == m_byIndex.constEnd()) {
        // The size before the push is the position the new row will take. The map holds positions
        // and not pointers, since a growing vector may move its rows.
        at = m_byIndex.insert(key, m_rows.size());
        m_rows.push_back(
            Row{key, arcsOf(index), std::vector<const Snmp::SnmpCell *>(std::size_t(m_columns))});
    }
    // A walk never gives one name twice; should an agent do so, the first cell stays.
    auto &slot = m_rows[*at].cells[std::size_t(column - 1)];
    // Only the address is stored, which is why the walked cells must outlive this object.
    if (!slot)
        slot = &cell;
}

// Arcs are compared from the left, and a shorter index comes before a longer one that begins with
// it: {10, 0} sorts before {10, 0, 1}.
void TableCells::sort() {
    // A walk meets the rows of each column in index order: only rows that a first column left out
    // come out of order, and the sort is stable for any others.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const Row &a, const Row &b) { return a.order < b.order; });
    // Sorting moves the rows, so the positions in the map no longer hold. `place` must therefore
    // not be called after this.
    m_byIndex.clear();
}

const Snmp::SnmpCell *TableCells::cell(qsizetype r, int c) const {
    // Rows count from 0 but columns from 1, as in the MIB. A position out of range gives the same
    // nullptr as a cell left out.
    if (r < 0 || r >= records() || c < 1 || c > m_columns)
        return nullptr;
    return m_rows[std::size_t(r)].cells[std::size_t(c - 1)];
}

QByteArray TableCells::value(qsizetype r, int c) const {
    const auto *found = cell(r, c);
    return found ? found->value : QByteArray();
}

QString TableCells::text(qsizetype r, int c) const {
    const auto *found = cell(r, c);
    if (!found)
        return {};
    const bool hardware = found->tag == Snmp::Ber::OctetString && Snmp::isHardwareAddress(found->oid);
    // A hardware address becomes plain hexadecimal digits without separators: the bytes 00 1A 2B
    // show as "001a2b".
    return unquoted(hardware ? found->value.toHex() : Snmp::tableCellText(found->value));
}

QByteArray TableCells::index(qsizetype r) const {
    return r >= 0 && r < records() ? m_rows[std::size_t(r)].index : QByteArray();
}

QString unquoted(QByteArrayView cell) {
    // Latin-1 gives one character for each byte, so no byte is dropped or merged as it could be in
    // UTF-8.
    QString text = QString::fromLatin1(cell);
    text.remove(QLatin1Char('"'));
    return text;
}

void appendText(QStringList &lines, const QString &text) {
    if (!text.contains(QLatin1String("\r\n"))) {
        lines.append(text);
        return;
    }
    // Empty parts are kept, so a text that ends in CR LF adds an empty last line.
    lines.append(text.split(QLatin1String("\r\n")));
}

QStringList addressRecords(const Snmp::SnmpCells &cells) {
    const TableCells t(cells, Snmp::Mib::ipAddrTable, 5);
    QStringList lines;
    // Five captions and the separator line make six per record. This is only capacity: a value
    // holding CR LF may add more lines.
    lines.reserve(t.records() * 6);
    for (qsizetype r = 0; r < t.records(); ++r) {
        appendText(lines, QStringLiteral("           IP: ") + t.text(r, 1));
        appendText(lines, QStringLiteral("    Interface: ") + t.text(r, 2));
        appendText(lines, QStringLiteral("  Subnet mask: ") + t.text(r, 3));
        appendText(lines, QStringLiteral("    Broadcast: ") + t.text(r, 4));
        appendText(lines, QStringLiteral(" ReasmMaxSize: ") + t.text(r, 5));
        lines.append(Space);
    }
    return lines;
}

QString routeTypeWord(const QByteArray &value) {
    // The position in the list is the number less one: "3" gives "direct". A word put in the
    // middle would renumber those after it.
    static constexpr std::array<const char *, 4> words{"other", "invalid", "direct", "indirect"};
    return decode(value, words).value_or(unquoted(value));
}

QString routeProtoWord(const QByteArray &value) {
    // Numbered in the same way: "8" gives "rip" and "13" gives "ospf".
    static constexpr std::array<const char *, 14> words{"other",     "local",     "netmgmt", "icmp",  "egp",
                                                        "ggp",       "hello",     "rip",     "is-is", "es-is",
                                                        "ciscoIgrp", "bbnSpfIgp", "ospf",    "bgp"};
    return decode(value, words).value_or(unquoted(value));
}

QStringList routeRecords(const Snmp::SnmpCells &cells) {
    const TableCells t(cells, Snmp::Mib::ipRouteTable, 13);
    QStringList lines;
    lines.reserve(t.records() * 11);
    for (qsizetype r = 0; r < t.records(); ++r) {
        appendText(lines, QStringLiteral(" Destination: ") + t.text(r, 1));
        appendText(lines, QStringLiteral("   Interface: ") + t.text(r, 2));
        appendText(lines, QStringLiteral("     NextHop: ") + t.text(r, 7));
        // One text with three captions, which `appendText` splits at the CR LF into three lines;
        // the record's eleven lines count them separately.
        appendText(lines, QStringLiteral("        Type: ") + routeTypeWord(t.value(r, 8)) +
                              QStringLiteral("\r\n") + QStringLiteral("       Proto: ") +
                              routeProtoWord(t.value(r, 9)) + QStringLiteral("\r\n") +
                              QStringLiteral("         Age: ") + t.text(r, 10));
        appendText(lines, QStringLiteral("        Mask: ") + t.text(r, 11));
        // The pane does not follow the column order: metrics 1 to 4 are columns 3 to 6, but metric
        // 5 is column 12.
        appendText(lines, QStringLiteral("     Metric1: ") + t.text(r, 3) +
                              QStringLiteral("      Metric2: ") + t.text(r, 4));
        appendText(lines, QStringLiteral("     Metric3: ") + t.text(r, 5) +
                              QStringLiteral("      Metric4: ") + t.text(r, 6));
        appendText(lines, QStringLiteral("     Metric5: ") + t.text(r, 12) +
                              QStringLiteral("         Info: ") + t.text(r, 13));
        lines.append(Space);
    }
    return lines;
}

QStringList mediaRecords(const Snmp::SnmpCells &cells) {
    static constexpr std::array<const char *, 4> types{"other", "invalid", "dynamic", "static"};
    const TableCells t(cells, Snmp::Mib::ipNetToMediaTable, 4);
    QStringList lines;
    lines.reserve(t.records() * 5);
    for (qsizetype r = 0; r < t.records(); ++r) {
        appendText(lines, QStringLiteral("        Interface: ") + t.text(r, 1));
        appendText(lines, QStringLiteral(" Physical address: ") + t.text(r, 2));
        appendText(lines, QStringLiteral("      Net address: ") + t.text(r, 3));
        // The word is looked up from the raw value, while an unknown one falls back to the pane
        // text, which shows control characters in hexadecimal.
        appendText(lines, QStringLiteral("             Type: ") +
                              decode(t.value(r, 4), types).value_or(t.text(r, 4)));
        lines.append(Space);
    }
    return lines;
}

std::optional<QString> tcpStateLine(const QByteArray &value) {
    // The captions and their differing indents are part of the words, so the chosen line is used
    // unchanged.
    static constexpr std::array<const char *, 12> states{
        "     State: closed",  "     State: listen", " State: synSent",  " State: synReceived",
        " State: established", " State: finwait1",   " State: finwait2", " State: closeWait",
        " State: lastAck",     " State: closing",    " State: timeWait", " State: deleteTCB"};
    return decode(value, states);
}

QStringList tcpConnectionRecords(const Snmp::SnmpCells &cells) {
    const TableCells t(cells, Snmp::Mib::tcpConnTable, 5);
    QStringList lines;
    lines.reserve(t.records() * 4);
    for (qsizetype r = 0; r < t.records(); ++r) {
        // With the state left out or unknown no line is added, and the record has three lines
        // instead of four.
        if (const auto state = tcpStateLine(t.value(r, 1)))
            lines.append(*state);
        appendText(lines,
                   QStringLiteral(" Local  IP: ") + t.text(r, 2) + QStringLiteral("  Port: ") + t.text(r, 3));
        appendText(lines,
                   QStringLiteral(" Remote IP: ") + t.text(r, 4) + QStringLiteral("  Port: ") + t.text(r, 5));
        lines.append(Space);
    }
    return lines;
}

QStringList udpListenerLines(const Snmp::SnmpCells &addresses, const Snmp::SnmpCells &ports) {
    // The walks are joined on the index behind each base: addresses become column 1 and ports
    // column 2. An index met in only one walk still gets its own row.
    const TableCells t{{addresses, Snmp::Mib::udpLocalAddress}, {ports, Snmp::Mib::udpLocalPort}};
    QStringList lines;
    // The two extra lines are the heading and the closing one, which are there even when both
    // walks are empty.
    lines.reserve(t.records() + 2);
    lines.append(QStringLiteral(" Address\tPort"));
    // A listener whose port (or address) the walks did not give shows that cell empty.
    for (qsizetype r = 0; r < t.records(); ++r)
        appendText(lines, Space + t.text(r, 1) + QLatin1Char('\t') + t.text(r, 2));
    lines.append(Space);
    return lines;
}

} // namespace Pages::TableLayout
