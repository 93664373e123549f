#include "cli.h"

#include <memory>

#include <QCommandLineParser>

#include "pages/counterpages.h"
#include "pages/debugpage.h"
#include "pages/interfacespage.h"
#include "pages/ippage.h"
#include "pages/systempage.h"
#include "pages/tcppage.h"
#include "pages/udppage.h"
#include "snmp/codec/message.h"
#include "snmp/community.h"
#include "snmp/udpclient.h"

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

Object identifiers are dotted decimal without a leading dot (1.3.6.1.2.1.1.1.0).
Values are printed byte for byte as the router sends them.
Exit status: 0 on success, 1 on failure (with a one-line reason on standard error).
)";

void writeLine(QIODevice &device, const QString &line)
{
    device.write(line.toLocal8Bit());
    device.write("\n");
}

int fail(QIODevice &err, const QString &reason)
{
    writeLine(err, QStringLiteral("velmora-cli: ") + reason);
    return 1;
}

// Page texts are the router's bytes, one character each: write them back byte for byte.
void writeLines(QIODevice &device, const QStringList &lines)
{
    QByteArray bytes;
    for (const auto &line : lines) {
        bytes.append(line.toLatin1());
        bytes.append('\n');
    }
    device.write(bytes);
}

QString valueRule(int type)
{
    if (type == 2)
        return QStringLiteral("an INTEGER (a whole number from -2147483648 to 2147483647)");
    return QStringLiteral("an IpAddress (four numbers from 0 to 255 joined by dots)");
}

QString refusal(const Snmp::SetResult &result)
{
    const auto name = Snmp::errorStatusName(result.errorStatus);
    const QString numbers =
        QStringLiteral("error-status %1, index %2").arg(result.errorStatus).arg(result.errorIndex);
    if (name.isEmpty())
        return numbers;
    return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(name), numbers);
}

const QStringList PageNames{QStringLiteral("system"), QStringLiteral("interfaces"), QStringLiteral("ip"),
                            QStringLiteral("icmp"),   QStringLiteral("snmp"),       QStringLiteral("tcp"),
                            QStringLiteral("udp")};

// Reads a page as the window does after start-up: first the System page with the search for the
// interface rows, then the page asked for.
QCoro::Task<int> printPage(Snmp::Client &client, QByteArray community, QString host, QString name, QIODevice &out,
                           QIODevice &err)
{
    Pages::RouterInterfaces interfaces;
    Pages::PageResult page = co_await Pages::SystemPage::update(client, community, host, interfaces);
    if (page.decisiveReadFailed)
        co_return fail(err, page.status.trimmed());
    for (const auto &message : page.messages)
        writeLine(err, QStringLiteral("velmora-cli: ") + message);
    if (name == QLatin1String("interfaces"))
        page = co_await Pages::InterfacesPage::update(client, community, host, interfaces, Snmp::IspUnits{});
    else if (name == QLatin1String("ip"))
        page = co_await Pages::IpPage::update(client, community, host, false);
    else if (name == QLatin1String("icmp"))
        page = co_await Pages::IcmpPage::update(client, community, host);
    else if (name == QLatin1String("snmp"))
        page = co_await Pages::SnmpPage::update(client, community, host);
    else if (name == QLatin1String("tcp"))
        page = co_await Pages::TcpPage::update(client, community, host, false);
    else if (name == QLatin1String("udp"))
        page = co_await Pages::UdpPage::update(client, community, host);
    if (!page.decisiveReadFailed)
        writeLines(out, page.scriptLines());
    if (page.status != Pages::readyText())
        co_return fail(err, page.status.trimmed());
    co_return 0;
}

} // namespace

QCoro::Task<int> runCli(QStringList arguments, QIODevice &out, QIODevice &err, Snmp::Client *client)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Usage));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Router address or name (required)."),
                                        QStringLiteral("address"));
    const QCommandLineOption communityOption(QStringLiteral("community"),
                                             QStringLiteral("SNMP community name (default public)."),
                                             QStringLiteral("name"), QStringLiteral("public"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("SNMP port (default 161)."),
                                        QStringLiteral("port"), QStringLiteral("161"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"),
                                           QStringLiteral("Milliseconds to wait for each answer (default 5000)."),
                                           QStringLiteral("ms"), QStringLiteral("5000"));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    parser.addOptions({hostOption, communityOption, portOption, timeoutOption, helpOption});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("get, set, walk, page or dump"));

    if (!parser.parse(arguments))
        co_return fail(err, parser.errorText());
    if (parser.isSet(helpOption)) {
        out.write(parser.helpText().toLocal8Bit());
        co_return 0;
    }

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        co_return fail(err, QStringLiteral("no command given; try --help"));
    const QString command = args.first();
    const qsizetype wanted = command == QLatin1String("set") ? 4 : 2;
    if (command != QLatin1String("get") && command != QLatin1String("set") && command != QLatin1String("walk")
        && command != QLatin1String("page") && command != QLatin1String("dump"))
        co_return fail(err, QStringLiteral("unknown command \"%1\"; try --help").arg(command));
    if (args.size() != wanted)
        co_return fail(err, QStringLiteral("%1 takes %2 argument(s); try --help").arg(command).arg(wanted - 1));
    if (!parser.isSet(hostOption) || parser.value(hostOption).isEmpty())
        co_return fail(err, QStringLiteral("--host is required"));

    if (command == QLatin1String("page") && !PageNames.contains(args.at(1)))
        co_return fail(err, QStringLiteral("unknown page \"%1\"; one of %2").arg(args.at(1), PageNames.join(u", ")));
    if (command == QLatin1String("dump") && args.at(1) != QLatin1String("interfaces")
        && args.at(1) != QLatin1String("ip"))
        co_return fail(err, QStringLiteral("dump takes interfaces or ip"));

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        co_return fail(err, QStringLiteral("--port must be a number from 1 to 65535"));
    const int timeout = parser.value(timeoutOption).toInt(&ok);
    if (!ok || timeout <= 0)
        co_return fail(err, QStringLiteral("--timeout must be a positive number of milliseconds"));

    std::unique_ptr<Snmp::Client> owned;
    if (!client) {
        Snmp::UdpClientOptions options;
        options.port = static_cast<quint16>(port);
        options.timeout = std::chrono::milliseconds(timeout);
        owned = std::make_unique<Snmp::UdpClient>(options);
        client = owned.get();
    }

    const QString host = parser.value(hostOption);
    const QByteArray community = Snmp::communityBytes(parser.value(communityOption));
    const QByteArray oid = args.at(1).toLatin1();

    if (command == QLatin1String("page"))
        co_return co_await printPage(*client, community, host, args.at(1), out, err);
    if (command == QLatin1String("dump")) {
        const auto dump = co_await Pages::DebugPage::dump(
            *client, community, host,
            args.at(1) == QLatin1String("ip") ? Pages::DebugPage::Dump::Ip : Pages::DebugPage::Dump::Interfaces, false);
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
        const int type = args.at(2).toInt(&ok);
        if (!ok || (type != 2 && type != 4 && type != 64))
            co_return fail(err, QStringLiteral("TYPE must be 2, 4 or 64"));
        // The window sends what it is given and reads the object back; here a value that is not of
        // its type is refused before anything is sent, and the router's refusal is the outcome.
        const QByteArray value = args.at(3).toLocal8Bit();
        if (!Snmp::exactSetValue(value, type))
            co_return fail(err, QStringLiteral("VALUE \"%1\" is not %2").arg(args.at(3), valueRule(type)));
        const auto result = co_await client->SnmpSet(oid, community, host, value, type);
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
