/*
 * Turns one command line into one router operation and an exit status. runCli hands history
 * commands to their own runner; for the others parseCommandLine checks the arguments and fills an
 * Invocation, and the matching row of Commands names the coroutine that does the work. The
 * handlers print results to one device and reasons to the other, through fail(), whose return
 * value is the exit status. SNMP requests go through a SilenceNoting wrapper that runCli puts
 * round the client, and explained() later uses its record to word a failure. The checks must run
 * before the handlers, which index the arguments and narrow the port numbers without testing them
 * again.
 */
#include "cli.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>
#include <memory>

#include <qcoro/qcorosignal.h>

#include <stdio.h>
#include <termios.h>
#include <unistd.h>

#include "app/collectorrole.h"
#include "app/descriptors.h"
#include "app/routerwatch.h"
#include "app/stopsignals.h"
#include "app/structuredoutput.h"
#include "clihistory.h"
#include "history/store.h"
#include "metrics/endpoint.h"
#include "pages/adslpage.h"
#include "pages/counterpages.h"
#include "pages/debugpage.h"
#include "pages/interfacespage.h"
#include "pages/ippage.h"
#include "pages/miscpage.h"
#include "pages/profile.h"
#include "pages/systempage.h"
#include "pages/tcppage.h"
#include "pages/udppage.h"
#include "snmp/codec/message.h"
#include "snmp/codec/valuetext.h"
#include "snmp/community.h"
#include "snmp/mib.h"
#include "snmp/udpclient.h"
#include "tasks/detached.h"
#include "telnet/client.h"
#include "telnet/eventlog.h"
#include "telnet/session.h"

namespace App {

namespace {

// Shown by --help as the parser's description. Nothing ties it to the Commands table, so a command
// added there has to be described here by hand. history and report are described here but have no
// row in that table, because runCli sends history commands elsewhere before the table is searched.
const char *const Usage = R"(Velmora Utility command line: reads and writes the router over SNMP v1 or v2c.

Commands:
  get OID                 print the value text of one object
  set OID TYPE VALUE      set one object; TYPE is 2 (INTEGER), 4 (OCTET STRING) or 64 (IpAddress);
                          a VALUE not of its TYPE is not sent, and a set the router refuses fails
  walk OID                walk from OID and print one row text per line
  page NAME               read a page as the window does and print it: each label as
                          "Caption value", then each pane as a line "[pane]" and its lines;
                          NAME is system, interfaces, ip, icmp, snmp, tcp, udp or adsl (the
                          interface rows are found first, as at start-up; adsl reads the profile
                          --profile names, or the one the router answers to)
  dump interfaces|ip      print the Debug page's raw dump of the interfaces or ip group
  eventlog [DIR]          transfer the router's event log into DIR (or --dir) over telnet and our
                          own TFTP server: prints each status line, then the path of the file;
                          exit status 0 only when the file arrived whole
  mode                    read the router's default ADSL mode over telnet: the mode log's lines,
                          then "mode: dmt", "mode: ansi", "mode: auto" or "mode: unknown"
  mode set dmt|ansi|auto  set the default ADSL mode over telnet and print the mode log's lines;
                          succeeds only when the router confirmed the mode and its save
  password                change the router password (also its SNMP write community, the
                          current one being the community) to a new one read from standard input
                          (asked for with echo off on a terminal); prints the status lines and
                          succeeds only when the router confirmed it
  lanip NEW               give the router the LAN address NEW over SNMP and read it back there
  history --from T [--to T] [--format csv|json] [--db FILE]
                          print the line history of the span (no router needed); T is a date,
                          a local date and time (2026-12-01T10:00), @seconds, -7d or now
  report --from T [--to T] --out FILE.pdf [--csv FILE] [--db FILE]
                          write the evidence report of the span as a PDF (and its data as CSV)

  watch                   the collector without a window: counts the quota ledger, watches the PPP
                          link and reads the line every --interval seconds from the settings file
                          (--settings, or one --router NAME=FILE per router), records the line
                          history as the window does (a database per router), serves Prometheus
                          metrics with --metrics [ADDRESS:]PORT (loopback unless an address is
                          given, every address only as 0:PORT), and saves the ledger when SIGTERM
                          or SIGINT ends it

get, walk, page and dump take --format json or --format csv for one JSON object or an RFC 4180
table with a header instead of the text (docs/cli.md describes both).

The community may also come from --community-file (its first line) or the VELMORA_COMMUNITY
environment variable, so that it need not show on a command line; --community comes first, then
the file, then the variable.

With --snmp-version 2c, messages are SNMP v2c, walks use GetBulk and Counter64 values read as
numbers; objects the router lacks read as empty values, as in version 1. When the router does not
answer, the failure says whether it answers the other version.

Object identifiers are dotted decimal without a leading dot (1.3.6.1.2.1.1.1.0).
Values are printed byte for byte as the router sends them; hardware addresses (ifPhysAddress,
ipNetToMediaPhysAddress) in hexadecimal.
Exit status: 0 on success, 1 on failure (with a one-line reason on standard error).
)";

// Encodes in the locale's character set, which suits our own messages. Text that carries the
// router's bytes goes through writeLines instead, where a conversion to the locale could change
// them.
void writeLine(QIODevice &device, const QString &line) {
    device.write(line.toLocal8Bit());
    device.write("\n");
}

// Returns the failing exit status so that a handler can report and leave in one statement,
// co_return fail(...).
int fail(QIODevice &err, const QString &reason) {
    writeLine(err, QStringLiteral("velmora-cli: ") + reason);
    return 1;
}

// Page texts are the router's bytes, one character each: write them back byte for byte.
void writeLines(QIODevice &device, const QStringList &lines) {
    // Collects everything first so that the device gets one write however many lines there are.
    QByteArray bytes;
    for (const auto &line : lines) {
        bytes.append(line.toLatin1());
        bytes.append('\n');
    }
    device.write(bytes);
}

// Knows two wordings: any type other than Integer is described as an IpAddress.
QString valueRule(Snmp::ValueType type) {
    if (type == Snmp::ValueType::Integer)
        return QStringLiteral("an INTEGER (a whole number from -2147483648 to 2147483647)");
    return QStringLiteral("an IpAddress (four numbers from 0 to 255 joined by dots)");
}

QString refusal(const Snmp::SetResult &result) {
    return Snmp::errorStatusText(result.errorStatus, result.errorIndex);
}

// What a telnet session shows: the lines of one pane go to standard output, one per line.
class CliView final : public Telnet::SessionView {
public:
    // The mode given here is what the session finds "checked" when it asks, as it would find a
    // radio button in a window. The same member later takes the mode the session reports, so it
    // serves as input before the session and as output after it.
    CliView(QIODevice &out, Telnet::Pane pane, Telnet::AdslMode mode)
        : m_out(out)
        , m_pane(pane)
        , m_mode(mode) {}

