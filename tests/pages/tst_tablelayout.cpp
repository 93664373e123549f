/*
 * Checks the functions that turn walked SNMP table cells into the text lines of a page. The
 * helpers walkOf and columnOf build cells in the order of a walk, a layout function turns them
 * into a QStringList, and the tests compare that list string by string, so padding, trailing
 * blanks and separator lines all count. Where a slot has a partner ending in _data, Qt Test runs
 * it once per row of that partner, and QFETCH must use the column names declared there. The tests
 * keep no state between them, so their order does not matter.
 */
#include <QTest>

#include "pages/debugpage.h"
#include "pages/tablelayout.h"
#include "snmp/codec/ber.h"
#include "snmp/mib.h"

using namespace Pages::TableLayout;
using Snmp::SnmpCells;
using Snmp::SnmpTableRows;

namespace {
using Row = std::pair<QByteArray, QList<QByteArray>>; // a row index and its values, column by column

// A value the agent left out of its row.
const QByteArray Omitted;

// The cells a walk of `table` gives for rows given one by one, column after column as a walk goes;
// an Omitted value (a null text) is a cell the agent left out. Values are strings unless `tags`
// names a column's type.
SnmpCells walkOf(const QByteArray &table, const QList<Row> &rows, const QHash<int, std::uint8_t> &tags = {}) {
    // The outer loop runs over columns and the inner one over rows, which gives the order of a
    // walk. The first row sets the number of columns: a later row must be at least as long,
    // because at() may not go past the end, and whatever it holds beyond that length is ignored.
    SnmpCells cells;
    const qsizetype columns = rows.isEmpty() ? 0 : rows.first().second.size();
    for (qsizetype c = 1; c <= columns; ++c) {
        for (const auto &[index, values] : rows) {
            // The test is for null, not for empty: a value given as "" still becomes a cell with
            // empty content, while Omitted leaves no cell at all.
            if (values.at(c - 1).isNull())
                continue;
            cells.append(Snmp::SnmpCell{table + ".1." + QByteArray::number(c) + '.' + index,
                                        tags.value(int(c), Snmp::Ber::OctetString), values.at(c - 1), 0});
        }
    }
    return cells;
}

// The cells of one column's walk: the column's identifier followed by each index.
SnmpCells columnOf(const QByteArray &column, const QList<std::pair<QByteArray, QByteArray>> &cells) {
    // The column's identifier already holds the entry and column arcs, so just the index is added.
    // Two calls may list different indexes, which is how the UDP tests get walks that do not
    // match.
    SnmpCells out;
    for (const auto &[index, value] : cells)
        out.append(Snmp::SnmpCell{column + '.' + index, Snmp::Ber::OctetString, value, 0});
    return out;
}

// Row indexes 1, 2, ... for rows given as values alone.
QList<Row> numbered(const QList<QList<QByteArray>> &rows) {
    // Indexes count from 1, so the row at position 0 gets index "1".
    QList<Row> out;
    for (qsizetype i = 0; i < rows.size(); ++i)
        out.append({QByteArray::number(i + 1), rows.at(i)});
    return out;
}
} // namespace

// Q_OBJECT in a .cpp file needs the moc include at the end. Qt Test finds the private slots by
// name and treats those ending in _data as sources of rows, not as tests.
class TestTableLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addressRecord();
    void routeRecords();
    void routeWords_data();
    void routeWords();
    void mediaRecord_data();
    void mediaRecord();
    void emptyTablesGiveNoRecord();
    void omittedColumnsAreEmptyCells_data();
    void omittedColumnsAreEmptyCells();
    void rowsFollowTheirIndexes();
    void hardwareAddressShowsInHex();
    void tcpRecords_data();
    void tcpRecords();
    void tcpFailedFirstRequest();
    void udpLines_data();
    void udpLines();
    void debugDump();
};

