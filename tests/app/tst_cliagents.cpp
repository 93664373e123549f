#include <QFile>
#include <QHash>
#include <QNetworkDatagram>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <map>
#include <memory>

#include "app/structuredoutput.h"
#include "snmp/codec/ber.h"
#include "snmp/codec/message.h"
#include "snmp/codec/tablerows.h"
#include "snmp/codec/valuetext.h"
#include "support/programrun.h"
#include "support/scriptedagent.h"
#include "support/snmpdpeer.h"

// velmora-cli and net-snmp's own tools side by side on the same agents: net-snmp's snmpd (as it
// stands, made to refuse, or behind a relay that loses requests) and scripted agents for what snmpd
// never does. Where the tools succeed, velmora-cli succeeds with the same values; where they fail,
// it fails too.

using namespace Snmp;
using TestSupport::ScriptedAgent;

namespace {
using Run = TestSupport::ProgramRun;

// The net-snmp options of every comparison: numeric identifiers, quick lines "OID value", octet
// strings in hexadecimal, numbers for enumerations and time ticks.
const QStringList NetSnmpOutput{QStringLiteral("-On"), QStringLiteral("-Oq"), QStringLiteral("-Ox"),
                                QStringLiteral("-Oe"), QStringLiteral("-Ot")};

Run runCli(const QStringList &arguments) {
    return TestSupport::RunProgram(QStringLiteral(VELMORA_CLI_PATH), arguments);
}

// A net-snmp tool with no MIB loaded: its output does not depend on the machine's MIB files.
Run runTool(const QString &tool, const QStringList &arguments,
            const QList<std::pair<QString, QString>> &environment = {{QStringLiteral("MIBS"), QString()}}) {
    return TestSupport::RunProgram(tool, arguments, {}, environment);
}

bool netSnmpInstalled() {
    for (const char *tool : {"snmpget", "snmpwalk", "snmpbulkwalk", "snmptable"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    }
    return TestSupport::SnmpdPeer::available();
}

// The values a net-snmp tool printed ("-Oq -On -Ox" lines, a long hex string going on over several
// lines), as velmora-cli shows them: octets as they are, or in hexadecimal for a hardware address or
// octets with a control character; identifiers without their leading dot. Lines that name an
// exception or the end of the view are not values.
QList<QByteArray> netSnmpValues(const QByteArray &out) {
    QList<std::pair<QByteArray, QByteArray>> lines;
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith('.'))
            lines.append({line.left(line.indexOf(' ')), line.mid(line.indexOf(' ') + 1)});
        else if (!lines.isEmpty() && lines.last().second.startsWith('"') &&
                 !lines.last().second.endsWith('"'))
            lines.last().second += line;
    }
    QList<QByteArray> values;
    for (auto [oid, value] : lines) {
        if (value.startsWith("No Such ") || value.startsWith("No more variables"))
            continue;
        if (value.startsWith('"')) {
            const QByteArray octets = QByteArray::fromHex(value.mid(1, value.size() - 2).replace(' ', ""));
            value = isHardwareAddress(oid.mid(1)) ? octets.toHex() : tableCellText(octets);
        } else if (value.startsWith('.')) {
            value = value.mid(1);
        }
        values.append(value);
    }
    return values;
}

// The values of velmora-cli's walk or get text: one quoted cell per line for a walk, the value
// itself for a get. The empty cell a failed walk ends with is the request that failed, not a value.
QList<QByteArray> ourValues(const QByteArray &out, bool walk, bool failed) {
    QList<QByteArray> values;
    if (!walk)
        return out.isEmpty() ? values : QList<QByteArray>{out.chopped(1)};
    for (const QByteArray &line : out.split('\n')) {
        if (!line.isEmpty())
            values.append(App::Structured::rowCells(line));
    }
    if (failed && !values.isEmpty() && values.last().isEmpty())
        values.removeLast();
    return values;
}

// Passes datagrams between the programs and an agent and loses every tenth request of each program
// (the first, the eleventh, ...), as a busy link would.
class LossyRelay final : public QObject {
public:
    explicit LossyRelay(quint16 agentPort)
        : m_agentPort(agentPort) {
        m_front.bind(QHostAddress::LocalHost, 0);
        connect(&m_front, &QUdpSocket::readyRead, this, [this] {
            while (m_front.hasPendingDatagrams()) {
                const auto datagram = m_front.receiveDatagram();
                const auto client = static_cast<quint16>(datagram.senderPort());
                auto &back = m_backs[client];
                if (!back) {
                    back = std::make_unique<QUdpSocket>();
                    back->bind(QHostAddress::LocalHost, 0);
                    connect(back.get(), &QUdpSocket::readyRead, this, [this, client] {
                        auto &socket = *m_backs[client];
                        while (socket.hasPendingDatagrams())
                            m_front.writeDatagram(socket.receiveDatagram().data(), QHostAddress::LocalHost,
                                                  client);
                    });
                }
                if (++m_seen[client] % 10 == 1) {
                    ++m_lost;
                    continue;
                }
                back->writeDatagram(datagram.data(), QHostAddress::LocalHost, m_agentPort);
            }
        });
    }
    quint16 port() const { return m_front.localPort(); }
    int lost() const { return m_lost; }

private:
    quint16 m_agentPort;
    QUdpSocket m_front;
    std::map<quint16, std::unique_ptr<QUdpSocket>> m_backs;
    QHash<quint16, int> m_seen;
    int m_lost = 0;
};

// A response of the request's version and request-id, with changes to what a real answer carries.
QByteArray answer(const Message &request, std::uint8_t tag, const QByteArray &content,
                  const QByteArray &community, std::uint8_t pduType = Ber::GetResponse) {
    Message message;
    message.version = request.version;
    message.community = community;
    message.pduType = pduType;
    message.requestId = request.requestId;
    message.bindings.append(Binding{request.bindings.first().name, tag, content});
    return encodeMessage(message);
}

