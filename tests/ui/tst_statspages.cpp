/*
 * Runs the main window against a router made of fixed SNMP values and checks the six statistics
 * pages, the Debug page's dumps, and the saving, copying and printing of text panes. init() builds
 * a fresh agent, settings file and window for each test and waits for the start-up. showPage()
 * then switches the tab and waits for the update to settle, after which the tests read labels and
 * panes by object name. Save names, questions and notices go to ScriptedDialogs, which logs them
 * and answers at once. The window holds pointers to the agent's client and to the dialogs, so it
 * has to be destroyed before them.
 */
#include <QAbstractPrintDialog>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "pages/agentfixture.h"
#include "pages/counterpages.h"
#include "pages/interfacespage.h"
#include "pages/ippage.h"
#include "pages/tcppage.h"
#include "pages/udppage.h"
#include "snmp/codec/valuetext.h"
#include "snmp/udpclient.h"
#include "support/snmpdpeer.h"
#include "ui/mainwindow.h"
#include "ui/panebuttons.h"
#include "ui/scrollmemo.h"

using PagesTest::AgentFixture;
namespace Ber = Snmp::Ber;

// Every settings file a test writes keeps the web addresses on loopback.
const QByteArray LoopbackWebHosts = "[Advanced]\r\nUpdateHost=127.0.0.1:9\r\nProbeHost=127.0.0.1:9\r\n";

namespace {

/// Answers every box at once and remembers what was asked.
class ScriptedDialogs final : public App::Dialogs {
public:
    // One entry per call in call order, led by its kind ("info:", "error:", "question:", "save:"),
    // so a test can check the last dialog or that there was none.
    QStringList shown;
    // The answer to the next save dialogs. An empty path stands for a cancelled dialog.
    QString savePath;

