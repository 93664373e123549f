/*
 * Drives the real main window against a simulated router and checks what the ADSL and quota pages
 * show, log and save. A test starts the simulator, writes a settings file into a fresh temporary
 * directory, builds an SNMP client on the simulator's port, and passes the client, scripted
 * dialogs and settings path to the window. FormCreate then has to run to its end before the pages
 * are used. After that the test changes the router through control commands, runs a page handler
 * or waits for its effect, and compares labels, log text, dialogs or stored files.
 */
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "common/dates.h"
#include "linkfixture.h"
#include "monitor/quota.h"
#include "support/httpserverpeer.h"
#include "ui/adslpage.h"
#include "ui/quotapage.h"

using namespace LinkFixture;
using TestSupport::RouterSimPeer;

namespace {

// Counts lines of the pane's plain text, so a long entry wrapped on screen is still one line. An
// empty pane splits into one empty string, which gives 0 for the non-empty prefixes used here.
int linesStartingWith(const QPlainTextEdit *pane, const QString &prefix) {
    int count = 0;
    for (const QString &line : pane->toPlainText().split(QLatin1Char('\n')))
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

} // namespace

// The window is declared after the client, the dialogs and the simulator in these tests, so it is
// destroyed first and its pointers to them stay valid for its whole life. Keep that order when
// adding a test.
class TestLinkPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void adslPageFillsAndSetsVpi();
    // Qt Test finds the rows of a test by name: the slot with the suffix _data runs first and
    // fills the table that QFETCH reads. Rename the two together, or the test loses its rows.
    void windowKeepsOneSizeWithinTheScreen_data();
    void windowKeepsOneSizeWithinTheScreen();
    void linkMonitorLogsEachChangeOnceAndReconnects();
    void userEditsMarkTheLogChanged_data();
    void userEditsMarkTheLogChanged();
    void quotaDisplay_data();
    void quotaDisplay();
    void wrapAndRestartKeepTheUsedAmount();
    void resetOnTheResetDayHappensOnce();
    void badQuotaTextsChangeNothing();

private:
    // Set by init(), so settingsPath() may be called only from then on; before it the pointer is
    // null.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("velmora.ini")); }
};

void TestLinkPages::initTestCase() {
    // Numbers and dates in the figures below are written the C way.
    QLocale::setDefault(QLocale::c());
}