// The behaviours of the scripted agents, by name.
void script(ScriptedAgent &agent, const QString &behaviour) {
    agent.set("1.3.6.1.2.1.1.1.0", Ber::OctetString, "DSL router");
    for (int n = 1; n <= 3; ++n)
        agent.set("1.3.6.1.4.1.99999.3." + QByteArray::number(n) + ".0", Ber::Integer,
                  Ber::integerContent(n));
    if (behaviour == QLatin1String("genErr")) {
        agent.setHandler([](const Message &request, int) {
            return ScriptedAgent::response(request, request.bindings.first().name, Ber::Null, {}, 5);
        });
    } else if (behaviour == QLatin1String("wrong PDU type")) {
        // A GetRequest back, as a confused agent or a reflector would send.
        agent.setHandler([](const Message &request, int) {
            return answer(request, Ber::OctetString, "DSL router", request.community, Ber::GetRequest);
        });
    } else if (behaviour == QLatin1String("wrong community")) {
        agent.setHandler([](const Message &request, int) {
            return answer(request, Ber::OctetString, "DSL router", "other");
        });
    } else if (behaviour == QLatin1String("echo")) {
        agent.setHandler([](const Message &request, int) { return encodeMessage(request); });
    } else if (behaviour == QLatin1String("over-long counter")) {
        // A Counter32 of 504 octets: 42 at the end, as no Counter32 can be.
        agent.setHandler([](const Message &request, int) {
            return answer(request, Ber::Counter, QByteArray(503, '\0') + '\x2a', request.community);
        });
    } else if (behaviour == QLatin1String("not increasing")) {
        // After .3.2.0 the agent goes back to .3.1.0: as the answer to a GetNext of .3.2.0, and as the
        // third binding of a GetBulk answer.
        agent.setHandler([&agent](const Message &request, int) -> std::optional<QByteArray> {
            const auto name = [](const char *oid) { return *Ber::parseOidText(oid); };
            if (request.pduType == Ber::GetBulkRequest) {
                Message bulk;
                bulk.version = request.version;
                bulk.community = request.community;
                bulk.pduType = Ber::GetResponse;
                bulk.requestId = request.requestId;
                for (const int n : {1, 2, 1}) {
                    const QByteArray oid = "1.3.6.1.4.1.99999.3." + QByteArray::number(n) + ".0";
                    bulk.bindings.append(
                        Binding{*Ber::parseOidText(oid), Ber::Integer, Ber::integerContent(n)});
                }
                return encodeMessage(bulk);
            }
            if (request.bindings.first().nameText() != "1.3.6.1.4.1.99999.3.2.0")
                return agent.standardAnswer(request);
            return ScriptedAgent::response(request, name("1.3.6.1.4.1.99999.3.1.0"), Ber::Integer,
                                           Ber::integerContent(1));
        });
    }
}

// snmpd's configurations: "plain" (this machine's MIB-II and a few objects of ours), "small
// messages" (answers of at most 484 octets and a 600-octet object, so that it answers tooBig).
QStringList snmpdConfig(const QString &kind) {
    QStringList config{QStringLiteral("override .1.3.6.1.4.1.99999.1.1.0 integer 7"),
                       QStringLiteral("override .1.3.6.1.4.1.99999.1.3.0 integer 8"),
                       QStringLiteral("override .1.3.6.1.4.1.99999.10.1.0 integer 10")};
    // A table of 24 rows for the walks that lose requests.
    for (int row = 1; row <= 24; ++row)
        config.append(
            QStringLiteral("override .1.3.6.1.4.1.99999.2.1.1.%1 integer %2").arg(row).arg(row * 11));
    if (kind == QLatin1String("small messages")) {
        config.append(QStringLiteral("[snmp] sendMessageMaxSize 484"));
        config.append(QStringLiteral("override .1.3.6.1.4.1.99999.1.2.0 octet_str \"%1\"")
                          .arg(QString(600, QLatin1Char('x'))));
    }
    return config;
}
// The three ip tables of MIB-II (RFC 1213) as a MIB module that snmptable reads, so that it lays
// them out by column from their definitions.
const char IpTablesMib[] = R"(VELMORA-TEST-IP-TABLES DEFINITIONS ::= BEGIN
ip OBJECT IDENTIFIER ::= { iso 3 6 1 2 1 4 }
ipAddrTable OBJECT-TYPE SYNTAX SEQUENCE OF IpAddrEntry ACCESS not-accessible STATUS mandatory ::= { ip 20 }
ipAddrEntry OBJECT-TYPE SYNTAX IpAddrEntry ACCESS not-accessible STATUS mandatory INDEX { ipAdEntAddr }
    ::= { ipAddrTable 1 }
IpAddrEntry ::= SEQUENCE { ipAdEntAddr IpAddress, ipAdEntIfIndex INTEGER, ipAdEntNetMask IpAddress,
    ipAdEntBcastAddr INTEGER, ipAdEntReasmMaxSize INTEGER }
ipAdEntAddr OBJECT-TYPE SYNTAX IpAddress ACCESS read-only STATUS mandatory ::= { ipAddrEntry 1 }
ipAdEntIfIndex OBJECT-TYPE SYNTAX INTEGER ACCESS read-only STATUS mandatory ::= { ipAddrEntry 2 }
ipAdEntNetMask OBJECT-TYPE SYNTAX IpAddress ACCESS read-only STATUS mandatory ::= { ipAddrEntry 3 }
ipAdEntBcastAddr OBJECT-TYPE SYNTAX INTEGER ACCESS read-only STATUS mandatory ::= { ipAddrEntry 4 }
ipAdEntReasmMaxSize OBJECT-TYPE SYNTAX INTEGER ACCESS read-only STATUS mandatory ::= { ipAddrEntry 5 }
ipRouteTable OBJECT-TYPE SYNTAX SEQUENCE OF IpRouteEntry ACCESS not-accessible STATUS mandatory ::= { ip 21 }
ipRouteEntry OBJECT-TYPE SYNTAX IpRouteEntry ACCESS not-accessible STATUS mandatory INDEX { ipRouteDest }
    ::= { ipRouteTable 1 }
