/*
 * Drives the telnet side of the main window against a simulated router on loopback, then checks
 * the panes, boxes, dialogs, settings file and the router's own state. A test starts a
 * QuittingSim, has a settings file written for it, builds an Snmp::UdpClient and a window, waits
 * for FormCreate, and runs a click handler with QCoro::waitFor. The order matters: the ports are
 * known only once the simulator runs, the settings must be on disk before the window is built, and
 * a fault must be set before the session it should disturb. The temporary directory and the dialog
 * record are shared by the slots and renewed before each test row.
 */
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "linkfixture.h"
#include "support/freeport.h"
#include "ui/adslpage.h"
#include "ui/miscpage.h"
#include "ui/splashform.h"
#include "ui/telnetview.h"

using namespace LinkFixture;
using namespace std::chrono_literals;
// The simulator, asked to quit when the test is done rather than left to the peer's stop time-out.
class QuittingSim final : public TestSupport::RouterSimPeer {
public:
    // Runs before the base destructor, while the peer can still take a command. The tests declare
    // the simulator ahead of the client and the window, so reverse destruction removes the window
    // first, then the client, and the router last.
    ~QuittingSim() { control("quit"); }
};

namespace {

// Splitting an empty string gives a list holding one empty string, so the check makes an empty
// pane count as no lines at all. Callers that use first() or last() rely on the pane holding text.
QStringList lines(const QPlainTextEdit *pane) {
    return pane->toPlainText().isEmpty() ? QStringList() : pane->toPlainText().split(QLatin1Char('\n'));
}

// A loopback address of its own for the router to move to.
QString otherLoopbackAddress() {
    auto *random = QRandomGenerator::global();
    return QStringLiteral("127.%1.%2.%3")
        .arg(random->bounded(10, 250))
        .arg(random->bounded(1, 250))
        .arg(random->bounded(2, 250));
}

} // namespace

// Qt Test runs these private slots in the order of their declaration and calls init() before each
// data row. A slot ending in _data supplies the rows for the slot that has the rest of its name.
class TestTelnetPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void startupProbeReadsTheModeThroughTheCountdown_data();
    void startupProbeReadsTheModeThroughTheCountdown();
    void startupProbeOnARefusedPortTurnsItselfOff();
    void startupProbeWithASilentRouterTimesOut();
    void setModeIsSaved_data();
    void setModeIsSaved();
    void modeSessionThatGoesWrong_data();
    void modeSessionThatGoesWrong();
    void refusedPortTakesTheErrorPath_data();
    void refusedPortTakesTheErrorPath();
    void busyGuardAnswersTheOtherPagesButton_data();
    void busyGuardAnswersTheOtherPagesButton();
    void passwordChange_data();
    void passwordChange();
    void passwordChangeThatIsNotConfirmedChangesNothing_data();
    void passwordChangeThatIsNotConfirmedChangesNothing();
    void miscPageShowsTheAddressesAndTheDirectory();
    void directoryFromTheSettingsIsLeftAlone();
    void lanAddressChangeFollowsTheRouter();
    void lanAddressThatIsNotDottedIsNotSent_data();
    void lanAddressThatIsNotDottedIsNotSent();
    void lanAddressSetWithoutAnswer();
    void eventLogByButtonAndByTimer();

private:
    // Gives false when the simulator or the settings file cannot be opened, so callers wrap it in
    // QVERIFY. An empty options means the startup probe is off, extra is added at the end of the
    // file, and a telnetPort of 0 stands for the simulator's own port.
    bool startSim(TestSupport::RouterSimPeer &sim, const QByteArray &options = {},
                  const QByteArray &extra = {}, quint16 telnetPort = 0);
    // The window gets plain pointers to the client and to m_dialogs, so both must outlive it. The
    // tick is the length of one countdown step: tests that wait for a time-out pass 10 ms, those
    // that need a real answer pass 1000 ms.
    std::unique_ptr<Ui::MainWindow> makeWindow(Snmp::Client &client, std::chrono::milliseconds tick);
    // Returns once the status text is no longer the busy text, so the boxes of the page can be
    // read or filled afterwards without a running refresh writing over them.
    void showMisc(Ui::MainWindow &window);

    // Held by pointer so that init() can replace it. Destroying the old QTemporaryDir deletes its
    // folder with the settings and logs of the previous row.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Stands in for real message boxes: shown collects what would have been displayed, answers
    // holds replies set in advance. A test that expects no dialog compares shown with an empty
    // list.
    ScriptedDialogs m_dialogs;
    // Usable only after init(), as the path lies inside the current temporary directory. The
    // window and the checks both read this same file.
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("velmora.ini")); }
};

void TestTelnetPages::initTestCase() {
    // The default event-log directory is made under a test location, not the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestTelnetPages::init() {
    // The new directory exists before the old one is released, so two rows never share a path, and
    // no settings carry over from one row to the next.
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs = ScriptedDialogs();
}

