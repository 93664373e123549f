#include "options.h"

#include <QCommandLineParser>
#include <QFile>

#include "control.h"

namespace RouterSim {

namespace {

const char *const Intro =
    R"(velmora-routersim: a stand-in ADSL router on loopback, for demos and end-to-end tests.

It answers SNMP v1 (Get, GetNext, Set) from a MIB data file, offers the router's telnet command line,
and sends its event log to a TFTP server on loopback when told to over telnet. It only ever listens on
and sends to loopback addresses (127.0.0.0/8, ::1).

Options:
  --address ADDR        listen address, a loopback address (default 127.0.0.1)
  --snmp-port PORT      SNMP agent UDP port (default 161; 0: any free port, shown in the ready line)
  --telnet-port PORT    telnet TCP port (default 23; 0: any free port)
  --tftp-port PORT      UDP port of the TFTP server that "tftp put" sends to (default 69)
  --community NAME      read-write community, also the telnet password (default qorvent)
  --ro-community NAME   read-only community (default public)
  --data FILE           MIB data file (default: the built-in router data)
  --eventlog FILE       text of //isfs/eventlog (default: a built-in log)
  --control-port PORT   also take control commands on this TCP port (0: any free port)
  --no-stdin            do not read control commands from standard input
  --save-delay MS       pause between "Saving configuration.." and "Configuration saved." (default 300)
  --telnet-idle-timeout SECONDS
                        close a telnet session that sends nothing for this long, after a short
                        line saying so (default 300; fractions allowed, e.g. 0.5)
  -h, --help            show this text

Standard output: first one line
  ready snmp=ADDR:PORT telnet=ADDR:PORT tftp-port=PORT [control=ADDR:PORT]
then the answers to control commands and "event ..." lines (telnet logons, terminal types, tftp
transfers, address moves). Errors go to standard error; exit status 1 when a port cannot be bound,
2 for a bad option or data file.

)";

const char *const Rest = R"(

Telnet command line (password: a read-write community):
  home, itex mode, itex mode dmt|ansi|auto, config save, snmp access read|write|delete NAME,
  snmp config save, tftp connect IP, tftp put //isfs/eventlog NAME, help, @close.
  "tftp connect" with an address outside 127.0.0.0/8 sends to the telnet client's own address instead.
  At most 8 sessions at a time; one whose client leaves more than 1 MiB of output untaken, or types
  more than 1 MiB ahead of a command still at work, is dropped.

SNMP: a set with the read-only community is answered readOnly (or not at all, see refused-set); a set
of an object that is not settable gets noSuchName, a value of the wrong type or out of range badValue;
an unknown community gets no answer. Setting the LAN address (1.3.6.1.4.1.171.11.30.4.1.1.2.1) to
another address in 127.0.0.0/8 moves the agent and the telnet port there; any other address is answered
badValue and the LAN address keeps its value.

MIB data file: one "OID TYPE VALUE" per line, "#" starts a comment line. TYPE is INTEGER, STRING
(the rest of the line as it stands), HEX (octets, e.g. 00:50:ba:1c:2d:3e), OID, IPADDRESS, COUNTER,
GAUGE or TIMETICKS, optionally followed by /rw (settable) and /MIN..MAX (allowed values; lengths for a
STRING), e.g. "1.3.6.1.2.1.1.4.0 STRING/rw/0..255 admin". sysUpTime grows from its value; the octet
and packet counters of the rows described "ethernet", "ppp channel 1" and "ppp1" grow with traffic;
the snmp group counts the agent's own traffic on top of its values.
)";

std::optional<quint16> portValue(const QString &text) {
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 65535)
        return std::nullopt;
    return static_cast<quint16>(value);
}

} // namespace

QString helpText() {
    return QString::fromUtf8(Intro) + QString::fromUtf8(controlHelp()) + QString::fromUtf8(Rest);
}

