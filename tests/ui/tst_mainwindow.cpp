#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "snmp/udpclient.h"
#include "support/scriptedagent.h"
#include "ui/dialogs.h"
#include "ui/helpwindow.h"
#include "ui/mainwindow.h"

using namespace Snmp;
using TestSupport::ScriptedAgent;

namespace {

/// Answers every box at once and remembers what was asked, so no test blocks on a modal box.
class ScriptedDialogs final : public App::Dialogs {
public:
    QStringList shown;
    QList<bool> answers; ///< answers to questions, in order; Yes when run out
    QString savePath;
    std::function<void()> onQuestion;

    QCoro::Task<> information(QString text) override
    {
        shown << QStringLiteral("info:") + text;
        co_return;
    }
    QCoro::Task<> error(QString text) override
    {
        shown << QStringLiteral("error:") + text;
        co_return;
    }
    QCoro::Task<bool> question(QString text) override
    {
        shown << QStringLiteral("question:") + text;
        if (onQuestion)
            onQuestion();
        co_return answers.isEmpty() ? true : answers.takeFirst();
    }
    QCoro::Task<QString> saveFileName(QString defaultName, QStringList, QString) override
    {
        shown << QStringLiteral("save:") + defaultName;
        co_return savePath;
    }
};

// A router with the LAN, PPP and WAN rows at 2, 5 and 6 of six interfaces.
void addRouter(ScriptedAgent &agent)
{
    agent.set("1.3.6.1.2.1.1.1.0", Ber::OctetString, "ADSL Router");
    agent.set("1.3.6.1.2.1.1.3.0", Ber::TimeTicks, QByteArray::fromHex("bc614e"));
    agent.set("1.3.6.1.2.1.1.4.0", Ber::OctetString, "\"admin\"");
    agent.set("1.3.6.1.2.1.1.5.0", Ber::OctetString, "router.home");
    agent.set("1.3.6.1.2.1.1.6.0", Ber::OctetString, "attic");
    agent.set("1.3.6.1.2.1.2.1.0", Ber::Integer, "\x06");
    const char *descriptions[] = {"lo", "ethernet", "atm", "aal5", "ppp channel 1", "ppp1"};
    for (int row = 1; row <= 6; ++row) {
        const QByteArray n = QByteArray::number(row);
        agent.set("1.3.6.1.2.1.2.2.1.1." + n, Ber::Integer, QByteArray(1, char(row + 10)));
        agent.set("1.3.6.1.2.1.2.2.1.2." + n, Ber::OctetString, descriptions[row - 1]);
    }
    agent.set("1.3.6.1.4.1.171.11.1.1.1.0", Ber::OctetString, "V1.00B01T01.EU.20030701");
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void startUpFillsTheSystemPage();
    void widgetDialogsAreAwaited();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("velmora.ini")); }
    void writeSettings(quint16, const QByteArray &extra = {});
};

void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestMainWindow::writeSettings(quint16, const QByteArray &extra)
{
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[System Info Settings]\r\nIP=127.0.0.1\r\nCommunity=public\r\n" + extra);
}

void TestMainWindow::startUpFillsTheSystemPage()
{
    ScriptedAgent agent;
    addRouter(agent);
    writeSettings(agent.port());
    UdpClient client({agent.port(), std::chrono::milliseconds(2000)});
    ScriptedDialogs dialogs;
    Ui::MainWindow window({&client, &dialogs, settingsPath()});
    QCoro::waitFor(window.FormCreate());
    QCOMPARE(dialogs.shown, QStringList());
    QCOMPARE(window.statusText(), QStringLiteral(" Ready"));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("firmware_ver_label"))->text(),
             QStringLiteral("V1.00B01T01.EU.20030701"));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("uptime_label"))->text(),
             QStringLiteral("01 days 10 hours 17 mins 36 secs"));
    QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("Contact_Edit"))->text(), QStringLiteral("admin"));
    QCOMPARE(window.routerInterfaces().LanIndex, QByteArray("2"));
    QCOMPARE(window.routerInterfaces().PppIndex, QByteArray("5"));
    QCOMPARE(window.routerInterfaces().WanIndex, QByteArray("6"));
    QCOMPARE(window.helpContext(), 110);
}

void TestMainWindow::widgetDialogsAreAwaited()
{
    QWidget parent;
    Ui::WidgetDialogs dialogs(&parent);
    bool done = false;
    auto ask = [&]() -> QCoro::Task<> {
        co_await dialogs.information(QStringLiteral("hello"));
        done = true;
    };
    ask();
    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = parent.findChild<QMessageBox *>()));
    QCOMPARE(box->text(), QStringLiteral("hello"));
    QVERIFY(!done);
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(done);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
