/*
 * Drives the main window the way a user and a router would, and checks what it shows, sends over
 * the network and saves. A typical test writes an ini file into its temporary directory, builds a
 * MainWindow from a client, a dialog script and that path, runs the start-up coroutine to its end
 * and then looks at widgets, timers and the log of requests. Scripted or simulated agents answer
 * SNMP on loopback, while the recording classes only note where traffic would have gone.
 * QCoro::waitFor and the QTRY macros run the event loop, without which nothing asynchronous in the
 * window would move on.
 */
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFocusEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>

#include <qcoro/qcorotask.h>

#include "linkfixture.h"
#include "monitor/httpfetcher.h"
#include "snmp/udpclient.h"
#include "support/routersimpeer.h"
#include "support/scriptedagent.h"
#include "telnet/client.h"
#include "ui/aboutbox.h"
#include "ui/adslpage.h"
#include "ui/dialogs.h"
#include "ui/helpwindow.h"
#include "ui/historypage.h"
#include "ui/mainwindow.h"
#include "ui/startupnotice.h"
#include "ui/systempage.h"

using namespace Snmp;
using TestSupport::ScriptedAgent;

// Every settings file a test writes keeps the web addresses on loopback.
const QByteArray LoopbackWebHosts = "[Advanced]\r\nUpdateHost=127.0.0.1:9\r\nProbeHost=127.0.0.1:9\r\n";
// This opens the [Options] section itself, so whatever is written after it must begin with a
// section header of its own or its keys would land in [Options].
const QByteArray NoTelnetProbe = "[Options]\r\nTelnet on startup=Disabled\r\n";

namespace {

using LinkFixture::ScriptedDialogs;

/// A client that sends nothing and records where it would have sent.
class RecordingClient final : public Snmp::Client {
public:
    // Hosts in call order, one entry per request and never cleared, so a test can check the number
    // of requests as well as their target.
    QStringList hosts;
    // A QCoro task starts running when it is called, not when it is awaited, so the host is on the
    // list by the time the caller gets the task. The answer is a failure at once, which lets
    // start-up finish with no network and no timeout.
    QCoro::Task<GetResult> SnmpGet(QByteArray, QByteArray, QString host) override {
        hosts << host;
        co_return GetResult{false, {}, QStringLiteral("not sent")};
    }
    QCoro::Task<Snmp::SetResult> SnmpSet(QByteArray, QByteArray, QString host, QByteArray,
                                         Snmp::ValueType) override {
        hosts << host;
        co_return Snmp::SetResult{false, QStringLiteral("not sent")};
    }
    // The failed table still carries one entry, a pair of quote characters, rather than an empty
    // list.
    QCoro::Task<TableResult> SnmpGetTable(QByteArray, QByteArray, QString host) override {
        hosts << host;
        co_return TableResult{false, {"\"\""}, QStringLiteral("not sent")};
    }
};

/// A telnet connection that connects nowhere and records where it was asked to.
class RecordingTelnet final : public Telnet::Connection {
public:
    QStringList destinations;
    // The time limit is ignored because the refusal comes back at once. isConnected() stays false
    // whatever was asked, so the window keeps seeing a closed connection.
    QCoro::Task<QString> connectToHost(QString host, std::chrono::milliseconds, quint16 port) override {
        destinations << QStringLiteral("%1:%2").arg(host).arg(port);
        co_return QStringLiteral("not connected");
    }
    QString write(QByteArrayView) override { return QStringLiteral("not connected"); }
    bool isConnected() const override { return false; }
    bool isBusy() const override { return false; }
    void disconnectFromHost() override {}
    QString host() const override { return destinations.isEmpty() ? QString() : destinations.last(); }
};

/// HTTP that fetches nothing and records what it was asked for.
class RecordingHttp final : public Monitor::HttpFetcher {
public:
    QList<QUrl> urls;
    // Only the error text is filled in; every other field of the result keeps its default.
    QCoro::Task<Monitor::HttpResult> Get(QUrl url, Monitor::HttpOptions) override {
        urls << url;
        Monitor::HttpResult result;
        result.error = QStringLiteral("not fetched");
        co_return result;
    }
};

// Gives an empty string when the file cannot be opened, so a contains() check on a missing file
// fails instead of crashing. Latin-1 maps each byte to one character, so no content is lost or
// rejected in reading.
QString iniText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// Finds a widget or action by object name at any depth below the window. The type counts too: a
// right name with a wrong T also gives null. Many callers use the result straight away, so the
// warning is what names the culprit before a null pointer is used.
template <typename T> T *child(QWidget &window, const char *name) {
    auto *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

// Hands the widget a focus event directly instead of moving the real focus, which would need a
// shown and active window. sendEvent() delivers before it returns and does not take ownership, so
// the event can live on the stack and the effect can be checked on the next line.
void focus(QWidget *widget, QEvent::Type type) {
    QFocusEvent event(type, Qt::TabFocusReason);
    QCoreApplication::sendEvent(widget, &event);
}

// A router with the LAN, PPP and WAN rows at 2, 5 and 6 of six interfaces.
void addRouter(ScriptedAgent &agent) {
    agent.set("1.3.6.1.2.1.1.1.0", Ber::OctetString, "ADSL Router");
    // Hex bc614e is 12345678 hundredths of a second, or 123456 whole seconds: 86400 for one day,
    // 36000 for ten hours, 1020 for 17 minutes and 36 left over. The tests expect exactly that
    // text in uptime_label.
    agent.set("1.3.6.1.2.1.1.3.0", Ber::TimeTicks, QByteArray::fromHex("bc614e"));
    // The quote characters are part of the value; the Contact box is expected to show it without
    // them.
    agent.set("1.3.6.1.2.1.1.4.0", Ber::OctetString, "\"admin\"");
    agent.set("1.3.6.1.2.1.1.5.0", Ber::OctetString, "router.home");
    agent.set("1.3.6.1.2.1.1.6.0", Ber::OctetString, "attic");
    agent.set("1.3.6.1.2.1.2.1.0", Ber::Integer, "\x06");
    // The order fixes the row numbers the tests expect: ethernet is row 2, ppp channel 1 is row 5
    // and ppp1 is row 6.
    const char *descriptions[] = {"lo", "ethernet", "atm", "aal5", "ppp channel 1", "ppp1"};
    for (int row = 1; row <= 6; ++row) {
        const QByteArray n = QByteArray::number(row);
        // The value in column 1 is deliberately not the row number: row 2 holds 12 and row 6 holds
        // 16. A window that took the index from the value instead of from the end of the OID would
        // report 12, 15 and 16 where the tests want 2, 5 and 6.
        agent.set("1.3.6.1.2.1.2.2.1.1." + n, Ber::Integer, QByteArray(1, char(row + 10)));
        agent.set("1.3.6.1.2.1.2.2.1.2." + n, Ber::OctetString, descriptions[row - 1]);
    }
    agent.set("1.3.6.1.4.1.171.11.1.1.1.0", Ber::OctetString, "V1.00B01T01.EU.20030701");
    // The WAN link's octet counters, which the start-up quota baseline reads.
    agent.set("1.3.6.1.2.1.2.2.1.10.6", Ber::Counter, QByteArray::fromHex("0186a0"));
    // Hex c350 is 50000 octets in this direction, against 0186a0, which is 100000, in the other,
    // so the two counters cannot be mixed up unnoticed.
    agent.set("1.3.6.1.2.1.2.2.1.16.6", Ber::Counter, QByteArray::fromHex("c350"));
}

} // namespace

// Qt Test runs the private slots in the order declared here and calls init() before each of them,
// and again before each data row. A slot ending in _data is not a test: it builds the table for
// the slot of the same name without the suffix, so the two names must change together.
class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void startUpFillsTheSystemPage();
    void widgetDialogsAreAwaited();
    void silentRouterShowsAStartUpNotice();
    void messageBoxTakesOverFromTheNotice();
    void startUpBoxesAreCentredWithTheirIcon_data();
    void startUpBoxesAreCentredWithTheirIcon();
    void firstStartUsesTheDefaults();
    void missingRowsShowTheirMessages_data();
    void missingRowsShowTheirMessages();
    void endToEndAgainstTheSimulator();
    void updateButtonRules();
    void optionsTimersAndPausing();
    void uptimeDisplay();
    void communityGoesOutAsTheSettingsFileHasIt_data();
    void communityGoesOutAsTheSettingsFileHasIt();
    void periodicAnswerPutsReadyBack_data();
    void periodicAnswerPutsReadyBack();
    void closeFlowWritesSettingsFirst();
    void helpHasATopicForEveryContext();
    void aboutBoxShowsEveryLineWhole_data();
    void aboutBoxShowsEveryLineWhole();
    void helpWindowFitsTheScreenWithOneName();
    void marksAndFrameReadInBothThemes_data();
    void marksAndFrameReadInBothThemes();
    void enterPressesHelp_data();
    void enterPressesHelp();
    void oddSettingsLoadAsTold();
    void secondUpdateWaitsForTheFirst();
    void unwritableSettingsSayWhyAndStillAsk();
    void historyRecordsAfterStartUp();
    void damagedHistoryIsLeftAlone();

private:
    // Owns the directory of the running test. Replacing or destroying it deletes the directory
    // with everything the test left there.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only names the file. Until a test writes it, the file does not exist, and the window then
    // starts from its defaults.
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("velmora.ini")); }
    void writeSettings(quint16, const QByteArray &extra = {});
};