    void clearPane(Telnet::Pane) override {}
    void addLine(Telnet::Pane pane, const QString &line) override {
        // Lines for other panes are dropped, so a command prints just the log it was asked for.
        if (pane == m_pane)
            writeLine(m_out, line);
    }
    void beep() override {}
    void setButtonEnabled(Telnet::Button, bool) override {}
    Telnet::AdslMode checkedMode() const override { return m_mode; }
    void checkMode(Telnet::AdslMode mode) override {
        m_mode = mode;
        // None does not count as naming a mode, and the flag is never cleared. runMode needs it
        // because m_mode alone cannot tell a reported mode from the one passed to the constructor.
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

// These words are the ones "mode set" accepts, so the output of a reading can be given back as an
// argument. None, like any other value, reads "unknown".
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
    // Standard input that is a pipe or a file gets neither the prompt nor the echo change, so a
    // script can feed the password without extra output.
    const bool terminal = isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        err.write("New password: ");
        if (tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            // Only echo is switched off: line editing stays, so the user can still correct typing
            // before Enter. TCSAFLUSH also discards what was typed before the prompt and not yet
            // read.
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    QFile in;
    std::optional<QByteArray> line;
    if (in.open(stdin, QIODevice::ReadOnly)) {
        QByteArray text = in.readLine(4096);
        // Tells an empty line from no line. A bare Enter arrives as "\n", which is not empty, and
        // ends up as an empty password; input already at its end yields nothing, and runPassword
        // refuses to go on.
        if (!text.isEmpty() || !in.atEnd())
            line = text;
    }
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter that ended the input was not echoed, so the cursor still stands behind the
        // prompt; this moves later messages to a line of their own.
        err.write("\n");
    }
    if (line) {
        // Drops the line ending in either convention, "abc\r\n" and "abc\n" both giving "abc".
        // Spaces stay, since they may belong to the password.
        while (line->endsWith('\n') || line->endsWith('\r'))
            line->chop(1);
    }
    return line;
}

// argumentsProblem checks the page name against this list, and printPage compares the same words.
// A name added here without a branch there would pass the check and print the System page.
const QStringList PageNames{QStringLiteral("system"), QStringLiteral("interfaces"), QStringLiteral("ip"),
                            QStringLiteral("icmp"),   QStringLiteral("snmp"),       QStringLiteral("tcp"),
                            QStringLiteral("udp"),    QStringLiteral("adsl")};

// Declared ahead because printPage needs explained() while the struct itself is defined further
// down; a reference to it is enough here.
struct Invocation;
QCoro::Task<QString> explained(const Invocation &call, QString reason);

// Reads a page as the window does after start-up: first the System page with the search for the
// interface rows, then the page asked for.
QCoro::Task<int> printPage(const Invocation &call, Snmp::Client &client, QByteArray community, QString host,
                           QString name, QString profile, QIODevice &out, QIODevice &err,
                           Structured::Format format) {
    Pages::RouterInterfaces interfaces;
    // Read for every page, not only for "system": it fills `interfaces`, which the interfaces
    // branch passes on and from which the adsl branch takes PppIndex. For "system" no branch below
    // matches, and this result with its fieldOf is what gets printed.
    Pages::PageResult page = co_await Pages::SystemPage::update(client, community, host, interfaces);
    Pages::FieldLookup fieldOf = &Pages::SystemPage::fieldNamed;
    // Without the System page the interface rows are not known, so the page asked for is not
    // attempted.
    if (page.decisiveReadFailed)
        co_return fail(err, co_await explained(call, page.status.trimmed()));
    // These go to standard error so that they never mix with the page or its JSON or CSV on
    // standard output.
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
    } else if (name == QLatin1String("adsl")) {
        // The choice is made before the page is read because the read needs it. With "auto" given,
        // this is where it is settled which profile applies.
        const auto chosen = co_await Pages::ChooseProfile(client, community, host, profile);
        // An extra line would break a JSON object or a CSV table, so only the text format shows
        // the profile here.
        if (format == Structured::Format::Text)
            writeLine(out, QStringLiteral("Profile: ") + Pages::ProfileText(chosen));
        page = co_await Pages::ADSLClick(client, community, host, interfaces.PppIndex,
                                         Refresh::Caller::UpdateButton, chosen);
        fieldOf = &Pages::AdslFields::fieldNamed;
    }
    // Printing and success are judged apart. A page whose decisive read worked is printed even
    // when its status is not the ready text; the check below then still ends the command with
    // status 1, so a caller can have output and a failure together.
    if (!page.decisiveReadFailed) {
        if (format == Structured::Format::Json)
            out.write(Structured::pageJson(name, page, fieldOf));
        else if (format == Structured::Format::Csv)
            out.write(Structured::pageCsv(page, fieldOf));
        else
            writeLines(out, page.scriptLines(fieldOf));
    }
    if (page.status != Pages::readyText())
        co_return fail(err, co_await explained(call, page.status.trimmed()));
    co_return 0;
}

// The status pane of the Misc page as lines on standard output.
class PrintingView final : public Telnet::SessionView {
public:
    explicit PrintingView(QIODevice &out)
        : m_out(out) {}
    void clearPane(Telnet::Pane) override {}
    // Ignores which pane a line is meant for, where CliView filters by it: all that the session
    // and the transfer report appears in one stream.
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
    // Each of these objects is built on the ones before it, and they live in this coroutine's
    // frame until the transfer has ended. Destruction runs in reverse, so none outlives what it
    // refers to.
    Telnet::Client client;
    PrintingView view(out);
    Telnet::CommandSession session(client, view);
    Telnet::EventLogTransfer transfer(session, view);
    const Telnet::EventLogResult result = co_await transfer.TelnetEventLog_ButClick(target, request);
    // The path is the mark of success. Without it the reasons are tried from the most specific to
    // the most general: the TFTP server's, then the telnet session's, then a fixed sentence.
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

// Passes every request on to a client and notes whether they went unanswered, so that a failed
// command can tell a router that is silent from one that speaks another SNMP version.
class SilenceNoting final : public Snmp::Client {
public:
    // Holds a reference only, so the wrapped client must outlive this object; in runCli it is
    // created earlier and therefore destroyed later.
    explicit SilenceNoting(Snmp::Client &client)
        : m_client(client) {}

    QCoro::Task<Snmp::GetResult> SnmpGet(QByteArray oid, QByteArray community, QString host) override {
        // The arguments are this coroutine's own copies, taken by value, so they can be moved on
        // to the wrapped client. Each request method must pass its result through noted(), or its
        // silence would go unrecorded.
        co_return noted(co_await m_client.SnmpGet(std::move(oid), std::move(community), std::move(host)));
    }
    QCoro::Task<Snmp::SetResult> SnmpSet(QByteArray oid, QByteArray community, QString host, QByteArray value,
                                         Snmp::ValueType type) override {
        co_return noted(co_await m_client.SnmpSet(std::move(oid), std::move(community), std::move(host),
                                                  std::move(value), type));
    }
    QCoro::Task<Snmp::TableResult> SnmpGetTable(QByteArray base, QByteArray community,
                                                QString host) override {
        co_return noted(
            co_await m_client.SnmpGetTable(std::move(base), std::move(community), std::move(host)));
    }
    QCoro::Task<Snmp::TableResult> SnmpGetTableCells(QByteArray base, QByteArray community,
                                                     QString host) override {
        co_return noted(
            co_await m_client.SnmpGetTableCells(std::move(base), std::move(community), std::move(host)));
    }
    QCoro::Task<Snmp::NextResult> SnmpGetNext(QByteArray oid, QByteArray community, QString host) override {
        co_return noted(co_await m_client.SnmpGetNext(std::move(oid), std::move(community), std::move(host)));
    }
    Snmp::Version version() const override { return m_client.version(); }
    void setVersion(Snmp::Version version) override { m_client.setVersion(version); }
    void setRetries(int retries) override { m_client.setRetries(retries); }

