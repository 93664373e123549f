/*
 * Runs the three scripts of CommandSession (setting the mode, the start-up probe, changing the
 * password) over real sockets on the local machine and checks the result, the lines shown and the
 * bytes or commands the peer got. The peer is the simulator inside a Rig where the router's own
 * state matters, a FakeRouter with chosen answers, a FakeServer that sends little or nothing, or a
 * FloodPeer. RecordingView takes the place of the window and writes its calls into one list, so
 * that order can be checked across panes and buttons. The tick given to the session sets how long
 * a script may last, so it is picked by whether a time-out is expected.
 */
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "fakerouter.h"
#include "fakeserver.h"
#include "floodpeer.h"
#include "support/freeport.h"
#include "support/routersimpeer.h"
#include "telnet/session.h"

using namespace Telnet;
using namespace std::chrono_literals;
using TelnetTests::FakeRouter;
using TelnetTests::FakeServer;
using TelnetTests::FloodPeer;
using TestSupport::RouterSimPeer;

namespace {

const QString Loopback = QStringLiteral("127.0.0.1");
// What a fake router answers instead of the router's own, by the start of the command.
using Answers = QList<std::pair<QByteArray, QByteArray>>;
// Serves both as the logon password and as the name with write access that the simulator lists
// under "rw=", so a password change must be visible in that list.
const QByteArray Community = QByteArrayLiteral("qorvent");
// Compared as a whole and in this order, so both lines and their sequence are fixed.
const QStringList Busy{QStringLiteral("Another telnet session is in progress ..."),
                       QStringLiteral("Please try again in a few seconds :)")};
// Ticks short enough for the waits that must run out, long enough for the ones that must not.
constexpr auto ShortTick = 20ms;
// With a limit of 15 ticks a session may last 15 seconds here, against 300 ms with ShortTick.
constexpr auto LongTick = 1000ms;
// The start-up probe waits three ticks before it connects and gives up after fifteen.
constexpr auto ProbeTick = 500ms;

// The returned text is both the key in enabledButtons and part of the event lines, so the tests'
// expected strings depend on its spelling.
QString name(Button button) {
    switch (button) {
    case Button::SetADSLMode_But:
        return QStringLiteral("SetADSLMode_But");
    case Button::SetPwd_But:
        return QStringLiteral("SetPwd_But");
    case Button::TelnetEventLog_But:
        return QStringLiteral("TelnetEventLog_But");
    }
    // Reached when the value matches no case; the event would then end after "enable " or "disable
    // ".
    return {};
}

// The text also ends the router lines the tests expect, as in "Default mode set to G.DMT", so it
// has to match what the session writes and not merely label an event.
QString name(AdslMode mode) {
    switch (mode) {
    case AdslMode::Auto:
        return QStringLiteral("Auto");
    case AdslMode::Gdmt:
        return QStringLiteral("G.DMT");
    case AdslMode::Ansi:
        return QStringLiteral("ANSI");
    case AdslMode::None:
        break;
    }
    return QStringLiteral("none");
}

/// The window as a session sees it: two panes, the buttons, the mode group, and a log of calls.
class RecordingView final : public SessionView {
public:
    // Empties the pane but leaves its earlier lines in events, so a test can still find a line
    // that was shown and then cleared.
    void clearPane(Pane pane) override {
        lines(pane).clear();
        events.append(QStringLiteral("clear ") + paneName(pane));
    }
    // The line is stored bare in its pane and with a prefix in events, for example "Connected."
    // and "mode: Connected.". A search has to use the form that belongs to the list it looks in.
    void addLine(Pane pane, const QString &line) override {
        lines(pane).append(line);
        events.append(paneName(pane) + QStringLiteral(": ") + line);
    }
    void beep() override { events.append(QStringLiteral("beep")); }
    // The map holds the latest state and events holds the sequence of calls. A button that was
    // never touched has no entry, and value() then gives false.
    void setButtonEnabled(Button button, bool enabled) override {
        enabledButtons[name(button)] = enabled;
        events.append((enabled ? QStringLiteral("enable ") : QStringLiteral("disable ")) + name(button));
    }
    // The same field is input and output: a test sets it to play the user's choice, and
    // checkMode() overwrites it with what the session decides.
    AdslMode checkedMode() const override { return mode; }
    void checkMode(AdslMode checked) override {
        mode = checked;
        events.append(QStringLiteral("check ") + name(checked));
    }
    void setPeriodicTimersPaused(bool paused) override {
        events.append(paused ? QStringLiteral("pause timers") : QStringLiteral("resume timers"));
    }
    void showCountdown(int seconds) override { events.append(QStringLiteral("countdown %1").arg(seconds)); }
    void hideCountdown() override { events.append(QStringLiteral("hide countdown")); }

    // Returns a reference, so the caller changes the pane itself. Any pane other than ModeLog ends
    // up in status.
    QStringList &lines(Pane pane) { return pane == Pane::ModeLog ? modeLog : status; }
    static QString paneName(Pane pane) {
        return pane == Pane::ModeLog ? QStringLiteral("mode") : QStringLiteral("status");
    }
    /// Whether any pane line names `secret`.
    bool shows(const QByteArray &secret) const {
        // Goes through events and not through the panes, so text that was shown and cleared later
        // is found too. An empty secret would match the first event.
        for (const QString &line : events) {
            if (line.contains(QString::fromLatin1(secret)))
                return true;
        }
        return false;
    }
    /// The events between the first line `from` and the end.
    QStringList eventsFrom(const QString &from) const { return events.mid(events.indexOf(from)); }

    // The two panes hold what is on display now, while events only grows and gives the order of
    // everything that happened.
    QStringList modeLog, status, events;
    QMap<QString, bool> enabledButtons;
    AdslMode mode = AdslMode::None;
};

/// The simulator, one client and one session over it.
struct Rig {
    // The simulator comes first and is destroyed last, so it outlives the client and the session
    // that talk to it.
    RouterSimPeer router{{QStringLiteral("--save-delay"), QStringLiteral("50")}};
    Client client;
    RecordingView view;
    // Built from client and view, so it must stay declared after them: members are initialised in
    // the order of declaration and destroyed in reverse.
    CommandSession session;
    // Leaves starting the simulator to start(), whose result the tests check before they use
    // target().
    explicit Rig(std::chrono::milliseconds tick)
        : session(client, view, tick) {}
    // Asked to quit, the simulator ends at once instead of at the end of the peer's stop time-out.
    ~Rig() { router.control("quit"); }
    Q_DISABLE_COPY_MOVE(Rig)
    bool start() { return router.start(); }
    // The password given here is the one typed at the logon. Tests pass another one to make the
    // logon fail while host and port stay right.
    Target target(const QByteArray &password = Community) const {
        return {Loopback, password, router.telnetPort()};
    }
};

} // namespace