IpRouteEntry ::= SEQUENCE { ipRouteDest IpAddress, ipRouteIfIndex INTEGER, ipRouteMetric1 INTEGER,
    ipRouteMetric2 INTEGER, ipRouteMetric3 INTEGER, ipRouteMetric4 INTEGER, ipRouteNextHop IpAddress,
    ipRouteType INTEGER, ipRouteProto INTEGER, ipRouteAge INTEGER, ipRouteMask IpAddress,
    ipRouteMetric5 INTEGER, ipRouteInfo OBJECT IDENTIFIER }
ipRouteDest OBJECT-TYPE SYNTAX IpAddress ACCESS read-write STATUS mandatory ::= { ipRouteEntry 1 }
ipRouteIfIndex OBJECT-TYPE SYNTAX INTEGER ACCESS read-write STATUS mandatory ::= { ipRouteEntry 2 }
ipRouteMetric1 OBJECT-TYPE SYNTAX INTEGER ACCESS read-write STATUS mandatory ::= { ipRouteEntry 3 }
ipRouteMetric2 OBJECT-TYPE SYNTAX INTEGER ACCESS read-write STATUS mandatory ::= { ipRouteEntry 4 }
ipRouteMetric3 OBJECT-TYPE SYNTAX INTEGER ACCESS read-write STATUS mandatory ::= { ipRouteEntry 5 }
ipRouteMetric4 OBJECT-TYPE SYNTAX INTEGER ACCESS read-write STATUS mandatory ::= { ipRouteEntry 6 }
ipRouteNextHop OBJECT-TYPE SYNTAX IpAddress ACCESS read-write STATUS mandatory ::= { ipRouteEntry 7 }
ipRouteType OBJECT-TYPE SYNTAX INTEGER { other(1), invalid(2), direct(3), indirect(4) }
    ACCESS read-write STATUS mandatory ::= { ipRouteEntry 8 }
ipRouteProto OBJECT-TYPE SYNTAX INTEGER { other(1), local(2), netmgmt(3), icmp(4), egp(5), ggp(6),
    hello(7), rip(8), is-is(9), es-is(10), ciscoIgrp(11), bbnSpfIgp(12), ospf(13), bgp(14) }
    ACCESS read-only STATUS mandatory ::= { ipRouteEntry 9 }
ipRouteAge OBJECT-TYPE SYNTAX INTEGER ACCESS read-write STATUS mandatory ::= { ipRouteEntry 10 }
ipRouteMask OBJECT-TYPE SYNTAX IpAddress ACCESS read-write STATUS mandatory ::= { ipRouteEntry 11 }
ipRouteMetric5 OBJECT-TYPE SYNTAX INTEGER ACCESS read-write STATUS mandatory ::= { ipRouteEntry 12 }
ipRouteInfo OBJECT-TYPE SYNTAX OBJECT IDENTIFIER ACCESS read-only STATUS mandatory ::= { ipRouteEntry 13 }
ipNetToMediaTable OBJECT-TYPE SYNTAX SEQUENCE OF IpNetToMediaEntry ACCESS not-accessible STATUS mandatory
    ::= { ip 22 }
ipNetToMediaEntry OBJECT-TYPE SYNTAX IpNetToMediaEntry ACCESS not-accessible STATUS mandatory
    INDEX { ipNetToMediaIfIndex, ipNetToMediaNetAddress } ::= { ipNetToMediaTable 1 }
IpNetToMediaEntry ::= SEQUENCE { ipNetToMediaIfIndex INTEGER, ipNetToMediaPhysAddress OCTET STRING,
    ipNetToMediaNetAddress IpAddress, ipNetToMediaType INTEGER }
ipNetToMediaIfIndex OBJECT-TYPE SYNTAX INTEGER ACCESS read-write STATUS mandatory ::= { ipNetToMediaEntry 1 }
ipNetToMediaPhysAddress OBJECT-TYPE SYNTAX OCTET STRING ACCESS read-write STATUS mandatory
    ::= { ipNetToMediaEntry 2 }
ipNetToMediaNetAddress OBJECT-TYPE SYNTAX IpAddress ACCESS read-write STATUS mandatory
    ::= { ipNetToMediaEntry 3 }
ipNetToMediaType OBJECT-TYPE SYNTAX INTEGER { other(1), invalid(2), dynamic(3), static(4) }
    ACCESS read-write STATUS mandatory ::= { ipNetToMediaEntry 4 }
END
)";

// One pane of the IP page: the table snmptable reads, and the pane's name for each of its columns.
struct IpPane {
    const char *pane;
    const char *table;
    QList<QByteArray> keys;
};

const IpPane IpPanes[] = {
    {"AddrTable_Memo", "ipAddrTable", {"IP", "Interface", "Subnet mask", "Broadcast", "ReasmMaxSize"}},
    {"RouteTable_Memo",
     "ipRouteTable",
     {"Destination", "Interface", "Metric1", "Metric2", "Metric3", "Metric4", "NextHop", "Type", "Proto",
      "Age", "Mask", "Metric5", "Info"}},
    {"MediaTable_Memo", "ipNetToMediaTable", {"Interface", "Physical address", "Net address", "Type"}},
};