// The simulator is started first because its telnet port is written into the file. Call this
// before makeWindow, which hands over the path of the file.
bool TestTelnetPages::startSim(TestSupport::RouterSimPeer &sim, const QByteArray &options,
                               const QByteArray &extra, quint16 telnetPort) {
    // The caller's QVERIFY reports just a false value, so the reason is put in the test log here.
    if (!sim.start()) {
        qWarning("%s", qPrintable(sim.error()));
        return false;
    }
    // The file is closed when this local goes out of scope, which flushes the writes. The settings
    // are thus complete on disk by the time true is returned.
    QFile file(settingsPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Everything on loopback, the telnet side on the simulator's own port.
    file.write("[System Info Settings]\r\nIP=127.0.0.1\r\nCommunity=qorvent\r\n[Options]\r\n");
    // The [Options] header has just been written, so these lines land in that section. A caller's
    // text must end with a line break, or the [Advanced] header would be glued to its last line.
    // Without options the probe is disabled, and FormCreate then starts no telnet session that
    // could mix with the one under test.
    file.write(options.isEmpty() ? QByteArray("Telnet on startup=Disabled\r\n") : options);
    // A port passed by the caller wins over the simulator's. This lets a test point telnet at a
    // closed port while SNMP still reaches a working router.
    file.write("[Advanced]\r\nUpdateHost=127.0.0.1:9\r\nProbeHost=127.0.0.1:9\r\nTelnetPort=" +
               QByteArray::number(telnetPort ? telnetPort : sim.telnetPort()) + "\r\n");
    // Written while [Advanced] is the open section, so a caller that wants another section must
    // begin extra with its own header, as the [EventLog] test does.
    file.write(extra);
    return true;
}

std::unique_ptr<Ui::MainWindow> TestTelnetPages::makeWindow(Snmp::Client &client,
                                                            std::chrono::milliseconds tick) {
    return std::make_unique<Ui::MainWindow>(Ui::MainWindowDeps{&client, &m_dialogs, settingsPath(), tick});
}

void TestTelnetPages::showMisc(Ui::MainWindow &window) {
    // Selecting the tab starts the page's refresh. The macro keeps the event loop turning while it
    // polls, which the refresh needs in order to finish.
    child<QTabWidget>(window, "PageControl")->setCurrentWidget(window.miscPage());
    QTRY_VERIFY(window.statusText() != App::BusyText);
}

// Each row gives the mode the router is put in, the object name of the radio button that must end
// up checked, and the log line that reports the mode. For G.DMT the simulator gets "mode dmt" and
// GDMTMode_RB must be checked.
void TestTelnetPages::startupProbeReadsTheModeThroughTheCountdown_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("line");
    QTest::newRow("G.DMT") << QByteArray("dmt") << QStringLiteral("GDMTMode_RB")
                           << QStringLiteral("Default mode set to G.DMT");
    QTest::newRow("ANSI") << QByteArray("ansi") << QStringLiteral("ANSIMode_RB")
                          << QStringLiteral("Default mode set to ANSI");
    QTest::newRow("Auto") << QByteArray("auto") << QStringLiteral("AutoMode_RB")
                          << QStringLiteral("Default mode set to Auto");
}

