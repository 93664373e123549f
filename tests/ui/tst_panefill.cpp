// Filling a text pane in slices: the same text as one setPlainText/appendPlainText, the event loop
// turning meanwhile, and a pane that goes away mid-fill.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "ui/scrollmemo.h"

namespace {

QStringList manyLines(qsizetype count, const QString &tail = {}) {
    QStringList lines;
    lines.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        lines.append(QStringLiteral(" Destination: 10.%1.%2.0").arg(i / 256).arg(i % 256) + tail);
    return lines;
}

} // namespace

class PaneFillTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameTextAsOneCall_data();
    void sameTextAsOneCall();
    void eventLoopTurnsWhileFilling();
    void paneGoneMidFill();
};

void PaneFillTest::sameTextAsOneCall_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("append");

    // Joined with a line feed, a line ending in CR makes a "\r\n" pair. A slice cut between the
    // two characters could turn one line break into two.
    QStringList crEnds = manyLines(9000);
    for (qsizetype i = 511; i < crEnds.size(); i += 512)
        crEnds[i] += QLatin1Char('\r'); // on and next to the chunk boundaries
    // An empty document and one holding a single blank line both have one block, so leading blank
    // lines are easily lost when slices are put together.
    QStringList blanksFirst = manyLines(6000);
    blanksFirst.prepend(QString());
    blanksFirst.prepend(QString());
    // Each entry holds a break of its own, so 5000 entries make 10000 blocks.
    QStringList innerBreaks = manyLines(5000, QStringLiteral("\r\n        Type: direct"));

    QTest::newRow("small table") << QString() << manyLines(40) << false;
    QTest::newRow("large table") << QStringLiteral("old text") << manyLines(30000) << false;
    QTest::newRow("lines ending in CR") << QString() << crEnds << false;
    QTest::newRow("blank lines first") << QString() << blanksFirst << false;
    QTest::newRow("line breaks inside lines") << QString() << innerBreaks << false;
    QTest::newRow("appended to a log") << QStringLiteral("first\nsecond") << manyLines(12000) << true;
    QTest::newRow("appended to an empty log, blank first") << QString() << blanksFirst << true;
    QTest::newRow("appended, CR ends") << QStringLiteral("x") << crEnds << true;
}

void PaneFillTest::sameTextAsOneCall() {
    QFETCH(QString, before);
    QFETCH(QStringList, lines);
    QFETCH(bool, append);

    // QPlainTextEdit's own single call supplies the expected result, so the rows need no expected
    // text.
    QPlainTextEdit reference;
    QPlainTextEdit sliced;
    for (QPlainTextEdit *pane : {&reference, &sliced}) {
        pane->setReadOnly(true);
        pane->setUndoRedoEnabled(false);
        pane->setPlainText(before);
    }
    if (append)
        reference.appendPlainText(lines.join(QLatin1Char('\n')));
    else
        reference.setPlainText(lines.join(QLatin1Char('\n')));

    // waitFor() runs an event loop until the task ends. True means the pane lived through the
    // whole fill; paneGoneMidFill() covers false.
    QVERIFY(QCoro::waitFor(Ui::FillPane(&sliced, lines, append)));
    QCOMPARE(sliced.document()->blockCount(), reference.document()->blockCount());
    QCOMPARE(Ui::paneLines(&sliced), Ui::paneLines(&reference));
    QCOMPARE(sliced.textCursor().position(), reference.textCursor().position());
}

void PaneFillTest::eventLoopTurnsWhileFilling() {
    QPlainTextEdit pane;
    pane.resize(400, 300);
    pane.show();
    int ticks = 0;
    QTimer ticker;
    // A timer with interval 0 fires on each pass of the event loop, so ticks counts the passes
    // made during the fill.
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start();
    const QStringList lines = manyLines(120000);
    QVERIFY(QCoro::waitFor(Ui::FillPane(&pane, lines, false)));
    ticker.stop();
    QVERIFY2(ticks > 1, "the event loop never turned while 120 000 lines went in");
    QCOMPARE(pane.document()->blockCount(), 120000);
    QCOMPARE(pane.verticalScrollBar()->value(), 0); // a fresh table shows its first line
}

void PaneFillTest::paneGoneMidFill() {
    auto *pane = new QPlainTextEdit;
    auto task = Ui::FillPane(pane, manyLines(200000), false);
    // The fill starts when FillPane() is called, and this timer can fire only once waitFor() turns
    // the event loop. The pane is thus deleted while the task is suspended, and the task has to
    // notice and return false.
    QTimer::singleShot(0, this, [pane] { delete pane; });
    QVERIFY(!QCoro::waitFor(std::move(task)));
}

QTEST_MAIN(PaneFillTest)
#include "tst_panefill.moc"
