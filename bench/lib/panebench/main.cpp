// Fills the IP page's route pane of an offscreen main window from an agent on 127.0.0.1 and prints
// the figures bench/pane reports:
//   velmora-panebench --port PORT [--rounds N]
// Each round times the page's reads alone (the same 20 gets and 3 walks, no window) and the page
// update through the window's dispatcher, in alternating order.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include <qcoro/qcorotask.h>

#include <sys/resource.h>

#include "snmp/udpclient.h"
#include "ui/mainwindow.h"

namespace {

// Compares how long an agent takes to answer a fixed set of SNMP reads with how long the main
// window takes to fetch and show its IP page. Both sides use one client, so they share the same
// transport and agent. main prepares the window with the page selected but not yet fetched, then
// runs both sides once per round and pairs their times into a ratio. A timer running only during
// page updates shows how long the event loop was held up.
const QString Host = QStringLiteral("127.0.0.1");
const QByteArray Community = QByteArrayLiteral("public");

// ok starts true and one failed read turns it false for good; main then drops the whole run rather
// than use its time.
struct Reads {
    double seconds = 0;
    qsizetype routeCells = 0;
    bool ok = true;
};

// The requests go out one after another, since each co_await finishes before the next begins. The
// task holds only a reference to the client, which must outlive it. A failed read does not end the
// sequence early.
QCoro::Task<Reads> readsAlone(Snmp::Client &client) {
    Reads reads;
    QElapsedTimer clock;
    clock.start();
    // The scalars of the IP group, each asked as instance .0, such as 1.3.6.1.2.1.4.1.0. The gap
    // at 20 to 22 is the three tables walked below.
    for (const int object : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 23}) {
        const QByteArray oid = "1.3.6.1.2.1.4." + QByteArray::number(object) + ".0";
        const auto got = co_await client.SnmpGet(oid, Community, Host);
        reads.ok = reads.ok && got.ok;
    }
    for (const char *table : {"1.3.6.1.2.1.4.20", "1.3.6.1.2.1.4.21", "1.3.6.1.2.1.4.22"}) {
        const QByteArray base(table);
        // The page keeps each cell to place it by its column: so do the reads it is measured against.
        const auto walk = co_await client.SnmpGetTableCells(base, Community, Host);
        reads.ok = reads.ok && walk.ok;
        if (base.endsWith(".21"))
            reads.routeCells = walk.cells.size();
    }
    reads.seconds = clock.nsecsElapsed() / 1e9;
    co_return reads;
}

// Needs at least one value, because n = 0 would index before the start. The callers meet this:
// rounds is at least 1 and each round adds one value to every list.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    quint16 port = 0;
    int rounds = 3;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--port"))
            port = args[i + 1].toUShort();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::clamp(args[i + 1].toInt(), 1, 99);
    }
    // toUShort() gives 0 for text that is no number or is above 65535, so those end here as well
    // as a missing --port.
    if (port == 0) {
        std::fprintf(stderr, "usage: velmora-panebench --port PORT [--rounds N]\n");
        return 2;
    }

    // Client and directory are declared before the window, so they outlive it.
    Snmp::UdpClient client({port, std::chrono::milliseconds(5000)});
    QTemporaryDir dir;
    Ui::MainWindow window({&client, nullptr, dir.filePath(QStringLiteral("velmora.ini"))});
    window.findChild<QLineEdit *>(QStringLiteral("IPaddress_Edit"))->setText(Host);
    window.findChild<QLineEdit *>(QStringLiteral("community_edit"))->setText(QString::fromLatin1(Community));
    window.show();
    auto *pages = window.findChild<QTabWidget *>(QStringLiteral("PageControl"));
    auto *ip = window.findChild<QWidget *>(QStringLiteral("IP"));
    auto *routes = window.findChild<QPlainTextEdit *>(QStringLiteral("RouteTable_Memo"));
    // The route sheet is on view, as when a user watches the table arrive.
    window.findChild<QTabWidget *>(QStringLiteral("IP_PageControl"))->setCurrentIndex(2);
    {
        const QSignalBlocker quiet(pages); // no dispatch yet
        // The blocker silences only the tab widget's own signals, so the page still changes on
        // screen. Without it the change could start a fetch outside the timed rounds.
        pages->setCurrentWidget(ip);
    }

    // The longest time the event loop went without turning, while the page updates.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    // restart() returns the milliseconds since the last tick and begins the next gap. A free loop
    // shows about 5, the timer's interval; anything that keeps the loop from turning shows as a
    // longer gap.
    QObject::connect(&ticker, &QTimer::timeout, &app,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });

    std::vector<double> alone, page, ratios;
    qsizetype cells = 0;
    int lines = 0;
    qint64 stall = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            // Even rounds read alone first, odd rounds update the page first, so neither side
            // always profits from running second. Either way each round adds one entry to both
            // lists, which the back() calls below rely on.
            if ((turn == 0) == (round % 2 == 0)) {
                // waitFor() turns a local event loop until the task ends, so network replies and
                // timers still get through.
                const Reads reads = QCoro::waitFor(readsAlone(client));
                if (!reads.ok) {
                    std::fprintf(stderr, "the agent did not answer every read\n");
                    return 2;
                }
                alone.push_back(reads.seconds);
                cells = reads.routeCells;
            } else {
                // Emptied before the clock starts, so clearing the last round's text is not timed.
                routes->clear();
                QElapsedTimer clock;
                longestGap = 0;
                // Started before the ticker, so the first tick measures from the beginning of this
                // update.
                sinceTick.start();
                ticker.start();
                clock.start();
                QCoro::waitFor(window.GetValuesBut(Ui::Caller::UpdateButton));
                page.push_back(clock.nsecsElapsed() / 1e9);
                ticker.stop();
                stall = std::max(stall, longestGap);
                // The leading space is part of the status text. Any other ending discards the run,
                // as its time would not be that of a full update.
                if (window.statusText() != QLatin1String(" Ready")) {
                    std::fprintf(stderr, "the page update ended with \"%s\"\n",
                                 qPrintable(window.statusText()));
                    return 2;
                }
                lines = routes->document()->blockCount();
            }
        }
        // Pairs the two times of one round, so a slow spell of the machine weighs on both. The
        // median of these can differ from the ratio of the medians: alone 2, 4, 3 and page 2.2, 4,
        // 3.6 give 1.1 against 1.2.
        ratios.push_back(page.back() / alone.back());
        std::printf("round %d: reads alone %.3f s, page update %.3f s, ratio %.3f\n", round + 1, alone.back(),
                    page.back(), ratios.back());
        std::fflush(stdout);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("route cells %lld, pane lines %d\n", static_cast<long long>(cells), lines);
    std::printf("reads alone (median) %.3f s\n", median(alone));
    std::printf("page update (median) %.3f s\n", median(page));
    // The goals are only printed; missing one does not change the exit status.
    std::printf("fill time / walk time (median of rounds) %.3f (goal < 1.1)\n", median(ratios));
    std::printf("longest event-loop stall during an update %lld ms (goal <= 50 ms)\n",
                static_cast<long long>(stall));
    // Linux gives ru_maxrss in KiB. It is the peak of the whole process, reads alone included.
    std::printf("peak memory (max RSS) %.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