// Runs before every test function and also before every data row, so no row sees settings or logs
// written by another. Assigning the new directory destroys the previous one, which removes its
// files.
void TestLinkPages::init() {
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestLinkPages::adslPageFillsAndSetsVpi() {
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(writeSettings(settingsPath()));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    // FormCreate is a coroutine; waitFor runs an event loop until it ends, which lets the network
    // answers it depends on arrive.
    QCoro::waitFor(window.FormCreate());
    auto *pages = child<QTabWidget>(window, "PageControl");
    auto *adsl = window.adslPage();
    QVERIFY(adsl);
    pages->setCurrentWidget(adsl);
    // Selecting the tab only starts the read. Waiting for one value and then for the Ready status
    // lets the answers come in, so the comparisons after these two can be made at once, without a
    // wait of their own.
    QTRY_COMPARE(child<QLabel>(window, "DownSpeed_Label")->text(), QStringLiteral("8128 Kbps"));
    QTRY_COMPARE(window.statusText(), QStringLiteral(" Ready"));
    const std::pair<const char *, const char *> expected[] = {
        {"DnAtten_Label", "32 dB"},
        {"DnOutPwr_Label", "19 dBm"},
        {"DnSnr_Label", "11 dB"},
        {"UpSpeed_Label", "832 Kbps"},
        {"UpAtten_Label", "18 dB"},
        {"UpOutPwr_Label", "12 dBm"},
        {"UpSnr_Label", "14 dB"},
        {"User_Label", "velmora@isp.example"},
        {"Pwd_Label", "not-a-real-password"},
        {"Mode_Label", "G.DMT"},
        {"Status_Label", "Showtime"},
    };
    for (const auto &[name, text] : expected)
        QCOMPARE(child<QLabel>(window, name)->text(), QLatin1String(text));
    QCOMPARE(child<QLineEdit>(window, "VPI_Edit")->text(), QStringLiteral("8"));
    QCOMPARE(child<QLineEdit>(window, "VCI_Edit")->text(), QStringLiteral("35"));
    QCOMPARE(child<QLineEdit>(window, "WanIpAddr_Edit")->text(), QStringLiteral("203.0.113.45"));
    // The packet count is not a fixed figure here, so the test asks only that the text parses as
    // an unsigned number; an empty label or a placeholder leaves the flag false.
    bool number = false;
    child<QLabel>(window, "TxPkts_Label")->text().toUInt(&number);
    QVERIFY(number);
    QCOMPARE(window.helpContext(), 130);

    // The password is read either way and shown only while "Show" is chosen.
    QVERIFY(adsl->Pwd_Label->isHidden());
    child<QAction>(window, "PasswordShow")->trigger();
    // isHidden() reports the label's own state. isVisible() would not do: it is false for a child
    // of any window that is not on screen, and this test does not show the window.
    QVERIFY(!adsl->Pwd_Label->isHidden());
    child<QAction>(window, "PasswordShow")->trigger();
    QVERIFY(adsl->Pwd_Label->isHidden());

    // A VPI set is read back from the router.
    adsl->VPI_Edit->setText(QStringLiteral("12"));
    QCoro::waitFor(adsl->SetVPI_ButClick());
    QCOMPARE(adsl->VPI_Edit->text(), QStringLiteral("12"));
    QCOMPARE(window.statusText(), QStringLiteral(" Ready"));
    // The box already held 12 before the click, so its text alone proves little. Asking the
    // simulator directly shows that the value reached the router.
    QVERIFY(sim.control("get 1.3.6.1.4.1.171.11.30.6.1.1.3.1").contains("12"));

    // Inner tabs: their help contexts and the Update button.
    auto *update = child<QPushButton>(window, "GetValues_But");
    adsl->ADSL_PageControl->setCurrentIndex(1);
    QCOMPARE(window.helpContext(), 131);
    QVERIFY(!update->isEnabled());
    adsl->ADSL_PageControl->setCurrentIndex(2);
    QCOMPARE(window.helpContext(), 132);
    QVERIFY(!update->isEnabled());
    // Leaving the page and coming back shows "Connection Info" again.
    pages->setCurrentIndex(0);
    // Lets the first page settle before the ADSL page is selected again, so the return does not
    // overlap with work that the first page may still have in progress.
    QTRY_COMPARE(window.statusText(), QStringLiteral(" Ready"));
    pages->setCurrentWidget(adsl);
    QTRY_COMPARE(adsl->ADSL_PageControl->currentIndex(), 0);
    QVERIFY(update->isEnabled());
    QTRY_COMPARE(window.helpContext(), 130);

    // A refused set: "Set failed" and the community masked.
    QVERIFY(control(sim, {"silent snmp on"}));
    adsl->VCI_Edit->setText(QStringLiteral("40"));
    QCoro::waitFor(adsl->SetVCI_ButClick());
    QCOMPARE(adsl->VCI_Edit->text(), QStringLiteral("Set failed"));
    // The seven mask characters are built from the window's own passwordMask(), so the comparison
    // holds whichever character that returns.
    QCOMPARE(window.statusText(), QStringLiteral(" Error: Is \"") + QString(7, window.passwordMask()) +
                                      QStringLiteral("\" community writable?"));
}

void TestLinkPages::windowKeepsOneSizeWithinTheScreen_data() {
    QTest::addColumn<QByteArray>("firmware");
    QTest::newRow("usual firmware") << QByteArray("V1.00B01T01.EU.20030701");
    // The 30-character piece is appended five times, to 150, and then cut to exactly 144. The
    // other row has 23 characters, so the limit of 100 used in the test below separates the two
    // clearly.
    QByteArray longText;
    while (longText.size() < 144)
        longText += "V1.00B01T01.EU.20030701-build-";
    QTest::newRow("144-character firmware") << longText.left(144);
}

void TestLinkPages::windowKeepsOneSizeWithinTheScreen() {
    QFETCH(QByteArray, firmware);
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(control(sim, {"set 1.3.6.1.4.1.171.11.1.1.1.0 STRING " + firmware}));
    QVERIFY(writeSettings(settingsPath()));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    window.show();
    // Sizes and frame geometry are dependable only once the window system has shown the window, so
    // the size that later checks compare with is taken after this wait.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize size = window.size();
    const QRect area = window.screen()->availableGeometry();
    QVERIFY2(area.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                                                   .arg(window.frameGeometry().width())
                                                                   .arg(window.frameGeometry().height())
                                                                   .arg(area.width())
                                                                   .arg(area.height())));

    // The label keeps the whole text, shows it whole in its tooltip when cut, and so does the copy.
    auto *label = child<QLabel>(window, "firmware_ver_label");
    QCOMPARE(label->text().toLatin1(), firmware);
    // The help event is sent straight to the label, so the tooltip is decided without a real mouse
    // hover and its delay.
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(label, &tip);
    QApplication::processEvents();
    // Works out independently whether the text fits, by comparing its width in the label's font
    // with the room inside the label. The comparison with 100 then pins the result per row: the
    // usual text must fit and the long one must be cut, so neither row can pass by taking the
    // other's branch.
    const bool cut = label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width();
    QCOMPARE(label->toolTip(), cut ? label->text() : QString());
    QCOMPARE(cut, firmware.size() > 100);
    child<QPushButton>(window, "CopyToClipBd_Butn")->click();
    QVERIFY(QApplication::clipboard()->text().toLatin1().startsWith(firmware));

    // Every button is inside the window.
    for (QPushButton *button : window.findChildren<QPushButton *>()) {
        // Buttons on tabs not in front are not visible and are skipped, as are those belonging to
        // another top-level window, whose positions mean nothing in this one. The rest are mapped
        // to window coordinates first, because a button's own position is relative to its parent.
        if (button->isVisibleTo(&window) && button->window() == &window && button->isVisible())
            QVERIFY2(window.rect().contains(QRect(button->mapTo(&window, QPoint()), button->size())),
                     qPrintable(button->objectName()));
    }

    // Filling the ADSL page and every other page leaves the size alone.
    auto *pages = child<QTabWidget>(window, "PageControl");
    // Both size hints are taken before the ADSL page is filled; taken later, they could not show
    // whether the values made the page ask for more room.
    const QSize wanted = window.sizeHint();
    const QSize adslWanted = window.adslPage()->sizeHint();
    QVERIFY(wanted.width() <= size.width() || size.width() + 20 >= area.width()); // cut only by the screen
    pages->setCurrentWidget(window.adslPage());
    QTRY_COMPARE(child<QLabel>(window, "DownSpeed_Label")->text(), QStringLiteral("8128 Kbps"));
    QTRY_COMPARE(window.statusText(), QStringLiteral(" Ready"));
    // The page asks for no more either: the labels had room for these values from the start.
    QCOMPARE(window.adslPage()->sizeHint(), adslWanted);
    QCOMPARE(window.size(), size);
    window.setStatusText(QStringLiteral(" Error: ") + QString(300, QLatin1Char('x')));
    // A layout reacts to a longer text through posted events. Without running them here the size
    // would be compared before the window had a chance to grow.
    QApplication::processEvents();
    QCOMPARE(window.size(), size);
}

