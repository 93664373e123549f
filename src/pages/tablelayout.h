#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "snmp/codec/tablerows.h"

/// The text layouts of the table panes, built from the cells of a walk.
namespace Pages::TableLayout {

/// The cells of a table placed by their column and row index, not by their position in the walk:
/// the cell of column c in the row of index i is the one named table.1.c.i (RFC 2578, 7.7). Rows come
/// in the order of their indexes; a column the agent left out of a row is an empty cell, and cells
/// outside the table or beyond its columns are passed over. The cells must outlive it.
class TableCells {
public:
    /// The walk of one column: its cells, and the column's identifier ("1.3.6.1.2.1.7.5.1.1").
    struct ColumnWalk {
        const Snmp::SnmpCells &cells;
        QByteArrayView base;
    };

    /// The cells of a walk of the table `table` ("1.3.6.1.2.1.4.21") with `columns` columns.
    TableCells(const Snmp::SnmpCells &cells, QByteArrayView table, int columns);
    /// Columns walked one by one: column c is walks[c - 1], and its cell named base.i goes to the row
    /// of index i.
    explicit TableCells(std::initializer_list<ColumnWalk> walks);

    qsizetype records() const { return qsizetype(m_rows.size()); }
    /// The cell of record r (from 0) and column c (from 1); nullptr where the agent left it out.
    const Snmp::SnmpCell *cell(qsizetype r, int c) const;
    /// The value of that cell as the agent gave it; empty where it is left out.
    QByteArray value(qsizetype r, int c) const;
    /// The cell as the pane shows it: a hardware address, or a value with a control character, in
    /// hexadecimal, and every double quote removed; empty where it is left out.
    QString text(qsizetype r, int c) const;
    /// The row index of record r ("192.168.0.0").
    QByteArray index(qsizetype r) const;

private:
    struct Row {
        QByteArray index;
        std::vector<std::uint64_t> order; // the index's arcs, for sorting
        std::vector<const Snmp::SnmpCell *> cells;
    };
    void place(int column, QByteArrayView index, const Snmp::SnmpCell &cell);
    void sort();

    int m_columns;
    std::vector<Row> m_rows;
    QHash<QByteArray, std::size_t> m_byIndex;
};

/// Records of ipAddrTable (5 columns), each ending with a one-space line.
QStringList addressRecords(const Snmp::SnmpCells &cells);
/// Records of ipRouteTable (13 columns).
QStringList routeRecords(const Snmp::SnmpCells &cells);
/// Records of ipNetToMediaTable (4 columns).
QStringList mediaRecords(const Snmp::SnmpCells &cells);
/// Records of tcpConnTable (5 columns): state line, local line, remote line, one-space line.
QStringList tcpConnectionRecords(const Snmp::SnmpCells &cells);
/// The listener lines of udpTable from the walks of its address and port columns, matched by their
/// row index: heading, one line each, " ".
QStringList udpListenerLines(const Snmp::SnmpCells &addresses, const Snmp::SnmpCells &ports);

/// The word for an ipRouteType value ("direct"); any other value shows as it is.
QString routeTypeWord(const QByteArray &value);
/// The word for an ipRouteProto value ("local").
QString routeProtoWord(const QByteArray &value);
/// The line for a tcpConnState value ("     State: listen"), or nothing for an unknown state.
std::optional<QString> tcpStateLine(const QByteArray &value);

/// Appends a text to pane lines: a text holding CR LF becomes several lines.
void appendText(QStringList &lines, const QString &text);
/// A cell text with every double quote removed.
QString unquoted(QByteArrayView cell);

} // namespace Pages::TableLayout