    /// Whether a request went unanswered and none was answered: a router that answered once speaks
    /// this version, whatever became of a later request.
    bool onlySilence() const { return m_silence && !m_answered; }
    // Hands out the client without the wrapper, so that explained() can send its probe without the
    // probe's outcome being added to the record.
    Snmp::Client &client() const { return m_client; }

private:
    template <typename Result> Result noted(Result result) {
        // Both flags only ever go from false to true. One get that stays silent leaves silence set
        // and answered clear, so onlySilence() is true; a single answer before or after it makes
        // that false for good.
        m_silence = m_silence || result.silent;
        m_answered = m_answered || answered(result);
        return result;
    }
    // An answer came when the request succeeded or failed for another reason than silence.
    template <typename Result> static bool answered(const Result &result) {
        return result.ok || !result.silent;
    }
    // A walk that went silent part way was answered before: its rows hold more than the empty cell
    // of the request that failed.
    static bool answered(const Snmp::TableResult &result) {
        // Being no template, this overload is preferred for a TableResult, so noted() picks it
        // without a special case. The text compared with is two quote characters, not an empty
        // string. A silent walk holding only that row counts as unanswered; with two rows, or one
        // row of other text, an answer must have come.
        return result.ok || !result.silent || result.rows.size() > 1 ||
               (result.rows.size() == 1 && result.rows.first() != "\"\"");
    }

    Snmp::Client &m_client;
    bool m_silence = false;
    bool m_answered = false;
};

// The command line's options, in the order --help lists them.
struct OptionSet {
    QCommandLineOption host{
        QStringLiteral("host"),
        QStringLiteral(
            "Router address or name (required; watch takes it from the settings file unless given)."),
        QStringLiteral("address")};
    // The default is returned by value() even when the option is absent, so communityProblem has
    // to ask isSet() before it may turn to the file or the variable.
    QCommandLineOption community{
        QStringLiteral("community"),
        QStringLiteral(
            "SNMP community name, also the telnet password (default $VELMORA_COMMUNITY, else public)."),
        QStringLiteral("name"), QStringLiteral("public")};
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("SNMP port (default 161)."),
                            QStringLiteral("port"), QStringLiteral("161")};
    QCommandLineOption timeout{QStringLiteral("timeout"),
                               QStringLiteral("Milliseconds to wait for the answer to one SNMP request, its "
                                              "retries included (default 5000)."),
                               QStringLiteral("ms"), QStringLiteral("5000")};
    QCommandLineOption retries{QStringLiteral("retries"),
                               QStringLiteral("Sends of an SNMP request again when no answer came, within "
                                              "the time-out (default 2)."),
                               QStringLiteral("count"), QStringLiteral("2")};
    QCommandLineOption communityFile{QStringLiteral("community-file"),
                                     QStringLiteral("Read the community from the first line of a file."),
                                     QStringLiteral("file")};
    QCommandLineOption telnetPort{QStringLiteral("telnet-port"), QStringLiteral("Telnet port (default 23)."),
                                  QStringLiteral("port"), QStringLiteral("23")};
    QCommandLineOption tick{QStringLiteral("tick"),
                            QStringLiteral("Milliseconds of one tick of the telnet time-outs, 15 "
                                           "ticks to an answer (default 1000)."),
                            QStringLiteral("ms"), QStringLiteral("1000")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")};
    QCommandLineOption dir{QStringLiteral("dir"), QStringLiteral("eventlog: directory to save to."),
                           QStringLiteral("directory")};
    QCommandLineOption tftpPort{QStringLiteral("tftp-port"),
                                QStringLiteral("eventlog: UDP port of our TFTP server (default 69)."),
                                QStringLiteral("port"), QStringLiteral("69")};
    // The default shown here only describes the usual case: numbersProblem stores a version only
    // when the option was really given.
    QCommandLineOption snmpVersion{QStringLiteral("snmp-version"),
                                   QStringLiteral("SNMP version, 1 or 2c (default 1)."),
                                   QStringLiteral("version"), QStringLiteral("1")};
    QCommandLineOption profile{QStringLiteral("profile"),
                               QStringLiteral("page adsl: auto, maker or standard (default auto)."),
                               QStringLiteral("profile"), QStringLiteral("auto")};
    QCommandLineOption pcAddress{
        QStringLiteral("pc-address"),
        QStringLiteral("eventlog: this computer's address for the router (default: the one facing it)."),
        QStringLiteral("address")};

    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("get, walk, page, dump: text (default), json or csv."),
                              QStringLiteral("format"), QStringLiteral("text")};

    QCommandLineOption settings{QStringLiteral("settings"),
                                QStringLiteral("watch: the settings file (default: the program's own)."),
                                QStringLiteral("file")};
    QCommandLineOption router{QStringLiteral("router"),
                              QStringLiteral("watch: a router to watch, named, with its own settings file; "
                                             "may be repeated."),
                              QStringLiteral("name=file")};
    QCommandLineOption metrics{
        QStringLiteral("metrics"),
        QStringLiteral("watch: serve Prometheus metrics at http://ADDRESS:PORT/metrics (127.0.0.1 unless an "
                       "address is given; 0 for every address)."),
        QStringLiteral("[address:]port")};
    QCommandLineOption interval{QStringLiteral("interval"),
                                QStringLiteral("watch: seconds between readings (default: the settings "
                                               "file's reading interval)."),
                                QStringLiteral("seconds")};

    void addTo(QCommandLineParser &parser) const {
        // An option left out of this list is unknown to the parser, and a command line that uses
        // it is refused. The order of the list, not that of the declarations above, is what the
        // help follows.
        parser.addOptions({host, community, communityFile, port, snmpVersion, profile, telnetPort, timeout,
                           retries, tick, dir, tftpPort, pcAddress, format, settings, router, metrics,
                           interval, help});
    }
};

// One command line, checked: what the commands work from.
struct Invocation {
    // The positional arguments, with the command's own name at index 0; what the user typed after
    // it starts at index 1.
    QStringList args;
    QString host;
    QByteArray community;
    // numbersProblem keeps this and telnetPort between 1 and 65535, which is what makes the later
    // casts to quint16 lossless.
    uint port = 0;
    int timeout = 0;
    int retries = 2;
    uint telnetPort = 0;
    int tick = 0;
    QString dir;
    // Kept as text because runEventLog checks it itself: a bad value stops only the command that
    // uses it.
    QString tftpPort;
    QString pcAddress;
    Structured::Format format = Structured::Format::Text;
    // Filled by watchProblem for the watch command alone, and then never empty; it stays empty for
    // the others.
    QList<WatchTarget> watched;
    std::optional<Metrics::BindAddress> metrics;
    std::optional<double> interval;
    std::optional<Snmp::Version> version; ///< nothing: the client's own (version 1 unless handed in)
    QString profile;
    // Not owned. runCli points this at the wrapper in its own frame before it starts a handler,
    // and waits there until the handler has finished.
    Snmp::Client *client = nullptr;
    SilenceNoting *noting = nullptr; ///< the same client, seen from the side of its silences

