/*
 * Runs the command-line program as a child process against a simulated router and checks what its
 * eventlog command prints, returns and leaves on disk. Both tests start a RouterSimPeer, shape it
 * with text control commands that must answer "ok", pass its telnet port and a chosen TFTP port to
 * runCli, and judge the Run that comes back. The control commands have to go out before the
 * program starts, and "quit" is sent once it has ended. One test covers a completed transfer, the
 * other a missing log and a UDP port already taken.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include "support/freeport.h"
#include "support/routersimpeer.h"

namespace {

struct Run {
    // Stays -1 when the program does not finish in time; runCli uses -2 for a crash, so both stay
    // apart from the 0 and 1 the tests expect.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runCli(const QStringList &arguments, const QProcessEnvironment &environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(VELMORA_CLI_PATH), arguments);
    Run run;
    // wait() runs the event loop. A program that cannot be started emits no finished signal, so
    // that case also takes the full 60 seconds and returns the default Run.
    if (!finished.wait(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The lines the session adds, without the telnet client's own progress reports.
QByteArrayList scriptLines(const QByteArray &out) {
    QByteArrayList lines = out.split('\n');
    // Output that ends in a newline leaves an empty last piece after the split; were it kept,
    // last() in failures() would return it instead of the final message.
    lines.removeIf([](const QByteArray &l) {
        return l.isEmpty() || l.startsWith("Resolving ") || l.startsWith("Connect") ||
               l.startsWith("Disconnect");
    });
    return lines;
}

} // namespace

class TestCliEventLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transfersTheEventLog_data() {
        QTest::addColumn<bool>("communityFromEnvironment");
        // The two rows switch both options together, so either way of giving the directory and the
        // community runs once.
        QTest::addColumn<bool>("dirOption");
        QTest::newRow("--community, DIR") << false << false;
        QTest::newRow("VELMORA_COMMUNITY, --dir") << true << true;
    }
    void transfersTheEventLog() {
        QFETCH(bool, communityFromEnvironment);
        QFETCH(bool, dirOption);
        TestSupport::RouterSimPeer router;
        QVERIFY2(router.start(), qPrintable(router.error()));
        // The same number goes to the peer here and to the program as --tftp-port, so both ends of
        // the transfer agree on it.
        const quint16 tftpPort = TestSupport::freeUdpPort();
        QVERIFY(router.control("tftp-port " + QByteArray::number(tftpPort)).startsWith("ok"));
        QVERIFY(router.control("eventlog add ppp1: link down").startsWith("ok"));
        QTemporaryDir dir;

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QStringList arguments{QStringLiteral("eventlog")};
        arguments << (dirOption ? QStringList{QStringLiteral("--dir"), dir.path()} : QStringList{dir.path()});
        if (communityFromEnvironment)
            environment.insert(QStringLiteral("VELMORA_COMMUNITY"), QStringLiteral("qorvent"));
        else
            arguments << QStringLiteral("--community") << QStringLiteral("qorvent");
        arguments << QStringLiteral("--host") << QStringLiteral("127.0.0.1")
                  << QStringLiteral("--telnet-port") << QString::number(router.telnetPort())
                  << QStringLiteral("--tftp-port") << QString::number(tftpPort)
                  << QStringLiteral("--pc-address") << QStringLiteral("127.0.0.1");
        const Run run = runCli(arguments, environment);
        router.control("quit");
        QVERIFY2(run.exitCode == 0, run.err.constData());

        // Hidden files are listed as well, so a leftover dot file would break the count of one.
        const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 1);
        QVERIFY(
            QRegularExpression(QStringLiteral("^event\\d{6}_\\d{4}\\.log$")).match(files.first()).hasMatch());
        const QString path = QDir(dir.path()).filePath(files.first());
        // The last expected line is built from the file found on disk, so the printed path must
        // name that very file.
        QCOMPARE(scriptLines(run.out), (QByteArrayList{"Manual transfer of eventlog", "Logon succeeded",
                                                       "File transfer started ...", "File transfer completed",
                                                       path.toLocal8Bit()}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Only the tail is compared: it fixes the text and the CR LF ending and leaves open what
        // the log puts in front.
        QVERIFY(file.readAll().endsWith(" ppp1: link down\r\n"));
        QVERIFY(!run.out.contains("qorvent") && !run.err.contains("qorvent"));
    }

    void failures_data() {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<bool>("holdPort");
        QTest::addColumn<QByteArray>("lastLine");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("no event log")
            << QByteArray("eventlog remove") << false << QByteArray("File not found ... transfer aborted!")
            << QByteArray("velmora-cli: The router refused \"tftp put //isfs/eventlog event");
        // This row needs no change at the peer, but the test body sends one control command in
        // either case, so it sends one that merely has to answer "ok".
        QTest::newRow("port refused")
            << QByteArray("status") << true << QByteArray("Cannot start the TFTP server")
            << QByteArray("velmora-cli: Cannot start the TFTP server");
    }
    void failures() {
        QFETCH(QByteArray, control);
        QFETCH(bool, holdPort);
        QFETCH(QByteArray, lastLine);
        QFETCH(QByteArray, error);
        TestSupport::RouterSimPeer router;
        QVERIFY2(router.start(), qPrintable(router.error()));
        // Port 0 lets the system pick a free port. In the "port refused" row the socket stays
        // bound while the program runs, so the program's own bind on that port fails; in the other
        // row it is closed first.
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::LocalHost, 0));
        const quint16 tftpPort = holdPort ? holder.localPort() : TestSupport::freeUdpPort();
        if (!holdPort)
            holder.close();
        QVERIFY(router.control("tftp-port " + QByteArray::number(tftpPort)).startsWith("ok"));
        QVERIFY(router.control(control).startsWith("ok"));
        QTemporaryDir dir;
        const Run run = runCli(
            {QStringLiteral("eventlog"), dir.path(), QStringLiteral("--community"), QStringLiteral("qorvent"),
             QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--telnet-port"),
             QString::number(router.telnetPort()), QStringLiteral("--tftp-port"), QString::number(tftpPort),
             QStringLiteral("--pc-address"), QStringLiteral("127.0.0.1")},
            QProcessEnvironment::systemEnvironment());
        router.control("quit");
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(scriptLines(run.out).last().startsWith(lastLine), run.out.constData());
        QVERIFY2(run.err.startsWith(error), run.err.constData());
        // A failed transfer must leave no entry that a plain listing shows, not even a partial
        // log.
        QVERIFY(QDir(dir.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliEventLog)
#include "tst_clieventlog.moc"
