/*
 * Feeds made-up readings to the notifier and compares the notices it returns with the expected
 * titles and, where a row gives one, a piece of the last body. The readings carry their own times,
 * so hours of line history pass without waiting. The notifier keeps its state between readings, so
 * the order in a list matters and several feed() calls on one notifier continue the same history.
 * The restart test and the settings test also go through a settings file in a temporary directory.
 * The remaining tests check the helpers for durations, routes and decibels with tables of input
 * and expected output.
 */
#include <QTemporaryDir>
#include <QTest>

#include "notify/notifier.h"
#include "settings/settingsfile.h"

using Notify::Notifier;
using Notify::Reading;

namespace {

// Expected bodies quote clock times derived from this value, such as 10:01 for a reading at 60
// seconds, so changing it means changing those texts.
const QDateTime Start(QDate(2027, 3, 14), QTime(10, 0));

// Readings `seconds` after the start, each with the one figure a source would give.
Reading ppp(int seconds, bool up, const QString &dropKind = {}) {
    // The quota and margin fields stay at their defaults, so this reading speaks only about the
    // router and the link.
    Reading r;
    r.at = Start.addSecs(seconds);
    r.routerAnswered = true;
    r.pppUp = up;
    r.dropKind = dropKind;
    return r;
}
Reading silent(int seconds) {
    Reading r;
    r.at = Start.addSecs(seconds);
    // pppUp is left unset: without an answer nothing is known about the link.
    r.routerAnswered = false;
    return r;
}
Reading quota(int seconds, double percent, const QString &period = QStringLiteral("2027-03-01")) {
    Reading r;
    r.at = Start.addSecs(seconds);
    r.quotaPercent = percent;
    // The period is compared as text between readings; a different string stands for a new period
    // and re-arms the marks.
    r.quotaPeriod = period;
    return r;
}
Reading snr(int seconds, double db) {
    Reading r;
    r.at = Start.addSecs(seconds);
    r.downSnrDb = db;
    return r;
}

// One reading may yield several notices, so titles and bodies are gathered flat in the order told,
// with matching indexes when bodies is given.
QStringList feed(Notifier &notifier, const QList<Reading> &readings, QStringList *bodies = nullptr) {
    QStringList titles;
    for (const Reading &reading : readings) {
        for (const Notify::Notice &notice : notifier.take(reading)) {
            titles << notice.title;
            if (bodies)
                *bodies << notice.body;
        }
    }
    return titles;
}

} // namespace

class TestNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sequences_data();
    void sequences();
    void durations_data();
    void durations();
    void switchedOffKindsStayQuietButKeepWatching();
    void quotaMarksSurviveARestartAndANewPeriodRearmsThem();
    void badSettingsKeepTheDefaults();
    void routes_data();
    void routes();
    void decibels_data();
    void decibels();
};