// snmptable's rows of a table, each its index and then its cells as the IP page shows them: a cell
// the agent left out ("?") empty, octets in lower-case hexadecimal, an identifier in numbers
// (snmptable names the first arc: ccitt.0 is 0.0).
QList<QList<QByteArray>> snmptableRows(quint16 port, const QString &mibDir, const char *table,
                                       QByteArray &said) {
    const Run run =
        runTool(QStringLiteral("snmptable"),
                {QStringLiteral("-v1"), QStringLiteral("-c"), QStringLiteral("public"), QStringLiteral("-M"),
                 mibDir, QStringLiteral("-m"), QStringLiteral("ALL"), QStringLiteral("-Ci"),
                 QStringLiteral("-Ox"), QStringLiteral("-CH"), QStringLiteral("-Cf"), QStringLiteral("\t"),
                 QStringLiteral("127.0.0.1:%1").arg(port),
                 QStringLiteral("VELMORA-TEST-IP-TABLES::") + QLatin1String(table)},
                {{QStringLiteral("MIBS"), QString()}});
    said += run.out + run.err;
    QList<QList<QByteArray>> rows;
    if (run.exitCode != 0)
        return rows;
    for (const QByteArray &line : run.out.split('\n')) {
        if (!line.contains('\t'))
            continue; // the table's title and blank lines
        QList<QByteArray> cells = line.split('\t');
        for (QByteArray &cell : cells) {
            if (cell == "?")
                cell.clear();
            else if (cell.startsWith("ccitt."))
                cell = "0." + cell.mid(6);
            else if (cell.startsWith('"'))
                cell = cell.mid(1, cell.size() - 2).replace(' ', QByteArray()).toLower();
        }
        rows.append(cells);
    }
    return rows;
}

// The records of one pane in velmora-cli's page text: each a list of its values by the pane's keys.
QList<QList<QByteArray>> paneRecords(const QByteArray &out, const IpPane &pane) {
    const QStringList lines = QString::fromLatin1(out).split(QLatin1Char('\n'));
    qsizetype at = lines.indexOf(QStringLiteral("[%1]").arg(QLatin1String(pane.pane)));
    QStringList section;
    while (at >= 0 && ++at < lines.size() && !lines.at(at).startsWith(QLatin1Char('[')))
        section.append(lines.at(at));
    QList<QList<QByteArray>> records;
    const auto parsed = App::Structured::paneRecords(section);
    if (!parsed)
        return records;
    for (const auto &record : *parsed) {
        QList<QByteArray> values;
        for (const QByteArray &key : pane.keys) {
            QByteArray value = "(no " + key + ')';
            for (const auto &[name, text] : record) {
                if (name == key)
                    value = text;
            }
            values.append(value);
        }
        records.append(values);
    }
    return records;
}

// The ip group objects that the IP page reads, as fixed lines "OID TYPE VALUE" for passpersist.awk:
// twenty scalars, two addresses, three routes and two neighbours, each table without the columns
// `omitted` names (by entry and column, "21.1.4"). `subtrees` gets the objects and columns to
// register.
QByteArrayList fixedIpGroup(const QByteArrayList &omitted, QByteArrayList &subtrees) {
    const QByteArray ip = ".1.3.6.1.2.1.4.";
    QByteArrayList lines;
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 23}) {
        const QByteArray value = n == 1    ? "integer 1"
                                 : n == 2  ? "integer 64"
                                 : n == 13 ? "integer 60"
                                           : "counter " + QByteArray::number(n * 1111);
        subtrees.append(ip + QByteArray::number(n));
        lines.append(subtrees.last() + ".0 " + value);
    }
    struct Table {
        QByteArray entry;
        QByteArrayList types;
        QList<std::pair<QByteArray, QByteArrayList>> rows; // index, cells
    };
    const QList<Table> tables{
        {"20.1",
         {"ipaddress", "integer", "ipaddress", "integer", "integer"},
         {{"127.0.0.1", {"127.0.0.1", "1", "255.0.0.0", "0", "65535"}},
          {"192.168.0.1", {"192.168.0.1", "4", "255.255.255.0", "1", "1500"}}}},
        {"21.1",
         {"ipaddress", "integer", "integer", "integer", "integer", "integer", "ipaddress", "integer",
          "integer", "integer", "ipaddress", "integer", "objectid"},
         {{"0.0.0.0",
           {"0.0.0.0", "5", "1", "-1", "-1", "-1", "203.0.113.1", "4", "3", "120", "0.0.0.0", "-1", ".0.0"}},
          {"127.0.0.0",
           {"127.0.0.0", "1", "0", "-1", "-1", "-1", "0.0.0.0", "3", "2", "0", "255.0.0.0", "-1", ".0.0"}},
          {"192.168.0.0",
           {"192.168.0.0", "4", "0", "-1", "-1", "-1", "0.0.0.0", "3", "2", "0", "255.255.255.0", "-1",
            ".0.0"}}}},
        {"22.1",
         {"integer", "octet", "ipaddress", "integer"},
         {{"4.192.168.0.10", {"4", "00 50 BA 1C 2D 3E", "192.168.0.10", "3"}},
          {"4.192.168.0.11", {"4", "5A 41 42 43 44 45", "192.168.0.11", "4"}}}},
    };
    for (const Table &table : tables) {
        for (qsizetype column = 1; column <= table.types.size(); ++column) {
            const QByteArray name = table.entry + '.' + QByteArray::number(column);
            if (omitted.contains(name))
                continue;
            subtrees.append(ip + name);
            for (const auto &[index, cells] : table.rows)
                lines.append(subtrees.last() + '.' + index + ' ' + table.types.at(column - 1) + ' ' +
                             cells.at(column - 1));
        }
    }
    return lines;
}

// The awk that runs passpersist.awk; mawk must be told not to wait for a full buffer of input.
QStringList awkCommand() {
    if (const QString mawk = QStandardPaths::findExecutable(QStringLiteral("mawk")); !mawk.isEmpty())
        return {mawk, QStringLiteral("-W"), QStringLiteral("interactive")};
    if (const QString awk = QStandardPaths::findExecutable(QStringLiteral("awk")); !awk.isEmpty())
        return {awk};
    return {};
}
} // namespace

class TestCliAgents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void agreesWithNetSnmp_data();
    void agreesWithNetSnmp();
    void ipPageMatchesSnmptable_data();
    void ipPageMatchesSnmptable();
    void versionMismatchIsNamed_data();
    void versionMismatchIsNamed();
    void versionIsCheckedOnlyAfterSilence();
};