    QCoro::Task<> information(QString text) override {
        shown << QStringLiteral("info:") + text;
        co_return;
    }
    QCoro::Task<> error(QString text) override {
        shown << QStringLiteral("error:") + text;
        co_return;
    }
    QCoro::Task<bool> question(QString text) override {
        shown << QStringLiteral("question:") + text;
        co_return true;
    }
    QCoro::Task<QString> saveFileName(QString defaultName, QStringList filters, QString suffix) override {
        // Name, filters and suffix are joined with bars, as in "save:velmora_udptable|Log file
        // (*.log);Text file (*.txt);Any file (*.*)|log".
        shown << QStringLiteral("save:") + defaultName + QLatin1Char('|') + filters.join(QLatin1Char(';')) +
                     QLatin1Char('|') + suffix;
        const QString chosen = savePath; // a copy: the answer stays for the next save
        co_return chosen;
    }
};

/// A router on a scripted agent: LAN, PPP and WAN at rows 2, 5 and 6, and a value for every page.
void addRouter(AgentFixture &f) {
    f.text("1.3.6.1.2.1.1.1.0", "ADSL Router");
    f.counter("1.3.6.1.2.1.1.3.0", 360000, Ber::TimeTicks); // one hour
    f.text("1.3.6.1.2.1.1.4.0", "admin");
    f.text("1.3.6.1.2.1.1.5.0", "router.home");
    f.text("1.3.6.1.2.1.1.6.0", "attic");
    // Must equal the number of rows written by the loop below.
    f.integer("1.3.6.1.2.1.2.1.0", 6);
    const char *descriptions[] = {"lo", "ethernet", "atm", "aal5", "ppp channel 1", "ppp1"};
    for (int row = 1; row <= 6; ++row) {
        const QByteArray n = QByteArray::number(row);
        // The reported index is the row number plus 10, so the two cannot be confused unnoticed:
        // the WAN row 6 shows as [16] in its group title.
        f.integer("1.3.6.1.2.1.2.2.1.1." + n, row + 10);
        f.text("1.3.6.1.2.1.2.2.1.2." + n, descriptions[row - 1]);
        // Row 2, the LAN, gets 1498, the figure expected in LANMtu_Label.
        f.integer("1.3.6.1.2.1.2.2.1.4." + n, 1500 - row);
        // Only row 5, the PPP link, is down (2); the others are up (1). That gives the DOWN text
        // and the red colour checked in pagesFillFromTheRouter().
        f.integer("1.3.6.1.2.1.2.2.1.8." + n, row == 5 ? 2 : 1);
        // The page shows up time minus last change: 360000 - 353900 = 6100 hundredths, or 61
        // seconds.
        f.counter("1.3.6.1.2.1.2.2.1.9." + n, 360000 - 61 * 100, Ber::TimeTicks); // 00:00:01:01
        // One binary megabyte per row number, so row 6 shows as "6.0000 Mb".
        f.counter("1.3.6.1.2.1.2.2.1.10." + n, 1048576u * row);
        // The error and packet counters use a different factor per column, so a mixed-up row or
        // column gives a wrong figure: 7 x 2 = 14 for the LAN here, 3 x 5 = 15 for PPP in column
        // 15 and 9 x 6 = 54 for the WAN in column 20.
        f.counter("1.3.6.1.2.1.2.2.1.14." + n, 7u * row);
        f.counter("1.3.6.1.2.1.2.2.1.15." + n, 3u * row);
        // Three binary gigabytes lie above the signed 32-bit limit of 2147483647, so the value has
        // to be read as unsigned to show as "3.0000 Gb".
        f.counter("1.3.6.1.2.1.2.2.1.16." + n, 3221225472u);
        f.counter("1.3.6.1.2.1.2.2.1.20." + n, 9u * row);
        f.counter("1.3.6.1.2.1.2.2.1.21." + n, row, Ber::Gauge);
    }
    f.text("1.3.6.1.4.1.171.11.1.1.1.0", "V1.00B01T01.EU.20030701");

    f.integer("1.3.6.1.2.1.4.1.0", 1);
    // Each value is 1000 plus its object number, so a label filled from the wrong object is easy
    // to trace: object 2 gives 1002. The ICMP, TCP and SNMP groups below do the same from 500, 600
    // and 800.
    for (int object = 2; object <= 19; ++object)
        f.counter("1.3.6.1.2.1.4." + QByteArray::number(object) + ".0", 1000u + object);
    f.counter("1.3.6.1.2.1.4.23.0", 1023);
    f.ip("1.3.6.1.2.1.4.20.1.1.192.168.0.1", "192.168.0.1");
    f.integer("1.3.6.1.2.1.4.20.1.2.192.168.0.1", 1);
    f.ip("1.3.6.1.2.1.4.20.1.3.192.168.0.1", "255.255.255.0");
    f.integer("1.3.6.1.2.1.4.20.1.4.192.168.0.1", 1);
    f.integer("1.3.6.1.2.1.4.20.1.5.192.168.0.1", 65535);
    const QByteArray route = ".10.0.0.0";
    // Per column from 1: ifIndex 2, metrics 1 to 4, type direct, protocol local, age, metric 5.
    const int routeValues[] = {0, 0, 2, 1, -1, -1, -1, 0, 3, 2, 120, 0, -1};
    // routeValues is indexed by column, with entry 0 unused, and ends at index 12. Column 13
    // therefore has to keep its own branch. The zeros at 1, 7 and 11 are placeholders, since those
    // columns hold addresses.
    for (int column = 1; column <= 13; ++column) {
        const QByteArray oid = "1.3.6.1.2.1.4.21.1." + QByteArray::number(column) + route;
        if (column == 1 || column == 7 || column == 11)
            f.ip(oid, column == 11 ? "255.0.0.0" : column == 7 ? "10.0.0.138" : "10.0.0.0");
        else if (column == 13)
            f.agent.set(oid, Ber::ObjectId, Ber::oidContent(Ber::SubIds{0}));
        else
            f.integer(oid, routeValues[column]);
    }
    f.integer("1.3.6.1.2.1.4.22.1.1.1.192.168.0.7", 1);
    f.agent.set("1.3.6.1.2.1.4.22.1.2.1.192.168.0.7", Ber::OctetString, QByteArray::fromHex("0050ba1c2d3e"));
    f.ip("1.3.6.1.2.1.4.22.1.3.1.192.168.0.7", "192.168.0.7");
    f.integer("1.3.6.1.2.1.4.22.1.4.1.192.168.0.7", 3);

    for (int object = 1; object <= 26; ++object)
        f.counter("1.3.6.1.2.1.5." + QByteArray::number(object) + ".0", 500u + object);
    f.integer("1.3.6.1.2.1.6.1.0", 4);
    f.integer("1.3.6.1.2.1.6.2.0", 200);
    f.integer("1.3.6.1.2.1.6.3.0", 120000);
    f.integer("1.3.6.1.2.1.6.4.0", -1);
    // Object 13 is the connection table and not a single value, so it is left out here and filled
    // row by row below. Object 5 gets 3000000000, which fits 32 bits only when unsigned.
    for (int object = 5; object <= 15; ++object) {
        if (object != 13)
            f.counter("1.3.6.1.2.1.6." + QByteArray::number(object) + ".0",
                      object == 5 ? 3000000000u : 600u + object);
    }
    // The row index is the connection itself: local address, local port 23, remote address, remote
    // port 0. The columns below have to repeat these parts.
    const QByteArray conn = ".0.0.0.0.23.0.0.0.0.0";
    f.integer("1.3.6.1.2.1.6.13.1.1" + conn, 2);
    f.ip("1.3.6.1.2.1.6.13.1.2" + conn, "0.0.0.0");
    f.integer("1.3.6.1.2.1.6.13.1.3" + conn, 23);
    f.ip("1.3.6.1.2.1.6.13.1.4" + conn, "0.0.0.0");
    f.integer("1.3.6.1.2.1.6.13.1.5" + conn, 0);
    // The largest value a 32-bit counter can hold; it must appear in full and not as -1.
    f.counter("1.3.6.1.2.1.7.1.0", 4294967295u);
    f.counter("1.3.6.1.2.1.7.2.0", 72);
    f.counter("1.3.6.1.2.1.7.3.0", 73);
    f.counter("1.3.6.1.2.1.7.4.0", 74);
    for (const int port : {67, 161}) {
        const QByteArray row = ".0.0.0.0." + QByteArray::number(port);
        f.ip("1.3.6.1.2.1.7.5.1.1" + row, "0.0.0.0");
        f.integer("1.3.6.1.2.1.7.5.1.2" + row, port);
    }
    for (int object = 1; object <= 29; ++object) {
        // The SNMP group assigns no objects to the numbers 7 and 23.
        if (object != 7 && object != 23)
            f.counter("1.3.6.1.2.1.11." + QByteArray::number(object) + ".0", 800u + object);
    }
    // 2 means disabled, which the page shows as "No".
    f.integer("1.3.6.1.2.1.11.30.0", 2);
}

/// The page logic's own result, for comparing the window's controls with what an update sets.
Pages::PageResult logicResult(const QString &page, AgentFixture &f,
                              const Pages::RouterInterfaces &interfaces) {
    // Calls the page's update() directly through the same client as the window, without touching a
    // control, so the result can be held against the window.
    const QString host = PagesTest::Loopback;
    const QByteArray community = PagesTest::Community;
    if (page == QLatin1String("Interfaces"))
        return PagesTest::run(Pages::InterfacesPage::update(f.client, community, host, interfaces, {}));
    if (page == QLatin1String("IP"))
        return PagesTest::run(Pages::IpPage::update(f.client, community, host, false));
    if (page == QLatin1String("ICMP"))
        return PagesTest::run(Pages::IcmpPage::update(f.client, community, host));
    if (page == QLatin1String("TCP"))
        return PagesTest::run(Pages::TcpPage::update(f.client, community, host, false));
    if (page == QLatin1String("UDP"))
        return PagesTest::run(Pages::UdpPage::update(f.client, community, host));
    // A name not matched above ends up here, so a new page needs its own branch or it is silently
    // run as SNMP.
    return PagesTest::run(Pages::SnmpPage::update(f.client, community, host));
}

/// The field table the page's logic names its controls from.
Pages::FieldLookup fieldsOf(const QString &page) {
    if (page == QLatin1String("Interfaces"))
        return &Pages::InterfacesPage::fieldNamed;
    if (page == QLatin1String("IP"))
        return &Pages::IpPage::fieldNamed;
    if (page == QLatin1String("ICMP"))
        return &Pages::IcmpPage::fieldNamed;
    if (page == QLatin1String("TCP"))
        return &Pages::TcpPage::fieldNamed;
    if (page == QLatin1String("UDP"))
        return &Pages::UdpPage::fieldNamed;
    // The same fall-through as in logicResult(); the two have to be extended together.
    return &Pages::SnmpPage::fieldNamed;
}

QString labelText(QWidget &window, const QString &name) {
    auto *label = window.findChild<QLabel *>(name);
    // A missing label gives a readable text and not a null access, so the failed comparison names
    // the control.
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

QStringList lines(QWidget &window, const char *pane) {
    return Ui::paneLines(window.findChild<QPlainTextEdit *>(QLatin1String(pane)));
}

// What a value label shows until its page has been updated for the first time.
const QString Dashes = QStringLiteral("----");
// The leading space belongs to the status text and is compared with it.
const QString Ready = QStringLiteral(" Ready");
const QString Error = QStringLiteral(" Error: Check IP address and/or SNMP community name");

} // namespace

class TestStatsPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void controlsMatchThePageLogic_data();
    void controlsMatchThePageLogic();
    void pagesFillFromTheRouter_data();
    void pagesFillFromTheRouter();
    void failingDecisiveReadLeavesLabels_data();
    void failingDecisiveReadLeavesLabels();
    void innerTabsAndHelpContexts_data();
    void innerTabsAndHelpContexts();
    void interfacesTimerReadsOnlyOnItsPage();
    void debugPageDumpsAndDisablesUpdate();
    void saveWritesExactBytes();
    void debugLogSaveAddsTheRouterLines();
    void savedDumpMatchesTheCliByteForByte_data();
    void savedDumpMatchesTheCliByteForByte();
    void printToPdfHoldsEveryLine();
    void printContinuesLongLinesInFixedPitch();
    void printDialogOffersPrintToFile();
    void copyPutsThePaneOnTheClipboard();
    void scrollMemoJumpsToTheEnd();
    void everyPageFillsFromSnmpd();

private:
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("velmora.ini")); }
    /// A window against a fresh scripted router, started up (interfaces found).
    void startWindow();
    // Selects a tab and returns when its update has ended. The tab must not be on view already,
    // since only a change of tab starts an update.
    void showPage(const char *name);
    QWidget &window() { return *m_window; }
    QPushButton *button(const char *name) { return m_window->findChild<QPushButton *>(QLatin1String(name)); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AgentFixture> m_router;
    ScriptedDialogs m_dialogs;
    // Declared last and so destroyed first; the window holds pointers into m_router and to
    // m_dialogs.
    std::unique_ptr<Ui::MainWindow> m_window;
};

