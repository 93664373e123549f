/*
 * Feeds one hand-built answer datagram at a time to walkStep (GetNext, version 1) or bulkWalkStep
 * (GetBulk, version 2c), with no socket involved. A step reports in three places: the returned
 * verdict and error text, the `asked` identifier it moves forward, and the rows builder it adds
 * cells to. The tests therefore compare all of these, since a right verdict with a wrong `asked`
 * would send the next request from the wrong place. The helpers in the unnamed namespace build the
 * datagrams, and the data tables state what each one must lead to.
 */
#include <QTest>

#include "snmp/codec/message.h"
#include "snmp/codec/tablewalk.h"

using namespace Snmp;

namespace {
// Eight arcs long, a length that ofLength() counts on, and without a trailing dot, so every suffix
// added to it starts with one.
const QByteArray Base = "1.3.6.1.2.1.4.21";
constexpr std::int32_t RequestId = 7;

// What the walk's request expects: version 1, community "public".
const Expected V1Request{Version::V1, "public", RequestId};
// Differs from V1Request in the version alone, yet error-status 2 ends a version 1 walk and fails
// a version 2c one.
const Expected V2cRequest{Version::V2c, "public", RequestId};

// Builds a one-binding response. An empty `oid` leaves the binding out altogether, which is how
// the "no binding" row is made. The version stays at Message's default, which has to match
// V1Request for the answer to be accepted.
QByteArray answer(std::int32_t requestId, const QByteArray &oid, const QByteArray &value,
                  int errorStatus = 0) {
    Message message;
    message.community = "public";
    message.pduType = Ber::GetResponse;
    message.requestId = requestId;
    message.errorStatus = errorStatus;
    // Points at the only binding when there is an error; the expected texts ending in "index 1"
    // rest on this.
    message.errorIndex = errorStatus ? 1 : 0;
    // The parsed identifier is dereferenced unchecked, so callers must pass well-formed dotted
    // text.
    if (!oid.isEmpty())
        message.bindings.append(Binding{*Ber::parseOidText(oid), Ber::OctetString, value});
    return encodeMessage(message);
}

// The answer above with one field changed by `change`.
template <typename Change> QByteArray changed(const QByteArray &oid, Change change) {
    // Starts from an answer the walk would accept, so the single field altered afterwards is the
    // only possible cause of another verdict.
    auto message = *decodeMessage(answer(RequestId, oid, "a"));
    change(message);
    return encodeMessage(message);
}

// A v2c answer to a GetBulk: one binding per (identifier, tag, value).
struct Cell {
    QByteArray oid;
    // Narrowed to one octet in bulkAnswer(), so it has to fit in 0 to 255.
    int tag;
    QByteArray value;
};
QByteArray bulkAnswer(std::int32_t requestId, const QList<Cell> &cells, int errorStatus = 0) {
    Message message;
    // The version field on the wire is one less than the name suggests: 0 is version 1, and 1 is
    // version 2c.
    message.version = 1;
    message.community = "public";
    message.pduType = Ber::GetResponse;
    message.requestId = requestId;
    message.errorStatus = errorStatus;
    for (const auto &c : cells)
        message.bindings.append(
            Binding{*Ber::parseOidText(c.oid), static_cast<std::uint8_t>(c.tag), c.value});
    return encodeMessage(message);
}

// An identifier under the base with `arcs` arcs in all.
QByteArray ofLength(int arcs) {
    // Counting starts at the eight arcs of Base: ofLength(128) appends ".1" 120 times, and any
    // length up to 8 gives Base unchanged.
    QByteArray oid = Base;
    for (int n = 8; n < arcs; ++n)
        oid += ".1";
    return oid;
}
} // namespace

class TestTableWalk : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void step_data();
    void step();
    void bulkStep_data();
    void bulkStep();
    void notIncreasingFails_data();
    void notIncreasingFails();
};

