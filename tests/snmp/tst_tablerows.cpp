#include <QHash>
#include <QRandomGenerator>
#include <QTest>

#include "snmp/codec/tablerows.h"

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
