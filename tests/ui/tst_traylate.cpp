// A panel that starts after the program, on a real X server: Xvfb started by this test's main()
// before the application (the platform is chosen once), trayer started late by the test.

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>

#include <qcoro/qcorotask.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "linkfixture.h"
#include "snmp/codec/ber.h"
#include "support/scriptedagent.h"
#include "ui/tray.h"

using namespace LinkFixture;

namespace {

pid_t xvfbPid = -1;
QString whyNoDisplay;

/// Starts Xvfb on the first free display (it writes the number to a pipe); false when it cannot.
bool startXvfb() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        whyNoDisplay = QStringLiteral("Xvfb is not installed");
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        whyNoDisplay = QStringLiteral("no pipe");
        return false;
    }
    const QByteArray path = xvfb.toLocal8Bit();
    const QByteArray fd = QByteArray::number(fds[1]);
    xvfbPid = fork();
    if (xvfbPid == 0) {
        close(fds[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execl(path.constData(), "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "800x600x24",
              "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (xvfbPid < 0) {
        close(fds[0]);
        whyNoDisplay = QStringLiteral("fork failed");
        return false;
    }
    QByteArray number;
    pollfd wait{fds[0], POLLIN, 0};
    // Bounded: the display number arrives once the server is ready, within a few seconds.
    for (int round = 0; round < 100 && !number.endsWith('\n'); ++round) {
        if (poll(&wait, 1, 100) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1)
                break;
            number.append(c);
        }
    }
    close(fds[0]);
    if (!number.endsWith('\n')) {
        whyNoDisplay = QStringLiteral("Xvfb did not start");
        return false;
    }
    qputenv("DISPLAY", ":" + number.trimmed());
    return true;
}

void stopXvfb() {
    if (xvfbPid <= 0)
        return;
    kill(xvfbPid, SIGTERM);
    for (int round = 0; round < 50; ++round) {
        if (waitpid(xvfbPid, nullptr, WNOHANG) == xvfbPid)
            return;
        usleep(100000);
    }
    kill(xvfbPid, SIGKILL);
    waitpid(xvfbPid, nullptr, 0);
}

/// Whether Qt has embedded an icon in the panel: the small window it docks there is on show (the
/// only top-level window on show besides `main`).
bool iconEmbedded(const QWidget &main) {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget != &main && widget->isVisible() && !qobject_cast<QMenu *>(widget))
            return true;
    }
    return false;
}

} // namespace

class TestTrayLate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void trayStartedAfterTheProgram();

private:
    QTemporaryDir m_dir;
};

void TestTrayLate::initTestCase() {
    if (!whyNoDisplay.isEmpty())
        QSKIP(qPrintable(whyNoDisplay));
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        QSKIP("trayer is not installed");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestTrayLate::trayStartedAfterTheProgram() {
    TestSupport::ScriptedAgent agent;
    agent.set("1.3.6.1.2.1.2.1.0", Snmp::Ber::Integer, Snmp::Ber::integerContent(3));
    const char *descriptions[] = {"ethernet", "ppp channel 1", "ppp1"};
    for (int row = 1; row <= 3; ++row)
        agent.set("1.3.6.1.2.1.2.2.1.2." + QByteArray::number(row), Snmp::Ber::OctetString,
                  descriptions[row - 1]);
    const QString settings = m_dir.filePath(QStringLiteral("velmora.ini"));
    QVERIFY(writeSettings(settings));
    Snmp::UdpClient client({agent.port(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settings});
    QCoro::waitFor(window.startUp());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Ui::Tray &tray = window.tray();

    // No panel yet: minimising keeps the window, minimised, and makes no icon.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    window.showMinimized();
    QCoreApplication::processEvents();
    QVERIFY(window.isVisible());
    QVERIFY(!tray.active());
    QVERIFY(!tray.icon());

    // The panel starts: the icon is made for it.
    QProcess trayer;
    trayer.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                  QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                  QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--height"),
                  QStringLiteral("30")});
    QVERIFY2(trayer.waitForStarted(5000), qPrintable(trayer.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(tray.icon(), 5000);

    // Minimised now, the program goes to the tray, behind an icon that is really there.
    window.showNormal();
    window.showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
    QVERIFY(tray.active());
    QVERIFY(tray.icon());
    QVERIFY(tray.icon()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(iconEmbedded(window), 5000);

    // The panel goes away: the window comes back.
    trayer.terminate();
    if (!trayer.waitForFinished(5000)) {
        trayer.kill();
        trayer.waitForFinished(5000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 10000);
    QVERIFY(!tray.active());
    QVERIFY(!tray.icon());
}

int main(int argc, char **argv) {
    if (startXvfb()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        stopXvfb();
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        TestTrayLate test;
        QTEST_SET_MAIN_SOURCE_PATH
        status = QTest::qExec(&test, argc, argv);
    }
    stopXvfb();
    return status;
}

#include "tst_traylate.moc"