void TestStatsPages::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // Clears the log and the save path, so no test sees the dialogs of the one before.
    m_dialogs = {};
    // A check that fails in there fails init() too, and Qt Test then skips the test function.
    startWindow();
}

void TestStatsPages::cleanup() {
    // The window goes first because it still uses the client owned by the router fixture.
    m_window.reset();
    m_router.reset();
}

void TestStatsPages::startWindow() {
    m_router = std::make_unique<AgentFixture>();
    addRouter(*m_router);
    // The settings must be complete and closed before the window is built, because it loads them
    // during start-up. The file is opened without the Text flag, so the line ends go out exactly
    // as written.
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(LoopbackWebHosts);
    file.write("[Options]\r\nTelnet on startup=Disabled\r\n");
    file.write("[System Info Settings]\r\nIP=127.0.0.1\r\nCommunity=public\r\n");
    file.close();
    m_window =
        std::make_unique<Ui::MainWindow>(Ui::MainWindowDeps{&m_router->client, &m_dialogs, settingsPath()});
    // Waits for the whole start-up, including the search for the interfaces, so the tests begin
    // with a settled window.
    QCoro::waitFor(m_window->FormCreate());
    QCOMPARE(m_window->statusText(), Ready);
    // This is the table row of the WAN link and not its reported index, which is 16.
    QCOMPARE(m_window->routerInterfaces().WanIndex, QByteArray("6"));
}

void TestStatsPages::showPage(const char *name) {
    auto *pages = m_window->findChild<QTabWidget *>(QStringLiteral("PageControl"));
    // The status may still read " Ready" from the last update, which would end the wait below
    // before the new update has begun.
    m_window->setStatusText(QString());
    pages->setCurrentWidget(m_window->findChild<QWidget *>(QLatin1String(name)));
    // Each page reads snmpd for real: on a machine busy with other tests an update can take seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->statusText().isEmpty() && m_window->statusText() != App::BusyText,
                             30000);
}

void TestStatsPages::controlsMatchThePageLogic_data() {
    QTest::addColumn<QString>("page");
    for (const char *page : {"Interfaces", "IP", "ICMP", "TCP", "UDP", "SNMP"})
        QTest::newRow(page) << QString::fromLatin1(page);
}

void TestStatsPages::controlsMatchThePageLogic() {
    QFETCH(QString, page);
    // Lists the controls an update of this page sets. The window itself has not opened the page
    // yet, so its controls must still hold the initial texts from the field table.
    const auto result = logicResult(page, *m_router, m_window->routerInterfaces());
    QVERIFY(!result.labels.isEmpty());
    QWidget *tab = m_window->findChild<QWidget *>(page);
    QVERIFY(tab);
    for (const auto &label : result.labels) {
        QWidget *control = tab->findChild<QWidget *>(label.name);
        QVERIFY2(control, qPrintable(label.name));
        const Pages::Field *field = fieldsOf(page)(label.name);
        QVERIFY2(field, qPrintable(label.name));
        // A group box carries its value in the title and has no caption label beside it, so the
        // checks below do not apply to it.
        if (auto *box = qobject_cast<QGroupBox *>(control)) {
            QCOMPARE(box->title(), QLatin1String(field->initial));
            continue;
        }
        QCOMPARE(qobject_cast<QLabel *>(control)->text(), QLatin1String(field->initial));
        // The caption beside a value is the label whose buddy it is.
        QString caption;
        // Qt links a caption to its value in one direction only, so the search goes through the
        // labels of the tab. If none points at the control, caption stays empty and has to match
        // an empty table entry.
        for (QLabel *candidate : tab->findChildren<QLabel *>()) {
            if (candidate->buddy() == control)
                caption = candidate->text();
        }
        QCOMPARE(caption, QLatin1String(field->caption));
    }
    for (const auto &pane : result.panes)
        QVERIFY2(tab->findChild<QPlainTextEdit *>(pane.name), qPrintable(pane.name));
}