void TestTableLayout::addressRecord() {
    // Values stand in column order: address, interface, mask, broadcast, reassembly size. Two rows
    // are enough to show that one record's cells do not slip into the next, although the walk
    // delivers both addresses before the first interface number.
    const auto lines = addressRecords(walkOf(
        Snmp::Mib::ipAddrTable, {{"10.0.0.2", {"10.0.0.2", "2", "255.0.0.0", "0", "0"}},
                                 {"192.168.0.1", {"192.168.0.1", "1", "255.255.255.0", "1", "1500"}}}));
    // A record is five lines and a closing line that holds one space. An empty string there would
    // fail the comparison.
    QCOMPARE(lines, QStringList({
                        QStringLiteral("           IP: 10.0.0.2"),
                        QStringLiteral("    Interface: 2"),
                        QStringLiteral("  Subnet mask: 255.0.0.0"),
                        QStringLiteral("    Broadcast: 0"),
                        QStringLiteral(" ReasmMaxSize: 0"),
                        QStringLiteral(" "),
                        QStringLiteral("           IP: 192.168.0.1"),
                        QStringLiteral("    Interface: 1"),
                        QStringLiteral("  Subnet mask: 255.255.255.0"),
                        QStringLiteral("    Broadcast: 1"),
                        QStringLiteral(" ReasmMaxSize: 1500"),
                        QStringLiteral(" "),
                    }));
}

void TestTableLayout::routeRecords() {
    // The qualified name is needed: inside the class, plain routeRecords would find the test slot
    // of that name and not the layout function.
    const auto lines = Pages::TableLayout::routeRecords(walkOf(
        Snmp::Mib::ipRouteTable,
        {
            {"0.0.0.0",
             {"0.0.0.0", "2", "1", "-1", "-1", "-1", "10.1.1.1", "4", "3", "120", "0.0.0.0", "-1", "0.0"}},
            {"192.168.0.0",
             {"192.168.0.0", "1", "0", "-1", "-1", "-1", "0.0.0.0", "3", "2", "0", "255.255.255.0", "-1",
              "0.0"}},
        }));
    // Each route takes eleven lines, the closing blank included, so two give 22 and the second
    // starts at position 11. The lines do not follow the columns: NextHop comes from column 7 but
    // is shown third, and Metric1 from column 3 is shown eighth.
    QCOMPARE(lines.size(), 22);
    QCOMPARE(lines.mid(11), QStringList({
                                QStringLiteral(" Destination: 192.168.0.0"),
                                QStringLiteral("   Interface: 1"),
                                QStringLiteral("     NextHop: 0.0.0.0"),
                                QStringLiteral("        Type: direct"),
                                QStringLiteral("       Proto: local"),
                                QStringLiteral("         Age: 0"),
                                QStringLiteral("        Mask: 255.255.255.0"),
                                QStringLiteral("     Metric1: 0      Metric2: -1"),
                                QStringLiteral("     Metric3: -1      Metric4: -1"),
                                QStringLiteral("     Metric5: -1         Info: 0.0"),
                                QStringLiteral(" "),
                            }));
    // These lie in the first record, positions 0 to 10. Its type code 4 and protocol code 3 become
    // words, where the second record has 3 and 2.
    QCOMPARE(lines.at(3), QStringLiteral("        Type: indirect"));
    QCOMPARE(lines.at(4), QStringLiteral("       Proto: netmgmt"));
    QCOMPARE(lines.at(2), QStringLiteral("     NextHop: 10.1.1.1"));
}