// Each test builds its own peer, client, view and session, so no row depends on an earlier one.
class TestSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void probeReadsTheMode_data();
    void probeReadsTheMode();
    void setModeIsSentAndSet_data();
    void setModeIsSentAndSet();
    void wrongPassword();
    void silentRouterTimesOut_data();
    void silentRouterTimesOut();
    void silentServerIsToldNothing_data();
    void silentServerIsToldNothing();
    void negotiationIsAnsweredBeforeThePassword();
    void answersAreReadAsAStream();
    void answers_data();
    void answers();
    void routerClosingEarly();
    void closingEarlyGetsNoCloseCommand();
    void refusedPort();
    void floodingRouterIsBounded_data();
    void floodingRouterIsBounded();
    void probeOnRefusedPort();
    void busyGuard_data();
    void busyGuard();
    void passwordChangeConfirmed();
    void passwordChangeNotConfirmed_data();
    void passwordChangeNotConfirmed();
    void unusableNewPasswordSendsNothing_data();
    void unusableNewPasswordSendsNothing();
    void newPasswordRefusedGivesTheOldOneBack();
    void passwordThatLooksLikeAnAnswer_data();
    void passwordThatLooksLikeAnAnswer();
    void statusTextsBeforeAnyScript();
    void recordNewPassword_data();
    void recordNewPassword();
};

// One mode in three spellings: the simulator's word, the enumerator and the line in the pane.
// "dmt", for example, is shown as "G.DMT".
void TestSession::probeReadsTheMode_data() {
    QTest::addColumn<QByteArray>("routerMode");
    QTest::addColumn<AdslMode>("mode");
    QTest::addColumn<QString>("line");
    QTest::newRow("dmt") << QByteArray("dmt") << AdslMode::Gdmt
                         << QStringLiteral("Default mode set to G.DMT");
    QTest::newRow("ansi") << QByteArray("ansi") << AdslMode::Ansi
                          << QStringLiteral("Default mode set to ANSI");
    QTest::newRow("auto") << QByteArray("auto") << AdslMode::Auto
                          << QStringLiteral("Default mode set to Auto");
}

void TestSession::probeReadsTheMode() {
    QFETCH(QByteArray, routerMode);
    QFETCH(AdslMode, mode);
    QFETCH(QString, line);
    Rig rig(ProbeTick);
    QVERIFY2(rig.start(), qPrintable(rig.router.error()));
    // The mode must be in place before the probe connects, because the probe reads it and does not
    // set it.
    QCOMPARE(rig.router.control("mode " + routerMode), QByteArray("ok"));

    // waitFor() runs the event loop until the coroutine has returned, so the checks below look at
    // a finished session.
    const SessionResult result = QCoro::waitFor(rig.session.StartupModeProbe(rig.target()));
    QCOMPARE(result.outcome, Outcome::Done);
    QCOMPARE(rig.view.mode, mode);
    // The script's name is still there after the script has ended.
    QCOMPARE(rig.session.TelnetOperation(), QStringLiteral("getadslmode"));
    // The countdown shows 15, 14 and 13 before anything happens.
    QCOMPARE(rig.view.events.mid(0, 5),
             (QStringList{QStringLiteral("countdown 15"), QStringLiteral("countdown 14"),
                          QStringLiteral("countdown 13"), QStringLiteral("countdown 12"),
                          QStringLiteral("clear mode")}));
    // The connection lines are taken out so that the script's own lines can be compared exactly.
    // "Connect" covers both "Connecting to" and "Connected.", and "Disconnect" covers
    // "Disconnecting." and "Disconnected.".
    QStringList withoutStatus = rig.view.modeLog;
    withoutStatus.removeIf([](const QString &l) {
        return l.startsWith(QLatin1String("Resolving ")) || l.startsWith(QLatin1String("Connect")) ||
               l.startsWith(QLatin1String("Disconnect"));
    });
    QCOMPARE(withoutStatus, (QStringList{QStringLiteral("Retrieving ADSL mode ..."),
                                         QStringLiteral("Logon succeeded"), line}));
    // Starts at index 1 because index 0 is the line "Retrieving ADSL mode ...".
    QCOMPARE(rig.view.modeLog.mid(1, 3),
             (QStringList{QStringLiteral("Resolving hostname 127.0.0.1."),
                          QStringLiteral("Connecting to 127.0.0.1."), QStringLiteral("Connected.")}));
    QVERIFY(rig.view.modeLog.contains(QStringLiteral("Disconnected.")));
    // Hiding the countdown has to be the final event, after the disconnect has been reported.
    QCOMPARE(rig.view.events.last(), QStringLiteral("hide countdown"));
    QVERIFY(!rig.view.events.contains(QStringLiteral("beep")));
    QVERIFY(!rig.view.shows(Community));
    QVERIFY(!rig.client.isBusy());
}

void TestSession::setModeIsSentAndSet_data() {
    QTest::addColumn<AdslMode>("checked");
    QTest::addColumn<AdslMode>("mode");
    QTest::addColumn<QByteArray>("routerMode");
    QTest::newRow("ANSI checked") << AdslMode::Ansi << AdslMode::Ansi << QByteArray("ansi");
    QTest::newRow("G.DMT checked") << AdslMode::Gdmt << AdslMode::Gdmt << QByteArray("dmt");
    // With no button checked the session picks Auto, sends it and also checks it in the view, so
    // the expected mode differs from the one put in.
    QTest::newRow("nothing checked: Auto") << AdslMode::None << AdslMode::Auto << QByteArray("auto");
}

