/*
 * Checks how text from a router's telnet session is turned into pane lines, answers and prompts.
 * One group of tests hands a single delivery to a free function together with the current
 * operation and checked mode, and compares the lines, mode and logon flag it returns. Another
 * group drives a Watcher, which keeps state between deliveries: it is first told what to await,
 * then fed the stream in pieces through one helper that gathers the lines and the closing prompt.
 * Two small tables cover which answer lines count as refusals and which pane an operation writes
 * to. Most tests take their cases from a data slot, whose column names and types must match what
 * the test fetches.
 */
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

// Keeps the order of the lines, so comparing the lists also checks their order and number. A
// beeping status line with the text "x" comes out as "!S:x".
QStringList shown(const WatchResult &result) {
    QStringList out;
    for (const auto &line : result.lines)
        out.append(show(line));
    return out;
}

} // namespace

// Qt Test finds the private slots through the meta-object, which is why Q_OBJECT is needed. A slot
// with the suffix _data runs first and fills the table, then the slot of the same name without the
// suffix runs once for each row.
class TestWatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deliveries_data();
    void deliveries();
    void answerSplitAnywhereIsReadWhole();
    void answers_data();
    void answers();
    void longLineKeepsItsEnd();
    void refusals_data();
    void refusals();
    void panes_data();
    void panes();
};