ParsedOptions parseOptions(const QStringList &arguments) {
    ParsedOptions parsed;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption address(QStringLiteral("address"), {}, QStringLiteral("addr"));
    const QCommandLineOption snmpPort(QStringLiteral("snmp-port"), {}, QStringLiteral("port"));
    const QCommandLineOption telnetPort(QStringLiteral("telnet-port"), {}, QStringLiteral("port"));
    const QCommandLineOption tftpPort(QStringLiteral("tftp-port"), {}, QStringLiteral("port"));
    const QCommandLineOption controlPort(QStringLiteral("control-port"), {}, QStringLiteral("port"));
    const QCommandLineOption community(QStringLiteral("community"), {}, QStringLiteral("name"));
    const QCommandLineOption roCommunity(QStringLiteral("ro-community"), {}, QStringLiteral("name"));
    const QCommandLineOption data(QStringLiteral("data"), {}, QStringLiteral("file"));
    const QCommandLineOption eventLog(QStringLiteral("eventlog"), {}, QStringLiteral("file"));
    const QCommandLineOption noStdin(QStringLiteral("no-stdin"), {});
    const QCommandLineOption saveDelay(QStringLiteral("save-delay"), {}, QStringLiteral("ms"));
    const QCommandLineOption telnetIdle(QStringLiteral("telnet-idle-timeout"), {}, QStringLiteral("seconds"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    parser.addOptions({address, snmpPort, telnetPort, tftpPort, controlPort, community, roCommunity, data,
                       eventLog, noStdin, saveDelay, telnetIdle, help});
    if (!parser.parse(arguments)) {
        parsed.error = parser.errorText();
        return parsed;
    }
    if (parser.isSet(help)) {
        parsed.help = true;
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        parsed.error = QStringLiteral("unexpected argument \"%1\"; try --help")
                           .arg(parser.positionalArguments().first());
        return parsed;
    }
    Options &o = parsed.options;
    if (parser.isSet(address)) {
        // Only numeric addresses: nothing here ever looks a name up.
        const QString text = parser.value(address);
        if (!o.address.setAddress(text)) {
            parsed.error = QStringLiteral("--address \"%1\" is not a numeric IP address").arg(text);
            return parsed;
        }
        if (!o.address.isLoopback()) {
            parsed.error = QStringLiteral("refusing --address %1: the simulator only listens on loopback "
                                          "(127.0.0.0/8 or ::1)")
                               .arg(text);
            return parsed;
        }
    }
    const auto port = [&](const QCommandLineOption &option, quint16 &target, bool allowZero) {
        if (!parser.isSet(option))
            return true;
        const auto value = portValue(parser.value(option));
        if (!value || (!allowZero && *value == 0)) {
            parsed.error = QStringLiteral("--%1 must be a port number from %2 to 65535")
                               .arg(option.names().first())
                               .arg(allowZero ? 0 : 1);
            return false;
        }
        target = *value;
        return true;
    };
    if (!port(snmpPort, o.snmpPort, true) || !port(telnetPort, o.telnetPort, true) ||
        !port(tftpPort, o.tftpPort, false))
        return parsed;
    if (parser.isSet(controlPort)) {
        quint16 value = 0;
        if (!port(controlPort, value, true))
            return parsed;
        o.controlPort = value;
    }
    if (parser.isSet(community))
        o.community = parser.value(community).toLocal8Bit();
    if (parser.isSet(roCommunity))
        o.roCommunity = parser.value(roCommunity).toLocal8Bit();
    if (o.community.isEmpty()) {
        parsed.error = QStringLiteral("--community must not be empty");
        return parsed;
    }
    if (o.community == o.roCommunity) {
        parsed.error = QStringLiteral("--community and --ro-community must differ");
        return parsed;
    }
    o.dataFile = parser.value(data);
    o.eventLogFile = parser.value(eventLog);
    o.readStdin = !parser.isSet(noStdin);
    if (parser.isSet(saveDelay)) {
        bool ok = false;
        o.saveDelayMs = parser.value(saveDelay).toInt(&ok);
        if (!ok || o.saveDelayMs < 0 || o.saveDelayMs > 60000) {
            parsed.error = QStringLiteral("--save-delay must be a number of milliseconds from 0 to 60000");
            return parsed;
        }
    }
    if (parser.isSet(telnetIdle)) {
        bool ok = false;
        const double seconds = parser.value(telnetIdle).toDouble(&ok);
        if (!ok || !(seconds >= 0.001 && seconds <= 86400)) {
            parsed.error =
                QStringLiteral("--telnet-idle-timeout must be a number of seconds from 0.001 to 86400");
            return parsed;
        }
        o.telnetIdleTimeoutMs = qRound(seconds * 1000);
    }
    return parsed;
}

QByteArray defaultMibData() {
    QFile file(QStringLiteral(":/routersim/router.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray defaultEventLog() {
    QFile file(QStringLiteral(":/routersim/eventlog.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The router's files use CR LF line ends.
    QByteArray text = file.readAll();
    text.replace("\r\n", "\n");
    text.replace('\n', "\r\n");
    return text;
}

} // namespace RouterSim
