/*
 * Checks what happens to an exception that leaves a coroutine nobody awaits: it has to reach a
 * report callback as one text, while a normal end reports nothing. Each data row picks an ending
 * and whether the task yields a value. The test starts that task, then a second one that waits
 * longer, and compares the collected texts once the second has set its flag.
 */
#include <QTest>
#include <stdexcept>

#include <qcoro/qcorotimer.h>

#include "tasks/detached.h"

using namespace std::chrono_literals;

namespace {

enum class Ending { Returns, ThrowsAtOnce, ThrowsAfterWaiting, ThrowsSomethingElse };

QCoro::Task<int> handler(Ending ending) {
    if (ending == Ending::ThrowsAtOnce)
        throw std::runtime_error("broken at once");
    // Suspends the handler, so the endings below are reached from the event loop and not within
    // the call, unlike ThrowsAtOnce.
    co_await QCoro::sleepFor(1ms);
    if (ending == Ending::ThrowsAfterWaiting)
        throw std::runtime_error("broken later");
    if (ending == Ending::ThrowsSomethingElse)
        throw 42;
    co_return 1;
}

QCoro::Task<> plainHandler(Ending ending) {
    co_await handler(ending);
}

// Its timer fires after those of the handlers above, which started first with shorter waits.
QCoro::Task<> markLater(bool &finished) {
    co_await QCoro::sleepFor(20ms);
    finished = true;
}

} // namespace

class TestDetached : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failureIsReported_data();
    void failureIsReported();
};

void TestDetached::failureIsReported_data() {
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("withValue");
    QTest::addColumn<QStringList>("reports");
    const QStringList none;
    QTest::newRow("returns") << Ending::Returns << false << none;
    QTest::newRow("returns a value") << Ending::Returns << true << none;
    QTest::newRow("throws at once") << Ending::ThrowsAtOnce << false
                                    << QStringList{QStringLiteral("broken at once")};
    QTest::newRow("throws after waiting")
        << Ending::ThrowsAfterWaiting << false << QStringList{QStringLiteral("broken later")};
    QTest::newRow("throws while computing a value")
        << Ending::ThrowsAfterWaiting << true << QStringList{QStringLiteral("broken later")};
    // An int has no what() to quote, so a fixed text is expected.
    QTest::newRow("throws no std::exception")
        << Ending::ThrowsSomethingElse << false << QStringList{QStringLiteral("An unknown error occurred.")};
}

void TestDetached::failureIsReported() {
    QFETCH(Ending, ending);
    QFETCH(bool, withValue);
    QFETCH(QStringList, reports);
    // The callback and markLater hold references to these two locals, which therefore have to
    // outlive both tasks.
    QStringList reported;
    bool finished = false;
    const auto report = [&](const QString &text) { reported << text; };
    if (withValue)
        Tasks::StartDetached(handler(ending), report);
    else
        Tasks::StartDetached(plainHandler(ending), report);
    // The task outlives the call; the event loop runs it to its end.
    Tasks::StartDetached(markLater(finished), report);
    QTRY_VERIFY(finished);
    // Comparing the whole list also catches a failure reported twice.
    QCOMPARE(reported, reports);
}

QTEST_GUILESS_MAIN(TestDetached)
#include "tst_detached.moc"
