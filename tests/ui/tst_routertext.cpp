/*
 * Feeds HTML markup to the window from a scripted SNMP agent and a local web server, and checks
 * that labels, the status bar and message boxes show it letter for letter. The label test is
 * driven by rows that name a page, a label, the OID behind it and the expected text. The window
 * tests first put a complete router on the agent and write a settings file, then wait for
 * FormCreate() before they look at a control. The message box tests find the open box under its
 * parent widget and close it themselves, because the asking task stays suspended until then.
 */
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "app/updatecheck.h"
#include "linkfixture.h"
#include "snmp/codec/ber.h"
#include "support/httpserverpeer.h"
#include "support/scriptedagent.h"
#include "ui/dialogs.h"

using namespace LinkFixture;
using Snmp::Ber::integerContent;
using TestSupport::ScriptedAgent;

namespace {

// Markup a label would render as a red heading, a link and a picture; no double quotes, which the
// pages drop from some values.
const QByteArray Heading = "<h1 style='color:red'>jo</h1>";
const QByteArray Link = "<a href='http://127.0.0.1:1/'>click</a><img src='x.png'>";

/// A router whose LAN, PPP and WAN rows are 2, 5 and 6, so the start-up shows no notices.
void addRouter(ScriptedAgent &agent) {
    // The interface count has to match the number of rows written by the loop below.
    agent.set("1.3.6.1.2.1.2.1.0", Snmp::Ber::Integer, integerContent(6));
    const char *descriptions[] = {"lo", "ethernet", "atm", "aal5", "ppp channel 1", "ppp1"};
    for (int row = 1; row <= 6; ++row) {
        const QByteArray n = QByteArray::number(row);
        // The reported index differs from the row number: row 6 reports 16.
        agent.set("1.3.6.1.2.1.2.2.1.1." + n, Snmp::Ber::Integer, integerContent(row + 10));
        agent.set("1.3.6.1.2.1.2.2.1.2." + n, Snmp::Ber::OctetString, descriptions[row - 1]);
        agent.set("1.3.6.1.2.1.2.2.1.8." + n, Snmp::Ber::Integer, integerContent(1));
    }
    // TimeTicks are hundredths of a second, so 360000 is one hour.
    agent.set("1.3.6.1.2.1.1.3.0", Snmp::Ber::TimeTicks, integerContent(360000));
}

} // namespace

class TestRouterText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void labelsShowRouterStringsAsText_data();
    void labelsShowRouterStringsAsText();
    void statusBarIsText();
    void messageBoxesAreText();
    void updateMessageIsText();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("velmora.ini")); }
};

void TestRouterText::init() {
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestRouterText::labelsShowRouterStringsAsText_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QByteArray>("oid");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("shown");
    // Qt Test takes streamed values in column order, so the chain below has to follow the five
    // addColumn() calls above.
    const auto row = [](const char *name, const char *page, const char *label, const char *oid,
                        const QByteArray &value, const QString &shown) {
        QTest::newRow(name) << QString::fromLatin1(page) << QString::fromLatin1(label) << QByteArray(oid)
                            << value << shown;
    };
    row("system firmware", "GenSysInfo", "firmware_ver_label", "1.3.6.1.4.1.171.11.1.1.1.0", Heading,
        QString::fromLatin1(Heading));
    row("system description", "GenSysInfo", "RouterDesc_Label", "1.3.6.1.2.1.1.1.0", Link,
        QString::fromLatin1(Link));
    row("adsl username", "ADSL", "User_Label", "1.3.6.1.4.1.171.11.30.6.1.1.7.1", Heading + Link,
        QString::fromLatin1(Heading + Link));
    row("adsl password", "ADSL", "Pwd_Label", "1.3.6.1.4.1.171.11.30.6.1.1.8.1", Link,
        QString::fromLatin1(Link));
    // The page adds its unit after the value even when that is no number, so the expected text
    // ends in " Kbps".
    row("adsl speed", "ADSL", "DownSpeed_Label", "1.3.6.1.4.1.171.11.30.2.3.0", Heading,
        QString::fromLatin1(Heading) + QStringLiteral(" Kbps"));
    row("adsl attenuation", "ADSL", "DnAtten_Label", "1.3.6.1.4.1.171.11.30.2.26.0", Link,
        QString::fromLatin1(Link) + QStringLiteral(" dB"));
    // The last part of the OID is the interface row from addRouter(): 2 for the LAN here, 6 for
    // the WAN in the next row.
    row("interfaces mtu", "Interfaces", "LANMtu_Label", "1.3.6.1.2.1.2.2.1.4.2", Heading,
        QString::fromLatin1(Heading));
    row("interfaces errors", "Interfaces", "WANInErrs_Label", "1.3.6.1.2.1.2.2.1.14.6", Link,
        QString::fromLatin1(Link));
}

