/*
 * Runs the desktop notification sender over a real D-Bus connection and checks both ends: the call
 * that a recording server receives and the signals that the sender emits. Each test gets a fresh
 * bus from init(); those that need a service call startServer() before they create the sender,
 * which joins the same bus over a connection of its own. Results come back through the event loop,
 * so a test waits for shown, activated or failed before it relies on the outcome. The last test
 * leaves out the service, and then the bus as well.
 */
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "notify/desktopnotifications.h"
#include "support/sessionbuspeer.h"

using TestSupport::NotificationServer;
using TestSupport::SessionBusPeer;

namespace {

// The first string is expected back as appName and the third, turned into a file URL, as the
// image-path hint.
Notify::Identity identity() {
    return {QStringLiteral("Velmora Utility"), QStringLiteral("velmora"),
            QStringLiteral("/tmp/velmora-icon.svg"), QStringLiteral("velmora")};
}

Notify::Notice notice(Notify::Kind kind, const QString &title, const QString &body, const char *page) {
    return {kind, title, body, QLatin1String(page), QDateTime::currentDateTime()};
}

} // namespace

/// The sender against a real dbus-daemon of the test's own and a notification server that records
/// what it receives.
class TestDesktopNotifications : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void noticeArrivesWithTitleBodyAndIcon();
    void defaultActionOpensTheNoticesPage();
    void recoveryReplacesTheDrop();
    void withoutAServiceTheBalloonIsChosen();

private:
    // Declared before m_server so that, even without cleanup(), the server is destroyed before the
    // bus it is connected to.
    std::unique_ptr<SessionBusPeer> m_bus;
    std::unique_ptr<NotificationServer> m_server;
    void startServer();
};

void TestDesktopNotifications::init() {
    // QSKIP leaves init() at once, so a machine without the daemon reports a skip instead of a
    // failure.
    if (!SessionBusPeer::available())
        QSKIP("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
    m_bus = std::make_unique<SessionBusPeer>();
    QVERIFY2(m_bus->start(), qPrintable(m_bus->error()));
}

void TestDesktopNotifications::cleanup() {
    // The server goes first because its connection runs over the bus. Resetting a null pointer
    // does nothing, which covers the test that starts no server.
    m_server.reset();
    m_bus.reset();
}

void TestDesktopNotifications::startServer() {
    m_server = std::make_unique<NotificationServer>(m_bus->connect(QStringLiteral("server")));
    QVERIFY(m_server->start());
}

void TestDesktopNotifications::noticeArrivesWithTitleBodyAndIcon() {
    startServer();
    Notify::DesktopNotifications sender(m_bus->connect(QStringLiteral("program")), identity());
    QVERIFY(sender.serviceAnswers());
    // The spy has to exist before show(), or an early signal would go uncounted.
    QSignalSpy shown(&sender, &Notify::DesktopNotifications::shown);
    sender.show(notice(Notify::Kind::QuotaMark, QStringLiteral("Quota 80 % used"),
                       QStringLiteral("80 % of this period's data quota is used (81 % now)."),
                       Notify::PageName::Quota));
    // wait() succeeds only if the signal arrives while it runs, so shown must come after show()
    // has returned.
    QVERIFY(shown.wait(10000));
    QCOMPARE(m_server->calls.size(), 1);
    const auto &call = m_server->calls.constFirst();
    QCOMPARE(call.appName, QStringLiteral("Velmora Utility"));
    QCOMPARE(call.appIcon, QStringLiteral("velmora"));
    QCOMPARE(call.summary, QStringLiteral("Quota 80 % used"));
    QCOMPARE(call.body, QStringLiteral("80 % of this period's data quota is used (81 % now)."));
    // In the notification protocol 0 means a new notification, and the -1 below leaves the display
    // time to the server.
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.expireTimeout, -1);
    // Actions are a flat list of key and label pairs: the key "default" comes back when the notice
    // itself is clicked, "Open" is its label.
    QCOMPARE(call.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
    QCOMPARE(call.hints.value(QStringLiteral("image-path")).toString(),
             QStringLiteral("file:///tmp/velmora-icon.svg"));
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("velmora"));
    // The signal's first argument is the id that the server gave to this notice.
    QCOMPARE(shown.constFirst().at(0).toUInt(), call.id);
}

