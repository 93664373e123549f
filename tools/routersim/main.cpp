#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <cstdio>

#include <unistd.h>

#include "options.h"
#include "router.h"
#include "simulator.h"

namespace {

void writeOut(const QByteArray &text) {
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
}

int failWith(const QString &reason, int status) {
    const QByteArray text = "velmora-routersim: " + reason.toLocal8Bit() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    return status;
}

bool readFile(const QString &path, QByteArray *content, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *content = file.readAll();
    return true;
}

// The MIB and the event log the options name (or the built-in ones); false with a reason in `error`.
bool loadData(const RouterSim::Options &options, RouterSim::MibLoad *load, QByteArray *eventLog,
              QString *error) {
    QByteArray mibText = RouterSim::defaultMibData();
    QString mibName = QStringLiteral("built-in router data");
    if (const auto builtIn = RouterSim::builtInMibData(options.dataFile)) {
        mibText = *builtIn;
        mibName = QStringLiteral("built-in %1 data").arg(options.dataFile);
    } else if (!options.dataFile.isEmpty()) {
        if (!readFile(options.dataFile, &mibText, error))
            return false;
        mibName = options.dataFile;
    }
    *load = RouterSim::parseMib(mibText, mibName);
    if (!load->ok()) {
        *error = load->error;
        return false;
    }
    *eventLog = RouterSim::defaultEventLog();
    return options.eventLogFile.isEmpty() || readFile(options.eventLogFile, eventLog, error);
}

void configure(RouterSim::Router &router, const RouterSim::Options &options, const QByteArray &eventLog) {
    router.deleteCommunity("qorvent");
    router.deleteCommunity("public");
    router.grantCommunity(options.roCommunity, false);
    router.grantCommunity(options.community, true);
    router.setTftpPort(options.tftpPort);
    router.setEventLog(eventLog);
}

QByteArray readyLine(const RouterSim::Simulator &simulator, const RouterSim::Options &options) {
    const QByteArray host = simulator.address().toString().toLatin1();
    QByteArray ready = "ready snmp=" + host + ':' + QByteArray::number(simulator.snmpPort()) +
                       " telnet=" + host + ':' + QByteArray::number(simulator.telnetPort()) +
                       " tftp-port=" + QByteArray::number(options.tftpPort);
    if (simulator.controlPort())
        ready += " control=" + host + ':' + QByteArray::number(simulator.controlPort());
    return ready + '\n';
}

// Reads what standard input has for us and answers each complete control line; `input` keeps the
// unfinished rest.
void readControlInput(QSocketNotifier &stdinNotifier, QByteArray &input, RouterSim::Simulator &simulator) {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        // End of input: the simulator keeps running until it is stopped or told to quit elsewhere.
        stdinNotifier.setEnabled(false);
        return;
    }
    input.append(buffer, n);
    qsizetype end;
    while ((end = input.indexOf('\n')) >= 0) {
        const QByteArray line = input.left(end);
        input.remove(0, end + 1);
        if (!line.trimmed().isEmpty())
            writeOut(simulator.control(line) + '\n');
    }
    if (input.size() > 4096) {
        writeOut("error: line too long\n");
        input.clear();
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const RouterSim::ParsedOptions parsed = RouterSim::parseOptions(app.arguments());
    if (parsed.help) {
        writeOut(RouterSim::helpText().toLocal8Bit());
        return 0;
    }
    if (!parsed.error.isEmpty())
        return failWith(parsed.error, 2);
    const RouterSim::Options &options = parsed.options;

    QString error;
    RouterSim::MibLoad load;
    QByteArray eventLog;
    if (!loadData(options, &load, &eventLog, &error))
        return failWith(error, 2);

    RouterSim::Router router(std::move(load.mib));
    configure(router, options, eventLog);

    RouterSim::Simulator simulator(router);
    simulator.setSaveDelay(options.saveDelayMs);
    simulator.setTelnetIdleTimeout(options.telnetIdleTimeoutMs);
    if (!simulator.listen(options.address, options.snmpPort, options.telnetPort, &error))
        return failWith(error, 1);
    if (options.controlPort && !simulator.listenControl(*options.controlPort, &error))
        return failWith(error, 1);

    QObject::connect(&simulator, &RouterSim::Simulator::event, &app,
                     [](const QByteArray &line) { writeOut("event " + line + '\n'); });
    QObject::connect(&simulator, &RouterSim::Simulator::quitRequested, &app, &QCoreApplication::quit);
    writeOut(readyLine(simulator, options));

    QByteArray input;
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    stdinNotifier.setEnabled(options.readStdin);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app,
                     [&] { readControlInput(stdinNotifier, input, simulator); });
    return app.exec();
}
