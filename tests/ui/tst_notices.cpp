#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "linkfixture.h"
#include "support/sessionbuspeer.h"
#include "ui/adslpage.h"
#include "ui/helpwindow.h"
#include "ui/notices.h"
#include "ui/systempage.h"
#include "ui/tray.h"

using namespace LinkFixture;
using TestSupport::NotificationServer;
using TestSupport::RouterSimPeer;
using TestSupport::SessionBusPeer;

/// The window's notices end to end: the router simulator drops the link, the window's polls see it,
/// and the notice arrives at a notification server on the test's own session bus.
class TestNotices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void linkDropReachesTheDesktopAndOpensItsPage();
    void withoutAServiceNothingIsSentToTheBus();
    void weakLineFromTheAdslPage();
    void withoutAServiceTheTrayBalloonOpensThePage();
    void quotaMarkOnceAcrossARestart();
    void menuAndThresholdsAreStoredAtOnce();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("velmora.ini")); }
};

void TestNotices::initTestCase() {
    QLocale::setDefault(QLocale::c());
}

void TestNotices::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // The icon file goes to the cache directory: the test's own.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("cache"))));
}

void TestNotices::linkDropReachesTheDesktopAndOpensItsPage() {
    if (!SessionBusPeer::available())
        QSKIP("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
    SessionBusPeer bus;
    QVERIFY2(bus.start(), qPrintable(bus.error()));
    NotificationServer server(bus.connect(QStringLiteral("server")));
    QVERIFY(server.start());

    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(writeSettings(settingsPath(), "[Notifications]\r\nDebounce readings=2\r\n"));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    window.notices().setBus(bus.connect(QStringLiteral("program")));
    QCoro::waitFor(window.FormCreate());
    auto *adsl = window.adslPage();
    QVERIFY(adsl);
    auto *pages = child<QTabWidget>(window, "PageControl");
    QCOMPARE(pages->currentWidget(), static_cast<QWidget *>(window.systemPage()));

    // One poll without an answer is no reason to alarm.
    QCoro::waitFor(adsl->Connect_TimerTimer());
    QVERIFY(control(sim, {"silent snmp on"}));
    QCoro::waitFor(adsl->Connect_TimerTimer());
    QVERIFY(control(sim, {"silent snmp off"}));
    QCoro::waitFor(adsl->Connect_TimerTimer());
    QCOMPARE(window.notices().given().size(), 0);

    // Two polls that see the link down: one notice, on the desktop's service.
    QVERIFY(control(sim, {"link ppp down"}));
    QCoro::waitFor(adsl->Connect_TimerTimer());
    QCoro::waitFor(adsl->Connect_TimerTimer());
    QCoro::waitFor(adsl->Connect_TimerTimer());
    QTRY_COMPARE_WITH_TIMEOUT(server.calls.size(), 1, 10000);
    const auto call = server.calls.constFirst();
    QCOMPARE(call.appName, QStringLiteral("Velmora Utility"));
    QCOMPARE(call.appIcon, QStringLiteral("velmora"));
    QCOMPARE(call.summary, QStringLiteral("Connection dropped"));
    QVERIFY2(call.body.startsWith(QStringLiteral("The PPP link went down at ")), qPrintable(call.body));
    const QString iconPath = QUrl(call.hints.value(QStringLiteral("image-path")).toString()).toLocalFile();
    QVERIFY2(QFileInfo(iconPath).size() > 0, qPrintable(iconPath));
    QCOMPARE(window.notices().given().constFirst().route, Notify::Route::Desktop);

    // Its default action brings up the ADSL page, which reads the router as it comes up.
    QSignalSpy refreshed(adsl, &Ui::AdslPage::readingTaken);
    server.invokeAction(call.id, QStringLiteral("default"));
    QTRY_COMPARE_WITH_TIMEOUT(pages->currentWidget(), static_cast<QWidget *>(adsl), 10000);
    // The reading may already have come while the page came up: count it, do not wait for another.
    QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty(), 10000);

    // Back up: the notice says for how long it was down, and takes the place of the drop's.
    QVERIFY(control(sim, {"link ppp up"}));
    QCoro::waitFor(adsl->Connect_TimerTimer());
    QCoro::waitFor(adsl->Connect_TimerTimer());
    QTRY_COMPARE_WITH_TIMEOUT(server.calls.size(), 2, 10000);
    QCOMPARE(server.calls.at(1).summary, QStringLiteral("Connection restored"));
    QVERIFY2(server.calls.at(1).body.contains(QStringLiteral(" down.")), qPrintable(server.calls.at(1).body));
    QCOMPARE(server.calls.at(1).replacesId, call.id);
}