void TestRouterText::labelsShowRouterStringsAsText() {
    QFETCH(QString, page);
    QFETCH(QString, label);
    QFETCH(QByteArray, oid);
    QFETCH(QByteArray, value);
    QFETCH(QString, shown);
    ScriptedAgent agent;
    addRouter(agent);
    // Comes after addRouter() and sends a string whatever the object's usual type, even for an MTU
    // that is normally an integer.
    agent.set(oid, Snmp::Ber::OctetString, value);
    QVERIFY(writeSettings(settingsPath()));
    Snmp::UdpClient client({agent.port(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    QCOMPARE(dialogs.shown, QStringList());
    auto *pages = child<QTabWidget>(window, "PageControl");
    auto *target = child<QWidget>(window, page.toLatin1().constData());
    QVERIFY(pages && target);
    // Selecting the tab already on view starts no update, and the wait below would time out.
    // Clearing the status first keeps the text left by the start-up from ending the wait early.
    if (pages->currentWidget() != target) {
        window.setStatusText(QString());
        pages->setCurrentWidget(target);
        QTRY_VERIFY(!window.statusText().isEmpty() && window.statusText() != App::BusyText);
    }
    auto *control = child<QLabel>(window, label.toLatin1().constData());
    QVERIFY(control);
    QCOMPARE(control->text(), shown);
    // text() returns the raw string in any format, so only this check shows that the markup is not
    // rendered.
    QCOMPARE(control->textFormat(), Qt::PlainText);
}

void TestRouterText::statusBarIsText() {
    ScriptedAgent agent;
    addRouter(agent);
    QVERIFY(writeSettings(settingsPath()));
    Snmp::UdpClient client({agent.port(), std::chrono::milliseconds(1000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    const QString text = QStringLiteral(" ") + QString::fromLatin1(Heading);
    window.setStatusText(text);
    auto *status = child<QLabel>(window, "StatusText");
    QVERIFY(status);
    QCOMPARE(status->text(), text);
    QCOMPARE(status->textFormat(), Qt::PlainText);
}

void TestRouterText::messageBoxesAreText() {
    QWidget parent;
    Ui::WidgetDialogs dialogs(&parent);
    const QString text = QString::fromLatin1(Heading + Link);
    for (int kind = 0; kind < 3; ++kind) {
        bool done = false;
        // The coroutine works on captured references, so the lambda and done must outlive it.
        // Waiting for done before the round ends ensures that.
        auto ask = [&]() -> QCoro::Task<> {
            if (kind == 0)
                co_await dialogs.information(text);
            else if (kind == 1)
                co_await dialogs.error(text);
            else
                co_await dialogs.question(text);
            done = true;
        };
        ask();
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = parent.findChild<QMessageBox *>()));
        QCOMPARE(box->text(), text);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        box->done(0);
        QTRY_VERIFY(done);
        // A box still waiting for deletion would be found by the next round and taken for the new
        // one.
        QTRY_VERIFY(!parent.findChild<QMessageBox *>());
    }
}

void TestRouterText::updateMessageIsText() {
    // The version file on the web server is as foreign as the router's strings.
    TestSupport::HttpServerPeer web;
    // The first line is the version, high enough to be offered as an update; the second is the
    // release date that the message quotes.
    QVERIFY(web.addFile(App::VersionFilePath, "99.0.0.0\r\n" + Heading + Link + "\r\n"));
    QVERIFY2(web.start(), qPrintable(web.error()));
    // The port is known only once the server has started, so the settings are written after
    // web.start().
    QVERIFY(writeSettings(settingsPath(),
                          "[Advanced]\r\nUpdateHost=127.0.0.1:" + QByteArray::number(web.port()) +
                              "\r\nProbeHost=127.0.0.1:9\r\nWebSiteAddress=http://127.0.0.1:1/site\r\n"));
    ScriptedAgent agent;
    addRouter(agent);
    Snmp::UdpClient client({agent.port(), std::chrono::milliseconds(1000)});
    QWidget boxes;
    Ui::WidgetDialogs dialogs(&boxes);
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    // A box left from the start-up would be mistaken for the update message further down.
    QVERIFY(!boxes.findChild<QMessageBox *>());
    child<QAction>(window, "CheckForUpdate1")->trigger();
    QMessageBox *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = boxes.findChild<QMessageBox *>()), 10000);
    QVERIFY2(
        box->text().contains(QStringLiteral("It was released on ") + QString::fromLatin1(Heading + Link)),
        qPrintable(box->text()));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    box->done(0);
    QTRY_VERIFY(!boxes.findChild<QMessageBox *>());
}

QTEST_MAIN(TestRouterText)
#include "tst_routertext.moc"
