#include "cli.h"

#include <QCommandLineParser>
#include <QFile>
#include <QProcessEnvironment>
#include <memory>

#include <stdio.h>
#include <termios.h>
#include <unistd.h>

#include "pages/counterpages.h"
#include "pages/debugpage.h"
#include "pages/interfacespage.h"
#include "pages/ippage.h"
#include "pages/miscpage.h"
#include "pages/systempage.h"
#include "pages/tcppage.h"
#include "pages/udppage.h"
#include "snmp/codec/message.h"
#include "snmp/community.h"
#include "snmp/udpclient.h"
#include "telnet/client.h"
#include "telnet/eventlog.h"
#include "telnet/session.h"

namespace App {

namespace {

const char *const Usage = R"(Velmora Utility command line: reads and writes the router over SNMP v1.

Commands:
  get OID                 print the value text of one object
  set OID TYPE VALUE      set one object; TYPE is 2 (INTEGER), 4 (OCTET STRING) or 64 (IpAddress);
                          a VALUE not of its TYPE is not sent, and a set the router refuses fails
  walk OID                walk from OID and print one row text per line
  page NAME               read a page as the window does and print it: each label as
                          "Caption value", then each pane as a line "[pane]" and its lines;
                          NAME is system, interfaces, ip, icmp, snmp, tcp or udp (the interface
                          rows are found first, as at start-up)
  dump interfaces|ip      print the Debug page's raw dump of the interfaces or ip group
  eventlog [DIR]          transfer the router's event log into DIR (or --dir) over telnet and our
                          own TFTP server: prints each status line, then the path of the file;
                          exit status 0 only when the file arrived whole
  mode                    read the router's default ADSL mode over telnet: the mode log's lines,
                          then "mode: dmt", "mode: ansi", "mode: auto" or "mode: unknown"
  mode set dmt|ansi|auto  set the default ADSL mode over telnet and print the mode log's lines;
                          succeeds when the router confirmed it
  password                change the router password (also its SNMP write community, the
                          current one being the community) to a new one read from standard input
                          (asked for with echo off on a terminal); prints the status lines and
                          succeeds only when the router confirmed it
  lanip NEW               give the router the LAN address NEW over SNMP and read it back there

The community may also come from --community-file (its first line) or the VELMORA_COMMUNITY
environment variable, so that it need not show on a command line; --community comes first, then
the file, then the variable.

Object identifiers are dotted decimal without a leading dot (1.3.6.1.2.1.1.1.0).
Values are printed byte for byte as the router sends them.
Exit status: 0 on success, 1 on failure (with a one-line reason on standard error).
)";

void writeLine(QIODevice &device, const QString &line) {
    device.write(line.toLocal8Bit());
    device.write("\n");
}

int fail(QIODevice &err, const QString &reason) {
    writeLine(err, QStringLiteral("velmora-cli: ") + reason);
    return 1;
}

// Page texts are the router's bytes, one character each: write them back byte for byte.
void writeLines(QIODevice &device, const QStringList &lines) {
    QByteArray bytes;
    for (const auto &line : lines) {
        bytes.append(line.toLatin1());
        bytes.append('\n');
    }
    device.write(bytes);
}

QString valueRule(Snmp::ValueType type) {
    if (type == Snmp::ValueType::Integer)
        return QStringLiteral("an INTEGER (a whole number from -2147483648 to 2147483647)");
    return QStringLiteral("an IpAddress (four numbers from 0 to 255 joined by dots)");
}

QString refusal(const Snmp::SetResult &result) {
    const auto name = Snmp::errorStatusName(result.errorStatus);
    QString numbers =
        QStringLiteral("error-status %1, index %2").arg(result.errorStatus).arg(result.errorIndex);
    if (name.isEmpty())
        return numbers;
    return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(name), numbers);
}

// What a telnet session shows: the lines of one pane go to standard output, one per line.
class CliView final : public Telnet::SessionView {
public:
    CliView(QIODevice &out, Telnet::Pane pane, Telnet::AdslMode mode)
        : m_out(out)
        , m_pane(pane)
        , m_mode(mode) {}

    void clearPane(Telnet::Pane) override {}
    void addLine(Telnet::Pane pane, const QString &line) override {
        if (pane == m_pane)
            writeLine(m_out, line);
    }
    void beep() override {}
    void setButtonEnabled(Telnet::Button, bool) override {}
    Telnet::AdslMode checkedMode() const override { return m_mode; }
    void checkMode(Telnet::AdslMode mode) override {
        m_mode = mode;
        if (mode != Telnet::AdslMode::None)
            m_recognised = true;
    }
    void setPeriodicTimersPaused(bool) override {}
    void showCountdown(int) override {}
    void hideCountdown() override {}