void TestNotifier::sequences_data() {
    QTest::addColumn<QList<Reading>>("readings");
    QTest::addColumn<int>("debounce");
    QTest::addColumn<QStringList>("titles");
    // Leave this empty in rows that expect no titles, because the check reads the last body in the
    // list.
    QTest::addColumn<QString>("lastBody"); // text the last notice's body holds

    QTest::newRow("one down reading gives nothing")
        << QList<Reading>{ppp(0, true), ppp(15, false), ppp(30, true)} << 2 << QStringList{} << QString();
    // The second down reading confirms the drop and the third adds nothing. The first came at 15
    // seconds, which is still 10:00 in the text.
    QTest::newRow("two down readings give one notice")
        << QList<Reading>{ppp(0, true), ppp(15, false), ppp(30, false), ppp(45, false)} << 2
        << QStringList{QStringLiteral("Connection dropped")} << QStringLiteral("went down at 10:00.");
    // Only the first down reading carries the cause, so it must be remembered until the second one
    // confirms the drop.
    QTest::newRow("the kind of drop is told when known")
        << QList<Reading>{ppp(15, false, QStringLiteral("idle timeout")), ppp(30, false)} << 2
        << QStringList{QStringLiteral("Connection dropped")} << QStringLiteral("Cause: idle timeout.");
    // The history starts with the link down, so no earlier up reading is needed for a drop to be
    // told.
    QTest::newRow("back after 3 minutes")
        << QList<Reading>{ppp(0, false), ppp(15, false), ppp(180, true), ppp(195, true)} << 2
        << QStringList{QStringLiteral("Connection dropped"), QStringLiteral("Connection restored")}
        << QStringLiteral("after 3 minutes down.");
    // 3900 seconds are 65 minutes, hence 1 hour 5 minutes.
    QTest::newRow("back after 1 hour 5 minutes")
        << QList<Reading>{ppp(0, false), ppp(15, false), ppp(3900, true), ppp(3915, true)} << 2
        << QStringList{QStringLiteral("Connection dropped"), QStringLiteral("Connection restored")}
        << QStringLiteral("after 1 hour 5 minutes down.");
    // Quota and margin readings neither count towards the two down readings nor break their run.
    QTest::newRow("readings of other figures between two down readings")
        << QList<Reading>{ppp(0, false), quota(5, 10), snr(10, 9), ppp(15, false)} << 2
        << QStringList{QStringLiteral("Connection dropped")} << QStringLiteral("went down at 10:00.");
    QTest::newRow("debounce 3: two down readings are not enough")
        << QList<Reading>{ppp(0, false), ppp(15, false), ppp(30, true)} << 3 << QStringList{} << QString();
    QTest::newRow("no answer says nothing about the link")
        << QList<Reading>{ppp(0, false), silent(15), ppp(30, true)} << 2 << QStringList{} << QString();
    // The silence is measured from the first silent reading to the first answer, 0 to 120 seconds,
    // which gives 2 minutes. Measuring to the confirming answer at 180 would give 3.
    QTest::newRow("router silent, then answering")
        << QList<Reading>{silent(0), silent(60), ppp(120, true), ppp(180, true)} << 2
        << QStringList{QStringLiteral("Router not answering"), QStringLiteral("Router answering again")}
        << QStringLiteral("after 2 minutes without an answer.");
    // With a debounce of 1 the first 81 is told at once. Falling back to 79 does not re-arm the
    // mark, so the second 81 stays quiet.
    QTest::newRow("quota 79 81 79 81: one notice")
        << QList<Reading>{quota(0, 79), quota(60, 81), quota(120, 79), quota(180, 81)} << 1
        << QStringList{QStringLiteral("Quota 80 % used")}
        << QStringLiteral("80 % of this period's data quota");
    QTest::newRow("quota 79 81 81 79 81 81, debounced: one notice")
        << QList<Reading>{quota(0, 79),   quota(60, 81),  quota(120, 81),
                          quota(180, 79), quota(240, 81), quota(300, 81)}
        << 2 << QStringList{QStringLiteral("Quota 80 % used")} << QStringLiteral("(81 % now)");
    QTest::newRow("one high quota reading gives nothing")
        << QList<Reading>{quota(0, 50), quota(60, 95), quota(120, 50)} << 2 << QStringList{} << QString();
    // 92 and 93 are past both 80 and 90, and only 90 is told, with the figure of the confirming
    // reading. The later 85 must not bring up the skipped 80.
    QTest::newRow("a jump past two marks: only the higher one")
        << QList<Reading>{quota(0, 70), quota(60, 92), quota(120, 93), quota(180, 85)} << 2
        << QStringList{QStringLiteral("Quota 90 % used")} << QStringLiteral("(93 % now)");
    QTest::newRow("80, 90, 100 in turn")
        << QList<Reading>{quota(0, 81),   quota(60, 82),   quota(120, 91),
                          quota(180, 91), quota(240, 100), quota(300, 104)}
        << 2
        << QStringList{QStringLiteral("Quota 80 % used"), QStringLiteral("Quota 90 % used"),
                       QStringLiteral("Quota used up")}
        << QStringLiteral("(104 %)");
    // The reading of 10 % opens the new period; 85 and 86 then confirm the 80 mark a second time.
    // The empty last column skips the body check.
    QTest::newRow("a new period re-arms the marks")
        << QList<Reading>{quota(0, 85), quota(60, 85), quota(120, 10, QStringLiteral("2027-04-01")),
                          quota(180, 85, QStringLiteral("2027-04-01")),
                          quota(240, 86, QStringLiteral("2027-04-01"))}
        << 2 << QStringList{QStringLiteral("Quota 80 % used"), QStringLiteral("Quota 80 % used")}
        << QString();
    QTest::newRow("one low margin reading gives nothing")
        << QList<Reading>{snr(0, 9), snr(60, 4), snr(120, 9)} << 2 << QStringList{} << QString();
    // 5.8 and 5.9 confirm the weak line, and the body quotes the first of them, at 60 seconds.
    // Later 6.9 and 6.1 are two readings in a row above 6.0 dB, yet no recovery is told, because
    // the margin has to clear the threshold by the hysteresis too.
    QTest::newRow("margin hovering around the threshold: one notice")
        << QList<Reading>{snr(0, 6.2),   snr(60, 5.8),  snr(120, 5.9), snr(180, 6.5), snr(240, 5.9),
                          snr(300, 6.8), snr(360, 5.7), snr(420, 6.9), snr(480, 6.1), snr(540, 5.5)}
        << 2 << QStringList{QStringLiteral("Weak line")}
        << QStringLiteral("fell to 5.8 dB at 10:01, below 6.0 dB.");
    // The recovery body quotes the confirming reading, 7.4, whereas the weak line notice quotes
    // the first low one.
    QTest::newRow("margin recovers past the hysteresis")
        << QList<Reading>{snr(0, 5), snr(60, 5), snr(120, 7.2), snr(180, 7.4)} << 2
        << QStringList{QStringLiteral("Weak line"), QStringLiteral("Line margin recovered")}
        << QStringLiteral("back at 7.4 dB");
}

