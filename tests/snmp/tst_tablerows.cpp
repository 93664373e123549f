#include <QHash>
#include <QRandomGenerator>
#include <QTest>

#include "snmp/codec/ber.h"
#include "snmp/codec/tablerows.h"
#include "snmp/codec/valuetext.h"

using namespace Snmp;

namespace {
struct Cell {
    QByteArray oid;
    QByteArray value;
};
} // namespace

class TestTableRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rows_data();
    void rows();
    void cellText_data();
    void cellText();
    void insideIsArcByArc();
    void hardwareAddressesShowInHex_data();
    void hardwareAddressesShowInHex();
    void octetsByColumn_data();
    void octetsByColumn();
    void cellsKeptWithTheirRows();
    void largeSparseTableMatchesAPlainMap_data();
    void largeSparseTableMatchesAPlainMap();
};

void TestTableRows::rows_data() {
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QList<QByteArray>>("oids");
    QTest::addColumn<QList<QByteArray>>("values");
    QTest::addColumn<QList<QByteArray>>("rows");

    // A table base: the entry arc is dropped, so every cell is a row, column after column.
    QTest::newRow("table base 2 columns x 3 rows")
        << QByteArray("1.3.6.1.2.1.6.13")
        << QList<QByteArray>{"1.3.6.1.2.1.6.13.1.1.a", "1.3.6.1.2.1.6.13.1.1.b", "1.3.6.1.2.1.6.13.1.1.c",
                             "1.3.6.1.2.1.6.13.1.2.a", "1.3.6.1.2.1.6.13.1.2.b", "1.3.6.1.2.1.6.13.1.2.c"}
        << QList<QByteArray>{"5", "2", "1", "x", "y", "z"}
        << QList<QByteArray>{"\"5\"", "\"2\"", "\"1\"", "\"x\"", "\"y\"", "\"z\""};

    // A column base: instances that differ only in their first arc share one row.
    QTest::newRow("column base shared key")
        << QByteArray("1.3.6.1.2.1.7.5.1.1")
        << QList<QByteArray>{"1.3.6.1.2.1.7.5.1.1.0.0.0.0.67", "1.3.6.1.2.1.7.5.1.1.0.0.0.0.161",
                             "1.3.6.1.2.1.7.5.1.1.127.0.0.0.67"}
        << QList<QByteArray>{"0.0.0.0", "0.0.0.0", "127.0.0.1"}
        << QList<QByteArray>{"\"0.0.0.0\",\"127.0.0.1\"", "\"0.0.0.0\""};

    // A group base: the scalars (instance 0) share one text, every table cell is its own.
    QTest::newRow("group base with scalars")
        << QByteArray("1.3.6.1.2.1.4")
        << QList<QByteArray>{"1.3.6.1.2.1.4.1.0", "1.3.6.1.2.1.4.2.0", "1.3.6.1.2.1.4.20.1.1.127.0.0.1",
                             "1.3.6.1.2.1.4.20.1.2.127.0.0.1", "1.3.6.1.2.1.4.23.0"}
        << QList<QByteArray>{"2", "64", "127.0.0.1", "1", "0"}
        << QList<QByteArray>{"\"2\",\"64\",\"0\"", "\"127.0.0.1\"", "\"1\""};

    QTest::newRow("quotes doubled, control bytes in hex, TAB and high bytes kept")
        << QByteArray("1.3.6.1.2.1.2.2")
        << QList<QByteArray>{"1.3.6.1.2.1.2.2.1.2.1", "1.3.6.1.2.1.2.2.1.6.1", "1.3.6.1.2.1.2.2.1.2.2"}
        << QList<QByteArray>{"say \"hi\"", QByteArray::fromHex("0050ba1c2d3e"), QByteArray("a\tb\xe9\x7f")}
        << QList<QByteArray>{"\"say \"\"hi\"\"\"", "\"0050ba1c2d3e\"", QByteArray("\"a\tb\xe9\x7f\"")};

    // A failed first request: the identifier is the base itself, the value empty.
    QTest::newRow("failed first request")
        << QByteArray("1.3.6.1.2.1.4.21") << QList<QByteArray>{"1.3.6.1.2.1.4.21"} << QList<QByteArray>{""}
        << QList<QByteArray>{"\"\""};

    // A failed later request repeats the identifier reached and adds an empty value to its row.
    QTest::newRow("failed later request")
        << QByteArray("1.3.6.1.2.1.7.5.1.1")
        << QList<QByteArray>{"1.3.6.1.2.1.7.5.1.1.0.0.0.0.67", "1.3.6.1.2.1.7.5.1.1.0.0.0.0.67"}
        << QList<QByteArray>{"0.0.0.0", ""} << QList<QByteArray>{"\"0.0.0.0\",\"\""};
}