    /// The router named a mode during the session.
    bool recognised() const { return m_recognised; }

private:
    QIODevice &m_out;
    Telnet::Pane m_pane;
    Telnet::AdslMode m_mode;
    bool m_recognised = false;
};

const char *modeName(Telnet::AdslMode mode) {
    switch (mode) {
    case Telnet::AdslMode::Gdmt:
        return "dmt";
    case Telnet::AdslMode::Ansi:
        return "ansi";
    case Telnet::AdslMode::Auto:
        return "auto";
    default:
        return "unknown";
    }
}

// Reads one line from standard input; on a terminal it asks first and does not echo what is typed.
std::optional<QByteArray> readSecretLine(QIODevice &err) {
    const bool terminal = isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        err.write("New password: ");
        if (tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    QFile in;
    std::optional<QByteArray> line;
    if (in.open(stdin, QIODevice::ReadOnly)) {
        QByteArray text = in.readLine(4096);
        if (!text.isEmpty() || !in.atEnd())
            line = text;
    }
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        err.write("\n");
    }
    if (line) {
        while (line->endsWith('\n') || line->endsWith('\r'))
            line->chop(1);
    }
    return line;
}

const QStringList PageNames{QStringLiteral("system"), QStringLiteral("interfaces"), QStringLiteral("ip"),
                            QStringLiteral("icmp"),   QStringLiteral("snmp"),       QStringLiteral("tcp"),
                            QStringLiteral("udp")};

// Reads a page as the window does after start-up: first the System page with the search for the
// interface rows, then the page asked for.
QCoro::Task<int> printPage(Snmp::Client &client, QByteArray community, QString host, QString name,
                           QIODevice &out, QIODevice &err) {
    Pages::RouterInterfaces interfaces;
    Pages::PageResult page = co_await Pages::SystemPage::update(client, community, host, interfaces);
    Pages::FieldLookup fieldOf = &Pages::SystemPage::fieldNamed;
    if (page.decisiveReadFailed)
        co_return fail(err, page.status.trimmed());
    for (const auto &message : page.messages)
        writeLine(err, QStringLiteral("velmora-cli: ") + message);
    if (name == QLatin1String("interfaces")) {
        page = co_await Pages::InterfacesPage::update(client, community, host, interfaces, Units::IspUnits{});
        fieldOf = &Pages::InterfacesPage::fieldNamed;
    } else if (name == QLatin1String("ip")) {
        page = co_await Pages::IpPage::update(client, community, host, false);
        fieldOf = &Pages::IpPage::fieldNamed;
    } else if (name == QLatin1String("icmp")) {
        page = co_await Pages::IcmpPage::update(client, community, host);
        fieldOf = &Pages::IcmpPage::fieldNamed;
    } else if (name == QLatin1String("snmp")) {
        page = co_await Pages::SnmpPage::update(client, community, host);
        fieldOf = &Pages::SnmpPage::fieldNamed;
    } else if (name == QLatin1String("tcp")) {
        page = co_await Pages::TcpPage::update(client, community, host, false);
        fieldOf = &Pages::TcpPage::fieldNamed;
    } else if (name == QLatin1String("udp")) {
        page = co_await Pages::UdpPage::update(client, community, host);
        fieldOf = &Pages::UdpPage::fieldNamed;
    }
    if (!page.decisiveReadFailed)
        writeLines(out, page.scriptLines(fieldOf));
    if (page.status != Pages::readyText())
        co_return fail(err, page.status.trimmed());
    co_return 0;
}

// The status pane of the Misc page as lines on standard output.
class PrintingView final : public Telnet::SessionView {
public:
    explicit PrintingView(QIODevice &out)
        : m_out(out) {}
    void clearPane(Telnet::Pane) override {}
    void addLine(Telnet::Pane, const QString &line) override { writeLine(m_out, line); }
    void beep() override {}
    void setButtonEnabled(Telnet::Button, bool) override {}
    Telnet::AdslMode checkedMode() const override { return Telnet::AdslMode::None; }
    void checkMode(Telnet::AdslMode) override {}
    void setPeriodicTimersPaused(bool) override {}
    void showCountdown(int) override {}
    void hideCountdown() override {}

private:
    QIODevice &m_out;
};