void TestTableWalk::step_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<qsizetype>("maxCells");
    QTest::addColumn<qsizetype>("maxBytes");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QByteArray>("askedAfter");
    QTest::addColumn<qsizetype>("cells");
    QTest::addColumn<QString>("reason");

    const QByteArray cell = Base + ".1.1.127.0.0.0";
    const auto next = int(WalkVerdict::Next);
    const auto done = int(WalkVerdict::Done);
    const auto failed = int(WalkVerdict::Failed);
    // Both bounds are far above what a one-letter cell takes, so only the rows that set their own
    // bound or send a large value can meet them.
    const qsizetype cells = 1000;
    const qsizetype bytes = 1000;
    QTest::newRow("next cell") << answer(RequestId, cell, "a") << cells << bytes << next << cell
                               << qsizetype(1) << QString();
    // An ignored datagram leaves `asked` and the cells untouched, so the caller can go on waiting
    // for the real answer to the same request.
    QTest::newRow("another request-id") << answer(RequestId - 1, cell, "a") << cells << bytes
                                        << int(WalkVerdict::Ignored) << Base << qsizetype(0) << QString();
    // Version 1 has no end marker of its own: error-status 2, noSuchName, says that nothing
    // follows, which ends the walk without an error.
    QTest::newRow("end of the view") << answer(RequestId, Base, {}, 2) << cells << bytes << done << Base
                                     << qsizetype(0) << QString();
    // Arc 20 sorts before 21, but the answer is outside the base, and that is judged first: the
    // walk is done. Going back inside the base is a failure, see notIncreasingFails().
    QTest::newRow("backwards") << answer(RequestId, "1.3.6.1.2.1.4.20.1.1", "a") << cells << bytes << done
                               << Base << qsizetype(0) << QString();
    QTest::newRow("past the base") << answer(RequestId, "1.3.6.1.2.1.4.22.1.1", "a") << cells << bytes << done
                                   << Base << qsizetype(0) << QString();
    QTest::newRow("no binding") << answer(RequestId, {}, {}) << cells << bytes << failed << Base
                                << qsizetype(0) << QStringLiteral("no binding");
    QTest::newRow("a sibling sharing the text prefix")
        << answer(RequestId, "1.3.6.1.2.1.4.210.1", "a") << cells << bytes << done << Base << qsizetype(0)
        << QString();
    // The refusal still carries a usable cell, which must not be taken: no cell is counted and
    // `asked` stays at the base.
    QTest::newRow("tooBig") << answer(RequestId, cell, "a", 1) << cells << bytes << failed << Base
                            << qsizetype(0) << QStringLiteral("tooBig (error-status 1, index 1)");
    QTest::newRow("genErr") << answer(RequestId, cell, "a", 5) << cells << bytes << failed << Base
                            << qsizetype(0) << QStringLiteral("genErr (error-status 5, index 1)");
    QTest::newRow("an echo of the request")
        << changed(cell, [](Message &m) { m.pduType = Ber::GetNextRequest; }) << cells << bytes
        << int(WalkVerdict::Ignored) << Base << qsizetype(0) << QString();
    QTest::newRow("another community")
        << changed(cell, [](Message &m) { m.community = "private"; }) << cells << bytes
        << int(WalkVerdict::Ignored) << Base << qsizetype(0) << QString();
    QTest::newRow("another version") << changed(cell, [](Message &m) { m.version = 1; }) << cells << bytes
                                     << int(WalkVerdict::Ignored) << Base << qsizetype(0) << QString();
    // 503 zero octets and a 2a would still add up to 42, so it is the length and not the number
    // that gets this refused.
    QTest::newRow("a Counter32 of 504 octets")
        << changed(cell,
                   [](Message &m) {
                       m.bindings[0].tag = Ber::Counter;
                       m.bindings[0].content = QByteArray(503, '\0') + '\x2a';
                   })
        << cells << bytes << failed << Base << qsizetype(0) << QStringLiteral("a Counter32 of 504 octets");
    // The longest form a 32-bit counter needs: ffffffff has its top bit set, and the leading zero
    // octet keeps it from reading as negative.
    QTest::newRow("a Counter32 of 5 octets")
        << changed(cell,
                   [](Message &m) {
                       m.bindings[0].tag = Ber::Counter;
                       m.bindings[0].content = QByteArray::fromHex("00ffffffff");
                   })
        << cells << bytes << next << cell << qsizetype(1) << QString();
    // The outer length promises three octets but two follow.
    QTest::newRow("not an SNMP message") << QByteArray("\x30\x03\x02\x01", 4) << cells << bytes
                                         << int(WalkVerdict::Malformed) << Base << qsizetype(0) << QString();
    // This row and the next stand on either side of the limit: 128 arcs are taken, 129 fail the
    // walk before the cell is added.
    QTest::newRow("128 sub-identifiers") << answer(RequestId, ofLength(128), "a") << cells << bytes << next
                                         << ofLength(128) << qsizetype(1) << QString();
    QTest::newRow("129 sub-identifiers")
        << answer(RequestId, ofLength(129), "a") << cells << bytes << failed << Base << qsizetype(0)
        << QStringLiteral("more than 128 sub-identifiers");
    // The bound is met by the cell just added, so that cell stays in the rows and `asked` has
    // moved on to it although the walk fails.
    QTest::newRow("at the cell bound") << answer(RequestId, cell, "a") << qsizetype(1) << bytes << failed
                                       << cell << qsizetype(1) << QStringLiteral("past 1 cells");
    // The value is 1000 bytes and its two quotes make 1002 in the row text, which is over the
    // bound of 1000; again the cell itself is kept.
    QTest::newRow("past the byte bound")
        << answer(RequestId, cell, QByteArray(1000, 'v')) << cells << bytes << failed << cell << qsizetype(1)
        << QStringLiteral("past 1000 bytes");
}