    /// The object identifier of get, set and walk.
    QByteArray oid() const { return args.size() > 1 ? args.at(1).toLatin1() : QByteArray(); }
    // The SNMP community doubles as the telnet password, so one option serves both protocols.
    Telnet::Target target() const { return {host, community, static_cast<quint16>(telnetPort)}; }
};

using Handler = QCoro::Task<int> (*)(const Invocation &, QIODevice &out, QIODevice &err);

// The reason for a failed command. When its requests went unanswered and the router answers the
// other SNMP version, it says so: asked only now, so that a read that is answered costs nothing more.
QCoro::Task<QString> explained(const Invocation &call, QString reason) {
    // A router that answered even once in this version gets no probe, and neither does a failure
    // with another cause; the reason then passes through unchanged.
    if (!call.noting || !call.noting->onlySilence())
        co_return reason;
    Snmp::Client &client = call.noting->client();
    const Snmp::Version asked = client.version();
    const Snmp::Version other = asked == Snmp::Version::V1 ? Snmp::Version::V2c : Snmp::Version::V1;
    // The version is a setting of the shared client, so it is changed for one request and put back
    // before the outcome is looked at. That way both ways out leave the client as it was found.
    client.setVersion(other);
    const auto probe = co_await client.SnmpGet(Snmp::Mib::sysUpTime, call.community, call.host);
    client.setVersion(asked);
    // If the other version is silent as well, nothing is known about versions and the first reason
    // stands. This probe can itself take up to the client's time-out, so a command against a dead
    // router reports its failure later than the first request alone would.
    if (!probe.ok)
        co_return reason;
    co_return reason + (other == Snmp::Version::V2c
                            ? QStringLiteral(": the router answers SNMP v2c only; use --snmp-version 2c")
                            : QStringLiteral(": the router answers SNMP v1 only; use --snmp-version 1"));
}

QCoro::Task<int> runGet(const Invocation &call, QIODevice &out, QIODevice &err) {
    // Three outcomes are told apart: no usable answer, an answer that the object is missing, and a
    // value. Only the first goes through explained(), because an answer of any kind shows that the
    // router speaks this version.
    const auto result = co_await call.client->SnmpGet(call.oid(), call.community, call.host);
    if (!result.ok)
        co_return fail(err, co_await explained(call, result.error));
    // The agent lacks the object: a failure, as snmpget has it, and not an empty value.
    if (!result.missing.isEmpty()) {
        // A JSON reader gets the missing object as data as well, along with status 1; in the other
        // formats standard output stays empty and the reason is on standard error alone.
        if (call.format == Structured::Format::Json)
            out.write(Structured::getMissingJson(call.oid(), result.missing));
        co_return fail(err, QStringLiteral("%1: %2").arg(QString::fromLatin1(call.oid()),
                                                         QString::fromLatin1(result.missing)));
    }
    // The text and CSV formats print this readable form, while JSON is given the tag and the raw
    // value.
    const QByteArray shown = Snmp::shownValue(call.oid(), result.tag, result.value);
    if (call.format == Structured::Format::Json) {
        out.write(Structured::getJson(call.oid(), result.tag, result.value));
    } else if (call.format == Structured::Format::Csv) {
        out.write(Structured::getCsv(call.oid(), shown));
    } else {
        out.write(shown);
        out.write("\n");
    }
    co_return 0;
}

QCoro::Task<int> runSet(const Invocation &call, QIODevice &, QIODevice &err) {
    bool ok = false;
    // toInt() gives 0 for text that is no number, so `ok` has to be checked along with the type
    // before `type` is used.
    const auto type = Snmp::settableType(call.args.at(2).toInt(&ok));
    if (!ok || !type)
        co_return fail(err, QStringLiteral("TYPE must be 2, 4 or 64"));
    // The window sends what it is given and reads the object back; here a value that is not of
    // its type is refused before anything is sent, and the router's refusal is the outcome.
    const QByteArray value = call.args.at(3).toLocal8Bit();
    if (!Snmp::exactSetValue(value, *type))
        co_return fail(err, QStringLiteral("VALUE \"%1\" is not %2").arg(call.args.at(3), valueRule(*type)));
    const auto result = co_await call.client->SnmpSet(call.oid(), call.community, call.host, value, *type);
    // Two different failures: here the request itself did not succeed, while below the router did
    // reply, with an error status that refusal() puts into words. Both must be ruled out before
    // the set counts as done, which is then shown by the exit status alone.
    if (!result.ok)
        co_return fail(err, result.error);
    if (result.errorStatus != 0)
        co_return fail(err, QStringLiteral("the router refused the set: ") + refusal(result));
    co_return 0;
}

QCoro::Task<int> runWalk(const Invocation &call, QIODevice &out, QIODevice &err) {
    // Only JSON carries each value by its type and column: only it needs the cells kept. (Two
    // statements: GCC 12 mishandles a co_await in each branch of a conditional expression.)
    const bool json = call.format == Structured::Format::Json;
    // Which member is read later depends on the format: `cells` for JSON, `rows` for CSV and text.
    // The choice of request above and the choice of output below must therefore agree.
    Snmp::TableResult result;
    if (json)
        result = co_await call.client->SnmpGetTableCells(call.oid(), call.community, call.host);
    else
        result = co_await call.client->SnmpGetTable(call.oid(), call.community, call.host);
    QByteArray text;
    if (json) {
        text = Structured::walkJson(call.oid(), result.cells);
    } else if (call.format == Structured::Format::Csv) {
        text = Structured::walkCsv(result.rows);
    } else {
        for (const auto &row : result.rows) {
            text.append(row);
            text.append('\n');
        }
    }
    // Written before the outcome is checked, so a walk that broke off still prints what it
    // gathered and then fails with status 1. A script must look at the status to know that the
    // list is whole.
    out.write(text);
    if (!result.ok)
        co_return fail(err, co_await explained(call, result.error));
    co_return 0;
}

QCoro::Task<int> runPage(const Invocation &call, QIODevice &out, QIODevice &err) {
    co_return co_await printPage(call, *call.client, call.community, call.host, call.args.at(1), call.profile,
                                 out, err, call.format);
}

QCoro::Task<int> runDump(const Invocation &call, QIODevice &out, QIODevice &err) {
    // argumentsProblem lets only "interfaces" and "ip" through, so whatever is not "ip" is
    // "interfaces".
    const auto which = call.args.at(1) == QLatin1String("ip") ? Pages::DebugPage::Dump::Ip
                                                              : Pages::DebugPage::Dump::Interfaces;
    if (call.format == Structured::Format::Json) {
        // The same walk as the Debug page's, with its cells kept to carry each value by its type.
        const auto walk =
            co_await call.client->SnmpGetTableCells(Pages::DebugPage::base(which), call.community, call.host);
        // Unlike runWalk, a dump that fails prints nothing on standard output, in any of the
        // formats.
        if (!walk.ok)
            co_return fail(err, co_await explained(call, Pages::routerErrorText().trimmed()));
        out.write(Structured::dumpJson(call.args.at(1), Pages::DebugPage::heading(which), walk.cells));
        co_return 0;
    }
    const auto dump = co_await Pages::DebugPage::dump(*call.client, call.community, call.host, which, false);
    if (dump.decisiveReadFailed)
        co_return fail(err, co_await explained(call, dump.status.trimmed()));
    // Both formats use the lines of the first pane, which is reached only after the decisive read
    // has succeeded.
    if (call.format == Structured::Format::Csv)
        out.write(Structured::dumpCsv(dump.panes.first().lines));
    else
        writeLines(out, dump.panes.first().lines);
    co_return 0;
}

QCoro::Task<int> runMode(const Invocation &call, QIODevice &out, QIODevice &err) {
    const QStringList &args = call.args;
    // argumentsProblem admits "mode" with no argument or with two, so a size of 3 means "mode set
    // X" and the only other size is 1.
    const bool set = args.size() == 3;
    // The last branch needs no comparison: dmt, ansi and auto are the only words that pass
    // argumentsProblem.
    const auto wantedMode = !set                                  ? Telnet::AdslMode::None
                            : args.at(2) == QLatin1String("dmt")  ? Telnet::AdslMode::Gdmt
                            : args.at(2) == QLatin1String("ansi") ? Telnet::AdslMode::Ansi
                                                                  : Telnet::AdslMode::Auto;
    // The session call that sets a mode takes no mode as a parameter; the wanted one travels in
    // this view, which returns it from checkedMode(). For a reading it starts as None.
    CliView view(out, Telnet::Pane::ModeLog, wantedMode);
    Telnet::Client telnet;
    Telnet::CommandSession session(telnet, view, std::chrono::milliseconds(call.tick));
    const Telnet::Target target = call.target();
    const auto result =
        set ? co_await session.SetADSLMode_ButClick(target) : co_await session.StartupModeProbe(target);
    // A session that failed outright is reported first and without a "mode:" line, as there is
    // nothing to say about the router's setting.
    if (result.outcome == Telnet::Outcome::Failed)
        co_return fail(err, result.error);
    // Only the router's answers count, and all of them: a mode it set but did not save fails too.
    const bool rejected = result.outcome == Telnet::Outcome::Rejected;
    if (set)
        co_return result.confirmed
            ? 0
            : fail(err, rejected ? result.error : QStringLiteral("the router did not confirm the mode"));
    // Both conditions are needed: the session must have confirmed its result, and the router must
    // have named a mode through checkMode(). If either is lacking the line says "mode: unknown".
    const bool read = result.confirmed && view.recognised();
    writeLine(out, QStringLiteral("mode: ") +
                       QLatin1String(modeName(read ? view.checkedMode() : Telnet::AdslMode::None)));
    // Comes after the "mode:" line on purpose: a rejected reading still prints that line, so
    // standard output keeps its form, and the reason follows on standard error.
    if (rejected)
        co_return fail(err, result.error);
    co_return read ? 0 : 1;
}

QCoro::Task<int> runPassword(const Invocation &call, QIODevice &out, QIODevice &err) {
    // Read before any connection is made. The read blocks the thread, so a session opened earlier
    // could not be served while the user types.
    const auto next = readSecretLine(err);
    if (!next)
        co_return fail(err, QStringLiteral("no new password on standard input"));
    CliView view(out, Telnet::Pane::Status, Telnet::AdslMode::None);
    Telnet::Client telnet;
    Telnet::CommandSession session(telnet, view, std::chrono::milliseconds(call.tick));
    const Telnet::Target target = call.target();
    // The community is passed as the current password next to the new one; the target already
    // carries it for the login.
    const auto result = co_await session.SetPwd_ButClick(target, call.community, *next);
    if (result.outcome == Telnet::Outcome::Failed)
        co_return fail(err, result.error);
    // Ending without an error is not enough. Unless the session reports a confirmation the command
    // fails, because the user must know which password is in force.
    co_return result.confirmed ? 0 : fail(err, QStringLiteral("the router did not confirm the new password"));
}

QCoro::Task<int> runLanIp(const Invocation &call, QIODevice &out, QIODevice &err) {
    // The steps are those of the Misc page's button. `message` is checked first; after that only
    // an address read back from the router counts as success, and without one the status text
    // serves as the reason.
    const auto result = co_await Pages::MiscPage::ChangeIP_ButClick(*call.client, call.community, call.host,
                                                                    call.args.at(1), QLatin1Char('*'));
    if (!result.message.isEmpty())
        co_return fail(err, result.message);
    if (!result.routerAddress)
        co_return fail(err, result.status.trimmed());
    // Prints the address that the router itself reported, not the one typed, so the output is
    // evidence of the change.
    writeLine(out, QStringLiteral("lanip: ") + *result.routerAddress);
    co_return 0;
}

QCoro::Task<int> runEventLog(const Invocation &call, QIODevice &out, QIODevice &err) {
    // A directory given as an argument wins over --dir. Having neither passes the general checks,
    // since the argument is optional there, and is refused just below.
    const QString dir = call.args.size() == 2 ? call.args.at(1) : call.dir;
    if (dir.isEmpty())
        co_return fail(err, QStringLiteral("eventlog needs a directory (DIR or --dir)"));
    bool ok = false;
    const uint tftpPort = call.tftpPort.toUInt(&ok);
    if (!ok || tftpPort == 0 || tftpPort > 65535)
        co_return fail(err, QStringLiteral("--tftp-port must be a number from 1 to 65535"));
    Telnet::EventLogRequest request;
    request.directory = dir;
    request.pcAddress = call.pcAddress;
    request.server.port = static_cast<quint16>(tftpPort);
    // Listening on the address the router is told keeps the server off every other network.
    if (const QHostAddress pc(request.pcAddress); !pc.isNull())
        request.server.address = pc;
    // A named target: GCC 12 destroys a temporary inside a co_await expression twice.
    const Telnet::Target target = call.target();
    co_return co_await transferEventLog(target, request, out, err);
}

// A line of the collector's output, handed on at once: whoever reads it may be waiting for it.
void tell(QIODevice &device, const QString &line) {
    writeLine(device, line);
    // Only file devices can be flushed this way; a device of another kind, such as a memory
    // buffer, has the line as soon as it is written.
    if (auto *file = qobject_cast<QFileDevice *>(&device))
        file->flush();
}

// Waits for the tick under way, at most `limit`.
QCoro::Task<> tickEnded(RouterWatch &watch, std::chrono::milliseconds limit) {
    // The signal comes only at the end of a tick. Waiting for it when none is running would use up
    // the whole limit for nothing. Should the limit pass first, the caller simply carries on.
    if (watch.busy())
        co_await qCoro(&watch, &RouterWatch::tickFinished, limit);
}

// Sets everything up in a fixed order, then sleeps until a signal arrives: signals, descriptor
// limit, locks, watches with their histories, metrics endpoint, timer. A failure on the way
// returns before the first reading is made. The declaration order also fixes the teardown: the
// endpoint goes before the watches it reads, and the watches go before the clock, the fetcher and
// the locks.
QCoro::Task<int> runWatch(const Invocation &call, QIODevice &out, QIODevice &err) {
    StopSignals stop;
    if (!stop.ok())
        co_return fail(err, QStringLiteral("cannot watch for SIGTERM"));
    // Services start with a low soft limit and far more allowed: take what is allowed.
    const DescriptorLimit limit = raiseDescriptorLimit();
    std::vector<std::unique_ptr<CollectorRole>> roles;
    for (const WatchTarget &target : call.watched) {
        roles.push_back(std::make_unique<CollectorRole>(target.settingsPath));
        // The locks for all routers are taken before any watch is loaded, so that a ledger counted
        // elsewhere stops the command before this process has touched one of them.
        if (!roles.back()->acquire())
            co_return fail(err, QStringLiteral("another collector counts the ledger of %1 (lock %2)")
                                    .arg(target.settingsPath, roles.back()->lockPath()));
    }
    Monitor::SystemClock clock;
    Monitor::NetworkHttpFetcher http;
    std::vector<std::unique_ptr<RouterWatch>> watches;
    // Zero stands for "not chosen yet". With --interval the value is fixed here and the settings
    // files are not asked.
    double seconds = call.interval.value_or(0);
    for (const WatchTarget &target : call.watched) {
        auto watch = std::make_unique<RouterWatch>(target, *call.client, clock, http);
        if (const QString problem = watch->load(); !problem.isEmpty())
            co_return fail(err, problem);
        // The name is copied into the handler, while `out` is held by reference and must last as
        // long as the command. The watch is its own context object, so the connection ends with
        // it.
        QObject::connect(watch.get(), &RouterWatch::logLine, watch.get(),
                         [&out, name = target.name](const QString &line) { tell(out, name + u": " + line); });
        // Each router keeps its own line history: with several and no "Database" of their own, a
        // file per router beside the default one.
        QString database;
        if (call.watched.size() > 1 &&
            Settings::SettingsFile(target.settingsPath).load().values.history.database.isEmpty()) {
            QString name = target.name;
            name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
            // A name may hold characters that do not belong in a file name, so those outside the
            // listed set become underscores: "home:attic" gives history-home_attic.sqlite. With a
            // single router, or one whose settings name a database, the text stays empty and
            // recordHistory decides.
            database =
                QFileInfo(History::defaultDatabasePath()).dir().filePath(u"history-" + name + u".sqlite");
        }
        // A history that cannot be opened is reported and then done without; the ledger and the
        // metrics do not depend on it.
        if (const QString problem = watch->recordHistory(database); !problem.isEmpty())
            tell(out, target.name + u": no line history: " + problem);
        if (!call.interval) {
            const auto loaded = Settings::SettingsFile(target.settingsPath).load();
            // One timer serves all the routers, so the shortest interval wins: files that ask for
            // 60 and 30 seconds give 30 for both.
            seconds = seconds == 0 ? loaded.values.ledger.readingSeconds
                                   : std::min<double>(seconds, loaded.values.ledger.readingSeconds);
        }
        watches.push_back(std::move(watch));
    }
    // Neither the option nor a settings file gave a usable interval, so once a minute is used.
    if (seconds <= 0)
        seconds = 60;
    const double started = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    std::unique_ptr<Metrics::Endpoint> endpoint;
    if (call.metrics) {
        // The endpoint's connections come out of what the readings, the history and the settings
        // writes leave: no number of clients can take the descriptors these need.
        Metrics::Limits limits;
        // Placed after the watches are built, so that the descriptors they already hold are in the
        // count of open ones. If too little is left the command stops here rather than start an
        // endpoint it cannot feed.
        const auto allowance = endpointAllowance(limit, openDescriptors().value_or(0),
                                                 static_cast<int>(watches.size()), limits.connections);
        if (!allowance.problem.isEmpty())
            co_return fail(err, QStringLiteral("--metrics: ") + allowance.problem);
        limits.connections = allowance.connections;
        // Only a warning, since the user has to ask for this address explicitly; it goes to
        // standard error to keep the log on standard output uniform.
        if (Metrics::isEveryAddress(call.metrics->address))
            writeLine(err, QStringLiteral("velmora-cli: metrics are served on every address of this computer "
                                          "(%1): whoever can reach it can read them")
                               .arg(Metrics::hostAndPort(call.metrics->address, call.metrics->port)));
        // The function is built before `endpoint` has a value, so it captures the pointer by
        // reference and reads it when a scrape arrives. It also holds a reference to the watches,
        // which therefore must not be destroyed before the endpoint.
        endpoint = std::make_unique<Metrics::Endpoint>(
            [&watches, &endpoint, started] {
                Metrics::Snapshot snapshot;
                snapshot.startTimeSeconds = started;
                snapshot.scrapesTotal = static_cast<double>(endpoint->scrapes() - 1);
                // One moment is taken for the whole scrape, so that the routers in it are all
                // described as of the same time.
                const QDateTime now = QDateTime::currentDateTime();
                for (const auto &watch : watches)
                    snapshot.routers.append(watch->snapshot(now));
                return Metrics::exposition(snapshot);
            },
            limits);
        const auto port = endpoint->listen(*call.metrics);
        if (!port)
            co_return fail(err, endpoint->error());
        tell(out, QStringLiteral("metrics: http://%1/metrics")
                      .arg(Metrics::hostAndPort(call.metrics->address, *port)));
    }
    for (const auto &watch : watches)
        tell(out, QStringLiteral("watching %1 (%2) every %3 s")
                      .arg(watch->target().name, watch->host())
                      .arg(seconds));
    QTimer timer;
    // The timer counts in whole milliseconds and the cast cuts off the rest: 2.5 seconds give
    // 2500. The smallest --interval, 0.1, gives 100.
    timer.setInterval(std::chrono::milliseconds(static_cast<qint64>(seconds * 1000)));
    const auto tickAll = [&watches, &err] {
        // Each tick is started without waiting for it, so a router that answers slowly does not
        // hold up the others. Errors that escape a tick come back through the function and are
        // printed, and the collector goes on.
        for (const auto &watch : watches)
            Tasks::StartDetached(watch->tick(), [&err](const QString &text) {
                writeLine(err, QStringLiteral("velmora-cli: ") + text);
            });
    };
    QObject::connect(&timer, &QTimer::timeout, &timer, tickAll);
    // The timer first fires after a full interval; this makes the first reading at once.
    tickAll();
    timer.start();
    // The command rests here for its whole working life, and the event loop runs the timer, the
    // ticks and the endpoint meanwhile.
    const auto signal = co_await qCoro(&stop, &StopSignals::stopRequested);
    // Must come before the waiting and saving below, or a new tick could start for a ledger that
    // is just being saved.
    timer.stop();
    int status = 0;
    for (const auto &watch : watches) {
        // Saving waits for the running tick so that its reading is included. The wait is bounded:
        // the default time-out of 5000 ms allows 11000 ms for each router.
        co_await tickEnded(*watch, std::chrono::milliseconds(2 * call.timeout + 1000));
        if (const QString problem = watch->saveLedger(); !problem.isEmpty())
            status = fail(err, problem);
        else
            tell(out, QStringLiteral("%1: ledger saved").arg(watch->target().name));
    }
    tell(out, QStringLiteral("stopped by signal %1").arg(signal));
    co_return status;
}

struct Command {
    QLatin1StringView name;
    qsizetype minimum; // arguments after the command's name
    // Also the number that the message about a wrong count shows.
    qsizetype maximum;
    Handler run;
};

// The order is the order of the usage text.
const Command Commands[] = {
    {QLatin1StringView("get"), 1, 1, &runGet},           {QLatin1StringView("set"), 3, 3, &runSet},
    {QLatin1StringView("walk"), 1, 1, &runWalk},         {QLatin1StringView("page"), 1, 1, &runPage},
    {QLatin1StringView("dump"), 1, 1, &runDump},         {QLatin1StringView("mode"), 0, 2, &runMode},
    {QLatin1StringView("password"), 0, 0, &runPassword}, {QLatin1StringView("lanip"), 1, 1, &runLanIp},
    {QLatin1StringView("eventlog"), 0, 1, &runEventLog}, {QLatin1StringView("watch"), 0, 0, &runWatch},
};

const Command *findCommand(const QString &name) {
    for (const auto &command : Commands) {
        // The comparison is exact, in case as well: "Get" is not a command.
        if (name == command.name)
            return &command;
    }
    return nullptr;
}

// What is wrong with the command's arguments and --host, in the order they are checked; empty when
// nothing is.
QString argumentsProblem(const Command &command, const QStringList &args, bool hostGiven) {
    // args starts with the command's name, which does not count: "set OID TYPE VALUE" has four
    // entries and gives 3.
    const qsizetype given = args.size() - 1;
    // Comes before the general count so that the user learns where the password is read from. The
    // message does not repeat the argument, which may be the password itself.
    if (command.name == QLatin1String("password") && given > 0)
        return QStringLiteral("password takes no argument: the new password is read from standard "
                              "input, never from the command line");
    // mode takes no argument, or both "set" and the mode.
    const bool counted = command.name == QLatin1String("mode")
                             ? given == 0 || given == 2
                             : given >= command.minimum && given <= command.maximum;
    // From here on the number of arguments is right, which is what allows the checks below, and
    // the handlers later, to use args.at(1) and args.at(2) without testing the size.
    if (!counted)
        return QStringLiteral("%1 takes %2 argument(s); try --help").arg(args.first()).arg(command.maximum);
    if (command.name == QLatin1String("mode") && given == 2 &&
        (args.at(1) != QLatin1String("set") ||
         !QStringList{QStringLiteral("dmt"), QStringLiteral("ansi"), QStringLiteral("auto")}.contains(
             args.at(2))))
        return QStringLiteral("mode takes no argument, or set dmt|ansi|auto");
    // watch may take the address from a settings file instead, so it is the one command that runs
    // without the option.
    if (!hostGiven && command.name != QLatin1String("watch"))
        return QStringLiteral("--host is required");
    if (command.name == QLatin1String("page") && !PageNames.contains(args.at(1)))
        return QStringLiteral("unknown page \"%1\"; one of %2").arg(args.at(1), PageNames.join(u", "));
    if (command.name == QLatin1String("dump") && args.at(1) != QLatin1String("interfaces") &&
        args.at(1) != QLatin1String("ip"))
        return QStringLiteral("dump takes interfaces or ip");
    return {};
}

// The ports and times of the options; empty when all are good.
QString numbersProblem(const QCommandLineParser &parser, const OptionSet &options, Invocation &call) {
    bool ok = false;
    call.port = parser.value(options.port).toUInt(&ok);
    // `ok` is false for text, for a negative number and for an empty value; zero converts well and
    // so needs its own test.
    if (!ok || call.port == 0 || call.port > 65535)
        return QStringLiteral("--port must be a number from 1 to 65535");
    call.timeout = parser.value(options.timeout).toInt(&ok);
    if (!ok || call.timeout <= 0)
        return QStringLiteral("--timeout must be a positive number of milliseconds");
    call.retries = parser.value(options.retries).toInt(&ok);
    if (!ok || call.retries < 0 || call.retries > 10)
        return QStringLiteral("--retries must be a number from 0 to 10");
    call.telnetPort = parser.value(options.telnetPort).toUInt(&ok);
    if (!ok || call.telnetPort == 0 || call.telnetPort > 65535)
        return QStringLiteral("--telnet-port must be a number from 1 to 65535");
    call.tick = parser.value(options.tick).toInt(&ok);
    if (!ok || call.tick <= 0)
        return QStringLiteral("--tick must be a positive number of milliseconds");
    const QString version = parser.value(options.snmpVersion);
    if (version != QLatin1String("1") && version != QLatin1String("2c"))
        return QStringLiteral("--snmp-version must be 1 or 2c");
    // Stored only when the user gave the option. Otherwise the field stays empty and runCli leaves
    // a client that was handed to it at the version it already has.
    if (parser.isSet(options.snmpVersion))
        call.version = version == QLatin1String("2c") ? Snmp::Version::V2c : Snmp::Version::V1;
    call.profile = parser.value(options.profile);
    // Checked for every command, even those that do not use a profile, so a misspelt value never
    // passes unnoticed.
    if (call.profile != QLatin1String("auto") && !Pages::ProfileSetting(call.profile))
        return QStringLiteral("--profile must be auto, maker or standard");
    return {};
}

// The community: the option, else the file, else the environment, else "public". Empty when it was
// found, else why not.
QString communityProblem(const QCommandLineParser &parser, const OptionSet &options, QByteArray &community) {
    community = Snmp::communityBytes(parser.value(options.community));
    // An option that is present settles the matter, even with an empty value; the file and the
    // variable are then not looked at.
    if (parser.isSet(options.community))
        return {};
    const QString variable =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("VELMORA_COMMUNITY"));
    if (parser.isSet(options.communityFile)) {
        QFile file(parser.value(options.communityFile));
        // A file that was named but cannot be opened is an error. Falling back to the variable or
        // to "public" would query the router with a community the user did not choose.
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read the community file %1: %2")
                .arg(parser.value(options.communityFile), file.errorString());
        // Takes the bytes as they are, up to 4096 of them, without a character set conversion;
        // "public\r\n" becomes "public". An empty first line gives an empty community and does not
        // lead on to the variable.
        community = file.readLine(4096);
        while (community.endsWith('\n') || community.endsWith('\r'))
            community.chop(1);
    } else if (!variable.isEmpty()) {
        community = Snmp::communityBytes(variable);
    }
    return {};
}