void TestStatsPages::pagesFillFromTheRouter_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("expected");  // name=text pairs
    QTest::addColumn<QStringList>("untouched"); // labels of other pages that must keep "----"
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QStringList>("paneLines");
    QTest::addColumn<int>("helpContext");

    const QStringList snmpLabels{QStringLiteral("InPkts_Label"), QStringLiteral("EnableAuth_Label")};
    // The figures follow from addRouter(): 1500 - 2 = 1498 for the LAN's MTU, 6 x 1048576 bytes
    // for the WAN's "6.0000 Mb", and the row number 6 itself for the WAN's queue length.
    QTest::newRow("Interfaces") << QStringLiteral("Interfaces")
                                << QStringList{QStringLiteral("LANStatus_Label=UP"),
                                               QStringLiteral("PPPStatus_Label=DOWN"),
                                               QStringLiteral("WANLast_Label=00:00:01:01"),
                                               QStringLiteral("LANMtu_Label=1498"),
                                               QStringLiteral("WANBytesIn_Label=6.0000 Mb"),
                                               QStringLiteral("PPPBytesOut_Label=3.0000 Gb"),
                                               QStringLiteral("LANInErrs_Label=14"),
                                               QStringLiteral("WANOutErrs_Label=54"),
                                               QStringLiteral("PPPInU_Label=15"),
                                               QStringLiteral("WANOutQLen_Label=6")}
                                << (snmpLabels + QStringList{QStringLiteral("InMsgs_Label")}) << QString()
                                << QStringList() << 140;
    QTest::newRow("IP") << QStringLiteral("IP")
                        << QStringList{QStringLiteral("Forwarding_Label=Yes"),
                                       QStringLiteral("DefaultTTL_Label=1002"),
                                       QStringLiteral("RoutingDiscards_Label=1023")}
                        << QStringList{QStringLiteral("InMsgs_Label"), QStringLiteral("LANStatus_Label")}
                        << QStringLiteral("MediaTable_Memo")
                        << QStringList{QStringLiteral("        Interface: 1"),
                                       QStringLiteral(" Physical address: 0050ba1c2d3e"),
                                       QStringLiteral("      Net address: 192.168.0.7"),
                                       QStringLiteral("             Type: dynamic"), QStringLiteral(" ")}
                        << 150;
    // The ICMP page's error label ends in 2 because the UDP page has an InErrors_Label as well.
    // Listing that one as untouched shows that the two are not mixed up; the UDP row checks the
    // opposite case.
    QTest::newRow("ICMP") << QStringLiteral("ICMP")
                          << QStringList{QStringLiteral("InMsgs_Label=501"),
                                         QStringLiteral("InErrors_Label2=502"),
                                         QStringLiteral("OutAddrMaskReps_Label=526")}
                          << (snmpLabels + QStringList{QStringLiteral("InErrors_Label")}) << QString()
                          << QStringList() << 160;
    QTest::newRow("TCP") << QStringLiteral("TCP")
                         << QStringList{QStringLiteral("RtoAlg_Label=vanj"),
                                        QStringLiteral("MaxConn_Label=-1"),
                                        QStringLiteral("ActiveOpens_Label=3000000000"),
                                        QStringLiteral("OutRsts_Label=615")}
                         << snmpLabels << QStringLiteral("TCPTable_Memo")
                         << QStringList{QStringLiteral("     State: listen"),
                                        QStringLiteral(" Local  IP: 0.0.0.0  Port: 23"),
                                        QStringLiteral(" Remote IP: 0.0.0.0  Port: 0"), QStringLiteral(" ")}
                         << 170;
    // The pane expects a heading, the two listeners on ports 67 and 161, and a closing line of one
    // space.
    QTest::newRow("UDP") << QStringLiteral("UDP")
                         << QStringList{QStringLiteral("InDatagrams_Label=4294967295"),
                                        QStringLiteral("OutDatagrams_Label=74"),
                                        QStringLiteral("NoPorts_Label=72"),
                                        QStringLiteral("InErrors_Label=73")}
                         << (snmpLabels + QStringList{QStringLiteral("InErrors_Label2")})
                         << QStringLiteral("UDPTable_Memo")
                         << QStringList{QStringLiteral(" Address\tPort"), QStringLiteral(" 0.0.0.0\t67"),
                                        QStringLiteral(" 0.0.0.0\t161"), QStringLiteral(" ")}
                         << 180;
    QTest::newRow("SNMP") << QStringLiteral("SNMP")
                          << QStringList{QStringLiteral("InPkts_Label=801"),
                                         QStringLiteral("OutTraps_Label=829"),
                                         QStringLiteral("EnableAuth_Label=No")}
                          << QStringList{QStringLiteral("InMsgs_Label"), QStringLiteral("Forwarding_Label")}
                          << QString() << QStringList() << 190;
}

void TestStatsPages::pagesFillFromTheRouter() {
    QFETCH(QString, page);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, untouched);
    QFETCH(QString, pane);
    QFETCH(QStringList, paneLines);
    QFETCH(int, helpContext);

    showPage(page.toLatin1().constData());
    QCOMPARE(m_window->statusText(), Ready);
    QCOMPARE(m_window->helpContext(), helpContext);
    for (const QString &pair : expected) {
        // The name ends at the first equals sign; the text is everything after it, further equals
        // signs included.
        const QString name = pair.section(QLatin1Char('='), 0, 0);
        QCOMPARE(labelText(window(), name), pair.section(QLatin1Char('='), 1));
    }
    // These controls belong to pages not opened in this test, so dashes prove that the update kept
    // to its own page.
    for (const QString &name : untouched)
        QCOMPARE(labelText(window(), name), Dashes);
    if (!pane.isEmpty())
        QCOMPARE(lines(window(), pane.toLatin1().constData()), paneLines);
    if (page == QLatin1String("Interfaces")) {
        QCOMPARE(window().findChild<QGroupBox *>(QStringLiteral("EthWAN_GBox"))->title(),
                 QStringLiteral(" Ethernet WAN interface [16] "));
        // The colour is read from the palette of the PPP label, the one link that addRouter()
        // reports as down.
        const QColor red = window()
                               .findChild<QLabel *>(QStringLiteral("PPPStatus_Label"))
                               ->palette()
                               .color(QPalette::WindowText);
        QCOMPARE(red, QColor(255, 0, 0));
    }
    if (page == QLatin1String("IP")) {
        const QStringList route = lines(window(), "RouteTable_Memo");
        QCOMPARE(route.size(), 11);
        QCOMPARE(route.at(3), QStringLiteral("        Type: direct"));
        QCOMPARE(route.at(4), QStringLiteral("       Proto: local"));
        QCOMPARE(lines(window(), "AddrTable_Memo").first(), QStringLiteral("           IP: 192.168.0.1"));
    }
}

