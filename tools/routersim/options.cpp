/*
 * Turns the command line into checked settings and supplies the help text and the built-in data.
 * Parsing registers one set of options, deals with help and stray arguments, then lets small
 * readers check and store groups of values until one reports an error. An option that is not given
 * leaves the default in the settings untouched, and some checks run on defaults as well. The data
 * functions read compiled-in Qt resources and give empty bytes if one cannot be opened.
 */
#include "options.h"

#include <QCommandLineParser>
#include <QFile>
#include <tuple>

#include "control.h"

namespace RouterSim {

namespace {

// The defaults are written out as plain text here, so changing one in the settings means changing
// this text too.
const char *const Intro =
    R"(velmora-routersim: a stand-in ADSL router on loopback, for demos and end-to-end tests.

It answers SNMP v1 (Get, GetNext, Set) and v2c (also GetBulk) from a MIB data file, offers the router's telnet command line,
and sends its event log to a TFTP server on loopback when told to over telnet. It only ever listens on
and sends to loopback addresses (127.0.0.0/8, ::1).

Options:
  --address ADDR        listen address, a loopback address (default 127.0.0.1)
  --snmp-port PORT      SNMP agent UDP port (default 161; 0: any free port, shown in the ready line)
  --telnet-port PORT    telnet TCP port (default 23; 0: any free port)
  --tftp-port PORT      UDP port of the TFTP server that "tftp put" sends to (default 69)
  --community NAME      read-write community, also the telnet password (default qorvent)
  --ro-community NAME   read-only community (default public)
  --data FILE           MIB data file, or a built-in one: "maker" (the default: the D-Link router's
                        private objects) or "standard" (the ADSL line MIB and 64-bit counters)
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

Standard input: control commands, one per line. When it is a pipe, a FIFO, a socket or a terminal,
its end (the writer closes it, or Ctrl-D) stops the simulator as "quit" does, with exit status 0.
Input from /dev/null or a file is read to its end and the simulator keeps running; that is what a
shell script gives a job it starts in the background. Started in the background from a terminal,
give it --no-stdin (or a pipe that stays open) and stop it with "quit" on the control socket or a
signal.

)";

// Follows the control command list in `helpText`; the line ends at its start set it off from that
// list.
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
GAUGE, TIMETICKS or COUNTER64, optionally followed by /rw (settable) and /MIN..MAX (allowed values; lengths for a
STRING), e.g. "1.3.6.1.2.1.1.4.0 STRING/rw/0..255 admin". sysUpTime grows from its value; the octet
and packet counters of the rows described "ethernet", "ppp channel 1" and "ppp1" grow with traffic;
the snmp group counts the agent's own traffic on top of its values.
)";

std::optional<quint16> portValue(const QString &text) {
    bool ok = false;
    const uint value = text.toUInt(&ok);
    // `toUInt` already refuses signs, letters and an empty text, so this leaves the upper limit:
    // 65535 passes and 65536 does not. Zero passes here, and `readPort` decides whether it is
    // allowed.
    if (!ok || value > 65535)
        return std::nullopt;
    return static_cast<quint16>(value);
}

// The command line's options, named once.
struct OptionSet {
    // The third argument names a value and so makes the option require one; `noStdin` and `help`
    // have none and are plain switches. The descriptions stay empty because the help text is
    // written by hand above.
    QCommandLineOption address{QStringLiteral("address"), {}, QStringLiteral("addr")};
    QCommandLineOption snmpPort{QStringLiteral("snmp-port"), {}, QStringLiteral("port")};
    QCommandLineOption telnetPort{QStringLiteral("telnet-port"), {}, QStringLiteral("port")};
    QCommandLineOption tftpPort{QStringLiteral("tftp-port"), {}, QStringLiteral("port")};
    QCommandLineOption controlPort{QStringLiteral("control-port"), {}, QStringLiteral("port")};
    QCommandLineOption community{QStringLiteral("community"), {}, QStringLiteral("name")};
    QCommandLineOption roCommunity{QStringLiteral("ro-community"), {}, QStringLiteral("name")};
    QCommandLineOption data{QStringLiteral("data"), {}, QStringLiteral("file")};
    QCommandLineOption eventLog{QStringLiteral("eventlog"), {}, QStringLiteral("file")};
    QCommandLineOption noStdin{QStringLiteral("no-stdin"), {}};
    QCommandLineOption saveDelay{QStringLiteral("save-delay"), {}, QStringLiteral("ms")};
    QCommandLineOption telnetIdle{QStringLiteral("telnet-idle-timeout"), {}, QStringLiteral("seconds")};
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")}, {}};

