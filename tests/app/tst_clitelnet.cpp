/*
 * Runs the real velmora-cli against a FakeRouter on loopback and checks that what it reports
 * matches what the router confirmed. Each row holds a Router value, the exit code, the last line
 * of standard output and the whole of standard error. The test copies the Router into the fake,
 * starts the program on the fake's port and compares the three results. Some rows change the mode,
 * the others the password, and neither password may show up in any output.
 */
#include <QTest>

#include "support/programrun.h"
#include "telnet/fakerouter.h"

using TelnetTests::FakeRouter;

namespace {

using Answers = QList<std::pair<QByteArray, QByteArray>>;

// Given to the program through VELMORA_COMMUNITY and also the fake's password by default, so the
// two agree unless a row sets another one.
const QByteArray Current = QByteArrayLiteral("qorvent");
// Reaches the program on standard input, in the password rows only.
const QByteArray Next = QByteArrayLiteral("velvet7");
const QByteArray ModeNotConfirmed = QByteArrayLiteral("velmora-cli: the router did not confirm the mode\n");
const QByteArray PasswordNotConfirmed =
    QByteArrayLiteral("velmora-cli: the router did not confirm the new password\n");
// Expected last line where the current password still holds: its removal was refused, it was given
// back, or nothing was changed at all.
const QByteArray Kept = QByteArrayLiteral("New password not confirmed ... current password kept");

/// How a fake router lies or tells the truth for one row.
struct Router {
    // Pairs of command text and reply. Part of the command is enough, so "itex mode" answers "itex
    // mode ansi", and an empty text answers every command.
    Answers answers;
    QByteArray banner = "\r\n";
    QByteArray password = Current;
    bool echo = true;
    bool echoPassword = false;
    // Text that the fake cuts in two after splitAt bytes, so that the program has to join it
    // again.
    QByteArray split;
    qsizetype splitAt = 0;
};

} // namespace

// Lets a Router be stored as a test column. The macro has to stand at global scope, after the
// complete type.
Q_DECLARE_METATYPE(Router)

class TestCliTelnet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toldTheTruth_data();
    void toldTheTruth();
};