// Every code goes through both word functions, since type and protocol give the same number
// different meanings: 2 is invalid as a type and local as a protocol.
void TestTableLayout::routeWords_data() {
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("proto");
    QTest::newRow("1") << QByteArray("1") << QStringLiteral("other") << QStringLiteral("other");
    QTest::newRow("2") << QByteArray("2") << QStringLiteral("invalid") << QStringLiteral("local");
    QTest::newRow("4") << QByteArray("4") << QStringLiteral("indirect") << QStringLiteral("icmp");
    // Type words end at 4 while protocol words go on to 14, so from here on the type column
    // expects the number itself.
    QTest::newRow("8") << QByteArray("8") << QStringLiteral("8") << QStringLiteral("rip");
    QTest::newRow("9") << QByteArray("9") << QStringLiteral("9") << QStringLiteral("is-is");
    QTest::newRow("11") << QByteArray("11") << QStringLiteral("11") << QStringLiteral("ciscoIgrp");
    QTest::newRow("14") << QByteArray("14") << QStringLiteral("14") << QStringLiteral("bgp");
    // Codes outside MIB-II show as the router gives them.
    QTest::newRow("0") << QByteArray("0") << QStringLiteral("0") << QStringLiteral("0");
    QTest::newRow("15") << QByteArray("15") << QStringLiteral("15") << QStringLiteral("15");
    // The cell is matched as text. Read as a number, "03" would turn into direct and netmgmt; here
    // it has to come back unchanged.
    QTest::newRow("leading zero") << QByteArray("03") << QStringLiteral("03") << QStringLiteral("03");
    // A null cell gives an empty text. QString compares null and empty as equal, so either result
    // passes.
    QTest::newRow("left out") << QByteArray() << QString() << QString();
}

void TestTableLayout::routeWords() {
    // QFETCH declares a local variable of this name and fills it from the current row. Its type
    // must be the one given to addColumn.
    QFETCH(QByteArray, cell);
    QFETCH(QString, type);
    QFETCH(QString, proto);
    QCOMPARE(routeTypeWord(cell), type);
    QCOMPARE(routeProtoWord(cell), proto);
}

void TestTableLayout::mediaRecord_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("line");
    QTest::newRow("other") << QByteArray("1") << QStringLiteral("             Type: other");
    QTest::newRow("invalid") << QByteArray("2") << QStringLiteral("             Type: invalid");
    QTest::newRow("dynamic") << QByteArray("3") << QStringLiteral("             Type: dynamic");
    QTest::newRow("static") << QByteArray("4") << QStringLiteral("             Type: static");
    // No word belongs to 7, so the digits themselves appear after the label, as they do for route
    // codes.
    QTest::newRow("unknown code") << QByteArray("7") << QStringLiteral("             Type: 7");
}

void TestTableLayout::mediaRecord() {
    QFETCH(QByteArray, type);
    QFETCH(QString, line);
    // The index of this table is the interface number followed by the IP address, hence
    // 1.192.168.0.5. fromHex makes six raw octets out of the twelve digits, and the expected line
    // shows them again as twelve digits without separators.
    const auto lines = mediaRecords(
        walkOf(Snmp::Mib::ipNetToMediaTable,
               {{"1.192.168.0.5", {"1", QByteArray::fromHex("0050ba1c2d3e"), "192.168.0.5", type}}}));
    QCOMPARE(lines, QStringList({
                        QStringLiteral("        Interface: 1"),
                        QStringLiteral(" Physical address: 0050ba1c2d3e"),
                        QStringLiteral("      Net address: 192.168.0.5"),
                        line,
                        QStringLiteral(" "),
                    }));
}

void TestTableLayout::emptyTablesGiveNoRecord() {
    // With no cells there is no heading and no closing blank either. The UDP list differs, as it
    // keeps both when empty.
    QCOMPARE(addressRecords({}), QStringList());
    QCOMPARE(Pages::TableLayout::routeRecords({}), QStringList());
    QCOMPARE(mediaRecords({}), QStringList());
    QCOMPARE(tcpConnectionRecords({}), QStringList());
    // Cells of another table, or beyond the table's columns, have no place in it.
    const auto stranger = walkOf(Snmp::Mib::ipRouteTable, numbered({{"a", "b", "c", "d", "e", "f"}}));
    // The names of these cells start with ipRouteTable, so none may be counted as an address row,
    // although the index 1 and the column numbers 1 to 5 would fit.
    QCOMPARE(addressRecords(stranger), QStringList());
    // The one cell left is in column 5 of a table laid out with four columns. It must not bring a
    // row into being, or a record of empty values would appear.
    QCOMPARE(mediaRecords(
                 walkOf(Snmp::Mib::ipNetToMediaTable, numbered({{Omitted, Omitted, Omitted, Omitted, "x"}}))),
             QStringList());
}

