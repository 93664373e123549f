/*
 * Checks how the program ends or carries on, through the exit code of a real event loop and the
 * text put before the user. Closing a started window must give 0, a start-up that throws must give
 * 1, and a detached handler that throws must leave the loop running. Two tests record boxes
 * through ScriptedDialogs; the start-up test looks for a real QMessageBox among the top-level
 * widgets.
 */
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "linkfixture.h"
#include "snmp/udpclient.h"
#include "support/scriptedagent.h"
#include "tasks/detached.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/mainwindow.h"

using namespace std::chrono_literals;
using LinkFixture::ScriptedDialogs;

namespace {

// The event loop as the program runs it; a loop that nothing ends gives 99 after a while.
int runEventLoop() {
    // Lives on the stack, so returning from the loop destroys it and a late timeout cannot end the
    // next test's loop.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    watchdog.start(15s);
    return QApplication::exec();
}

// A QCoro task starts running when called, so with waitFirst false the exception is already stored
// in the task when the caller receives it; with true it is thrown later, from the event loop.
QCoro::Task<> failingStartUp(bool waitFirst) {
    if (waitFirst)
        co_await QCoro::sleepFor(1ms);
    throw std::runtime_error("Start-up broke");
}

QCoro::Task<> failingHandler() {
    co_await QCoro::sleepFor(1ms);
    throw std::runtime_error("Handler broke");
}

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void confirmedCloseEndsTheProgram_data();
    void confirmedCloseEndsTheProgram();
    void startUpFailureIsShownAndEndsTheProgram_data();
    void startUpFailureIsShownAndEndsTheProgram();
    void handlerFailureIsShownAndTheProgramGoesOn();
};

void TestApplication::confirmedCloseEndsTheProgram_data() {
    QTest::addColumn<QByteArray>("hideInTaskBar");
    QTest::newRow("shown in the task bar") << QByteArray("No");
    QTest::newRow("hidden from the task bar") << QByteArray("Yes");
}

void TestApplication::confirmedCloseEndsTheProgram() {
    QFETCH(QByteArray, hideInTaskBar);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.ini"));
    QVERIFY(LinkFixture::writeSettings(path, {}, "Hide in task bar=" + hideInTaskBar + "\r\n"));
    TestSupport::ScriptedAgent agent;
    Snmp::UdpClient client({agent.port(), 2000ms});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, path});
    QCoro::waitFor(window.startUp());
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowType() == Qt::Tool, hideInTaskBar == "Yes");

    // Drops whatever start-up showed, so that the comparison below sees the closing question
    // alone.
    dialogs.shown.clear();
    // Queued rather than triggered directly, because an exit requested before exec() runs has no
    // effect. The answers list is empty, so the question gets Yes.
    QTimer::singleShot(0, &window, [&window] { LinkFixture::child<QAction>(window, "Exit1")->trigger(); });
    QCOMPARE(runEventLoop(), 0);
    QCOMPARE(dialogs.shown, QStringList{QStringLiteral("question:Close Velmora Utility?")});
    QVERIFY(!window.isVisible());
}

void TestApplication::startUpFailureIsShownAndEndsTheProgram_data() {
    QTest::addColumn<bool>("waitFirst");
    QTest::newRow("fails at once") << false;
    QTest::newRow("fails after waiting") << true;
}

void TestApplication::startUpFailureIsShownAndEndsTheProgram() {
    QFETCH(bool, waitFirst);
    QString shown;
    QTimer reader;
    // Polls from a timer because the box is open while the loop runs. The isEmpty() check keeps
    // the first text found, and clicking OK lets the program go on to its exit.
    connect(&reader, &QTimer::timeout, this, [&shown] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible() && shown.isEmpty()) {
                shown = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        }
    });
    reader.start(10ms);
    Ui::startUpOrExit(failingStartUp(waitFirst));
    QCOMPARE(runEventLoop(), 1);
    QCOMPARE(shown, QStringLiteral("Start-up broke"));
    // The flag is application-wide, so it goes back to Qt's default of true for the tests that
    // follow in this process.
    QApplication::setQuitOnLastWindowClosed(true);
}

void TestApplication::handlerFailureIsShownAndTheProgramGoesOn() {
    ScriptedDialogs dialogs;
    auto window = std::make_unique<QWidget>();
    Tasks::StartDetached(failingHandler(), Ui::ShowFailure(window.get(), dialogs));
    QTRY_COMPARE(dialogs.shown, QStringList{QStringLiteral("error:Handler broke")});

    // A handler that fails after its window has gone has nowhere to show it.
    Tasks::StartDetached(failingHandler(), Ui::ShowFailure(window.get(), dialogs));
    // The handler is still in its 1 ms sleep here, so the window is gone before the exception is
    // thrown.
    window.reset();
    QTest::ignoreMessage(QtCriticalMsg, "Handler broke");
    bool finished = false;
    // 20 ms outlasts the handler's 1 ms wait. The size of 1 checked afterwards is the box from the
    // first half.
    QTimer::singleShot(20, this, [&finished] { finished = true; });
    QTRY_VERIFY(finished);
    QCOMPARE(dialogs.shown.size(), 1);
}

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