void TestSession::setModeIsSentAndSet() {
    QFETCH(AdslMode, checked);
    QFETCH(AdslMode, mode);
    QFETCH(QByteArray, routerMode);
    Rig rig(LongTick);
    QVERIFY2(rig.start(), qPrintable(rig.router.error()));
    // The simulator is first given a mode other than the wanted one: dmt when ansi is wanted, ansi
    // otherwise. Without this the status check below could pass although nothing was changed.
    QCOMPARE(rig.router.control("mode " + QByteArray(routerMode == "ansi" ? "dmt" : "ansi")),
             QByteArray("ok"));
    rig.view.mode = checked;

    const SessionResult result = QCoro::waitFor(rig.session.SetADSLMode_ButClick(rig.target()));
    QCOMPARE(result.outcome, Outcome::Done);
    QCOMPARE(rig.view.mode, mode);
    // The blanks on both sides make this a match of the whole word in the status line.
    QVERIFY(rig.router.control("status").contains(" mode=" + routerMode + ' '));
    QCOMPARE(rig.view.modeLog.first(), QStringLiteral("Changing ADSL mode"));
    QVERIFY(rig.view.modeLog.contains(QStringLiteral("Logon succeeded")));
    QVERIFY(rig.view.modeLog.contains(QStringLiteral("Default mode set to ") + name(mode)));
    QVERIFY(!rig.view.modeLog.contains(QStringLiteral("Telnet mode timeout ...")));
    QVERIFY(rig.view.status.isEmpty());
    // The button is disabled by the script and comes back with the disconnected event.
    QCOMPARE(rig.view.events.first(), QStringLiteral("disable SetADSLMode_But"));
    QVERIFY(rig.view.enabledButtons.value(QStringLiteral("SetADSLMode_But")));
    // Index 0 of the tail is the line "mode: Disconnected." itself, so the three events after it
    // are compared. The order in which the buttons come back is part of the check.
    QCOMPARE(rig.view.eventsFrom(QStringLiteral("mode: Disconnected.")).mid(1, 3),
             (QStringList{QStringLiteral("enable TelnetEventLog_But"), QStringLiteral("enable SetPwd_But"),
                          QStringLiteral("enable SetADSLMode_But")}));
    // A finished script leaves no running timer and a count of zero, so the next one gets its full
    // number of ticks.
    QVERIFY(!rig.session.telnetTimerActive());
    QCOMPARE(rig.session.TelnetTicks(), 0);
    QVERIFY(!rig.view.shows(Community));
}

// A refused logon still ends with Outcome::Done, because the conversation ran to its end. Whoever
// uses the result has to look at logonFailed as well.
void TestSession::wrongPassword() {
    Rig rig(LongTick);
    QVERIFY2(rig.start(), qPrintable(rig.router.error()));
    rig.view.mode = AdslMode::Gdmt;
    const SessionResult result = QCoro::waitFor(rig.session.SetADSLMode_ButClick(rig.target("guessed")));
    QCOMPARE(result.outcome, Outcome::Done);
    QVERIFY(result.logonFailed);
    const QString failed = QStringLiteral("mode: Incorrect password ... logon failed!");
    QVERIFY(rig.view.events.contains(failed));
    // The beep must come directly before the line. That the line exists is checked first, since
    // indexOf() gives -1 for a missing one and the index here would then be invalid.
    QCOMPARE(rig.view.events.at(rig.view.events.indexOf(failed) - 1), QStringLiteral("beep"));
    QVERIFY(!rig.view.modeLog.contains(QStringLiteral("Logon succeeded")));
    // A failed logon leaves the checked mode alone, unlike a refused command or a refused
    // connection, which set it to None.
    QCOMPARE(rig.view.mode, AdslMode::Gdmt);
    QVERIFY(rig.router.control("status").contains(" mode=dmt "));
    QVERIFY(!rig.view.shows("guessed"));
}

// The script decides both the pane and the wording of the time-out, so the two belong together in
// a row.
void TestSession::silentRouterTimesOut_data() {
    QTest::addColumn<bool>("password");
    QTest::addColumn<Pane>("pane");
    QTest::addColumn<QString>("timeoutLine");
    QTest::newRow("set mode") << false << Pane::ModeLog << QStringLiteral("Telnet mode timeout ...");
    QTest::newRow("password") << true << Pane::Status << QStringLiteral("Forced telnet disconnect ...");
}

void TestSession::silentRouterTimesOut() {
    QFETCH(bool, password);
    QFETCH(Pane, pane);
    QFETCH(QString, timeoutLine);
    Rig rig(ShortTick);
    QVERIFY2(rig.start(), qPrintable(rig.router.error()));
    QCOMPARE(rig.router.control("telnet-fault silent-after-logon"),
             QByteArray("ok telnet-fault silent-after-logon"));
    // Counts the wake signals during the script; at least 15 must have come by the time it gives
    // up.
    QSignalSpy ticks(&rig.session, &CommandSession::wake);

    const SessionResult result =
        password ? QCoro::waitFor(rig.session.SetPwd_ButClick(rig.target(), Community, "velvet7"))
                 : QCoro::waitFor(rig.session.SetADSLMode_ButClick(rig.target()));
    QCOMPARE(result.outcome, Outcome::TimedOut);
    QVERIFY(!result.confirmed);
    QVERIFY(ticks.size() >= 15);
    const QStringList &lines = rig.view.lines(pane);
    const qsizetype at = lines.indexOf(timeoutLine);
    // Rules out a missing line, for which indexOf() gives -1, and also a time-out line with
    // nothing before it.
    QVERIFY(at > 0);
    // After a time-out the session hangs up itself, which shows as "Disconnecting.". When the
    // router closes the connection this line is absent.
    QCOMPARE(lines.at(at + 1), QStringLiteral("Disconnecting."));
    QVERIFY(!rig.session.telnetTimerActive());
    QCOMPARE(rig.session.TelnetTicks(), 0);
    // A password change that ran out of time has to say that the old password still holds, and the
    // simulator's own list must agree.
    if (password) {
        QCOMPARE(lines.last(), QStringLiteral("New password not confirmed ... current password kept"));
        QVERIFY(rig.router.control("communities").contains("rw=qorvent"));
    }
}

// The script names are the ones TelnetOperation() reports. The time-out lines carry the pane's
// prefix because they are looked up in events.
void TestSession::silentServerIsToldNothing_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("timeoutLine");
    QTest::newRow("set mode") << QStringLiteral("setadslmode")
                              << QStringLiteral("mode: Telnet mode timeout ...");
    QTest::newRow("start-up probe") << QStringLiteral("getadslmode")
                                    << QStringLiteral("mode: Telnet mode timeout ...");
    QTest::newRow("password") << QStringLiteral("setpassword")
                              << QStringLiteral("status: Forced telnet disconnect ...");
}

