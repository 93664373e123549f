/*
 * Tests event log transfers, in which a simulated router is told over Telnet to put its log on a
 * TFTP server inside this process, by the outcome, the file on disk and what the user was shown.
 * Rig bundles the router, client, command session, transfer and a temporary directory; its start()
 * has to succeed before a transfer is run, as it tells the router the TFTP port and fills the log.
 * RecordingView stands in for the window. The clock is fixed, so file names and texts can be
 * compared exactly.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <qcoro/qcorotask.h>

#include "support/freeport.h"
#include "support/routersimpeer.h"
#include "telnet/eventlog.h"
#include "tftp/packet.h"

using namespace Telnet;
using namespace std::chrono_literals;
using TestSupport::RouterSimPeer;

namespace {

const QString Loopback = QStringLiteral("127.0.0.1");
const QByteArray Community = QByteArrayLiteral("qorvent");
// A fixed clock makes the file name predictable: 14 December 2026, 13:05:42 gives
// event261214_1305.log, with the seconds left out.
const QDateTime Now(QDate(2026, 12, 14), QTime(13, 5, 42));
const QString FileName = QStringLiteral("event261214_1305.log");

/// The status pane, the buttons and the beeps as a transfer leaves them.
class RecordingView final : public SessionView {
public:
    void clearPane(Pane pane) override {
        if (pane == Pane::Status)
            status.clear();
    }
    // Lines of any pane go into events, in one sequence with beeps and button changes, so a test
    // can check their order; status holds the status pane alone and is emptied when that pane is
    // cleared.
    void addLine(Pane pane, const QString &line) override {
        if (pane == Pane::Status)
            status.append(line);
        events.append(line);
    }
    void beep() override { events.append(QStringLiteral("beep")); }
    void setButtonEnabled(Button button, bool enabled) override {
        events.append(QStringLiteral("%1 %2")
                          .arg(enabled ? QStringLiteral("enable") : QStringLiteral("disable"))
                          .arg(static_cast<int>(button)));
    }
    AdslMode checkedMode() const override { return AdslMode::None; }
    void checkMode(AdslMode) override {}
    void setPeriodicTimersPaused(bool) override {}
    void showCountdown(int) override {}
    void hideCountdown() override {}

    /// The status lines without the client's own progress reports.
    QStringList scriptLines() const {
        QStringList lines = status;
        // "Connect" takes out both "Connecting to" and "Connected.", but also a line that starts
        // with "Connection"; a test that looks for such a line has to read status instead.
        lines.removeIf([](const QString &l) {
            return l.startsWith(QLatin1String("Resolving ")) || l.startsWith(QLatin1String("Connect")) ||
                   l.startsWith(QLatin1String("Disconnect"));
        });
        return lines;
    }

    QStringList status, events;
};

// Members are initialised in the order they are declared and destroyed in reverse: session is
// built from client and view, and transfer from session and view, so these may not be moved above
// what they use.
struct Rig {
    RouterSimPeer router;
    Client client;
    RecordingView view;
    CommandSession session{client, view, 1000ms};
    EventLogTransfer transfer{session, view, [] { return Now; }};
    QTemporaryDir dir;
    // Each rig picks its own UDP port, which start() tells the router and request() gives to the
    // server; the two have to agree or the log never arrives.
    quint16 tftpPort = TestSupport::freeUdpPort();

    // The body runs before the members are destroyed, while the router can still take the command.
    ~Rig() { router.control("quit"); }
    // Stops at the first step that fails. Clearing before adding leaves exactly one known line in
    // the log, which the tests count on.
    bool start() {
        return router.start() &&
               router.control("tftp-port " + QByteArray::number(tftpPort)).startsWith("ok") &&
               router.control("eventlog clear").startsWith("ok") &&
               router.control("eventlog add ppp1: link down").startsWith("ok");
    }
    Target target() const { return {Loopback, Community, router.telnetPort()}; }
    EventLogRequest request(bool automatic = false) const {
        EventLogRequest r;
        r.directory = dir.path();
        r.pcAddress = Loopback;
        r.server.port = tftpPort;
        r.server.address = QHostAddress::LocalHost;
        r.automatic = automatic;
        return r;
    }
};

} // namespace

class TestEventLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transferLandsTheRoutersLog_data() {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("manual") << false << QStringLiteral("Manual transfer of eventlog");
        QTest::newRow("automatic") << true
                                   << QStringLiteral("Automatic transfer of eventlog at ") +
                                          DateTimeText(Now);
    }
    void transferLandsTheRoutersLog() {
        QFETCH(bool, automatic);
        QFETCH(QString, firstLine);
        Rig rig;
        QVERIFY2(rig.start(), qPrintable(rig.router.error()));
        // waitFor runs the event loop until the coroutine ends; the client, the session and the
        // TFTP server in this process all need it to turn.
        const EventLogResult result =
            QCoro::waitFor(rig.transfer.TelnetEventLog_ButClick(rig.target(), rig.request(automatic)));
        QCOMPARE(result.session.outcome, Outcome::Done);
        QCOMPARE(result.fileName, FileName);
        QCOMPARE(result.filePath, QDir(rig.dir.path()).filePath(FileName));
        QFile file(result.filePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray log = file.readAll();
        // What stands before the message is left open; the end and the single line feed show that
        // the one line added by start() arrived whole with its line ending.
        QVERIFY2(log.endsWith(" ppp1: link down\r\n") && log.count('\n') == 1, log.constData());
        QCOMPARE(rig.view.scriptLines(), (QStringList{firstLine, QStringLiteral("Logon succeeded"),
                                                      QStringLiteral("File transfer started ..."),
                                                      QStringLiteral("File transfer completed")}));
        QVERIFY(!rig.view.events.contains(QStringLiteral("beep")));
        QVERIFY(!rig.transfer.server().isActive());
        // Hidden files are listed too, so a temporary file left behind would fail the test.
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{FileName});
    }

    // Qt Test pairs a data function with its test by name, so routerRefuses may stand further
    // down, after another pair.
    void routerRefuses_data() {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<QString>("pcAddress");
        QTest::addColumn<QString>("line");
        // With its log removed the router refuses the put itself, although the request is well
        // formed.
        QTest::newRow("unable to open") << QByteArray("eventlog remove") << Loopback
                                        << QStringLiteral("File not found ... transfer aborted!");
    }

    // The computer's address goes into the router's command line as it stands: anything but a plain
    // IPv4 address stops the transfer before the router is asked anything.
    void computerAddressMustBeAnAddress_data() {
        QTest::addColumn<QString>("pcAddress");
        QTest::newRow("a name") << QStringLiteral("pc.example");
        // A carriage return ends a typed line, so this text put into the command as it stands
        // would make the router run "snmp access delete private" as a command of its own.
        QTest::newRow("a second command") << QStringLiteral("127.0.0.1\rsnmp access delete private");
        QTest::newRow("IPv6") << QStringLiteral("::1");
    }
    void computerAddressMustBeAnAddress() {
        QFETCH(QString, pcAddress);
        Rig rig;
        QVERIFY2(rig.start(), qPrintable(rig.router.error()));
        EventLogRequest request = rig.request();
        request.pcAddress = pcAddress;
        const EventLogResult result =
            QCoro::waitFor(rig.transfer.TelnetEventLog_ButClick(rig.target(), request));
        // Failed, not Rejected: the transfer gave up by itself, before the router could decline
        // anything.
        QCOMPARE(result.session.outcome, Outcome::Failed);
        QVERIFY(result.filePath.isEmpty());
        const QString lines = rig.view.scriptLines().join(u'|');
        QVERIFY2(lines.contains(QStringLiteral("is not an IPv4 address")), qPrintable(lines));
        // No logon line means that the address was checked before the session got as far as a
        // command.
        QVERIFY2(!lines.contains(QStringLiteral("Logon succeeded")), qPrintable(lines));
        QVERIFY(!rig.transfer.server().isActive());
    }
    void routerRefuses() {
        QFETCH(QByteArray, control);
        QFETCH(QString, pcAddress);
        QFETCH(QString, line);
        Rig rig;
        QVERIFY2(rig.start(), qPrintable(rig.router.error()));
        // Comes after start(), since start() itself adds to the log that this command removes.
        QVERIFY(rig.router.control(control).startsWith("ok"));
        EventLogRequest request = rig.request();
        request.pcAddress = pcAddress;
        const EventLogResult result =
            QCoro::waitFor(rig.transfer.TelnetEventLog_ButClick(rig.target(), request));
        QCOMPARE(result.session.outcome, Outcome::Rejected);
        QVERIFY2(
            result.session.error.startsWith(QStringLiteral("The router refused \"tftp put //isfs/eventlog ")),
            qPrintable(result.session.error));
        QVERIFY(result.filePath.isEmpty());
        const QStringList lines = rig.view.scriptLines();
        // Has to hold before the order is checked: were the line missing, indexOf would give -1
        // and the lookup below would ask for entry -2.
        QVERIFY2(lines.contains(line), qPrintable(lines.join(u'|')));
        // The table's line with its beep says it; the refusal is not said twice.
        QCOMPARE(rig.view.events.at(rig.view.events.indexOf(line) - 1), QStringLiteral("beep"));
        QCOMPARE(rig.view.events.count(QStringLiteral("beep")), 1);
        QVERIFY(!lines.contains(result.session.error));
        QVERIFY(!rig.transfer.server().isActive());
        QVERIFY(QDir(rig.dir.path()).isEmpty());
    }

    // A sender at the router's address asks to write other names while the log is on its way:
    // each is refused and said, and nothing but the log is written.
    void strayRequestsWriteNothing() {
        Rig rig;
        QVERIFY2(rig.start(), qPrintable(rig.router.error()));
        QFile notes(rig.dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("the user's own");
        notes.close();
        // The coroutine runs up to its first wait within this call; the returned task is kept so
        // that the transfer can be finished further down.
        auto running = rig.transfer.TelnetEventLog_ButClick(rig.target(), rig.request());
        // A datagram sent before the server is bound would be lost, and the test would then prove
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT(rig.transfer.server().isActive(), 10000);
        QUdpSocket stray;
        QVERIFY(stray.bind(QHostAddress::LocalHost, 0));
        // A file that exists, a new name and a very long one; they wait in the server's socket
        // until waitFor below turns the event loop.
        for (const QByteArray &name : {QByteArray("notes.txt"), QByteArray("evil.log"), QByteArray(128, 'n')})
            stray.writeDatagram(Tftp::encodeRequest(Tftp::Opcode::Wrq, name, "octet"),
                                QHostAddress::LocalHost, rig.tftpPort);
        const EventLogResult result = QCoro::waitFor(std::move(running));
        QCOMPARE(result.session.outcome, Outcome::Done);
        QCOMPARE(result.filePath, QDir(rig.dir.path()).filePath(FileName));
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{FileName, QStringLiteral("notes.txt")}));
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("the user's own"));
        // The long name has to appear in full, its 128 characters unshortened.
        for (const QString &line : {QStringLiteral("TFTP: refused a request for the name \"notes.txt\""),
                                    QStringLiteral("TFTP: refused a request for the name \"evil.log\""),
                                    QStringLiteral("TFTP: refused a request for the name \"") +
                                        QString(128, QLatin1Char('n')) + u'"'})
            QVERIFY2(rig.view.status.contains(line), qPrintable(rig.view.status.join(u'|')));
    }

    // The log's name for this minute is taken (a transfer a moment ago, a file of the user's):
    // the router is given the next free one and the file under the first stays as it was.
    void takenNameIsNotReplaced() {
        Rig rig;
        QVERIFY2(rig.start(), qPrintable(rig.router.error()));
        QFile earlier(rig.dir.filePath(FileName));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier log");
        earlier.close();
        const EventLogResult result =
            QCoro::waitFor(rig.transfer.TelnetEventLog_ButClick(rig.target(), rig.request()));
        QCOMPARE(result.session.outcome, Outcome::Done);
        // With event261214_1305.log taken, a counter goes in before the extension, and the first
        // one used is 2.
        QCOMPARE(result.fileName, QStringLiteral("event261214_1305_2.log"));
        QCOMPARE(result.filePath, rig.dir.filePath(result.fileName));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("an earlier log"));
        QFile log(result.filePath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().endsWith(" ppp1: link down\r\n"));
    }

    void portRefusedSendsNothing() {
        Rig rig;
        QVERIFY2(rig.start(), qPrintable(rig.router.error()));
        // Keeping this socket bound makes the server's own bind fail with an address in use.
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::LocalHost, rig.tftpPort));
        const EventLogResult result =
            QCoro::waitFor(rig.transfer.TelnetEventLog_ButClick(rig.target(), rig.request()));
        QCOMPARE(result.session.outcome, Outcome::Failed);
        // Built by the function that words bind failures, so this checks that the reason gets
        // through, not how it is worded.
        const QString why = Tftp::BindFailureText(rig.tftpPort, QAbstractSocket::AddressInUseError, {}, {});
        QCOMPARE(result.session.error, why);
        // No connection was even opened: no client progress texts, only the two lines.
        QCOMPARE(rig.view.status, (QStringList{QStringLiteral("Manual transfer of eventlog"), why}));
        QVERIFY(rig.view.events.contains(QStringLiteral("beep")));
        QVERIFY(!rig.client.isBusy());
    }

    void directoryThatCannotBeWrittenFailsBeforeThePut() {
        Rig rig;
        QVERIFY2(rig.start(), qPrintable(rig.router.error()));
        EventLogRequest request = rig.request();
        request.directory = rig.dir.filePath(QStringLiteral("missing"));
        const EventLogResult result =
            QCoro::waitFor(rig.transfer.TelnetEventLog_ButClick(rig.target(), request));
        QCOMPARE(result.session.outcome, Outcome::Failed);
        QVERIFY2(result.session.error.startsWith(QStringLiteral("Cannot save to ")),
                 qPrintable(result.session.error));
        QVERIFY(rig.view.status.contains(result.session.error));
        // The router must not have been asked to send a log that could not be stored.
        QVERIFY(!rig.view.scriptLines().contains(QStringLiteral("File transfer started ...")));
        QVERIFY(!rig.transfer.server().isActive());
        QVERIFY(!QDir(request.directory).exists());
    }

    void busy_data() {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("manual") << false
                                << QStringList{QStringLiteral("Another telnet session is in progress!"),
                                               QStringLiteral("Please try again in a few seconds :)")};
        QTest::newRow("automatic") << true
                                   << QStringList{QStringLiteral("Another telnet session is in progress!"),
                                                  QStringLiteral("Waiting ...") + DateTimeText(Now)};
    }
    void busy() {
        QFETCH(bool, automatic);
        QFETCH(QStringList, lines);
        Rig rig;
        QVERIFY2(rig.start(), qPrintable(rig.router.error()));
        // Starting the coroutine is enough to make the session busy; the next line checks that
        // without turning the event loop.
        auto running = rig.transfer.TelnetEventLog_ButClick(rig.target(), rig.request());
        QVERIFY(rig.session.isBusy());
        const EventLogResult result =
            QCoro::waitFor(rig.transfer.TelnetEventLog_ButClick(rig.target(), rig.request(automatic)));
        // Both kinds end as Busy. The manual one returns at once, with the other session still
        // running, so isBusy() is expected true; for the automatic one it is expected false.
        QCOMPARE(result.session.outcome, Outcome::Busy);
        // The busy text has to be at the top of the pane, ahead of lines from the running
        // transfer.
        QCOMPARE(rig.view.status.mid(0, 2), lines);
        // The automatic transfer came back only once the running session had ended.
        QCOMPARE(rig.session.isBusy(), !automatic);
        // The first transfer must finish undisturbed, and it has to end before the rig it works on
        // is destroyed.
        const EventLogResult first = QCoro::waitFor(std::move(running));
        QCOMPARE(first.session.outcome, Outcome::Done);
        QVERIFY(!first.filePath.isEmpty());
        // The running session's later lines follow the busy text.
        QVERIFY(rig.view.status.contains(QStringLiteral("File transfer completed")));
    }

    // Left to choose, the server listens only where the router sends: never on every address.
    void listeningAddress_data() {
        QTest::addColumn<QString>("router");
        QTest::addColumn<QString>("pc");
        QTest::addColumn<QHostAddress>("configured");
        QTest::addColumn<QString>("address");
        const QHostAddress any(QHostAddress::Any);
        QTest::newRow("a router on the network: the computer's address there")
            << QStringLiteral("192.168.0.1") << QStringLiteral("192.168.0.5") << any
            << QStringLiteral("192.168.0.5");
        QTest::newRow("a router on loopback told a network address: loopback")
            << QStringLiteral("127.0.0.1") << QStringLiteral("192.168.0.5") << any
            << QStringLiteral("127.0.0.1");
        QTest::newRow("a router on loopback told a loopback address: that one")
            << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.2") << any
            << QStringLiteral("127.0.0.2");
        // QHostAddress keeps Any and AnyIPv4 apart, so the IPv4 form needs a row of its own.
        QTest::newRow("every IPv4 address is no choice")
            << QStringLiteral("192.168.0.1") << QStringLiteral("192.168.0.5")
            << QHostAddress(QHostAddress::AnyIPv4) << QStringLiteral("192.168.0.5");
        QTest::newRow("an address given stands")
            << QStringLiteral("192.168.0.1") << QStringLiteral("192.168.0.5")
            << QHostAddress(QStringLiteral("10.0.0.2")) << QStringLiteral("10.0.0.2");
    }
    void listeningAddress() {
        QFETCH(QString, router);
        QFETCH(QString, pc);
        QFETCH(QHostAddress, configured);
        QFETCH(QString, address);
        QCOMPARE(ListeningAddress(QHostAddress(router), QHostAddress(pc), configured), QHostAddress(address));
    }

    // What the window asks for: the computer's address from the Misc page and no listening address
    // of its own. The server listens on that address alone while the log comes.
    void serverListensOnTheComputersAddress_data() {
        QTest::addColumn<QString>("pcAddress");
        // Two different loopback addresses show that the listening address follows the request and
        // is not simply fixed at 127.0.0.1.
        QTest::newRow("127.0.0.1") << Loopback;
        QTest::newRow("127.0.0.2") << QStringLiteral("127.0.0.2");
    }
    void serverListensOnTheComputersAddress() {
        QFETCH(QString, pcAddress);
        Rig rig;
        QVERIFY2(rig.start(), qPrintable(rig.router.error()));
        EventLogRequest request = rig.request();
        request.pcAddress = pcAddress;
        // Replaces the loopback address set by request(), as that would stand and hide the choice
        // being tested.
        request.server.address = QHostAddress(QHostAddress::Any);
        QHostAddress listening;
        // The address is read at the signal, during the transfer; once the transfer has ended the
        // server is no longer listening and the value would come too late.
        connect(&rig.transfer.server(), &Tftp::Server::received, this,
                [&] { listening = rig.transfer.server().address(); });
        const EventLogResult result =
            QCoro::waitFor(rig.transfer.TelnetEventLog_ButClick(rig.target(), request));
        QCOMPARE(result.session.outcome, Outcome::Done);
        QVERIFY(!result.filePath.isEmpty());
        QCOMPARE(listening, QHostAddress(pcAddress));
    }

    // The address goes to the router's command line; one that names no single computer does not.
    void computerAddressThatIsNoComputer_data() {
        QTest::addColumn<QString>("pcAddress");
        // All three are well-formed IPv4 addresses, so a check of the form alone would let them
        // through.
        QTest::newRow("every address") << QStringLiteral("0.0.0.0");
        QTest::newRow("broadcast") << QStringLiteral("255.255.255.255");
        QTest::newRow("multicast") << QStringLiteral("224.0.0.1");
    }
    void computerAddressThatIsNoComputer() {
        QFETCH(QString, pcAddress);
        Rig rig;
        QVERIFY2(rig.start(), qPrintable(rig.router.error()));
        EventLogRequest request = rig.request();
        request.pcAddress = pcAddress;
        const EventLogResult result =
            QCoro::waitFor(rig.transfer.TelnetEventLog_ButClick(rig.target(), request));
        QCOMPARE(result.session.outcome, Outcome::Failed);
        QCOMPARE(result.session.error,
                 QStringLiteral("The computer's address \"%1\" names no single computer").arg(pcAddress));
        QVERIFY(!rig.client.isBusy());
        QVERIFY(!rig.transfer.server().isActive());
    }

    void computerAddressFacingLoopback() {
        QCOMPARE(ComputerAddressFacing(Loopback), Loopback);
        // A name in place of an address gives an empty string.
        QCOMPARE(ComputerAddressFacing(QStringLiteral("router.example")), QString());
    }
};

QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_eventlog.moc"
