#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "support/scriptedagent.h"

using namespace Snmp;
using TestSupport::ScriptedAgent;

namespace {
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs velmora-cli while this process's event loop keeps the scripted agent answering.
Run runCli(const QStringList &arguments)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(VELMORA_CLI_PATH), arguments);
    Run run;
    if (!finished.wait(20000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QStringList at(const ScriptedAgent &agent, QStringList arguments, const QString &timeout = QStringLiteral("2000"))
{
    arguments << QStringLiteral("--host") << QStringLiteral("127.0.0.1") << QStringLiteral("--port")
              << QString::number(agent.port()) << QStringLiteral("--timeout") << timeout;
    return arguments;
}
} // namespace

class TestCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void getPrintsTheValueByteForByte();
    void walkPrintsOneRowPerLine();
    void setSendsTheType();
    void failureIsOneLineAndNeverShowsTheCommunity();
    void usageErrors_data();
    void usageErrors();
    void help();
};

void TestCli::getPrintsTheValueByteForByte()
{
    ScriptedAgent agent;
    agent.set("1.3.6.1.2.1.1.1.0", Ber::OctetString, QByteArray("DSL\0\r\xe9", 6));
    const auto run = runCli(at(agent, {QStringLiteral("get"), QStringLiteral("1.3.6.1.2.1.1.1.0")}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("DSL\0\r\xe9\n", 7));
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(agent.requests().first().community, QByteArray("public"));
}

void TestCli::walkPrintsOneRowPerLine()
{
    ScriptedAgent agent;
    agent.set("1.3.6.1.2.1.4.22.1.2.1.127.0.0.2", Ber::OctetString, QByteArray::fromHex("0050ba1c2d3e"));
    agent.set("1.3.6.1.2.1.4.22.1.3.1.127.0.0.2", Ber::IpAddress, QByteArray::fromHex("7f000002"));
    const auto run = runCli(at(agent, {QStringLiteral("walk"), QStringLiteral("1.3.6.1.2.1.4.22")}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("\"0050ba1c2d3e\"\n\"127.0.0.2\"\n"));
}

void TestCli::setSendsTheType()
{
    ScriptedAgent agent;
    const auto run = runCli(at(agent, {QStringLiteral("set"), QStringLiteral("1.3.6.1.4.1.171.11.30.4.1.1.2.1"),
                                       QStringLiteral("64"), QStringLiteral("127.0.0.9"), QStringLiteral("--community"),
                                       QStringLiteral("rw-secret")}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(agent.requests().size(), 1);
    QCOMPARE(agent.requests().first().pduType, Ber::SetRequest);
    QCOMPARE(agent.requests().first().community, QByteArray("rw-secret"));
    QCOMPARE(agent.requests().first().bindings.first().tag, Ber::IpAddress);
    QCOMPARE(agent.requests().first().bindings.first().content, QByteArray::fromHex("7f000009"));
}

void TestCli::failureIsOneLineAndNeverShowsTheCommunity()
{
    ScriptedAgent agent;
    agent.setHandler([](const Message &, int) { return std::nullopt; });
    for (const QString &command : {QStringLiteral("get"), QStringLiteral("walk")}) {
        const auto run = runCli(at(agent, {command, QStringLiteral("1.3.6.1.2.1.1.1.0"), QStringLiteral("--community"),
                                           QStringLiteral("TopSecret42")},
                                   QStringLiteral("200")));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.err.startsWith("velmora-cli: "));
        QVERIFY(run.err.contains("no answer"));
        QVERIFY(!run.err.contains("TopSecret42"));
        QVERIFY(!run.out.contains("TopSecret42"));
    }
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no command") << QStringList{} << QByteArray("no command");
    QTest::newRow("unknown command") << QStringList{QStringLiteral("fetch"), QStringLiteral("1.3")}
                                     << QByteArray("unknown command");
    QTest::newRow("no host") << QStringList{QStringLiteral("get"), QStringLiteral("1.3.6")}
                             << QByteArray("--host is required");
    QTest::newRow("bad type") << QStringList{QStringLiteral("set"), QStringLiteral("1.3.6"), QStringLiteral("3"),
                                             QStringLiteral("x"), QStringLiteral("--host"), QStringLiteral("127.0.0.1")}
                              << QByteArray("TYPE must be 2, 4 or 64");
    QTest::newRow("bad port") << QStringList{QStringLiteral("get"), QStringLiteral("1.3.6"), QStringLiteral("--host"),
                                             QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("0")}
                              << QByteArray("--port");
    QTest::newRow("bad oid") << QStringList{QStringLiteral("get"), QStringLiteral("sysDescr.0"),
                                            QStringLiteral("--host"), QStringLiteral("127.0.0.1")}
                             << QByteArray("not an object identifier");
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    const auto run = runCli(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QCOMPARE(run.err.count('\n'), 1);
}

void TestCli::help()
{
    const auto run = runCli({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.contains("get OID"));
    QVERIFY(run.out.contains("set OID TYPE VALUE"));
    QVERIFY(run.out.contains("walk OID"));
    QVERIFY(run.out.contains("--community"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
