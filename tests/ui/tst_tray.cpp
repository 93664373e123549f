/*
 * Runs the main window and its tray against a simulated router and checks what the user would see:
 * lamp states and pictures, tooltips, the icon menu, window visibility, dialogs and opened links.
 * A test that builds a window first writes velmora.ini to a temporary directory, points an SNMP
 * client at the simulator and waits for FormCreate() or startUp() to finish before it asserts.
 * ScriptedDialogs stands in for real message boxes: tests can preset its answers and read the
 * texts it has shown. The window receives pointers to the client and the dialogs, so those locals
 * are declared before it and destroyed after it.
 */
#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "app/updatecheck.h"
#include "linkfixture.h"
#include "support/httpserverpeer.h"
#include "ui/aboutbox.h"
#include "ui/quotapage.h"
#include "ui/tray.h"

using namespace LinkFixture;
using TestSupport::RouterSimPeer;

/// Takes the links the about box asks the desktop to open, so nothing leaves the test.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices finds this by the name "open" through the meta-object system, so it has to
    // stay a slot that takes one QUrl.
    void open(const QUrl &url) { opened << url; }
};

class TestTray : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void lampsFollowTheLinkAndTheQuota();
    void menuOpenAndExit();
    void withoutATrayTheWindowMinimises();
    void aTrayThatAppearsLateGetsTheIcon();
    void updateCheckMessages_data();
    void updateCheckMessages();
    void aboutBox();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("velmora.ini")); }
};

void TestTray::initTestCase() {
    // Text formatted through the default locale must not vary with the machine: the tooltips below
    // are compared literally, decimal point included, as in "614.4000 Mb".
    QLocale::setDefault(QLocale::c());
}