// The --format value; empty when it names a format the command has.
QString formatProblem(const QString &value, const Command &command, Structured::Format &format) {
    const auto named = Structured::formatNamed(value);
    if (!named)
        return QStringLiteral("--format must be text, json or csv");
    format = *named;
    const bool structured = command.name == QLatin1String("get") || command.name == QLatin1String("walk") ||
                            command.name == QLatin1String("page") || command.name == QLatin1String("dump");
    // Text is accepted for every command, also when it is spelled out; only json and csv are
    // limited to the four that can produce them.
    if (format != Structured::Format::Text && !structured)
        return QStringLiteral("%1 has only the text format").arg(command.name);
    return {};
}

// The routers, metrics address and interval of watch; empty when they are good.
QString watchProblem(const QCommandLineParser &parser, const OptionSet &options, Invocation &call) {
    const QString host = parser.value(options.host);
    for (const QString &router : parser.values(options.router)) {
        const auto equals = router.indexOf(QLatin1Char('='));
        // Splits at the first "=", so "home=/etc/a=b.ini" names "home" with the file
        // "/etc/a=b.ini". The test refuses a missing sign (-1), an empty name (0) and an empty
        // file name (the sign stands last).
        if (equals <= 0 || equals == router.size() - 1)
            return QStringLiteral("--router takes NAME=FILE, not \"%1\"").arg(router);
        call.watched.append({router.left(equals), router.mid(equals + 1), {}});
    }
    // --settings adds one more router to those named with --router. Without either, the program's
    // own settings file is watched, so the list holds at least one entry from here on and first()
    // below is valid.
    if (parser.isSet(options.settings) || call.watched.isEmpty()) {
        const QString path =
            parser.isSet(options.settings) ? parser.value(options.settings) : Settings::DefaultSettingsPath();
        call.watched.append({{}, path, {}});
    }
    if (!host.isEmpty()) {
        if (call.watched.size() > 1)
            return QStringLiteral("--host names the router of one settings file; each --router has its own");
        call.watched.first().host = host;
    }
    // An unnamed entry is called after its --host, or else after the address in its settings file.
    // This has to happen before the comparison below, since a name found this way can equal one
    // the user gave.
    for (WatchTarget &target : call.watched) {
        if (target.name.isEmpty())
            target.name = target.host.isEmpty()
                              ? Settings::SettingsFile(target.settingsPath).load().values.systemInfo.ip
                              : target.host;
    }
    // Compares each pair once. Names must differ because they mark the log lines and go into the
    // history file names; settings files must differ because each router has its own ledger. Paths
    // are compared as written.
    for (qsizetype i = 0; i < call.watched.size(); ++i) {
        for (qsizetype j = 0; j < i; ++j) {
            if (call.watched.at(i).name == call.watched.at(j).name)
                return QStringLiteral("two routers are named \"%1\"").arg(call.watched.at(i).name);
            if (call.watched.at(i).settingsPath == call.watched.at(j).settingsPath)
                return QStringLiteral("two routers share the settings file %1")
                    .arg(call.watched.at(i).settingsPath);
        }
    }
    if (parser.isSet(options.metrics)) {
        const auto bind = Metrics::parseBindAddress(parser.value(options.metrics));
        if (!bind.bind)
            return QStringLiteral("--metrics: ") + bind.error;
        call.metrics = bind.bind;
    }
    if (parser.isSet(options.interval)) {
        bool ok = false;
        const double seconds = parser.value(options.interval).toDouble(&ok);
        if (!ok || !(seconds >= 0.1 && seconds <= 86400))
            return QStringLiteral("--interval must be a number of seconds from 0.1 to 86400");
        call.interval = seconds;
    }
    // Without its file a router would be looked for at the built-in address: refuse instead.
    for (const WatchTarget &target : call.watched) {
        if (!QFile::exists(target.settingsPath))
            return QStringLiteral("no settings file %1").arg(target.settingsPath);
    }
    return {};
}