void TestCliAgents::initTestCase() {
    if (!netSnmpInstalled())
        QSKIP("snmpd and net-snmp's tools are not installed (scripts/install-deps.sh installs them)");
}

void TestCliAgents::agreesWithNetSnmp_data() {
    QTest::addColumn<QString>("agent"); // "snmpd plain", "snmpd small messages", "lossy snmpd", "scripted X"
    QTest::addColumn<QString>("command"); // get or walk
    QTest::addColumn<QString>("version"); // 1 or 2c
    QTest::addColumn<QString>("oid");
    QTest::addColumn<QString>("tool");     // snmpget, snmpwalk or snmpbulkwalk
    QTest::addColumn<bool>("theySucceed"); // net-snmp's tool exits 0
    QTest::addColumn<bool>("weSucceed");   // velmora-cli exits 0
    QTest::addColumn<QString>("reason");   // in velmora-cli's failure

    const QString get = QStringLiteral("get");
    const QString walk = QStringLiteral("walk");
    const QString v1 = QStringLiteral("1");
    const QString v2c = QStringLiteral("2c");
    const QString snmpget = QStringLiteral("snmpget");
    const QString snmpwalk = QStringLiteral("snmpwalk");
    const QString snmpbulkwalk = QStringLiteral("snmpbulkwalk");
    const QString big = QStringLiteral("1.3.6.1.4.1.99999.1.2.0");
    const QString ours = QStringLiteral("1.3.6.1.4.1.99999");

    QTest::newRow("tooBig: get") << QStringLiteral("snmpd small messages") << get << v1 << big << snmpget
                                 << false << false << QStringLiteral("tooBig");
    QTest::newRow("tooBig: walk") << QStringLiteral("snmpd small messages") << walk << v1 << ours << snmpwalk
                                  << false << false << QStringLiteral("tooBig");
    // snmpd answers a GetBulk it cannot fit with genErr.
    QTest::newRow("genErr: bulk walk") << QStringLiteral("snmpd small messages") << walk << v2c << ours
                                       << snmpbulkwalk << false << false << QStringLiteral("genErr");
    QTest::newRow("genErr: get") << QStringLiteral("scripted genErr") << get << v1
                                 << QStringLiteral("1.3.6.1.2.1.1.1.0") << snmpget << false << false
                                 << QStringLiteral("genErr");
    QTest::newRow("genErr: v2c walk") << QStringLiteral("scripted genErr") << walk << v2c << ours
                                      << snmpbulkwalk << false << false << QStringLiteral("genErr");
    QTest::newRow("noSuchName: get") << QStringLiteral("snmpd plain") << get << v1
                                     << QStringLiteral("1.3.6.1.2.1.1.99.0") << snmpget << false << false
                                     << QStringLiteral("noSuchName");
    // snmpget prints the exception and exits 0: velmora-cli names it and fails, so that a script
    // never takes it for a value.
    QTest::newRow("noSuchObject: get")
        << QStringLiteral("snmpd plain") << get << v2c << QStringLiteral("1.3.6.1.2.1.1.99.0") << snmpget
        << true << false << QStringLiteral("noSuchObject");
    QTest::newRow("noSuchInstance: get")
        << QStringLiteral("snmpd plain") << get << v2c << QStringLiteral("1.3.6.1.2.1.1.1.5") << snmpget
        << true << false << QStringLiteral("noSuchInstance");
    QTest::newRow("wrong PDU type") << QStringLiteral("scripted wrong PDU type") << get << v1
                                    << QStringLiteral("1.3.6.1.2.1.1.1.0") << snmpget << false << false
                                    << QStringLiteral("no answer");
    // net-snmp takes an answer of another community; velmora-cli does not, as the request's own
    // answer must carry its community.
    QTest::newRow("wrong community") << QStringLiteral("scripted wrong community") << get << v2c
                                     << QStringLiteral("1.3.6.1.2.1.1.1.0") << snmpget << true << false
                                     << QStringLiteral("no answer");
    QTest::newRow("echo") << QStringLiteral("scripted echo") << get << v1
                          << QStringLiteral("1.3.6.1.2.1.1.1.0") << snmpget << false << false
                          << QStringLiteral("no answer");
    QTest::newRow("over-long counter")
        << QStringLiteral("scripted over-long counter") << get << v2c << QStringLiteral("1.3.6.1.2.1.1.1.0")
        << snmpget << false << false << QStringLiteral("malformed");
    QTest::newRow("not increasing: walk")
        << QStringLiteral("scripted not increasing") << walk << v1 << ours << snmpwalk << false << false
        << QStringLiteral("OID not increasing");
    QTest::newRow("not increasing: bulk walk")
        << QStringLiteral("scripted not increasing") << walk << v2c << ours << snmpbulkwalk << false << false
        << QStringLiteral("OID not increasing");
    // ...99999.1 shares its text with ...99999.10 but not its subtree.
    QTest::newRow("sibling with a shared prefix")
        << QStringLiteral("snmpd plain") << walk << v1 << QStringLiteral("1.3.6.1.4.1.99999.1") << snmpwalk
        << true << true << QString();
    QTest::newRow("sibling with a shared prefix: bulk")
        << QStringLiteral("snmpd plain") << walk << v2c << QStringLiteral("1.3.6.1.4.1.99999.1")
        << snmpbulkwalk << true << true << QString();
    QTest::newRow("lost requests: walk")
        << QStringLiteral("lossy snmpd") << walk << v1 << QStringLiteral("1.3.6.1.4.1.99999.2") << snmpwalk
        << true << true << QString();
    QTest::newRow("lost requests: bulk walk")
        << QStringLiteral("lossy snmpd") << walk << v2c << QStringLiteral("1.3.6.1.4.1.99999.2")
        << snmpbulkwalk << true << true << QString();
    QTest::newRow("lost request: get")
        << QStringLiteral("lossy snmpd") << get << v1 << QStringLiteral("1.3.6.1.4.1.99999.1.1.0") << snmpget
        << true << true << QString();
    // snmpd leaves ipRouteMetric2..5 and ipRouteAge out of this machine's routes.
    QTest::newRow("omitted columns: route table")
        << QStringLiteral("snmpd plain") << walk << v1 << QStringLiteral("1.3.6.1.2.1.4.21") << snmpwalk
        << true << true << QString();
    QTest::newRow("omitted columns: address table")
        << QStringLiteral("snmpd plain") << walk << v2c << QStringLiteral("1.3.6.1.2.1.4.20") << snmpbulkwalk
        << true << true << QString();
    QTest::newRow("hardware addresses")
        << QStringLiteral("snmpd plain") << walk << v2c << QStringLiteral("1.3.6.1.2.1.2.2.1.6")
        << snmpbulkwalk << true << true << QString();
}