// Qt Test calls this before each test function and again before each data row. Replacing the
// pointer deletes the previous directory with its velmora.ini, so no settings carry over from one
// run to the next.
void TestTray::init() {
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestTray::lampsFollowTheLinkAndTheQuota() {
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // A line fast enough (100 Gbit/s) to carry the gigabytes below within one reading.
    QVERIFY(control(sim, {"rate wan 0 0", "counter wan 1000 2000",
                          "set 1.3.6.1.4.1.171.11.30.2.3.0 STRING \"100000000\""}));
    // Quota 4 Gb, shown in real time so the tray's ticks refresh it while another page is on view.
    QVERIFY(writeSettings(settingsPath(), "[Quota]\r\nGBQuota=4\r\nMBUsed=0\r\n", "Quota monitor=1\r\n"));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(300)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    Ui::Tray &tray = window.tray();
    // The state is six dashes before the tray is entered and five once it is entered but has no
    // reading yet, so the two checks on either side of EnterTray() differ for a reason.
    QCOMPARE(tray.TrayLampState(), QStringLiteral("------"));
    QVERIFY(!tray.active());

    // Called on the tray itself because window.enterTray() does not hide the window without a
    // notification area, as withoutATrayTheWindowMinimises() shows.
    tray.EnterTray();
    QVERIFY(tray.active());
    QCOMPARE(tray.TrayLampState(), QStringLiteral("-----"));
    QCOMPARE(tray.Tray_Timer.interval(), 500);
    QVERIFY(tray.Tray_Timer.isActive());
    // No pair yet: the program's own icon keeps it reachable.
    QCOMPARE(tray.picture(), QStringLiteral(":/velmora.svg"));

    // Runs the timer's handler directly and waits for its coroutine to end, so a step need not
    // wait out the 5000 ms interval and the reading is complete before it is checked.
    auto tick = [&] { QCoro::waitFor(tray.Tray_TimerTimer()); };
    tick();
    QCOMPARE(tray.Tray_Timer.interval(), 5000);
    QCOMPARE(tray.TrayLampState(), QStringLiteral("G-G-G"));
    QCOMPARE(tray.pictures(),
             (QStringList{QStringLiteral(":/lamps/G-G-G.svg"), QStringLiteral(":/lamps/G-N-G.svg")}));
    QCOMPARE(tray.picture(), QStringLiteral(":/lamps/G-G-G.svg"));
    QCOMPARE(tray.toolTip(), QStringLiteral("Velmora Utility\nQuota left 4.0000 Gb (100%)"));

    // Steps build on each other. The quota is 4 * 1073741824 = 4294967296 bytes: 3006477108 is
    // just over 70 % of it, and 644245094 more makes 3650722202, just over 85 %. The link steps
    // leave that total alone, so the last one returns to G-G-R. Likewise the link is still in
    // testing when SNMP answers again, which gives Y-Y-Y.
    const struct {
        QByteArray command;
        const char *state;
        const char *first;
        const char *second;
    } steps[] = {
        {"traffic wan 3006477108 0", "G-G-Y", "G-G-Y", "G-N-Y"}, // 70 %
        {"traffic wan 644245094 0", "G-G-R", "G-G-R", "G-N-R"},  // 85 %
        {"link wan down", "R-R-R", "G-G-G", "R-R-R"},
        {"link wan testing", "Y-Y-Y", "G-G-G", "Y-Y-Y"},
        {"silent snmp on", "N-N-N", "R-R-R", "N-N-N"},
        {"silent snmp off", "Y-Y-Y", "G-G-G", "Y-Y-Y"},
        {"link wan up", "G-G-R", "G-G-R", "G-N-R"},
    };
    for (const auto &step : steps) {
        QVERIFY(control(sim, {step.command}));
        tick();
        QVERIFY2(tray.TrayLampState() == QLatin1String(step.state), step.command.constData());
        QCOMPARE(
            tray.pictures(),
            (QStringList{QStringLiteral(":/lamps/") + QLatin1String(step.first) + QStringLiteral(".svg"),
                         QStringLiteral(":/lamps/") + QLatin1String(step.second) + QStringLiteral(".svg")}));
    }
    QCOMPARE(window.quotaPage()->barPosition(), 85);
    // 4294967296 - 3650722202 leaves 644245094 bytes, and divided by 1048576 that is 614.4000 Mb,
    // or 15 % of the quota. The unit has changed from Gb to Mb since the first tooltip.
    QCOMPARE(tray.toolTip(), QStringLiteral("Velmora Utility\nQuota left 614.4000 Mb (15%)"));

    // Back to the window: the timer stops; the next entry starts without a pair.
    window.leaveTray();
    QVERIFY(!tray.active());
    QVERIFY(!tray.Tray_Timer.isActive());
    tray.EnterTray();
    QCOMPARE(tray.TrayLampState(), QStringLiteral("-----"));
    QCOMPARE(tray.Tray_Timer.interval(), 500);
}

void TestTray::menuOpenAndExit() {
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(writeSettings(settingsPath()));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(300)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    Ui::Tray &tray = window.tray();
    // The menu exists before the tray is entered and without any icon, which is what lets this
    // test work offscreen.
    QMenu *menu = tray.menu();
    const auto actions = menu->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QStringLiteral("Open Velmora Utility"));
    QVERIFY(actions[0]->font().bold());
    QCOMPARE(menu->defaultAction(), actions[0]);
    QCOMPARE(actions[1]->text(), QStringLiteral("Exit"));

    tray.EnterTray();
    // "Exit" runs the close flow; declined, the program stays in the tray.
    dialogs.answers = {false};
    actions[1]->trigger();
    QTRY_COMPARE(dialogs.shown, QStringList{QStringLiteral("question:Close Velmora Utility?")});
    QVERIFY(tray.active());
    QVERIFY(!window.isVisible());
    QVERIFY(QFile::exists(settingsPath()));

    actions[0]->trigger();
    QVERIFY(!tray.active());
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
}