QCoro::Task<int> transferEventLog(Telnet::Target target, Telnet::EventLogRequest request, QIODevice &out,
                                  QIODevice &err) {
    Telnet::Client client;
    PrintingView view(out);
    Telnet::CommandSession session(client, view);
    Telnet::EventLogTransfer transfer(session, view);
    const Telnet::EventLogResult result = co_await transfer.TelnetEventLog_ButClick(target, request);
    if (result.filePath.isEmpty()) {
        if (!result.serverError.isEmpty())
            co_return fail(err, result.serverError);
        if (!result.session.error.isEmpty())
            co_return fail(err, result.session.error);
        co_return fail(err, QStringLiteral("the event log did not arrive"));
    }
    writeLine(out, result.filePath);
    co_return 0;
}

} // namespace

QCoro::Task<int> runCli(QStringList arguments, QIODevice &out, QIODevice &err, Snmp::Client *client) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Usage));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Router address or name (required)."),
                                        QStringLiteral("address"));
    const QCommandLineOption communityOption(
        QStringLiteral("community"),
        QStringLiteral(
            "SNMP community name, also the telnet password (default $VELMORA_COMMUNITY, else public)."),
        QStringLiteral("name"), QStringLiteral("public"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("SNMP port (default 161)."),
                                        QStringLiteral("port"), QStringLiteral("161"));
    const QCommandLineOption timeoutOption(
        QStringLiteral("timeout"), QStringLiteral("Milliseconds to wait for each answer (default 5000)."),
        QStringLiteral("ms"), QStringLiteral("5000"));
    const QCommandLineOption communityFileOption(
        QStringLiteral("community-file"), QStringLiteral("Read the community from the first line of a file."),
        QStringLiteral("file"));
    const QCommandLineOption telnetPortOption(QStringLiteral("telnet-port"),
                                              QStringLiteral("Telnet port (default 23)."),
                                              QStringLiteral("port"), QStringLiteral("23"));
    const QCommandLineOption tickOption(QStringLiteral("tick"),
                                        QStringLiteral("Milliseconds of one tick of the telnet time-outs, 15 "
                                                       "ticks to an answer (default 1000)."),
                                        QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    const QCommandLineOption dirOption(QStringLiteral("dir"),
                                       QStringLiteral("eventlog: directory to save to."),
                                       QStringLiteral("directory"));
    const QCommandLineOption tftpPortOption(
        QStringLiteral("tftp-port"), QStringLiteral("eventlog: UDP port of our TFTP server (default 69)."),
        QStringLiteral("port"), QStringLiteral("69"));
    const QCommandLineOption pcAddressOption(
        QStringLiteral("pc-address"),
        QStringLiteral("eventlog: this computer's address for the router (default: the one facing it)."),
        QStringLiteral("address"));
    parser.addOptions({hostOption, communityOption, communityFileOption, portOption, telnetPortOption,
                       timeoutOption, tickOption, dirOption, tftpPortOption, pcAddressOption, helpOption});
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("get, set, walk, page, dump, mode, password, lanip or eventlog"));

    if (!parser.parse(arguments))
        co_return fail(err, parser.errorText());
    if (parser.isSet(helpOption)) {
        out.write(parser.helpText().toLocal8Bit());
        co_return 0;
    }

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        co_return fail(err, QStringLiteral("no command given; try --help"));
    const QString &command = args.first();
    const qsizetype wanted = command == QLatin1String("set")                       ? 4
                             : command == QLatin1String("password")                ? 1
                             : command == QLatin1String("mode") && args.size() > 1 ? 3
                             : command == QLatin1String("mode")                    ? 1
                                                                                   : 2;
    static const QStringList Commands{
        QStringLiteral("get"),      QStringLiteral("set"),   QStringLiteral("walk"),
        QStringLiteral("page"),     QStringLiteral("dump"),  QStringLiteral("mode"),
        QStringLiteral("password"), QStringLiteral("lanip"), QStringLiteral("eventlog")};
    if (!Commands.contains(command))
        co_return fail(err, QStringLiteral("unknown command \"%1\"; try --help").arg(command));
    if (command == QLatin1String("password") && args.size() > 1)
        co_return fail(err,
                       QStringLiteral("password takes no argument: the new password is read from standard "
                                      "input, never from the command line"));
    const bool eventlog = command == QLatin1String("eventlog");
    if (eventlog ? args.size() > 2 : args.size() != wanted)
        co_return fail(err,
                       QStringLiteral("%1 takes %2 argument(s); try --help").arg(command).arg(wanted - 1));
    if (command == QLatin1String("mode") && wanted == 3 &&
        (args.at(1) != QLatin1String("set") ||
         !QStringList{QStringLiteral("dmt"), QStringLiteral("ansi"), QStringLiteral("auto")}.contains(
             args.at(2))))
        co_return fail(err, QStringLiteral("mode takes no argument, or set dmt|ansi|auto"));
    if (!parser.isSet(hostOption) || parser.value(hostOption).isEmpty())
        co_return fail(err, QStringLiteral("--host is required"));

    if (command == QLatin1String("page") && !PageNames.contains(args.at(1)))
        co_return fail(
            err, QStringLiteral("unknown page \"%1\"; one of %2").arg(args.at(1), PageNames.join(u", ")));
    if (command == QLatin1String("dump") && args.at(1) != QLatin1String("interfaces") &&
        args.at(1) != QLatin1String("ip"))
        co_return fail(err, QStringLiteral("dump takes interfaces or ip"));

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        co_return fail(err, QStringLiteral("--port must be a number from 1 to 65535"));
    const int timeout = parser.value(timeoutOption).toInt(&ok);
    if (!ok || timeout <= 0)
        co_return fail(err, QStringLiteral("--timeout must be a positive number of milliseconds"));

    const uint telnetPort = parser.value(telnetPortOption).toUInt(&ok);
    if (!ok || telnetPort == 0 || telnetPort > 65535)
        co_return fail(err, QStringLiteral("--telnet-port must be a number from 1 to 65535"));
    const int tick = parser.value(tickOption).toInt(&ok);
    if (!ok || tick <= 0)
        co_return fail(err, QStringLiteral("--tick must be a positive number of milliseconds"));

    // The community: the option, else the file, else the environment, else "public".
    QByteArray community = Snmp::communityBytes(parser.value(communityOption));
    if (!parser.isSet(communityOption)) {
        const QString variable =
            QProcessEnvironment::systemEnvironment().value(QStringLiteral("VELMORA_COMMUNITY"));
        if (parser.isSet(communityFileOption)) {
            QFile file(parser.value(communityFileOption));
            if (!file.open(QIODevice::ReadOnly))
                co_return fail(err, QStringLiteral("cannot read the community file %1: %2")
                                        .arg(parser.value(communityFileOption), file.errorString()));
            community = file.readLine(4096);
            while (community.endsWith('\n') || community.endsWith('\r'))
                community.chop(1);
        } else if (!variable.isEmpty()) {
            community = Snmp::communityBytes(variable);
        }
    }
    if (eventlog) {
        const QString dir = args.size() == 2 ? args.at(1) : parser.value(dirOption);
        if (dir.isEmpty())
            co_return fail(err, QStringLiteral("eventlog needs a directory (DIR or --dir)"));
        const uint tftpPort = parser.value(tftpPortOption).toUInt(&ok);
        if (!ok || tftpPort == 0 || tftpPort > 65535)
            co_return fail(err, QStringLiteral("--tftp-port must be a number from 1 to 65535"));
        Telnet::EventLogRequest request;
        request.directory = dir;
        request.pcAddress = parser.value(pcAddressOption);
        request.server.port = static_cast<quint16>(tftpPort);
        // Listening on the address the router is told keeps the server off every other network.
        if (const QHostAddress pc(request.pcAddress); !pc.isNull())
            request.server.address = pc;
        // A named target: GCC 12 destroys a temporary inside a co_await expression twice.
        const Telnet::Target target{parser.value(hostOption), community, static_cast<quint16>(telnetPort)};
        co_return co_await transferEventLog(target, request, out, err);
    }

    std::unique_ptr<Snmp::Client> owned;
    if (!client) {
        Snmp::UdpClientOptions options;
        options.port = static_cast<quint16>(port);
        options.timeout = std::chrono::milliseconds(timeout);
        owned = std::make_unique<Snmp::UdpClient>(options);
        client = owned.get();
    }

    const QString host = parser.value(hostOption);
    const QByteArray oid = args.size() > 1 ? args.at(1).toLatin1() : QByteArray();
    const Telnet::Target target{host, community, static_cast<quint16>(telnetPort)};

    if (command == QLatin1String("mode")) {
        const bool set = args.size() == 3;
        const auto wantedMode = !set                                  ? Telnet::AdslMode::None
                                : args.at(2) == QLatin1String("dmt")  ? Telnet::AdslMode::Gdmt
                                : args.at(2) == QLatin1String("ansi") ? Telnet::AdslMode::Ansi
                                                                      : Telnet::AdslMode::Auto;
        CliView view(out, Telnet::Pane::ModeLog, wantedMode);
        Telnet::Client telnet;
        Telnet::CommandSession session(telnet, view, std::chrono::milliseconds(tick));
        const auto result =
            set ? co_await session.SetADSLMode_ButClick(target) : co_await session.StartupModeProbe(target);
        if (result.outcome == Telnet::Outcome::Failed)
            co_return fail(err, result.error);
        if (set)
            co_return result.confirmed || view.recognised()
                ? 0
                : fail(err, QStringLiteral("the router did not confirm the mode"));
        writeLine(out, QStringLiteral("mode: ") +
                           QLatin1String(
                               modeName(view.recognised() ? view.checkedMode() : Telnet::AdslMode::None)));
        co_return view.recognised() ? 0 : 1;
    }
    if (command == QLatin1String("password")) {
        const auto next = readSecretLine(err);
        if (!next)
            co_return fail(err, QStringLiteral("no new password on standard input"));
        CliView view(out, Telnet::Pane::Status, Telnet::AdslMode::None);
        Telnet::Client telnet;
        Telnet::CommandSession session(telnet, view, std::chrono::milliseconds(tick));
        const auto result = co_await session.SetPwd_ButClick(target, community, *next);
        if (result.outcome == Telnet::Outcome::Failed)
            co_return fail(err, result.error);
        co_return result.confirmed ? 0
                                   : fail(err, QStringLiteral("the router did not confirm the new password"));
    }
    if (command == QLatin1String("lanip")) {
        const auto result = co_await Pages::MiscPage::ChangeIP_ButClick(*client, community, host, args.at(1),
                                                                        QLatin1Char('*'));
        if (!result.message.isEmpty())
            co_return fail(err, result.message);
        if (!result.routerAddress)
            co_return fail(err, result.status.trimmed());
        writeLine(out, QStringLiteral("lanip: ") + *result.routerAddress);
        co_return 0;
    }

    if (command == QLatin1String("page"))
        co_return co_await printPage(*client, community, host, args.at(1), out, err);
    if (command == QLatin1String("dump")) {
        const auto dump = co_await Pages::DebugPage::dump(*client, community, host,
                                                          args.at(1) == QLatin1String("ip")
                                                              ? Pages::DebugPage::Dump::Ip
                                                              : Pages::DebugPage::Dump::Interfaces,
                                                          false);
        if (dump.decisiveReadFailed)
            co_return fail(err, dump.status.trimmed());
        writeLines(out, dump.panes.first().lines);
        co_return 0;
    }

    if (command == QLatin1String("get")) {
        const auto result = co_await client->SnmpGet(oid, community, host);
        if (!result.ok)
            co_return fail(err, result.error);
        out.write(result.value);
        out.write("\n");
        co_return 0;
    }
    if (command == QLatin1String("set")) {
        const auto type = Snmp::settableType(args.at(2).toInt(&ok));
        if (!ok || !type)
            co_return fail(err, QStringLiteral("TYPE must be 2, 4 or 64"));
        // The window sends what it is given and reads the object back; here a value that is not of
        // its type is refused before anything is sent, and the router's refusal is the outcome.
        const QByteArray value = args.at(3).toLocal8Bit();
        if (!Snmp::exactSetValue(value, *type))
            co_return fail(err, QStringLiteral("VALUE \"%1\" is not %2").arg(args.at(3), valueRule(*type)));
        const auto result = co_await client->SnmpSet(oid, community, host, value, *type);
        if (!result.ok)
            co_return fail(err, result.error);
        if (result.errorStatus != 0)
            co_return fail(err, QStringLiteral("the router refused the set: ") + refusal(result));
        co_return 0;
    }
    const auto result = co_await client->SnmpGetTable(oid, community, host);
    QByteArray text;
    for (const auto &row : result.rows) {
        text.append(row);
        text.append('\n');
    }
    out.write(text);
    if (!result.ok)
        co_return fail(err, result.error);
    co_return 0;
}

} // namespace App
