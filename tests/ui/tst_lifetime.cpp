#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "linkfixture.h"
#include "snmp/client.h"
#include "tasks/detached.h"
#include "ui/mainwindow.h"
#include "ui/miscpage.h"
#include "ui/quotapage.h"
#include "ui/systempage.h"

namespace {

/// A router that holds every request until the test lets the answers go, then answers none of them
/// (or, with `answer` set, gives that value to every get): the reads are in flight for as long as the
/// test wants.
class HeldClient final : public QObject, public Snmp::Client {
    Q_OBJECT

public:
    int started = 0;
    int ended = 0;
    QByteArray answer;

    QCoro::Task<Snmp::GetResult> SnmpGet(QByteArray, QByteArray, QString) override {
        ++started;
        co_await qCoro(this, &HeldClient::released);
        ++ended;
        if (!answer.isEmpty())
            co_return Snmp::GetResult{true, answer, {}};
        co_return Snmp::GetResult{false, {}, QStringLiteral("no answer")};
    }
    QCoro::Task<Snmp::SetResult> SnmpSet(QByteArray, QByteArray, QString, QByteArray,
                                         Snmp::ValueType) override {
        ++started;
        co_await qCoro(this, &HeldClient::released);
        ++ended;
        co_return Snmp::SetResult{false, QStringLiteral("no answer")};
    }
    QCoro::Task<Snmp::TableResult> SnmpGetTable(QByteArray, QByteArray, QString) override {
        ++started;
        co_await qCoro(this, &HeldClient::released);
        ++ended;
        co_return Snmp::TableResult{false, {}, QStringLiteral("no answer")};
    }

Q_SIGNALS:
    void released();
};

} // namespace

/// Handlers started from a click or a timer outlive neither their page nor the window: an object
/// destroyed while its read is in flight leaves the handler to end quietly when the answer comes.
class TestLifetime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void windowDestroyedDuringAPageRead();
    void pageDestroyedDuringItsRead();
    void windowDestroyedDuringASetValue();
    void windowDestroyedDuringTheSystemRead();
    void windowDestroyedDuringAQuotaRead();

private:
    std::unique_ptr<Ui::MainWindow> makeWindow();
    /// Lets the held reads go and runs the events they cause, within a bound.
    void release();

    std::unique_ptr<QTemporaryDir> m_dir;
    HeldClient m_client;
    LinkFixture::ScriptedDialogs m_dialogs;
};

void TestLifetime::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QFile file(m_dir->filePath(QStringLiteral("velmora.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Advanced]\r\nUpdateHost=127.0.0.1:9\r\nProbeHost=127.0.0.1:9\r\n"
               "[Options]\r\nTelnet on startup=Disabled\r\n"
               "[System Info Settings]\r\nIP=127.0.0.1\r\nCommunity=public\r\n");
    m_client.started = m_client.ended = 0;
    m_client.answer.clear();
}

void TestLifetime::cleanup() {
    release();
    m_dir.reset();
}

std::unique_ptr<Ui::MainWindow> TestLifetime::makeWindow() {
    Ui::MainWindowDeps deps;
    deps.client = &m_client;
    deps.dialogs = &m_dialogs;
    deps.settingsPath = m_dir->filePath(QStringLiteral("velmora.ini"));
    auto window = std::make_unique<Ui::MainWindow>(std::move(deps));
    window->systemPage()->IPaddress_Edit->setText(QStringLiteral("127.0.0.1"));
    window->systemPage()->community_edit->setText(QStringLiteral("public"));
    return window;
}

void TestLifetime::release() {
    // Each answer may start the next read of the same handler: a few rounds, each bounded.
    for (int round = 0; round < 20 && m_client.ended < m_client.started; ++round) {
        Q_EMIT m_client.released();
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_client.ended, m_client.started, 2000);
}

void TestLifetime::windowDestroyedDuringAPageRead() {
    auto window = makeWindow();
    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("PageControl"));
    QVERIFY(tabs);
    // Showing the Misc page starts its refresh through the dispatcher: the router address read.
    tabs->setCurrentWidget(window->miscPage());
    QTRY_COMPARE_WITH_TIMEOUT(m_client.started, 1, 2000);
    window.reset();
    release();
    QCOMPARE(m_client.ended, m_client.started);
}

void TestLifetime::pageDestroyedDuringItsRead() {
    auto window = makeWindow();
    QPointer<Ui::MiscPage> misc = window->miscPage();
    QVERIFY(misc);
    // Not through the dispatcher: the page alone is gone, the window goes on.
    Tasks::StartDetached(misc->MiscClick(), [](const QString &text) { QFAIL(qPrintable(text)); });
    QTRY_COMPARE_WITH_TIMEOUT(m_client.started, 1, 2000);
    delete misc.data();
    QVERIFY(!misc);
    release();
    QCOMPARE(m_client.ended, m_client.started);
    window->setStatusText(QStringLiteral(" still here"));
    QCOMPARE(window->statusText(), QStringLiteral(" still here"));
}

void TestLifetime::windowDestroyedDuringASetValue() {
    auto window = makeWindow();
    window->systemPage()->Contact_Edit->setText(QStringLiteral("admin"));
    window->systemPage()->SetContactBut->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_client.started, 1, 2000);
    window.reset();
    release();
    QCOMPARE(m_client.ended, m_client.started);
}

void TestLifetime::windowDestroyedDuringTheSystemRead() {
    auto window = makeWindow();
    // The System page's read fills in the router's interfaces as the answers come: one interface.
    m_client.answer = "1";
    Tasks::StartDetached(window->systemPage()->GenSysInfoClick(),
                         [](const QString &text) { QFAIL(qPrintable(text)); });
    QTRY_VERIFY_WITH_TIMEOUT(m_client.started >= 1, 2000);
    window.reset();
    release();
    QCOMPARE(m_client.ended, m_client.started);
}

void TestLifetime::windowDestroyedDuringAQuotaRead() {
    auto window = makeWindow();
    Ui::QuotaPage *quota = window->quotaPage();
    QVERIFY(quota);
    quota->GBQuota_Edit->setText(QStringLiteral("10"));
    quota->MBUsed_Edit->setText(QStringLiteral("0"));
    // The calculation reads the WAN counters; the quota model it belongs to goes with the window.
    Tasks::StartDetached(quota->CalcQuota_ButClick(), [](const QString &text) { QFAIL(qPrintable(text)); });
    QTRY_VERIFY_WITH_TIMEOUT(m_client.started >= 1, 2000);
    window.reset();
    release();
    QCOMPARE(m_client.ended, m_client.started);
}

QTEST_MAIN(TestLifetime)
#include "tst_lifetime.moc"