void TestTray::withoutATrayTheWindowMinimises() {
    // Offscreen has no notification area: the program minimises instead of vanishing.
    QVERIFY(!Ui::Tray::available());
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(writeSettings(settingsPath(), {}, "Minimise on startup=Enabled\r\n"));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(300)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.startUp());
    // The wish to start in the tray is kept apart from the outcome: it stays true although no tray
    // could be entered and the window was minimised instead.
    QVERIFY(window.startsInTray());
    QVERIFY(!window.tray().active());
    QVERIFY(window.isVisible());
    QVERIFY(window.isMinimized());

    window.showNormal();
    window.enterTray();
    QVERIFY(window.isVisible());
    QVERIFY(!window.tray().active());
}

void TestTray::aTrayThatAppearsLateGetsTheIcon() {
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(writeSettings(settingsPath()));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(300)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.startUp());
    QVERIFY(window.isVisible());
    Ui::Tray &tray = window.tray();
    // A panel the test starts and stops.
    bool panel = false;
    // The tray asks this function instead of the system from here on. It holds a reference to
    // panel, so flipping the flag is all it takes to simulate a panel starting or stopping.
    tray.setTrayCheck([&panel] { return panel; });

    // No panel: minimising leaves a minimised window and makes no icon.
    window.showMinimized();
    QCoreApplication::processEvents();
    QVERIFY(window.isVisible());
    QVERIFY(window.isMinimized());
    QVERIFY(!tray.active());
    QVERIFY(!tray.icon());
    window.showNormal();
    window.enterTray();
    QVERIFY(window.isVisible());
    QVERIFY(!tray.active());

    // The panel starts after the program: the icon is made without anything else happening.
    panel = true;
    QTRY_VERIFY(tray.icon());
    QVERIFY(!tray.iconShown()); // not in the tray yet
    // enterTray() without a panel may have left the window minimised; restoring it makes
    // showMinimized() a real change of state, which is what sends the program to the tray.
    window.showNormal();
    window.showMinimized();
    QTRY_VERIFY(!window.isVisible());
    QVERIFY(tray.active());
    QVERIFY(tray.iconShown());
    QVERIFY(tray.icon()->isVisible());

    // The panel goes away: the icon with it, and the window is back.
    panel = false;
    QTRY_VERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QVERIFY(!tray.active());
    QVERIFY(!tray.icon());
    QVERIFY(!tray.iconShown());

    // Back again: "Open Velmora Utility" from the new icon's menu brings the window back.
    panel = true;
    QTRY_VERIFY(tray.icon());
    window.enterTray();
    QVERIFY(!window.isVisible());
    QVERIFY(tray.iconShown());
    QCOMPARE(tray.icon()->contextMenu(), tray.menu());
    tray.menu()->actions().constFirst()->trigger();
    QVERIFY(window.isVisible());
    QVERIFY(!tray.active());
    // panel is declared after window and therefore destroyed before it; without this the tray
    // would still hold a function that refers to a dead variable.
    tray.setTrayCheck(&Ui::Tray::available);
}

void TestTray::updateCheckMessages_data() {
    const QString own = App::FileVersionText();
    QTest::addColumn<bool>("serve");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown");
    QTest::newRow("newer")
        << true << QByteArray("99.0.0.0\r\n1 May 2030\r\n")
        << QStringLiteral("info:You are using version ") + own +
               QStringLiteral(".\n\nA new version (99.0.0.0) is available!\n"
                              "It was released on 1 May 2030.\n\nVisit http://127.0.0.1:1/site soon!");
    QTest::newRow("older") << true << QByteArray("0.0.0.1\n1 May 2001\n")
                           << QStringLiteral("info:You are already using a later version (") + own +
                                  QStringLiteral(
                                      ")\nthan the version (0.0.0.1) which is publicly\navailable!");
    // The blank line before the date is skipped, and the note "soon" does not appear in the
    // message, whereas the longer note in the next row does.
    QTest::newRow("same, short note") << true << own.toLatin1() + "\n\n2 June 2024\r\nsoon"
                                      << QStringLiteral("info:You are already using the latest version (") +
                                             own + QStringLiteral(")\nwhich was released on 2 June 2024.");
    QTest::newRow("same, note") << true << own.toLatin1() + "\r\n2 June 2024\r\nin the autumn\r\n"
                                << QStringLiteral("info:You are already using the latest version (") + own +
                                       QStringLiteral(")\nwhich was released on 2 June 2024.\n\n"
                                                      "A new version is expected in the autumn");
    QTest::newRow("no file") << false << QByteArray() << QStringLiteral("error:");
}

