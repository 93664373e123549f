#include <QTest>

#include "pages/debugpage.h"
#include "pages/tablelayout.h"

using namespace Pages::TableLayout;
using Snmp::SnmpTableRows;

namespace {
// Quoted cells of a table given row by row, in the column-after-column order a walk gives.
SnmpTableRows columnMajor(const QList<QList<QByteArray>> &rows) {
    SnmpTableRows cells;
    if (rows.isEmpty())
        return cells;
    for (qsizetype c = 0; c < rows.first().size(); ++c) {
        for (const auto &row : rows)
            cells.append('"' + row.at(c) + '"');
    }
    return cells;
}
} // namespace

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
    void unevenTableIsNoted();
    void tcpRecords_data();
    void tcpRecords();
    void tcpFailedFirstRequest();
    void udpLines_data();
    void udpLines();
    void debugDump();
};

void TestTableLayout::addressRecord() {
    const auto lines = addressRecords(columnMajor(
        {{"192.168.0.1", "1", "255.255.255.0", "1", "1500"}, {"10.0.0.2", "2", "255.0.0.0", "0", "0"}}));
    QCOMPARE(lines, QStringList({
                        QStringLiteral("           IP: 192.168.0.1"),
                        QStringLiteral("    Interface: 1"),
                        QStringLiteral("  Subnet mask: 255.255.255.0"),
                        QStringLiteral("    Broadcast: 1"),
                        QStringLiteral(" ReasmMaxSize: 1500"),
                        QStringLiteral(" "),
                        QStringLiteral("           IP: 10.0.0.2"),
                        QStringLiteral("    Interface: 2"),
                        QStringLiteral("  Subnet mask: 255.0.0.0"),
                        QStringLiteral("    Broadcast: 0"),
                        QStringLiteral(" ReasmMaxSize: 0"),
                        QStringLiteral(" "),
                    }));
}

void TestTableLayout::routeRecords() {
    const auto lines = Pages::TableLayout::routeRecords(columnMajor({
        {"0.0.0.0", "2", "1", "-1", "-1", "-1", "10.1.1.1", "4", "3", "120", "0.0.0.0", "-1", "0.0"},
        {"192.168.0.0", "1", "0", "-1", "-1", "-1", "0.0.0.0", "3", "2", "0", "255.255.255.0", "-1", "0.0"},
    }));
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
    QCOMPARE(lines.at(3), QStringLiteral("        Type: indirect"));
    QCOMPARE(lines.at(4), QStringLiteral("       Proto: netmgmt"));
    QCOMPARE(lines.at(2), QStringLiteral("     NextHop: 10.1.1.1"));
}

void TestTableLayout::routeWords_data() {
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("proto");
    QTest::newRow("1") << QByteArray("\"1\"") << QStringLiteral("other") << QStringLiteral("other");
    QTest::newRow("2") << QByteArray("\"2\"") << QStringLiteral("invalid") << QStringLiteral("local");
    QTest::newRow("4") << QByteArray("\"4\"") << QStringLiteral("indirect") << QStringLiteral("icmp");
    QTest::newRow("8") << QByteArray("\"8\"") << QStringLiteral("8") << QStringLiteral("rip");
    QTest::newRow("9") << QByteArray("\"9\"") << QStringLiteral("9") << QStringLiteral("is-is");
    QTest::newRow("11") << QByteArray("\"11\"") << QStringLiteral("11") << QStringLiteral("ciscoIgrp");
    QTest::newRow("14") << QByteArray("\"14\"") << QStringLiteral("14") << QStringLiteral("bgp");
    // Codes outside MIB-II show as the router gives them.
    QTest::newRow("0") << QByteArray("\"0\"") << QStringLiteral("0") << QStringLiteral("0");
    QTest::newRow("15") << QByteArray("\"15\"") << QStringLiteral("15") << QStringLiteral("15");
    QTest::newRow("leading zero") << QByteArray("\"03\"") << QStringLiteral("03") << QStringLiteral("03");
    QTest::newRow("two values") << QByteArray("\"3\",\"4\"") << QStringLiteral("3,4")
                                << QStringLiteral("3,4");
    QTest::newRow("empty") << QByteArray("\"\"") << QString() << QString();
}

void TestTableLayout::routeWords() {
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
    QTest::newRow("unknown code") << QByteArray("7") << QStringLiteral("             Type: 7");
}

void TestTableLayout::mediaRecord() {
    QFETCH(QByteArray, type);
    QFETCH(QString, line);
    const auto lines = mediaRecords(columnMajor({{"1", "0050ba1c2d3e", "192.168.0.5", type}}));
    QCOMPARE(lines, QStringList({
                        QStringLiteral("        Interface: 1"),
                        QStringLiteral(" Physical address: 0050ba1c2d3e"),
                        QStringLiteral("      Net address: 192.168.0.5"),
                        line,
                        QStringLiteral(" "),
                    }));
}

void TestTableLayout::emptyTablesGiveNoRecord() {
    QCOMPARE(addressRecords({}), QStringList());
    QCOMPARE(Pages::TableLayout::routeRecords({}), QStringList());
    QCOMPARE(mediaRecords({}), QStringList());
    QCOMPARE(tcpConnectionRecords({}), QStringList());
}