void TestTelnetPages::startupProbeReadsTheModeThroughTheCountdown() {
    QFETCH(QByteArray, mode);
    QFETCH(QString, button);
    QFETCH(QString, line);
    QuittingSim sim;
    QVERIFY(startSim(sim, "Telnet on startup=Enabled\r\n"));
    // Set before the window exists, because the probe runs inside FormCreate and reads whatever
    // mode the router has by then.
    QVERIFY(control(sim, {"mode " + mode}));
    Snmp::UdpClient client({sim.snmpPort(), 1000ms});
    // The program's own tick: the answer has all of its twelve seconds.
    auto window = makeWindow(client, 1000ms);
    auto *log = window->adslPage()->ADSLModeLog_Memo;
    // Kept apart from the full list to show that the first counts come before any traffic, and not
    // just that they come at all.
    QList<int> shownBeforeSending;
    QList<int> shown;
    bool splashOnTopAndBorderless = false;
    // Connected before FormCreate runs, or the first counts would be missed and the comparison
    // with 15, 14, 13 would fail.
    connect(window.get(), &Ui::MainWindow::countdownShown, this, [&](int seconds) {
        shown << seconds;
        if (log->toPlainText().isEmpty()) // nothing sent until the first line of the session
            shownBeforeSending << seconds;
        const auto *splash = window->telnetView().splashForm();
        // Overwritten at each count, so the value checked later is that of the last count shown.
        // The null test comes first because the splash form exists only for part of the window's
        // life.
        splashOnTopAndBorderless = splash && splash->isVisible() && splash->size() == QSize(227, 83) &&
                                   splash->windowFlags().testFlag(Qt::FramelessWindowHint) &&
                                   splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
    QCoro::waitFor(window->FormCreate());

    // Both lists must open with 15, 14, 13, which means three counts pass while the log is still
    // empty. From 15 that leaves the session 12 seconds. If fewer counts arrive, mid() returns a
    // shorter list and the comparison fails without reading past the end.
    QCOMPARE(shownBeforeSending.mid(0, 3), (QList<int>{15, 14, 13}));
    QCOMPARE(shown.mid(0, 3), (QList<int>{15, 14, 13}));
    QVERIFY(splashOnTopAndBorderless);
    // The splash form belongs to the countdown and must be gone once FormCreate has finished.
    QVERIFY(!window->telnetView().splashForm());
    QCOMPARE(m_dialogs.shown, QStringList());
    QVERIFY(child<QRadioButton>(*window, qPrintable(button))->isChecked());
    const QStringList got = lines(log);
    QCOMPARE(got.first(), QStringLiteral("Retrieving ADSL mode ..."));
    QVERIFY2(got.contains(QStringLiteral("Logon succeeded")), qPrintable(got.join(u'|')));
    QVERIFY2(got.contains(line), qPrintable(got.join(u'|')));
    QVERIFY(!got.contains(QStringLiteral("Telnet mode timeout ...")));
    // The configured community name also serves as the logon password, so it must not turn up
    // anywhere in the session log.
    QVERIFY(!got.join(u'|').contains(QStringLiteral("qorvent")));
    // A probe that succeeds leaves the startup switch on, in contrast to the refused port, which
    // turns it off.
    QVERIFY(window->options().telnetOnStartup());
    QVERIFY(!window->telnetView().commandSession().isBusy());
}

void TestTelnetPages::startupProbeOnARefusedPortTurnsItselfOff() {
    QuittingSim sim;
    // A port on which nothing listens, so the connection is refused at once and the probe does not
    // have to run into its time-out.
    const quint16 closed = TestSupport::freeTcpPort();
    QVERIFY(startSim(sim, "Telnet on startup=Enabled\r\n", {}, closed));
    Snmp::UdpClient client({sim.snmpPort(), 1000ms});
    auto window = makeWindow(client, 10ms);
    // Beeps are compared with a count taken beforehand, so the check does not depend on how many
    // came earlier.
    const int beepsBefore = window->beeps();
    QCoro::waitFor(window->FormCreate());

    // The dialog record puts the kind of box, here "info:", before its text. Comparing the whole
    // list also proves that this was the single dialog shown.
    QString expected = QStringLiteral("info:Telnet is not responding!\n\nPossible reasons include:\n\n"
                                      "1) Incorrect router IP address; \n"
                                      "2) Incorrect router SNMP community name;\n"
                                      "3) Firmware with Telnet disabled; or\n"
                                      "4) Existing Telnet connection to router.\n\n"
                                      "Disabling telnet on startup!");
    QCOMPARE(m_dialogs.shown, QStringList{expected});
    QVERIFY(window->beeps() > beepsBefore);
    QVERIFY(!window->telnetView().splashForm());
    QVERIFY(!window->options().telnetOnStartup());
    QVERIFY(child<QAction>(*window, "TelnetDisabled")->isChecked());
    QVERIFY(window->adslPage()->checkedMode() == Telnet::AdslMode::None);
    // The next start skips the probe: the switch reaches the settings file.
    window->show();
    // The reply has to be ready before close(), since a question asked during the close is
    // answered from this list. The window was shown first so that its becoming invisible really is
    // the effect of the close.
    m_dialogs.answers = {true};
    window->close();
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(fileText(settingsPath()).contains(QStringLiteral("Telnet on startup=Disabled")));
}

void TestTelnetPages::startupProbeWithASilentRouterTimesOut() {
    QuittingSim sim;
    QVERIFY(startSim(sim, "Telnet on startup=Enabled\r\n"));
    // The logon goes through and then nothing more arrives. The probe gets past the connection and
    // can end only through its countdown.
    QVERIFY(control(sim, {"telnet-fault silent-after-logon"}));
    Snmp::UdpClient client({sim.snmpPort(), 1000ms});
    // At 10 ms a step, counting from 15 down to 0 takes about 0.15 seconds and not 15.
    auto window = makeWindow(client, 10ms);
    QList<int> shown;
    connect(window.get(), &Ui::MainWindow::countdownShown, this, [&](int seconds) { shown << seconds; });
    QCoro::waitFor(window->FormCreate());
    // A last count of 0 shows that the countdown ran out, where an answered probe would have ended
    // it early. The time-out line must then appear exactly once.
    QCOMPARE(shown.last(), 0);
    const QStringList got = lines(window->adslPage()->ADSLModeLog_Memo);
    QCOMPARE(got.count(QStringLiteral("Telnet mode timeout ...")), 1);
    QCOMPARE(m_dialogs.shown, QStringList());
    QVERIFY(window->options().telnetOnStartup()); // a router that answers late keeps the probe
    QVERIFY(!window->telnetView().splashForm());
}

// The first row covers a click with no radio button checked, which must set the router to auto and
// leave the Auto button checked.
void TestTelnetPages::setModeIsSaved_data() {
    QTest::addColumn<QString>("checked"); // empty: none
    QTest::addColumn<QByteArray>("routerMode");
    QTest::addColumn<QString>("line");
    QTest::newRow("none checked sends auto")
        << QString() << QByteArray("auto") << QStringLiteral("Default mode set to Auto");
    QTest::newRow("G.DMT") << QStringLiteral("GDMTMode_RB") << QByteArray("dmt")
                           << QStringLiteral("Default mode set to G.DMT");
    QTest::newRow("ANSI") << QStringLiteral("ANSIMode_RB") << QByteArray("ansi")
                          << QStringLiteral("Default mode set to ANSI");
}

void TestTelnetPages::setModeIsSaved() {
    QFETCH(QString, checked);
    QFETCH(QByteArray, routerMode);
    QFETCH(QString, line);
    QuittingSim sim;
    QVERIFY(startSim(sim));
    // The router starts in a mode other than the one to be set: ANSI when the target is dmt, G.DMT
    // when it is ansi or auto. The final status query can then match only if the session really
    // changed the mode.
    QVERIFY(control(sim, {routerMode == "dmt" ? QByteArray("mode ansi") : QByteArray("mode dmt")}));
    Snmp::UdpClient client({sim.snmpPort(), 1000ms});
    auto window = makeWindow(client, 1000ms);
    QCoro::waitFor(window->FormCreate());
    auto *adsl = window->adslPage();
    if (!checked.isEmpty())
        child<QRadioButton>(*window, qPrintable(checked))->setChecked(true);
    QCoro::waitFor(window->telnetView().SetADSLMode_ButClick());

    const QStringList got = lines(adsl->ADSLModeLog_Memo);
    QCOMPARE(got.first(), QStringLiteral("Changing ADSL mode"));
    QVERIFY2(got.contains(QStringLiteral("Logon succeeded")), qPrintable(got.join(u'|')));
    QVERIFY2(got.contains(line), qPrintable(got.join(u'|')));
    QVERIFY(!got.contains(QStringLiteral("Telnet mode timeout ...")));
    // The page must show the mode that was sent. With nothing checked beforehand that is Auto; in
    // the other rows it is the button chosen above.
    QCOMPARE(adsl->checkedMode(), checked.isEmpty()                          ? Telnet::AdslMode::Auto
                                  : checked == QStringLiteral("GDMTMode_RB") ? Telnet::AdslMode::Gdmt
                                                                             : Telnet::AdslMode::Ansi);
    // Polled rather than checked once, because the button may be enabled again slightly after the
    // click handler's task has finished.
    QTRY_VERIFY(adsl->SetADSLMode_But->isEnabled());
    // The router took the mode: its own query answers with it.
    const QByteArray status = sim.control("status");
    // Accepts both "mode=dmt" and "mode dmt", so the test does not depend on how the simulator
    // separates name and value.
    QVERIFY2(status.contains("mode=" + routerMode) || status.contains("mode " + routerMode),
             status.constData());
}

// Each fault lists lines that must be in the log and lines that must not, so one kind of failure
// cannot pass for another. A refused logon, for instance, must beep and name the password, and
// must not be reported as a time-out.
void TestTelnetPages::modeSessionThatGoesWrong_data() {
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<bool>("beeps");
    QTest::newRow("wrong password") << QByteArray("refuse-logon")
                                    << QStringList{QStringLiteral("Incorrect password ... logon failed!")}
                                    << QStringList{QStringLiteral("Logon succeeded"),
                                                   QStringLiteral("Telnet mode timeout ...")}
                                    << true;
    QTest::newRow("router silent") << QByteArray("silent-after-logon")
                                   << QStringList{QStringLiteral("Telnet mode timeout ...")}
                                   << QStringList{QStringLiteral("Configuration saved")} << false;
    QTest::newRow("router closes early")
        << QByteArray("close-after-logon") << QStringList{QStringLiteral("Logon succeeded")}
        << QStringList{QStringLiteral("Telnet mode timeout ..."), QStringLiteral("Configuration saved")}
        << false;
}

void TestTelnetPages::modeSessionThatGoesWrong() {
    QFETCH(QByteArray, fault);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QFETCH(bool, beeps);
    QuittingSim sim;
    QVERIFY(startSim(sim));
    // The fault applies to the session started by the click below. The startup probe is disabled
    // here, so FormCreate does not use it up.
    QVERIFY(control(sim, {"telnet-fault " + fault}));
    Snmp::UdpClient client({sim.snmpPort(), 1000ms});
    auto window = makeWindow(client, 10ms);
    QCoro::waitFor(window->FormCreate());
    auto *adsl = window->adslPage();
    adsl->GDMTMode_RB->setChecked(true);
    const int beepsBefore = window->beeps();
    QCoro::waitFor(window->telnetView().SetADSLMode_ButClick());
    const QStringList got = lines(adsl->ADSLModeLog_Memo);
    for (const QString &line : present)
        QVERIFY2(got.contains(line), qPrintable(line + QStringLiteral(" in ") + got.join(u'|')));
    for (const QString &line : absent)
        QVERIFY2(!got.contains(line), qPrintable(line + QStringLiteral(" in ") + got.join(u'|')));
    // Compares in both directions: the wrong password must beep, while the silent router and the
    // early close must not.
    QCOMPARE(window->beeps() > beepsBefore, beeps);
    QTRY_VERIFY(adsl->SetADSLMode_But->isEnabled());
    // However a session ends it has to release the command session, or each later click would get
    // the busy answer.
    QVERIFY(!window->telnetView().commandSession().isBusy());
    QVERIFY(!got.join(u'|').contains(QStringLiteral("qorvent")));
}

// The two handlers share the connection error path but write to different panes, so the same test
// body runs once for each.
void TestTelnetPages::refusedPortTakesTheErrorPath_data() {
    QTest::addColumn<bool>("mode");
    QTest::newRow("mode set") << true;
    QTest::newRow("password change") << false;
}

void TestTelnetPages::refusedPortTakesTheErrorPath() {
    QFETCH(bool, mode);
    QuittingSim sim;
    QVERIFY(startSim(sim, {}, {}, TestSupport::freeTcpPort()));
    Snmp::UdpClient client({sim.snmpPort(), 1000ms});
    auto window = makeWindow(client, 10ms);
    QCoro::waitFor(window->FormCreate());
    // Opening the Misc page copies the community name into the current password box. The password
    // change needs it, and the check that it is kept relies on it.
    showMisc(*window);
    auto *adsl = window->adslPage();
    auto *misc = window->miscPage();
    // Both pages are filled in whichever handler runs, so the one under test has valid input and
    // gets as far as the connection.
    adsl->GDMTMode_RB->setChecked(true);
    misc->NewPwd_Edit->setText(QStringLiteral("fresh-name"));
    const int beepsBefore = window->beeps();
    // The conditional evaluates one branch, so just one session is started. Waiting for its task
    // means the error has been handled before the panes are read.
    QCoro::waitFor(mode ? window->telnetView().SetADSLMode_ButClick()
                        : window->telnetView().SetPwd_ButClick());

    QVERIFY(window->beeps() > beepsBefore);
    const QStringList got = lines(mode ? adsl->ADSLModeLog_Memo : misc->Status_Memo);
    QCOMPARE(got.first(), mode ? QStringLiteral("Changing ADSL mode") : QStringLiteral("Changing password"));
    // The system's own message, in the pane of the session.
    QVERIFY2(got.join(u'|').contains(QStringLiteral("refused"), Qt::CaseInsensitive),
             qPrintable(got.join(u'|')));
    QVERIFY(!got.contains(QStringLiteral("Telnet mode timeout ...")));
    QVERIFY(!got.contains(QStringLiteral("Forced telnet disconnect ...")));
    if (mode) {
        QCOMPARE(adsl->checkedMode(), Telnet::AdslMode::None); // no mode is shown until a session succeeds
        QVERIFY(adsl->SetADSLMode_But->isEnabled());
    } else {
        // The password session adds its own closing line after the system's message. Both boxes
        // keep their text, so the user can try again without retyping.
        QCOMPARE(got.last(), QStringLiteral("New password not confirmed ... current password kept"));
        QCOMPARE(misc->CurPwd_Edit->text(), QStringLiteral("qorvent"));
        QCOMPARE(misc->NewPwd_Edit->text(), QStringLiteral("fresh-name"));
        QVERIFY(misc->SetPwd_But->isEnabled() && misc->TelnetEventLog_But->isEnabled());
    }
    QVERIFY(!window->telnetView().commandSession().isBusy());
    QCOMPARE(m_dialogs.shown, QStringList());
}

void TestTelnetPages::busyGuardAnswersTheOtherPagesButton_data() {
    QTest::addColumn<bool>("modeFirst");
    QTest::newRow("password while the mode is set") << true;
    QTest::newRow("mode while the password is changed") << false;
}

// The silent router keeps the first session open until its countdown ends, which gives the second
// click a session to collide with.
void TestTelnetPages::busyGuardAnswersTheOtherPagesButton() {
    QFETCH(bool, modeFirst);
    QuittingSim sim;
    QVERIFY(startSim(sim));
    QVERIFY(control(sim, {"telnet-fault silent-after-logon"}));
    Snmp::UdpClient client({sim.snmpPort(), 1000ms});
    auto window = makeWindow(client, 10ms);
    QCoro::waitFor(window->FormCreate());
    showMisc(*window);
    auto *misc = window->miscPage();
    auto *modeLog = window->adslPage()->ADSLModeLog_Memo;
    misc->NewPwd_Edit->setText(QStringLiteral("fresh-name"));
    const QString busy =
        QStringLiteral("Another telnet session is in progress ...\nPlease try again in a few seconds :)");

    // A QCoro task starts running at the call and returns at its first wait, so the session is
    // already busy on the next line. The task is kept in a variable, not waited for, so that the
    // other button can be used in the meantime.
    auto first =
        modeFirst ? window->telnetView().SetADSLMode_ButClick() : window->telnetView().SetPwd_ButClick();
    QVERIFY(window->telnetView().commandSession().isBusy());
    // Records whether the timer is running during the first session. The refused click must
    // neither start nor stop it, as that is up to the session in progress.
    const bool pausedBefore = window->options().Uptime_Timer.isActive();
    QCoro::waitFor(modeFirst ? window->telnetView().SetPwd_ButClick()
                             : window->telnetView().SetADSLMode_ButClick());
    // The refusal goes to the pane of the button that was clicked, and the pane holds nothing
    // else.
    QCOMPARE((modeFirst ? misc->Status_Memo : modeLog)->toPlainText(), busy);
    QCOMPARE(window->options().Uptime_Timer.isActive(), pausedBefore);
    // A task can be moved but not copied. It is waited for here so that the first session ends
    // while the window it works on still exists.
    QCoro::waitFor(std::move(first));
    // The running session's own pane is its own.
    QVERIFY(!(modeFirst ? modeLog : misc->Status_Memo)->toPlainText().contains(busy));
    QVERIFY(!window->telnetView().commandSession().isBusy());
    // Nothing changed: the session was not confirmed.
    QCOMPARE(misc->NewPwd_Edit->text(), QStringLiteral("fresh-name"));
}

// The community box follows the password only when both held the same name. In the first row it
// becomes the new name; in the second it was edited to "reader" and has to stay that way.
void TestTelnetPages::passwordChange_data() {
    QTest::addColumn<QString>("communityBox"); // empty: as the Misc page copied it
    QTest::addColumn<QString>("communityAfter");
    QTest::newRow("community equal to the current password") << QString() << QStringLiteral("fresh-name");
    QTest::newRow("community edited to another name") << QStringLiteral("reader") << QStringLiteral("reader");
}

void TestTelnetPages::passwordChange() {
    QFETCH(QString, communityBox);
    QFETCH(QString, communityAfter);
    QuittingSim sim;
    QVERIFY(startSim(sim));
    Snmp::UdpClient client({sim.snmpPort(), 1000ms});
    auto window = makeWindow(client, 1000ms);
    QCoro::waitFor(window->FormCreate());
    showMisc(*window);
    auto *misc = window->miscPage();
    QCOMPARE(misc->CurPwd_Edit->text(), QStringLiteral("qorvent"));
    QCOMPARE(misc->CurPwd_Edit->echoMode(), QLineEdit::Password);
    QCOMPARE(misc->NewPwd_Edit->echoMode(), QLineEdit::Password);
    // Edited after the Misc page was opened, so the current password box keeps the name that the
    // router accepts.
    if (!communityBox.isEmpty())
        child<QLineEdit>(*window, "community_edit")->setText(communityBox);
    misc->NewPwd_Edit->setText(QStringLiteral("fresh-name"));
    QCoro::waitFor(window->telnetView().SetPwd_ButClick());

    const QStringList got = lines(misc->Status_Memo);
    QCOMPARE(got.first(), QStringLiteral("Changing password"));
    // Checks that each step was reported, not the order of the lines. The last two matter because
    // the change counts as complete only after the router has saved it.
    for (const char *line :
         {"Logon succeeded", "Password changed", "Saving configuration ...", "Configuration saved"})
        QVERIFY2(got.contains(QLatin1String(line)), qPrintable(got.join(u'|')));
    QCOMPARE(child<QLineEdit>(*window, "community_edit")->text(), communityAfter);
    QCOMPARE(misc->CurPwd_Edit->text(), QStringLiteral("fresh-name"));
    // The new password moves to the current box and its own box is emptied, ready for the next
    // change.
    QCOMPARE(misc->NewPwd_Edit->text(), QString());
    // Neither name shows anywhere.
    for (const QString &text : {misc->Status_Memo->toPlainText(), window->statusText()}) {
        QVERIFY(!text.contains(QStringLiteral("fresh-name")));
        QVERIFY(!text.contains(QStringLiteral("qorvent")));
    }
    // Asks the router itself: the new name must be present and the old one must no longer be the
    // "rw" entry.
    const QByteArray communities = sim.control("communities");
    QVERIFY2(communities.contains("fresh-name") && !communities.contains("rw=qorvent"),
             communities.constData());
    QTRY_VERIFY(misc->SetPwd_But->isEnabled());
}

// The first three rows fail on the input, with no fault set, and their expected lines say that
// nothing was sent. The last two have valid input and fail in the session, so they end with the
// line that the current password was kept.
void TestTelnetPages::passwordChangeThatIsNotConfirmedChangesNothing_data() {
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("line");
    QTest::newRow("empty new password")
        << QByteArray("none") << QString() << QStringLiteral("New password is empty ... nothing sent");
    QTest::newRow("control character in the new password")
        << QByteArray("none") << QStringLiteral("fresh\tname")
        << QStringLiteral("New password must not hold blanks or control characters ... nothing sent");
    QTest::newRow("blank in the new password")
        << QByteArray("none") << QStringLiteral("fresh name")
        << QStringLiteral("New password must not hold blanks or control "
                          "characters ... nothing sent");
    QTest::newRow("wrong current password")
        << QByteArray("refuse-logon") << QStringLiteral("fresh-name")
        << QStringLiteral("New password not confirmed ... current password kept");
    QTest::newRow("router silent") << QByteArray("silent-after-logon") << QStringLiteral("fresh-name")
                                   << QStringLiteral("New password not confirmed ... current password kept");
}

void TestTelnetPages::passwordChangeThatIsNotConfirmedChangesNothing() {
    QFETCH(QByteArray, fault);
    QFETCH(QString, newPassword);
    QFETCH(QString, line);
    QuittingSim sim;
    QVERIFY(startSim(sim));
    QVERIFY(control(sim, {"telnet-fault " + fault}));
    // Taken before the attempt, so the router's names can be compared as a whole afterwards.
    const QByteArray before = sim.control("communities");
    Snmp::UdpClient client({sim.snmpPort(), 1000ms});
    auto window = makeWindow(client, 10ms);
    QCoro::waitFor(window->FormCreate());
    showMisc(*window);
    auto *misc = window->miscPage();
    misc->NewPwd_Edit->setText(newPassword);
    const int beepsBefore = window->beeps();
    QCoro::waitFor(window->telnetView().SetPwd_ButClick());
    QCOMPARE(lines(misc->Status_Memo).last(), line);
    // Each row must beep except the silent router, for which a beep is neither required nor
    // forbidden.
    QVERIFY(window->beeps() > beepsBefore || fault == "silent-after-logon");
    QCOMPARE(child<QLineEdit>(*window, "community_edit")->text(), QStringLiteral("qorvent"));
    QCOMPARE(misc->CurPwd_Edit->text(), QStringLiteral("qorvent"));
    // The rejected text stays in its box unchanged, with its blank or tab, so the user can correct
    // it.
    QCOMPARE(misc->NewPwd_Edit->text(), newPassword);
    if (fault != "silent-after-logon") // a silent router may have taken some of it
        QCOMPARE(sim.control("communities"), before);
    QVERIFY(!misc->Status_Memo->toPlainText().contains(QStringLiteral("qorvent")));
}

void TestTelnetPages::miscPageShowsTheAddressesAndTheDirectory() {
    QuittingSim sim;
    QVERIFY(startSim(sim));
    Snmp::UdpClient client({sim.snmpPort(), 1000ms});
    auto window = makeWindow(client, 1000ms);
    QCoro::waitFor(window->FormCreate());
    showMisc(*window);
    auto *misc = window->miscPage();
    QCOMPARE(window->statusText(), QStringLiteral(" Ready"));
    QCOMPARE(window->helpContext(), 200);
    QVERIFY(!child<QPushButton>(*window, "GetValues_But")->isEnabled());
    QCOMPARE(misc->CurrentIP_Edit->text(), QStringLiteral("127.0.0.1"));
    // The address this computer uses towards a router on 127.0.0.1.
    QCOMPARE(misc->PCIP_Edit->text(), QStringLiteral("127.0.0.1"));
    QVERIFY(misc->PCIP_Edit->isReadOnly() && misc->CurrentIP_Edit->isReadOnly() &&
            misc->Status_Memo->isReadOnly());
    const QString directory = misc->DirectoryEdit->text();
    QVERIFY(!directory.isEmpty());
    // The default directory is created by the program and shown with a trailing separator. One
    // taken from the settings is shown exactly as written, as the next test checks.
    QVERIFY(directory.endsWith(QDir::separator()));
    QVERIFY(QDir(directory).exists());
    QCOMPARE(misc->DirectoryEdit->toolTip(), directory);
    // A router that stops answering leaves the page as it was.
    QVERIFY(control(sim, {"silent snmp on"}));
    // Selecting the tab that is already current sends no change signal, so the test leaves the
    // Misc page and comes back to start a second refresh. The wait lets the first page's refresh
    // finish, so the beeps counted below belong to the Misc page.
    child<QTabWidget>(*window, "PageControl")->setCurrentIndex(0);
    QTRY_VERIFY(window->statusText() != App::BusyText);
    const int beepsBefore = window->beeps();
    showMisc(*window);
    QCOMPARE(window->statusText(), App::ErrorText);
    QVERIFY(window->beeps() > beepsBefore);
    QCOMPARE(misc->CurrentIP_Edit->text(), QStringLiteral("127.0.0.1"));
    // The directory chosen reaches the settings file at the close.
    window->show();
    window->close();
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(fileText(settingsPath()).contains(QStringLiteral("Directory=") + directory));
}

void TestTelnetPages::directoryFromTheSettingsIsLeftAlone() {
    QuittingSim sim;
    // This path has no trailing separator and is never created by the test, so any tidying up of
    // the setting would show in the box.
    const QString mine = m_dir->filePath(QStringLiteral("logs"));
    QVERIFY(startSim(sim, {}, "[EventLog]\r\nDirectory=" + mine.toLocal8Bit() + "\r\n"));
    Snmp::UdpClient client({sim.snmpPort(), 1000ms});
    auto window = makeWindow(client, 1000ms);
    QCoro::waitFor(window->FormCreate());
    showMisc(*window);
    QCOMPARE(window->miscPage()->DirectoryEdit->text(), mine);
}

void TestTelnetPages::lanAddressChangeFollowsTheRouter() {
    QuittingSim sim;
    QVERIFY(startSim(sim));
    Snmp::UdpClient client({sim.snmpPort(), 1000ms});
    auto window = makeWindow(client, 1000ms);
    QCoro::waitFor(window->FormCreate());
    showMisc(*window);
    auto *misc = window->miscPage();
    // Kept in a variable because a second call would give another random address, and the checks
    // need the one that was typed.
    const QString moved = otherLoopbackAddress();
    misc->NewIP_Edit->setText(moved);
    QCoro::waitFor(misc->ChangeIP_ButClick());
    QCOMPARE(window->statusText(), QStringLiteral(" Ready"));
    // The address box shared by the pages and the one on the Misc page both follow the move, and
    // the input box is cleared.
    QCOMPARE(child<QLineEdit>(*window, "IPaddress_Edit")->text(), moved);
    QCOMPARE(misc->CurrentIP_Edit->text(), moved);
    QCOMPARE(misc->NewIP_Edit->text(), QString());
    QCOMPARE(m_dialogs.shown, QStringList());
    // Every later request goes to the new address: the telnet side too.
    QCoro::waitFor(window->telnetView().SetADSLMode_ButClick());
    QVERIFY(lines(window->adslPage()->ADSLModeLog_Memo).contains(QStringLiteral("Logon succeeded")));
}

// Several rows are texts that a lenient parser would take: QString::toInt accepts "+1" and " 1",
// and older address functions accept three parts. Five parts begin with a valid address, so the
// check has to look at the whole text.
void TestTelnetPages::lanAddressThatIsNotDottedIsNotSent_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("three parts") << QStringLiteral("192.168.1");
    QTest::newRow("part above 255") << QStringLiteral("300.1.1.1");
    QTest::newRow("five parts") << QStringLiteral("127.0.0.1.5");
    QTest::newRow("empty part") << QStringLiteral("127..0.1");
    QTest::newRow("sign") << QStringLiteral("127.0.0.+1");
    QTest::newRow("blank") << QStringLiteral("127.0.0. 1");
    QTest::newRow("name") << QStringLiteral("localhost");
    QTest::newRow("empty") << QString();
}

void TestTelnetPages::lanAddressThatIsNotDottedIsNotSent() {
    QFETCH(QString, text);
    QuittingSim sim;
    QVERIFY(startSim(sim));
    Snmp::UdpClient client({sim.snmpPort(), 1000ms});
    auto window = makeWindow(client, 1000ms);
    QCoro::waitFor(window->FormCreate());
    showMisc(*window);
    auto *misc = window->miscPage();
    misc->NewIP_Edit->setText(text);
    QCoro::waitFor(misc->ChangeIP_ButClick());
    // Exactly one dialog, and the status stays ready: the text is turned down before any request,
    // so there is no router error to show.
    QCOMPARE(m_dialogs.shown.size(), 1);
    QVERIFY(
        m_dialogs.shown.first().contains(QStringLiteral("\"New IP address\" must be a dotted IPv4 address")));
    QCOMPARE(window->statusText(), QStringLiteral(" Ready"));
    QCOMPARE(misc->NewIP_Edit->text(), text);
    QCOMPARE(child<QLineEdit>(*window, "IPaddress_Edit")->text(), QStringLiteral("127.0.0.1"));
    // Read from the router through the simulator's control channel, independently of the window,
    // to show that the old address still stands.
    QVERIFY(sim.control("get 1.3.6.1.4.1.171.11.30.4.1.1.2.1").contains("127.0.0.1"));
}

void TestTelnetPages::lanAddressSetWithoutAnswer() {
    QuittingSim sim;
    QVERIFY(startSim(sim));
    // No answer will come in this test, so a shorter time-out than the usual 1000 ms keeps the
    // wait brief.
    Snmp::UdpClient client({sim.snmpPort(), 300ms});
    auto window = makeWindow(client, 1000ms);
    QCoro::waitFor(window->FormCreate());
    showMisc(*window);
    auto *misc = window->miscPage();
    // Switched on only after the Misc page has loaded, since the refresh of the page needs SNMP
    // answers.
    QVERIFY(control(sim, {"silent snmp on"}));
    misc->NewIP_Edit->setText(otherLoopbackAddress());
    const int beepsBefore = window->beeps();
    QCoro::waitFor(misc->ChangeIP_ButClick());
    QCOMPARE(misc->NewIP_Edit->text(), QStringLiteral("Set failed"));
    // The message names the community with one mask character per letter, seven for the seven
    // letters in the settings, so the name itself is not shown.
    const QChar mask = window->passwordMask();
    QCOMPARE(window->statusText(), QStringLiteral(" Error: Is the \"") + QString(7, mask) +
                                       QStringLiteral("\" community name writable?"));
    QVERIFY(window->beeps() > beepsBefore);
    // Without a confirmed set the program keeps using the old address.
    QCOMPARE(child<QLineEdit>(*window, "IPaddress_Edit")->text(), QStringLiteral("127.0.0.1"));
}

void TestTelnetPages::eventLogByButtonAndByTimer() {
    QuittingSim sim;
    QVERIFY(sim.start());
    // The same port number goes to the simulator and into the settings. If the two differed, the
    // transfer would never meet its server.
    const quint16 tftpPort = TestSupport::freeUdpPort();
    QVERIFY(
        control(sim, {"tftp-port " + QByteArray::number(tftpPort), "eventlog add Velmora test line 4711"}));
    const QString directory = m_dir->filePath(QStringLiteral("logs"));
    // Created up front, so a missing log file later points to the transfer and not to a missing
    // folder.
    QVERIFY(QDir().mkpath(directory));
    {
        // The enclosing block closes the file, and so flushes it, before the window is built from
        // it.
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[System Info Settings]\r\nIP=127.0.0.1\r\nCommunity=qorvent\r\n[Options]\r\nTelnet on "
                   "startup=Disabled\r\n"
                   "[EventLog]\r\nDirectory=" +
                   directory.toUtf8() +
                   "\r\n"
                   "[Advanced]\r\nUpdateHost=127.0.0.1:9\r\nProbeHost=127.0.0.1:9\r\nTelnetPort=" +
                   QByteArray::number(sim.telnetPort()) + "\r\nTftpPort=" + QByteArray::number(tftpPort) +
                   "\r\n");
    }
    Snmp::UdpClient client({sim.snmpPort(), 1000ms});
    auto window = makeWindow(client, 1000ms);
    QCoro::waitFor(window->FormCreate());
    showMisc(*window);
    auto *misc = window->miscPage();
    QCOMPARE(misc->DirectoryEdit->text(), directory);
    // The box is read-only for the user, but setText still works. It fixes this computer's address
    // to loopback, where the simulator can reach it.
    misc->PCIP_Edit->setText(QStringLiteral("127.0.0.1"));

    // The button: the router's log lands in the directory.
    misc->TelnetEventLog_But->click();
    // A click returns at once and leaves no task to wait for, so the test polls for up to 20
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
        !QDir(directory).entryList({QStringLiteral("event*.log")}, QDir::Files).isEmpty(), 20000);
    // The file can appear before the transfer is over. Its content is read only after the button
    // is enabled again and the session is idle.
    QTRY_VERIFY_WITH_TIMEOUT(
        misc->TelnetEventLog_But->isEnabled() && !window->telnetView().commandSession().isBusy(), 20000);
    const QString name = QDir(directory).entryList({QStringLiteral("event*.log")}, QDir::Files).constFirst();
    QVERIFY2(fileText(QDir(directory).filePath(name)).contains(QStringLiteral("Velmora test line 4711")),
             qPrintable(name));
    QVERIFY2(misc->Status_Memo->toPlainText().startsWith(QStringLiteral("Manual transfer of eventlog")),
             qPrintable(misc->Status_Memo->toPlainText()));
    // The TFTP server runs only for the length of a transfer and must not hold its port
    // afterwards.
    QVERIFY(!window->telnetView().eventLogTransfer().server().isActive());

    // The timer: an automatic transfer.
    QFile::remove(QDir(directory).filePath(name));
    // Restarts the timer with an interval of 50 ms so that it fires almost immediately. It
    // repeats, so it is stopped as soon as the pane announces the first automatic transfer, which
    // then runs to its end undisturbed.
    window->options().EventLog_Timer.start(50);
    QTRY_VERIFY_WITH_TIMEOUT(
        misc->Status_Memo->toPlainText().contains(QStringLiteral("Automatic transfer of eventlog at")),
        20000);
    window->options().EventLog_Timer.stop();
    QTRY_VERIFY_WITH_TIMEOUT(
        !QDir(directory).entryList({QStringLiteral("event*.log")}, QDir::Files).isEmpty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        misc->TelnetEventLog_But->isEnabled() && !window->telnetView().commandSession().isBusy(), 20000);
    // Only entries of the "error:" kind are ruled out; other dialogs would not fail the test.
    QVERIFY(!m_dialogs.shown.join(u'|').contains(QStringLiteral("error:")));
}

// Supplies main() with the application object that the widgets need. The .moc file is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestTelnetPages)
#include "tst_telnetpages.moc"
