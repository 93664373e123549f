#include "cli.h"

#include <memory>

#include <QCommandLineParser>

#include "snmp/udpclient.h"

namespace App {

namespace {

const char *const Usage = R"(Velmora Utility command line: reads and writes the router over SNMP v1.

Commands:
  get OID                 print the value text of one object
  set OID TYPE VALUE      set one object; TYPE is 2 (INTEGER), 4 (OCTET STRING) or 64 (IpAddress)
  walk OID                walk from OID and print one row text per line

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
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("get, set or walk"));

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
    if (command != QLatin1String("get") && command != QLatin1String("set") && command != QLatin1String("walk"))
        co_return fail(err, QStringLiteral("unknown command \"%1\"; try --help").arg(command));
    if (args.size() != wanted)
        co_return fail(err, QStringLiteral("%1 takes %2 argument(s); try --help").arg(command).arg(wanted - 1));
    if (!parser.isSet(hostOption) || parser.value(hostOption).isEmpty())
        co_return fail(err, QStringLiteral("--host is required"));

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
    const QByteArray community = parser.value(communityOption).toLocal8Bit();
    const QByteArray oid = args.at(1).toLatin1();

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
        const auto result = co_await client->SnmpSet(oid, community, host, args.at(3).toLocal8Bit(), type);
        if (!result.ok)
            co_return fail(err, result.error);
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