void TestCliAgents::agreesWithNetSnmp() {
    QFETCH(QString, agent);
    QFETCH(QString, command);
    QFETCH(QString, version);
    QFETCH(QString, oid);
    QFETCH(QString, tool);
    QFETCH(bool, theySucceed);
    QFETCH(bool, weSucceed);
    QFETCH(QString, reason);

    std::unique_ptr<TestSupport::SnmpdPeer> snmpd;
    std::unique_ptr<ScriptedAgent> scripted;
    std::unique_ptr<LossyRelay> relay;
    quint16 port = 0;
    if (agent.startsWith(QLatin1String("scripted "))) {
        scripted = std::make_unique<ScriptedAgent>();
        script(*scripted, agent.mid(9));
        port = scripted->port();
    } else {
        snmpd = std::make_unique<TestSupport::SnmpdPeer>(
            snmpdConfig(agent == QLatin1String("snmpd small messages") ? QStringLiteral("small messages")
                                                                       : QStringLiteral("plain")));
        QVERIFY2(snmpd->start(), qPrintable(snmpd->error()));
        port = snmpd->port();
        if (agent == QLatin1String("lossy snmpd")) {
            relay = std::make_unique<LossyRelay>(port);
            port = relay->port();
        }
    }

    // Both sides wait 1 s for an answer: net-snmp sends a request again up to 5 times (its
    // default), velmora-cli twice within its time-out.
    const bool lossy = relay != nullptr;
    const QString where = QStringLiteral("127.0.0.1:%1").arg(port);
    const QStringList waits = lossy ? QStringList{QStringLiteral("-t"), QStringLiteral("1")}
                                    : QStringList{QStringLiteral("-t"), QStringLiteral("0.5"),
                                                  QStringLiteral("-r"), QStringLiteral("1")};
    const QStringList bulk =
        tool == QLatin1String("snmpbulkwalk") ? QStringList{QStringLiteral("-Cr25")} : QStringList{};
    const Run theirs = runTool(
        tool, QStringList{QStringLiteral("-v") + version, QStringLiteral("-c"), QStringLiteral("public")} +
                  waits + NetSnmpOutput + bulk + QStringList{where, oid});
    const Run ours =
        runCli({command, oid, QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                QString::number(port), QStringLiteral("--snmp-version"), version, QStringLiteral("--timeout"),
                lossy ? QStringLiteral("3000") : QStringLiteral("1000")});

    const QByteArray said = "\ntheirs: " + theirs.out + theirs.err + "\nours: " + ours.out + ours.err;
    QVERIFY2(theirs.exitCode >= 0 && ours.exitCode >= 0, said.constData());
    QVERIFY2((theirs.exitCode == 0) == theySucceed, said.constData());
    QVERIFY2((ours.exitCode == 0) == weSucceed, said.constData());
    if (!weSucceed) {
        QCOMPARE(ours.exitCode, 1);
        QVERIFY2(ours.err.startsWith("velmora-cli: ") && ours.err.count('\n') == 1, said.constData());
        QVERIFY2(ours.err.contains(reason.toLatin1()), said.constData());
    }
    // The values each printed, up to where each stopped, are the same values.
    const bool isWalk = command == QLatin1String("walk");
    auto theirValues = netSnmpValues(theirs.out);
    // net-snmp prints the values of an answer before it looks at their order (snmpbulkwalk the
    // whole answer, and the same answer again), velmora-cli stops at the first that goes back: up
    // to there they printed the same.
    if (reason == QLatin1String("OID not increasing"))
        theirValues = theirValues.mid(0, ourValues(ours.out, isWalk, true).size());
    const auto ourValuesSeen = ourValues(ours.out, isWalk, !weSucceed);
    if (weSucceed || isWalk)
        QVERIFY2(ourValuesSeen == theirValues, said.constData());
    else
        QCOMPARE(ours.out, QByteArray());
    // Each program lost its first request at least.
    if (lossy)
        QVERIFY(relay->lost() >= 2);
    if (oid == QLatin1String("1.3.6.1.4.1.99999.2"))
        QCOMPARE(ourValuesSeen.size(), qsizetype(24));
    // Nothing past the value whose identifier went back.
    if (reason == QLatin1String("OID not increasing"))
        QCOMPARE(ourValuesSeen, (QList<QByteArray>{"1", "2"}));
    if (oid == QLatin1String("1.3.6.1.4.1.99999.1"))
        QCOMPARE(ourValuesSeen, (QList<QByteArray>{"7", "8"}));
}

void TestCliAgents::ipPageMatchesSnmptable_data() {
    QTest::addColumn<bool>("fixed"); // the fixed ip group through pass_persist, else this machine's
    QTest::addColumn<QByteArrayList>("omitted"); // columns the fixed group leaves out
    QTest::newRow("every column") << true << QByteArrayList{};
    // As snmpd leaves them out of a real machine's tables; a neighbour lost its address too.
    QTest::newRow("columns left out")
        << true << QByteArrayList{"20.1.5", "21.1.4", "21.1.5", "21.1.6", "21.1.10", "21.1.12", "22.1.2"};
    QTest::newRow("this machine's tables") << false << QByteArrayList{};
}

