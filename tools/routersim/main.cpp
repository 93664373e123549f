/*
 * Starts the router simulator from its command line and runs it until the Qt event loop ends.
 * Options come first, then the MIB text and event log they select; these fill a router object,
 * which the simulator serves over its sockets. Once the ports are bound and a ready line is out,
 * control lines from standard input and event signals both end up as lines on standard output. Bad
 * options or data end the program with status 2, and a port that cannot be opened ends it with
 * status 1.
 */
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "options.h"
#include "router.h"
#include "simulator.h"

namespace {

void writeOut(const QByteArray &text) {
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    // Standard output is fully buffered when it is a pipe, so without the flush a program waiting
    // for the ready line or an answer would not see it.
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
    // Built-in names win over files: a file called "standard" in the working directory is only
    // reached by a path such as "./standard". An empty name matches neither branch and keeps the
    // defaults set above.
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
    // Both names are removed before the grants, because an option may carry the same name;
    // removing them afterwards would take away a community just granted.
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

// What standard input is, looked at before anything else opens a descriptor.
enum class Input {
    Closed, ///< not read: a socket opened later may get descriptor 0
    Stops,  ///< a writer holds the other end (a pipe, a FIFO, a socket, a terminal): its end stops us
    Keeps,  ///< /dev/null or a file, as shells give background jobs: its end at once changes nothing
};

Input standardInput() {
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) != 0)
        return Input::Closed;
    // `isatty` picks out terminals, since /dev/null is a character device as well and must count
    // as Keeps.
    return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || ::isatty(STDIN_FILENO) ? Input::Stops
                                                                                          : Input::Keeps;
}

// Reads what standard input has for us and answers each complete control line; `input` keeps the
// unfinished rest. False at the end of input, once a last line without its line end is answered.
bool readControlInput(QByteArray &input, RouterSim::Simulator &simulator) {
    char buffer[4096];
    // One read per call: the notifier promises that one read will not block, but a second could,
    // as the descriptor is not made non-blocking here.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    // End of input and any read error other than the two above are handled alike.
    const bool ended = n <= 0;
    if (!ended)
        input.append(buffer, n);
    else if (!input.isEmpty())
        input.append('\n');
    qsizetype end;
    // With "a\nb" in the buffer, "a" is answered and "b" stays for the next call.
    while ((end = input.indexOf('\n')) >= 0) {
        const QByteArray line = input.left(end);
        input.remove(0, end + 1);
        if (!line.trimmed().isEmpty())
            writeOut(simulator.control(line) + '\n');
    }
    // Checked after the loop, so only an unfinished line counts towards the limit, not a burst of
    // short complete ones.
    if (input.size() > 4096) {
        writeOut("error: line too long\n");
        input.clear();
    }
    return !ended;
}

} // namespace

int main(int argc, char *argv[]) {
    const Input input = standardInput();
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

    // The MIB is moved out of `load`, so `load.mib` must not be used below. The router is declared
    // before the simulator that refers to it and is therefore destroyed after it.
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
    // Written only after the listen calls succeeded, so it can show the real ports where 0 was
    // asked for.
    writeOut(readyLine(simulator, options));

    QByteArray pending;
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    // A new notifier starts enabled, so it is switched off here for --no-stdin or a closed
    // descriptor.
    stdinNotifier.setEnabled(options.readStdin && input != Input::Closed);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app, [&] {
        if (readControlInput(pending, simulator))
            return;
        // A descriptor at its end stays readable, so the notifier would otherwise fire again
        // without pause.
        stdinNotifier.setEnabled(false);
        if (input == Input::Stops)
            QCoreApplication::quit();
    });
    return app.exec();
}