void TestTableRows::rows() {
    QFETCH(QByteArray, base);
    QFETCH(QList<QByteArray>, oids);
    QFETCH(QList<QByteArray>, values);
    QFETCH(QList<QByteArray>, rows);
    TableRowsBuilder builder(base);
    for (qsizetype i = 0; i < oids.size(); ++i) {
        // A failed first request adds the base itself, which no walk reaches.
        QVERIFY(oids[i] == base || builder.inside(oids[i]));
        builder.add(oids[i], values[i]);
    }
    QCOMPARE(builder.rows(), rows);
    QCOMPARE(builder.cellCount(), oids.size());
}

void TestTableRows::cellText_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plain") << QByteArray("eth0") << QByteArray("eth0");
    QTest::newRow("NUL") << QByteArray("a\0", 2) << QByteArray("6100");
    QTest::newRow("code 8") << QByteArray("\x08") << QByteArray("08");
    QTest::newRow("TAB only") << QByteArray("\t") << QByteArray("\t");
    QTest::newRow("LF") << QByteArray("a\nb") << QByteArray("610a62");
    QTest::newRow("code 31") << QByteArray("\x1f") << QByteArray("1f");
    QTest::newRow("DEL and high") << QByteArray("\x7f\xff") << QByteArray("\x7f\xff");
    QTest::newRow("mac") << QByteArray::fromHex("0050ba1c2d3e") << QByteArray("0050ba1c2d3e");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestTableRows::cellText() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, text);
    QCOMPARE(tableCellText(value), text);
}

void TestTableRows::insideIsArcByArc() {
    TableRowsBuilder builder("1.3.6.1.2.1.4.2");
    // "...4.20" shares the text "...4.2" but is a sibling subtree, not a part of it.
    QVERIFY(!builder.inside("1.3.6.1.2.1.4.20.1.1.0"));
    QVERIFY(builder.inside("1.3.6.1.2.1.4.2.0"));
    QVERIFY(!builder.inside("1.3.6.1.2.1.4.2"));
    QVERIFY(!builder.inside("1.3.6.1.2.1.4.3.0"));
    QVERIFY(!builder.inside("1.3.6.1.2.1.4"));
}