void TestWatcher::deliveries_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("operation");
    // This is input: the mode checked at the time of the delivery. The similar column "check"
    // below is the expected mode in the result, with None when the delivery reports no mode.
    QTest::addColumn<AdslMode>("checked");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<AdslMode>("check");
    QTest::addColumn<bool>("logonFailed");

    // Held as QString so that the values streamed into the rows have the exact type of the
    // "operation" column.
    const QString set = Operation::SetAdslMode;
    const QString get = Operation::GetAdslMode;
    const QString pwd = Operation::SetPassword;
    const QString log = Operation::EventLog;
    const auto none = AdslMode::None;
    // Builds the expected list from plain literals, which keeps each row short and gives the
    // QStringList that the column requires.
    const auto L = [](std::initializer_list<const char *> lines) {
        QStringList out;
        for (const char *line : lines)
            out.append(QString::fromLatin1(line));
        return out;
    };

    QTest::newRow("nothing known") << QByteArray("Password: ") << set << none << QStringList() << none
                                   << false;
    QTest::newRow("logged on, mode log") << QByteArray("Login successful: admin logged on\r\n--> ") << get
                                         << none << L({"M:Logon succeeded"}) << none << false;
    QTest::newRow("logged on, status pane")
        << QByteArray("admin logged on") << pwd << none << L({"S:Logon succeeded"}) << none << false;
    QTest::newRow("LOGGED ON in capitals")
        << QByteArray("ADMIN LOGGED ON") << log << none << L({"S:Logon succeeded"}) << none << false;
    // An empty operation falls to the status pane.
    QTest::newRow("logged on, no operation yet")
        << QByteArray("logged on") << QString() << none << L({"S:Logon succeeded"}) << none << false;
    QTest::newRow("logon failed, mode log") << QByteArray("logon failed\r\nPassword: ") << set << none
                                            << L({"!M:Incorrect password ... logon failed!"}) << none << true;
    QTest::newRow("logon failed, status pane")
        << QByteArray("Logon Failed") << pwd << none << L({"!S:Incorrect password ... logon failed!"}) << none
        << true;
    // The fragment must match blank for blank, although the rows around it show that its case does
    // not matter.
    QTest::newRow("logon  failed with two blanks")
        << QByteArray("logon  failed") << pwd << none << QStringList() << none << false;
    // The result lines follow a fixed order, not the order in the text: the failure comes first in
    // the delivery, yet the success line is expected first.
    QTest::newRow("logged on and logon failed in order")
        << QByteArray("logon failed ... logged on") << get << none
        << L({"M:Logon succeeded", "!M:Incorrect password ... logon failed!"}) << none << true;
    // In a set mode operation the saving text gives two lines, and the mode named in the first
    // comes from the checked mode, as the router's text does not contain it.
    QTest::newRow("saving, set mode with ANSI checked")
        << QByteArray("Saving configuration..\r\n") << set << AdslMode::Ansi
        << L({"M:Setting default mode to ANSI", "M:Saving configuration ..."}) << none << false;
    QTest::newRow("saving, set mode with G.DMT checked")
        << QByteArray("Saving configuration..\r\n") << set << AdslMode::Gdmt
        << L({"M:Setting default mode to G.DMT", "M:Saving configuration ..."}) << none << false;
    QTest::newRow("saving, set mode with Auto checked")
        << QByteArray("saving configuration..") << set << AdslMode::Auto
        << L({"M:Setting default mode to Auto", "M:Saving configuration ..."}) << none << false;
    // None is announced as Auto, the same line as for a checked Auto.
    QTest::newRow("saving, set mode with nothing checked")
        << QByteArray("Saving configuration..") << set << none
        << L({"M:Setting default mode to Auto", "M:Saving configuration ..."}) << none << false;
    QTest::newRow("saving, password")
        << QByteArray("Saving configuration..") << pwd << none
        << L({"S:Password changed", "S:Saving configuration ..."}) << none << false;
    QTest::newRow("saving, other operation") << QByteArray("Saving configuration..") << get << none
                                             << L({"S:Saving configuration ..."}) << none << false;
    QTest::newRow("saving with one dot is not saving")
        << QByteArray("Saving configuration.") << pwd << none << QStringList() << none << false;
    QTest::newRow("saved, set mode") << QByteArray("Configuration saved.\r\n") << set << AdslMode::Gdmt
                                     << L({"M:Configuration saved"}) << none << false;
    QTest::newRow("saved, password") << QByteArray("Configuration saved.") << pwd << none
                                     << L({"S:Configuration saved"}) << none << false;
    // Saved text gives no line here, while saving text under another operation than set mode or
    // password still gives its line, as the "saving, other operation" row shows.
    QTest::newRow("saved, other operation: no line")
        << QByteArray("configuration SAVED.") << log << none << QStringList() << none << false;
    QTest::newRow("saving and saved in one delivery")
        << QByteArray("Saving configuration..\r\nConfiguration saved.\r\n") << pwd << none
        << L({"S:Password changed", "S:Saving configuration ...", "S:Configuration saved"}) << none << false;
    QTest::newRow("saved without its dot is not saved")
        << QByteArray("Configuration saved\r\n") << pwd << none << QStringList() << none << false;
    // A failed logon does not stop the rest of the delivery from being read: the flag is set and
    // the saved line still follows.
    QTest::newRow("logon failed and saved in one delivery")
        << QByteArray("logon failed\r\nConfiguration saved.\r\n") << pwd << none
        << L({"!S:Incorrect password ... logon failed!", "S:Configuration saved"}) << none << true;
    QTest::newRow("router reports dmt") << QByteArray("ADSL default mode is dmt\r\n--> ") << get << none
                                        << L({"M:Default mode set to G.DMT"}) << AdslMode::Gdmt << false;
    QTest::newRow("router reports auto") << QByteArray("ADSL default mode is auto\r\n") << get << none
                                         << L({"M:Default mode set to Auto"}) << AdslMode::Auto << false;
    // The reported mode counts, not the checked one: G.DMT is checked, ANSI is reported and ANSI
    // is returned. A CR without LF is enough to end the mode word.
    QTest::newRow("router reports ANSI") << QByteArray("mode ANSI\r") << get << AdslMode::Gdmt
                                         << L({"M:Default mode set to ANSI"}) << AdslMode::Ansi << false;
    // With two modes in one delivery the precedence decides, not the position: ansi stands first
    // in the text and still loses.
    QTest::newRow("dmt and ansi: G.DMT wins")
        << QByteArray("ansi\r\ndmt\r\n") << get << none << L({"M:Default mode set to G.DMT"})
        << AdslMode::Gdmt << false;
    QTest::newRow("auto and ansi: Auto wins") << QByteArray("ansi\rauto\r") << get << none
                                              << L({"M:Default mode set to Auto"}) << AdslMode::Auto << false;
    QTest::newRow("mode text without CR")
        << QByteArray("itex mode dmt") << get << none << QStringList() << none << false;
    QTest::newRow("a mode at the end of a line, whatever the mode checked")
        << QByteArray("itex mode dmt\r\n") << set << AdslMode::Gdmt << L({"M:Default mode set to G.DMT"})
        << AdslMode::Gdmt << false;
    // Mode lines go to the mode log even under an operation whose other lines go to the status
    // pane.
    QTest::newRow("mode text reacts whatever the operation")
        << QByteArray("auto\r") << pwd << none << L({"M:Default mode set to Auto"}) << AdslMode::Auto
        << false;
    QTest::newRow("putting") << QByteArray("putting //isfs/eventlog to 127.0.0.1:x") << log << none
                             << L({"S:File transfer started ..."}) << none << false;
    QTest::newRow("completed") << QByteArray("tftp: transfer completed successfully\r\n") << log << none
                               << L({"S:File transfer completed"}) << none << false;
    QTest::newRow("unable to open") << QByteArray("tftp: unable to open //isfs/x") << log << none
                                    << L({"!S:File not found ... transfer aborted!"}) << none << false;
    QTest::newRow("usage") << QByteArray("Usage: tftp put <file> <remote name>") << log << none
                           << L({"!S:Usage error ... transfer aborted!"}) << none << false;
    // The text names all three modes, but none stands directly before the CR: "auto" is followed
    // by "]". So no mode is reported, and the line goes to the status pane although the operation
    // is set mode.
    QTest::newRow("a usage error goes to the status pane")
        << QByteArray("usage: itex mode [dmt|ansi|auto]\r\n") << set << AdslMode::Auto
        << L({"!S:Usage error ... transfer aborted!"}) << none << false;
    // The length is given because a QByteArray made from a plain literal would stop at the NUL.
    // Here it is 6 + 1 + 2 = 9 bytes, and in the next row 1 + 9 = 10.
    QTest::newRow("NUL inside a fragment breaks it")
        << QByteArray("logged\0on", 9) << pwd << none << QStringList() << none << false;
    QTest::newRow("NUL before a fragment is just a byte")
        << QByteArray("\0logged on", 10) << pwd << none << L({"S:Logon succeeded"}) << none << false;
}