// The IP page's address, route and neighbour panes hold every row of snmptable's layout of the same
// tables, each value under its own column's name, and an empty value where the agent has none.
void TestCliAgents::ipPageMatchesSnmptable() {
    QFETCH(bool, fixed);
    QFETCH(QByteArrayList, omitted);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList config;
    if (fixed) {
        const QStringList awk = awkCommand();
        if (awk.isEmpty())
            QSKIP("awk is not installed");
        const QString script =
            qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/tests/app/passpersist.awk");
        QVERIFY2(QFile::exists(script), qPrintable(script));
        QFile data(dir.filePath(QStringLiteral("ip.txt")));
        QByteArrayList subtrees;
        QVERIFY(data.open(QIODevice::WriteOnly) &&
                data.write(fixedIpGroup(omitted, subtrees).join('\n') + '\n') > 0);
        data.close();
        // snmpd answers from the most specific registration, and among equal ones from the one of
        // highest priority: each object and column is registered on its own with priority 1, and a
        // column left out is registered empty so that this machine's does not show through.
        for (const QByteArray &subtree : subtrees)
            config.append(
                QStringLiteral("pass_persist -p 1 %1 %2 -v prefix=%1 -v data=%3 -f %4")
                    .arg(QString::fromLatin1(subtree), awk.join(QLatin1Char(' ')), data.fileName(), script));
        for (const QByteArray &column : omitted)
            config.append(
                QStringLiteral(
                    "pass_persist -p 1 .1.3.6.1.2.1.4.%1 %2 -v prefix=.1.3.6.1.2.1.4.%1 -v data=%3 -f %4")
                    .arg(QString::fromLatin1(column), awk.join(QLatin1Char(' ')), data.fileName(), script));
    }
    TestSupport::SnmpdPeer peer(config);
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    QFile mib(dir.filePath(QStringLiteral("VELMORA-TEST-IP-TABLES.txt")));
    QVERIFY(mib.open(QIODevice::WriteOnly) && mib.write(IpTablesMib) > 0);
    mib.close();

    const Run page =
        runCli({QStringLiteral("page"), QStringLiteral("ip"), QStringLiteral("--host"),
                QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(peer.port()),
                QStringLiteral("--timeout"), QStringLiteral("3000")});
    QCOMPARE(page.exitCode, 0);
    QVERIFY(page.out.startsWith("Forwarding: "));
    QVERIFY(!page.out.contains("Note:"));
    for (const IpPane &pane : IpPanes) {
        QByteArray said;
        const auto theirs = snmptableRows(peer.port(), dir.path(), pane.table, said);
        const auto ours = paneRecords(page.out, pane);
        QVERIFY2(!theirs.isEmpty() || !fixed, said.constData());
        QCOMPARE(ours.size(), theirs.size());
        for (qsizetype r = 0; r < theirs.size(); ++r) {
            // snmptable's first cell is the row's index.
            QCOMPARE(theirs.at(r).size(), pane.keys.size() + 1);
            for (qsizetype c = 0; c < pane.keys.size(); ++c) {
                const QByteArray where =
                    QByteArray(pane.pane) + " row " + theirs.at(r).first() + ' ' + pane.keys.at(c);
                QVERIFY2(ours.at(r).at(c) == theirs.at(r).at(c + 1),
                         (where + ": ours " + ours.at(r).at(c) + ", snmptable " + theirs.at(r).at(c + 1))
                             .constData());
            }
        }
    }
    if (fixed) {
        // The scalars in the page's order, ipRoutingDiscards (23) last.
        const QStringList lines = QString::fromLatin1(page.out).split(QLatin1Char('\n'));
        QCOMPARE(lines.at(0), QStringLiteral("Forwarding: Yes"));
        QCOMPARE(lines.at(1), QStringLiteral("DefaultTTL: 64"));
        QCOMPARE(lines.at(12), QStringLiteral("ReasmTimeout: 60"));
        const int objects[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 23};
        for (int i = 2; i < 20; ++i) {
            if (i != 12)
                QCOMPARE(lines.at(i).section(QLatin1Char(' '), 1), QString::number(objects[i - 2] * 1111));
        }
        // The neighbour whose letters could read as text shows as the hardware address it is.
        QVERIFY(page.out.contains(" Physical address: 5a4142434445\n") || omitted.contains("22.1.2"));
        QVERIFY(page.out.contains("     NextHop: 203.0.113.1\n"));
    }
}

void TestCliAgents::versionMismatchIsNamed_data() {
    QTest::addColumn<QString>("community");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("hint"); // empty: none
    const QString v2cOnly = QStringLiteral(": the router answers SNMP v2c only; use --snmp-version 2c\n");
    const QString v1Only = QStringLiteral(": the router answers SNMP v1 only; use --snmp-version 1\n");
    const QStringList get{QStringLiteral("get"), QStringLiteral("1.3.6.1.2.1.1.5.0")};
    const QStringList walk{QStringLiteral("walk"), QStringLiteral("1.3.6.1.2.1.1")};
    const QStringList page{QStringLiteral("page"), QStringLiteral("system")};
    QTest::newRow("v2c only, get in v1") << QStringLiteral("v2only") << QStringLiteral("1") << get << v2cOnly;
    QTest::newRow("v2c only, walk in v1")
        << QStringLiteral("v2only") << QStringLiteral("1") << walk << v2cOnly;
    QTest::newRow("v2c only, page in v1")
        << QStringLiteral("v2only") << QStringLiteral("1") << page << v2cOnly;
    QTest::newRow("v1 only, get in v2c") << QStringLiteral("v1only") << QStringLiteral("2c") << get << v1Only;
    QTest::newRow("v1 only, walk in v2c")
        << QStringLiteral("v1only") << QStringLiteral("2c") << walk << v1Only;
    // A community the router does not know: silent to both versions, nothing to name.
    QTest::newRow("unknown community")
        << QStringLiteral("stranger") << QStringLiteral("1") << get << QString();
}

