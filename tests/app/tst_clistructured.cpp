/*
 * Checks the JSON and CSV output of the command-line program at two levels. The tests of values,
 * fields, cells and pane records call the App::Structured functions directly on small data rows.
 * The others start the real program, in most cases against a ScriptedAgent on the loopback
 * address, and checkAllFormats runs one command as text, JSON and CSV and lets a Python script
 * compare the three. The agent must hold its values before the first run and keep them unchanged
 * until the last. Those comparisons need /usr/bin/python3 and the VELMORA_SOURCE_DIR variable.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/structuredoutput.h"
#include "routersim/mib.h"
#include "support/programrun.h"
#include "support/scriptedagent.h"

using namespace Snmp;
using TestSupport::ScriptedAgent;

namespace {
using Run = TestSupport::ProgramRun;

Run runCli(const QStringList &arguments) {
    return TestSupport::RunProgram(QStringLiteral(VELMORA_CLI_PATH), arguments);
}

// Checks one command's JSON and CSV against its text with Python's json and csv modules; empty
// when they agree, else what differs.
QString pythonCheck(const QString &kind, const QByteArray &text, const QByteArray &json,
                    const QByteArray &csv) {
    // Has to live until the script has ended, since its destructor deletes the three files the
    // script reads.
    QTemporaryDir dir;
    const QStringList names{QStringLiteral("out.txt"), QStringLiteral("out.json"), QStringLiteral("out.csv")};
    const QByteArray contents[] = {text, json, csv};
    QStringList paths;
    // names and contents run in parallel, and paths keeps their order: the script receives the
    // kind, then the text, JSON and CSV files.
    for (int i = 0; i < 3; ++i) {
        QFile file(dir.filePath(names.at(i)));
        // A short write counts as a failure too, so the script never compares a truncated file.
        // Each file is closed at the end of its pass through the loop, before Python starts.
        if (!file.open(QIODevice::WriteOnly) || file.write(contents[i]) != contents[i].size())
            return QStringLiteral("cannot write ") + file.fileName();
        paths.append(file.fileName());
    }
    QProcess python;
    // Merging the channels puts a Python traceback from standard error into the text returned
    // below.
    python.setProcessChannelMode(QProcess::MergedChannels);
    // Python's own parsers read the output, so a mistake in the program's writer cannot be hidden
    // by the same mistake in a matching reader.
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{qEnvironmentVariable("VELMORA_SOURCE_DIR") +
                                 QStringLiteral("/tests/app/structured_check.py"),
                             kind} +
                     paths);
    if (!python.waitForFinished(20000))
        return QStringLiteral("python3 did not finish");
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QString::fromUtf8(python.readAll());
    return {};
}

// The simulator's router data served as it stands: no clock or traffic moves a value between the
// runs that are compared.
bool loadRouterData(ScriptedAgent &agent) {
    QFile file(qEnvironmentVariable("VELMORA_SOURCE_DIR") +
               QStringLiteral("/tools/routersim/data/router.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const auto load = RouterSim::parseMib(file.readAll(), file.fileName());
    // A data file that does not parse ends the load here, and the caller's QVERIFY stops the test
    // before any command is run.
    if (!load.ok())
        return false;
    for (const auto &[oid, entry] : load.mib.entries()) {
        // The first wire sub-identifier joins the first two arcs (X.690 section 8.19.4).
        const std::uint64_t first = std::min<std::uint64_t>(oid.front() / 40, 2);
        // A first value of 43 gives 43 / 40 = 1 and 43 - 40 = 3, so "1.3". The cap at 2 is needed
        // because the second arc under 2 may exceed 39: 180 gives 4, capped to 2, and 180 - 80 =
        // 100, so "2.100".
        QByteArray dotted = QByteArray::number(first) + '.' + QByteArray::number(oid.front() - first * 40);
        // Starts at 1 because the front value has already supplied the first two arcs.
        for (std::size_t i = 1; i < oid.size(); ++i)
            dotted += '.' + QByteArray::number(oid[i]);
        // Tag and content are handed over just as the parser stored them, so no value is converted
        // on the way to the agent.
        agent.set(dotted, entry.value.tag, entry.value.content);
    }
    return true;
}

// An empty format leaves the list as it was, and the command then runs in its default text form.
QStringList withFormat(QStringList arguments, const QString &format) {
    if (!format.isEmpty())
        arguments << QStringLiteral("--format") << format;
    return arguments;
}

// Takes the text run as the reference for the other two. A failed check returns from this function
// only, so a test that calls it several times still goes on to its next command.
void checkAllFormats(const QStringList &command, const QString &kind) {
    const auto text = runCli(command);
    const auto json = runCli(withFormat(command, QStringLiteral("json")));
    const auto csv = runCli(withFormat(command, QStringLiteral("csv")));
    QCOMPARE(text.exitCode, 0);
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(csv.exitCode, 0);
    // Standard error must not depend on the format: whatever the text run reports there, the other
    // two report byte for byte.
    QCOMPARE(json.err, text.err);
    QCOMPARE(csv.err, text.err);
    // Without this, three empty outputs might agree and prove nothing.
    QVERIFY(!text.out.isEmpty());
    const QString problem = pythonCheck(kind, text.out, json.out, csv.out);
    // The raw JSON goes into the failure message; reading it as Latin-1 gives every byte a
    // character, even where the output is not valid UTF-8.
    QVERIFY2(problem.isEmpty(),
             qPrintable(problem + QStringLiteral("\njson: ") + QString::fromLatin1(json.out)));
}
} // namespace

class TestCliStructured : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void jsonValues_data();
    void jsonValues();
    void jsonByColumn_data();
    void jsonByColumn();
    void octetsGoByColumnNotByContent();
    void csvFields_data();
    void csvFields();
    void rowCellsUndoTheQuoting_data();
    void rowCellsUndoTheQuoting();
    void paneRecords_data();
    void paneRecords();
    void everyCommandAgreesWithTheText_data();
    void everyCommandAgreesWithTheText();
    void awkwardBytesAgreeWithTheText_data();
    void awkwardBytesAgreeWithTheText();
    void formatErrors_data();
    void formatErrors();
};

// Here the bytes alone decide the JSON form, without any knowledge of the object they came from;
// jsonByColumn covers the typed variant.
void TestCliStructured::jsonValues_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("number") << QByteArray("4294967295") << QByteArray("4294967295");
    QTest::newRow("negative") << QByteArray("-35") << QByteArray("-35");
    QTest::newRow("zero") << QByteArray("0") << QByteArray("0");
    // JSON allows no leading zeros in a number, and reading the value as 7 would lose the two
    // zeros.
    QTest::newRow("leading zero stays text") << QByteArray("007") << QByteArray("\"007\"");
    // The value is ten times 2^64, so it fits no 64-bit integer and must keep its digits as a
    // string.
    QTest::newRow("past 64 bits stays text")
        << QByteArray("184467440737095516160") << QByteArray("\"184467440737095516160\"");
    QTest::newRow("address") << QByteArray("127.0.0.2") << QByteArray("\"127.0.0.2\"");
    QTest::newRow("empty") << QByteArray() << QByteArray("\"\"");
    QTest::newRow("utf-8") << QByteArray("priv\xc3\xa9") << QByteArray("\"priv\xc3\xa9\"");
    QTest::newRow("escapes") << QByteArray("a\"b\\c\td\x01", 8) << QByteArray("\"a\\\"b\\\\c\\td\\u0001\"");
    // Byte e9 opens a three-byte UTF-8 sequence, but nothing follows it. The whole value then goes
    // out as hexadecimal, which loses no byte, where a replacement character would.
    QTest::newRow("not utf-8") << QByteArray("V1.00\xe9") << QByteArray("{\"hex\":\"56312e3030e9\"}");
}

void TestCliStructured::jsonValues() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, json);
    QCOMPARE(App::Structured::jsonValue(bytes), json);
}

// Here the object identifier and the tag decide as well as the bytes. An octet string is written
// as text only under a column known to hold text; the rows check both sides of that rule.
void TestCliStructured::jsonByColumn_data() {
    QTest::addColumn<QByteArray>("oid");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("text") << QByteArray("1.3.6.1.2.1.1.5.0") << int(Ber::OctetString)
                          << QByteArray("dsl-router") << QByteArray("\"dsl-router\"");
    // The bytes alone would give the number 12345; the text column keeps the quotes.
    QTest::newRow("text of digits") << QByteArray("1.3.6.1.2.1.1.5.0") << int(Ber::OctetString)
                                    << QByteArray("12345") << QByteArray("\"12345\"");
    QTest::newRow("text not utf-8") << QByteArray("1.3.6.1.4.1.171.11.1.1.1.0") << int(Ber::OctetString)
                                    << QByteArray("V1.00\xe9") << QByteArray("{\"hex\":\"56312e3030e9\"}");
    QTest::newRow("text with a control character")
        << QByteArray("1.3.6.1.2.1.2.2.1.2.1") << int(Ber::OctetString) << QByteArray("a\nb")
        << QByteArray("\"a\\nb\"");
    // All six bytes are printable letters, yet the column holds hardware addresses, so the result
    // must be hexadecimal.
    QTest::newRow("hardware address of letters")
        << QByteArray("1.3.6.1.2.1.2.2.1.6.2") << int(Ber::OctetString) << QByteArray("ZABCDE")
        << QByteArray("{\"hex\":\"5a4142434445\"}");
    // The index behind this column has five parts, the interface number 4 and an IPv4 address, so
    // the column must be recognised under an index longer than one number.
    QTest::newRow("hardware address of digits")
        << QByteArray("1.3.6.1.2.1.4.22.1.2.4.192.168.0.10") << int(Ber::OctetString) << QByteArray("123456")
        << QByteArray("{\"hex\":\"313233343536\"}");
    // With no column to go by, octets fall back to hexadecimal even when they would read well as
    // text.
    QTest::newRow("octets of an unknown object")
        << QByteArray("1.3.6.1.4.1.99999.1.2.0") << int(Ber::OctetString) << QByteArray("row 1")
        << QByteArray("{\"hex\":\"726f772031\"}");
    QTest::newRow("integer") << QByteArray("1.3.6.1.2.1.2.2.1.8.1") << int(Ber::Integer) << QByteArray("-3")
                             << QByteArray("-3");
    // This is 2^64 - 1, the largest Counter64. A double cannot hold it exactly, so the digits must
    // reach the output without passing through one.
    QTest::newRow("counter64") << QByteArray("1.3.6.1.2.1.31.1.1.1.6.1") << int(Ber::Counter64)
                               << QByteArray("18446744073709551615") << QByteArray("18446744073709551615");
    QTest::newRow("timeticks") << QByteArray("1.3.6.1.2.1.1.3.0") << int(Ber::TimeTicks) << QByteArray("100")
                               << QByteArray("100");
    QTest::newRow("ip address") << QByteArray("1.3.6.1.2.1.4.20.1.1.127.0.0.1") << int(Ber::IpAddress)
                                << QByteArray("127.0.0.1") << QByteArray("\"127.0.0.1\"");
    QTest::newRow("object identifier") << QByteArray("1.3.6.1.2.1.1.2.0") << int(Ber::ObjectId)
                                       << QByteArray("1.3.6.1.4.1.171") << QByteArray("\"1.3.6.1.4.1.171\"");
    QTest::newRow("opaque") << QByteArray("1.3.6.1.4.1.99999.1.3.0") << int(Ber::Opaque) << QByteArray("ab")
                            << QByteArray("{\"hex\":\"6162\"}");
}

void TestCliStructured::jsonByColumn() {
    QFETCH(QByteArray, oid);
    QFETCH(int, tag);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, json);
    // The tag travels through the table as an int and is narrowed again here; the BER tags used in
    // the rows fit in one byte.
    QCOMPARE(App::Structured::jsonTyped(oid, static_cast<std::uint8_t>(tag), value), json);
}

// The same bytes come out as their column says, in get, walk and dump alike: a name of digits stays
// a name, a hardware address of letters stays octets.
void TestCliStructured::octetsGoByColumnNotByContent() {
    ScriptedAgent agent;
    agent.set("1.3.6.1.2.1.2.2.1.1.1", Ber::Integer, Ber::integerContent(1));
    agent.set("1.3.6.1.2.1.2.2.1.2.1", Ber::OctetString, "12345");
    agent.set("1.3.6.1.2.1.2.2.1.6.1", Ber::OctetString, "ZABCDE");
    // The first six entries address the agent and the last two choose JSON. The order matters: the
    // text run at the end takes at.mid(0, 6) to drop the format.
    const QStringList at{QStringLiteral("--host"),      QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                         QString::number(agent.port()), QStringLiteral("--timeout"), QStringLiteral("2000"),
                         QStringLiteral("--format"),    QStringLiteral("json")};
    const auto name =
        runCli(QStringList{QStringLiteral("get"), QStringLiteral("1.3.6.1.2.1.2.2.1.2.1")} + at);
    QCOMPARE(name.exitCode, 0);
    QCOMPARE(name.out,
             QByteArray("{\"command\":\"get\",\"oid\":\"1.3.6.1.2.1.2.2.1.2.1\",\"value\":\"12345\"}\n"));
    const auto address =
        runCli(QStringList{QStringLiteral("get"), QStringLiteral("1.3.6.1.2.1.2.2.1.6.1")} + at);
    QCOMPARE(address.exitCode, 0);
    QCOMPARE(address.out, QByteArray("{\"command\":\"get\",\"oid\":\"1.3.6.1.2.1.2.2.1.6.1\","
                                     "\"value\":{\"hex\":\"5a4142434445\"}}\n"));
    const auto walk = runCli(QStringList{QStringLiteral("walk"), QStringLiteral("1.3.6.1.2.1.2.2")} + at);
    QCOMPARE(walk.exitCode, 0);
    // Rows follow the order of the object identifiers, so index, name and address come out as
    // three rows of one cell each, and each cell takes the form that get gave it.
    QCOMPARE(walk.out, QByteArray("{\"command\":\"walk\",\"oid\":\"1.3.6.1.2.1.2.2\","
                                  "\"rows\":[[1],[\"12345\"],[{\"hex\":\"5a4142434445\"}]]}\n"));
    const auto dump = runCli(QStringList{QStringLiteral("dump"), QStringLiteral("interfaces")} + at);
    QCOMPARE(dump.exitCode, 0);
    QCOMPARE(dump.out,
             QByteArray("{\"command\":\"dump\",\"group\":\"interfaces\",\"heading\":\"Dump of raw "
                        "Interface table\",\"rows\":[[1],[\"12345\"],[{\"hex\":\"5a4142434445\"}]]}\n"));
    // The text shows the address in hexadecimal too.
    const auto text =
        runCli(QStringList{QStringLiteral("get"), QStringLiteral("1.3.6.1.2.1.2.2.1.6.1")} + at.mid(0, 6));
    QCOMPARE(text.out, QByteArray("5a4142434445\n"));
}

// A field is quoted only when it holds a comma, a quote or a line break, and a quote inside it is
// doubled. An empty value stays empty, without quotes.
void TestCliStructured::csvFields_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << QByteArray("ppp1") << QByteArray("ppp1");
    QTest::newRow("comma") << QByteArray("a,b") << QByteArray("\"a,b\"");
    QTest::newRow("quote") << QByteArray("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line end") << QByteArray("a\r\nb") << QByteArray("\"a\r\nb\"");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestCliStructured::csvFields() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, field);
    QCOMPARE(App::Structured::csvField(bytes), field);
}

// Covers the way back from a quoted text row to its raw cells.
void TestCliStructured::rowCellsUndoTheQuoting_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QList<QByteArray>>("cells");
    QTest::newRow("one") << QByteArray("\"3\"") << QList<QByteArray>{"3"};
    QTest::newRow("two") << QByteArray("\"a\",\"b\"") << QList<QByteArray>{"a", "b"};
    // In the first cell the doubled quote becomes one quote and the comma after it is data; the
    // second cell is empty. A plain split at commas would give three pieces instead of these two
    // cells.
    QTest::newRow("quote and comma") << QByteArray("\"x\"\",y\",\"\"") << QList<QByteArray>{"x\",y", ""};
    // An empty row has no cells at all, which differs from a row with one empty cell.
    QTest::newRow("nothing") << QByteArray() << QList<QByteArray>{};
}

void TestCliStructured::rowCellsUndoTheQuoting() {
    QFETCH(QByteArray, row);
    QFETCH(QList<QByteArray>, cells);
    QCOMPARE(App::Structured::rowCells(row), cells);
}

// Covers the layouts that can be turned into name and value records, and one text that cannot.
void TestCliStructured::paneRecords_data() {
    using Record = App::Structured::Record;
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("records");
    QTest::addColumn<QList<Record>>("expected");
    // The first line supplies the names and the next one the values; the leading space is dropped
    // and the blank line adds no record.
    QTest::newRow("tab table") << QStringList{QStringLiteral(" Address\tPort"),
                                              QStringLiteral(" 0.0.0.0\t67"), QStringLiteral(" ")}
                               << true << QList<Record>{Record{{"Address", "0.0.0.0"}, {"Port", "67"}}};
    // The blank line parts two records that share the same names. The last name has nothing after
    // its colon and must still appear, with an empty value.
    QTest::newRow("two pairs a line")
        << QStringList{QStringLiteral("     Metric1: 0      Metric2: -1"), QStringLiteral(" "),
                       QStringLiteral("     Metric1: 5      Metric2: ")}
        << true
        << QList<Record>{Record{{"Metric1", "0"}, {"Metric2", "-1"}},
                         Record{{"Metric1", "5"}, {"Metric2", ""}}};
    // Port occurs on two lines, so the first word of each line is put in front to keep the names
    // apart: "Local Port" and "Remote Port". The double space in "Local  IP" shrinks to one.
    QTest::newRow("a name twice") << QStringList{QStringLiteral("     State: listen"),
                                                 QStringLiteral(" Local  IP: 0.0.0.0  Port: 23"),
                                                 QStringLiteral(" Remote IP: 0.0.0.0  Port: 0"),
                                                 QStringLiteral(" ")}
                                  << true
                                  << QList<Record>{Record{{"State", "listen"},
                                                          {"Local IP", "0.0.0.0"},
                                                          {"Local Port", "23"},
                                                          {"Remote IP", "0.0.0.0"},
                                                          {"Remote Port", "0"}}};
    // Lines without a table must give no result at all, not an empty list of records.
    QTest::newRow("free text") << QStringList{QStringLiteral("no table here")} << false << QList<Record>{};
}

void TestCliStructured::paneRecords() {
    QFETCH(QStringList, lines);
    QFETCH(bool, records);
    QFETCH(QList<App::Structured::Record>, expected);
    const auto parsed = App::Structured::paneRecords(lines);
    // Compared first because QCOMPARE returns on a mismatch. In the free-text row the expected
    // list is not used.
    QCOMPARE(parsed.has_value(), records);
    if (parsed)
        QCOMPARE(*parsed, expected);
}

// Every command with every page, on the simulator's router data.
void TestCliStructured::everyCommandAgreesWithTheText_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("kind");
    QTest::newRow("get sysDescr") << QStringList{QStringLiteral("get"), QStringLiteral("1.3.6.1.2.1.1.1.0")}
                                  << QStringLiteral("get");
    QTest::newRow("get ifInOctets") << QStringList{QStringLiteral("get"),
                                                   QStringLiteral("1.3.6.1.2.1.2.2.1.10.1")}
                                    << QStringLiteral("get");
    QTest::newRow("walk ifTable") << QStringList{QStringLiteral("walk"), QStringLiteral("1.3.6.1.2.1.2.2")}
                                  << QStringLiteral("walk");
    QTest::newRow("walk system") << QStringList{QStringLiteral("walk"), QStringLiteral("1.3.6.1.2.1.1")}
                                 << QStringLiteral("walk");
    // One row for each page, so a failure names the page it belongs to.
    for (const char *page : {"system", "interfaces", "ip", "icmp", "snmp", "tcp", "udp"}) {
        QTest::newRow(qPrintable(QStringLiteral("page ") + QLatin1String(page)))
            << QStringList{QStringLiteral("page"), QString::fromLatin1(page)} << QStringLiteral("page");
    }
    QTest::newRow("dump interfaces") << QStringList{QStringLiteral("dump"), QStringLiteral("interfaces")}
                                     << QStringLiteral("dump");
    QTest::newRow("dump ip") << QStringList{QStringLiteral("dump"), QStringLiteral("ip")}
                             << QStringLiteral("dump");
}

void TestCliStructured::everyCommandAgreesWithTheText() {
    QFETCH(QStringList, command);
    QFETCH(QString, kind);
    // Each row gets an agent of its own, which has to stay alive through all three runs and the
    // comparison.
    ScriptedAgent agent;
    QVERIFY(loadRouterData(agent));
    // The port is known only once the agent exists, so the address is added here and not in the
    // data rows.
    command << QStringLiteral("--host") << QStringLiteral("127.0.0.1") << QStringLiteral("--port")
            << QString::number(agent.port()) << QStringLiteral("--timeout") << QStringLiteral("2000");
    checkAllFormats(command, kind);
}

// These values strain quoting and encoding: invalid UTF-8, delimiters, control bytes, multi-byte
// characters and text that looks like a number.
void TestCliStructured::awkwardBytesAgreeWithTheText_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("latin-1") << QByteArray("V1.00\xe9");
    QTest::newRow("quotes and commas") << QByteArray("a \"b\", c");
    // The length is given because the first byte is zero; without it the literal would end there
    // and the value would be empty.
    QTest::newRow("control bytes") << QByteArray("\x00\x01\x02\xff", 4);
    QTest::newRow("utf-8") << QByteArray("r\xc3\xa9seau");
    QTest::newRow("number") << QByteArray("12345");
}

// The same value read by get, in a walk, on the System page and in a dump.
void TestCliStructured::awkwardBytesAgreeWithTheText() {
    QFETCH(QByteArray, value);
    ScriptedAgent agent;
    agent.set("1.3.6.1.2.1.2.1.0", Ber::Integer, Ber::integerContent(1));
    agent.set("1.3.6.1.2.1.2.2.1.1.1", Ber::Integer, Ber::integerContent(1));
    // The value sits under three objects: the interface name, which the walk and the dump reach,
    // the system description, which get asks for, and an enterprise object that jsonByColumn also
    // expects to be text.
    agent.set("1.3.6.1.2.1.2.2.1.2.1", Ber::OctetString, value);
    agent.set("1.3.6.1.4.1.171.11.1.1.1.0", Ber::OctetString, value);
    agent.set("1.3.6.1.2.1.1.1.0", Ber::OctetString, value);
    // Carries no --format, since checkAllFormats adds it for the JSON and CSV runs itself.
    const QStringList at{QStringLiteral("--host"),      QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                         QString::number(agent.port()), QStringLiteral("--timeout"), QStringLiteral("2000")};
    checkAllFormats(QStringList{QStringLiteral("get"), QStringLiteral("1.3.6.1.2.1.1.1.0")} + at,
                    QStringLiteral("get"));
    checkAllFormats(QStringList{QStringLiteral("walk"), QStringLiteral("1.3.6.1.2.1.2.2")} + at,
                    QStringLiteral("walk"));
    checkAllFormats(QStringList{QStringLiteral("page"), QStringLiteral("system")} + at,
                    QStringLiteral("page"));
    checkAllFormats(QStringList{QStringLiteral("dump"), QStringLiteral("interfaces")} + at,
                    QStringLiteral("dump"));
}

void TestCliStructured::formatErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("unknown format") << QStringList{QStringLiteral("get"), QStringLiteral("1.3.6"),
                                                   QStringLiteral("--format"), QStringLiteral("xml")}
                                    << QByteArray("velmora-cli: --format must be text, json or csv\n");
    // The format name is valid here; it is the command that has no structured form, so the message
    // must name the command.
    QTest::newRow("text only") << QStringList{QStringLiteral("mode"), QStringLiteral("--format"),
                                              QStringLiteral("json")}
                               << QByteArray("velmora-cli: mode has only the text format\n");
}

void TestCliStructured::formatErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    // Refused before anything is sent: the address is never asked.
    const auto run = runCli(arguments << QStringLiteral("--host") << QStringLiteral("127.0.0.1"));
    QCOMPARE(run.exitCode, 1);
    // Standard output must stay empty, so a caller that parses it never receives half a document
    // along with the error.
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, message);
}

// A core application is enough, as the tests only call functions and start child processes, so no
// display is needed.
QTEST_GUILESS_MAIN(TestCliStructured)
#include "tst_clistructured.moc"