void TestTableLayout::omittedColumnsAreEmptyCells_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<SnmpCells>("cells");
    QTest::addColumn<QStringList>("lines");
    // net-snmp leaves ipRouteMetric2..5 and ipRouteAge out: every other cell stays in its column.
    const QList<QByteArray> route{"0.0.0.0", "4", "1",     Omitted,   Omitted, Omitted, "192.0.2.1",
                                  "4",       "2", Omitted, "0.0.0.0", Omitted, "0.0"};
    // The null values sit at positions 4, 5, 6, 10 and 12: metrics 2 to 4, age and metric 5. If
    // cells were taken by count and not by column number, the next hop at position 7 would slide
    // into a metric. Labels stay with nothing after them, so their trailing spaces belong to the
    // expected text.
    QTest::newRow("route without metrics 2 to 5 and age")
        << QByteArray(Snmp::Mib::ipRouteTable) << walkOf(Snmp::Mib::ipRouteTable, {{"0.0.0.0", route}})
        << QStringList{QStringLiteral(" Destination: 0.0.0.0"),
                       QStringLiteral("   Interface: 4"),
                       QStringLiteral("     NextHop: 192.0.2.1"),
                       QStringLiteral("        Type: indirect"),
                       QStringLiteral("       Proto: local"),
                       QStringLiteral("         Age: "),
                       QStringLiteral("        Mask: 0.0.0.0"),
                       QStringLiteral("     Metric1: 1      Metric2: "),
                       QStringLiteral("     Metric3:       Metric4: "),
                       QStringLiteral("     Metric5:          Info: 0.0"),
                       QStringLiteral(" ")};
    // ipAdEntReasmMaxSize left out of both rows.
    QTest::newRow("addresses without ReasmMaxSize")
        << QByteArray(Snmp::Mib::ipAddrTable)
        << walkOf(Snmp::Mib::ipAddrTable, {{"127.0.0.1", {"127.0.0.1", "1", "255.0.0.0", "0", Omitted}},
                                           {"192.0.2.2", {"192.0.2.2", "4", "255.255.255.0", "1", Omitted}}})
        << QStringList{QStringLiteral("           IP: 127.0.0.1"),
                       QStringLiteral("    Interface: 1"),
                       QStringLiteral("  Subnet mask: 255.0.0.0"),
                       QStringLiteral("    Broadcast: 0"),
                       QStringLiteral(" ReasmMaxSize: "),
                       QStringLiteral(" "),
                       QStringLiteral("           IP: 192.0.2.2"),
                       QStringLiteral("    Interface: 4"),
                       QStringLiteral("  Subnet mask: 255.255.255.0"),
                       QStringLiteral("    Broadcast: 1"),
                       QStringLiteral(" ReasmMaxSize: "),
                       QStringLiteral(" ")};
    // One row lost a cell in the middle: its neighbours keep theirs, and no note is added.
    QTest::newRow("one neighbour without its address")
        << QByteArray(Snmp::Mib::ipNetToMediaTable)
        << walkOf(Snmp::Mib::ipNetToMediaTable, {{"4.192.168.0.10", {"4", "aa", "192.168.0.10", "3"}},
                                                 {"4.192.168.0.11", {"4", "bb", Omitted, "4"}}})
        << QStringList{QStringLiteral("        Interface: 4"),
                       QStringLiteral(" Physical address: 6161"),
                       QStringLiteral("      Net address: 192.168.0.10"),
                       QStringLiteral("             Type: dynamic"),
                       QStringLiteral(" "),
                       QStringLiteral("        Interface: 4"),
                       QStringLiteral(" Physical address: 6262"),
                       QStringLiteral("      Net address: "),
                       QStringLiteral("             Type: static"),
                       QStringLiteral(" ")};
    // A missing state drops its whole line, where other missing values leave a label with nothing
    // behind it. The remaining four cells still make up the record.
    QTest::newRow("connection without its state")
        << QByteArray(Snmp::Mib::tcpConnTable)
        << walkOf(Snmp::Mib::tcpConnTable,
                  {{"0.0.0.0.23.0.0.0.0.0", {Omitted, "0.0.0.0", "23", "0.0.0.0", "0"}}})
        << QStringList{QStringLiteral(" Local  IP: 0.0.0.0  Port: 23"),
                       QStringLiteral(" Remote IP: 0.0.0.0  Port: 0"), QStringLiteral(" ")};
}