void TestCliTelnet::toldTheTruth_data() {
    QTest::addColumn<bool>("password"); // "password", otherwise "mode set ansi"
    QTest::addColumn<Router>("router");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("lastLine"); // the last line on standard output
    QTest::addColumn<QByteArray>("error");    // standard error

    const QByteArray disconnected("Disconnected.");
    // Changes the answers alone; everything else stays as in a truthful router, so such a row
    // tests just the replies it names.
    const auto with = [](Answers answers) {
        Router router;
        router.answers = std::move(answers);
        return router;
    };

    QTest::newRow("mode: confirmed and saved") << false << Router{} << 0 << disconnected << QByteArray();
    QTest::newRow("mode: refused")
        << false << with({{"itex mode", "Error: command not allowed\r\n"}}) << 1 << disconnected
        << QByteArray("velmora-cli: The router refused \"itex mode ansi\": Error: command not allowed\n");
    // The empty text matches the very first command too, so the error names "home" and the mode
    // command is never the one reported.
    QTest::newRow("mode: every command refused")
        << false << with({{"", "Error: command not allowed\r\n"}}) << 1 << disconnected
        << QByteArray("velmora-cli: The router refused \"home\": Error: command not allowed\n");
    // The reply has the form of a confirmation but names dmt where ansi was asked for, so the
    // program must compare the mode as well as the wording.
    QTest::newRow("mode: another mode set")
        << false << with({{"itex mode", "ADSL default mode set to dmt\r\n"}}) << 1 << disconnected
        << QByteArray(
               "velmora-cli: The router did not confirm \"itex mode ansi\": ADSL default mode set to dmt\n");
    // Only the line with the error is expected in the message, not the progress line before it.
    QTest::newRow("mode: set, then its save refused")
        << false << with({{"config save", "Saving configuration..\r\nError: flash write failed\r\n"}}) << 1
        << disconnected
        << QByteArray("velmora-cli: The router refused \"config save\": Error: flash write failed\n");
    // The replies are empty while echo stays on, so the command itself is all that comes back.
    // That must read as "no answer", not as a confirmation.
    QTest::newRow("mode: confirmation only in the echo")
        << false << with({{"", ""}}) << 1 << disconnected
        << QByteArray("velmora-cli: The router did not confirm \"itex mode ansi\": no answer\n");
    // Both success texts arrive in the banner, while the password differs from the one the program
    // holds. Text from before the logon must not count for a command sent later.
    Router banner;
    banner.banner = "\r\nConfiguration saved.\r\nADSL default mode set to ansi\r\n";
    banner.password = "other";
    QTest::newRow("mode: success claimed before the logon")
        << false << banner << 1 << disconnected << ModeNotConfirmed;
    const QByteArray saved("Configuration saved.");
    // Both ends are included: the text has 20 bytes, which gives 21 rows, with cuts before the
    // first byte and after the last one as well.
    for (qsizetype at = 0; at <= saved.size(); ++at) {
        Router split;
        split.split = saved;
        split.splitAt = at;
        // The format takes an int, while qsizetype may be wider.
        QTest::addRow("mode: confirmation cut after %d bytes", int(at))
            << false << split << 0 << disconnected << QByteArray();
    }

    QTest::newRow("password: confirmed and saved") << true << Router{} << 0 << disconnected << QByteArray();
    QTest::newRow("password: removal refused")
        << true << with({{"snmp access delete", "No such community\r\n"}}) << 1 << Kept
        << PasswordNotConfirmed;
    // The short text matches the write of the new password and also the attempt to put the old one
    // back, so the router ends up with neither of them.
    QTest::newRow("password: new one refused, and the old one's repair")
        << true << with({{"snmp access write", "Error: community table full\r\n"}}) << 1
        << QByteArray(
               "The router's old write community was removed; its new one was refused ... nothing was "
               "saved, so restarting the router brings the old one back; until then log in with another "
               "write community to repair")
        << PasswordNotConfirmed;
    // With the new password in the text, only that write fails; writing the old one back gets the
    // normal reply, hence Kept.
    QTest::newRow("password: new one refused, old one given back")
        << true << with({{"snmp access write " + Next, "Error: name too short\r\n"}}) << 1 << Kept
        << PasswordNotConfirmed;
    QTest::newRow("password: its save refused")
        << true << with({{"snmp config save", "Error: flash busy\r\n"}}) << 1
        << QByteArray("The router took the new password but did not confirm saving it ... it takes the new "
                      "password until it restarts, then the current one again")
        << PasswordNotConfirmed;
    // An empty reply to the removal leaves its outcome unknown, so the message may claim neither
    // that the password was kept nor that it is gone.
    QTest::newRow("password: confirmation only in the echo")
        << true << with({{"", ""}}) << 1
        << QByteArray(
               "The router did not confirm the removal of the current password ... it may no longer take it: "
               "log in with it to check; nothing was saved, so restarting the router brings it back")
        << PasswordNotConfirmed;
    Router claimed;
    claimed.banner = "\r\nWrite access granted\r\nPassword changed\r\nConfiguration saved.\r\n";
    claimed.password = "other";
    QTest::newRow("password: success claimed before the logon")
        << true << claimed << 1 << Kept << PasswordNotConfirmed;
    // The change succeeds here; the row is there for the search for secrets at the end of
    // toldTheTruth().
    Router echoed;
    echoed.echoPassword = true;
    QTest::newRow("password: echoed back") << true << echoed << 0 << disconnected << QByteArray();
    // The refusal quotes both passwords, so passing the router's words on to the user would fail
    // the search for secrets.
    QTest::newRow("password: quoted in a refusal")
        << true
        << with({{"snmp access write " + Next, "Error: " + Next + " is too like " + Current + "\r\n"}}) << 1
        << Kept << PasswordNotConfirmed;
    // Cuts after the first letter, between the two words and just before the full stop.
    for (qsizetype at : {qsizetype(1), qsizetype(13), qsizetype(19)}) {
        Router split;
        split.split = saved;
        split.splitAt = at;
        QTest::addRow("password: confirmation cut after %d bytes", int(at))
            << true << split << 0 << disconnected << QByteArray();
    }
}

void TestCliTelnet::toldTheTruth() {
    QFETCH(bool, password);
    QFETCH(Router, router);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, lastLine);
    QFETCH(QByteArray, error);
    FakeRouter fake;
    fake.answers = router.answers;
    fake.banner = router.banner;
    fake.password = router.password;
    fake.echo = router.echo;
    fake.echoPassword = router.echoPassword;
    fake.split = router.split;
    fake.splitAt = router.splitAt;

    QStringList arguments =
        password ? QStringList{QStringLiteral("password")}
                 : QStringList{QStringLiteral("mode"), QStringLiteral("set"), QStringLiteral("ansi")};
    arguments << QStringLiteral("--host") << QStringLiteral("127.0.0.1") << QStringLiteral("--telnet-port")
              << QString::number(fake.port()) << QStringLiteral("--tick") << QStringLiteral("200");
    // The current password goes through the environment and the new one, ended by a newline,
    // through standard input, so neither stands among the arguments.
    const auto run = TestSupport::RunProgram(
        QStringLiteral(VELMORA_CLI_PATH), arguments, password ? Next + '\n' : QByteArray(),
        {{QStringLiteral("VELMORA_COMMUNITY"), QString::fromLatin1(Current)}});
    const QByteArray shown = "out:\n" + run.out + "err:\n" + run.err;
    QVERIFY2(run.exitCode == exitCode, shown.constData());
    // Trimming comes first, as a final newline would otherwise make the last piece empty.
    QCOMPARE(run.out.trimmed().split('\n').last(), lastLine);
    QCOMPARE(run.err, error);
    // Both passwords are looked for in both streams, in the mode rows too.
    for (const QByteArray &secret : {Current, Next})
        QVERIFY2(!run.out.contains(secret) && !run.err.contains(secret), shown.constData());
}

QTEST_GUILESS_MAIN(TestCliTelnet)
#include "tst_clitelnet.moc"