void TestStatsPages::failingDecisiveReadLeavesLabels_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QByteArray>("decisive");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("pane");
    // The decisive read is the LAN row's status, while the watched label belongs to the WAN. The
    // whole page must stay as it was, not just the row that failed.
    QTest::newRow("Interfaces") << QStringLiteral("Interfaces") << QByteArray("1.3.6.1.2.1.2.2.1.8.2")
                                << QStringLiteral("WANMtu_Label") << QString();
    QTest::newRow("IP") << QStringLiteral("IP") << QByteArray("1.3.6.1.2.1.4.1.0")
                        << QStringLiteral("InReceives_Label") << QStringLiteral("RouteTable_Memo");
    QTest::newRow("ICMP") << QStringLiteral("ICMP") << QByteArray("1.3.6.1.2.1.5.1.0")
                          << QStringLiteral("OutMsgs_Label") << QString();
    QTest::newRow("TCP") << QStringLiteral("TCP") << QByteArray("1.3.6.1.2.1.6.1.0")
                         << QStringLiteral("InSegs_Label") << QStringLiteral("TCPTable_Memo");
    QTest::newRow("UDP") << QStringLiteral("UDP") << QByteArray("1.3.6.1.2.1.7.1.0")
                         << QStringLiteral("NoPorts_Label") << QStringLiteral("UDPTable_Memo");
    QTest::newRow("SNMP") << QStringLiteral("SNMP") << QByteArray("1.3.6.1.2.1.11.1.0")
                          << QStringLiteral("OutPkts_Label") << QString();
}

void TestStatsPages::failingDecisiveReadLeavesLabels() {
    QFETCH(QString, page);
    QFETCH(QByteArray, decisive);
    QFETCH(QString, label);
    QFETCH(QString, pane);

    showPage(page.toLatin1().constData());
    QCOMPARE(m_window->statusText(), Ready);
    const QString before = labelText(window(), label);
    // The label must hold a real value first, or finding it unchanged later would prove nothing.
    QVERIFY(before != Dashes);
    const QStringList paneBefore =
        pane.isEmpty() ? QStringList() : lines(window(), pane.toLatin1().constData());

    // The router changes its values, then stops answering the decisive read.
    m_router->silenceFor({decisive});
    // Taken as a baseline, since the counter runs for the life of the window; the failed update
    // must add exactly one.
    const int beeps = m_window->beeps();
    QCoro::waitFor(m_window->GetValuesBut(Ui::Caller::UpdateButton));
    QCOMPARE(m_window->statusText(), Error);
    QCOMPARE(m_window->beeps(), beeps + 1);
    QCOMPARE(labelText(window(), label), before);
    if (!pane.isEmpty())
        QCOMPARE(lines(window(), pane.toLatin1().constData()), paneBefore);
    // Only the decisive read was asked after the silence began.
    QCOMPARE(m_router->asked().last(), decisive);
}

void TestStatsPages::innerTabsAndHelpContexts_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("tabs");
    QTest::addColumn<QList<int>>("contexts");
    QTest::addColumn<int>("initialTab");
    // One topic per inner sheet in tab order, so the list's size also gives the number of sheets.
    QTest::newRow("IP") << QStringLiteral("IP") << QStringLiteral("IP_PageControl")
                        << QList<int>{150, 151, 152, 153} << 0;
    QTest::newRow("TCP") << QStringLiteral("TCP") << QStringLiteral("TCP_PageControl") << QList<int>{170, 171}
                         << 1;
}

void TestStatsPages::innerTabsAndHelpContexts() {
    QFETCH(QString, page);
    QFETCH(QString, tabs);
    QFETCH(QList<int>, contexts);
    QFETCH(int, initialTab);

    auto *inner = window().findChild<QTabWidget *>(tabs);
    QVERIFY(inner);
    QCOMPARE(inner->currentIndex(), initialTab);
    QStringList captions;
    for (int i = 0; i < inner->count(); ++i)
        captions << inner->tabText(i);
    QCOMPARE(captions.first(), QStringLiteral(" Statistics "));

    // Opening the page shows the first sheet.
    inner->setCurrentIndex(contexts.size() - 1);
    // The last sheet was selected just before so that the return to sheet 0 is visible. On the IP
    // page the first sheet is current from the start, and the check would pass without any reset.
    showPage(page.toLatin1().constData());
    QCOMPARE(inner->currentIndex(), 0);
    QCOMPARE(m_window->helpContext(), contexts.first());

    // Changing the sheet stamps its topic without asking the router anything.
    for (int i = 0; i < contexts.size(); ++i) {
        // The number of requests is taken afresh for each sheet, so a single read caused by the
        // change would show.
        const auto asked = m_router->asked().size();
        inner->setCurrentIndex(i);
        QCOMPARE(m_window->helpContext(), contexts.at(i));
        QCOMPARE(m_router->asked().size(), asked);
    }

    // The Update button keeps the sheet and its topic.
    const int last = contexts.size() - 1;
    button("GetValues_But")->click();
    QTRY_COMPARE(m_window->statusText(), Ready);
    QCOMPARE(inner->currentIndex(), last);
    QCOMPARE(m_window->helpContext(), contexts.at(last));

    // Leaving and coming back brings the first sheet back.
    showPage("ICMP");
    showPage(page.toLatin1().constData());
    QCOMPARE(inner->currentIndex(), 0);
    QCOMPARE(m_window->helpContext(), contexts.first());
}

void TestStatsPages::interfacesTimerReadsOnlyOnItsPage() {
    QTimer &timer = m_window->options().Interfaces_Timer;
    // Counts the reads of interface status in the agent's request log. An update asks for it once
    // per link (LAN, PPP and WAN), so three such reads stand for one update.
    auto interfaceReads = [this] {
        const QList<QByteArray> asked = m_router->asked();
        return std::count_if(asked.cbegin(), asked.cend(),
                             [](const QByteArray &oid) { return oid.startsWith("1.3.6.1.2.1.2.2.1.8."); });
    };
    timer.setInterval(20);
    timer.start();
    QSignalSpy ticks(&timer, &QTimer::timeout);
    const auto before = interfaceReads();
    // Waiting for three real ticks makes sure that the timer fired and the reads were held back,
    // not that the timer was idle.
    QVERIFY(ticks.wait(2000) && ticks.wait(2000) && ticks.wait(2000));
    QCOMPARE(interfaceReads(), before); // the System page is on view

    showPage("Interfaces");
    const auto opened = interfaceReads();
    // Opening the page accounts for three reads. The timer keeps running and may already have
    // added more, so this is a lower limit.
    QVERIFY(opened >= before + 3);
    QTRY_VERIFY(interfaceReads() >= opened + 6); // two more updates from the timer
    // An update may still be under way after the timer stops, so the status is awaited before the
    // label is read.
    timer.stop();
    QTRY_COMPARE(m_window->statusText(), Ready);
    QCOMPARE(labelText(window(), QStringLiteral("LANStatus_Label")), QStringLiteral("UP"));
}