void TestNotifier::sequences() {
    QFETCH(QList<Reading>, readings);
    QFETCH(int, debounce);
    QFETCH(QStringList, titles);
    QFETCH(QString, lastBody);

    Settings::Notifications settings;
    // Only the debounce varies by row; the rows about the margin rely on the default threshold of
    // 6.0 dB.
    settings.debounceReadings = debounce;
    Notifier notifier(settings);
    QStringList bodies;
    // A mismatch ends the test here, so the last body below is read only when the expected notices
    // did arrive.
    QCOMPARE(feed(notifier, readings, &bodies), titles);
    if (!lastBody.isEmpty())
        QVERIFY2(bodies.constLast().contains(lastBody), qPrintable(bodies.constLast()));
}

void TestNotifier::durations_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("seconds") << qint64(45) << QStringLiteral("45 seconds");
    QTest::newRow("one second") << qint64(1) << QStringLiteral("1 second");
    QTest::newRow("one minute") << qint64(60) << QStringLiteral("1 minute");
    // 200 seconds are 3 minutes and 20 seconds; from one minute on, the seconds are dropped.
    QTest::newRow("three minutes, seconds dropped") << qint64(3 * 60 + 20) << QStringLiteral("3 minutes");
    QTest::newRow("an hour") << qint64(3600) << QStringLiteral("1 hour");
    QTest::newRow("hour and minutes") << qint64(3900) << QStringLiteral("1 hour 5 minutes");
    // At most two units are shown: of 2 days, 3 hours and 59 seconds the last part is left out.
    QTest::newRow("days and hours") << qint64(2 * 86400 + 3 * 3600 + 59) << QStringLiteral("2 days 3 hours");
}

void TestNotifier::durations() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(Notify::DurationText(seconds), text);
}

void TestNotifier::switchedOffKindsStayQuietButKeepWatching() {
    Settings::Notifications settings;
    settings.linkDrops = false;
    Notifier notifier(settings);
    QCOMPARE(feed(notifier, {ppp(0, false), ppp(15, false)}), QStringList{});
    // Switched on while the link is down: its return is told, its drop is not told late.
    settings.linkDrops = true;
    notifier.setOptions(settings);
    // Only one down reading follows the switch, too few to confirm a drop at the default debounce
    // of 2. The restored notice therefore proves that the drop was recorded while its kind was
    // switched off.
    QCOMPARE(feed(notifier, {ppp(60, false), ppp(75, true), ppp(90, true)}),
             QStringList{QStringLiteral("Connection restored")});
}

void TestNotifier::quotaMarksSurviveARestartAndANewPeriodRearmsThem() {
    QTemporaryDir dir;
    const Settings::SettingsFile file(dir.filePath(QStringLiteral("velmora.ini")));
    // Holds file by reference, so file has to outlive the notifiers that use this writer; it is
    // declared before them for that reason.
    const auto writer = [&file](const Settings::Notifications &n) { QVERIFY(file.writeNotifications(n).ok); };
    {
        // This notifier ends with the block, as if the program had closed, so only the settings
        // file carries the marks on to the next one.
        Notifier first(file.load().values.notifications);
        first.setMarksWriter(writer);
        QCOMPARE(feed(first, {quota(0, 91), quota(60, 91)}), QStringList{QStringLiteral("Quota 90 % used")});
    }
    const auto stored = file.load().values.notifications;
    QCOMPARE(stored.quotaPeriod, QStringLiteral("2027-03-01"));
    // The mark reached is stored, 90, not the reading of 91.
    QCOMPARE(stored.quotaAnnounced, 90);

    // The program starts again in the same period: nothing is told twice, the next mark still is.
    Notifier second(stored);
    second.setMarksWriter(writer);
    QCOMPARE(feed(second, {quota(600, 92), quota(660, 92)}), QStringList{});
    QCOMPARE(feed(second, {quota(720, 100), quota(780, 100)}), QStringList{QStringLiteral("Quota used up")});

    // The next period begins: the marks are armed again, and that too is stored.
    const QString april = QStringLiteral("2027-04-01");
    // One reading is enough to start a new period; unlike the marks, the change of period is not
    // debounced.
    QCOMPARE(feed(second, {quota(900, 0, april)}), QStringList{});
    // 0 means that no mark has been told in this period.
    QCOMPARE(file.load().values.notifications.quotaAnnounced, 0);
    QCOMPARE(file.load().values.notifications.quotaPeriod, april);
    QCOMPARE(feed(second, {quota(960, 81, april), quota(1020, 81, april)}),
             QStringList{QStringLiteral("Quota 80 % used")});
}