void TestTableRows::hardwareAddressesShowInHex_data() {
    QTest::addColumn<QByteArray>("oid");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("row");
    const QByteArray printable("ZABCDE"); // 5a:41:42:43:44:45
    QTest::newRow("ifPhysAddress of letters") << QByteArray("1.3.6.1.2.1.2.2.1.6.2") << int(Ber::OctetString)
                                              << printable << QByteArray("\"5a4142434445\"");
    QTest::newRow("ipNetToMediaPhysAddress of letters")
        << QByteArray("1.3.6.1.2.1.4.22.1.2.4.192.168.0.10") << int(Ber::OctetString) << printable
        << QByteArray("\"5a4142434445\"");
    QTest::newRow("atPhysAddress of letters")
        << QByteArray("1.3.6.1.2.1.3.1.1.2.4.1.192.168.0.10") << int(Ber::OctetString) << printable
        << QByteArray("\"5a4142434445\"");
    QTest::newRow("ifPhysAddress with a quote")
        << QByteArray("1.3.6.1.2.1.2.2.1.6.3") << int(Ber::OctetString) << QByteArray("\"ABCDE")
        << QByteArray("\"224142434445\"");
    QTest::newRow("ifPhysAddress empty")
        << QByteArray("1.3.6.1.2.1.2.2.1.6.1") << int(Ber::OctetString) << QByteArray() << QByteArray("\"\"");
    // The same octets elsewhere are text; an address column's other types are as they are.
    QTest::newRow("ifDescr of letters") << QByteArray("1.3.6.1.2.1.2.2.1.2.2") << int(Ber::OctetString)
                                        << printable << QByteArray("\"ZABCDE\"");
    QTest::newRow("maker's object of letters")
        << QByteArray("1.3.6.1.4.1.171.11.30.2.2.0") << int(Ber::OctetString) << printable
        << QByteArray("\"ZABCDE\"");
    QTest::newRow("ifPhysAddress column itself") << QByteArray("1.3.6.1.2.1.2.2.1.6") << int(Ber::OctetString)
                                                 << printable << QByteArray("\"ZABCDE\"");
    QTest::newRow("a sibling of ifPhysAddress")
        << QByteArray("1.3.6.1.2.1.2.2.1.60.1") << int(Ber::OctetString) << printable
        << QByteArray("\"ZABCDE\"");
    QTest::newRow("integer in the column") << QByteArray("1.3.6.1.2.1.2.2.1.6.4") << int(Ber::Integer)
                                           << QByteArray("42") << QByteArray("\"42\"");
}

// A hardware address reads in hexadecimal by its column, whatever its octets; other columns keep
// showing text, in hexadecimal only when it holds a control character.
void TestTableRows::hardwareAddressesShowInHex() {
    QFETCH(QByteArray, oid);
    QFETCH(int, tag);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, row);
    TableRowsBuilder builder("1.3");
    builder.add(oid, value, static_cast<std::uint8_t>(tag));
    QCOMPARE(builder.rows(), SnmpTableRows{row});
    // What get prints shows it the same way.
    QCOMPARE('"' + shownValue(oid, static_cast<std::uint8_t>(tag), value) + '"', row);
}

void TestTableRows::octetsByColumn_data() {
    QTest::addColumn<QByteArray>("oid");
    QTest::addColumn<int>("kind");
    QTest::newRow("sysDescr") << QByteArray("1.3.6.1.2.1.1.1.0") << int(Octets::Text);
    QTest::newRow("sysName") << QByteArray("1.3.6.1.2.1.1.5.0") << int(Octets::Text);
    QTest::newRow("ifDescr") << QByteArray("1.3.6.1.2.1.2.2.1.2.14") << int(Octets::Text);
    QTest::newRow("ifName") << QByteArray("1.3.6.1.2.1.31.1.1.1.1.2") << int(Octets::Text);
    QTest::newRow("firmware") << QByteArray("1.3.6.1.4.1.171.11.1.1.1.0") << int(Octets::Text);
    QTest::newRow("PPP user name") << QByteArray("1.3.6.1.4.1.171.11.30.6.1.1.7.1") << int(Octets::Text);
    QTest::newRow("ifPhysAddress") << QByteArray("1.3.6.1.2.1.2.2.1.6.2") << int(Octets::HardwareAddress);
    QTest::newRow("ipNetToPhysicalPhysAddress")
        << QByteArray("1.3.6.1.2.1.4.35.1.4.2.1.4.192.168.0.1") << int(Octets::HardwareAddress);
    QTest::newRow("ATU-C vendor id") << QByteArray("1.3.6.1.2.1.10.94.1.1.2.1.2.2") << int(Octets::Unknown);
    QTest::newRow("enterprise object") << QByteArray("1.3.6.1.4.1.99999.1.2.0") << int(Octets::Unknown);
    // Arc by arc: sysDescr's text does not reach sysDescr-like siblings.
    QTest::newRow("sysORID is not sysDescr") << QByteArray("1.3.6.1.2.1.1.9.1.2.1") << int(Octets::Unknown);
    QTest::newRow("ifDescr sibling") << QByteArray("1.3.6.1.2.1.2.2.1.20.1") << int(Octets::Unknown);
    QTest::newRow("object without instance") << QByteArray("1.3.6.1.2.1.1.1") << int(Octets::Unknown);
}

