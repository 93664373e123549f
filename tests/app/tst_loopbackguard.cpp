/*
 * Tests the guard that keeps the programs on loopback while VELMORA_LOOPBACK_ONLY is 1. Two tests
 * ask Net::refusal directly in this process, with GuardVariable setting the variable. The other
 * two run the real programs under strace, through the command that isolated() builds, and then
 * search the log for addresses outside loopback. The command-line test also runs without a network
 * namespace of its own; the window test is skipped without one.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "net/guard.h"
#include "support/freeport.h"
#include "support/programrun.h"

namespace {

/// Sets or clears the guard's variable for the lifetime of the object.
class GuardVariable {
public:
    // A null value removes the variable, while an empty string sets it to nothing;
    // offLetsEverythingThrough() tries both.
    explicit GuardVariable(const char *value)
        : m_saved(qgetenv(Net::LoopbackOnlyVariable)) {
        if (value)
            qputenv(Net::LoopbackOnlyVariable, value);
        else
            qunsetenv(Net::LoopbackOnlyVariable);
    }
    ~GuardVariable() { qputenv(Net::LoopbackOnlyVariable, m_saved); }
    // Two objects holding the same saved value would both write it back, the later one perhaps
    // over a newer setting.
    GuardVariable(const GuardVariable &) = delete;
    GuardVariable &operator=(const GuardVariable &) = delete;

private:
    // Read in the initialiser list, so before the constructor's body overwrites the variable.
    QByteArray m_saved;
};

/// Whether this process may make a network namespace of its own (root, and a kernel that allows it).
bool canIsolate() {
    // Cheap checks first; the trial run below is made only by root with unshare installed.
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return false;
    // Being root is not enough, as a container may forbid new namespaces, so a harmless command is
    // run in one. A failure to start or a crash gives a negative result and also counts as no.
    return QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")}) == 0;
}

bool haveStrace() {
    return !QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty();
}

/// `program` with `arguments`, wrapped so that nothing can leave the machine (its own network
/// namespace, where root allows one) and every connect, send and bind is logged to `log`.
QStringList isolated(const QString &log, const QString &program, const QStringList &arguments,
                     QString &runner) {
    // -f follows threads and child processes, whose calls would otherwise be missing. -qq drops
    // strace's own messages and -o sends the trace to a file, which leaves standard error to the
    // program under test. The program has to come after the options, followed by its arguments.
    QStringList traced{QStringLiteral("-f"),
                       QStringLiteral("-qq"),
                       QStringLiteral("-e"),
                       QStringLiteral("trace=connect,sendto,sendmsg,bind"),
                       QStringLiteral("-o"),
                       log,
                       program};
    traced += arguments;
    if (canIsolate()) {
        runner = QStringLiteral("unshare");
        // unshare comes first, so strace and everything it starts live in the new namespace:
        // unshare -n strace -f ... program arguments. The caller starts `runner` and passes it the
        // returned list.
        return QStringList{QStringLiteral("-n"), QStringLiteral("strace")} + traced;
    }
    // Without a namespace the calls are only recorded, not held back, so a caller that aims at a
    // real address has to check canIsolate() itself.
    runner = QStringLiteral("strace");
    return traced;
}

/// Every IP address the traced calls in `log` named that is not loopback (nor the unspecified
/// address a socket names before it is bound).
QStringList addressesOutsideLoopback(const QString &log) {
    QFile file(log);
    // A missing log gives one entry instead of an empty list, so a run that was never traced fails
    // the comparison rather than passing it.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no trace at %1)").arg(log)};
    const QString text = QString::fromLatin1(file.readAll());
    static const QRegularExpression v4(QStringLiteral("inet_addr\\(\"([^\"]+)\"\\)"));
    static const QRegularExpression v6(QStringLiteral("inet_pton\\(AF_INET6, \"([^\"]+)\""));
    QStringList outside;
    for (const auto *pattern : {&v4, &v6}) {
        for (auto it = pattern->globalMatch(text); it.hasNext();) {
            const QString address = it.next().captured(1);
            const QHostAddress parsed(address);
            if (!parsed.isLoopback() && parsed != QHostAddress(QHostAddress::AnyIPv4) &&
                parsed != QHostAddress(QHostAddress::AnyIPv6))
                outside << address;
        }
    }
    return outside;
}

} // namespace

class TestLoopbackGuard final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decides_data();
    void decides();
    void offLetsEverythingThrough();
    void cliRefusesBeforeSending_data();
    void cliRefusesBeforeSending();
    void windowOnTheDefaultsSendsNothing();
};

// Each row pairs a host, written as a user might give it, with whether the guard lets it through.
void TestLoopbackGuard::decides_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("another loopback address") << QStringLiteral("127.4.5.6") << true;
    QTest::newRow("::1") << QStringLiteral("::1") << true;
    QTest::newRow("[::1]") << QStringLiteral("[::1]") << true;
    QTest::newRow("v4-mapped loopback") << QStringLiteral("::ffff:127.0.0.1") << true;
    QTest::newRow("localhost") << QStringLiteral("localhost") << true;
    // Neither capitals nor the final dot of a fully qualified name make this another host.
    QTest::newRow("LOCALHOST.") << QStringLiteral("LOCALHOST.") << true;
    QTest::newRow("the router's default") << QStringLiteral("192.168.0.1") << false;
    QTest::newRow("v4-mapped outside") << QStringLiteral("::ffff:192.0.2.1") << false;
    // The unspecified addresses are not loopback: a server bound to one listens on every
    // interface.
    QTest::newRow("everywhere (v4)") << QStringLiteral("0.0.0.0") << false;
    QTest::newRow("everywhere (v6)") << QStringLiteral("::") << false;
    QTest::newRow("a global v6 address") << QStringLiteral("2001:db8::1") << false;
    QTest::newRow("a name") << QStringLiteral("router.example") << false;
    // The name merely contains "localhost", so a search for that word within the host would
    // wrongly let it pass.
    QTest::newRow("a name under localhost") << QStringLiteral("evil.localhost.example") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestLoopbackGuard::decides() {
    QFETCH(QString, host);
    QFETCH(bool, allowed);
    GuardVariable guard("1");
    // An empty reason means that the host is allowed; otherwise the text is what the user gets to
    // read.
    const QString reason = Net::refusal(host);
    QCOMPARE(reason.isEmpty(), allowed);
    if (!allowed) {
        // The reason names what was refused, as an address or as the name given.
        const QHostAddress address(host);
        // An address is looked for in Qt's own spelling, and a host that does not parse as one,
        // such as router.example, just as it was given. The empty host leaves nothing to look for.
        const QString shown = address.isNull() ? host : address.toString();
        QVERIFY2(reason.contains(QStringLiteral("VELMORA_LOOPBACK_ONLY=1")), qPrintable(reason));
        QVERIFY2(shown.isEmpty() || reason.contains(shown), qPrintable(reason));
    }
    // A web address is judged by its host alike.
    QUrl url(QStringLiteral("http://placeholder:8080/version.txt"));
    // Only the host is replaced; port and path stay the same, so a different verdict could come
    // from the host alone.
    url.setHost(host);
    // An empty host is left out, and so is any that QUrl does not accept.
    if (!host.isEmpty() && url.isValid())
        QCOMPARE(Net::refusal(url).isEmpty(), allowed);
}

void TestLoopbackGuard::offLetsEverythingThrough() {
    // A null pointer stands for the unset variable, and the cast gives all the values one type,
    // which the braced list needs. Only "1" switches the guard on, so even "yes" leaves it off.
    for (const char *value : {static_cast<const char *>(nullptr), "0", "", "yes"}) {
        GuardVariable guard(value);
        QVERIFY(!Net::loopbackOnly());
        QVERIFY(Net::refusal(QStringLiteral("192.168.0.1")).isEmpty());
        QVERIFY(Net::refusal(QStringLiteral("router.example")).isEmpty());
        // The overload for addresses must follow the variable too: this is the unspecified
        // address, which decides() sees refused as text.
        QVERIFY(Net::refusal(QHostAddress(QHostAddress::Any)).isEmpty());
    }
}

void TestLoopbackGuard::cliRefusesBeforeSending_data() {
    // "@DIR@" stands in for the temporary directory, which does not exist until the test itself
    // runs.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    const QString community = QStringLiteral("--community=public");
    QTest::newRow("get") << QStringList{QStringLiteral("get"), QStringLiteral("1.3.6.1.2.1.1.1.0"),
                                        QStringLiteral("--host"), QStringLiteral("192.0.2.1"), community}
                         << QStringLiteral("192.0.2.1");
    QTest::newRow("get by name") << QStringList{QStringLiteral("get"), QStringLiteral("1.3.6.1.2.1.1.1.0"),
                                                QStringLiteral("--host"), QStringLiteral("router.example"),
                                                community}
                                 << QStringLiteral("router.example");
    QTest::newRow("walk over v2c") << QStringList{QStringLiteral("walk"),
                                                  QStringLiteral("1.3.6.1.2.1.1"),
                                                  QStringLiteral("--host"),
                                                  QStringLiteral("192.0.2.1"),
                                                  QStringLiteral("--snmp-version"),
                                                  QStringLiteral("2c"),
                                                  community}
                                   << QStringLiteral("192.0.2.1");
    QTest::newRow("mode") << QStringList{QStringLiteral("mode"), QStringLiteral("--host"),
                                         QStringLiteral("192.0.2.1"), community}
                          << QStringLiteral("192.0.2.1");
    // The router is on loopback here and just --pc-address points outside, so the refusal must
    // come from the address of this computer.
    QTest::newRow("eventlog") << QStringList{QStringLiteral("eventlog"),
                                             QStringLiteral("@DIR@"),
                                             QStringLiteral("--host"),
                                             QStringLiteral("127.0.0.1"),
                                             QStringLiteral("--pc-address"),
                                             QStringLiteral("192.0.2.1"),
                                             QStringLiteral("--tftp-port"),
                                             QString::number(TestSupport::freeUdpPort()),
                                             community}
                              << QStringLiteral("192.0.2.1");
    // This is an address to listen on, not one to send to. The settings name only loopback hosts,
    // so nothing but --metrics can be refused.
    QTest::newRow("watch --metrics") << QStringList{QStringLiteral("watch"), QStringLiteral("--settings"),
                                                    QStringLiteral("@DIR@/velmora.ini"),
                                                    QStringLiteral("--metrics"),
                                                    QStringLiteral("192.0.2.1:9469")}
                                     << QStringLiteral("192.0.2.1");
}

void TestLoopbackGuard::cliRefusesBeforeSending() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    if (!haveStrace())
        QSKIP("strace is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        // The block closes the file, and so writes it out, before the program reads it.
        QFile settings(dir.filePath(QStringLiteral("velmora.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[System Info Settings]\r\nIP=127.0.0.1\r\nCommunity=public\r\n"
                       "[Advanced]\r\nUpdateHost=127.0.0.1:9\r\nProbeHost=127.0.0.1:9\r\n");
    }
    arguments.replaceInStrings(QStringLiteral("@DIR@"), dir.path());
    const QString log = dir.filePath(QStringLiteral("trace.log"));
    QString runner;
    const QStringList wrapped = isolated(log, QStringLiteral(VELMORA_CLI_PATH), arguments, runner);
    const auto run = TestSupport::RunProgram(
        runner, wrapped, {}, {{QStringLiteral("VELMORA_LOOPBACK_ONLY"), QStringLiteral("1")}});
    // strace ends with the status of the program it traced, and unshare -n replaces itself with
    // strace, so this is the program's own exit code.
    QCOMPARE(run.exitCode, 1);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(named) && err.contains(QStringLiteral("outside loopback")), qPrintable(err));
    // The message alone does not prove that nothing was sent; the trace does. For router.example
    // it would also show a name lookup sent to a server outside loopback.
    QCOMPARE(addressesOutsideLoopback(log), QStringList());
}

void TestLoopbackGuard::windowOnTheDefaultsSendsNothing() {
    // The window on its first start talks to 192.168.0.1, a real address: only ever in a namespace
    // of its own, where nothing can leave even if the guard failed.
    if (!canIsolate())
        QSKIP("needs root and a network namespace of its own (unshare -n)");
    if (!haveStrace())
        QSKIP("strace is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *sub : {"config", "data", "cache", "runtime"})
        QVERIFY(QDir(dir.path()).mkpath(QLatin1String(sub)));
    // A runtime directory has to be accessible to its owner alone.
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString log = dir.filePath(QStringLiteral("trace.log"));
    QString runner;
    // canIsolate() held above, so the command gets its own namespace.
    const QStringList wrapped = isolated(log, QStringLiteral(VELMORA_PATH), {}, runner);

    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_LOOPBACK_ONLY"), QStringLiteral("1"));
    // Draws without a display, so the test runs on a machine without a desktop.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Turns on the info messages of the guard's logging category, so that what it logs at that
    // level reaches standard error.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velmora.net.guard.info=true"));
    // With its own home and XDG directories the window finds no settings and starts on its
    // defaults, and the files of the user running the test stay untouched.
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    window.setProcessEnvironment(env);
    window.start(runner, wrapped);
    QVERIFY(window.waitForStarted());

    // The start-up asks the router over SNMP, then (telnet on start-up is on by default) over
    // telnet at port 23: both are refused by the guard, the telnet one last.
    QByteArray err;
    static const QRegularExpression refusal(QStringLiteral("192\\.168\\.0\\.1 is outside loopback"));
    // Each poll appends the new output and then counts in all of it, so a message cut between two
    // reads is still found. Two matches are awaited, one for SNMP and one for telnet; stopping at
    // the first would end the run before telnet was tried.
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += window.readAllStandardError(), QString::fromUtf8(err).count(refusal) >= 2), 30000);
    window.terminate();
    // The window gets five seconds to end by itself before it is killed; the trace is read only
    // after that.
    if (!window.waitForFinished(5000)) {
        window.kill();
        window.waitForFinished(5000);
    }
    err += window.readAllStandardError();
    QCOMPARE(addressesOutsideLoopback(log), QStringList());
    // Nothing so much as tried to connect to the router: the guard stood before every socket.
    QFile trace(log);
    QVERIFY(trace.open(QIODevice::ReadOnly));
    const QByteArray calls = trace.readAll();
    // This searches the raw log, so the router's address is found in whatever form a call carried
    // it, not just in the two that addressesOutsideLoopback() knows.
    QVERIFY2(!calls.contains("192.168.0.1"), calls.constData());
}

QTEST_GUILESS_MAIN(TestLoopbackGuard)
#include "tst_loopbackguard.moc"