void TestStatsPages::debugPageDumpsAndDisablesUpdate() {
    showPage("SNMP");
    auto *update = button("GetValues_But");
    auto *pages = window().findChild<QTabWidget *>(QStringLiteral("PageControl"));
    pages->setCurrentWidget(window().findChild<QWidget *>(QStringLiteral("Debug")));
    QTRY_VERIFY(!update->isEnabled());
    QCOMPARE(m_window->helpContext(), 210);

    auto *log = window().findChild<QPlainTextEdit *>(QStringLiteral("DebugLog_Memo"));
    button("InterfaceTable_But")->click();
    QTRY_COMPARE(m_window->statusText(), Ready);
    QStringList got = Ui::paneLines(log);
    // ifNumber, then 6 rows of the ifTable's columns (1, 2, 4, 8, 9, 10, 14, 15, 16, 20, 21).
    QCOMPARE(got.mid(0, 4), (QStringList{QStringLiteral("Dump of raw Interface table"), QStringLiteral(" "),
                                         QStringLiteral("\"6\""), QStringLiteral("\"11\"")}));
    // Three lines come first: the title, a blank and the interface count. Then follow 11 columns
    // for 6 rows, 69 lines in all. The "11" at index 3 is the first row's reported index, 1 + 10.
    QCOMPARE(got.size(), 3 + 11 * 6);
    QCOMPARE(log->verticalScrollBar()->value(), 0);

    button("IPAddrTable_But")->click();
    QTRY_COMPARE(m_window->statusText(), Ready);
    got = Ui::paneLines(log);
    // The second dump is appended, so it starts at index 69, right after the first, with a blank
    // line to separate them.
    QCOMPARE(got.mid(69, 3), (QStringList{QStringLiteral(" "), QStringLiteral("Dump of raw IP address table"),
                                          QStringLiteral(" ")}));

    // A failed dump adds nothing and does not beep.
    m_router->silenceFor({"1.3.6.1.2.1.2"});
    const int beeps = m_window->beeps();
    const QStringList before = Ui::paneLines(log);
    // Without this the text of the finished dump would still stand there and hide whether the new
    // one reported anything.
    m_window->setStatusText(QString());
    button("InterfaceTable_But")->click();
    QTRY_COMPARE(m_window->statusText(), Error);
    QCOMPARE(Ui::paneLines(log), before);
    // Unlike a failed page update, which beeps once in failingDecisiveReadLeavesLabels().
    QCOMPARE(m_window->beeps(), beeps);

    // A dispatch on the Debug page reads nothing; leaving it enables Update again.
    const auto asked = m_router->asked().size();
    QCoro::waitFor(m_window->GetValuesBut(Ui::Caller::UpdateButton));
    QCOMPARE(m_router->asked().size(), asked);
    QVERIFY(!update->isEnabled());

    button("DebugLogClear_But")->click();
    QVERIFY(log->toPlainText().isEmpty());
    // The interface objects are still silenced, but the ICMP page reads a different group and can
    // finish.
    showPage("ICMP");
    QVERIFY(update->isEnabled());
}

void TestStatsPages::saveWritesExactBytes() {
    showPage("UDP");
    m_dialogs.savePath = m_dir->filePath(QStringLiteral("listeners")); // typed without extension
    button("UDPTableSave_But")->click();
    // The suffix handed to the save dialog is added to the name that was typed without one.
    const QString saved = m_dir->filePath(QStringLiteral("listeners.log"));
    QTRY_VERIFY(QFile::exists(saved));
    QCOMPARE(m_dialogs.shown.last(),
             QStringLiteral("save:velmora_udptable|Log file (*.log);Text file (*.txt);Any file (*.*)|log"));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each pane line ends in CR LF, the closing line of one space included.
    QCOMPARE(file.readAll(), QByteArray(" Address\tPort\r\n 0.0.0.0\t67\r\n 0.0.0.0\t161\r\n \r\n"));

    // A cancelled dialog writes nothing.
    m_dialogs.savePath.clear();
    button("AddrTableSave_But")->click();
    QTRY_VERIFY(m_dialogs.shown.last().startsWith(QStringLiteral("save:velmora_addrtable|")));
    // Counting the files catches one written under any name, not only the expected one.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2); // the settings and the one log
}

void TestStatsPages::debugLogSaveAddsTheRouterLines() {
    // The pane is empty here, so the file and the pane can hold nothing but the lines that saving
    // adds.
    auto *log = window().findChild<QPlainTextEdit *>(QStringLiteral("DebugLog_Memo"));
    m_dialogs.savePath = m_dir->filePath(QStringLiteral("debug.txt"));
    button("SaveDebugLog_But")->click();
    QTRY_VERIFY(QFile::exists(m_dialogs.savePath));
    const QStringList extra{QStringLiteral(" "), QStringLiteral("Firmware: V1.00B01T01.EU.20030701"),
                            QStringLiteral("Description:  ADSL Router")};
    // The lines go into the pane as well as the file, and the empty pane must not leave a blank
    // line in front of them.
    QCOMPARE(Ui::paneLines(log), extra);
    QFile file(m_dialogs.savePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             QByteArray(" \r\nFirmware: V1.00B01T01.EU.20030701\r\nDescription:  ADSL Router\r\n"));
}

void TestStatsPages::savedDumpMatchesTheCliByteForByte_data() {
    QTest::addColumn<QString>("dump");
    QTest::addColumn<QByteArray>("oid");
    QTest::addColumn<QByteArray>("value");
    const QByteArray ifDescr = "1.3.6.1.2.1.2.2.1.2.1";
    // QPlainTextEdit::toPlainText() turns no-break spaces into ordinary ones, so these values show
    // whether saving and copying keep the characters. When editing the literals, mind that a \x
    // escape swallows all hexadecimal digits that follow it.
    QTest::newRow("no-break spaces") << QStringLiteral("interfaces") << ifDescr
                                     << QByteArray("lo\xa0\xa0loop back\xa0");
    QTest::newRow("high bytes and tab")
        << QStringLiteral("interfaces") << ifDescr << QByteArray("\xa0\tcaf\xe9 \xff");
    // This object is a hardware address, so its five bytes appear in the dump as a06d6163a0.
    QTest::newRow("ip group") << QStringLiteral("ip") << QByteArray("1.3.6.1.2.1.4.22.1.2.1.192.168.0.7")
                              << QByteArray("\xa0mac\xa0");
}

