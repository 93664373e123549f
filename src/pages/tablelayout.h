#pragma once

#include <QString>
#include <QStringList>

#include "snmp/codec/tablerows.h"

/// The text layouts of the table panes, built from the row texts of a walk.
namespace Pages::TableLayout {

/// The cell texts of a table walk laid out as records: a list of C columns, column after column,
/// gives ceil(count / C) records; cell (r, c) is at r + (count div C) * (c - 1).
class TableCells {
public:
    TableCells(const Snmp::SnmpTableRows &cells, int columns);
    qsizetype records() const { return m_records; }
    /// The quoted cell text of record r (from 0) and column c (from 1).
    const QByteArray &quoted(qsizetype r, int c) const;
    /// The same cell with every double quote removed, as the window shows it.
    QString text(qsizetype r, int c) const;
    /// Whether the cells do not fill the columns evenly (the agent left some out).
    bool uneven() const;

private:
    const Snmp::SnmpTableRows &m_cells;
    int m_columns;
    qsizetype m_perColumn;
    qsizetype m_records;
};

/// The pane line that follows the records of a table whose cells did not fill its columns evenly.
QString unevenNote(qsizetype cells, int columns);

/// Records of ipAddrTable (5 columns), each ending with a one-space line.
QStringList addressRecords(const Snmp::SnmpTableRows &cells);
/// Records of ipRouteTable (13 columns).
QStringList routeRecords(const Snmp::SnmpTableRows &cells);
/// Records of ipNetToMediaTable (4 columns).
QStringList mediaRecords(const Snmp::SnmpTableRows &cells);
/// Records of tcpConnTable (5 columns): state line, local line, remote line, one-space line.
/// `walkOk` says whether the walk ended well; only then is an uneven table noted.
QStringList tcpConnectionRecords(const Snmp::SnmpTableRows &cells, bool walkOk = true);
/// The listener lines of udpTable from its address and port column walks: heading, one line each, " ".
QStringList udpListenerLines(const Snmp::SnmpTableRows &addresses, const Snmp::SnmpTableRows &ports);

/// The word for an ipRouteType cell ("direct"); any other value shows unquoted as it is.
QString routeTypeWord(const QByteArray &quotedCell);
/// The word for an ipRouteProto cell ("local").
QString routeProtoWord(const QByteArray &quotedCell);
/// The line for a tcpConnState cell ("     State: listen"), or nothing for an unknown state.
std::optional<QString> tcpStateLine(const QByteArray &quotedCell);

/// Appends a text to pane lines: a text holding CR LF becomes several lines.
void appendText(QStringList &lines, const QString &text);
/// A cell text with every double quote removed.
QString unquoted(QByteArrayView cell);

} // namespace Pages::TableLayout