void TestMainWindow::init() {
    // The new directory is made before the old one is released, so two tests never share a path
    // and no settings, database or log carries over from one data row to the next.
    m_dir = std::make_unique<QTemporaryDir>();
}

// Writes the settings file from scratch. The port is taken but not used: the file has no entry for
// it here, and the tests give the port to UdpClient instead. The extra text goes after the
// Community line, so it has to start with a section header. When it brings its own [Options], the
// telnet line is left out and the caller decides about the probe.
void TestMainWindow::writeSettings(quint16, const QByteArray &extra) {
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(LoopbackWebHosts);
    // No telnet probe at start-up: these windows have no telnet side to talk to.
    if (!extra.contains("[Options]"))
        file.write(NoTelnetProbe);
    file.write("[System Info Settings]\r\nIP=127.0.0.1\r\nCommunity=public\r\n" + extra);
}

void TestMainWindow::startUpFillsTheSystemPage() {
    ScriptedAgent agent;
    addRouter(agent);
    writeSettings(agent.port());
    UdpClient client({agent.port(), std::chrono::milliseconds(2000)});
    ScriptedDialogs dialogs;
    // The window is handed plain pointers to the client and the dialogs, so both are declared
    // before it and are destroyed after it. The other tests keep the same order.
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    // Runs an event loop until the start-up coroutine has finished. A blocking wait would starve
    // the sockets and timers the start-up depends on.
    QCoro::waitFor(window.FormCreate());
    QCOMPARE(dialogs.shown, QStringList());
    QCOMPARE(window.statusText(), QStringLiteral(" Ready"));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("firmware_ver_label"))->text(),
             QStringLiteral("V1.00B01T01.EU.20030701"));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("uptime_label"))->text(),
             QStringLiteral("01 days 10 hours 17 mins 36 secs"));
    QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("Contact_Edit"))->text(), QStringLiteral("admin"));
    // These are row numbers as text, matched by description, not the interface index values 12, 15
    // and 16 that the agent holds in column 1.
    QCOMPARE(window.routerInterfaces().LanIndex, QByteArray("2"));
    QCOMPARE(window.routerInterfaces().PppIndex, QByteArray("5"));
    QCOMPARE(window.routerInterfaces().WanIndex, QByteArray("6"));
    QCOMPARE(window.helpContext(), 110);
}

void TestMainWindow::widgetDialogsAreAwaited() {
    QWidget parent;
    Ui::WidgetDialogs dialogs(&parent);
    bool done = false;
    // The lambda is kept in a named variable because its captures live in the closure object, not
    // in the coroutine frame. A temporary would be gone by the time the coroutine resumes after
    // the box closes and sets the flag.
    auto ask = [&]() -> QCoro::Task<> {
        co_await dialogs.information(QStringLiteral("hello"));
        done = true;
    };
    // The call runs up to the first wait and returns with the box still pending. A dialog with a
    // blocking loop of its own would never get past this line.
    ask();
    QMessageBox *box = nullptr;
    // The lookup sits inside the polled condition, so each retry searches again, and the pointer
    // is left in box once one is found.
    QTRY_VERIFY((box = parent.findChild<QMessageBox *>()));
    QCOMPARE(box->text(), QStringLiteral("hello"));
    QVERIFY(!done);
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(done);
}

// Searches the application's top-level widgets, since the notice is a window of its own. A notice
// that exists but is hidden counts as absent, so a null result means that nothing is on the
// screen.
QLabel *startUpNotice() {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("StartUpNotice") && widget->isVisible())
            return qobject_cast<QLabel *>(widget);
    }
    return nullptr;
}

