/*
 * Serves the `history` and `report` commands from the local history database. isHistoryCommand and
 * cliNeedsGui look only for the command word, so they can be asked before full parsing.
 * runHistoryCli then parses the options, turns both ends of the span into epoch seconds, and
 * checks them before the store is opened. `history` writes samples and events to `out` as CSV or
 * JSON, while `report` writes a PDF and, on request, a CSV file. Failures put one line on `err`
 * and give status 1; success and help give 0.
 */
#include "clihistory.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include "history/export.h"
#include "history/store.h"
#include "report/evidencereport.h"

namespace App {

namespace {

void writeLine(QIODevice &device, const QString &line) {
    device.write(line.toLocal8Bit());
    device.write("\n");
}

// Returns the exit status so that a caller can report and leave in one statement.
int fail(QIODevice &err, const QString &reason) {
    writeLine(err, QStringLiteral("velmora-cli: ") + reason);
    return 1;
}

QString firstPositional(const QStringList &arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (!arg.startsWith(QLatin1Char('-')))
            return arg;
        // Options of the router commands that take a value in the next argument.
        static const QStringList valued = {
            QStringLiteral("--host"),           QStringLiteral("--community"),
            QStringLiteral("--port"),           QStringLiteral("--timeout"),
            QStringLiteral("--community-file"), QStringLiteral("--telnet-port"),
            QStringLiteral("--tick"),           QStringLiteral("--dir"),
            QStringLiteral("--tftp-port"),      QStringLiteral("--pc-address")};
        // This list and the loop of ignored options in runHistoryCli name the same options. One
        // added to only one of them would make the command lookup and the parser disagree about
        // which argument is a value.
        if (valued.contains(arg))
            ++i;
    }
    return {};
}

} // namespace

bool isHistoryCommand(const QStringList &arguments) {
    const QString command = firstPositional(arguments);
    return command == QLatin1String("history") || command == QLatin1String("report");
}

// Works on the raw argv, so it needs no application object and can help choose which kind to
// create. Only `report` gives true.
bool cliNeedsGui(int argc, char **argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return firstPositional(arguments) == QLatin1String("report");
}

// Returns epoch seconds, or nullopt if no form matches. `endOfDay` affects bare dates only; the
// other forms name an exact moment.
std::optional<std::int64_t> parseCliTime(const QString &given, bool endOfDay, std::int64_t now) {
    const QString text = given.trimmed();
    if (text == QLatin1String("now"))
        return now;
    static const QRegularExpression relative(QStringLiteral("^-(\\d+)([dhm])$"));
    if (const auto match = relative.match(text); match.hasMatch()) {
        const std::int64_t count = match.captured(1).toLongLong();
        const QChar unit = match.captured(2).at(0);
        // Days are a fixed 86400 seconds, not calendar days: `-7d` is now - 604800, whatever clock
        // changes lie between.
        return now - count * (unit == QLatin1Char('d') ? 86400 : unit == QLatin1Char('h') ? 3600 : 60);
    }
    if (text.startsWith(QLatin1Char('@'))) {
        bool ok = false;
        const qlonglong seconds = text.mid(1).toLongLong(&ok);
        return ok ? std::optional<std::int64_t>(seconds) : std::nullopt;
    }
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // The length check keeps text such as `2026-12-01T10:00` from being taken as a bare date,
    // which would lose its time of day.
    if (date.isValid() && text.size() == 10) {
        const QDateTime start = date.startOfDay();
        // The last second of the day is found from the start of the next one, so days of 23 or 25
        // hours come out right. With `--from 2026-12-01 --to 2026-12-01` the span runs from local
        // midnight to 23:59:59.
        return endOfDay ? date.addDays(1).startOfDay().toSecsSinceEpoch() - 1 : start.toSecsSinceEpoch();
    }
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (time.isValid())
        return time.toSecsSinceEpoch();
    return std::nullopt;
}

