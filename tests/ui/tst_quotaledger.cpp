#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <csignal>

#include <qcoro/qcorotask.h>

#include <unistd.h>

#include "common/dates.h"
#include "linkfixture.h"
#include "monitor/quota.h"
#include "settings/settingsfile.h"
#include "ui/quotapage.h"

using namespace LinkFixture;
using TestSupport::RouterSimPeer;

// The quota ledger in the window, against the router simulator: it counts whatever page is shown,
// the reset day box never resets by itself, and counted traffic reaches the file while the program runs.
class TestQuotaLedger : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void closedFromAnotherPageWithoutMonitoring();
    void resetDayBoxSteppedKeepsTheUsedAmount();
    void killedProgramLosesAtMostOneSaveInterval();
    void killedProcessLosesAtMostOneSaveInterval();
    void countingLogShowsTheReadings();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("velmora.ini")); }
};

void TestQuotaLedger::initTestCase() {
    QLocale::setDefault(QLocale::c());
}

void TestQuotaLedger::init() {
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestQuotaLedger::closedFromAnotherPageWithoutMonitoring() {
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // A line fast enough (100 Gbit/s) to carry the gigabytes below within one reading.
    QVERIFY(control(sim, {"rate wan 0 0", "counter wan 1000 2000",
                          "set 1.3.6.1.4.1.171.11.30.2.3.0 STRING \"100000000\""}));
    QVERIFY(writeSettings(settingsPath(), "[Quota]\r\nGBQuota=4\r\nMBUsed=100\r\n"));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    QVERIFY(!window.options().Quota_Timer.isActive());
    QVERIFY(window.quotaPage()->Ledger_Timer->isActive());
    QVERIFY(child<QTabWidget>(window, "PageControl")->currentWidget() != window.quotaPage());

    // A session's gigabyte, the Quota page never opened, closed from the System page.
    QVERIFY(control(sim, {"traffic wan 1073741824 0"}));
    QVERIFY(QCoro::waitFor(window.FormCloseQuery()));
    const QString saved = fileText(settingsPath());
    QVERIFY2(saved.contains(QStringLiteral("MBUsed=1124.0000\r\n")), qPrintable(saved));
    QVERIFY2(saved.contains(QStringLiteral("[Quota ledger]")), qPrintable(saved));

    // The next run takes up the count where this one stopped, with what passed in between.
    QVERIFY(control(sim, {"traffic wan 10485760 0"}));
    Ui::MainWindow next({&client, &dialogs, settingsPath()});
    QCoro::waitFor(next.FormCreate());
    QCOMPARE(next.quotaPage()->MBUsed_Edit->text(), QStringLiteral("1134.0000"));
}

void TestQuotaLedger::resetDayBoxSteppedKeepsTheUsedAmount() {
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // A line fast enough (100 Gbit/s) to carry the gigabytes below within one reading.
    QVERIFY(control(sim, {"rate wan 0 0", "counter wan 1000 2000",
                          "set 1.3.6.1.4.1.171.11.30.2.3.0 STRING \"100000000\""}));
    FakeClock clock; // 15 May 2024
    const QString lastReset = Dates::ShortDateText(QDate(2024, 5, 1));
    QVERIFY(writeSettings(settingsPath(),
                          "[Quota]\r\nGBQuota=4\r\nMBUsed=2048\r\nReset day=1\r\nLast reset date=" +
                              lastReset.toLatin1() + "\r\n",
                          "Quota monitor=1\r\n"));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    auto *quota = window.quotaPage();
    quota->setClock(&clock);
    QCoro::waitFor(window.FormCreate());
    QVERIFY(control(sim, {"traffic wan 1048576 0"}));
    QCoro::waitFor(quota->LedgerReading());
    QCOMPARE(quota->MBUsed_Edit->text(), QStringLiteral("2049.0000"));

    // One click up, one wheel notch up, then back down: each followed by the timers' ticks.
    child<QTabWidget>(window, "PageControl")->setCurrentWidget(quota);
    const auto settle = [&] {
        clock.when = clock.when.addSecs(60);
        QCoro::waitFor(quota->Quota_TimerTimer());
        QCoro::waitFor(quota->LedgerReading());
    };
    quota->ResetDay_Edit->stepUp();
    QCOMPARE(quota->ResetDay_Edit->value(), 2);
    settle();
    const QPointF centre = QPointF(quota->ResetDay_Edit->rect().center());
    QWheelEvent wheel(centre, quota->ResetDay_Edit->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(quota->ResetDay_Edit, &wheel);
    QCOMPARE(quota->ResetDay_Edit->value(), 3);
    settle();
    quota->ResetDay_Edit->setValue(15); // today
    settle();
    quota->ResetDay_Edit->stepDown();
    quota->ResetDay_Edit->stepDown();
    settle();
    quota->ResetDay_Edit->setValue(1);
    settle();
    QCOMPARE(quota->MBUsed_Edit->text(), QStringLiteral("2049.0000"));
    QCOMPARE(quota->LastResetDate_Label->text(), lastReset);
    QVERIFY(!dialogs.shown.join(QLatin1Char('\n')).contains(QStringLiteral("error")));

    // Its next occurrence resets.
    quota->ResetDay_Edit->setValue(16);
    clock.when = QDateTime(QDate(2024, 5, 16), QTime(0, 5));
    QCoro::waitFor(quota->LedgerReading());
    QCOMPARE(quota->MBUsed_Edit->text(), QStringLiteral("0"));
    QCOMPARE(quota->LastResetDate_Label->text(), Dates::ShortDateText(QDate(2024, 5, 16)));
}

void TestQuotaLedger::killedProgramLosesAtMostOneSaveInterval() {
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // 1 MB a second on the WAN link; readings every second, saves every two.
    QVERIFY(control(sim, {"counter wan 1000 2000", "rate wan 1048576 0"}));
    QVERIFY(writeSettings(
        settingsPath(),
        "[Quota]\r\nGBQuota=4\r\nMBUsed=0\r\n[Quota ledger]\r\nReading interval=1\r\nSave interval=2\r\n"));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    auto window = std::make_unique<Ui::MainWindow>(Ui::MainWindowDeps{&client, &dialogs, settingsPath()});
    QCoro::waitFor(window->FormCreate());
    QCOMPARE(window->quotaPage()->Ledger_Timer->interval(), 1000);

    // What the file holds at any moment is what a kill would leave behind.
    const auto savedMegabytes = [&] {
        const auto loaded = Settings::SettingsFile(settingsPath()).load();
        return loaded.values.quota.mbUsed.toDouble();
    };
    QTRY_VERIFY_WITH_TIMEOUT(savedMegabytes() >= 4.0, 15000);
    QVERIFY(control(sim, {"rate wan 0 0"}));
    window->quotaPage()->Ledger_Timer->stop();
    QTRY_VERIFY(!window->quotaPage()->quota().ledgerReadingUnderway());
    const double counted =
        window->quotaPage()->quota().model().UsedBytes(Monitor::QuotaData::DownloadOnly) / 1048576;
    const double saved = savedMegabytes();
    // One save interval at 1 MB/s, one reading interval, and the reading under way.
    QVERIFY2(counted - saved <= 2 + 1 + 1,
             qPrintable(QStringLiteral("counted %1, saved %2").arg(counted).arg(saved)));
    QVERIFY(saved > 0);
    window.reset(); // gone without the close flow
    QCOMPARE(savedMegabytes(), saved);
    QVERIFY(dialogs.shown.isEmpty());
}

// The program itself, killed with SIGKILL while it counts. It must talk to the simulator on the SNMP
// port it always uses, so both run in a network namespace of their own where only loopback exists.
void TestQuotaLedger::killedProcessLosesAtMostOneSaveInterval() {
    if (::geteuid() != 0)
        QSKIP("a network namespace of our own needs root");
    const QString config = m_dir->filePath(QStringLiteral("config"));
    const QString runtime = m_dir->filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(config) && QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString ini = config + QStringLiteral("/velmora.ini");
    QVERIFY(writeSettings(
        ini,
        "[Quota]\r\nGBQuota=4\r\nMBUsed=0\r\n[Quota ledger]\r\nReading interval=1\r\nSave interval=2\r\n"));
    const QString simOut = m_dir->filePath(QStringLiteral("sim.out"));
    const QString pidFile = m_dir->filePath(QStringLiteral("velmora.pid"));
    // The simulator reads its control lines from our pipe; the program starts once it is ready.
    const QString script =
        QStringLiteral("ip link set lo up || exit 77\n"
                       "exec 3<&0\n" // a background command's standard input would be /dev/null
                       "\"$SIM\" --snmp-port 161 --telnet-port 0 <&3 >\"$SIMOUT\" 2>&1 &\n"
                       "i=0; until grep -q '^ready' \"$SIMOUT\"; do i=$((i+1)); [ $i -gt 200 ] && exit 78; "
                       "sleep 0.05; done\n"
                       "\"$VELMORA\" & echo $! >\"$PIDFILE\"\n"
                       "wait\n");
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SIM"), QStringLiteral(VELMORA_ROUTERSIM_PATH));
    env.insert(QStringLiteral("VELMORA"), QStringLiteral(VELMORA_PATH));
    env.insert(QStringLiteral("SIMOUT"), simOut);
    env.insert(QStringLiteral("PIDFILE"), pidFile);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    shell.setProcessEnvironment(env);
    shell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shell.start(QStringLiteral("unshare"),
                {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"), script});
    if (!shell.waitForStarted(5000))
        QSKIP("unshare is not available");
    const auto stopAll = qScopeGuard([&] {
        if (const qint64 program = fileText(pidFile).trimmed().toLongLong(); program > 1)
            ::kill(static_cast<pid_t>(program), SIGKILL);
        shell.write("quit\n");
        shell.closeWriteChannel();
        if (!shell.waitForFinished(5000))
            shell.kill();
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile) || shell.state() == QProcess::NotRunning, 15000);
    if (shell.state() == QProcess::NotRunning && shell.exitCode() == 77)
        QSKIP("no network namespace here");
    QVERIFY2(QFile::exists(pidFile), qPrintable(fileText(simOut)));
    shell.write("counter wan 1000 2000\nrate wan 1048576 0\n");

    const auto savedMegabytes = [&] {
        return Settings::SettingsFile(ini).load().values.quota.mbUsed.toDouble();
    };
    QTRY_VERIFY_WITH_TIMEOUT(savedMegabytes() >= 5.0, 30000);
    const qint64 pid = fileText(pidFile).trimmed().toLongLong();
    QVERIFY(pid > 1);
    QVERIFY(::kill(static_cast<pid_t>(pid), SIGKILL) == 0);
    // What passed on the line up to the kill, from the simulator's own counter.
    shell.write("get 1.3.6.1.2.1.2.2.1.10.5\n");
    const QRegularExpression counter(QStringLiteral("COUNTER (\\d+)"));
    QTRY_VERIFY_WITH_TIMEOUT(counter.match(fileText(simOut)).hasMatch(), 5000);
    const double passed = (counter.match(fileText(simOut)).captured(1).toDouble() - 1000) / 1048576;
    const double saved = savedMegabytes();
    // At 1 MB/s: one save interval (2 s), one reading interval (1 s) and a second for the kill itself.
    QVERIFY2(passed - saved <= 4.0,
             qPrintable(QStringLiteral("passed %1 MB, saved %2 MB").arg(passed).arg(saved)));
    QVERIFY(saved <= passed);
}

void TestQuotaLedger::countingLogShowsTheReadings() {
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // A line fast enough (100 Gbit/s) to carry the gigabytes below within one reading.
    QVERIFY(control(sim, {"rate wan 0 0", "counter wan 1000 2000",
                          "set 1.3.6.1.4.1.171.11.30.2.3.0 STRING \"100000000\""}));
    QVERIFY(writeSettings(settingsPath(), "[Quota]\r\nGBQuota=4\r\nMBUsed=0\r\n"));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    QVERIFY(control(sim, {"traffic wan 5000 0"}));
    QCoro::waitFor(window.quotaPage()->LedgerReading());
    window.quotaPage()->LedgerLog_But->click();
    auto *dialog = window.findChild<QDialog *>(QStringLiteral("LedgerLog_Dialog"));
    QVERIFY(dialog && dialog->isVisible());
    const QString text = dialog->findChild<QPlainTextEdit *>()->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("(growth, +5000 bytes)")), qPrintable(text));
    dialog->close();
}

QTEST_MAIN(TestQuotaLedger)
#include "tst_quotaledger.moc"