void TestMainWindow::silentRouterShowsAStartUpNotice() {
    // The steps below wait for the notice to appear while the start-up is still stuck on its first
    // reads. A much longer delay would let the start-up end first.
    QVERIFY(Ui::StartupNotice::Delay <= std::chrono::milliseconds(500));
    ScriptedAgent agent;
    // Returning nullopt sends nothing back, so the agent receives requests but stays silent.
    agent.setHandler([](const Message &, int) { return std::nullopt; });
    writeSettings(agent.port());
    UdpClient client({agent.port(), std::chrono::milliseconds(2000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    bool started = false;
    auto run = [&]() -> QCoro::Task<> {
        // startUp() is used here rather than FormCreate() because the test is also about the
        // window being shown once the start-up has ended.
        co_await window.startUp();
        started = true;
    };
    run();
    // The start-up is already under way at this point, but the notice waits for its delay, so a
    // router that answers quickly never makes it flash up.
    QVERIFY(!startUpNotice());
    QTRY_VERIFY(startUpNotice());
    // The notice must be seen during the start-up, with the main window still hidden, not after
    // it.
    QVERIFY(!started);
    QVERIFY(!window.isVisible());
    QCOMPARE(startUpNotice()->text(), QStringLiteral("Reading the router at 127.0.0.1 \u2026"));
    const QRect screen = startUpNotice()->screen()->availableGeometry();
    QVERIFY(screen.contains(startUpNotice()->frameGeometry()));
    // With a router that answers nothing the start-up takes far longer than usual, so the limit is
    // 30 seconds instead of Qt Test's default of five.
    QTRY_VERIFY_WITH_TIMEOUT(started, 30000);
    QVERIFY(window.isVisible());
    QVERIFY(!startUpNotice());
    QCOMPARE(window.statusText(), QStringLiteral(" Error: Check IP address and/or SNMP community name"));
}

void TestMainWindow::messageBoxTakesOverFromTheNotice() {
    QWidget hiddenWindow;
    // The text comes from a function, so the notice is given something to call rather than a fixed
    // string.
    Ui::StartupNotice notice(&hiddenWindow,
                             [] { return QStringLiteral("Reading the router at 127.0.0.1 \u2026"); });
    notice.start();
    QTRY_VERIFY(startUpNotice());
    Ui::WidgetDialogs dialogs(&hiddenWindow);
    bool done = false;
    auto ask = [&]() -> QCoro::Task<> {
        co_await dialogs.information(QStringLiteral("Error: Unable to find LAN interface"));
        done = true;
    };
    ask();
    QMessageBox *box = nullptr;
    // Both halves are polled together: the box may exist as a child before it is on the screen,
    // and the notice only has to be gone once the box is visible.
    QTRY_VERIFY((box = hiddenWindow.findChild<QMessageBox *>()) && box->isVisible());
    QVERIFY(!startUpNotice());
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(done);
    QVERIFY(!startUpNotice()); // it does not come back
}

void TestMainWindow::startUpBoxesAreCentredWithTheirIcon_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    // The icon travels as an int because QFETCH needs a type the meta-object system knows, and a
    // plain number needs no registration.
    QTest::addColumn<int>("icon");
    // information() is expected to show the critical icon when the text begins with Error:, the
    // same icon as error(), while the plain message further down gets none. The text decides the
    // icon, not the function alone.
    QTest::newRow("interface not found")
        << QStringLiteral("information") << QStringLiteral("Error: Unable to find LAN interface")
        << int(QMessageBox::Critical);
    QTest::newRow("settings notice") << QStringLiteral("error")
                                     << QStringLiteral("Unable to read the settings file: Permission denied")
                                     << int(QMessageBox::Critical);
    QTest::newRow("plain message") << QStringLiteral("information") << QStringLiteral("The quota was reset.")
                                   << int(QMessageBox::NoIcon);
    QTest::newRow("question") << QStringLiteral("question") << QStringLiteral("Close Velmora Utility?")
                              << int(QMessageBox::Question);
}

void TestMainWindow::startUpBoxesAreCentredWithTheirIcon() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QWidget hiddenWindow; // the main window before its first show
    Ui::WidgetDialogs dialogs(&hiddenWindow);
    bool done = false;
    auto ask = [&]() -> QCoro::Task<> {
        // Only the call differs between the kinds; each one is awaited, so the flag is set after
        // the box has been answered in every case.
        if (kind == QLatin1String("error"))
            co_await dialogs.error(text);
        else if (kind == QLatin1String("question"))
            co_await dialogs.question(text);
        else
            co_await dialogs.information(text);
        done = true;
    };
    ask();
    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = hiddenWindow.findChild<QMessageBox *>()));
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(int(box->icon()), icon);
    // The area without panels and docks is the reference, on whichever screen the box came up.
    // With a centre of 399,299 a box centred at 403,294 is off by 4 and -5 and passes.
    const QRect screen = box->screen()->availableGeometry();
    const QPoint offset = box->frameGeometry().center() - screen.center();
    // Centred up to the few pixels the box settles by once shown; a box at the corner is hundreds off.
    QVERIFY2(qAbs(offset.x()) <= 8 && qAbs(offset.y()) <= 8,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    QVERIFY(screen.contains(box->frameGeometry()));
    // A question has no OK button, so Yes is pressed there; asking for a button the box lacks
    // would give a null pointer.
    box->button(kind == QLatin1String("question") ? QMessageBox::Yes : QMessageBox::Ok)->click();
    QTRY_VERIFY(done);
}

void TestMainWindow::firstStartUsesTheDefaults() {
    // The first start talks to the built-in router address, a real one: every peer of the window
    // here records where it would have gone instead of going there.
    RecordingClient client;
    // The telnet and HTTP peers are set explicitly here because no settings file exists to point
    // the web hosts at loopback or to switch the telnet probe off.
    RecordingTelnet telnet;
    RecordingHttp http;
    ScriptedDialogs dialogs;
    Ui::MainWindowDeps deps{&client, &dialogs, settingsPath()};
    deps.telnet = &telnet;
    deps.http = &http;
    Ui::MainWindow window(deps);
    QCoro::waitFor(window.FormCreate());
    // The start-up probe of the default ADSL mode asked for the router's telnet port.
    QTRY_COMPARE(telnet.destinations, QStringList{QStringLiteral("192.168.0.1:23")});
    // Nothing may be fetched over HTTP at start-up with the default settings.
    QCOMPARE(http.urls, QList<QUrl>{});
    QCOMPARE(child<QLineEdit>(window, "IPaddress_Edit")->text(), QStringLiteral("192.168.0.1"));
    QCOMPARE(child<QLineEdit>(window, "community_edit")->text(), QStringLiteral("qorvent"));
    QCOMPARE(child<QLineEdit>(window, "community_edit")->echoMode(), QLineEdit::Password);
    // The one request of the start-up went (or would have gone) to the default router, and failed.
    QCOMPARE(client.hosts, QStringList{QStringLiteral("192.168.0.1")});
    QCOMPARE(window.statusText(), QStringLiteral(" Error: Check IP address and/or SNMP community name"));
    // One beep for the failed read, one for the probe that found no command line.
    QCOMPARE(window.beeps(), 2);
    QCOMPARE(child<QLabel>(window, "firmware_ver_label")->text(), QStringLiteral("-----"));
    QVERIFY(!window.startsInTray());

    auto &options = window.options();
    QVERIFY(!options.monitorConnection() && !options.quotaRealTime() && !options.uptimeRealTime());
    // Telnet on start-up is on by default (the probe ran); finding no command line, the probe said
    // so and turned itself off.
    QTRY_VERIFY(!options.telnetOnStartup());
    QVERIFY(!child<QAction>(window, "TelnetEnabled")->isChecked());
    QCOMPARE(dialogs.shown.size(), 1);
    QVERIFY2(dialogs.shown.first().startsWith(QStringLiteral("info:")), qPrintable(dialogs.shown.first()));
    QVERIFY(!options.showPassword() && !options.hideInTaskBar() && !options.minimiseOnStartup());
    // All intervals are in milliseconds: 15000 is 15 seconds, 900000 is 15 minutes and 86400000 is
    // one day. The first one has to agree with the LogInterval15 menu item checked below.
    QCOMPARE(options.Connect_Timer.interval(), 15000);
    QCOMPARE(options.Quota_Timer.interval(), 900000);
    QCOMPARE(options.EventLog_Timer.interval(), 86400000);
    QCOMPARE(options.Interfaces_Timer.interval(), 15000);
    QCOMPARE(options.Uptime_Timer.interval(), 1000);
    QVERIFY(child<QAction>(window, "LogInterval15")->isChecked());
    // Auto-reconnect depends on the connection monitoring, which is off by default, so its menu
    // item is greyed.
    QVERIFY(!child<QAction>(window, "AutoReconnect")->isEnabled());

    // "Reset defaults" puts the factory values back without asking the router.
    child<QLineEdit>(window, "IPaddress_Edit")->setText(QStringLiteral("127.0.0.9"));
    child<QPushButton>(window, "GenSysInfoDeafults_But")->click();
    QCOMPARE(child<QLineEdit>(window, "IPaddress_Edit")->text(), QStringLiteral("192.168.0.1"));
    // Still the single request of the start-up, so the click refilled the boxes and sent nothing.
    QCOMPARE(client.hosts.size(), 1);
}