void TestWatcher::deliveries() {
    QFETCH(QByteArray, text);
    QFETCH(QString, operation);
    QFETCH(AdslMode, checked);
    QFETCH(QStringList, lines);
    QFETCH(AdslMode, check);
    QFETCH(bool, logonFailed);

    // QCOMPARE leaves the slot at the first mismatch, so a wrong list of lines hides the results
    // of the two checks after it.
    const WatchResult result = IdTelnetClientDataAvailable(text, operation, checked);
    QCOMPARE(shown(result), lines);
    QCOMPARE(result.check, check);
    QCOMPARE(result.logonFailed, logonFailed);
}

namespace {

// A stream read in the deliveries given: the awaited lines and the prompt that ended the wait.
struct Read {
    QList<QByteArray> lines;
    Watcher::Prompt prompt = Watcher::Prompt::None;
};

// The watcher is taken by reference because its state must carry over from one delivery to the
// next, and on to a later call by the same test.
Read readAll(Watcher &watcher, const QList<QByteArray> &deliveries) {
    Read out;
    for (const QByteArray &delivery : deliveries) {
        const Watcher::Reading reading = watcher.read(delivery);
        out.lines += reading.lines;
        // A delivery without a prompt must not erase one found earlier. If several deliveries
        // report a prompt, the last one stays.
        if (reading.prompt != Watcher::Prompt::None)
            out.prompt = reading.prompt;
    }
    return out;
}

} // namespace

void TestWatcher::answerSplitAnywhereIsReadWhole() {
    // The router's echo of "config save", its answer and its next prompt, cut into three
    // deliveries at every pair of places: the answer is the same each time.
    const QByteArray stream("--> config save\r\nSaving configuration..\r\nConfiguration saved.\r\n--> ");
    const QList<QByteArray> answer{"Saving configuration..", "Configuration saved."};
    // Both bounds are inclusive and the second cut may equal the first, so empty deliveries are
    // covered too. The stream has 67 bytes, which gives 68 * 69 / 2 = 2346 pairs of cuts.
    for (qsizetype first = 0; first <= stream.size(); ++first) {
        for (qsizetype second = first; second <= stream.size(); ++second) {
            // A new watcher for each pair keeps leftovers of one split from reaching the next.
            Watcher watcher;
            watcher.awaitAnswer("config save");
            // The three pieces join up to the whole stream without gap or overlap. Cuts at 3 and
            // 20, for example, give bytes 0 to 2, 3 to 19 and 20 to the end.
            const Read read = readAll(
                watcher, {stream.first(first), stream.mid(first, second - first), stream.mid(second)});
            // Names the two cuts in the failure message, since the loops have no row names to tell
            // them apart.
            const QByteArray where = QByteArray::number(first) + ", " + QByteArray::number(second);
            QVERIFY2(read.lines == answer, where.constData());
            QVERIFY2(read.prompt == Watcher::Prompt::Command, where.constData());
        }
    }
}