void TestTableWalk::step() {
    QFETCH(QByteArray, datagram);
    QFETCH(qsizetype, maxCells);
    QFETCH(qsizetype, maxBytes);
    QFETCH(int, verdict);
    QFETCH(QByteArray, askedAfter);
    QFETCH(qsizetype, cells);
    QFETCH(QString, reason);
    TableRowsBuilder rows(Base);
    auto asked = *Ber::parseOidText(Base);
    // `asked` and `rows` are both updated in place by the step; the checks below read them back.
    const auto step = walkStep(datagram, V1Request, asked, rows, WalkLimits{maxCells, maxBytes});
    QCOMPARE(int(step.verdict), verdict);
    QCOMPARE(Ber::oidText(asked), askedAfter);
    QCOMPARE(rows.cellCount(), cells);
    // A row without a reason demands an empty error. Otherwise the text must hold both the reason
    // and the base, so that a message tells which walk failed.
    if (reason.isEmpty())
        QCOMPARE(step.error, QString());
    else
        QVERIFY2(step.error.contains(reason) && step.error.contains(QString::fromLatin1(Base)),
                 qPrintable(step.error));
}

void TestTableWalk::bulkStep_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QByteArray>("askedAfter");
    QTest::addColumn<QByteArrayList>("rows");

    // In walk order a, b, c: 10 comes before 127 within column 1, and column 2 follows the whole
    // of column 1.
    const QByteArray a = Base + ".1.1.10.0.0.0";
    const QByteArray b = Base + ".1.1.127.0.0.0";
    const QByteArray c = Base + ".1.2.10.0.0.0";
    const auto next = int(WalkVerdict::Next);
    const auto done = int(WalkVerdict::Done);
    const auto failed = int(WalkVerdict::Failed);
    const int str = Ber::OctetString;
    // The third value, hex 012a05f200, is 5000000000 and does not fit in 32 bits, so it also shows
    // that the wide number is not cut short.
    QTest::newRow("three cells, all taken")
        << bulkAnswer(RequestId, {{a, str, "x"}, {b, str, "y"}, {c, 0x46, QByteArray::fromHex("012a05f200")}})
        << next << c << QByteArrayList{R"("x")", R"("y")", R"("5000000000")"};
    // The first marker stops the reading, so the second one with the same identifier is not taken
    // for a walk standing still.
    QTest::newRow("endOfMibView ends the walk after the cells before it")
        << bulkAnswer(RequestId, {{a, str, "x"}, {b, Ber::EndOfMibView, {}}, {b, Ber::EndOfMibView, {}}})
        << done << a << QByteArrayList{R"("x")"};
    QTest::newRow("leaving the base ends the walk")
        << bulkAnswer(RequestId, {{a, str, "x"}, {"1.3.6.1.2.1.4.22.1.1.1", str, "z"}}) << done << a
        << QByteArrayList{R"("x")"};
    // Cells ahead of the fault are kept: b is in the rows and `asked` stays there, while a is
    // dropped.
    QTest::newRow("going backwards fails the walk")
        << bulkAnswer(RequestId, {{b, str, "y"}, {a, str, "x"}}) << failed << b << QByteArrayList{R"("y")"};
    QTest::newRow("standing still fails the walk")
        << bulkAnswer(RequestId, {{b, str, "y"}, {b, str, "y"}}) << failed << b << QByteArrayList{R"("y")"};
    // An exception value inside the base is a cell with empty text, and the walk goes on after it.
    QTest::newRow("noSuchInstance in a table reads empty")
        << bulkAnswer(RequestId, {{a, Ber::NoSuchInstance, {}}}) << next << a << QByteArrayList{R"("")"};
    QTest::newRow("genErr fails the walk")
        << bulkAnswer(RequestId, {{a, str, "x"}}, 5) << failed << Base << QByteArrayList{};
    QTest::newRow("noSuchName is no end in v2c")
        << bulkAnswer(RequestId, {{a, str, "x"}}, 2) << failed << Base << QByteArrayList{};
    QTest::newRow("no binding") << bulkAnswer(RequestId, {}) << failed << Base << QByteArrayList{};
    QTest::newRow("another request-id") << bulkAnswer(RequestId + 1, {{a, str, "x"}})
                                        << int(WalkVerdict::Ignored) << Base << QByteArrayList{};
}