void TestNotifier::badSettingsKeepTheDefaults() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.ini"));
    QFile ini(path);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // "many" and "6,5x" do not parse as numbers and must fall back to 2 and 6.0, while the valid
    // keys around them still take effect.
    ini.write("[Notifications]\nLink drops=0\nDebounce readings=many\nSNR threshold=6,5x\n"
              "SNR hysteresis=0.5\nQuota announced=90\nQuota period=2027-03-01\n");
    // Closing flushes the text to disk before the file is loaded by its path.
    ini.close();
    const auto loaded = Settings::SettingsFile(path).load().values.notifications;
    QCOMPARE(loaded.linkDrops, false);
    QCOMPARE(loaded.debounceReadings, 2);
    QCOMPARE(loaded.snrThresholdDb, 6.0);
    QCOMPARE(loaded.snrHysteresisDb, 0.5);
    QCOMPARE(loaded.quotaAnnounced, 90);
    QCOMPARE(loaded.quotaPeriod, QStringLiteral("2027-03-01"));
    // A whole save keeps the section as loaded, and the file's order.
    Settings::Values values;
    values.notifications = loaded;
    QVERIFY(Settings::SettingsFile(path).save(values, QStringLiteral("1.0")).ok);
    // A new SettingsFile reads from disk, so these checks cover what was written and not what is
    // still held in memory.
    const auto again = Settings::SettingsFile(path).load().values.notifications;
    QCOMPARE(again.snrHysteresisDb, 0.5);
    QCOMPARE(again.linkDrops, false);
    QCOMPARE(again.quotaAnnounced, 90);
}

void TestNotifier::routes_data() {
    QTest::addColumn<bool>("service");
    QTest::addColumn<bool>("trayIcon");
    // The route travels as an int, so the enum needs no registration with Qt's test data.
    QTest::addColumn<int>("route");
    QTest::newRow("service") << true << true << int(Notify::Route::Desktop);
    QTest::newRow("service, no tray") << true << false << int(Notify::Route::Desktop);
    // The tray icon matters only when no service answers; the rows above give the desktop route
    // with and without it.
    QTest::newRow("no service: the balloon") << false << true << int(Notify::Route::Balloon);
    QTest::newRow("neither") << false << false << int(Notify::Route::None);
}

void TestNotifier::routes() {
    QFETCH(bool, service);
    QFETCH(bool, trayIcon);
    QFETCH(int, route);
    QCOMPARE(int(Notify::ChooseRoute(service, trayIcon)), route);
}

void TestNotifier::decibels_data() {
    QTest::addColumn<QString>("text");
    // -1 stands for an empty result, so no row can use it as a real margin.
    QTest::addColumn<double>("db"); // -1: none
    QTest::newRow("a field with its unit") << QStringLiteral("12.5 dB") << 12.5;
    QTest::newRow("whole number") << QStringLiteral("7 dB") << 7.0;
    QTest::newRow("unread") << QStringLiteral("------") << -1.0;
    QTest::newRow("empty") << QString() << -1.0;
    QTest::newRow("not a number") << QStringLiteral("dB") << -1.0;
}

void TestNotifier::decibels() {
    QFETCH(QString, text);
    QFETCH(double, db);
    const auto parsed = Notify::DecibelsFromText(text);
    // Turns a missing value into the table's -1, so that one comparison serves both parsed and
    // rejected texts.
    QCOMPARE(parsed.value_or(-1.0), db);
}

// This macro defines main(), so each test file has to be built as a program of its own.
QTEST_GUILESS_MAIN(TestNotifier)
#include "tst_notifier.moc"