void TestTableLayout::omittedColumnsAreEmptyCells() {
    // The table's identifier picks the layout function. TCP is the final else, so a row for a
    // further table needs its own branch, or its cells would be laid out as connections.
    QFETCH(QByteArray, table);
    QFETCH(SnmpCells, cells);
    QFETCH(QStringList, lines);
    QStringList laidOut;
    if (table == Snmp::Mib::ipRouteTable)
        laidOut = Pages::TableLayout::routeRecords(cells);
    else if (table == Snmp::Mib::ipAddrTable)
        laidOut = addressRecords(cells);
    else if (table == Snmp::Mib::ipNetToMediaTable)
        laidOut = mediaRecords(cells);
    else
        laidOut = tcpConnectionRecords(cells);
    // Whole lists are compared, so an extra note or a missing separator fails just as a wrong
    // value does.
    QCOMPARE(laidOut, lines);
}

// A row that the first column leaves out is still a row, in its index's place: indexes order rows
// arc by arc, as numbers (10.0.0.0 after 9.0.0.0).
void TestTableLayout::rowsFollowTheirIndexes() {
    const auto cells =
        walkOf(Snmp::Mib::ipAddrTable, {{"9.0.0.1", {"9.0.0.1", "1", "255.0.0.0", "1", "1500"}},
                                        {"10.0.0.1", {Omitted, "2", "255.0.0.0", "1", "1500"}},
                                        {"100.0.0.1", {"100.0.0.1", "3", Omitted, "1", "1500"}}});
    // The 5 is the number of columns in the table. In the calls below records count from 0 and
    // columns from 1, so text(1, 2) is the interface of the second row.
    Pages::TableLayout::TableCells t(cells, Snmp::Mib::ipAddrTable, 5);
    QCOMPARE(t.records(), qsizetype(3));
    QCOMPARE(t.index(0), QByteArray("9.0.0.1"));
    QCOMPARE(t.index(1), QByteArray("10.0.0.1"));
    QCOMPARE(t.index(2), QByteArray("100.0.0.1"));
    // text() gives an empty string for a missing cell, which looks the same as an empty value.
    // cell(), used below, tells that the cell is not there.
    QCOMPARE(t.text(1, 1), QString());
    QCOMPARE(t.text(1, 2), QStringLiteral("2"));
    QVERIFY(!t.cell(2, 3));
    QCOMPARE(t.text(2, 4), QStringLiteral("1"));
    const auto lines = addressRecords(cells);
    // An address record has six lines, so positions 6 and 7 are the first two of the second
    // record.
    QCOMPARE(lines.at(6), QStringLiteral("           IP: "));
    QCOMPARE(lines.at(7), QStringLiteral("    Interface: 2"));
}