// Either the checked command line with its command, or the exit status when there is nothing to
// run (--help, or a reason already on standard error).
struct Parsed {
    int status = 0;
    // Null means that there is nothing to run, and then `status` is the exit status: 0 after
    // --help, 1 after a problem.
    const Command *command = nullptr;
    Invocation call;
};

Parsed parseCommandLine(const QStringList &arguments, QIODevice &out, QIODevice &err) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Usage));
    // Makes "-host" mean the same as "--host" instead of a row of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const OptionSet options;
    options.addTo(parser);
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("get, set, walk, page, dump, mode, password, lanip, eventlog or watch"));

    Parsed parsed;
    // parse() only reports a mistake, where QCommandLineParser::process() would end the program
    // itself; the caller here needs an exit status and its own error device.
    if (!parser.parse(arguments)) {
        parsed.status = fail(err, parser.errorText());
        return parsed;
    }
    // Looked at before the command and the other values are checked, so help is available on an
    // otherwise incomplete or wrong command line.
    if (parser.isSet(options.help)) {
        out.write(parser.helpText().toLocal8Bit());
        return parsed;
    }
    Invocation &call = parsed.call;
    call.args = parser.positionalArguments();
    if (call.args.isEmpty()) {
        parsed.status = fail(err, QStringLiteral("no command given; try --help"));
        return parsed;
    }
    const Command *command = findCommand(call.args.first());
    // The first problem found is the only one reported, because each later check runs only while
    // the text is still empty. An option given with an empty host counts as not given.
    QString problem =
        command ? argumentsProblem(*command, call.args,
                                   parser.isSet(options.host) && !parser.value(options.host).isEmpty())
                : QStringLiteral("unknown command \"%1\"; try --help").arg(call.args.first());
    if (problem.isEmpty())
        problem = numbersProblem(parser, options, call);
    if (problem.isEmpty())
        problem = communityProblem(parser, options, call.community);
    if (problem.isEmpty() && command)
        problem = formatProblem(parser.value(options.format), *command, call.format);
    // This check comes last as it reads settings files, which would be wasted work if anything
    // simpler were wrong.
    if (problem.isEmpty() && command && command->name == QLatin1String("watch"))
        problem = watchProblem(parser, options, call);
    if (!problem.isEmpty()) {
        parsed.status = fail(err, problem);
        return parsed;
    }
    call.host = parser.value(options.host);
    call.dir = parser.value(options.dir);
    call.tftpPort = parser.value(options.tftpPort);
    call.pcAddress = parser.value(options.pcAddress);
    // Set only here, after every check has passed, so no failing path can hand runCli a command to
    // run.
    parsed.command = command;
    return parsed;
}

} // namespace