void TestWatcher::answers_data() {
    QTest::addColumn<QByteArray>("command"); // empty: the login's answer
    QTest::addColumn<QList<QByteArray>>("deliveries");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<Watcher::Prompt>("prompt");
    using L = QList<QByteArray>;
    const auto none = Watcher::Prompt::None;
    const auto command = Watcher::Prompt::Command;
    const auto password = Watcher::Prompt::Password;

    QTest::newRow("the answer after the echo")
        << QByteArray("itex mode ansi") << L{"itex mode ansi\r\nADSL default mode set to ansi\r\n--> "}
        << L{"ADSL default mode set to ansi"} << command;
    // The echo itself is not handed out as a line, and without a prompt the answer is still open.
    QTest::newRow("the echo alone answers nothing")
        << QByteArray("itex mode ansi") << L{"itex mode ansi\r\n"} << L{} << none;
    // Until the echo has been seen, even a prompt is passed over, so the expected prompt is None.
    QTest::newRow("no echo, no answer")
        << QByteArray("itex mode ansi") << L{"ADSL default mode set to ansi\r\n--> "} << L{} << none;
    // The first delivery holds a complete line and a prompt from before the echo. Taking them
    // would report success for a command that the router then refuses.
    QTest::newRow("what came before the echo is not the answer")
        << QByteArray("config save")
        << L{"Configuration saved.\r\n--> ", "config save\r\nError: flash busy\r\n--> "}
        << L{"Error: flash busy"} << command;
    QTest::newRow("the echo of another command")
        << QByteArray("config save") << L{"itex mode\r\nConfiguration saved.\r\n--> "} << L{} << none;
    // Finding the command somewhere in a line is not enough to make that line its echo.
    QTest::newRow("an answer that holds the command is no echo")
        << QByteArray("config save") << L{"Error: config save not allowed\r\n--> "} << L{} << none;
    // The trailing blank belongs to the command and comes back in the echo, so both must be
    // compared with it in place.
    QTest::newRow("a command that ends in a blank")
        << QByteArray("snmp config save ") << L{"--> snmp config save \r\nSNMP settings stored.\r\n--> "}
        << L{"SNMP settings stored."} << command;
    QTest::newRow("an empty answer") << QByteArray("home") << L{"home\r\n--> "} << L{} << command;
    // The prompt is complete once its blank arrives in the second delivery. The text behind it in
    // that same delivery is no longer part of the answer.
    QTest::newRow("the prompt ends the answer")
        << QByteArray("home") << L{"home\r\n-->", " Configuration saved.\r\n"} << L{} << command;
    // The CR ends the first delivery and its NUL opens the second, so the pair is split and the
    // NUL must still not show up in "one". The explicit length of 20 keeps the literal from ending
    // at that NUL.
    QTest::newRow("CR NUL, lone CR and lone LF end lines")
        << QByteArray("itex mode") << L{"itex mode\r", QByteArray("\0one\rtwo\nthree\r\n--> ", 20)}
        << L{"one", "two", "three"} << command;
    // The arrow counts as a prompt at the start of a line; in the middle of one it stays in the
    // text.
    QTest::newRow("a prompt inside a line is text")
        << QByteArray("home") << L{"home\r\nsee --> there\r\n--> "} << L{"see --> there"} << command;

    // A login has no echo to wait for, so lines count from the first byte. The leading CR LF
    // therefore yields an empty line, which is kept.
    QTest::newRow("logged on") << QByteArray() << L{"\r\nLogin successful: admin logged on\r\n--> "}
                               << L{"", "Login successful: admin logged on"} << command;
    QTest::newRow("logon refused: the password prompt again")
        << QByteArray() << L{"\r\nlogon failed\r\nPass", "word: "} << L{"", "logon failed"} << password;
}