void TestDesktopNotifications::defaultActionOpensTheNoticesPage() {
    startServer();
    Notify::DesktopNotifications sender(m_bus->connect(QStringLiteral("program")), identity());
    QSignalSpy shown(&sender, &Notify::DesktopNotifications::shown);
    QSignalSpy activated(&sender, &Notify::DesktopNotifications::activated);
    // The two notices name different pages, so the page that comes back tells which notice was
    // activated.
    sender.show(notice(Notify::Kind::LinkDropped, QStringLiteral("Connection dropped"),
                       QStringLiteral("The PPP link went down at 10:00."), Notify::PageName::Adsl));
    sender.show(notice(Notify::Kind::QuotaMark, QStringLiteral("Quota used up"), QStringLiteral("All used."),
                       Notify::PageName::Quota));
    // A single wait() could return after the first signal; this polls until both notices have been
    // acknowledged.
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 10000);
    const uint quotaId = m_server->calls.at(1).id;

    // Another program's notice and an action other than the default one open nothing; signals keep
    // their order on a connection, so our own default action arriving proves the others were seen.
    m_server->invokeAction(quotaId + 100, QStringLiteral("default"));
    m_server->invokeAction(quotaId, QStringLiteral("other"));
    m_server->invokeAction(quotaId, QStringLiteral("default"));
    QVERIFY(activated.wait(10000));
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.constFirst().at(0).toString(), QStringLiteral("Quota_Tab"));
}

void TestDesktopNotifications::recoveryReplacesTheDrop() {
    startServer();
    Notify::DesktopNotifications sender(m_bus->connect(QStringLiteral("program")), identity());
    QSignalSpy shown(&sender, &Notify::DesktopNotifications::shown);
    sender.show(notice(Notify::Kind::LinkDropped, QStringLiteral("Connection dropped"),
                       QStringLiteral("down"), Notify::PageName::Adsl));
    // The drop has to be acknowledged first, since the recovery can name it only by the id the
    // server returned.
    QVERIFY(shown.wait(10000));
    sender.show(notice(Notify::Kind::LinkRecovered, QStringLiteral("Connection restored"),
                       QStringLiteral("The PPP link is up again at 10:03 after 3 minutes down."),
                       Notify::PageName::Adsl));
    QVERIFY(shown.wait(10000));
    QCOMPARE(m_server->calls.size(), 2);
    QCOMPARE(m_server->calls.at(1).replacesId, m_server->calls.at(0).id);
    QCOMPARE(m_server->calls.at(1).body,
             QStringLiteral("The PPP link is up again at 10:03 after 3 minutes down."));
}

void TestDesktopNotifications::withoutAServiceTheBalloonIsChosen() {
    // A bus on which no notification service runs.
    Notify::DesktopNotifications sender(m_bus->connect(QStringLiteral("program")), identity());
    QVERIFY(sender.bus().isConnected());
    // The bus is connected and the service still does not answer, so a working connection alone
    // must not count as a service.
    QVERIFY(!sender.serviceAnswers());
    QCOMPARE(Notify::ChooseRoute(sender.serviceAnswers(), true), Notify::Route::Balloon);
    // Sent anyway (a service that went away meanwhile): the failure is reported, for the balloon.
    QSignalSpy failed(&sender, &Notify::DesktopNotifications::failed);
    sender.show(notice(Notify::Kind::RouterSilent, QStringLiteral("Router not answering"),
                       QStringLiteral("x"), Notify::PageName::System));
    QVERIFY(failed.wait(10000));

    // No bus at all, as on a machine without a session.
    Notify::DesktopNotifications unconnected(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/velmora-bus"),
                                      QStringLiteral("none")),
        identity());
    QVERIFY(!unconnected.serviceAnswers());
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

// D-Bus signals need an event loop but no display, so a main without a GUI is enough.
QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_desktopnotifications.moc"