void TestStatsPages::savedDumpMatchesTheCliByteForByte() {
    QFETCH(QString, dump);
    QFETCH(QByteArray, oid);
    QFETCH(QByteArray, value);
    // Replaces the agent's value before either side reads it, so the window and the command line
    // dump the same data.
    m_router->text(oid, value);
    auto *pages = window().findChild<QTabWidget *>(QStringLiteral("PageControl"));
    pages->setCurrentWidget(window().findChild<QWidget *>(QStringLiteral("Debug")));
    m_window->setStatusText(QString());
    button(dump == QLatin1String("ip") ? "IPAddrTable_But" : "InterfaceTable_But")->click();
    QTRY_COMPARE(m_window->statusText(), Ready);

    // The command line prints the same dump, one LF after each line.
    QProcess cli;
    // Waiting for the signal keeps this thread's event loop turning while the command line talks
    // to the agent in this process; QProcess::waitForFinished() would block it.
    QSignalSpy finished(&cli, &QProcess::finished);
    cli.start(QStringLiteral(VELMORA_CLI_PATH),
              {QStringLiteral("dump"), dump, QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
               QStringLiteral("--port"), QString::number(m_router->agent.port())});
    QVERIFY(finished.wait(20000));
    QCOMPARE(cli.exitCode(), 0);
    QByteArray expected = cli.readAllStandardOutput();
    // A neighbour's hardware address shows in hexadecimal, whatever its octets.
    QVERIFY(expected.contains(Snmp::isHardwareAddress(oid) ? value.toHex() : value));
    // The saved file differs from the printed dump in two ways: CR LF line ends, and the three
    // router lines that saving adds to the log.
    expected.replace("\n", "\r\n");
    expected += " \r\nFirmware: V1.00B01T01.EU.20030701\r\nDescription:  ADSL Router\r\n";

    m_dialogs.savePath = m_dir->filePath(QStringLiteral("dump.log"));
    button("SaveDebugLog_But")->click();
    QTRY_VERIFY(QFile::exists(m_dialogs.savePath));
    QFile file(m_dialogs.savePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);

    // The copy holds the same characters.
    button("DebugLogCopy_But")->click();
    // Copied after saving, so the router lines are in the pane too. The clipboard text uses plain
    // line feeds and has none after the last line, hence the one character chopped off.
    QCOMPARE(QApplication::clipboard()->text().toLatin1(),
             QByteArray(expected).replace("\r\n", "\n").chopped(1));
}

void TestStatsPages::printToPdfHoldsEveryLine() {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    auto *log = window().findChild<QPlainTextEdit *>(QStringLiteral("DebugLog_Memo"));
    QStringList expected;
    for (int i = 1; i <= 150; ++i) // several pages
        expected << QStringLiteral("line %1 \"%2\"").arg(i).arg(i * 7);
    log->setPlainText(expected.join(QLatin1Char('\n')));

    const QString pdf = m_dir->filePath(QStringLiteral("log.pdf"));
    auto *buttons = log->findChild<Ui::PaneButtons *>();
    QVERIFY(buttons);
    // Takes the place of the print dialog: it points the printer at a PDF file, and true tells the
    // buttons to go ahead. The path is captured by value because the chooser is called later, from
    // the click.
    buttons->setPrinterChooser([pdf](QPrinter &printer, QWidget *) -> QCoro::Task<bool> {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        co_return true;
    });
    button("DebugPrint_But")->click();
    QTRY_VERIFY(QFileInfo(pdf).size() > 0);

    QProcess text;
    text.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    QStringList printed;
    for (const QString &line : QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // pdftotext marks page ends with a form feed, which can stick to the first line of the
        // next page. Blank lines come from the page layout. Both have to go before the comparison.
        const QString trimmed = line.trimmed().remove(QLatin1Char('\f'));
        if (!trimmed.isEmpty())
            printed << trimmed;
    }
    QCOMPARE(printed, expected);
}