    // The parser learns its options from this list alone, so a new member has to be added here as
    // well, or using it on the command line is reported as an unknown option.
    QList<QCommandLineOption> all() const {
        return {address, snmpPort, telnetPort, tftpPort,  controlPort, community, roCommunity,
                data,    eventLog, noStdin,    saveDelay, telnetIdle,  help};
    }
};

// Each reader below takes its options from the parser into `o`; it returns the error, empty when none.

QString readAddress(const QCommandLineParser &parser, const OptionSet &set, Options &o) {
    if (!parser.isSet(set.address))
        return {};
    // Only numeric addresses: nothing here ever looks a name up.
    const QString text = parser.value(set.address);
    if (!o.address.setAddress(text))
        return QStringLiteral("--address \"%1\" is not a numeric IP address").arg(text);
    if (!o.address.isLoopback()) {
        return QStringLiteral("refusing --address %1: the simulator only listens on loopback "
                              "(127.0.0.0/8 or ::1)")
            .arg(text);
    }
    return {};
}

// Without the option `target` is left alone and keeps its default. It is written only after the
// checks, so a refused value never reaches it.
QString readPort(const QCommandLineParser &parser, const QCommandLineOption &option, quint16 &target,
                 bool allowZero) {
    if (!parser.isSet(option))
        return {};
    const auto value = portValue(parser.value(option));
    if (!value || (!allowZero && *value == 0)) {
        return QStringLiteral("--%1 must be a port number from %2 to 65535")
            .arg(option.names().first())
            .arg(allowZero ? 0 : 1);
    }
    target = *value;
    return {};
}

QString readPorts(const QCommandLineParser &parser, const OptionSet &set, Options &o) {
    // The flag says whether 0 is allowed. It asks for any free port where the simulator listens,
    // but the TFTP port is one it sends to: "--tftp-port 0" is answered with "--tftp-port must be
    // a port number from 1 to 65535". The pointers let the loop write straight into `o`, and the
    // first bad port ends it.
    for (const auto &[option, target, allowZero] :
         {std::tuple{&set.snmpPort, &o.snmpPort, true}, std::tuple{&set.telnetPort, &o.telnetPort, true},
          std::tuple{&set.tftpPort, &o.tftpPort, false}}) {
        if (QString error = readPort(parser, *option, *target, allowZero); !error.isEmpty())
            return error;
    }
    // The setting is optional, which keeps "no control socket" apart from "port 0, any free one".
    // It is therefore read into a plain number and stored only when the option was given.
    if (parser.isSet(set.controlPort)) {
        quint16 value = 0;
        if (QString error = readPort(parser, set.controlPort, value, true); !error.isEmpty())
            return error;
        o.controlPort = value;
    }
    return {};
}

QString readCommunities(const QCommandLineParser &parser, const OptionSet &set, Options &o) {
    if (parser.isSet(set.community))
        o.community = parser.value(set.community).toLocal8Bit();
    if (parser.isSet(set.roCommunity))
        o.roCommunity = parser.value(set.roCommunity).toLocal8Bit();
    // These two checks look at the final names, whether given or default. With the read-only
    // default "public", "--community public" on its own is refused as equal. `configure` in
    // main.cpp relies on the names differing, since it grants one read-only and the other
    // read-write.
    if (o.community.isEmpty())
        return QStringLiteral("--community must not be empty");
    if (o.community == o.roCommunity)
        return QStringLiteral("--community and --ro-community must differ");
    return {};
}