// snmpd with one community for v2c alone and one for v1 alone: a request in the other version gets
// no answer at all (snmpget times out), and velmora-cli says which version the router does answer.
void TestCliAgents::versionMismatchIsNamed() {
    QFETCH(QString, community);
    QFETCH(QString, version);
    QFETCH(QStringList, command);
    QFETCH(QString, hint);
    TestSupport::SnmpdPeer peer(
        {QStringLiteral("com2sec v2only 127.0.0.1 v2only"), QStringLiteral("com2sec v1only 127.0.0.1 v1only"),
         QStringLiteral("group v2group v2c v2only"), QStringLiteral("group v1group v1 v1only"),
         QStringLiteral("view everything included .1"),
         QStringLiteral("access v2group \"\" v2c noauth exact everything none none"),
         QStringLiteral("access v1group \"\" v1 noauth exact everything none none")});
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    const QString where = QStringLiteral("127.0.0.1:%1").arg(peer.port());
    const auto netSnmp = [&](const QString &v) {
        return runTool(QStringLiteral("snmpget"),
                       {QStringLiteral("-v") + v, QStringLiteral("-c"), community, QStringLiteral("-t"),
                        QStringLiteral("0.5"), QStringLiteral("-r"), QStringLiteral("0"), where,
                        QStringLiteral("1.3.6.1.2.1.1.5.0")});
    };
    const QString other = version == QLatin1String("1") ? QStringLiteral("2c") : QStringLiteral("1");
    QVERIFY(netSnmp(version).exitCode != 0);
    QCOMPARE(netSnmp(other).exitCode == 0, !hint.isEmpty());

    const Run run = runCli(command + QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                                                 QStringLiteral("--port"), QString::number(peer.port()),
                                                 QStringLiteral("--community"), community,
                                                 QStringLiteral("--snmp-version"), version,
                                                 QStringLiteral("--timeout"), QStringLiteral("600")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith("velmora-cli: ") && run.err.count('\n') == 1, run.err.constData());
    if (hint.isEmpty())
        QVERIFY2(!run.err.contains("answers SNMP"), run.err.constData());
    else
        QVERIFY2(run.err.endsWith(hint.toLatin1()), run.err.constData());
    QVERIFY(!run.err.contains(community.toLatin1()));
}

// An answered read sends its request and nothing else; only a request that went unanswered is
// followed, after its whole time-out, by one get of the other version.
void TestCliAgents::versionIsCheckedOnlyAfterSilence() {
    ScriptedAgent agent;
    agent.set("1.3.6.1.2.1.1.3.0", Ber::TimeTicks, Ber::integerContent(100));
    agent.set("1.3.6.1.2.1.1.5.0", Ber::OctetString, "router");
    // A v2c-only agent.
    agent.setHandler([&agent](const Message &request, int) -> std::optional<QByteArray> {
        if (request.version != versionField(Version::V2c))
            return std::nullopt;
        return agent.standardAnswer(request);
    });
    const QStringList at{QStringLiteral("--host"),      QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                         QString::number(agent.port()), QStringLiteral("--timeout"), QStringLiteral("600")};
    const Run answered = runCli(QStringList{QStringLiteral("get"), QStringLiteral("1.3.6.1.2.1.1.5.0"),
                                            QStringLiteral("--snmp-version"), QStringLiteral("2c")} +
                                at);
    QCOMPARE(answered.exitCode, 0);
    QCOMPARE(answered.out, QByteArray("router\n"));
    QCOMPARE(agent.requests().size(), qsizetype(1));

    const Run silent = runCli(QStringList{QStringLiteral("get"), QStringLiteral("1.3.6.1.2.1.1.5.0")} + at);
    QCOMPARE(silent.exitCode, 1);
    QVERIFY2(silent.err.endsWith(": the router answers SNMP v2c only; use --snmp-version 2c\n"),
             silent.err.constData());
    // The request in version 1 and its two retries, then the one get in v2c.
    const auto &requests = agent.requests();
    QCOMPARE(requests.size(), qsizetype(1 + 3 + 1));
    for (qsizetype i = 1; i < 4; ++i)
        QCOMPARE(requests.at(i).version, versionField(Version::V1));
    QCOMPARE(requests.last().version, versionField(Version::V2c));
    QCOMPARE(requests.last().pduType, std::uint8_t(Ber::GetRequest));

    // A router that answered in version 1 speaks it, though a later request went unanswered: the
    // walk fails for that silence alone, and v2c is not asked.
    ScriptedAgent flaky;
    flaky.set("1.3.6.1.2.1.1.3.0", Ber::TimeTicks, Ber::integerContent(100));
    flaky.set("1.3.6.1.2.1.1.5.0", Ber::OctetString, "router");
    flaky.setHandler([&flaky](const Message &request, int index) -> std::optional<QByteArray> {
        if (index > 0 && request.version == versionField(Version::V1))
            return std::nullopt;
        return flaky.standardAnswer(request);
    });
    const Run partly =
        runCli({QStringLiteral("walk"), QStringLiteral("1.3.6.1.2.1.1"), QStringLiteral("--host"),
                QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(flaky.port()),
                QStringLiteral("--timeout"), QStringLiteral("600")});
    QCOMPARE(partly.exitCode, 1);
    QCOMPARE(partly.out, QByteArray("\"100\",\"\"\n"));
    QVERIFY2(partly.err.contains("no answer") && !partly.err.contains("answers SNMP"),
             partly.err.constData());
    for (const auto &request : flaky.requests())
        QCOMPARE(request.version, versionField(Version::V1));
}

QTEST_GUILESS_MAIN(TestCliAgents)
#include "tst_cliagents.moc"
