#include <QTest>

#include "telnet/watcher.h"

using namespace Telnet;

namespace {

/// A line as the table writes it: "M:" for the mode log, "S:" for the status pane, "!" in front
/// when a beep comes first.
QString show(const PaneLine &line) {
    return (line.beepFirst ? QStringLiteral("!") : QString()) +
           (line.pane == Pane::ModeLog ? QStringLiteral("M:") : QStringLiteral("S:")) + line.text;
}

QStringList shown(const WatchResult &result) {
    QStringList out;
    for (const auto &line : result.lines)
        out.append(show(line));
    return out;
}

} // namespace

class TestWatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deliveries_data();
    void deliveries();
    void splitFragmentIsNotSeen();
    void panes_data();
    void panes();
};

void TestWatcher::deliveries_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<AdslMode>("checked");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("done");
    QTest::addColumn<AdslMode>("check");
    QTest::addColumn<bool>("logonFailed");
    QTest::addColumn<bool>("configurationSaved");

    const QString set = Operation::SetAdslMode;
    const QString get = Operation::GetAdslMode;
    const QString pwd = Operation::SetPassword;
    const QString log = Operation::EventLog;
    const auto none = AdslMode::None;
    const auto L = [](std::initializer_list<const char *> lines) {
        QStringList out;
        for (const char *line : lines)
            out.append(QString::fromLatin1(line));
        return out;
    };

    QTest::newRow("nothing known") << QByteArray("Password: ") << set << none << QStringList() << false
                                   << none << false << false;
    QTest::newRow("logged on, mode log")
        << QByteArray("Login successful: admin logged on\r\n--> ") << get << none << L({"M:Logon succeeded"})
        << false << none << false << false;
    QTest::newRow("logged on, status pane") << QByteArray("admin logged on") << pwd << none
                                            << L({"S:Logon succeeded"}) << false << none << false << false;
    QTest::newRow("LOGGED ON in capitals") << QByteArray("ADMIN LOGGED ON") << log << none
                                           << L({"S:Logon succeeded"}) << false << none << false << false;
    QTest::newRow("logged on, no operation yet")
        << QByteArray("logged on") << QString() << none << L({"S:Logon succeeded"}) << false << none << false
        << false;
    QTest::newRow("logon failed, mode log")
        << QByteArray("logon failed\r\nPassword: ") << set << none
        << L({"!M:Incorrect password ... logon failed!"}) << true << none << true << false;
    QTest::newRow("logon failed, status pane")
        << QByteArray("Logon Failed") << pwd << none << L({"!S:Incorrect password ... logon failed!"}) << true
        << none << true << false;
    QTest::newRow("logon  failed with two blanks")
        << QByteArray("logon  failed") << pwd << none << QStringList() << false << none << false << false;
    QTest::newRow("logged on and logon failed in order")
        << QByteArray("logon failed ... logged on") << get << none
        << L({"M:Logon succeeded", "!M:Incorrect password ... logon failed!"}) << true << none << true
        << false;
    QTest::newRow("saving, set mode with ANSI checked")
        << QByteArray("Saving configuration..\r\n") << set << AdslMode::Ansi
        << L({"M:Setting default mode to ANSI", "M:Saving configuration ..."}) << false << none << false
        << false;
    QTest::newRow("saving, set mode with G.DMT checked")
        << QByteArray("Saving configuration..\r\n") << set << AdslMode::Gdmt
        << L({"M:Setting default mode to G.DMT", "M:Saving configuration ..."}) << false << none << false
        << false;
    QTest::newRow("saving, set mode with Auto checked")
        << QByteArray("saving configuration..") << set << AdslMode::Auto
        << L({"M:Setting default mode to Auto", "M:Saving configuration ..."}) << false << none << false
        << false;
    QTest::newRow("saving, set mode with nothing checked")
        << QByteArray("Saving configuration..") << set << none
        << L({"M:Setting default mode to Auto", "M:Saving configuration ..."}) << false << none << false
        << false;
    QTest::newRow("saving, password")
        << QByteArray("Saving configuration..") << pwd << none
        << L({"S:Password changed", "S:Saving configuration ..."}) << false << none << false << false;
    QTest::newRow("saving, other operation")
        << QByteArray("Saving configuration..") << get << none << L({"S:Saving configuration ..."}) << false
        << none << false << false;
    QTest::newRow("saving with one dot is not saving") << QByteArray("Saving configuration.") << pwd << none
                                                       << QStringList() << false << none << false << false;
    QTest::newRow("saved, set mode") << QByteArray("Configuration saved.\r\n") << set << AdslMode::Gdmt
                                     << L({"M:Configuration saved"}) << true << none << false << true;
    QTest::newRow("saved, password") << QByteArray("Configuration saved.") << pwd << none
                                     << L({"S:Configuration saved"}) << true << none << false << true;
    QTest::newRow("saved, other operation ends silently") << QByteArray("configuration SAVED.") << log << none
                                                          << QStringList() << true << none << false << true;
    QTest::newRow("saving and saved in one delivery")
        << QByteArray("Saving configuration..\r\nConfiguration saved.\r\n") << pwd << none
        << L({"S:Password changed", "S:Saving configuration ...", "S:Configuration saved"}) << true << none
        << false << true;
    QTest::newRow("saved without its dot is not saved")
        << QByteArray("Configuration saved\r\n") << pwd << none << QStringList() << false << none << false
        << false;
    QTest::newRow("logon failed and saved in one delivery")
        << QByteArray("logon failed\r\nConfiguration saved.\r\n") << pwd << none
        << L({"!S:Incorrect password ... logon failed!", "S:Configuration saved"}) << true << none << true
        << true;
    QTest::newRow("router reports dmt")
        << QByteArray("ADSL default mode is dmt\r\n--> ") << get << none << L({"M:Default mode set to G.DMT"})
        << true << AdslMode::Gdmt << false << false;
    QTest::newRow("router reports auto")
        << QByteArray("ADSL default mode is auto\r\n") << get << none << L({"M:Default mode set to Auto"})
        << true << AdslMode::Auto << false << false;
    QTest::newRow("router reports ANSI")
        << QByteArray("mode ANSI\r") << get << AdslMode::Gdmt << L({"M:Default mode set to ANSI"}) << true
        << AdslMode::Ansi << false << false;
    QTest::newRow("dmt and ansi: G.DMT wins")
        << QByteArray("ansi\r\ndmt\r\n") << get << none << L({"M:Default mode set to G.DMT"}) << true
        << AdslMode::Gdmt << false << false;
    QTest::newRow("auto and ansi: Auto wins")
        << QByteArray("ansi\rauto\r") << get << none << L({"M:Default mode set to Auto"}) << true
        << AdslMode::Auto << false << false;
    QTest::newRow("mode text without CR")
        << QByteArray("itex mode dmt") << get << none << QStringList() << false << none << false << false;
    QTest::newRow("echo of the typed command ends a set")
        << QByteArray("itex mode dmt\r\n") << set << AdslMode::Gdmt << L({"M:Default mode set to G.DMT"})
        << true << AdslMode::Gdmt << false << false;
    QTest::newRow("mode text reacts whatever the operation")
        << QByteArray("auto\r") << pwd << none << L({"M:Default mode set to Auto"}) << true << AdslMode::Auto
        << false << false;
    QTest::newRow("putting") << QByteArray("putting //isfs/eventlog to 127.0.0.1:x") << log << none
                             << L({"S:File transfer started ..."}) << false << none << false << false;
    QTest::newRow("completed") << QByteArray("tftp: transfer completed successfully\r\n") << log << none
                               << L({"S:File transfer completed"}) << true << none << false << false;
    QTest::newRow("unable to open") << QByteArray("tftp: unable to open //isfs/x") << log << none
                                    << L({"!S:File not found ... transfer aborted!"}) << true << none << false
                                    << false;
    QTest::newRow("usage") << QByteArray("Usage: tftp put <file> <remote name>") << log << none
                           << L({"!S:Usage error ... transfer aborted!"}) << true << none << false << false;
    QTest::newRow("usage error of a mode command ends a set")
        << QByteArray("usage: itex mode [dmt|ansi|auto]\r\n") << set << AdslMode::Auto
        << L({"!S:Usage error ... transfer aborted!"}) << true << none << false << false;
    QTest::newRow("NUL inside a fragment breaks it")
        << QByteArray("logged\0on", 9) << pwd << none << QStringList() << false << none << false << false;
    QTest::newRow("NUL before a fragment is just a byte")
        << QByteArray("\0logged on", 10) << pwd << none << L({"S:Logon succeeded"}) << false << none << false
        << false;
}