// A neighbour's hardware address shows its octets in hexadecimal, whatever they are.
void TestTableLayout::hardwareAddressShowsInHex() {
    // All six octets are printable letters and could pass for text. Z is 5a and A to E are 41 to
    // 45, so hexadecimal is expected all the same. The tag map makes column 1 an Integer and
    // leaves the other columns as octet strings.
    const auto lines = mediaRecords(walkOf(Snmp::Mib::ipNetToMediaTable,
                                           {{"4.192.168.0.10", {"4", "ZABCDE", "192.168.0.10", "3"}}},
                                           {{1, Snmp::Ber::Integer}}));
    QCOMPARE(lines.at(1), QStringLiteral(" Physical address: 5a4142434445"));
}

void TestTableLayout::tcpRecords_data() {
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QStringList>("stateLines");
    // Wraps one line in a list, so that a row can also expect no state line at all by giving an
    // empty list.
    const auto one = [](const char *line) { return QStringList{QString::fromLatin1(line)}; };
    // The spacing is part of the expectation: closed and listen are indented by five spaces, the
    // other states by one.
    QTest::newRow("closed") << QByteArray("1") << one("     State: closed");
    QTest::newRow("listen") << QByteArray("2") << one("     State: listen");
    QTest::newRow("synSent") << QByteArray("3") << one(" State: synSent");
    QTest::newRow("synReceived") << QByteArray("4") << one(" State: synReceived");
    QTest::newRow("established") << QByteArray("5") << one(" State: established");
    QTest::newRow("finWait1") << QByteArray("6") << one(" State: finwait1");
    QTest::newRow("finWait2") << QByteArray("7") << one(" State: finwait2");
    QTest::newRow("closeWait") << QByteArray("8") << one(" State: closeWait");
    QTest::newRow("lastAck") << QByteArray("9") << one(" State: lastAck");
    QTest::newRow("closing") << QByteArray("10") << one(" State: closing");
    QTest::newRow("timeWait") << QByteArray("11") << one(" State: timeWait");
    QTest::newRow("deleteTCB") << QByteArray("12") << one(" State: deleteTCB");
    // Codes 0 and 13 lie on either side of the known 1 to 12. Such a state gives no line, unlike
    // an unknown route type, which is shown as its number.
    QTest::newRow("code 0") << QByteArray("0") << QStringList();
    QTest::newRow("code 13") << QByteArray("13") << QStringList();
}

void TestTableLayout::tcpRecords() {
    QFETCH(QByteArray, state);
    QFETCH(QStringList, stateLines);
    const auto lines = tcpConnectionRecords(walkOf(
        Snmp::Mib::tcpConnTable, {{"0.0.0.0.23.0.0.0.0.0", {state, "0.0.0.0", "23", "0.0.0.0", "0"}}}));
    QCOMPARE(lines,
             stateLines + QStringList({QStringLiteral(" Local  IP: 0.0.0.0  Port: 23"),
                                       QStringLiteral(" Remote IP: 0.0.0.0  Port: 0"), QStringLiteral(" ")}));
}

// A walk that failed at its first request gave no cell: no record, where the pane once showed an
// empty one.
void TestTableLayout::tcpFailedFirstRequest() {
    QCOMPARE(tcpConnectionRecords({}), QStringList());
}