void TestTableRows::octetsByColumn() {
    QFETCH(QByteArray, oid);
    QFETCH(int, kind);
    QCOMPARE(int(octetsOf(oid)), kind);
    QCOMPARE(isHardwareAddress(oid), kind == int(Octets::HardwareAddress));
}

// Cells are kept only when asked for, with their type and the row text they went into; the empty
// value a failed request adds is a row text but not a cell.
void TestTableRows::cellsKeptWithTheirRows() {
    const QByteArray base = "1.3.6.1.2.1.7.5.1.1";
    for (const auto keep : {KeepCells::No, KeepCells::Yes}) {
        TableRowsBuilder builder(base, keep);
        builder.add(base + ".0.0.0.0.67", QByteArray("0.0.0.0"), Ber::IpAddress);
        builder.add(base + ".10.0.0.1.53", QByteArray("10.0.0.1"), Ber::IpAddress);
        builder.add(base + ".11.0.0.1.53", QByteArray("11.0.0.1"), Ber::IpAddress);
        builder.add(base + ".11.0.0.1.53", {});
        QCOMPARE(builder.rows(), (SnmpTableRows{"\"0.0.0.0\"", "\"10.0.0.1\",\"11.0.0.1\",\"\""}));
        QCOMPARE(builder.cellCount(), qsizetype(4));
        if (keep == KeepCells::No) {
            QVERIFY(builder.cells().isEmpty());
            continue;
        }
        const SnmpCells cells = builder.takeCells();
        QCOMPARE(cells.size(), qsizetype(3));
        QCOMPARE(cells.at(1).oid, base + ".10.0.0.1.53");
        QCOMPARE(cells.at(1).tag, std::uint8_t(Ber::IpAddress));
        QCOMPARE(cells.at(1).value, QByteArray("10.0.0.1"));
        QCOMPARE(cells.at(0).row, qsizetype(0));
        QCOMPARE(cells.at(1).row, qsizetype(1));
        QCOMPARE(cells.at(2).row, qsizetype(1));
    }
}

void TestTableRows::largeSparseTableMatchesAPlainMap_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("one row") << 1 << 1u;
    QTest::newRow("past the first growth") << 40 << 2u;
    QTest::newRow("thousands of rows") << 5000 << 3u;
}

// Columns walked one after another, each holding a random part of the rows, so that rows are met
// first in later columns, some columns skip rows and the first row is not always in every column;
// the rows come out as a plain map in the order of first meeting makes them.
void TestTableRows::largeSparseTableMatchesAPlainMap() {
    QFETCH(int, rows);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const QByteArray base = "1.3.6.1.2.1.4.21.1";
    TableRowsBuilder builder(base);
    QHash<QByteArray, qsizetype> index;
    SnmpTableRows expected;
    qsizetype bytes = 0;
    for (int column = 1; column <= 6; ++column) {
        for (int row = 0; row < rows; ++row) {
            if (column > 1 && random.bounded(4) == 0)
                continue;
            // Keys of varied length, some prefixes of others.
            const QByteArray key = QByteArray::number(row % 7) + '.' + QByteArray::number(row) +
                                   (row % 3 == 0 ? QByteArray(".1") : QByteArray());
            const QByteArray value = column == 3 ? QByteArray("a\"b") : QByteArray::number(row * column);
            builder.add(base + '.' + QByteArray::number(column) + '.' + key, value);

            auto it = index.constFind(key);
            if (it == index.constEnd()) {
                it = index.insert(key, expected.size());
                expected.append(QByteArray());
                bytes += key.size();
            }
            QByteArray &text = expected[*it];
            const qsizetype before = text.size();
            if (!text.isEmpty())
                text.append(',');
            text.append('"' + QByteArray(value).replace("\"", "\"\"") + '"');
            bytes += text.size() - before;
        }
    }
    QCOMPARE(builder.rows(), expected);
    QCOMPARE(builder.byteCount(), bytes);
}

QTEST_GUILESS_MAIN(TestTableRows)
#include "tst_tablerows.moc"