// The arguments are copied into the coroutine, but `out`, `err` and a client passed in are used by
// reference or pointer and must last until the task has finished.
QCoro::Task<int> runCli(QStringList arguments, QIODevice &out, QIODevice &err, Snmp::Client *client) {
    // Decided before parsing, because options such as --from are unknown to the parser used here
    // and would be refused.
    if (isHistoryCommand(arguments))
        co_return runHistoryCli(arguments, out, err);
    Parsed parsed = parseCommandLine(arguments, out, err);
    if (!parsed.command)
        co_return parsed.status;
    // The UDP client only keeps its options until it is asked something.
    std::unique_ptr<Snmp::Client> owned;
    // A client that was handed in is used as it is: --port, --timeout and --retries reach only a
    // client created here.
    if (!client) {
        Snmp::UdpClientOptions options;
        options.port = static_cast<quint16>(parsed.call.port);
        options.timeout = std::chrono::milliseconds(parsed.call.timeout);
        options.retries = parsed.call.retries;
        owned = std::make_unique<Snmp::UdpClient>(options);
        client = owned.get();
    }
    // Applied to either kind of client, but only when the command line named a version.
    if (parsed.call.version)
        client->setVersion(*parsed.call.version);
    SilenceNoting noting(*client);
    parsed.call.client = &noting;
    parsed.call.noting = &noting;
    // Awaited rather than returned, so that the parsed call, the wrapper and an owned client stay
    // in this frame while the handler uses references to them.
    co_return co_await parsed.command->run(parsed.call, out, err);
}

} // namespace App