void TestTray::updateCheckMessages() {
    QFETCH(bool, serve);
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    TestSupport::HttpServerPeer web;
    if (serve)
        QVERIFY(web.addFile(App::VersionFilePath, file));
    QVERIFY2(web.start(), qPrintable(web.error()));
    QVERIFY(writeSettings(settingsPath(),
                          "[Advanced]\r\nUpdateHost=127.0.0.1:" + QByteArray::number(web.port()) +
                              "\r\nProbeHost=127.0.0.1:9\r\nWebSiteAddress=http://127.0.0.1:1/site\r\n"));
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(300)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    const QString status = window.statusText();
    child<QAction>(window, "CheckForUpdate1")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown.size(), 1, 10000);
    if (serve)
        QCOMPARE(dialogs.shown.constFirst(), shown);
    else
        QVERIFY2(dialogs.shown.constFirst().startsWith(shown) &&
                     dialogs.shown.constFirst().size() > shown.size(),
                 qPrintable(dialogs.shown.constFirst()));
    // Exactly one request, also when the file is missing: a failed check is not repeated.
    QCOMPARE(web.gets(App::VersionFilePath), 1);
    QCOMPARE(window.statusText(), status); // no busy text
}

void TestTray::aboutBox() {
    QVERIFY(writeSettings(
        settingsPath(), "[Advanced]\r\nUpdateHost=127.0.0.1:9\r\nProbeHost=127.0.0.1:9\r\n"
                        "WebSiteAddress=http://127.0.0.1:1/site\r\nContactMailAddress=me@example.invalid\r\n"
                        "RouterMakerSiteAddress=http://127.0.0.1:1/maker\r\n"));
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(300)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    UrlRecorder recorder;
    // URL handlers apply to the whole process, so they are removed at the end, before the local
    // recorder is destroyed.
    for (const char *scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &recorder, "open");

    // The second round shows that the box can be opened again after it was closed and that its
    // links still open once per click.
    for (int round = 0; round < 2; ++round) {
        child<QAction>(window, "About1")->trigger();
        Ui::AboutBox *box = nullptr;
        QTRY_VERIFY((box = window.findChild<Ui::AboutBox *>()));
        QCOMPARE(box->windowTitle(), QStringLiteral("About Velmora Utility"));
        QCOMPARE(box->ProductName->text(), QStringLiteral("Velmora Utility"));
        QTRY_COMPARE(box->Version_Label->text(), QStringLiteral("Version: ") + App::FileVersionText());
        QCOMPARE(box->WebSite_Label->text(), QStringLiteral("http://127.0.0.1:1/site"));
        QCOMPARE(box->Email_Label->text(), QStringLiteral("me@example.invalid"));
        QCOMPARE(box->ProgramIcon->toolTip(), QStringLiteral("http://127.0.0.1:1/maker"));
        QVERIFY(box->OKButton->isDefault());
        QCOMPARE(box->OKButton->property("helpContext").toInt(), 30);
        QTest::mouseClick(box->WebSite_Label, Qt::LeftButton);
        QTest::mouseClick(box->Email_Label, Qt::LeftButton);
        QTest::mouseClick(box->ProgramIcon, Qt::LeftButton);
        box->OKButton->click();
        // The closed box must be gone from the window's children before the next round, or
        // findChild() could return the old one.
        QTRY_VERIFY(!window.findChild<Ui::AboutBox *>());
    }
    const QList<QUrl> once{QUrl(QStringLiteral("http://127.0.0.1:1/site")),
                           QUrl(QStringLiteral("mailto:me@example.invalid")),
                           QUrl(QStringLiteral("http://127.0.0.1:1/maker"))};
    QCOMPARE(recorder.opened, once + once);
    for (const char *scheme : {"http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