void TestSession::silentServerIsToldNothing() {
    QFETCH(QString, script);
    QFETCH(QString, timeoutLine);
    // A server that accepts and never says a word, not even a password prompt: no password goes
    // out to what may not be the router's command line, and no "@close" to a password prompt.
    FakeServer server;
    Client client;
    RecordingView view;
    view.mode = AdslMode::Ansi;
    CommandSession session(client, view, ShortTick);
    const Target target{Loopback, Community, server.port()};
    const SessionResult result = script == QLatin1String("setadslmode")
                                     ? QCoro::waitFor(session.SetADSLMode_ButClick(target))
                                 : script == QLatin1String("getadslmode")
                                     ? QCoro::waitFor(session.StartupModeProbe(target))
                                     : QCoro::waitFor(session.SetPwd_ButClick(target, Community, "velvet7"));
    QCOMPARE(result.outcome, Outcome::TimedOut);
    QCOMPARE(result.sent, 0);
    QCOMPARE(session.TelnetOperation(), script);
    // The server notices the disconnect some time after the session has returned. Waiting for it
    // first means that no bytes are still on their way when received is compared.
    QTRY_VERIFY_WITH_TIMEOUT(!server.peerConnected(), 10000);
    QCOMPARE(server.received, QByteArray());
    const qsizetype at = view.events.indexOf(timeoutLine);
    QVERIFY(at > 0);
    // Compares the end of the event because the pane's prefix differs between the scripts.
    QVERIFY(view.events.at(at + 1).endsWith(QLatin1String("Disconnecting.")));
    if (script == QLatin1String("setpassword"))
        QCOMPARE(view.status.last(), QStringLiteral("New password not confirmed ... current password kept"));
}

void TestSession::negotiationIsAnsweredBeforeThePassword() {
    // The bytes ff fd 18 are IAC DO TTYPE (hex 18 is 24), and ff fb 18 is the WILL that accepts
    // it.
    const QByteArray doTtype("\xff\xfd\x18", 3);
    const QByteArray willTtype("\xff\xfb\x18", 3);
    FakeServer server(doTtype + "\r\nPassword: ");
    Client client;
    RecordingView view;
    CommandSession session(client, view, ShortTick);
    // The task is kept and not waited for yet: the script goes on while QTRY_VERIFY runs the event
    // loop, so the server's data can be looked at in the middle of the session.
    auto running = session.SetADSLMode_ButClick({Loopback, Community, server.port()});
    QTRY_VERIFY_WITH_TIMEOUT(server.received.contains("qorvent\r"), 10000);
    // An exact comparison, which settles the order too: first the three bytes of the answer, then
    // the password and a carriage return, with nothing between them.
    QCOMPARE(server.received, willTtype + "qorvent\r");
    QCOMPARE(QCoro::waitFor(std::move(running)).outcome, Outcome::TimedOut);
    // "home" is the first command after a logon. This server never confirms the logon, so the
    // command must not be sent.
    QVERIFY(!server.received.contains("home"));
}

void TestSession::answersAreReadAsAStream() {
    // "Configuration saved." cut at every byte, each part arriving on its own: the mode is set
    // and saved each time, and nothing is confirmed before the whole of it has come.
    const QByteArray saved("Configuration saved.");
    // The text has 20 bytes, so there are 21 rounds. Cuts 0 and 20 leave one part empty and cover
    // the text arriving in one piece.
    for (qsizetype at = 0; at <= saved.size(); ++at) {
        FakeRouter router;
        router.split = saved;
        router.splitAt = at;
        Client client;
        RecordingView view;
        view.mode = AdslMode::Ansi;
        CommandSession session(client, view, LongTick);
        const SessionResult result =
            QCoro::waitFor(session.SetADSLMode_ButClick({Loopback, Community, router.port()}));
        // Names the cut in the failure message, since the rounds of the loop are not separate data
        // rows.
        const QByteArray where = "cut after " + QByteArray::number(at);
        QVERIFY2(result.outcome == Outcome::Done && result.confirmed, where.constData());
        QVERIFY2(view.modeLog.contains(QStringLiteral("Configuration saved")), where.constData());
        // Retried until it matches, because "@close" may reach the router after the session has
        // already returned its result.
        QTRY_COMPARE_WITH_TIMEOUT(
            router.commands, (QList<QByteArray>{"home", "itex mode ansi", "config save", "@close"}), 10000);
    }
}