void TestNotices::withoutAServiceNothingIsSentToTheBus() {
    if (!SessionBusPeer::available())
        QSKIP("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
    SessionBusPeer bus;
    QVERIFY2(bus.start(), qPrintable(bus.error()));
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(writeSettings(settingsPath()));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    window.notices().setBus(bus.connect(QStringLiteral("program")));
    QCoro::waitFor(window.FormCreate());
    QVERIFY(control(sim, {"link ppp down"}));
    QCoro::waitFor(window.adslPage()->Connect_TimerTimer());
    QCoro::waitFor(window.adslPage()->Connect_TimerTimer());
    // No service and, offscreen, no tray: the notice is noted and shown nowhere but the window.
    QCOMPARE(window.notices().given().size(), 1);
    QCOMPARE(window.notices().given().constFirst().notice.title, QStringLiteral("Connection dropped"));
    QCOMPARE(window.notices().given().constFirst().route, Notify::Route::None);
}

void TestNotices::withoutAServiceTheTrayBalloonOpensThePage() {
    if (!SessionBusPeer::available())
        QSKIP("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
    SessionBusPeer bus; // no notification service on it
    QVERIFY2(bus.start(), qPrintable(bus.error()));
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(writeSettings(settingsPath()));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    window.notices().setBus(bus.connect(QStringLiteral("program")));
    QCoro::waitFor(window.startUp());
    // A panel stands in for the desktop's tray; the program goes there.
    Ui::Tray &tray = window.tray();
    tray.setTrayCheck([] { return true; });
    QVERIFY(tray.lookForTray());
    window.enterTray();
    QVERIFY(tray.iconShown());
    QVERIFY(!window.isVisible());

    QVERIFY(control(sim, {"silent snmp on"}));
    QCoro::waitFor(window.adslPage()->Connect_TimerTimer());
    QCoro::waitFor(window.adslPage()->Connect_TimerTimer());
    QVERIFY(control(sim, {"silent snmp off"}));
    QCOMPARE(window.notices().given().size(), 1);
    QCOMPARE(window.notices().given().constFirst().notice.title, QStringLiteral("Router not answering"));
    QCOMPARE(window.notices().given().constFirst().route, Notify::Route::Balloon);

    // A click on the balloon brings the window back on the System page, where the router is read.
    child<QTabWidget>(window, "PageControl")->setCurrentWidget(window.adslPage());
    QTRY_VERIFY(window.statusText() != QStringLiteral(" Busy ... please wait"));
    Q_EMIT tray.icon()->messageClicked();
    QVERIFY(window.isVisible());
    QVERIFY(!tray.active());
    QCOMPARE(child<QTabWidget>(window, "PageControl")->currentWidget(),
             static_cast<QWidget *>(window.systemPage()));
    QTRY_VERIFY(window.statusText() != QStringLiteral(" Busy ... please wait"));
    tray.setTrayCheck(&Ui::Tray::available);
}

void TestNotices::weakLineFromTheAdslPage() {
    if (!SessionBusPeer::available())
        QSKIP("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
    SessionBusPeer bus;
    QVERIFY2(bus.start(), qPrintable(bus.error()));
    NotificationServer server(bus.connect(QStringLiteral("server")));
    QVERIFY(server.start());
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(writeSettings(settingsPath(), "[Notifications]\r\nSNR threshold=6\r\nSNR hysteresis=1\r\n"));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    window.notices().setBus(bus.connect(QStringLiteral("program")));
    QCoro::waitFor(window.FormCreate());
    auto *adsl = window.adslPage();
    QSignalSpy refreshed(adsl, &Ui::AdslPage::readingTaken);
    child<QTabWidget>(window, "PageControl")->setCurrentWidget(adsl);
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(window, "DnSnr_Label")->text(), QStringLiteral("11 dB"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty(), 10000);

    // The margin falls to 4 dB: the first refresh that sees it is not enough, the second is.
    QVERIFY(control(sim, {"set 1.3.6.1.4.1.171.11.30.2.28.0 INTEGER 4"}));
    QCoro::waitFor(adsl->update(Refresh::Caller::UpdateButton));
    QCOMPARE(window.notices().given().size(), 0);
    QCoro::waitFor(adsl->update(Refresh::Caller::UpdateButton));
    QTRY_COMPARE_WITH_TIMEOUT(server.calls.size(), 1, 10000);
    QCOMPARE(server.calls.constFirst().summary, QStringLiteral("Weak line"));
    QVERIFY2(server.calls.constFirst().body.contains(QStringLiteral("fell to 4.0 dB")),
             qPrintable(server.calls.constFirst().body));

    // 6 dB is the threshold but within the hysteresis: still weak.
    QVERIFY(control(sim, {"set 1.3.6.1.4.1.171.11.30.2.28.0 INTEGER 6"}));
    QCoro::waitFor(adsl->update(Refresh::Caller::UpdateButton));
    QCoro::waitFor(adsl->update(Refresh::Caller::UpdateButton));
    QCOMPARE(window.notices().given().size(), 1);
    QVERIFY(control(sim, {"set 1.3.6.1.4.1.171.11.30.2.28.0 INTEGER 9"}));
    QCoro::waitFor(adsl->update(Refresh::Caller::UpdateButton));
    QCoro::waitFor(adsl->update(Refresh::Caller::UpdateButton));
    QTRY_COMPARE_WITH_TIMEOUT(server.calls.size(), 2, 10000);
    QCOMPARE(server.calls.at(1).summary, QStringLiteral("Line margin recovered"));
}

void TestNotices::quotaMarkOnceAcrossARestart() {
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(control(sim, {"counter wan 1000 2000", "rate wan 0 0"}));
    // 3400 MB of 4 GB: 83 %. The ledger's timer stays out of the way; the test takes the readings.
    QVERIFY(writeSettings(settingsPath(), "[Quota]\r\nGBQuota=4\r\nMBUsed=3400\r\n"
                                          "[Quota ledger]\r\nReading interval=3600\r\n"));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    // Whatever the notices' route, they never reach the desktop of the machine running the test.
    SessionBusPeer bus;
    const bool privateBus = SessionBusPeer::available() && bus.start();
    const auto ledgerReadings = [](Ui::MainWindow &window, int count) {
        for (int i = 0; i < count; ++i)
            QCoro::waitFor(window.quotaPage()->LedgerReading());
    };
    {
        Ui::MainWindow window({&client, &dialogs, settingsPath()});
        if (privateBus)
            window.notices().setBus(bus.connect(QStringLiteral("program")));
        QCoro::waitFor(window.FormCreate()); // its own first ledger reading included
        ledgerReadings(window, 2);
        QCOMPARE(window.notices().given().size(), 1);
        QCOMPARE(window.notices().given().constFirst().notice.title, QStringLiteral("Quota 80 % used"));
        QCOMPARE(window.notices().given().constFirst().notice.page, QStringLiteral("Quota_Tab"));
        // Written at once, not only by the save at close.
        QCOMPARE(Settings::SettingsFile(settingsPath()).load().values.notifications.quotaAnnounced, 80);
    } // gone without the close flow, as after a crash

    Ui::MainWindow again({&client, &dialogs, settingsPath()});
    if (privateBus)
        again.notices().setBus(bus.connect(QStringLiteral("program")));
    QCoro::waitFor(again.FormCreate());
    ledgerReadings(again, 3);
    QCOMPARE(again.notices().given().size(), 0);
}

void TestNotices::menuAndThresholdsAreStoredAtOnce() {
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(writeSettings(settingsPath(), "[Notifications]\r\nWeak line=0\r\n"));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    auto *menu = child<QMenu>(window, "Notifications1");
    QVERIFY(menu);
    QCOMPARE(menu->title(), QStringLiteral("Notifications"));
    auto *weakLine = child<QAction>(*menu, "NotifyWeakLine");
    auto *linkDrops = child<QAction>(*menu, "NotifyLinkDrops");
    QVERIFY(weakLine && linkDrops);
    QVERIFY(!weakLine->isChecked());
    QVERIFY(linkDrops->isChecked());

    // F1 on the open submenu shows its own topic.
    menu->popup(QPoint(0, 0));
    QTest::keyClick(menu, Qt::Key_F1);
    QVERIFY(!menu->isVisible());
    QCOMPARE(window.helpWindow()->currentTitle(), QStringLiteral("Options: Notifications"));

    linkDrops->trigger();
    QVERIFY(!linkDrops->isChecked());
    QVERIFY2(fileText(settingsPath()).contains(QStringLiteral("Link drops=0")),
             qPrintable(fileText(settingsPath())));

    child<QAction>(*menu, "NotifyThresholds")->trigger();
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<QDialog *>(QStringLiteral("NotificationThresholds"))));
    child<QDoubleSpinBox>(*dialog, "SnrThreshold_Edit")->setValue(4.5);
    child<QDoubleSpinBox>(*dialog, "SnrHysteresis_Edit")->setValue(1.5);
    child<QSpinBox>(*dialog, "Debounce_Edit")->setValue(3);
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    const auto stored = Settings::SettingsFile(settingsPath()).load().values.notifications;
    QCOMPARE(stored.snrThresholdDb, 4.5);
    QCOMPARE(stored.snrHysteresisDb, 1.5);
    QCOMPARE(stored.debounceReadings, 3);
    QCOMPARE(stored.linkDrops, false);
    QCOMPARE(stored.weakLine, false);
    QCOMPARE(window.notices().settings().snrThresholdDb, 4.5);
}

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