void TestStatsPages::printContinuesLongLinesInFixedPitch() {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    auto *log = window().findChild<QPlainTextEdit *>(QStringLiteral("DebugLog_Memo"));
    QString longLine;
    // Forty pieces such as 1.3.6.1.2.1.4.1.0="1007"; make 1062 characters, too many for one
    // printed line. They contain no spaces, so trimming the printed parts and joining them again
    // loses nothing.
    for (int i = 1; i <= 40; ++i)
        longLine += QStringLiteral("1.3.6.1.2.1.4.%1.0=\"%2\";").arg(i).arg(i * 1000 + 7);
    // The short lines frame the long one, so first and last are known on paper and all between
    // belongs to longLine. Ten narrow and ten wide letters also serve the width check below.
    const QStringList pane{QStringLiteral("iiiiiiiiii"), longLine, QStringLiteral("MMMMMMMMMM")};
    log->setPlainText(pane.join(QLatin1Char('\n')));

    const QString pdf = m_dir->filePath(QStringLiteral("long.pdf"));
    log->findChild<Ui::PaneButtons *>()->setPrinterChooser(
        [pdf](QPrinter &printer, QWidget *) -> QCoro::Task<bool> {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            co_return true;
        });
    button("DebugPrint_But")->click();
    QTRY_VERIFY(QFileInfo(pdf).size() > 0);

    QProcess text;
    text.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    QStringList printed;
    for (const QString &line : QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed().remove(QLatin1Char('\f'));
        if (!trimmed.isEmpty())
            printed << trimmed;
    }
    // The long line goes on over several printed lines and every character of it is on paper.
    QVERIFY2(printed.size() > pane.size(), qPrintable(printed.join(QLatin1Char('|'))));
    QCOMPARE(printed.first(), pane.first());
    QCOMPARE(printed.last(), pane.last());
    QCOMPARE(printed.mid(1, printed.size() - 2).join(QString()), longLine);

    // Narrow and wide letters take the same room: the font is fixed-pitch.
    QProcess boxes;
    // With -bbox pdftotext writes each word together with the coordinates of its box, from which
    // the lambda below takes the printed width.
    boxes.start(pdftotext, {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QVERIFY(boxes.waitForFinished(30000));
    const QString html = QString::fromUtf8(boxes.readAllStandardOutput());
    auto width = [&html](const QString &word) {
        const QRegularExpression box(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*xMax=\"([0-9.]+)\"[^>]*>") +
                                     QRegularExpression::escape(word) + QStringLiteral("<"));
        const auto match = box.match(html);
        // A word that is not found gives -1, which the check for positive widths reports together
        // with the whole output.
        return match.hasMatch() ? match.captured(2).toDouble() - match.captured(1).toDouble() : -1.0;
    };
    const double narrow = width(pane.first());
    const double wide = width(pane.last());
    QVERIFY2(narrow > 0 && wide > 0, qPrintable(html));
    QVERIFY2(qAbs(narrow - wide) < 0.5, qPrintable(QStringLiteral("%1 %2").arg(narrow).arg(wide)));
}

void TestStatsPages::printDialogOffersPrintToFile() {
    m_window->show();
    button("DebugPrint_But")->click();
    QPrintDialog *dialog = nullptr;
    // No chooser is set here, so the click opens the real dialog, and the test waits for it to
    // appear under the window.
    QTRY_VERIFY((dialog = window().findChild<QPrintDialog *>(QStringLiteral("PrintDlg"))));
    QVERIFY(dialog->testOption(QAbstractPrintDialog::PrintToFile));
    dialog->reject(); // cancelling prints nothing and reports nothing
    // The dialog has to be gone, not merely hidden, before the log of messages is checked.
    QTRY_VERIFY(!window().findChild<QPrintDialog *>(QStringLiteral("PrintDlg")));
    QCOMPARE(m_dialogs.shown, QStringList());
}

void TestStatsPages::copyPutsThePaneOnTheClipboard() {
    showPage("TCP");
    button("TCPTableCopy_But")->click();
    // The text ends in a line break and a space: the pane's closing line is copied too.
    QCOMPARE(
        QApplication::clipboard()->text(),
        QStringLiteral("     State: listen\n Local  IP: 0.0.0.0  Port: 23\n Remote IP: 0.0.0.0  Port: 0\n "));
    auto *pane = window().findChild<QPlainTextEdit *>(QStringLiteral("TCPTable_Memo"));
    // Copying leaves the whole pane selected. Only the lengths are compared, because
    // selectedText() separates lines with U+2029 where toPlainText() has a line feed.
    QCOMPARE(pane->textCursor().selectedText().size(), pane->toPlainText().size());
}

void TestStatsPages::scrollMemoJumpsToTheEnd() {
    // The pane has no parent, so the test deletes it itself at the end.
    QPlainTextEdit *pane = Ui::makeTablePane("Big_Memo");
    QStringList big;
    big.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        big << QStringLiteral(" line %1").arg(i);
    pane->setPlainText(big.join(QLatin1Char('\n')));
    pane->resize(400, 300);
    pane->show();
    // The pane has to be on screen at its final size, so that the scroll bar's range fits the
    // visible height.
    QVERIFY(QTest::qWaitForWindowExposed(pane));
    const int caret = pane->textCursor().position();

    Ui::ScrollMemo(pane, 1);
    QCOMPARE(pane->verticalScrollBar()->value(), pane->verticalScrollBar()->maximum());
    const QTextCursor bottom = pane->cursorForPosition(QPoint(5, pane->viewport()->height() - 8));
    QCOMPARE(bottom.blockNumber(), 99999);
    // Scrolling must move the view only and leave the caret where it was.
    QCOMPARE(pane->textCursor().position(), caret);

    Ui::ScrollMemo(pane, 0);
    QCOMPARE(pane->cursorForPosition(QPoint(5, 5)).blockNumber(), 0);
    delete pane;
}

void TestStatsPages::everyPageFillsFromSnmpd() {
    if (!TestSupport::SnmpdPeer::available())
        QSKIP("snmpd is not installed (scripts/install-deps.sh installs it)");
    // The rows would otherwise carry the names of the machine's own interfaces. The overrides give
    // rows 2, 3 and 4 the descriptions by which start-up finds the LAN, PPP and WAN links.
    TestSupport::SnmpdPeer peer({
        QStringLiteral("override .1.3.6.1.2.1.2.2.1.2.2 octet_str \"ethernet\""),
        QStringLiteral("override .1.3.6.1.2.1.2.2.1.2.3 octet_str \"ppp channel 1\""),
        QStringLiteral("override .1.3.6.1.2.1.2.2.1.2.4 octet_str \"ppp1\""),
    });
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    Snmp::UdpClient client({peer.port(), std::chrono::milliseconds(3000)});
    // Drops the window that init() built before a second one opens on the same settings file. The
    // new one talks to the client declared in this test.
    m_window.reset();
    m_window = std::make_unique<Ui::MainWindow>(Ui::MainWindowDeps{&client, &m_dialogs, settingsPath()});
    QCoro::waitFor(m_window->FormCreate());
    QCOMPARE(m_window->routerInterfaces().LanIndex, QByteArray("2"));

    // One label per page is enough here: the figures depend on the machine, so the test asks only
    // that the dashes are gone.
    const std::pair<const char *, const char *> pages[] = {
        {"Interfaces", "LANStatus_Label"}, {"IP", "DefaultTTL_Label"},   {"ICMP", "InMsgs_Label"},
        {"TCP", "RtoAlg_Label"},           {"UDP", "InDatagrams_Label"}, {"SNMP", "InPkts_Label"},
    };
    for (const auto &[page, label] : pages) {
        showPage(page);
        QVERIFY2(m_window->statusText() == Ready, page);
        QVERIFY2(labelText(window(), QLatin1String(label)) != Dashes, label);
    }
    QVERIFY(!lines(window(), "AddrTable_Memo").isEmpty());
    // Real data that can be predicted: the machine's loopback address is in its own address table.
    QVERIFY(lines(window(), "AddrTable_Memo").contains(QStringLiteral("           IP: 127.0.0.1")));
    QCOMPARE(lines(window(), "UDPTable_Memo").first(), QStringLiteral(" Address\tPort"));
    m_window.reset(); // before the client it uses
}

QTEST_MAIN(TestStatsPages)
#include "tst_statspages.moc"