void TestTableLayout::unevenTableIsNoted() {
    // Two rows whose third column lost a cell: seven cells for four columns. The records are laid
    // out as for any walk, and a last line says that the columns may not line up.
    const SnmpTableRows cells{"\"1\"", "\"2\"", "\"aa\"", "\"bb\"", "\"10.0.0.1\"", "\"3\"", "\"4\""};
    const auto lines = mediaRecords(cells);
    QCOMPARE(lines.size(), 2 * 5 + 1);
    QCOMPARE(lines.first(), QStringLiteral("        Interface: 1"));
    QCOMPARE(lines.at(5), QStringLiteral("        Interface: 2"));
    QCOMPARE(lines.last(), unevenNote(7, 4));
    QVERIFY(lines.last().startsWith(QStringLiteral(" Note: the router left out cells")));
    QVERIFY(
        !addressRecords(columnMajor({{"a", "b", "c", "d", "e"}})).last().contains(QStringLiteral("Note")));
}

void TestTableLayout::tcpRecords_data() {
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QStringList>("stateLines");
    const auto one = [](const char *line) { return QStringList{QString::fromLatin1(line)}; };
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
    QTest::newRow("code 0") << QByteArray("0") << QStringList();
    QTest::newRow("code 13") << QByteArray("13") << QStringList();
}

void TestTableLayout::tcpRecords() {
    QFETCH(QByteArray, state);
    QFETCH(QStringList, stateLines);
    const auto lines = tcpConnectionRecords(columnMajor({{state, "0.0.0.0", "23", "0.0.0.0", "0"}}));
    QCOMPARE(lines,
             stateLines + QStringList({QStringLiteral(" Local  IP: 0.0.0.0  Port: 23"),
                                       QStringLiteral(" Remote IP: 0.0.0.0  Port: 0"), QStringLiteral(" ")}));
}

void TestTableLayout::tcpFailedFirstRequest() {
    QCOMPARE(tcpConnectionRecords({"\"\""}, false),
             QStringList({QStringLiteral(" Local  IP:   Port: "), QStringLiteral(" Remote IP:   Port: "),
                          QStringLiteral(" ")}));
}

void TestTableLayout::udpLines_data() {
    QTest::addColumn<SnmpTableRows>("addresses");
    QTest::addColumn<SnmpTableRows>("ports");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("two listeners") << SnmpTableRows{"\"0.0.0.0\"", "\"0.0.0.0\""}
                                   << SnmpTableRows{"\"67\"", "\"161\""}
                                   << QStringList{QStringLiteral(" Address\tPort"),
                                                  QStringLiteral(" 0.0.0.0\t67"),
                                                  QStringLiteral(" 0.0.0.0\t161"), QStringLiteral(" ")};
    QTest::newRow("empty") << SnmpTableRows{} << SnmpTableRows{}
                           << QStringList{QStringLiteral(" Address\tPort"), QStringLiteral(" ")};
    QTest::newRow("shared text") << SnmpTableRows{"\"10.0.0.1\",\"11.0.0.1\""}
                                 << SnmpTableRows{"\"53\",\"53\""}
                                 << QStringList{QStringLiteral(" Address\tPort"),
                                                QStringLiteral(" 10.0.0.1,11.0.0.1\t53,53"),
                                                QStringLiteral(" ")};
    QTest::newRow("address walk failed")
        << SnmpTableRows{"\"\""} << SnmpTableRows{"\"67\"", "\"161\""}
        << QStringList{QStringLiteral(" Address\tPort"), QStringLiteral(" \t67"), QStringLiteral(" ")};
    QTest::newRow("short port walk") << SnmpTableRows{"\"0.0.0.0\"", "\"127.0.0.1\""}
                                     << SnmpTableRows{"\"67\""}
                                     << QStringList{QStringLiteral(" Address\tPort"),
                                                    QStringLiteral(" 0.0.0.0\t67"),
                                                    QStringLiteral(" 127.0.0.1\t"), QStringLiteral(" ")};
}

void TestTableLayout::udpLines() {
    QFETCH(SnmpTableRows, addresses);
    QFETCH(SnmpTableRows, ports);
    QFETCH(QStringList, lines);
    QCOMPARE(udpListenerLines(addresses, ports), lines);
}

void TestTableLayout::debugDump() {
    using namespace Pages::DebugPage;
    const SnmpTableRows rows{"\"2\"", "\"1\"", "\"2\""};
    QCOMPARE(dumpLines(Dump::Interfaces, rows, false),
             QStringList({QStringLiteral("Dump of raw Interface table"), QStringLiteral(" "),
                          QStringLiteral("\"2\""), QStringLiteral("\"1\""), QStringLiteral("\"2\"")}));
    QCOMPARE(dumpLines(Dump::Ip, {"\"1\",\"64\""}, true),
             QStringList({QStringLiteral(" "), QStringLiteral("Dump of raw IP address table"),
                          QStringLiteral(" "), QStringLiteral("\"1\",\"64\"")}));
}

QTEST_GUILESS_MAIN(TestTableLayout)
#include "tst_tablelayout.moc"