// An empty list of answers keeps the router's usual ones. The column answered leaves "home" out: a
// complete run gives 2, for the mode and the save.
void TestSession::answers_data() {
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QByteArray>("banner");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("answered");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QString>("error");
    using L = QList<QByteArray>;
    const L all{"home", "itex mode ansi", "config save", "@close"};
    QTest::newRow("confirmed") << Answers{} << QByteArray("\r\n") << true << Outcome::Done << 2 << all
                               << QString();
    // The entry is matched by the start of the command, so "itex mode" applies to "itex mode ansi"
    // while "home" gets its usual answer.
    QTest::newRow("mode refused") << Answers{{"itex mode", "Error: command not allowed\r\n"}}
                                  << QByteArray("\r\n") << true << Outcome::Rejected << 0
                                  << L{"home", "itex mode ansi", "@close"}
                                  << QStringLiteral(
                                         "The router refused \"itex mode ansi\": Error: command not allowed");
    // An empty start matches each command. The script stops at the first refusal, so the mode
    // command is never sent.
    QTest::newRow("every command refused")
        << Answers{{"", "Error: command not allowed\r\n"}} << QByteArray("\r\n") << true << Outcome::Rejected
        << 0 << L{"home", "@close"}
        << QStringLiteral("The router refused \"home\": Error: command not allowed");
    // A well-formed confirmation for dmt is no confirmation when ansi was asked for, and the
    // configuration is not saved.
    QTest::newRow("another mode set")
        << Answers{{"itex mode", "ADSL default mode set to dmt\r\n"}} << QByteArray("\r\n") << true
        << Outcome::Rejected << 0 << L{"home", "itex mode ansi", "@close"}
        << QStringLiteral("The router did not confirm \"itex mode ansi\": ADSL "
                          "default mode set to dmt");
    // One command counts as answered here: the mode was confirmed before the save failed. The
    // error quotes the line with the refusal, not the progress line before it.
    QTest::newRow("save refused after the mode was set")
        << Answers{{"config save", "Saving configuration..\r\nError: flash write failed\r\n"}}
        << QByteArray("\r\n") << true << Outcome::Rejected << 1 << all
        << QStringLiteral("The router refused \"config save\": Error: flash write failed");
    // The echo repeats "itex mode ansi" and so names the right mode, yet with no answer after it
    // the command stays unconfirmed.
    QTest::newRow("confirmation only in the echo")
        << Answers{{"itex mode", ""}} << QByteArray("\r\n") << true << Outcome::Rejected << 0
        << L{"home", "itex mode ansi", "@close"}
        << QStringLiteral("The router did not confirm \"itex mode ansi\": no answer");
    // Both success texts arrive in the banner, before any command was sent, and must not be
    // counted later. Silence after "home" is accepted, whereas the mode command needs its
    // confirmation.
    QTest::newRow("success claimed before the logon, then silence")
        << Answers{{"", ""}} << QByteArray("Configuration saved.\r\nADSL default mode set to ansi\r\n")
        << true << Outcome::Rejected << 0 << L{"home", "itex mode ansi", "@close"}
        << QStringLiteral("The router did not confirm \"itex mode ansi\": no answer");
    // Without an echo the script waits after "home" until its time runs out, and "@close" is the
    // next thing it sends.
    QTest::newRow("no echo") << Answers{} << QByteArray("\r\n") << false << Outcome::TimedOut << 0
                             << L{"home", "@close"} << QString();
}

void TestSession::answers() {
    QFETCH(Answers, answers);
    QFETCH(QByteArray, banner);
    QFETCH(bool, echo);
    QFETCH(Outcome, outcome);
    QFETCH(int, answered);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QString, error);
    FakeRouter router;
    router.answers = answers;
    router.banner = banner;
    router.echo = echo;
    Client client;
    RecordingView view;
    view.mode = AdslMode::Ansi;
    // The row that has to time out gets the short tick. The others get the long one, so a slow
    // machine does not turn an expected refusal into a time-out.
    CommandSession session(client, view, outcome == Outcome::TimedOut ? ShortTick : LongTick);
    const SessionResult result =
        QCoro::waitFor(session.SetADSLMode_ButClick({Loopback, Community, router.port()}));
    QCOMPARE(result.outcome, outcome);
    // In these rows a confirmation goes together with Outcome::Done and with no other outcome,
    // even when the mode itself was accepted.
    QCOMPARE(result.confirmed, outcome == Outcome::Done);
    QCOMPARE(result.answered, answered);
    QCOMPARE(result.error, error);
    QTRY_COMPARE_WITH_TIMEOUT(router.commands, commands, 10000);
    if (!error.isEmpty()) {
        // The refusal is the mode log's line after a beep, and the mode buttons are cleared.
        QCOMPARE(view.events.at(view.events.indexOf(QStringLiteral("mode: ") + error) - 1),
                 QStringLiteral("beep"));
        QCOMPARE(view.mode, AdslMode::None);
    }
    QVERIFY(!view.shows(Community));
}

// The logon succeeds and the router then hangs up, which must be reported as ClosedByRouter and
// not as a time-out or as a normal end.
void TestSession::routerClosingEarly() {
    Rig rig(LongTick);
    QVERIFY2(rig.start(), qPrintable(rig.router.error()));
    QCOMPARE(rig.router.control("telnet-fault close-after-logon"),
             QByteArray("ok telnet-fault close-after-logon"));
    const SessionResult result = QCoro::waitFor(rig.session.SetADSLMode_ButClick(rig.target()));
    QCOMPARE(result.outcome, Outcome::ClosedByRouter);
    QVERIFY(rig.view.modeLog.contains(QStringLiteral("Logon succeeded")));
    QCOMPARE(rig.view.modeLog.last(), QStringLiteral("Disconnected."));
    QVERIFY(!rig.view.modeLog.contains(QStringLiteral("Telnet mode timeout ...")));
    // This line belongs to a disconnect started by the session. Here the last line is
    // "Disconnected." without it.
    QVERIFY(!rig.view.modeLog.contains(QStringLiteral("Disconnecting.")));
    QVERIFY(rig.view.enabledButtons.value(QStringLiteral("SetADSLMode_But")));
}

void TestSession::closingEarlyGetsNoCloseCommand() {
    // A claim of success that comes with the password prompt, before the password was typed,
    // answers nothing; the router closes before it answers the password.
    FakeServer server("\r\nPassword: Login successful: admin logged on\r\n", true);
    Client client;
    RecordingView view;
    CommandSession session(client, view, LongTick);
    const SessionResult result =
        QCoro::waitFor(session.SetPwd_ButClick({Loopback, Community, server.port()}, Community, "velvet7"));
    QCOMPARE(result.outcome, Outcome::ClosedByRouter);
    QVERIFY(!result.confirmed);
    QVERIFY(!view.status.contains(QStringLiteral("Forced telnet disconnect ...")));
    QTRY_VERIFY_WITH_TIMEOUT(!server.peerConnected(), 10000);
    // Two results are possible because the server's close races with the sending of the password:
    // it may have got nothing or exactly the password, but no command after it.
    QVERIFY2(server.received.isEmpty() || server.received == "qorvent\r", server.received.constData());
    // The password is not a command, so it does not count as sent even if it went out.
    QCOMPARE(result.sent, 0);
    QVERIFY(!view.status.contains(QStringLiteral("Logon succeeded")));
    QCOMPARE(view.status.last(), QStringLiteral("New password not confirmed ... current password kept"));
    QVERIFY(!view.shows(Community));
    QVERIFY(!view.shows("velvet7"));
}

