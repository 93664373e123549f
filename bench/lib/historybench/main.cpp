// Fills a history database with a year of minute samples and times what bench/history reports:
//   velmora-historybench [--days N] [--rounds N]
// (1) inserting one sample through History::Store::addSample (its own transaction, as the sampler
// does), median and worst; (2) the database's size; (3) the History page's view of the last month and
// of the year (query, decimation and a full render of the widget); (4) zoom steps from the year down
// to a day.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../../../tests/history/synthetic.h"
#include "history/export.h"
#include "history/store.h"
#include "report/evidencereport.h"
#include "ui/historypage.h"

namespace {

// Builds an artificial line history in a database, then either times writing and viewing it or,
// with --screenshots, renders it to a picture and a report. The timed run writes one sample a
// minute into a temporary directory and ends that store's life before the file is measured and
// opened again for the widget. The view then draws spans of the same stored data, so its figures
// depend on the insert phase having finished. Results go to standard output as one name and value
// per line, and a failed step ends the run with status 2.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty())
        return 0;
    const size_t n = values.size();
    // An even count takes the mean of the two middle values: for {1, 3, 5, 9}, n is 4 and the
    // result is (3 + 5) / 2 = 4.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Derives everything from the two times, with no random source, so each run writes identical rows.
// at must not lie before start, or the unsigned counters below would begin from a huge value.
History::Sample sampleAt(std::int64_t at, std::int64_t start) {
    // One sine wave per UTC day: 0 at midnight, 1 at 06:00 (21600 / 86400 is a quarter turn), -1
    // at 18:00.
    const double day = std::sin(static_cast<double>(at % 86400) / 86400.0 * 2 * M_PI);
    History::Sample s;
    s.at = at;
    s.downKbps = 8128;
    s.upKbps = 832;
    s.downAttenuation = 32.0 + 0.5 * day;
    s.upAttenuation = 18.0 + 0.2 * day;
    // The second, faster sine adds up to 0.4 either way, which keeps the value between 6.1 and
    // 11.9.
    s.downSnr = 9.0 + 2.5 * day + std::sin(static_cast<double>(at) * 0.37) * 0.4;
    s.upSnr = 13.0 + day;
    s.downPower = 19;
    s.upPower = 12;
    s.adslState = 2;
    s.pppState = 1;
    // The product is taken in 64 bits before the modulo, so the counters wrap at 2^32 like 32-bit
    // ones. At 100 a second that takes about 497 days, at 40000 a second about 30 hours, so
    // inOctets wraps many times in a year.
    s.uptimeTicks = static_cast<std::uint64_t>(at - start) * 100 % 4294967296ULL;
    s.inOctets = static_cast<std::uint64_t>(at - start) * 40000 % 4294967296ULL;
    s.outOctets = static_cast<std::uint64_t>(at - start) * 4000 % 4294967296ULL;
    s.ledgerDecision = QStringLiteral("growth");
    // The 1.2 keeps this positive when day is -1: it runs from 0.4e6 to 4.4e6.
    s.addedBytes = 2.0e6 * (1.2 + day);
    return s;
}

// A week of a made-up line with drops of each kind: the History page as a PNG and the evidence
// report as a PDF in `dir` (scripts/history-screenshots.sh makes the docs' pictures from them).
int screenshots(const QString &dir) {
    const QString path = dir + QStringLiteral("/history.sqlite");
    // The directory belongs to the caller and may hold the database of an earlier run, whose rows
    // would otherwise mix with the new ones.
    QFile::remove(path);
    History::Store store(path);
    if (!store.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(store.error()));
        return 2;
    }
    // Rounds down to a full hour. This constant is already a multiple of 3600, so it stays as it
    // is, 06:00 UTC; being fixed, it makes the output independent of the day it is run.
    const std::int64_t end = 1'765'000'800 - 1'765'000'800 % 3600;
    const std::int64_t start = end - 2 * 86400;
    HistoryTest::fillSynthetic(store, start, end, 60, 420);
    Ui::HistoryView view;
    view.setWindowTitle(QStringLiteral("Velmora Utility - History"));
    view.resize(1100, 820);
    view.setNow([end] { return end; });
    view.show();
    // Lets the window handle its show and layout events before it gets data.
    QApplication::processEvents();
    view.setStore(&store);
    view.setSpan(start, end);
    // Work the view has posted to the event loop must run before grab() takes the picture.
    QApplication::processEvents();
    if (!view.grab().save(dir + QStringLiteral("/history-page.png")))
        return 2;
    QString error;
    if (!Report::writePdf(History::buildReport(store, start, end),
                          dir + QStringLiteral("/history-report.pdf"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // Needs exactly the option and a directory; any other argument count goes on to the benchmark.
    if (app.arguments().size() == 3 && app.arguments()[1] == QLatin1String("--screenshots"))
        return screenshots(app.arguments()[2]);
    int days = 365;
    int rounds = 5;
    const QStringList args = app.arguments();
    // Reads name and value pairs. An unknown name is skipped together with its value, and a last
    // name without a value is ignored.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--days"))
            days = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
    }
    // toInt() gives 0 for text that is no number, so that ends here too. Two days is the least
    // that gives the zoom loop a step; with one day, zoom would stay empty and the max_element()
    // at the end would have nothing to point at.
    if (days < 2 || rounds < 1) {
        std::fprintf(stderr, "usage: velmora-historybench [--days N] [--rounds N]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    const std::int64_t end = 1'765'000'800 - 1'765'000'800 % 3600;
    // Widened before multiplying, since an int product would overflow from 24856 days on.
    const std::int64_t start = end - static_cast<std::int64_t>(days) * 86400;
    std::vector<double> inserts, checkpoints;
    inserts.reserve(static_cast<size_t>(days) * 1440);
    {
        // The block ends this store's life before the file sizes are read and a second store opens
        // the same path.
        History::Store store(path);
        if (!store.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(store.error()));
            return 2;
        }
        QElapsedTimer timer;
        for (std::int64_t at = start; at < end; at += 60) {
            // Built before the timer starts, so the sine arithmetic is not part of the insert
            // time.
            const History::Sample s = sampleAt(at, start);
            timer.start();
            if (!store.addSample(s)) {
                std::fprintf(stderr, "insert failed: %s\n", qPrintable(store.error()));
                return 2;
            }
            inserts.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            // As the sampler does: the log into the file every 360 samples, outside the write.
            if (inserts.size() % 360 == 0) {
                // The insert time is already stored, so the timer can be reused. 360 samples are
                // six hours, which makes 1460 checkpoints in 365 days.
                timer.start();
                store.checkpoint();
                checkpoints.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            }
        }
    }
    // A log file left beside the database counts towards its size; QFileInfo::size() gives 0 when
    // there is none.
    const double sizeMb =
        static_cast<double>(QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size()) /
        (1024.0 * 1024.0);
    std::printf("samples %zu\n", inserts.size());
    std::printf("insert_median_ms %.4f\n", median(inserts));
    std::printf("insert_p99_ms %.4f\n", [&] {
        std::vector<double> sorted = inserts;
        std::sort(sorted.begin(), sorted.end());
        // The index stays below the size: 525600 samples give 520344.
        return sorted[sorted.size() * 99 / 100];
    }());
    std::printf(
        "inserts_over_1ms %ld\n",
        static_cast<long>(std::count_if(inserts.begin(), inserts.end(), [](double ms) { return ms > 1.0; })));
    std::printf("insert_worst_ms %.4f\n", *std::max_element(inserts.begin(), inserts.end()));
    std::printf("checkpoint_median_ms %.2f\n", median(checkpoints));
    std::printf("checkpoint_worst_ms %.2f\n",
                checkpoints.empty() ? 0.0 : *std::max_element(checkpoints.begin(), checkpoints.end()));
    std::printf("db_mb %.1f\n", sizeMb);

    // Declared after dir and before view, so the view is destroyed first, then the store it uses,
    // then the directory.
    History::Store store(path);
    if (!store.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(store.error()));
        return 2;
    }
    Ui::HistoryView view;
    view.resize(1200, 800);
    view.show();
    app.processEvents();
    view.setNow([end] { return end; });
    view.setStore(&store);
    // Read after show() and processEvents(), once the layout has given the chart its width. The
    // name has to match the chart's object name in the view, or findChild() returns null.
    const int width = view.findChild<QWidget *>(QStringLiteral("HistoryChart0"))->width();
    auto timeSpan = [&](std::int64_t from, std::int64_t to, size_t &points) {
        QElapsedTimer timer;
        timer.start();
        view.setSpan(from, to);
        (void)view.grab(); // the full render of the page
        points = static_cast<size_t>(view.shownSamples().size());
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    };
    std::vector<double> month, year;
    size_t monthPoints = 0, yearPoints = 0;
    for (int r = 0; r < rounds; ++r) {
        // With fewer than 31 days of data this span begins before the first sample. Each round
        // overwrites the point counts, so the last round's are printed.
        month.push_back(timeSpan(end - 31 * 86400, end, monthPoints));
        year.push_back(timeSpan(start, end, yearPoints));
    }
    std::printf("chart_width_px %d\n", width);
    std::printf("month_view_ms %.1f\n", median(month));
    std::printf("month_points %zu\n", monthPoints);
    std::printf("year_view_ms %.1f\n", median(year));
    std::printf("year_points %zu\n", yearPoints);
    // Zoom: from the year to a day around its middle, a wheel step (0.8) at a time.
    std::vector<double> zoom;
    size_t zoomMaxPoints = 0;
    std::int64_t from = start, to = end;
    const std::int64_t middle = start + (end - start) / 2;
    // Both ends move towards the middle, so the span shrinks to 0.8 of itself, and the last one
    // timed is a day or less. Two days go 172800, 138240, 110592, 88472, 70776: four steps. A year
    // takes 27.
    while (to - from > 86400) {
        from = middle - static_cast<std::int64_t>(static_cast<double>(middle - from) * 0.8);
        to = middle + static_cast<std::int64_t>(static_cast<double>(to - middle) * 0.8);
        size_t points = 0;
        zoom.push_back(timeSpan(from, to, points));
        zoomMaxPoints = std::max(zoomMaxPoints, points);
    }
    std::printf("zoom_steps %zu\n", zoom.size());
    std::printf("zoom_median_ms %.1f\n", median(zoom));
    std::printf("zoom_worst_ms %.1f\n", *std::max_element(zoom.begin(), zoom.end()));
    std::printf("zoom_max_points %zu\n", zoomMaxPoints);
    return 0;
}