void TestTableWalk::bulkStep() {
    QFETCH(QByteArray, datagram);
    QFETCH(int, verdict);
    QFETCH(QByteArray, askedAfter);
    QFETCH(QByteArrayList, rows);
    TableRowsBuilder builder(Base);
    auto asked = *Ber::parseOidText(Base);
    const auto step = bulkWalkStep(datagram, V2cRequest, asked, builder, WalkLimits{});
    QCOMPARE(int(step.verdict), verdict);
    QCOMPARE(Ber::oidText(asked), askedAfter);
    QCOMPARE(builder.rows(), rows);
}

void TestTableWalk::notIncreasingFails_data() {
    QTest::addColumn<QByteArray>("reached");
    // Both identifiers lie inside the base, so the order check alone can refuse them.
    QTest::newRow("the same identifier") << Base + ".1.1.127.0.0.0";
    QTest::newRow("one before it") << Base + ".1.1.10.0.0.0";
}

// A GetNext agent that answers inside the base but not after the identifier asked would make the
// walk go round for ever: it fails, as snmpwalk's "OID not increasing" does.
void TestTableWalk::notIncreasingFails() {
    QFETCH(QByteArray, reached);
    // The walk starts from a cell already reached, because nothing inside the base sorts before
    // the base itself.
    const QByteArray from = Base + ".1.1.127.0.0.0";
    TableRowsBuilder rows(Base);
    auto asked = *Ber::parseOidText(from);
    const auto step = walkStep(answer(RequestId, reached, "a"), V1Request, asked, rows, WalkLimits{});
    QCOMPARE(int(step.verdict), int(WalkVerdict::Failed));
    QVERIFY2(step.error.contains(QStringLiteral("OID not increasing")), qPrintable(step.error));
    QCOMPARE(Ber::oidText(asked), from);
    QCOMPARE(rows.cellCount(), qsizetype(0));
}

QTEST_GUILESS_MAIN(TestTableWalk)
#include "tst_tablewalk.moc"