void TestLinkPages::userEditsMarkTheLogChanged_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("changed");
    QTest::newRow("typed") << QStringLiteral("type") << true;
    QTest::newRow("pasted") << QStringLiteral("paste") << true;
    QTest::newRow("cut") << QStringLiteral("cut") << true;
    QTest::newRow("backspace") << QStringLiteral("backspace") << true;
    QTest::newRow("copied") << QStringLiteral("copy") << false;
    QTest::newRow("caret moved") << QStringLiteral("move") << false;
}

// Performs one edit on a prepared log through key events, the way a user would, and checks the
// changed flag. The rows that leave the text alone stop there; the others go on to save and clear
// the log.
void TestLinkPages::userEditsMarkTheLogChanged() {
    QFETCH(QString, edit);
    QFETCH(bool, changed);
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(writeSettings(settingsPath()));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    auto *adsl = window.adslPage();
    auto &monitor = adsl->monitor();
    auto *log = adsl->LinkLog_Memo;
    log->setPlainText(QStringLiteral("Disconnected: 15/05/2024 10:00:00\nnote"));
    // The text above was put in by code. Clearing the flag afterwards makes every row start from
    // an unchanged log, whatever setPlainText did to it.
    monitor.setLinkLogChanged(false);

    QApplication::clipboard()->setText(QStringLiteral(" from the clipboard"));
    log->moveCursor(QTextCursor::End);
    if (edit == QLatin1String("type")) {
        QTest::keyClicks(log, QStringLiteral(" by hand"));
    } else if (edit == QLatin1String("paste")) {
        QTest::keyClick(log, Qt::Key_V, Qt::ControlModifier);
    } else if (edit == QLatin1String("cut")) {
        // Selects the last line, "note", back from the caret. With no selection Ctrl+X would
        // remove nothing and the row would expect a change that never took place.
        log->moveCursor(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        QTest::keyClick(log, Qt::Key_X, Qt::ControlModifier);
    } else if (edit == QLatin1String("backspace")) {
        QTest::keyClick(log, Qt::Key_Backspace);
    } else if (edit == QLatin1String("copy")) {
        // Copying and pressing Ctrl alone both send key events without touching the text, so a
        // flag tied to key presses rather than to edits would fail this row.
        log->selectAll();
        QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(log, Qt::Key_Control);
    } else {
        QTest::keyClick(log, Qt::Key_Home);
        QTest::keyClick(log, Qt::Key_Up);
    }
    QCOMPARE(monitor.LinkLogChanged(), changed);
    if (!changed)
        return;

    // Closing offers the edited log; saving it clears the flag, and so does clearing after an edit.
    dialogs.answers = {true, true};
    dialogs.savePath = m_dir->filePath(QStringLiteral("edited"));
    QVERIFY(QCoro::waitFor(window.FormCloseQuery()));
    QVERIFY(dialogs.shown.contains(QStringLiteral("question:Save connection log?")));
    // The chosen path has no extension and the file is found with ".log" added. Line ends are
    // stored as CR LF, with one more after the last line: "a\nb" in the pane becomes "a\r\nb\r\n"
    // on disk.
    QCOMPARE(fileText(dialogs.savePath + QStringLiteral(".log")),
             log->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    QVERIFY(!monitor.LinkLogChanged());
    QTest::keyClicks(log, QStringLiteral("x"));
    QVERIFY(monitor.LinkLogChanged());
    child<QPushButton>(window, "ClearLog_But")->click();
    QVERIFY(!monitor.LinkLogChanged());
    QVERIFY(log->toPlainText().isEmpty());
}

// Takes the link through up, down, testing, up and down again, calling the monitor's poll by hand
// so that the test decides how many polls fall in each state. Log lines are counted from the start
// of the test, so the second disconnection brings the count to 2.
void TestLinkPages::linkMonitorLogsEachChangeOnceAndReconnects() {
    TestSupport::HttpServerPeer web;
    QVERIFY2(web.start(), qPrintable(web.error()));
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // The web peer has to be running before the settings are written, because its port goes into
    // them. With ProbeHost pointing there, reconnect attempts arrive as requests that the peer can
    // count.
    QVERIFY(
        writeSettings(settingsPath(), "[Advanced]\r\nProbeHost=127.0.0.1:" + QByteArray::number(web.port()) +
                                          "\r\nUpdateHost=127.0.0.1:9\r\n"));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    auto *adsl = window.adslPage();
    auto &monitor = adsl->monitor();
    // Attempts follow each other quickly here; the menu's interval is the one the monitor uses.
    window.options().AutoReconnect_Timer.setInterval(100);
    child<QAction>(window, "Recordlog")->trigger();
    child<QAction>(window, "AutoReconnect")->trigger();
    QVERIFY(window.options().autoReconnectChecked());
    auto *log = adsl->LinkLog_Memo;

    // The first poll finds the link up. That is the starting state and not a change, so the log
    // must stay empty.
    QCoro::waitFor(adsl->Connect_TimerTimer());
    QCOMPARE(log->toPlainText(), QString());

    QVERIFY(control(sim, {"link ppp down"}));
    // Three polls in the same state must give one line: it is the change that is logged, not the
    // state.
    for (int i = 0; i < 3; ++i)
        QCoro::waitFor(adsl->Connect_TimerTimer());
    QCOMPARE(linesStartingWith(log, QStringLiteral("Disconnected: ")), 1);
    const QString first = log->toPlainText().split(QLatin1Char('\n')).first();
    QVERIFY2(first.contains(QStringLiteral("  (")) && first.endsWith(QLatin1Char(')')), qPrintable(first));
    QVERIFY(monitor.LinkLogChanged());
    QVERIFY(monitor.reconnectTimerActive());
    // Attempts run on their own timer, so their number depends on how long the test takes. Both
    // checks therefore ask for at least two and not for an exact count.
    QTRY_VERIFY_WITH_TIMEOUT(web.gets(QStringLiteral("/")) >= 2, 15000);
    QTRY_VERIFY(linesStartingWith(log, QStringLiteral("Reconnect attempted: ")) >= 2);

    // Testing changes nothing; up ends the attempts with one line.
    QVERIFY(control(sim, {"link ppp testing"}));
    QCoro::waitFor(adsl->Connect_TimerTimer());
    QCOMPARE(linesStartingWith(log, QStringLiteral("Disconnected: ")), 1);
    QCOMPARE(linesStartingWith(log, QStringLiteral("Reconnected: ")), 0);
    QVERIFY(control(sim, {"link ppp up"}));
    QCoro::waitFor(adsl->Connect_TimerTimer());
    // The second poll with the link up again is there to show that it adds no second "Reconnected"
    // line.
    QCoro::waitFor(adsl->Connect_TimerTimer());
    QCOMPARE(linesStartingWith(log, QStringLiteral("Reconnected: ")), 1);
    QVERIFY(!monitor.reconnectTimerActive());

    // Unchecking "Monitor connection" also stops the attempts the monitor runs.
    QVERIFY(control(sim, {"link ppp down"}));
    QCoro::waitFor(adsl->Connect_TimerTimer());
    QCOMPARE(linesStartingWith(log, QStringLiteral("Disconnected: ")), 2);
    QVERIFY(monitor.reconnectTimerActive());
    // The action was switched on near the start, so triggering it again unchecks it. The link is
    // still down at this point, so it is the unchecking and not a recovery that stops the timer.
    child<QAction>(window, "Recordlog")->trigger();
    QVERIFY(!monitor.reconnectTimerActive());

    // At close the changed log is offered and written.
    dialogs.answers = {true, true};
    dialogs.savePath = m_dir->filePath(QStringLiteral("connection"));
    QVERIFY(QCoro::waitFor(window.FormCloseQuery()));
    QVERIFY(dialogs.shown.contains(QStringLiteral("question:Save connection log?")));
    QVERIFY(dialogs.shown.contains(QStringLiteral("save:velmora_connection")));
    const QString saved = fileText(dialogs.savePath + QStringLiteral(".log"));
    QCOMPARE(saved,
             log->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    QVERIFY(!monitor.LinkLogChanged());
    // Saved: the next close asks no more.
    dialogs.shown.clear();
    QVERIFY(QCoro::waitFor(window.FormCloseQuery()));
    QCOMPARE(dialogs.shown, QStringList{QStringLiteral("question:Close Velmora Utility?")});
}

// The traffic column holds the downloaded and then the uploaded bytes. The quota is 4294967296
// bytes, and shares that are not whole are rounded up to the next byte so that cutting off
// decimals still gives the wanted percentage: 70% is 3006477107.2, written as 3006477108. In the
// last row both directions count: 1717986919 + 1073741824 = 2791728743, just over 65%. The 85% row
// leaves 0.6 Gb, less than one gigabyte, and so expects megabytes: 0.6 * 1024 = 614.4.
void TestLinkPages::quotaDisplay_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("traffic");
    QTest::addColumn<int>("bar");
    QTest::addColumn<Monitor::BarColour>("colour");
    QTest::addColumn<QString>("left");
    // Quota 4 Gb of 1073741824 bytes.
    QTest::newRow("download only, half") << QByteArray("DownloadOnly") << QByteArray("2147483648 999") << 50
                                         << Monitor::BarColour::Green << QStringLiteral("2.0000 Gb (50%)");
    QTest::newRow("download only, 64") << QByteArray("DownloadOnly") << QByteArray("2748779070 0") << 64
                                       << Monitor::BarColour::Green << QStringLiteral("1.4400 Gb (36%)");
    QTest::newRow("download only, 70") << QByteArray("DownloadOnly") << QByteArray("3006477108 0") << 70
                                       << Monitor::BarColour::Yellow << QStringLiteral("1.2000 Gb (30%)");
    QTest::newRow("download only, 85") << QByteArray("DownloadOnly") << QByteArray("3650722202 0") << 85
                                       << Monitor::BarColour::Red << QStringLiteral("614.4000 Mb (15%)");
    QTest::newRow("download and upload, 65")
        << QByteArray("DownloadUpload") << QByteArray("1717986919 1073741824") << 65
        << Monitor::BarColour::Yellow << QStringLiteral("1.4000 Gb");
}

// Usage comes from the difference between two readings. The counters are set before FormCreate,
// which takes the first one, and the row's traffic is added after it; added earlier, it would be
// part of the baseline and count as nothing.
void TestLinkPages::quotaDisplay() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, traffic);
    QFETCH(int, bar);
    QFETCH(Monitor::BarColour, colour);
    QFETCH(QString, left);
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // A line fast enough (100 Gbit/s) to carry the gigabytes below within one reading.
    QVERIFY(control(sim, {"rate wan 0 0", "counter wan 1000 2000",
                          "set 1.3.6.1.4.1.171.11.30.2.3.0 STRING \"100000000\"",
                          "set 1.3.6.1.4.1.171.11.30.2.2.0 STRING \"100000000\""}));
    QVERIFY(writeSettings(settingsPath(), "[Quota]\r\nData=" + data + "\r\nGBQuota=4\r\nMBUsed=0\r\n"));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate()); // takes the baseline
    auto *quota = window.quotaPage();
    // One reading gives no difference yet, so the labels still show their placeholders.
    QCOMPARE(quota->PercentUsed_Label->text(), QStringLiteral("------"));
    QCOMPARE(quota->QuotaRemaining_Label->text(), QStringLiteral("----"));
    QVERIFY(control(sim, {"traffic wan " + traffic}));
    child<QTabWidget>(window, "PageControl")->setCurrentWidget(quota);
    QTRY_COMPARE(quota->PercentUsed_Label->text(), QString::number(bar) + QLatin1Char('%'));
    QCOMPARE(quota->In_ProgressBar->value(), bar);
    QCOMPARE(quota->barColour(), colour);
    QCOMPARE(quota->QuotaRemaining_Label->text(), left);
    QCOMPARE(window.helpContext(), 120);
    QTRY_COMPARE(window.statusText(), QStringLiteral(" Ready"));
    QCOMPARE(dialogs.shown, QStringList());
}