QString readTimes(const QCommandLineParser &parser, const OptionSet &set, Options &o) {
    if (parser.isSet(set.saveDelay)) {
        bool ok = false;
        o.saveDelayMs = parser.value(set.saveDelay).toInt(&ok);
        // A text that is no number has already put 0 into the setting, but the returned error
        // keeps main from using it.
        if (!ok || o.saveDelayMs < 0 || o.saveDelayMs > 60000)
            return QStringLiteral("--save-delay must be a number of milliseconds from 0 to 60000");
    }
    if (parser.isSet(set.telnetIdle)) {
        bool ok = false;
        const double seconds = parser.value(set.telnetIdle).toDouble(&ok);
        if (!ok || !(seconds >= 0.001 && seconds <= 86400))
            return QStringLiteral("--telnet-idle-timeout must be a number of seconds from 0.001 to 86400");
        // 0.5 becomes 500. The lower limit of 0.001 gives 1, so the timeout never rounds down to
        // 0, and the upper limit gives 86400000, which fits an int.
        o.telnetIdleTimeoutMs = qRound(seconds * 1000);
    }
    return {};
}

} // namespace

QString helpText() {
    return QString::fromUtf8(Intro) + QString::fromUtf8(controlHelp()) + QString::fromUtf8(Rest);
}

ParsedOptions parseOptions(const QStringList &arguments) {
    ParsedOptions parsed;
    const OptionSet set;
    QCommandLineParser parser;
    // Makes "-snmp-port" mean the same as "--snmp-port" instead of a run of one-letter options.
    // "-h" still works, as "h" is registered as a name.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(set.all());
    // `parse` only reports failure, whereas `process` would print a message and exit by itself.
    // The message and exit status thus stay with main.
    if (!parser.parse(arguments)) {
        parsed.error = parser.errorText();
        return parsed;
    }
    // Looked at before the values, so "--help --snmp-port abc" still shows the help. An unknown
    // option has already failed above.
    if (parser.isSet(set.help)) {
        parsed.help = true;
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        parsed.error = QStringLiteral("unexpected argument \"%1\"; try --help")
                           .arg(parser.positionalArguments().first());
        return parsed;
    }
    // A reference into the result, so whatever the readers store is returned with `parsed`.
    Options &o = parsed.options;
    parsed.error = readAddress(parser, set, o);
    // Each reader runs only while there is no error, so the first one found is reported and not
    // overwritten by a later success.
    if (parsed.error.isEmpty())
        parsed.error = readPorts(parser, set, o);
    if (parsed.error.isEmpty())
        parsed.error = readCommunities(parser, set, o);
    if (!parsed.error.isEmpty())
        return parsed;
    // An option that was not given yields an empty string, which `loadData` in main.cpp takes as a
    // request for the built-in data.
    o.dataFile = parser.value(set.data);
    o.eventLogFile = parser.value(set.eventLog);
    o.readStdin = !parser.isSet(set.noStdin);
    parsed.error = readTimes(parser, set, o);
    return parsed;
}

// If the resource cannot be opened the text is empty, which `parseMib` accepts as a table without
// objects rather than reporting an error.
QByteArray defaultMibData() {
    QFile file(QStringLiteral(":/routersim/router.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<QByteArray> builtInMibData(const QString &name) {
    // The comparison is exact, so "Maker" is no built-in name and ends up being treated as a file
    // path.
    const QString resource = name == QLatin1String("maker")      ? QStringLiteral(":/routersim/router.txt")
                             : name == QLatin1String("standard") ? QStringLiteral(":/routersim/standard.txt")
                                                                 : QString();
    // Nothing is returned only for an unknown name. A known name whose resource fails to open
    // gives empty bytes, so the caller does not go on to look for a file of that name.
    if (resource.isEmpty())
        return std::nullopt;
    QFile file(resource);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray defaultEventLog() {
    QFile file(QStringLiteral(":/routersim/eventlog.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The router's files use CR LF line ends.
    QByteArray text = file.readAll();
    // Existing CR LF pairs are reduced first, or the next step would turn them into CR CR LF.
    // "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n". A log given with --eventlog does not pass
    // through here and keeps its own line ends.
    text.replace("\r\n", "\n");
    text.replace('\n', "\r\n");
    return text;
}

} // namespace RouterSim