void TestMainWindow::missingRowsShowTheirMessages_data() {
    QTest::addColumn<QByteArrayList>("descriptions");
    QTest::addColumn<QStringList>("messages");
    // The order of the rows does not matter: ethernet and ppp channel 1 are found at 1 and 2, and
    // only ppp1 is missing, which gives the single WAN message.
    QTest::newRow("no ppp1") << QByteArrayList{"ethernet", "ppp channel 1", "atm"}
                             << QStringList{QStringLiteral("info:Error: Unable to find WAN interface")};
    // Descriptions must match to the letter. A capital E loses the LAN row and one trailing blank
    // loses the PPP row, while ppp1 is found, so two messages are due.
    QTest::newRow("case and blank differ")
        << QByteArrayList{"Ethernet", "ppp channel 1 ", "ppp1"}
        << QStringList{QStringLiteral("info:Error: Unable to find LAN interface"),
                       QStringLiteral("info:Error: Unable to find PPP interface")};
    QTest::newRow("no interfaces") << QByteArrayList{}
                                   << QStringList{QStringLiteral("info:Error: Unable to find LAN interface"),
                                                  QStringLiteral("info:Error: Unable to find PPP interface"),
                                                  QStringLiteral("info:Error: Unable to find WAN interface")};
}

void TestMainWindow::missingRowsShowTheirMessages() {
    QFETCH(QByteArrayList, descriptions);
    QFETCH(QStringList, messages);
    ScriptedAgent agent;
    // The row count is a one-byte integer: three descriptions give the byte 3 and the empty list
    // gives the byte 0, which is a valid answer of no interfaces and not a missing one.
    agent.set("1.3.6.1.2.1.2.1.0", Ber::Integer, QByteArray(1, char(descriptions.size())));
    for (int row = 1; row <= descriptions.size(); ++row)
        agent.set("1.3.6.1.2.1.2.2.1.2." + QByteArray::number(row), Ber::OctetString, descriptions[row - 1]);
    writeSettings(agent.port());
    UdpClient client({agent.port(), std::chrono::milliseconds(2000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    // Only the leading messages are compared, so anything the start-up says after them does not
    // matter here. The list is then cleared, and the update below has to match in full.
    QCOMPARE(dialogs.shown.mid(0, messages.size()), messages);
    dialogs.shown.clear();
    // Every update repeats the search while a row is missing, with its messages.
    QCoro::waitFor(window.systemPage()->GenSysInfoClick());
    QCOMPARE(dialogs.shown, messages);
    // Missing rows are reported but are not a failed read, so the status bar ends at Ready.
    QCOMPARE(window.statusText(), QStringLiteral(" Ready"));
}

void TestMainWindow::endToEndAgainstTheSimulator() {
    TestSupport::RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    writeSettings(sim.snmpPort(), "[Options]\r\n");
    {
        // WriteOnly truncates, so this replaces the settings written just above. The community is
        // the one the simulator is addressed with, not the public of writeSettings().
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(LoopbackWebHosts);
        file.write(NoTelnetProbe);
        file.write("[System Info Settings]\r\nIP=127.0.0.1\r\nCommunity=qorvent\r\n");
    }
    UdpClient client({sim.snmpPort(), std::chrono::milliseconds(500)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    QCOMPARE(dialogs.shown, QStringList());
    QCOMPARE(window.statusText(), QStringLiteral(" Ready"));
    // These rows differ from the 2, 5 and 6 of addRouter(), and WAN comes before PPP, so a window
    // with fixed row numbers or a fixed order could not pass both tests.
    QCOMPARE(window.routerInterfaces().LanIndex, QByteArray("4"));
    QCOMPARE(window.routerInterfaces().PppIndex, QByteArray("6"));
    QCOMPARE(window.routerInterfaces().WanIndex, QByteArray("5"));
    QVERIFY(child<QLabel>(window, "RouterDesc_Label")->text().startsWith(QStringLiteral("D-Link DSL-504")));
    QVERIFY(child<QLabel>(window, "uptime_label")->text().endsWith(QStringLiteral(" secs")));

    // A set is read back from the router.
    auto *contact = child<QLineEdit>(window, "Contact_Edit");
    // The quotes make the round trip visible. The box holds them as typed and loses them only when
    // it is filled from the value read back, so the text without quotes cannot be what the user
    // left there.
    contact->setText(QStringLiteral("Attic \"north\""));
    child<QPushButton>(window, "SetContactBut")->click();
    QTRY_COMPARE(contact->text(), QStringLiteral("Attic north"));
    QTRY_COMPARE(window.statusText(), QStringLiteral(" Ready"));

    // The router goes silent: the update ends in the error text and a beep, labels stay.
    const QString description = child<QLabel>(window, "RouterDesc_Label")->text();
    // The reply of the control channel starts with ok when the command was taken. Without this
    // check a refused command would make the next steps fail for an unclear reason.
    QCOMPARE(sim.control("silent snmp on").left(2), QByteArray("ok"));
    // The beeps are counted from here, so those of the earlier steps do not matter: the failed
    // update adds one and the failed set a second.
    const int beeps = window.beeps();
    QCoro::waitFor(window.GetValuesBut(Ui::Caller::UpdateButton));
    QCOMPARE(window.statusText(), QStringLiteral(" Error: Check IP address and/or SNMP community name"));
    QCOMPARE(window.beeps(), beeps + 1);
    QCOMPARE(child<QLabel>(window, "RouterDesc_Label")->text(), description);

    // A set that gets no answer: "Set failed", and the community shown masked only.
    auto *domain = child<QLineEdit>(window, "Domain_Edit");
    domain->setText(QStringLiteral("new.name"));
    child<QPushButton>(window, "SetDomainBut")->click();
    QTRY_COMPARE(domain->text(), QStringLiteral("Set failed"));
    // One mask character for each of the seven letters of qorvent, in whatever character the
    // window uses for passwords.
    const QString mask(7, window.passwordMask());
    QCOMPARE(window.statusText(),
             QStringLiteral(" Error: Is \"") + mask + QStringLiteral("\" community writable?"));
    QVERIFY(!window.statusText().contains(QStringLiteral("qorvent")));
    QCOMPARE(window.beeps(), beeps + 2);
}

void TestMainWindow::updateButtonRules() {
    RecordingClient client;
    ScriptedDialogs dialogs;
    // FormCreate() is not run here. The rules below belong to the pages themselves and need no
    // start-up and no router.
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    auto *pages = child<QTabWidget>(window, "PageControl");
    auto *update = child<QPushButton>(window, "GetValues_But");
    QCOMPARE(pages->count(), 12);
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i)
        captions << pages->tabText(i);
    QCOMPARE(captions,
             (QStringList{QStringLiteral("System"), QStringLiteral("Quota"), QStringLiteral("ADSL"),
                          QStringLiteral("History"), QStringLiteral("Interfaces"), QStringLiteral("IP"),
                          QStringLiteral("ICMP"), QStringLiteral("TCP"), QStringLiteral("UDP"),
                          QStringLiteral("SNMP"), QStringLiteral("Misc"), QStringLiteral("Debug")}));

    pages->setCurrentWidget(child<QWidget>(window, "Debug"));
    // Polled, because the button need not have changed by the time setCurrentWidget() returns.
    QTRY_VERIFY(!update->isEnabled());
    QCOMPARE(window.helpContext(), 210);
    const auto before = client.hosts.size();
    QCoro::waitFor(window.GetValuesBut(Ui::Caller::UpdateButton));
    QCOMPARE(client.hosts.size(), before); // nothing to read on the Debug page

    pages->setCurrentWidget(child<QWidget>(window, "GenSysInfo"));
    QTRY_VERIFY(update->isEnabled());
    QTRY_COMPARE(window.helpContext(), 110);
    pages->setCurrentWidget(child<QWidget>(window, "Misc"));
    QTRY_VERIFY(!update->isEnabled());
    // The Help button is the window's default button.
    QVERIFY(child<QPushButton>(window, "Help_But")->isDefault());
}

void TestMainWindow::optionsTimersAndPausing() {
    RecordingClient client;
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    auto &options = window.options();
    auto *monitor = child<QAction>(window, "Recordlog");
    auto *autoReconnect = child<QAction>(window, "AutoReconnect");

    // trigger() acts like a click on the menu item: it flips the check mark and runs the handler,
    // so each later call on the same action undoes the one before.
    monitor->trigger();
    QVERIFY(monitor->isChecked());
    QVERIFY(options.Connect_Timer.isActive());
    QVERIFY(autoReconnect->isEnabled() && !autoReconnect->isChecked());
    autoReconnect->trigger();
    QVERIFY(autoReconnect->isChecked());

    // Editing the router address pauses the checks; leaving the box resumes them.
    auto *address = child<QLineEdit>(window, "IPaddress_Edit");
    focus(address, QEvent::FocusIn);
    QVERIFY(!options.Connect_Timer.isActive());
    focus(address, QEvent::FocusOut);
    QVERIFY(options.Connect_Timer.isActive());

    // Unchecking stops the checks and any pending reconnect, and greys "Auto-reconnect".
    options.AutoReconnect_Timer.start();
    monitor->trigger();
    QVERIFY(!options.Connect_Timer.isActive() && !options.AutoReconnect_Timer.isActive());
    QVERIFY(!autoReconnect->isEnabled() && !autoReconnect->isChecked());
    // Switching the monitoring on again makes auto-reconnect available but does not bring its
    // check mark back; the earlier choice is dropped and the user has to make it again.
    monitor->trigger();
    QVERIFY(autoReconnect->isEnabled() && !autoReconnect->isChecked());

    // An interval chosen while the display is off changes the interval only.
    child<QAction>(window, "QuotaUpdate5")->trigger();
    // Five minutes in milliseconds, up from the default 900000. The check marks act as a group, so
    // the item for 15 has to lose its mark.
    QCOMPARE(options.Quota_Timer.interval(), 300000);
    QVERIFY(!options.Quota_Timer.isActive());
    QVERIFY(child<QAction>(window, "QuotaUpdate5")->isChecked());
    QVERIFY(!child<QAction>(window, "QuotaUpdate15")->isChecked());

    // A timer that is off stays off through the pause.
    focus(child<QLineEdit>(window, "community_edit"), QEvent::FocusIn);
    focus(child<QLineEdit>(window, "community_edit"), QEvent::FocusOut);
    QVERIFY(!options.Quota_Timer.isActive());

    // "Show" chosen while "Show" is checked flips back to "Hide".
    child<QAction>(window, "PasswordShow")->trigger();
    QVERIFY(options.showPassword());
    child<QAction>(window, "PasswordShow")->trigger();
    QVERIFY(!options.showPassword());
    QVERIFY(child<QAction>(window, "PasswordHide")->isChecked());
}

void TestMainWindow::uptimeDisplay() {
    ScriptedAgent agent;
    addRouter(agent);
    writeSettings(agent.port());
    UdpClient client({agent.port(), std::chrono::milliseconds(300)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    auto &options = window.options();
    child<QAction>(window, "Realtimeupdating")->trigger();
    QVERIFY(options.Uptime_Timer.isActive());

    // Another page is on view: a tick reads nothing.
    child<QTabWidget>(window, "PageControl")->setCurrentWidget(child<QWidget>(window, "Debug"));
    const auto requests = agent.requests().size();
    // The braces build the private argument of QTimer::timeout, which lets the test fire a tick at
    // once instead of waiting for the interval.
    Q_EMIT options.Uptime_Timer.timeout({});
    // A read of the tick would have gone out before this one, on the same loopback path to the
    // same agent: once this is answered, the agent has seen everything the tick sent.
    QVERIFY(QCoro::waitFor(client.SnmpGet("1.3.6.1.2.1.1.5.0", "public", QStringLiteral("127.0.0.1"))).ok);
    // The one extra request is the test's own read just above; a tick that had read anything would
    // make it two or more.
    QCOMPARE(agent.requests().size(), requests + 1);

    // On the System page a tick that gets no answer stops the display and unchecks it.
    child<QTabWidget>(window, "PageControl")->setCurrentWidget(child<QWidget>(window, "GenSysInfo"));
    QTRY_COMPARE(window.statusText(), QStringLiteral(" Ready"));
    // From here on the same agent receives requests but no longer answers, so the router falls
    // silent in the middle of a session.
    agent.setHandler([](const Message &, int) { return std::nullopt; });
    Q_EMIT options.Uptime_Timer.timeout({});
    QTRY_VERIFY(!options.Uptime_Timer.isActive());
    QVERIFY(!child<QAction>(window, "Realtimeupdating")->isChecked());
    QCOMPARE(window.statusText(), QStringLiteral(" Error: Check IP address and/or SNMP community name"));
}

void TestMainWindow::communityGoesOutAsTheSettingsFileHasIt_data() {
    QTest::addColumn<QByteArray>("community"); // as the settings file holds it
    QTest::newRow("ascii") << QByteArray("public");
    // The accented letter takes two bytes in UTF-8, c3 a9. A detour through Latin-1 would send the
    // single byte e9 instead, and the comparison of raw bytes would catch it.
    QTest::newRow("accented") << QByteArray("priv\xc3\xa9");
    QTest::newRow("cjk") << QByteArray("\xe5\x85\xac\xe9\x96\x8b");
}

void TestMainWindow::communityGoesOutAsTheSettingsFileHasIt() {
    QFETCH(QByteArray, community);
    ScriptedAgent agent;
    addRouter(agent);
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(LoopbackWebHosts);
        file.write("[System Info Settings]\r\nIP=127.0.0.1\r\nCommunity=" + community + "\r\n");
    }
    UdpClient client({agent.port(), std::chrono::milliseconds(2000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    // Without this check an agent that was never asked would let the loop below pass without
    // comparing anything.
    QVERIFY(!agent.requests().isEmpty());
    for (const auto &request : agent.requests())
        QCOMPARE(request.community, community);
    QCOMPARE(window.statusText(), QStringLiteral(" Ready"));
}

void TestMainWindow::periodicAnswerPutsReadyBack_data() {
    QTest::addColumn<QString>("timer");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QString routerError = QStringLiteral(" Error: Check IP address and/or SNMP community name");
    const QString ready = QStringLiteral(" Ready");
    const QString refused = QStringLiteral(" Error: Is \"******\" community writable?");
    const QString notNumber = QStringLiteral(" Error: \"x\" is not a whole number; nothing was sent");
    // Only the router error may be cleared by a periodic answer, since that answer proves it out
    // of date. The rows with equal before and after hold the other half of the rule: an answered
    // timer read says nothing about a refused set or a bad value, so those texts stay, and an
    // empty bar stays empty.
    QTest::newRow("uptime after the router error") << QStringLiteral("uptime") << routerError << ready;
    QTest::newRow("connection check after the router error")
        << QStringLiteral("connect") << routerError << ready;
    QTest::newRow("uptime leaves a refused set") << QStringLiteral("uptime") << refused << refused;
    QTest::newRow("connection check leaves a refused set") << QStringLiteral("connect") << refused << refused;
    QTest::newRow("uptime leaves a bad value") << QStringLiteral("uptime") << notNumber << notNumber;
    QTest::newRow("uptime leaves an empty bar") << QStringLiteral("uptime") << QString() << QString();
}

void TestMainWindow::periodicAnswerPutsReadyBack() {
    QFETCH(QString, timer);
    QFETCH(QString, before);
    QFETCH(QString, after);
    ScriptedAgent agent;
    addRouter(agent);
    // Row 5 is the one addRouter() describes as ppp channel 1; it is given no column 8 there, so
    // the link state is added here.
    agent.set("1.3.6.1.2.1.2.2.1.8.5", Ber::Integer, "\x01"); // the PPP link is up
    writeSettings(agent.port());
    UdpClient client({agent.port(), std::chrono::milliseconds(2000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    child<QTabWidget>(window, "PageControl")->setCurrentWidget(child<QWidget>(window, "GenSysInfo"));
    QTRY_COMPARE(window.statusText(), QStringLiteral(" Ready"));
    // Placed in the bar by hand, so each row starts from an exact text without having to bring
    // about the failure behind it.
    window.setStatusText(before);
    const auto requests = agent.requests().size();
    if (timer == QLatin1String("uptime")) {
        Q_EMIT window.options().Uptime_Timer.timeout({});
        // The signal returns before the answer is in, so the test first waits for the request to
        // reach the agent and then polls for the text.
        QTRY_VERIFY(agent.requests().size() > requests);
        QTRY_COMPARE(window.statusText(), after);
        QCOMPARE(child<QLabel>(window, "uptime_label")->text(),
                 QStringLiteral("01 days 10 hours 17 mins 36 secs"));
    } else {
        // This handler is a coroutine that can be awaited directly, so once it returns the check
        // is over and plain comparisons will do.
        QCoro::waitFor(window.adslPage()->Connect_TimerTimer());
        QVERIFY(agent.requests().size() > requests);
        QCOMPARE(window.statusText(), after);
    }
    // A link that is up gives the periodic work no reason to raise a box.
    QCOMPARE(dialogs.shown, QStringList());
}

void TestMainWindow::closeFlowWritesSettingsFirst() {
    RecordingClient client;
    ScriptedDialogs dialogs;
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(LoopbackWebHosts);
        file.write(NoTelnetProbe);
        file.write("[System Info Settings]\r\nIP=127.0.0.1\r\nCommunity=SecretCommunity\r\n");
    }
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    // Turns the monitoring on, so the file written at closing must hold a value that differs from
    // the start, Link logging=1.
    child<QAction>(window, "Recordlog")->trigger();
    window.show();

    QString atQuestion;
    // Reads the file at the very moment the question is asked. Reading it after the close could
    // not tell whether the settings were written before the answer or because of it.
    dialogs.onQuestion = [&] { atQuestion = iniText(settingsPath()); };
    // The refusal has to leave the window open, although the settings have been saved by then.
    dialogs.answers = {false};
    window.close();
    QTRY_COMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown.first(), QStringLiteral("question:Close Velmora Utility?"));
    // Written before the question, in full, and without the community in clear.
    QVERIFY(atQuestion.contains(QStringLiteral("Link logging=1")));
    QVERIFY(atQuestion.contains(QStringLiteral("[System Info Settings]")));
    QVERIFY(atQuestion.contains(QStringLiteral("IP=127.0.0.1")));
    QVERIFY(!atQuestion.contains(QStringLiteral("SecretCommunity")));
    QVERIFY(window.isVisible());

    dialogs.answers = {true};
    window.close();
    QTRY_VERIFY(!window.isVisible());
    // An empty connection log: no second question.
    QCOMPARE(dialogs.shown.size(), 2);
}

void TestMainWindow::helpHasATopicForEveryContext() {
    RecordingClient client;
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    auto *help = window.helpWindow();
    // A new help context in the window needs its number in this list and a topic in the help
    // window.
    const int contexts[] = {10,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  100, 110, 120,
                            130, 131, 132, 135, 140, 150, 151, 152, 153, 160, 170, 171, 180, 190, 200, 210};
    for (const int context : contexts)
        QVERIFY2(help->hasTopic(context), qPrintable(QString::number(context)));
    // Sets the context without turning to another page, so the click shows that the Help button
    // follows the stamped number and not the page on view.
    window.stampHelpContext(140);
    child<QPushButton>(window, "Help_But")->click();
    QCOMPARE(help->currentTitle(), QStringLiteral("Interfaces page"));
    QVERIFY(help->isVisible());
}

void TestMainWindow::enterPressesHelp_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("help");
    QTest::newRow("router address box") << QStringLiteral("IPaddress_Edit") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter in the community box")
        << QStringLiteral("community_edit") << int(Qt::Key_Enter) << true;
    QTest::newRow("tab bar") << QStringLiteral("tab bar") << int(Qt::Key_Return) << true;
    QTest::newRow("read-only pane") << QStringLiteral("TCPTable_Memo") << int(Qt::Key_Return) << true;
    QTest::newRow("Update button") << QStringLiteral("GetValues_But") << int(Qt::Key_Return) << true;
    // The exception to the rule: this box can be edited, so Enter has to break the line there and
    // must not open the help.
    QTest::newRow("connection log takes Enter")
        << QStringLiteral("LinkLog_Memo") << int(Qt::Key_Return) << false;
}

void TestMainWindow::enterPressesHelp() {
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(bool, help);
    RecordingClient client;
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    window.show();
    // Keyboard focus can only be given to a widget that is on the screen, so the test waits until
    // the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *pages = child<QTabWidget>(window, "PageControl");
    QWidget *target = control == QLatin1String("tab bar") ? static_cast<QWidget *>(pages->tabBar())
                                                          : window.findChild<QWidget *>(control);
    QVERIFY(target);
    // Walks from the control up through its parents and turns to the page that contains it.
    // indexOf() gives -1 for each widget that is not a page, and for the tab bar no parent
    // matches, so the page stays as it is.
    for (QWidget *page = target; page; page = page->parentWidget()) {
        if (pages->indexOf(page) >= 0)
            pages->setCurrentWidget(page);
    }
    // The connection log sits on the second tab of a tab widget nested in the ADSL page, which the
    // walk above does not turn.
    if (control == QLatin1String("LinkLog_Memo"))
        child<QTabWidget>(window, "ADSL_PageControl")->setCurrentIndex(1);
    target->setFocus();
    // The keypad key carries its own modifier, as it does on a real keyboard, so a handler that
    // insists on no modifiers at all would miss it.
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // findChild() only looks and creates nothing, so null is a valid result here and means that no
    // help window has been made yet.
    auto *helpWindow = window.findChild<Ui::HelpWindow *>();
    if (help) {
        QTRY_VERIFY(helpWindow = window.findChild<Ui::HelpWindow *>());
        QTRY_VERIFY(helpWindow->isVisible());
        QCOMPARE(helpWindow->currentTitle(), window.helpWindow()->currentTitle());
    } else {
        QCoreApplication::processEvents();
        QVERIFY(!helpWindow || !helpWindow->isVisible());
        // An empty document has one block, and Enter splits it into two, so a count of 2 shows
        // that the key reached the editor.
        QCOMPARE(qobject_cast<QPlainTextEdit *>(target)->document()->blockCount(), 2);
    }
}

void TestMainWindow::aboutBoxShowsEveryLineWhole_data() {
    QTest::addColumn<QString>("website");
    QTest::addColumn<QString>("email");
    QTest::newRow("usual") << QStringLiteral("http://127.0.0.1:1/") << QStringLiteral("me@example.invalid");
    // A web address and a mail address much longer than usual, so a label of fixed size would cut
    // them off.
    QTest::newRow("long") << QStringLiteral(
                                 "http://127.0.0.1:1/a/rather/long/path/to/the/program/page/index.html")
                          << QStringLiteral("someone.with.a.long.name@mail.example.invalid");
}

void TestMainWindow::aboutBoxShowsEveryLineWhole() {
    QFETCH(QString, website);
    QFETCH(QString, email);
    App::WebAddresses addresses;
    addresses.UpdateHost = addresses.ProbeHost = QStringLiteral("127.0.0.1:9");
    addresses.WebSiteAddress = website;
    addresses.ContactMailAddress = email;
    addresses.RouterMakerSiteAddress = QStringLiteral("http://127.0.0.1:1/maker");
    Ui::AboutBox box(addresses);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    for (QLabel *label : box.findChildren<QLabel *>()) {
        // A wrapping label needs the height of its text at its width; any other its whole size.
        const QSize wanted =
            label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->sizeHint();
        QVERIFY2(label->width() >= wanted.width() && label->height() >= wanted.height(),
                 qPrintable(QStringLiteral("%1: %2x%3 < %4x%5")
                                .arg(label->objectName(), QString::number(label->width()),
                                     QString::number(label->height()), QString::number(wanted.width()),
                                     QString::number(wanted.height()))));
        // The label's position is relative to its parent, which may be a nested widget, so it is
        // mapped to the box before the rectangles are compared.
        QVERIFY(box.rect().contains(QRect(label->mapTo(&box, QPoint()), label->size())));
    }
    QVERIFY(box.screen()->availableGeometry().contains(box.frameGeometry()));
}

void TestMainWindow::helpWindowFitsTheScreenWithOneName() {
    // The display name belongs to the whole process and not to this window, so the old one is kept
    // and put back for the tests that follow.
    const QString shownName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmora Utility"));
    RecordingClient client;
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    const QRect area = window.screen()->availableGeometry();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Puts the window into the bottom right corner, where a help window placed relative to it has
    // the least room. On an area of 800 by 600 a window of 600 by 400 goes to 199,199, since the
    // last pixel is at 799,599.
    window.move(area.bottomRight() - QPoint(window.frameGeometry().width(), window.frameGeometry().height()));
    auto *help = window.helpWindow();
    help->showContext(140);
    QVERIFY(help->isVisible());
    // The platform adds the program's name to a title that does not already end with it.
    QVERIFY2(help->windowTitle().endsWith(QStringLiteral("Velmora Utility")),
             qPrintable(help->windowTitle()));
    QCOMPARE(help->windowTitle().count(QStringLiteral("Velmora Utility")), 1);
    QVERIFY2(area.contains(help->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                  .arg(help->frameGeometry().x())
                                                                  .arg(help->frameGeometry().y())
                                                                  .arg(help->frameGeometry().width())
                                                                  .arg(help->frameGeometry().height())));
    QGuiApplication::setApplicationDisplayName(shownName);
}

// Relative luminance, from 0 for black to 1 for white. Each channel is first turned from its
// stored value into linear light, and the three weights add up to 1. Averaging the stored values
// instead would misjudge dark colours.
double luminance(const QColor &colour) {
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void TestMainWindow::marksAndFrameReadInBothThemes_data() {
    QTest::addColumn<QPalette>("palette");
    QPalette light(QColor(239, 239, 239), QColor(239, 239, 239));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Text, Qt::black);
    // The first colour is for buttons and the second for windows, so the marks of the dark row are
    // measured against 42,42,42.
    QPalette dark(QColor(53, 53, 53), QColor(42, 42, 42));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    QTest::newRow("light") << light;
    QTest::newRow("dark") << dark;
}

void TestMainWindow::marksAndFrameReadInBothThemes() {
    QFETCH(QPalette, palette);
    RecordingClient client;
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    // Set after the window has been built, so colours picked once in the constructor and never
    // renewed would show up here as a poor contrast.
    window.setPalette(palette);
    const QColor background = palette.color(QPalette::Window);
    for (const char *name :
         {"Bar95_Label", "Bar85_Label", "Bar75_Label", "Bar65_Label", "Bar50_Label", "Bar25_Label"}) {
        auto *mark = child<QLabel>(window, name);
        QVERIFY(mark);
        const double ratio = contrast(mark->palette().color(QPalette::WindowText), background);
        // On the light background, with a luminance of about 0.86, a ratio of 3 needs a mark below
        // about 0.25; on the dark one, at about 0.02, it needs a mark above about 0.17.
        QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(ratio)));
    }

    // The router information frame has all four edges.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *frame = child<QFrame>(window, "FirmUpPanel");
    const QImage image = frame->grab().toImage();
    QVERIFY(!image.isNull());
    const int w = image.width();
    const int h = image.height();
    // The reference pixel lies just below the top edge in the middle of the width, one pixel past
    // the frame line.
    const QColor inside = image.pixelColor(w / 2, frame->frameWidth() + 1);
    // The middle of each side on the outermost pixel. An image of 100 by 40 is read at 50,0 and
    // 50,39 and at 0,20 and 99,20, since the last column and row are one less than the size.
    const QPoint edges[] = {{w / 2, 0}, {w / 2, h - 1}, {0, h / 2}, {w - 1, h / 2}};
    for (const QPoint &edge : edges) {
        const double ratio = contrast(image.pixelColor(edge), inside);
        QVERIFY2(ratio >= 3.0,
                 qPrintable(QStringLiteral("edge %1,%2: %3").arg(edge.x()).arg(edge.y()).arg(ratio)));
    }
}

void TestMainWindow::oddSettingsLoadAsTold() {
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(LoopbackWebHosts);
        // Each entry is off in its own way: a switch without the one it depends on, a number that
        // is no menu choice, a word in the wrong case, or a number other than 1 used as a yes.
        file.write(
            "[System Info Settings]\r\nIP=127.0.0.1\r\n[Options]\r\nLink logging=0\r\nAutoreconnect=Yes\r\n"
            "Link check=7\r\nHide in task bar=yes\r\nRouter uptime=2\r\nUptime update=30\r\n"
            "Telnet on startup=enabled\r\nPassword=1\r\n");
    }
    RecordingClient client;
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    auto &options = window.options();
    QVERIFY(!options.autoReconnectChecked() && !options.autoReconnectEnabled()); // needs "Link logging"
    QCOMPARE(options.Connect_Timer.interval(), 15000);                           // 7 is no menu item
    QVERIFY(!options.hideInTaskBar());                                           // "Yes" only, case included
    QVERIFY(options.uptimeRealTime());                                           // any non-zero number
    QVERIFY(options.Uptime_Timer.isActive());
    QCOMPARE(options.Uptime_Timer.interval(), 30000);
    // The lower-case word in the file does not count as enabled.
    QVERIFY(!options.telnetOnStartup());
    QVERIFY(options.showPassword());
    QVERIFY(child<QAction>(window, "PasswordShow")->isChecked());

    window.show();
    // No answers are scripted here, and the question then lets the window close.
    window.close();
    QTRY_VERIFY(!window.isVisible());
    const QString saved = iniText(settingsPath());
    // What is saved is the state the window settled on, not the text it found: Yes has become No,
    // 7 has become 15 and enabled has become Disabled, while the valid 30 goes back unchanged.
    QVERIFY(saved.contains(QStringLiteral("Autoreconnect=No")));
    QVERIFY(saved.contains(QStringLiteral("Link check=15")));
    QVERIFY(saved.contains(QStringLiteral("Hide in task bar=No")));
    QVERIFY(saved.contains(QStringLiteral("Uptime update=30")));
    QVERIFY(saved.contains(QStringLiteral("Telnet on startup=Disabled")));
}

void TestMainWindow::unwritableSettingsSayWhyAndStillAsk() {
    // A settings directory that cannot be created: the user is told, and may still close.
    const QString path = QStringLiteral("/proc/velmora-none/velmora.ini");
    RecordingClient client;
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, path});
    window.show();
    window.close();
    QTRY_VERIFY(!window.isVisible());
    // Exactly two boxes in this order: the reason for the failed write, then the usual question.
    // The failure must neither block the close nor replace the question.
    QCOMPARE(dialogs.shown.size(), 2);
    QVERIFY2(dialogs.shown[0].startsWith(QStringLiteral("error:Unable to write to ")),
             qPrintable(dialogs.shown[0]));
    QCOMPARE(dialogs.shown[1], QStringLiteral("question:Close Velmora Utility?"));
}

void TestMainWindow::secondUpdateWaitsForTheFirst() {
    // Every answer comes 30 ms late; the window keeps running meanwhile.
    ScriptedAgent agent;
    addRouter(agent);
    writeSettings(agent.port());
    int outstanding = 0;
    int most = 0;
    agent.setHandler([&](const Message &request, int) -> std::optional<QByteArray> {
        // Counts the requests received but not yet answered and keeps the peak. Two requests out
        // together would raise the peak to 2, and it never falls back, so even a brief overlap
        // shows at the end.
        most = std::max(most, ++outstanding);
        // The sender's port is taken now, because the reply leaves 30 ms later. The request is
        // copied into the timer's lambda for the same reason: the reference ends with this call.
        const auto sender = agent.senderPort();
        // With the agent as context object the delayed reply is dropped if the agent is gone
        // before the timer fires.
        QTimer::singleShot(30, &agent, [&agent, &outstanding, request, sender] {
            --outstanding;
            agent.reply(agent.standardAnswer(request).value(), sender);
        });
        // Tells the agent to send nothing now; the timer sends the real answer.
        return std::nullopt;
    });
    UdpClient client({agent.port(), std::chrono::milliseconds(2000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    const auto afterStart = agent.requests().size();

    auto *update = child<QPushButton>(window, "GetValues_But");
    update->click();
    update->click();
    update->click();
    // One update at a time: never two requests out together; the clicks made during the first
    // update give one more update, not two.
    QTRY_COMPARE_WITH_TIMEOUT(agent.requests().size(), afterStart + 2 * 7, 10000);
    QTRY_COMPARE(window.statusText(), QStringLiteral(" Ready"));
    // A third update would start as the second ends, before this request of the test's own goes out.
    QVERIFY(QCoro::waitFor(client.SnmpGet("1.3.6.1.2.1.1.5.0", "public", QStringLiteral("127.0.0.1"))).ok);
    QCOMPARE(agent.requests().size(), afterStart + 2 * 7 + 1);
    QCOMPARE(most, 1);
    QCOMPARE(window.statusText(), QStringLiteral(" Ready"));
}

void TestMainWindow::historyRecordsAfterStartUp() {
    ScriptedAgent agent;
    addRouter(agent);
    // The subdirectory does not exist yet in the fresh temporary directory, so the store has to
    // create it before it can open the file.
    const QString db = m_dir->filePath(QStringLiteral("line/history.sqlite"));
    writeSettings(agent.port(), "[History]\r\nDatabase=" + db.toUtf8() + "\r\nSample interval=10\r\n");
    UdpClient client({agent.port(), std::chrono::milliseconds(2000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    QCOMPARE(dialogs.shown, QStringList());
    auto *page = window.historyPage();
    QVERIFY(page);
    QVERIFY(page->store());
    QVERIFY2(page->store()->isOpen(), qPrintable(page->store()->error()));
    QCOMPARE(page->store()->path(), db);
    QVERIFY(page->sampler()->running());
    QCOMPARE(page->sampler()->interval(), std::chrono::seconds(10));
    // Takes a sample on demand instead of waiting ten seconds for the timer. The outcome can be
    // empty, so it is checked before its fields are read.
    const auto outcome = QCoro::waitFor(page->sampler()->sampleNow());
    QVERIFY(outcome);
    QVERIFY(outcome->reading.answered);
    QVERIFY(outcome->stored);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Ten minutes on either side of the present make room for a slow run, and exactly one row
    // shows that the sample was stored once.
    QCOMPARE(page->store()->samples(now - 600, now + 600).size(), 1);
    // The view filters by its own span, so the span is set around the present, with a minute to
    // spare, before the shown samples are counted.
    page->view().setSpan(now - 3600, now + 60);
    QCOMPARE(page->view().shownSamples().size(), 1);
}

void TestMainWindow::damagedHistoryIsLeftAlone() {
    ScriptedAgent agent;
    addRouter(agent);
    const QString db = m_dir->filePath(QStringLiteral("history.sqlite"));
    // 3000 equal bytes cannot be a database, because an SQLite file begins with a fixed header, so
    // opening it has to fail.
    const QByteArray garbage(3000, '\x42');
    {
        QFile file(db);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    writeSettings(agent.port(), "[History]\r\nDatabase=" + db.toUtf8() + "\r\n");
    UdpClient client({agent.port(), std::chrono::milliseconds(2000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    // No box holds the start-up: the page says why, and the program goes on without history.
    QCOMPARE(dialogs.shown, QStringList());
    auto *page = window.historyPage();
    // The store object still exists after the failure and only reports itself closed, while no
    // sampler is made, so code that uses the sampler must allow for null.
    QVERIFY(!page->store()->isOpen());
    QVERIFY(!page->sampler());
    QVERIFY2(page->view().message().contains(QLatin1String("damaged")), qPrintable(page->view().message()));
    QVERIFY(page->view().message().contains(db));
    QFile file(db);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte: a file the program cannot read must not be repaired, emptied or
    // replaced, since it may hold the user's only copy.
    QCOMPARE(file.readAll(), garbage);
    // The rest of the window works as ever.
    QCOMPARE(window.routerInterfaces().PppIndex, QByteArray("5"));
}

// Supplies main() with a QApplication, which widgets need. The moc file has to be included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