// Follows one used amount through a counter wrap and a router restart. Both can leave the counter
// lower than before, yet they must be counted differently: after a wrap the distance through the
// top of the range counts, after a restart only what the new counter holds.
void TestLinkPages::wrapAndRestartKeepTheUsedAmount() {
    const QString restartData = m_dir->filePath(QStringLiteral("restarted.txt"));
    {
        // The inner block closes the file, and so writes out its buffer, before a simulator is
        // told to read it. The uptime of 100 ticks is one second, which marks the router as just
        // started.
        QFile file(restartData);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1.3.6.1.2.1.1.3.0 TIMETICKS 100\n"
                   "1.3.6.1.2.1.2.1.0 INTEGER 6\n"
                   "1.3.6.1.2.1.2.2.1.2.5 STRING ppp1\n"
                   "1.3.6.1.2.1.2.2.1.8.5 INTEGER 1\n"
                   "1.3.6.1.2.1.2.2.1.10.5 COUNTER 0\n"
                   "1.3.6.1.2.1.2.2.1.16.5 COUNTER 0\n");
    }
    auto sim = std::make_unique<RouterSimPeer>();
    QVERIFY2(sim->start(), qPrintable(sim->error()));
    // Kept because the second simulator must answer on the same port: the client is built once and
    // goes on using it.
    const quint16 port = sim->snmpPort();
    // A line fast enough to carry the traffic below in a moment (the quota counts a wrap only then).
    QVERIFY(control(
        *sim, {"rate wan 0 0", "wrap wan 1000", "set 1.3.6.1.4.1.171.11.30.2.3.0 STRING \"8000000000\""}));
    QVERIFY(writeSettings(settingsPath(), "[Quota]\r\nGBQuota=4\r\nMBUsed=0\r\n"));
    Snmp::UdpClient client({port, std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    auto *quota = window.quotaPage();
    child<QTabWidget>(window, "PageControl")->setCurrentWidget(quota);
    QTRY_COMPARE(window.statusText(), QStringLiteral(" Ready"));
    QCoro::waitFor(quota->QuotaClick(Ui::Caller::UpdateButton));
    QCOMPARE(quota->PercentUsed_Label->text(), QStringLiteral("0%"));

    // 512 MiB more: the counter passes 4294967295 and starts again low.
    QVERIFY(control(*sim, {"traffic wan 536870912 0"}));
    QCoro::waitFor(quota->QuotaClick(Ui::Caller::UpdateButton));
    // 512 MiB of 4096 MiB is 12.5%, shown as 12%: the used share is cut, not rounded. The
    // remaining share expected below is 100 - 12 = 88.
    QCOMPARE(quota->PercentUsed_Label->text(), QStringLiteral("12%"));
    QCOMPARE(quota->QuotaRemaining_Label->text(), QStringLiteral("3.5000 Gb (88%)"));

    // The router restarts: its uptime and counters begin again; 256 MiB pass after it.
    sim.reset();
    sim = std::make_unique<RouterSimPeer>(QStringList{QStringLiteral("--snmp-port"), QString::number(port),
                                                      QStringLiteral("--data"), restartData});
    QVERIFY2(sim->start(), qPrintable(sim->error()));
    QVERIFY(control(*sim, {"rate wan 0 0", "counter wan 0 0", "traffic wan 268435456 0"}));
    QCoro::waitFor(quota->QuotaClick(Ui::Caller::UpdateButton));
    QCOMPARE(window.statusText(), QStringLiteral(" Ready"));
    // 512 + 256 = 768 MiB is 18.75% of the quota, cut to 18%, which leaves 82%. Had the lower
    // counter been taken for another wrap, some 3.75 GiB would have been added in place of 256
    // MiB.
    QCOMPARE(quota->PercentUsed_Label->text(), QStringLiteral("18%"));
    QCOMPARE(quota->QuotaRemaining_Label->text(), QStringLiteral("3.2500 Gb (82%)"));

    // The used amount is what the close stores.
    QVERIFY(QCoro::waitFor(window.FormCloseQuery()));
    // The amount is stored in megabytes with four decimals: 512 from before the restart plus 256
    // after it.
    QVERIFY2(fileText(settingsPath()).contains(QStringLiteral("MBUsed=768.0000\r\n")),
             qPrintable(fileText(settingsPath())));
}

void TestLinkPages::resetOnTheResetDayHappensOnce() {
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // A line fast enough (100 Gbit/s) to carry the gigabyte below within one reading.
    QVERIFY(control(sim, {"rate wan 0 0", "counter wan 1000 2000",
                          "set 1.3.6.1.4.1.171.11.30.2.3.0 STRING \"100000000\""}));
    // Declared before the window, so that the clock outlives the quota page that is given its
    // address.
    FakeClock clock; // 15 May 2024
    const QString lastReset = Dates::ShortDateText(QDate(2024, 4, 15));
    // The old period ends with 1024 MB used, a quarter of the quota. This tells the outcomes apart
    // later: after one reset a further 1 GiB gives 25%, with no reset it would give 50%, and a
    // repeated reset would bring the figure back to 0%.
    QVERIFY(writeSettings(settingsPath(),
                          "[Quota]\r\nGBQuota=4\r\nMBUsed=1024\r\nReset day=15\r\nLast reset date=" +
                              lastReset.toLatin1() + "\r\n",
                          "Quota monitor=1\r\n"));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    auto *quota = window.quotaPage();
    // Must come before FormCreate, because the start-up reading already compares today's date with
    // the reset day.
    quota->setClock(&clock);
    // The start-up reading finds the reset day and begins the new period; the timer's tick does not
    // begin another.
    QCoro::waitFor(window.FormCreate());
    QVERIFY(window.options().Quota_Timer.isActive());
    QCoro::waitFor(quota->Quota_TimerTimer());
    const QString today = Dates::ShortDateText(QDate(2024, 5, 15));
    QCOMPARE(quota->LastResetDate_Label->text(), today);
    QCOMPARE(quota->MBUsed_Edit->text(), QStringLiteral("0"));
    QCOMPARE(quota->PercentUsed_Label->text(), QStringLiteral("0%"));
    QVERIFY(fileText(settingsPath())
                .contains(QStringLiteral("Last reset date=") + today + QStringLiteral("\r\n")));

    // 1 GiB later, same day and the next: no second reset, so the bar climbs to 25; the used box
    // follows the count.
    QVERIFY(control(sim, {"traffic wan 1073741824 0"}));
    clock.when = clock.when.addSecs(3600);
    QCoro::waitFor(quota->Quota_TimerTimer());
    QCOMPARE(quota->PercentUsed_Label->text(), QStringLiteral("25%"));
    QCOMPARE(quota->MBUsed_Edit->text(), QStringLiteral("1024.0000"));
    // Now the 16th, past the reset day, but the reset recorded on the 15th covers this period, so
    // the count must stand.
    clock.when = clock.when.addDays(1);
    QCoro::waitFor(quota->Quota_TimerTimer());
    QCOMPARE(quota->PercentUsed_Label->text(), QStringLiteral("25%"));
    QCOMPARE(quota->LastResetDate_Label->text(), today);
    QCOMPARE(dialogs.shown, QStringList());
}

void TestLinkPages::badQuotaTextsChangeNothing() {
    RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(writeSettings(settingsPath()));
    Snmp::UdpClient client({sim.snmpPort(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    auto *quota = window.quotaPage();
    // A copy, taken before the bad input, so it still holds the old units when they are compared
    // after the refusal.
    const auto units = quota->quota().units();
    quota->Gbytes_Edit->setText(QStringLiteral("lots"));
    QCoro::waitFor(quota->ReDefGB_ButClick());
    QCOMPARE(dialogs.shown.size(), 1);
    QVERIFY(dialogs.shown.constFirst().contains(QStringLiteral("ISP defines one gigabyte as")));
    QCOMPARE(quota->quota().units().BytesPerGigabyte, units.BytesPerGigabyte);
    quota->GBQuota_Edit->setText(QStringLiteral("ten"));
    QCoro::waitFor(quota->CalcQuota_ButClick());
    // The record is not cleared between the two attempts, so 2 means that the second bad text
    // brought exactly one more message; constLast() is that one.
    QCOMPARE(dialogs.shown.size(), 2);
    QVERIFY(dialogs.shown.constLast().contains(QStringLiteral("Your full quota in gigabytes:")));
    QCOMPARE(quota->quota().model().QuotaBytes, 0.0);
    QCOMPARE(window.statusText(), QStringLiteral(" Ready"));
    // A good unit is taken.
    quota->MBytes_Edit->setText(QStringLiteral("1000000"));
    QCoro::waitFor(quota->ReDefMB_ButClick());
    QCOMPARE(quota->quota().units().BytesPerMegabyte, 1000000.0);
}

// Supplies main() with a QApplication, which the widgets need. The test class with Q_OBJECT is
// defined in this source file and not in a header, so its generated meta-object code has to be
// included after it.
QTEST_MAIN(TestLinkPages)
#include "tst_linkpages.moc"