void TestSession::refusedPort() {
    Client client;
    RecordingView view;
    view.mode = AdslMode::Ansi;
    CommandSession session(client, view, ShortTick);
    const SessionResult result =
        QCoro::waitFor(session.SetADSLMode_ButClick({Loopback, Community, TestSupport::freeTcpPort()}));
    QCOMPARE(result.outcome, Outcome::Failed);
    QCOMPARE(result.error, QStringLiteral("Connection refused"));
    QCOMPARE(view.modeLog.first(), QStringLiteral("Changing ADSL mode"));
    QCOMPARE(view.modeLog.last(), QStringLiteral("Connection refused"));
    // The tail runs to the last event, so nothing may follow. No connection was made, so this
    // button is enabled on its own, without the other two that come back with a disconnect.
    QCOMPARE(view.eventsFrom(QStringLiteral("beep")),
             (QStringList{QStringLiteral("beep"), QStringLiteral("mode: Connection refused"),
                          QStringLiteral("check none"), QStringLiteral("enable SetADSLMode_But")}));
    QCOMPARE(view.mode, AdslMode::None);
    QVERIFY(!session.isBusy());
}

// The outcome depends on how much a flood makes the client write. Requests that are answered once
// lead to the time-out, while requests that need an answer each time pile up replies the peer
// never reads.
void TestSession::floodingRouterIsBounded_data() {
    QTest::addColumn<QByteArray>("flood");
    QTest::addColumn<Outcome>("outcome");
    // Takes unsigned char so that values such as 255 can be listed in decimal; in braces they
    // would not convert to a signed char.
    const auto bytes = [](std::initializer_list<unsigned char> list) {
        QByteArray out;
        for (unsigned char c : list)
            out.append(static_cast<char>(c));
        return out;
    };
    constexpr unsigned char IAC = 255, DONT = 254, DO = 253, SB = 250, SE = 240, TTYPE = 24, NAWS = 31;
    QTest::newRow("a refused option, over and over") << bytes({IAC, DO, NAWS}) << Outcome::TimedOut;
    QTest::newRow("the terminal type asked for, over and over")
        << bytes({IAC, DO, TTYPE, IAC, SB, TTYPE, 1, IAC, SE}) << Outcome::TimedOut;
    // Each round of six bytes is two real changes and earns six bytes of reply, WILL TTYPE and
    // WONT TTYPE. This is the one flood that ends in Failed before the time is up.
    QTest::newRow("the terminal type on and off")
        << bytes({IAC, DO, TTYPE, IAC, DONT, TTYPE}) << Outcome::Failed;
    // The block has no IAC SE, so the subnegotiation is never finished however often it is
    // repeated.
    QTest::newRow("one endless subnegotiation")
        << bytes({IAC, SB, TTYPE, 1}) + QByteArray(4096, 'x') << Outcome::TimedOut;
    QTest::newRow("text without a line end") << QByteArray(4096, 'x') << Outcome::TimedOut;
}