// Any command other than `report` is handled as `history`, so callers should check
// isHistoryCommand first.
int runHistoryCli(const QStringList &arguments, QIODevice &out, QIODevice &err) {
    QCommandLineParser parser;
    // Makes `-from` mean `--from` instead of a cluster of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption from{QStringLiteral("from"), QStringLiteral("Start of the span."),
                                  QStringLiteral("time")};
    const QCommandLineOption to{QStringLiteral("to"), QStringLiteral("End of the span (default now)."),
                                QStringLiteral("time"), QStringLiteral("now")};
    const QCommandLineOption format{QStringLiteral("format"),
                                    QStringLiteral("history: csv (default) or json."),
                                    QStringLiteral("format"), QStringLiteral("csv")};
    const QCommandLineOption outFile{QStringLiteral("out"), QStringLiteral("report: the PDF to write."),
                                     QStringLiteral("file")};
    const QCommandLineOption csvFile{
        QStringLiteral("csv"), QStringLiteral("report: also write its data as CSV."), QStringLiteral("file")};
    const QCommandLineOption db{
        QStringLiteral("db"),
        QStringLiteral("The history database (default %1).").arg(History::defaultDatabasePath()),
        QStringLiteral("file")};
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help.")};
    parser.addOptions({from, to, format, outFile, csvFile, db, help});
    // The router commands' options are accepted and ignored, so one alias can serve both.
    for (const char *name : {"host", "community", "port", "timeout", "community-file", "telnet-port", "tick",
                             "dir", "tftp-port", "pc-address"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("history or report"));
    // parse() hands errors back, where process() would print them and end the program itself.
    if (!parser.parse(arguments))
        return fail(err, parser.errorText());
    const QString command = parser.positionalArguments().value(0);
    // Comes before the argument checks so that `--help` works without a command or `--from`.
    if (parser.isSet(help)) {
        out.write(parser.helpText().toLocal8Bit());
        return 0;
    }
    if (parser.positionalArguments().size() != 1)
        return fail(err, QStringLiteral("%1 takes no argument besides its options; try --help").arg(command));
    // The clock is read once for both ends, so `--from -1h` with the default `--to` spans exactly
    // 3600 seconds.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    if (!parser.isSet(from))
        return fail(err, QStringLiteral("%1 needs --from").arg(command));
    const auto start = parseCliTime(parser.value(from), false, now);
    const auto end = parseCliTime(parser.value(to), true, now);
    if (!start)
        return fail(
            err, QStringLiteral("--from \"%1\" is not a time (2026-12-01, 2026-12-01T10:00, @seconds, -7d, "
                                "now)")
                     .arg(parser.value(from)));
    if (!end)
        return fail(err, QStringLiteral("--to \"%1\" is not a time").arg(parser.value(to)));
    // Equal ends are allowed and give a span of a single second.
    if (*end < *start)
        return fail(err, QStringLiteral("--to is before --from"));
    const bool report = command == QLatin1String("report");
    if (!report && parser.value(format) != QLatin1String("csv") &&
        parser.value(format) != QLatin1String("json"))
        return fail(err, QStringLiteral("--format must be csv or json"));
    // Testing the value rather than isSet also rejects an empty `--out=`.
    if (report && parser.value(outFile).isEmpty())
        return fail(err, QStringLiteral("report needs --out FILE.pdf"));

    const QString path = parser.isSet(db) ? parser.value(db) : History::defaultDatabasePath();
    // Tested before the store is opened, so a mistyped path is reported as such.
    if (!QFile::exists(path))
        return fail(err, QStringLiteral("no history database at %1").arg(path));
    History::Store store(path);
    if (!store.open())
        return fail(err, store.error());
    if (!report) {
        const auto samples = store.samples(*start, *end);
        const auto events = store.events(*start, *end);
        // Only the JSON form is given the bounds of the span; the CSV form gets just the rows.
        out.write(parser.value(format) == QLatin1String("json")
                      ? History::toJson(*start, *end, samples, events)
                      : History::toCsv(samples, events));
        return 0;
    }
    const History::ReportData data = History::buildReport(store, *start, *end);
    QString error;
    // The PDF is written first, so if the CSV then fails the status is 1 although the PDF is
    // already there.
    if (!Report::writePdf(data, parser.value(outFile), &error))
        return fail(err, error);
    if (parser.isSet(csvFile)) {
        QFile csv(parser.value(csvFile));
        if (!csv.open(QIODevice::WriteOnly) || csv.write(History::reportCsv(data)) < 0)
            return fail(err, QStringLiteral("cannot write %1: %2").arg(csv.fileName(), csv.errorString()));
    }
    // Reached only when each requested file has been written without a reported error.
    writeLine(out, QStringLiteral("report: %1 (%2 drops)").arg(parser.value(outFile)).arg(data.drops.size()));
    return 0;
}

} // namespace App