void TestWatcher::deliveries() {
    QFETCH(QByteArray, text);
    QFETCH(QString, operation);
    QFETCH(AdslMode, checked);
    QFETCH(QStringList, lines);
    QFETCH(bool, done);
    QFETCH(AdslMode, check);
    QFETCH(bool, logonFailed);
    QFETCH(bool, configurationSaved);

    const WatchResult result = IdTelnetClientDataAvailable(text, operation, checked);
    QCOMPARE(shown(result), lines);
    QCOMPARE(result.done, done);
    QCOMPARE(result.check, check);
    QCOMPARE(result.logonFailed, logonFailed);
    QCOMPARE(result.configurationSaved, configurationSaved);
}

void TestWatcher::splitFragmentIsNotSeen() {
    for (const QByteArray &part : {QByteArray("Configuration sa"), QByteArray("ved.\r\n"), QByteArray("log"),
                                   QByteArray("ged on"), QByteArray("dmt"), QByteArray("\r\n")}) {
        const WatchResult result =
            IdTelnetClientDataAvailable(part, QString(Operation::SetAdslMode), AdslMode::Gdmt);
        QVERIFY2(result.lines.isEmpty(), part.constData());
        QVERIFY(!result.done);
        QVERIFY(!result.configurationSaved && !result.logonFailed);
    }
}

void TestWatcher::panes_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Pane>("pane");
    QTest::newRow("setadslmode") << QString(Operation::SetAdslMode) << Pane::ModeLog;
    QTest::newRow("getadslmode") << QString(Operation::GetAdslMode) << Pane::ModeLog;
    QTest::newRow("setpassword") << QString(Operation::SetPassword) << Pane::Status;
    QTest::newRow("eventlog") << QString(Operation::EventLog) << Pane::Status;
    QTest::newRow("no script run yet") << QString() << Pane::Status;
}

void TestWatcher::panes() {
    QFETCH(QString, operation);
    QFETCH(Pane, pane);
    QCOMPARE(PaneFor(operation), pane);
}

QTEST_GUILESS_MAIN(TestWatcher)
#include "tst_watcher.moc"