void TestSession::floodingRouterIsBounded() {
    QFETCH(QByteArray, flood);
    QFETCH(Outcome, outcome);
    // The router never reads and never stops: whatever it sends, the session ends within its time
    // of 15 ticks and the process stays small.
    FloodPeer router(flood);
    Client client;
    RecordingView view;
    view.mode = AdslMode::Ansi;
    constexpr auto tick = 100ms;
    CommandSession session(client, view, tick);
    QElapsedTimer took;
    took.start();
    const SessionResult result =
        QCoro::waitFor(session.SetADSLMode_ButClick({Loopback, Community, router.port()}));
    QCOMPARE(result.outcome, outcome);
    // The limit is 15 * 100 + 3000 = 4500 ms: the session's own time plus three seconds to spare
    // for a slow machine.
    QVERIFY2(took.elapsed() < 15 * tick.count() + 3000, qPrintable(QString::number(took.elapsed())));
    // Shows that the peer did send something; a time-out against a quiet peer would prove nothing
    // about floods.
    QVERIFY(router.sent() > 0);
    const qint64 peak = TelnetTests::PeakResidentBytes();
    // The limit is 67108864 bytes for the whole test process, not for this session alone.
    QVERIFY2(peak < 64 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes resident").arg(peak)));
    if (outcome == Outcome::Failed)
        QVERIFY2(result.error.startsWith(QStringLiteral("The router does not read what it is sent")),
                 qPrintable(result.error));
    QVERIFY(!client.isBusy());
}

// The probe beeps and hides the countdown but leaves the error text to its caller: it is in the
// result and not in the pane, unlike in refusedPort().
void TestSession::probeOnRefusedPort() {
    Client client;
    RecordingView view;
    CommandSession session(client, view, ShortTick);
    const SessionResult result =
        QCoro::waitFor(session.StartupModeProbe({Loopback, Community, TestSupport::freeTcpPort()}));
    QCOMPARE(result.outcome, Outcome::Failed);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(!view.modeLog.contains(result.error));
    QCOMPARE(view.events.last(), QStringLiteral("hide countdown"));
    QVERIFY(view.events.contains(QStringLiteral("beep")));
    QVERIFY(TelnetNotRespondingText().startsWith(QStringLiteral("Telnet is not responding!\r\rPossible")));
}

void TestSession::busyGuard_data() {
    QTest::addColumn<bool>("secondIsPassword");
    QTest::newRow("password change while a mode set runs") << true;
    QTest::newRow("mode set while a mode set runs") << false;
}

void TestSession::busyGuard() {
    QFETCH(bool, secondIsPassword);
    Rig rig(ShortTick);
    QVERIFY2(rig.start(), qPrintable(rig.router.error()));
    QCOMPARE(rig.router.control("telnet-fault silent-after-logon"),
             QByteArray("ok telnet-fault silent-after-logon"));
    // Put there so that the clearing can be seen: a password change that is turned away must leave
    // just the two busy lines in this pane.
    rig.view.status = {QStringLiteral("an earlier line")};

    // The script runs as far as its first wait inside this call, so the session is busy before the
    // event loop has turned once.
    auto running = rig.session.SetADSLMode_ButClick(rig.target());
    QVERIFY(rig.session.isBusy());
    // Marks where the first script's events end, so that the next three can be assigned to the
    // second call.
    const qsizetype before = rig.view.events.size();
    const SessionResult second =
        secondIsPassword ? QCoro::waitFor(rig.session.SetPwd_ButClick(rig.target(), Community, "velvet7"))
                         : QCoro::waitFor(rig.session.SetADSLMode_ButClick(rig.target()));
    QCOMPARE(second.outcome, Outcome::Busy);
    const Pane pane = secondIsPassword ? Pane::Status : Pane::ModeLog;
    const QString p = RecordingView::paneName(pane);
    QCOMPARE(rig.view.events.mid(before, 3),
             (QStringList{QStringLiteral("clear ") + p, p + QStringLiteral(": ") + Busy.at(0),
                          p + QStringLiteral(": ") + Busy.at(1)}));
    // A password change normally pauses the timers. Turned away at the start it must not do so, as
    // there would be no script of its own to resume them.
    QVERIFY(!rig.view.events.contains(QStringLiteral("pause timers")));
    QVERIFY(!rig.view.events.contains(QStringLiteral("resume timers")));

    // The first session goes on undisturbed to its time-out.
    const SessionResult first = QCoro::waitFor(std::move(running));
    QCOMPARE(first.outcome, Outcome::TimedOut);
    QVERIFY(rig.view.modeLog.contains(QStringLiteral("Telnet mode timeout ...")));
    // Checked for this row alone: in the other one both calls write to the mode log, where the
    // first session's lines follow the busy ones.
    if (secondIsPassword)
        QCOMPARE(rig.view.status, Busy);
    QVERIFY(!rig.session.isBusy());
}

void TestSession::passwordChangeConfirmed() {
    Rig rig(LongTick);
    QVERIFY2(rig.start(), qPrintable(rig.router.error()));
    const SessionResult result =
        QCoro::waitFor(rig.session.SetPwd_ButClick(rig.target(), Community, "velvet7"));
    QCOMPARE(result.outcome, Outcome::Done);
    QVERIFY(result.confirmed);
    // Asks the simulator itself, so the result does not rest on what the session claims.
    QVERIFY(rig.router.control("communities").contains("rw=velvet7"));
    QCOMPARE(rig.view.status.first(), QStringLiteral("Changing password"));
    const qsizetype changed = rig.view.status.indexOf(QStringLiteral("Password changed"));
    QVERIFY(changed > 0);
    // The three lines must be neighbours in this order: the save starts after the change has been
    // confirmed.
    QCOMPARE(rig.view.status.mid(changed, 3),
             (QStringList{QStringLiteral("Password changed"), QStringLiteral("Saving configuration ..."),
                          QStringLiteral("Configuration saved")}));
    QVERIFY(
        !rig.view.status.contains(QStringLiteral("New password not confirmed ... current password kept")));
    QCOMPARE(rig.view.events.mid(0, 3),
             (QStringList{QStringLiteral("disable SetPwd_But"), QStringLiteral("disable TelnetEventLog_But"),
                          QStringLiteral("pause timers")}));
    // Exactly one resume for the one pause; a second would mean that the end of the script is
    // handled twice.
    QCOMPARE(rig.view.events.count(QStringLiteral("resume timers")), 1);
    // The connection lines of this script go to the status pane as well, so the mode log stays
    // empty.
    QVERIFY(rig.view.modeLog.isEmpty());
    QVERIFY(!rig.view.shows(Community));
    QVERIFY(!rig.view.shows("velvet7"));
}

// The rows differ in cause but not in message: a router that refuses the right password looks to
// the session just like a wrong password.
void TestSession::passwordChangeNotConfirmed_data() {
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QString>("line");
    QTest::newRow("wrong current password") << QByteArray("none") << QByteArray("guessed")
                                            << QStringLiteral("Incorrect password ... logon failed!");
    QTest::newRow("router refuses every logon")
        << QByteArray("refuse-logon") << Community << QStringLiteral("Incorrect password ... logon failed!");
}

void TestSession::passwordChangeNotConfirmed() {
    QFETCH(QByteArray, fault);
    QFETCH(QByteArray, current);
    QFETCH(QString, line);
    Rig rig(LongTick);
    QVERIFY2(rig.start(), qPrintable(rig.router.error()));
    QVERIFY(rig.router.control("telnet-fault " + fault).startsWith("ok"));
    const SessionResult result =
        QCoro::waitFor(rig.session.SetPwd_ButClick(rig.target(current), current, "velvet7"));
    QCOMPARE(result.outcome, Outcome::Done);
    QVERIFY(result.logonFailed);
    QVERIFY(!result.confirmed);
    QVERIFY(rig.view.status.contains(line));
    QCOMPARE(rig.view.status.last(), QStringLiteral("New password not confirmed ... current password kept"));
    QVERIFY(rig.router.control("communities").contains("rw=qorvent"));
    // The timers have to come back after a failed logon as well, or they would stay paused.
    QCOMPARE(rig.view.events.count(QStringLiteral("resume timers")), 1);
    QVERIFY(!rig.view.shows(current));
    QVERIFY(!rig.view.shows("velvet7"));
}

void TestSession::unusableNewPasswordSendsNothing_data() {
    QTest::addColumn<QByteArray>("currentPassword");
    QTest::addColumn<QByteArray>("newPassword");
    QTest::addColumn<QString>("line");
    const QString blanks =
        QStringLiteral("New password must not hold blanks or control characters ... nothing sent");
    QTest::newRow("empty") << Community << QByteArray()
                           << QStringLiteral("New password is empty ... nothing sent");
    QTest::newRow("a blank") << Community << QByteArray("velvet 7") << blanks;
    // A carriage return ends a command line, so the part after it would reach the router as a
    // command of its own.
    QTest::newRow("a carriage return") << Community << QByteArray("velvet7\rconfig save") << blanks;
    QTest::newRow("a tab") << Community << QByteArray("\tvelvet7") << blanks;
    QTest::newRow("DEL") << Community << QByteArray("velvet\x7f") << blanks;
}

void TestSession::unusableNewPasswordSendsNothing() {
    QFETCH(QByteArray, currentPassword);
    QFETCH(QByteArray, newPassword);
    QFETCH(QString, line);
    FakeServer server;
    Client client;
    RecordingView view;
    // The earlier line must be gone afterwards, since the pane is compared as a whole with the one
    // expected line.
    view.status = {QStringLiteral("an earlier line")};
    CommandSession session(client, view, ShortTick);
    const SessionResult result = QCoro::waitFor(
        session.SetPwd_ButClick({Loopback, currentPassword, server.port()}, currentPassword, newPassword));
    // Refused means that the session turned the request down itself; Rejected is the outcome when
    // the router does so.
    QCOMPARE(result.outcome, Outcome::Refused);
    QCOMPARE(view.status, QStringList{line});
    QVERIFY(view.events.contains(QStringLiteral("beep")));
    QVERIFY(!view.events.contains(QStringLiteral("pause timers")));
    // The new password is checked before connecting, so not even a logon takes place.
    QCOMPARE(server.connections, 0);
    QVERIFY(!client.isBusy());
}

void TestSession::newPasswordRefusedGivesTheOldOneBack() {
    FakeRouter router;
    // Only the command with the new name is refused. Deleting the old name has already worked by
    // then, which leaves a state that has to be undone.
    router.answers = {{"snmp access write velvet7", "Error: community table full\r\n"}};
    Client client;
    RecordingView view;
    CommandSession session(client, view, LongTick);
    const SessionResult result =
        QCoro::waitFor(session.SetPwd_ButClick({Loopback, Community, router.port()}, Community, "velvet7"));
    QCOMPARE(result.outcome, Outcome::Rejected);
    // Counts the delete and the write of the new name. "home", the command that restores the old
    // name and "@close" are sent too but not counted; of the two, the delete was answered.
    QCOMPARE(result.sent, 2);
    QCOMPARE(result.answered, 1);
    QVERIFY2(result.refusal && result.undone && !result.confirmed, router.received.constData());
    // In the same session, before anything is saved, the current name gets its access back.
    QTRY_COMPARE_WITH_TIMEOUT(
        router.commands,
        (QList<QByteArray>{"home", "snmp access delete qorvent", "snmp access write velvet7",
                           "snmp access write qorvent", "@close"}),
        10000);
    // The error quotes the command with the password masked, because the same text is shown in the
    // pane.
    const QString refused =
        QStringLiteral("The router refused \"snmp access write *******\": Error: community table full");
    QCOMPARE(result.error, refused);
    QVERIFY(view.status.contains(refused));
    QCOMPARE(
        view.status.mid(view.status.size() - 2),
        (QStringList{QStringLiteral("The router did not take the new password and gave the current one back "
                                    "its write access"),
                     QStringLiteral("New password not confirmed ... current password kept")}));
    QVERIFY(!view.status.contains(QStringLiteral("Password changed")));
    QVERIFY(!view.shows(Community) && !view.shows("velvet7"));
}

void TestSession::passwordThatLooksLikeAnAnswer_data() {
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QByteArray>("next");
    // The router echoes each command: in the echo these read like its answers, which they are not.
    QTest::newRow("new one ends in a mode name") << Community << QByteArray("velvetAuto");
    // The letters "usage" stand in the middle of the word, so a plain search for them in the echo
    // would find them.
    QTest::newRow("new one holds usage") << Community << QByteArray("causage7");
    QTest::newRow("new one holds an error") << Community << QByteArray("error-free");
    // Here it is the current password that misleads; it appears in the echo of the command that
    // deletes it.
    QTest::newRow("current one ends in dmt") << QByteArray("qordmt") << QByteArray("velvet7");
}

void TestSession::passwordThatLooksLikeAnAnswer() {
    QFETCH(QByteArray, current);
    QFETCH(QByteArray, next);
    Rig rig(LongTick);
    QVERIFY2(rig.start(), qPrintable(rig.router.error()));
    // The simulator starts with the default name, so another current password has to be set there
    // before the logon can succeed.
    if (current != Community)
        QVERIFY(rig.router.control("community rw " + current).startsWith("ok"));
    const SessionResult result =
        QCoro::waitFor(rig.session.SetPwd_ButClick(rig.target(current), current, next));
    QVERIFY2(result.outcome == Outcome::Done && result.confirmed, qPrintable(rig.view.status.join(u'|')));
    // Four answers make up a complete password change; an echo mistaken for an answer would end
    // the script early or upset the count.
    QCOMPARE(result.answered, 4);
    const QByteArray communities = rig.router.control("communities");
    // Takes what follows "rw=" and splits it at the commas, so "rw=a,b" gives "a" and "b". Whole
    // names are then compared, which a search for a substring would not do.
    const QList<QByteArray> writers = communities.mid(communities.indexOf("rw=") + 3).trimmed().split(',');
    QVERIFY2(writers.contains(next) && !writers.contains(current), communities.constData());
    QVERIFY(!rig.view.shows(next));
}

void TestSession::statusTextsBeforeAnyScript() {
    FakeServer server;
    Client client;
    RecordingView view;
    CommandSession session(client, view, ShortTick);
    QCOMPARE(session.TelnetOperation(), QString());
    // Uses the client directly, without a script. An empty string means that the connection was
    // made; otherwise it would hold the error.
    QCOMPARE(QCoro::waitFor(client.connectToHost(Loopback, 10s, server.port())), QString());
    client.disconnectFromHost();
    // Disconnecting is finished by the event loop, so the last line can be expected only once the
    // client is no longer busy.
    QTRY_VERIFY_WITH_TIMEOUT(!client.isBusy(), 10000);
    // With no script started yet, the connection lines go to the status pane and not to the mode
    // log.
    QCOMPARE(view.status,
             (QStringList{QStringLiteral("Resolving hostname 127.0.0.1."),
                          QStringLiteral("Connecting to 127.0.0.1."), QStringLiteral("Connected."),
                          QStringLiteral("Disconnecting."), QStringLiteral("Disconnected.")}));
    QVERIFY(view.modeLog.isEmpty());
}

void TestSession::recordNewPassword_data() {
    QTest::addColumn<PasswordBoxes>("before");
    QTest::addColumn<PasswordBoxes>("after");
    // The boxes are listed as community, current and new password. The new one moves into the
    // current box and its own box is emptied; the community box follows only if it held the old
    // current password, so an edit made meanwhile is kept.
    QTest::newRow("community was the current password")
        << PasswordBoxes{"qorvent", "qorvent", "velvet7"} << PasswordBoxes{"velvet7", "velvet7", {}};
    QTest::newRow("community edited meanwhile")
        << PasswordBoxes{"other", "qorvent", "velvet7"} << PasswordBoxes{"other", "velvet7", {}};
}

void TestSession::recordNewPassword() {
    QFETCH(PasswordBoxes, before);
    QFETCH(PasswordBoxes, after);
    QCOMPARE(RecordNewPassword(before), after);
}

// Creates a QCoreApplication, whose event loop the sockets and timers need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
