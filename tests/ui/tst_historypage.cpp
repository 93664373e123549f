/*
 * Fills a history database with synthetic samples and events, points a HistoryView at it, and
 * compares what the view shows and exports with what the store returns for the same span. The
 * six-hour store is built once and only read by the tests; the long-span and damaged-file tests
 * make their own. A view needs its store and span set before its samples, message or exports mean
 * anything.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "../history/synthetic.h"
#include "history/export.h"
#include "ui/historypage.h"

namespace {
// A multiple of 3600 (486111 times), so spans counted from here cover whole hours.
constexpr std::int64_t T0 = 1'749'999'600;
constexpr std::int64_t Span = 6 * 3600;
} // namespace

class TstHistoryPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_store = std::make_unique<History::Store>(m_dir.filePath(QStringLiteral("history.sqlite")));
        QVERIFY(m_store->open());
        HistoryTest::fillSynthetic(*m_store, T0, T0 + Span, 60, 90);
    }

    void fillsFromTheDatabase() {
        Ui::HistoryView view;
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Fixes the view's idea of the present, otherwise the Day range below would end at the
        // machine's clock. With this value it starts 18 hours before T0, earlier than the first
        // sample.
        view.setNow([] { return T0 + Span; });
        view.setStore(m_store.get());
        view.setSpan(T0, T0 + Span);
        QCOMPARE(view.shownSamples().size(), m_store->samples(T0, T0 + Span).size());
        const auto events = m_store->events(T0, T0 + Span);
        QCOMPARE(view.shownEvents().size(), events.size());
        auto *table = view.findChild<QTableWidget *>(QStringLiteral("Events_Table"));
        QVERIFY(table);
        QCOMPARE(table->rowCount(), events.size());
        // Newest first.
        QCOMPARE(table->item(0, 1)->text(), History::kindText(events.last().kind));
        QCOMPARE(table->item(0, 0)->text(), History::localTime(events.last().at));
        QVERIFY(view.message().contains(QLatin1String("minute samples")));
        const QString hover = view.valuesAt(T0 + 600);
        QVERIFY2(hover.contains(QLatin1String("SNR margin")), qPrintable(hover));
        QVERIFY(hover.contains(History::localTime(T0 + 600)));

        // The day range ends now.
        view.setRange(Ui::HistoryView::Range::Day);
        QCOMPARE(view.to(), T0 + Span);
        QCOMPARE(view.from(), T0 + Span - 86400);
    }

    void neverMorePointsThanPixels() {
        QTemporaryDir dir;
        History::Store store(dir.filePath(QStringLiteral("big.sqlite")));
        QVERIFY(store.open());
        HistoryTest::fillSynthetic(store, T0, T0 + 10 * 86400, 60, 0);
        // Declared after the store, so it is destroyed first and its pointer to the store stays
        // valid throughout.
        Ui::HistoryView view;
        view.resize(700, 600);
        // The chart gets its real width only once laid out, and the limit on points is measured
        // against that width.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setStore(&store);
        // At one sample every 60 seconds two days hold 2880, far more than a 700 pixel window can
        // draw, so the view has to thin them out.
        view.setSpan(T0, T0 + 2 * 86400);
        const int width = view.findChild<QWidget *>(QStringLiteral("HistoryChart0"))->width();
        QVERIFY(view.shownSamples().size() <= std::max(100, width));
        // A lower bound, because an empty chart would also satisfy the limit above.
        QVERIFY(view.shownSamples().size() > 50);
        view.setSpan(T0, T0 + 10 * 86400);
        QVERIFY(view.message().contains(QLatin1String("hourly means")));
        // Ten days of hourly means: 10 * 24 = 240.
        QCOMPARE(view.shownSamples().size(), 240);
    }

    void exportsMatchTheDatabase() {
        Ui::HistoryView view;
        view.setStore(m_store.get());
        view.setSpan(T0, T0 + Span);
        const QString csv = m_dir.filePath(QStringLiteral("out.csv"));
        const QString json = m_dir.filePath(QStringLiteral("out.json"));
        QVERIFY(view.exportCsv(csv));
        QVERIFY(view.exportJson(json));
        QFile csvFile(csv);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        // The CSV must match byte for byte, while the JSON is parsed and checked by its counts and
        // start time.
        QCOMPARE(csvFile.readAll(),
                 History::toCsv(m_store->samples(T0, T0 + Span), m_store->events(T0, T0 + Span)));
        QFile jsonFile(json);
        QVERIFY(jsonFile.open(QIODevice::ReadOnly));
        const QJsonObject object = QJsonDocument::fromJson(jsonFile.readAll()).object();
        QCOMPARE(object[QLatin1String("samples")].toArray().size(), m_store->samples(T0, T0 + Span).size());
        QCOMPARE(object[QLatin1String("events")].toArray().size(), m_store->events(T0, T0 + Span).size());
        QCOMPARE(object[QLatin1String("from")].toString(), History::isoTime(T0));
    }

    void reportPdfHasTheDropsAndFigures() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        Ui::HistoryView view;
        view.setStore(m_store.get());
        view.setSpan(T0, T0 + Span);
        const QString pdf = m_dir.filePath(QStringLiteral("evidence.pdf"));
        const QString csv = m_dir.filePath(QStringLiteral("evidence.csv"));
        QVERIFY(view.writeReport(pdf, csv));
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        // Text taken from a PDF breaks lines where the layout does. Collapsing all whitespace to
        // single spaces lets phrases be found across breaks, and the expected figures are
        // simplified the same way.
        const QString body = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        const auto report = History::buildReport(*m_store, T0, T0 + Span);
        // The literal 4 ties the report to the synthetic data; the checks after it only compare
        // the document with this same report.
        QCOMPARE(report.drops.size(), 4);
        QVERIFY2(body.contains(QStringLiteral("Drops: 4")), qPrintable(body));
        QVERIFY(body.contains(QStringLiteral("Time down: ") + History::durationText(report.secondsDown)));
        for (const auto &drop : report.drops) {
            QVERIFY2(body.contains(History::localTime(drop.event.at) + QLatin1Char(' ') +
                                   History::kindText(drop.event.kind)),
                     qPrintable(body));
            QVERIFY(body.contains(History::figuresBefore(drop).simplified()));
        }
        QFile csvFile(csv);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        QCOMPARE(csvFile.readAll(), History::reportCsv(report));
    }

    void withoutStoreSaysWhy() {
        const QString path = m_dir.filePath(QStringLiteral("garbage.sqlite"));
        {
            // The inner block closes the file, so the bytes are written out before the store opens
            // it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(2048, '\x5a'));
        }
        History::Store store(path);
        QVERIFY(!store.open());
        Ui::HistoryView view;
        // Set before the null store and the span, so the check for "damaged" also proves that
        // neither call replaces the reason with another text.
        view.setMessage(store.error());
        view.setStore(nullptr);
        view.setSpan(T0, T0 + Span);
        QVERIFY(view.shownSamples().isEmpty());
        QVERIFY(view.message().contains(QLatin1String("damaged")));
        QVERIFY(!view.exportCsv(m_dir.filePath(QStringLiteral("none.csv"))));
        // A refused export must not leave an empty file behind.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("none.csv"))));
    }

private:
    // Declared before m_store, so the database is closed before its directory is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<History::Store> m_store;
};

QTEST_MAIN(TstHistoryPage)
#include "tst_historypage.moc"