void TestWatcher::answers() {
    QFETCH(QByteArray, command);
    QFETCH(QList<QByteArray>, deliveries);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(Watcher::Prompt, prompt);
    Watcher watcher;
    // The wait must be set before the first delivery is read, as it decides whether an echo is
    // needed before lines count.
    if (command.isEmpty())
        watcher.awaitLoginAnswer();
    else
        watcher.awaitAnswer(command);
    const Read read = readAll(watcher, deliveries);
    QCOMPARE(read.lines, lines);
    QCOMPARE(read.prompt, prompt);
}

void TestWatcher::longLineKeepsItsEnd() {
    Watcher watcher;
    // Whatever the router sends before its password prompt is dropped as it comes.
    watcher.awaitPasswordPrompt();
    // One mebibyte without a line end. Sent twice, it makes a single line of 2097152 bytes and
    // more.
    const QByteArray flood(1 << 20, 'x');
    QCOMPARE(readAll(watcher, {"Configuration saved.\r\n", flood, flood, "Password: "}).prompt,
             Watcher::Prompt::Password);
    // The same watcher starts a second wait here, so this also checks that nothing from the
    // password wait leaks into the answer.
    watcher.awaitAnswer("config save");
    const Read read = readAll(watcher, {"config save\r\n", flood, flood + "Configuration saved.\r\n--> "});
    // Must come before the checks below: it leaves the test when the list is empty, and first()
    // may not be called on an empty list.
    QCOMPARE(read.lines.size(), 1);
    QVERIFY(read.lines.first().size() <= Watcher::MaxLine);
    // The two x in front show that the end of the flood was kept along with the text, so the line
    // was cut at its front and not at its end.
    QVERIFY(read.lines.first().endsWith("xxConfiguration saved."));
    QCOMPARE(read.prompt, Watcher::Prompt::Command);
}

void TestWatcher::refusals_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("refusal");
    QTest::newRow("Error:") << QByteArray("Error: command not allowed") << true;
    QTest::newRow("table full") << QByteArray("Error: community table full") << true;
    // Shares its "tftp: transfer" opening with the "completed" row below, which is no refusal, so
    // the opening alone cannot decide.
    QTest::newRow("failed") << QByteArray("tftp: transfer failed: timed out") << true;
    QTest::newRow("denied") << QByteArray("Permission denied") << true;
    QTest::newRow("unknown command") << QByteArray("Unknown command: itex") << true;
    QTest::newRow("usage") << QByteArray("usage: itex mode [dmt|ansi|auto]") << true;
    QTest::newRow("no such") << QByteArray("No such community") << true;
    QTest::newRow("unable") << QByteArray("tftp: unable to open //isfs/eventlog") << true;
    QTest::newRow("mode set") << QByteArray("ADSL default mode set to ansi") << false;
    QTest::newRow("saved") << QByteArray("Configuration saved.") << false;
    QTest::newRow("granted") << QByteArray("Write access granted") << false;
    QTest::newRow("completed") << QByteArray("tftp: transfer completed successfully") << false;
}

void TestWatcher::refusals() {
    QFETCH(QByteArray, line);
    // QTEST fetches the expected value from the "refusal" column by itself, which is why that
    // column has no QFETCH here.
    QTEST(LooksLikeRefusal(line), "refusal");
}

void TestWatcher::panes_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Pane>("pane");
    QTest::newRow("setadslmode") << QString(Operation::SetAdslMode) << Pane::ModeLog;
    QTest::newRow("getadslmode") << QString(Operation::GetAdslMode) << Pane::ModeLog;
    QTest::newRow("setpassword") << QString(Operation::SetPassword) << Pane::Status;
    QTest::newRow("eventlog") << QString(Operation::EventLog) << Pane::Status;
    // Before a script has run the operation is a null QString, and its lines belong in the status
    // pane.
    QTest::newRow("no script run yet") << QString() << Pane::Status;
}

void TestWatcher::panes() {
    QFETCH(QString, operation);
    QFETCH(Pane, pane);
    QCOMPARE(PaneFor(operation), pane);
}

// Supplies a main() with a QCoreApplication, so the tests run without a display. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWatcher)
#include "tst_watcher.moc"
