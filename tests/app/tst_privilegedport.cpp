#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The programs given the right to bind UDP port 69 (a file capability) and started by an ordinary
// user: such a process runs in secure-execution mode, in which the C library and Qt ignore some of
// the environment. Both must still work: velmora-cli receives the event log on port 69, and the
// window starts, finds its platform plugin and reads and writes its settings. Everything runs in a
// network namespace of its own, where only loopback exists and port 69 is free.
class TestPrivilegedPort : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cliReceivesTheEventLogOnPort69();
    void windowStartsWithTheCapability();

private:
    /// Runs `script` as root in a new network namespace; exit code 77 means "cannot here".
    int runInNamespace(const QString &script, QString *output, int timeoutMs = 60000);
    QString copyWithCapability(const char *program);

    QTemporaryDir m_dir;
    QString m_nobodyHome;
};

void TestPrivilegedPort::initTestCase() {
    if (::geteuid() != 0)
        QSKIP("setting a file capability and changing user need root");
    for (const char *tool : {"setcap", "setpriv", "unshare", "ip"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty() &&
            QStandardPaths::findExecutable(QLatin1String(tool),
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                .isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }
    QVERIFY(m_dir.isValid());
    // The ordinary user must reach the copies and write its own files.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    m_nobodyHome = m_dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(m_nobodyHome + QStringLiteral("/config")));
    QVERIFY(QDir().mkpath(m_nobodyHome + QStringLiteral("/logs")));
    QVERIFY(QDir().mkpath(m_nobodyHome + QStringLiteral("/run")));
    QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                               {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), m_nobodyHome}),
             0);
    QFile::setPermissions(m_nobodyHome + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString TestPrivilegedPort::copyWithCapability(const char *program) {
    const QString copy = m_dir.filePath(QFileInfo(QLatin1String(program)).fileName());
    QFile::remove(copy);
    if (!QFile::copy(QLatin1String(program), copy))
        return {};
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadOther | QFileDevice::ExeOther);
    // Set last: a change of owner would clear it.
    if (QProcess::execute(QStringLiteral("setcap"), {QStringLiteral("cap_net_bind_service=+ep"), copy}) != 0)
        return {};
    return copy;
}

int TestPrivilegedPort::runInNamespace(const QString &script, QString *output, int timeoutMs) {
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SIM"), QStringLiteral(VELMORA_ROUTERSIM_PATH));
    env.insert(QStringLiteral("WORK"), m_dir.path());
    env.insert(QStringLiteral("NOBODY_HOME"), m_nobodyHome);
    env.insert(QStringLiteral("PATH"),
               env.value(QStringLiteral("PATH")) + QStringLiteral(":/usr/sbin:/sbin"));
    shell.setProcessEnvironment(env);
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                                            QStringLiteral("ip link set lo up || exit 77\n") + script});
    if (!shell.waitForStarted(5000))
        return 77;
    shell.closeWriteChannel();
    if (!shell.waitForFinished(timeoutMs)) {
        shell.kill();
        shell.waitForFinished(5000);
    }
    *output = QString::fromLocal8Bit(shell.readAll());
    return shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
}

void TestPrivilegedPort::cliReceivesTheEventLogOnPort69() {
    const QString cli = copyWithCapability(VELMORA_CLI_PATH);
    QVERIFY(!cli.isEmpty());
    QString output;
    const int code = runInNamespace(
        QStringLiteral(
            "\"$SIM\" --snmp-port 0 --telnet-port 2323 --tftp-port 69 --no-stdin >\"$WORK/sim.out\" 2>&1 &\n"
            "sim=$!\n"
            "i=0; until grep -q '^ready' \"$WORK/sim.out\"; do i=$((i+1)); [ $i -gt 200 ] && exit 78; "
            "sleep 0.05; done\n"
            "setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=\"$NOBODY_HOME\" \"%1\" eventlog "
            "\"$NOBODY_HOME/logs\" --host 127.0.0.1 --community qorvent --telnet-port 2323 --tftp-port 69 "
            "--pc-address 127.0.0.1\n"
            "code=$?; kill $sim; exit $code\n")
            .arg(cli),
        &output);
    if (code == 77)
        QSKIP("no network namespace here");
    QVERIFY2(code == 0, qPrintable(output));
    const QStringList logs =
        QDir(m_nobodyHome + QStringLiteral("/logs")).entryList({QStringLiteral("event*.log")}, QDir::Files);
    QCOMPARE(logs.size(), 1);
    QVERIFY2(output.contains(QStringLiteral("File transfer completed")), qPrintable(output));
}

void TestPrivilegedPort::windowStartsWithTheCapability() {
    const QString program = copyWithCapability(VELMORA_PATH);
    QVERIFY(!program.isEmpty());
    const QString ini = m_nobodyHome + QStringLiteral("/config/velmora.ini");
    {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[System Info Settings]\r\nIP=127.0.0.1\r\nCommunity=qorvent\r\n[Options]\r\nTelnet on "
                   "startup=Disabled\r\n"
                   "[Advanced]\r\nUpdateHost=127.0.0.1:9\r\nProbeHost=127.0.0.1:9\r\n"
                   "[Quota]\r\nGBQuota=4\r\nMBUsed=0\r\n[Quota ledger]\r\nReading interval=1\r\nSave "
                   "interval=1\r\n");
    }
    QCOMPARE(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("nobody:nogroup"), ini}), 0);
    // The window's SNMP port is 161 and its settings say where the router is: the simulator runs
    // there, counts traffic, and the ledger's save shows the settings were read and written.
    QString output;
    const int code = runInNamespace(
        QStringLiteral(
            "\"$SIM\" --snmp-port 161 --telnet-port 0 --no-stdin >\"$WORK/sim2.out\" 2>&1 &\n"
            "sim=$!\n"
            "i=0; until grep -q '^ready' \"$WORK/sim2.out\"; do i=$((i+1)); [ $i -gt 200 ] && { kill $sim; "
            "exit 78; }; "
            "sleep 0.05; done\n"
            "setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=\"$NOBODY_HOME\" "
            "XDG_CONFIG_HOME=\"$NOBODY_HOME/config\" XDG_RUNTIME_DIR=\"$NOBODY_HOME/run\" "
            "QT_QPA_PLATFORM=offscreen \"%1\" &\n"
            "app=$!\n"
            "i=0; until grep -q '^Used bytes=' \"%2\"; do i=$((i+1)); "
            "if [ $i -gt 300 ] || ! kill -0 $app 2>/dev/null; then kill $app $sim 2>/dev/null; exit 79; fi; "
            "sleep 0.05; done\n"
            "kill $app $sim; exit 0\n")
            .arg(program, ini),
        &output);
    if (code == 77)
        QSKIP("no network namespace here");
    QVERIFY2(code == 0, qPrintable(output + QStringLiteral("\n") + QString::fromLocal8Bit([&] {
                                       QFile file(ini);
                                       return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                                   }())));
}

QTEST_GUILESS_MAIN(TestPrivilegedPort)
#include "tst_privilegedport.moc"