// Addresses and ports come from two separate walks and are joined by index. The rows cover walks
// that agree, that are empty and that each lack entries the other has.
void TestTableLayout::udpLines_data() {
    using Cells = QList<std::pair<QByteArray, QByteArray>>;
    QTest::addColumn<Cells>("addresses");
    QTest::addColumn<Cells>("ports");
    QTest::addColumn<QStringList>("lines");
    // Port 67 stands before 161, the order of the indexes as numbers. As text, "161" would come
    // first.
    QTest::newRow("two listeners") << Cells{{"0.0.0.0.67", "0.0.0.0"}, {"0.0.0.0.161", "0.0.0.0"}}
                                   << Cells{{"0.0.0.0.67", "67"}, {"0.0.0.0.161", "161"}}
                                   << QStringList{QStringLiteral(" Address\tPort"),
                                                  QStringLiteral(" 0.0.0.0\t67"),
                                                  QStringLiteral(" 0.0.0.0\t161"), QStringLiteral(" ")};
    QTest::newRow("empty") << Cells{} << Cells{}
                           << QStringList{QStringLiteral(" Address\tPort"), QStringLiteral(" ")};
    // Indexes that differ only in their first arc are two listeners, each with its own port.
    QTest::newRow("indexes sharing their text")
        << Cells{{"10.0.0.1.53", "10.0.0.1"}, {"11.0.0.1.53", "11.0.0.1"}}
        << Cells{{"10.0.0.1.53", "53"}, {"11.0.0.1.53", "53"}}
        << QStringList{QStringLiteral(" Address\tPort"), QStringLiteral(" 10.0.0.1\t53"),
                       QStringLiteral(" 11.0.0.1\t53"), QStringLiteral(" ")};
    // Without addresses the listeners are known from the port walk alone: each line keeps its tab
    // and port, with nothing in front of the tab.
    QTest::newRow("address walk failed")
        << Cells{} << Cells{{"0.0.0.0.67", "67"}, {"0.0.0.0.161", "161"}}
        << QStringList{QStringLiteral(" Address\tPort"), QStringLiteral(" \t67"), QStringLiteral(" \t161"),
                       QStringLiteral(" ")};
    // The second address has no port under its index, so its line ends at the tab. The listener
    // itself must not be lost.
    QTest::newRow("short port walk") << Cells{{"0.0.0.0.67", "0.0.0.0"}, {"127.0.0.1.161", "127.0.0.1"}}
                                     << Cells{{"0.0.0.0.67", "67"}}
                                     << QStringList{QStringLiteral(" Address\tPort"),
                                                    QStringLiteral(" 0.0.0.0\t67"),
                                                    QStringLiteral(" 127.0.0.1\t"), QStringLiteral(" ")};
    // A port walk missing the first listener's port leaves that port empty, not the last one's.
    QTest::newRow("first port missing")
        << Cells{{"0.0.0.0.67", "0.0.0.0"}, {"127.0.0.1.161", "127.0.0.1"}} << Cells{{"127.0.0.1.161", "161"}}
        << QStringList{QStringLiteral(" Address\tPort"), QStringLiteral(" 0.0.0.0\t"),
                       QStringLiteral(" 127.0.0.1\t161"), QStringLiteral(" ")};
}

void TestTableLayout::udpLines() {
    using Cells = QList<std::pair<QByteArray, QByteArray>>;
    // The alias is needed here because QFETCH is a macro: the comma inside std::pair<QByteArray,
    // QByteArray> would split its argument in two.
    QFETCH(Cells, addresses);
    QFETCH(Cells, ports);
    QFETCH(QStringList, lines);
    QCOMPARE(udpListenerLines(columnOf(Snmp::Mib::udpLocalAddress, addresses),
                              columnOf(Snmp::Mib::udpLocalPort, ports)),
             lines);
}

void TestTableLayout::debugDump() {
    using namespace Pages::DebugPage;
    // The rows are neither in order nor unique, so the dump has to show them as given, quotes
    // included, without sorting or merging.
    const SnmpTableRows rows{"\"2\"", "\"1\"", "\"2\""};
    QCOMPARE(dumpLines(Dump::Interfaces, rows, false),
             QStringList({QStringLiteral("Dump of raw Interface table"), QStringLiteral(" "),
                          QStringLiteral("\"2\""), QStringLiteral("\"1\""), QStringLiteral("\"2\"")}));
    // With true a blank line comes before the title; with false, as above, the title is first.
    // Both put a blank between title and rows.
    QCOMPARE(dumpLines(Dump::Ip, {"\"1\",\"64\""}, true),
             QStringList({QStringLiteral(" "), QStringLiteral("Dump of raw IP address table"),
                          QStringLiteral(" "), QStringLiteral("\"1\",\"64\"")}));
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestTableLayout)
#include "tst_tablelayout.moc"
