/*
 * Exercises the settings file through its public interface: a test puts bytes on disk or saves a
 * set of values, then checks what a load returns, what a save reports, or what the file holds to
 * the byte. The usual path goes through Fixture, which owns a temporary directory and a
 * SettingsFile inside it and passes fixed dates, version and locale, so results don't depend on
 * the machine or the day. Whole models are compared by turning them into maps of text, and whole
 * files after the parts that vary between saves are masked. The later tests put hostile or damaged
 * objects in place of the settings and key files and check that the originals survive. The tests
 * share no files, but those that change process limits or the environment must restore them before
 * their first check, since a failed check returns at once.
 */
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/dates.h"
#include "settings/protectedtext.h"
#include "settings/settingsfile.h"

using namespace Settings;

namespace {

// Both dates and decimal numbers in the file follow a locale, so the tests name one instead of
// taking the system's.
const QLocale us(QLocale::English, QLocale::UnitedStates);
// Single-digit month and day show that the short US form pads nothing: 3/5/24. With the afternoon
// hour below, the time reads 2:07:09.
const QDate today(2024, 3, 5);
const QDateTime now(today, QTime(14, 7, 9));
const QString version = QStringLiteral("1.2.0.3");

// Decodes as UTF-8, which the accented letter in everythingChanged needs; a Latin-1 conversion
// would turn it into two characters.
QString s(const char *text) {
    return QString::fromUtf8(text);
}

// A file that can't be opened and an empty file both give an empty array, so tests that care about
// the difference ask QFileInfo as well.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content but creates no directory; the parent must exist. The file closes when
// the function returns, which flushes the bytes before a test loads them.
bool writeAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Keeps the permission bits and drops the file type. A failed stat gives 0xFFFF, which lies above
// 07777 and so can't equal an expected mode. It follows links.
unsigned modeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0xFFFF;
}

// These two words are also what the rows of oddValues_data expect for boolean fields.
QString yesNo(bool b) {
    return b ? s("true") : s("false");
}

// Every setting as a name and a text, so that whole models compare at once and failures say which.
QMap<QString, QString> fields(const Values &v) {
    // Seventeen significant digits identify a double uniquely, and whole numbers still print
    // plainly: 1073741824 stays "1073741824" and 1000000.5 stays "1000000.5".
    const auto n = [](auto x) { return QString::number(x, 'g', 17); };
    const auto &o = v.options;
    const auto &q = v.quota;
    const auto &l = v.ledger;
    const auto &a = v.advanced;
    // The keys are the names that oddValues_data puts in its "field" column, so renaming one means
    // changing its rows too. The history values and the two ports are not in the map;
    // historySection and telnetPort check them directly. A new setting is compared by the
    // whole-model tests only once it has an entry here.
    return {
        {s("ip"), v.systemInfo.ip},
        {s("community"), v.systemInfo.community},
        {s("snmpV2c"), yesNo(v.systemInfo.snmpV2c)},
        {s("monitorConnection"), yesNo(o.monitorConnection)},
        {s("linkCheckSeconds"), n(o.linkCheckSeconds)},
        {s("autoReconnect"), yesNo(o.autoReconnect)},
        {s("eventLogAutoTransfer"), yesNo(o.eventLogAutoTransfer)},
        {s("transferIntervalHours"), n(o.transferIntervalHours)},
        {s("showPassword"), yesNo(o.showPassword)},
        {s("uptimeRealTime"), yesNo(o.uptimeRealTime)},
        {s("uptimeUpdateSeconds"), n(o.uptimeUpdateSeconds)},
        {s("quotaRealTime"), yesNo(o.quotaRealTime)},
        {s("quotaUpdateMinutes"), n(o.quotaUpdateMinutes)},
        {s("interfacesRealTime"), yesNo(o.interfacesRealTime)},
        {s("interfacesUpdateSeconds"), n(o.interfacesUpdateSeconds)},
        {s("hideInTaskBar"), yesNo(o.hideInTaskBar)},
        {s("minimiseOnStartup"), yesNo(o.minimiseOnStartup)},
        {s("telnetOnStartup"), yesNo(o.telnetOnStartup)},
        {s("directory"), v.eventLog.directory},
        {s("data"), q.data == QuotaData::DownloadOnly ? s("DownloadOnly") : s("DownloadUpload")},
        {s("gbytesText"), q.gbytesText},
        {s("mbytesText"), q.mbytesText},
        {s("BytesPerGigabyte"), n(q.units.BytesPerGigabyte)},
        {s("BytesPerMegabyte"), n(q.units.BytesPerMegabyte)},
        {s("gbQuota"), q.gbQuota},
        {s("resetDay"), n(q.resetDay)},
        {s("mbUsed"), q.mbUsed},
        {s("lastResetDate"), q.lastResetDate},
        {s("readingSeconds"), QString::number(l.readingSeconds)},
        {s("saveSeconds"), QString::number(l.saveSeconds)},
        {s("usedBytes"), l.usedBytes},
        {s("router"), l.router},
        {s("inOctets"), l.inOctets},
        {s("outOctets"), l.outOctets},
        {s("uptime"), l.uptime},
        {s("readingTime"), l.readingTime},
        {s("lastCheck"), l.lastCheck},
        {s("UpdateHost"), a.UpdateHost},
        {s("ProbeHost"), a.ProbeHost},
        {s("WebSiteAddress"), a.WebSiteAddress},
        {s("ContactMailAddress"), a.ContactMailAddress},
        {s("RouterMakerSiteAddress"), a.RouterMakerSiteAddress},
        {s("DefaultRouterAddress"), a.DefaultRouterAddress},
        {s("DefaultCommunity"), a.DefaultCommunity},
        {s("RouterProfile"), a.RouterProfile},
    };
}

// Stops at the first field that differs and names it. QVERIFY2 returns from this function only:
// the test is marked as failed, but its remaining lines still run.
void compareFields(const Values &actual, const Values &expected) {
    const auto a = fields(actual);
    const auto e = fields(expected);
    for (auto it = e.begin(); it != e.end(); ++it)
        QVERIFY2(a.value(it.key()) == it.value(),
                 qPrintable(it.key() + s(": ") + a.value(it.key()) + s(" instead of ") + it.value()));
}

// The two lines that change from save to save, replaced by markers.
QByteArray stable(QByteArray text) {
    QString t = QString::fromUtf8(text);
    // Needs the marker and at least one base64 character up to the end of the line. A community in
    // clear or a marker with nothing behind it is not replaced, so the comparison that follows
    // fails on it.
    t.replace(QRegularExpression(s("(?m)^Community=\\{secretbox\\}[A-Za-z0-9+/]+={0,2}$")),
              s("Community=<protected>"));
    t.replace(QRegularExpression(s("(?m)^Last used=.*$")), s("Last used=<time>"));
    return t.toUtf8();
}

// What a save of default values writes, after stable() has masked it. The order of sections and
// keys is part of the expectation. The last reset date, the ledger's counters and the history
// database are absent, while "Directory" and "Quota period" are written with empty values.
const QByteArray freshFile = "[Program]\n"
                             "Name=Marlo's D-Link Velmora Utility\n"
                             "Copyright=Copyright (C) the Velmora Utility developers\n"
                             "Version=1.2.0.3\n"
                             "Last used=<time>\n"
                             "[System Info Settings]\n"
                             "IP=192.168.0.1\n"
                             "Community=<protected>\n"
                             "SnmpVersion=1\n"
                             "[Options]\n"
                             "Link logging=0\n"
                             "Link check=15\n"
                             "Autoreconnect=No\n"
                             "Eventlog auto-transfer=0\n"
                             "Transfer interval=24\n"
                             "Password=0\n"
                             "Router uptime=0\n"
                             "Uptime update=1\n"
                             "Quota monitor=0\n"
                             "Quota update=15\n"
                             "Interfaces autoupdate=0\n"
                             "Interfaces update=15\n"
                             "Hide in task bar=No\n"
                             "Minimise on startup=Disabled\n"
                             "Telnet on startup=Enabled\n"
                             "[EventLog]\n"
                             "Directory=\n"
                             "[Quota]\n"
                             "Data=DownloadOnly\n"
                             "ISP bytes in Gigabyte=1073741824\n"
                             "ISP bytes in Megabyte=1048576\n"
                             "GBQuota=0\n"
                             "Reset day=0\n"
                             "MBUsed=0\n"
                             "[Quota ledger]\n"
                             "Reading interval=60\n"
                             "Save interval=300\n"
                             "[History]\n"
                             "Sample interval=60\n"
                             "Retention days=400\n"
                             "[Notifications]\n"
                             "Link drops=1\n"
                             "Router silence=1\n"
                             "Quota marks=1\n"
                             "Weak line=1\n"
                             "Debounce readings=2\n"
                             "SNR threshold=6\n"
                             "SNR hysteresis=1\n"
                             "Quota period=\n"
                             "Quota announced=0\n";

// A model far from the defaults, used wherever a test must tell loaded values from default ones.
// Its numbers have to be ones that a load accepts, or the round trip would bring back a default or
// a clamped value instead.
Values everythingChanged() {
    Values v;
    v.systemInfo.ip = s("10.1.2.3");
    // Blanks and a non-ASCII letter check that encryption and decoding keep the text whole.
    v.systemInfo.community = s("S3cret community \u00e9");
    auto &o = v.options;
    // Must be true for autoReconnect below to survive a load, which drops it while monitoring is
    // off.
    o.monitorConnection = true;
    o.linkCheckSeconds = 3;
    o.autoReconnect = true;
    o.eventLogAutoTransfer = true;
    o.transferIntervalHours = 6;
    o.showPassword = true;
    o.uptimeRealTime = true;
    o.uptimeUpdateSeconds = 30;
    o.quotaRealTime = true;
    o.quotaUpdateMinutes = 5;
    o.interfacesRealTime = true;
    o.interfacesUpdateSeconds = 60;
    o.hideInTaskBar = true;
    o.minimiseOnStartup = true;
    o.telnetOnStartup = false;
    v.eventLog.directory = s("/home/user/event logs");
    auto &q = v.quota;
    q.data = QuotaData::DownloadUpload;
    // The number and the text of each unit have to agree, because a save writes the number and a
    // load fills both from that one line.
    q.units.BytesPerGigabyte = 1000000000;
    q.units.BytesPerMegabyte = 1000000;
    q.gbytesText = s("1000000000");
    q.mbytesText = s("1000000");
    q.gbQuota = s("12.5");
    q.resetDay = 17;
    q.mbUsed = s("1234.5678");
    auto &l = v.ledger;
    l.readingSeconds = 30;
    l.saveSeconds = 120;
    l.usedBytes = s("1294536704");
    l.router = s("10.1.2.3 4");
    // Above 2147483647, so a reader that went through a signed 32-bit integer would damage it.
    l.inOctets = s("4000000000");
    l.outOctets = s("12");
    l.uptime = s("8640000");
    // The two times use different zone forms, "Z" and "+01:00"; both must come back as the same
    // text, not converted.
    l.readingTime = s("2024-03-05T14:07:09.000Z");
    l.lastCheck = s("2024-03-05T14:07:10.000+01:00");
    return v;
}

// What a row puts where a settings or key file belongs; none of them may be read.
bool makeUnreadable(const QString &path, const QString &kind) {
    const QByteArray name = QFile::encodeName(path);
    // One byte over the limit of 1048576, the smallest size that must be refused.
    if (kind == s("larger than 1 MiB"))
        return writeAll(path, QByteArray(1024 * 1024 + 1, '\n'));
    if (kind == s("FIFO"))
        return ::mkfifo(name.constData(), 0600) == 0;
    // Reading this to its end would never finish, so the refusal has to come from the kind of file
    // and not from its content.
    if (kind == s("link to /dev/zero"))
        return ::symlink("/dev/zero", name.constData()) == 0;
    // A kind that is misspelled in a row ends here, and the caller's QVERIFY reports it.
    return false;
}

// Tells whether the object made by makeUnreadable is still the same kind of thing. It uses lstat
// because stat would follow the link and describe /dev/zero instead. For the large file the exact
// size also shows that nothing was written into it.
bool stillThere(const QString &path, const QString &kind) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    if (kind == s("FIFO"))
        return S_ISFIFO(info.st_mode);
    if (kind == s("link to /dev/zero"))
        return S_ISLNK(info.st_mode) && QFile::symLinkTarget(path) == s("/dev/zero");
    return S_ISREG(info.st_mode) && info.st_size == 1024 * 1024 + 1;
}

// A reader that blocks opening a FIFO with no writer would hang the test: after a while this
// opens the writing end once, so that such a reader returns and the test fails instead.
class FifoRescue {
public:
    // Starts the watch at once, so the object must exist before the call that might block and
    // should go out of scope right after it.
    explicit FifoRescue(const QString &path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] {
            std::unique_lock lock(m_mutex);
            // True means the destructor ran within ten seconds and nothing is to be rescued. The
            // predicate handles wake-ups without cause and a flag that was set before the wait
            // began.
            if (m_done.wait_for(lock, std::chrono::seconds(10), [this] { return m_finished; }))
                return;
            // With a reader waiting, this open succeeds and lets the reader's open return; the
            // close then gives it end of file. With no reader, O_NONBLOCK makes the open fail at
            // once instead of blocking this thread too. Without O_CREAT and O_TRUNC it neither
            // makes a missing file nor empties an existing one.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }) {}
    // The inner block releases the mutex before the join. Were it still held, the thread could not
    // leave its wait, and the join would never return.
    ~FifoRescue() {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    // The thread holds a pointer to this object, so the object has to stay at its address.
    Q_DISABLE_COPY_MOVE(FifoRescue)

private:
    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_done;
    // Read and written only with m_mutex held, so the thread can't miss the change between testing
    // the flag and going to sleep.
    bool m_finished = false;
    // Declared last because members are initialised in this order: the thread starts in the
    // initialiser list and uses the path, mutex, condition and flag above it.
    std::thread m_thread;
};

// Rows for both the settings file and the key file tests. The first column selects the object in
// makeUnreadable; the second is the literal reason in the message, so 1048576 must match the limit
// that the reader applies. The link gets the same reason as the FIFO, because what counts is the
// device it leads to.
void unreadableKinds() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("larger than 1 MiB") << s("larger than 1 MiB") << s("it is larger than 1048576 bytes");
    QTest::newRow("FIFO") << s("FIFO") << s("it is not a regular file");
    QTest::newRow("link to /dev/zero") << s("link to /dev/zero") << s("it is not a regular file");
}

// One temporary directory with a settings file path in it. The "config" directory is not there at
// first, so a save has to create it, and a load of an untouched fixture meets a missing file.
class Fixture {
public:
    Fixture()
        : file(dir.filePath(s("config/velmora.ini"))) {}
    // Stays above the SettingsFile, whose path the constructor builds from it. The directory and
    // its content are deleted with the fixture.
    QTemporaryDir dir;
    SettingsFile file;
    // Reads the disk anew on each call, so a test that wants the state before a save must keep a
    // copy.
    QByteArray text() const { return readAll(file.path()); }
    // Creates the directory first, since writeAll doesn't. Tests with a handwritten file start
    // here instead of with a save.
    bool setText(const QByteArray &bytes) const {
        return QDir().mkpath(QFileInfo(file.path()).path()) && writeAll(file.path(), bytes);
    }
    LoadResult load(const QLocale &locale = us) const { return file.load(today, locale); }
    SaveResult save(const Values &v, const QLocale &locale = us) const {
        return file.save(v, version, now, locale);
    }
};

} // namespace

// Qt Test runs the private slots in the order declared here and calls a slot with the suffix
// "_data" first to fill the table for its partner. A test declared here without a definition won't
// link.
class TestSettingsFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstStartGivesDefaults();
    void freshFileInWriteOrder();
    void roundTripKeepsEveryKey();
    void lastUsedIsTheLocalesDateAndTime();
    void oddValues_data();
    void oddValues();
    void autoreconnectWithoutMonitoringSavesNo();
    void savedUnitIsTheNumberNotTheBox();
    void unitsFollowTheLocale();
    void lastResetDate();
    void ledgerSavedAlone();
    void communityNeverInClear();
    void plainCommunityIsReadAndProtectedAtNextSave();
    void undecryptableCommunity_data();
    void undecryptableCommunity();
    void communityKeptUntilRetyped();
    void damagedKeyFileIsNeverReplaced();
    void keyFilePermissionsNarrowed();
    void keepsCommentsUnknownKeysAndOrder();
    void valueWithLineBreakIsRefused();
    void historySection();
    void unwritableFileGivesClearError();
    void failedWriteLeavesFileIntact();
    void readOnlyDirectoryLeavesFileIntact();
    void truncatedFileLoads();
    void garbageLoadsWithoutCrash();
    void advancedSettingsOverrideBuiltIns();
    void telnetPort_data();
    void telnetPort();
    void paths();
    void unreadableSettingsFileIsMovedAside_data();
    void unreadableSettingsFileIsMovedAside();
    void unreadableKeyFileIsLeftAlone_data();
    void unreadableKeyFileIsLeftAlone();
    void readOnlyFileIsLeftAlone();
    void leftoverTemporariesAreRemoved();
};

void TestSettingsFile::firstStartGivesDefaults() {
    Fixture f;
    const auto loaded = f.load();
    // A missing file is an ordinary first start: it is reported by this flag alone, not by a
    // notice to the user.
    QVERIFY(!loaded.fileFound);
    QVERIFY(loaded.notices.isEmpty());
    QVERIFY(!loaded.QuotaResetDone);
    const auto &v = loaded.values;
    QCOMPARE(v.systemInfo.ip, s("192.168.0.1"));
    QCOMPARE(v.systemInfo.community, s("qorvent"));
    QVERIFY(!v.options.monitorConnection && !v.options.autoReconnect && !v.options.eventLogAutoTransfer);
    QVERIFY(!v.options.uptimeRealTime && !v.options.quotaRealTime && !v.options.interfacesRealTime);
    QCOMPARE(v.options.linkCheckSeconds, 15);
    QCOMPARE(v.options.quotaUpdateMinutes, 15);
    QCOMPARE(v.options.transferIntervalHours, 24);
    QCOMPARE(v.options.interfacesUpdateSeconds, 15);
    QCOMPARE(v.options.uptimeUpdateSeconds, 1);
    QVERIFY(v.options.telnetOnStartup);
    QVERIFY(!v.options.showPassword);
    QVERIFY(!v.options.minimiseOnStartup);
    QVERIFY(!v.options.hideInTaskBar);
    QCOMPARE(v.quota.data, QuotaData::DownloadOnly);
    QCOMPARE(v.quota.gbytesText, s("1073741824"));
    QCOMPARE(v.quota.mbytesText, s("1048576"));
    QCOMPARE(v.quota.units.BytesPerGigabyte, 1073741824.0);
    QCOMPARE(v.quota.units.BytesPerMegabyte, 1048576.0);
    QCOMPARE(v.quota.gbQuota, s("0"));
    QCOMPARE(v.quota.mbUsed, s("0"));
    QCOMPARE(v.quota.resetDay, 0);
    // Six dashes mean that the key is missing. A key with nothing after it gives an empty text
    // instead, as a row of oddValues_data shows.
    QCOMPARE(v.quota.lastResetDate, s("------"));
    QCOMPARE(v.eventLog.directory, QString());
    // The literals above pin the defaults themselves; this checks that a load without a file and a
    // default-constructed model agree in the remaining mapped fields as well.
    compareFields(v, Values{});
    // A load writes nothing.
    QVERIFY(!QFileInfo::exists(QFileInfo(f.file.path()).path()));
}

void TestSettingsFile::freshFileInWriteOrder() {
    Fixture f;
    const auto saved = f.save(Values{});
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QCOMPARE(stable(f.text()), freshFile);
    // The default community is sealed like one the user chose, although its text is built in.
    QVERIFY(!f.text().contains("qorvent"));
}

void TestSettingsFile::roundTripKeepsEveryKey() {
    Fixture f;
    const Values changed = everythingChanged();
    QVERIFY(f.save(changed).ok);
    // Loading with the same locale matters, because the units were written with its decimal sign.
    auto loaded = f.load();
    QVERIFY(loaded.fileFound);
    QVERIFY2(loaded.notices.isEmpty(), qPrintable(loaded.notices.join(QLatin1Char('\n'))));
    compareFields(loaded.values, changed);

    const QByteArray text = f.text();
    // The round trip alone would also pass if save and load shared a wrong spelling. These lines
    // pin what is on disk, including three different ways to write a boolean: 1, Yes and Enabled.
    for (const char *line :
         {"Link logging=1\n", "Link check=3\n", "Autoreconnect=Yes\n", "Transfer interval=6\n",
          "Hide in task bar=Yes\n", "Minimise on startup=Enabled\n", "Telnet on startup=Disabled\n",
          "Directory=/home/user/event logs\n", "Data=DownloadUpload\n", "ISP bytes in Gigabyte=1000000000\n",
          "ISP bytes in Megabyte=1000000\n", "GBQuota=12.5\n", "Reset day=17\n", "MBUsed=1234.5678\n"})
        QVERIFY2(text.contains(line), line);

    // A second save of what was loaded changes nothing but the time.
    const QByteArray before = stable(text);
    QVERIFY(f.save(loaded.values).ok);
    QCOMPARE(stable(f.text()), before);
    // The second save started from loaded values instead of the original ones, so a loss that
    // shows up only after two passes is caught here.
    compareFields(f.load().values, changed);
}

void TestSettingsFile::lastUsedIsTheLocalesDateAndTime() {
    Fixture f;
    QVERIFY(f.save(Values{}).ok);
    // Short date, one blank, then the time in the locale's long format.
    const QString expected = s("Last used=") + us.toString(today, QLocale::ShortFormat) + QLatin1Char(' ') +
                             us.toString(now.time(), us.timeFormat(QLocale::LongFormat));
    QVERIFY2(f.text().contains(expected.toUtf8() + '\n'), f.text().constData());
    // Pins the start to literal text, since the expectation above is built by the same Qt
    // functions and would change along with them. It stops at the seconds and leaves the rest to
    // the locale data.
    QVERIFY(expected.startsWith(s("Last used=3/5/24 2:07:09")));
}

// Each row is a whole settings file, the name of one entry of fields(), and the text expected
// there. The rows fix the rules for bad input, which differ by kind: values from a fixed choice
// fall back to the default, the reset day is clamped, and free text is kept.
void TestSettingsFile::oddValues_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    const auto options = [](const char *lines) { return QByteArray("[Options]\n") + lines; };
    const auto quota = [](const char *lines) { return QByteArray("[Quota]\n") + lines; };
    // Reconnecting needs monitoring, so the stored Yes counts only together with "Link logging"
    // set.
    QTest::newRow("Autoreconnect Yes while Link logging 0")
        << options("Link logging=0\nAutoreconnect=Yes\n") << "autoReconnect"
        << "false";
    QTest::newRow("Autoreconnect Yes with Link logging 1")
        << options("Link logging=1\nAutoreconnect=Yes\n") << "autoReconnect"
        << "true";
    // The dependency is settled after both keys are known; deciding line by line would give false
    // here.
    QTest::newRow("Autoreconnect before Link logging in the file")
        << options("Autoreconnect=Yes\nLink logging=1\n") << "autoReconnect"
        << "true";
    // Values are matched with their letter case, while the names of keys and sections are not, as
    // the "LINK LOGGING" and "[OPTIONS]" rows show.
    QTest::newRow("Autoreconnect yes in lower case")
        << options("Link logging=1\nAutoreconnect=yes\n") << "autoReconnect"
        << "false";
    QTest::newRow("Hide in task bar yes in lower case")
        << options("Hide in task bar=yes\n") << "hideInTaskBar"
        << "false";
    QTest::newRow("Hide in task bar Yes") << options("Hide in task bar=Yes\n") << "hideInTaskBar"
                                          << "true";
    // 7 is a valid number but not one of the accepted intervals. It becomes the default of 15 and
    // not the nearest accepted value.
    QTest::newRow("Link check 7") << options("Link check=7\n") << "linkCheckSeconds"
                                  << "15";
    // 15 is both the number written and the default, so this row holds whether the leading zero is
    // accepted or refused.
    QTest::newRow("Link check 015") << options("Link check=015\n") << "linkCheckSeconds"
                                    << "15";
    QTest::newRow("Link check empty") << options("Link check=\n") << "linkCheckSeconds"
                                      << "15";
    QTest::newRow("Link check 30") << options("Link check=30\n") << "linkCheckSeconds"
                                   << "30";
    // Blanks around the key and around the value are both ignored.
    QTest::newRow("Link check 1 with blanks") << options("Link check = 1 \n") << "linkCheckSeconds"
                                              << "1";
    QTest::newRow("Transfer interval 2") << options("Transfer interval=2\n") << "transferIntervalHours"
                                         << "24";
    QTest::newRow("Transfer interval 12") << options("Transfer interval=12\n") << "transferIntervalHours"
                                          << "12";
    QTest::newRow("Uptime update 10") << options("Uptime update=10\n") << "uptimeUpdateSeconds"
                                      << "10";
    QTest::newRow("Uptime update 5") << options("Uptime update=5\n") << "uptimeUpdateSeconds"
                                     << "1";
    QTest::newRow("Quota update 60") << options("Quota update=60\n") << "quotaUpdateMinutes"
                                     << "60";
    QTest::newRow("Quota update 20") << options("Quota update=20\n") << "quotaUpdateMinutes"
                                     << "15";
    QTest::newRow("Interfaces update 5") << options("Interfaces update=5\n") << "interfacesUpdateSeconds"
                                         << "5";
    QTest::newRow("Interfaces update 1") << options("Interfaces update=1\n") << "interfacesUpdateSeconds"
                                         << "15";
    // Any number other than zero counts as true, negative ones included; text that is no number
    // counts as false.
    QTest::newRow("boolean 2") << options("Link logging=2\n") << "monitorConnection"
                               << "true";
    QTest::newRow("boolean -1") << options("Router uptime=-1\n") << "uptimeRealTime"
                                << "true";
    QTest::newRow("boolean text") << options("Quota monitor=yes\n") << "quotaRealTime"
                                  << "false";
    QTest::newRow("boolean empty") << options("Interfaces autoupdate=\n") << "interfacesRealTime"
                                   << "false";
    QTest::newRow("boolean 0") << options("Eventlog auto-transfer=0\n") << "eventLogAutoTransfer"
                               << "false";
    QTest::newRow("Password 1") << options("Password=1\n") << "showPassword"
                                << "true";
    QTest::newRow("key in other letter case") << options("LINK LOGGING=1\n") << "monitorConnection"
                                              << "true";
    QTest::newRow("section in other letter case")
        << QByteArray("[OPTIONS]\nEventlog Auto-Transfer=1\n") << "eventLogAutoTransfer"
        << "true";
    // Missing and wrong differ for this key: without a line the default true applies, but a line
    // with anything except exactly "Enabled" means false, as the next row shows.
    QTest::newRow("Telnet on startup missing") << options("") << "telnetOnStartup"
                                               << "true";
    QTest::newRow("Telnet on startup enabled in lower case")
        << options("Telnet on startup=enabled\n") << "telnetOnStartup"
        << "false";
    QTest::newRow("Telnet on startup Disabled")
        << options("Telnet on startup=Disabled\n") << "telnetOnStartup"
        << "false";
    QTest::newRow("Minimise on startup Enabled")
        << options("Minimise on startup=Enabled\n") << "minimiseOnStartup"
        << "true";
    QTest::newRow("Minimise on startup ENABLED")
        << options("Minimise on startup=ENABLED\n") << "minimiseOnStartup"
        << "false";
    QTest::newRow("Data in lower case") << quota("Data=downloadupload\n") << "data"
                                        << "DownloadOnly";
    QTest::newRow("Data DownloadUpload") << quota("Data=DownloadUpload\n") << "data"
                                         << "DownloadUpload";
    QTest::newRow("Data unknown") << quota("Data=Both\n") << "data"
                                  << "DownloadOnly";
    // An empty amount becomes "0", whereas an amount with content keeps its text unchanged, even
    // ".5000" without a leading digit.
    QTest::newRow("GBQuota empty") << quota("GBQuota=\n") << "gbQuota"
                                   << "0";
    QTest::newRow("GBQuota text kept") << quota("GBQuota=12.5\n") << "gbQuota"
                                       << "12.5";
    QTest::newRow("MBUsed empty") << quota("MBUsed=\n") << "mbUsed"
                                  << "0";
    QTest::newRow("MBUsed below one") << quota("MBUsed=.5000\n") << "mbUsed"
                                      << ".5000";
    // Text that is no whole number gives 0, and 2.5 is such text: it is not cut to 2. Whole
    // numbers outside 0 to 31 go to the nearer end, so 45 gives 31 and -3 gives 0.
    QTest::newRow("Reset day not a number") << quota("Reset day=abc\n") << "resetDay"
                                            << "0";
    QTest::newRow("Reset day 15") << quota("Reset day=15\n") << "resetDay"
                                  << "15";
    QTest::newRow("Reset day above the range") << quota("Reset day=45\n") << "resetDay"
                                               << "31";
    QTest::newRow("Reset day negative") << quota("Reset day=-3\n") << "resetDay"
                                        << "0";
    QTest::newRow("Reset day fraction") << quota("Reset day=2.5\n") << "resetDay"
                                        << "0";
    // Present but empty stays empty; only a missing key gives the dashes.
    QTest::newRow("Last reset date empty") << quota("Last reset date=\n") << "lastResetDate"
                                           << "";
    QTest::newRow("unit text in the box") << quota("ISP bytes in Gigabyte=1000000000\n") << "gbytesText"
                                          << "1000000000";
    QTest::newRow("unit number") << quota("ISP bytes in Gigabyte=1000000000\n") << "BytesPerGigabyte"
                                 << "1000000000";
    QTest::newRow("unit with decimals") << quota("ISP bytes in Megabyte=1000000.5\n") << "BytesPerMegabyte"
                                        << "1000000.5";
    // The box and the number part ways here: the box shows what the file says, while the next row
    // shows that calculations use 1048576.
    QTest::newRow("unit not a number: box shows it") << quota("ISP bytes in Megabyte=lots\n") << "mbytesText"
                                                     << "lots";
    QTest::newRow("unit not a number: default used")
        << quota("ISP bytes in Megabyte=lots\n") << "BytesPerMegabyte"
        << "1048576";
    // A unit must be above zero, so a well-formed 0 is treated like text that is no number.
    QTest::newRow("unit zero: default used") << quota("ISP bytes in Gigabyte=0\n") << "BytesPerGigabyte"
                                             << "1073741824";
    // An empty address is kept as the user's choice. The default address applies only when the key
    // is missing.
    QTest::newRow("IP empty") << QByteArray("[System Info Settings]\nIP=\n") << "ip"
                              << "";
    // A file written before SnmpVersion existed speaks version 1; only "2c" exactly chooses v2c.
    QTest::newRow("SnmpVersion missing") << QByteArray("[System Info Settings]\nIP=10.0.0.1\n") << "snmpV2c"
                                         << "false";
    QTest::newRow("SnmpVersion 2c") << QByteArray("[System Info Settings]\nSnmpVersion=2c\n") << "snmpV2c"
                                    << "true";
    QTest::newRow("SnmpVersion 1") << QByteArray("[System Info Settings]\nSnmpVersion=1\n") << "snmpV2c"
                                   << "false";
    QTest::newRow("SnmpVersion 3 is version 1")
        << QByteArray("[System Info Settings]\nSnmpVersion=3\n") << "snmpV2c"
        << "false";
    // The other key is there just to give the section some content without RouterProfile.
    QTest::newRow("RouterProfile missing") << QByteArray("[Advanced]\nTftpPort=69\n") << "RouterProfile"
                                           << "auto";
    QTest::newRow("RouterProfile standard")
        << QByteArray("[Advanced]\nRouterProfile=standard\n") << "RouterProfile"
        << "standard";
    QTest::newRow("Directory with blanks")
        << QByteArray("[EventLog]\nDirectory=/tmp/my logs\n") << "directory"
        << "/tmp/my logs";
}

void TestSettingsFile::oddValues() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    Fixture f;
    QVERIFY(f.setText(ini));
    const auto loaded = f.load();
    // A misspelled field name would otherwise read as an empty string, which is what some rows
    // expect, and the row would pass without testing anything.
    QVERIFY(fields(loaded.values).contains(field));
    QCOMPARE(fields(loaded.values).value(field), expected);
    // Only a unit that is not a number is worth a word to the user.
    QCOMPARE(loaded.notices.size(), (ini.contains("lots") || ini.contains("Gigabyte=0")) ? 1 : 0);
}

void TestSettingsFile::autoreconnectWithoutMonitoringSavesNo() {
    Fixture f;
    QVERIFY(f.setText("[Options]\nLink logging=0\nAutoreconnect=Yes\n"));
    const auto loaded = f.load();
    QVERIFY(!loaded.values.options.autoReconnect);
    // Saving the corrected model writes the correction back. Turning monitoring on later therefore
    // doesn't bring the old Yes to life.
    QVERIFY(f.save(loaded.values).ok);
    QVERIFY(f.text().startsWith("[Options]\nLink logging=0\nAutoreconnect=No\n"));
}

void TestSettingsFile::savedUnitIsTheNumberNotTheBox() {
    // The user typed into Gbytes_Edit but never pressed "Redefine".
    Fixture f;
    Values v;
    v.quota.gbytesText = s("5");
    v.quota.mbytesText = s("7");
    QVERIFY(f.save(v).ok);
    // A save takes the units from their numeric fields, which still hold the defaults; neither 5
    // nor 7 reaches the file.
    QVERIFY(f.text().contains("ISP bytes in Gigabyte=1073741824\nISP bytes in Megabyte=1048576\n"));
}

void TestSettingsFile::unitsFollowTheLocale() {
    const QLocale german(QLocale::German, QLocale::Germany);
    Fixture f;
    Values v;
    v.quota.units.BytesPerMegabyte = 1000000.5;
    QVERIFY(f.save(v, german).ok);
    QVERIFY(f.text().contains("ISP bytes in Gigabyte=1073741824\nISP bytes in Megabyte=1000000,5\n"));
    const auto loaded = f.load(german);
    // If the comma were not understood, the unit would fall back to its default and leave a notice
    // here.
    QVERIFY(loaded.notices.isEmpty());
    QCOMPARE(loaded.values.quota.units.BytesPerMegabyte, 1000000.5);
    QCOMPARE(loaded.values.quota.mbytesText, s("1000000,5"));
}

void TestSettingsFile::lastResetDate() {
    Fixture f;
    // Without a file the key alone is written.
    auto written = f.file.writeLastResetDate(today, us);
    QVERIFY2(written.ok, qPrintable(written.error));
    // The call creates both the directory and the file, with one section and one key and no other
    // settings.
    QCOMPARE(f.text(), QByteArray("[Quota]\nLast reset date=3/5/24\n"));

    QVERIFY(f.save(everythingChanged()).ok);
    auto loaded = f.file.load(today, us);
    QCOMPARE(loaded.values.quota.lastResetDate, s("3/5/24"));
    // The flag is worked out at load time by comparing the stored date with the day passed in. The
    // same file loaded for the following day gives false.
    QVERIFY(loaded.QuotaResetDone);
    QVERIFY(!f.file.load(today.addDays(1), us).QuotaResetDone);
    // The close flow leaves the key as it is.
    QVERIFY(f.text().contains("[Quota]\nLast reset date=3/5/24\nData=DownloadUpload\n"));

    // Writing it again touches that line only.
    const QByteArray before = f.text();
    // One month after March 5 is April 5, so exactly one digit of the file should change.
    QVERIFY(f.file.writeLastResetDate(today.addMonths(1), us).ok);
    QByteArray expected = before;
    expected.replace("Last reset date=3/5/24", "Last reset date=4/5/24");
    QCOMPARE(f.text(), expected);
    // Ties the helper to the text that writeLastResetDate stored; other code that builds this date
    // must produce the same form.
    QCOMPARE(Dates::ShortDateText(today, us), s("3/5/24"));
}

void TestSettingsFile::ledgerSavedAlone() {
    Fixture f;
    QVERIFY(f.save(Values{}).ok);
    const QByteArray before = f.text();
    Ledger ledger = everythingChanged().ledger;
    // Updates the used amount and the ledger in the existing file without a whole model, so the
    // other settings on disk stay as they are.
    const auto written = f.file.writeLedger(s("1234.5678"), ledger);
    QVERIFY2(written.ok, qPrintable(written.error));
    // "MBUsed" changes in place, the ledger's section follows; nothing else moves.
    QByteArray expected = before;
    expected.replace("MBUsed=0\n", "MBUsed=1234.5678\n");
    // The two intervals change where they stand, and the seven keys that a default save left out
    // are added after them inside the same section.
    expected.replace("Reading interval=60\nSave interval=300\n",
                     "Reading interval=30\nSave interval=120\nUsed bytes=1294536704\nRouter=10.1.2.3 4\n"
                     "In octets=4000000000\nOut octets=12\nUptime=8640000\n"
                     "Reading time=2024-03-05T14:07:09.000Z\nLast check=2024-03-05T14:07:10.000+01:00\n");
    QCOMPARE(f.text(), expected);
    const auto loaded = f.load();
    QCOMPARE(loaded.values.quota.mbUsed, s("1234.5678"));
    // Everything else is left at its default, so the comparison also proves that the partial write
    // changed no other mapped setting.
    Values changed;
    changed.ledger = ledger;
    changed.quota.mbUsed = s("1234.5678");
    compareFields(loaded.values, changed);

    // Intervals out of range are brought into it; text that is no number keeps the default.
    QVERIFY(f.setText("[Quota ledger]\nReading interval=0\nSave interval=lots\n"));
    // 0 is a number below the range and is raised to 1, whereas "lots" is no number and gives the
    // default of 300.
    QCOMPARE(f.load().values.ledger.readingSeconds, 1);
    QCOMPARE(f.load().values.ledger.saveSeconds, 300);
}

void TestSettingsFile::communityNeverInClear() {
    Fixture f;
    Values v;
    v.systemInfo.community = s("Sup3rS3cret");
    QVERIFY(f.save(v).ok);
    const QByteArray first = f.text();
    QVERIFY(!first.contains("Sup3rS3cret"));
    // Rules out mere encoding as well: the base64 form of the community must not be in the file
    // either.
    QVERIFY(!first.contains(QByteArray("Sup3rS3cret").toBase64()));
    QVERIFY(first.contains("\nCommunity={secretbox}"));
    QCOMPARE(f.load().values.systemInfo.community, s("Sup3rS3cret"));

    QCOMPARE(f.file.keyPath(), QFileInfo(f.file.path()).path() + s("/velmora.key"));
    // Only the owner may read or write the key, because anyone holding it can open the sealed
    // community.
    QCOMPARE(modeOf(f.file.keyPath()), 0600u);
    // The file is the bare key with no line end or header. A file of another length is treated as
    // damaged.
    QCOMPARE(readAll(f.file.keyPath()).size(), KeySize());

    // Each save seals afresh under the same key.
    const QByteArray key = readAll(f.file.keyPath());
    QVERIFY(f.save(v).ok);
    QVERIFY(stable(f.text()) == stable(first));
    // The clock passed in is fixed, so both saves write the same "Last used" line, and the
    // difference must come from the sealed text. Equal communities thus don't give equal lines.
    QVERIFY(f.text() != first);
    QCOMPARE(readAll(f.file.keyPath()), key);
    QCOMPARE(f.load().values.systemInfo.community, s("Sup3rS3cret"));
}

// A community without the marker is taken as it stands and raises no notice. The change to the
// protected form waits for the next save, since loading doesn't rewrite the line.
void TestSettingsFile::plainCommunityIsReadAndProtectedAtNextSave() {
    Fixture f;
    QVERIFY(f.setText("[System Info Settings]\nIP=10.0.0.2\nCommunity=oldplain\n"));
    const auto loaded = f.load();
    QCOMPARE(loaded.values.systemInfo.community, s("oldplain"));
    QVERIFY(loaded.notices.isEmpty());
    QVERIFY(f.save(loaded.values).ok);
    QVERIFY(!f.text().contains("oldplain"));
    QVERIFY(f.text().startsWith("[System Info Settings]\nIP=10.0.0.2\nCommunity={secretbox}"));
    QCOMPARE(f.load().values.systemInfo.community, s("oldplain"));
}

// Four rows damage the key file and three the sealed text. All seven must end in the same result
// for the user.
void TestSettingsFile::undecryptableCommunity_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("key file missing") << "remove key";
    QTest::newRow("another key") << "other key";
    QTest::newRow("key file too short") << "short key";
    QTest::newRow("key file unreadable") << "key is a directory";
    QTest::newRow("sealed text cut short") << "cut";
    QTest::newRow("sealed text not base64") << "garble";
    QTest::newRow("sealed text altered") << "flip";
}

void TestSettingsFile::undecryptableCommunity() {
    QFETCH(QString, damage);
    Fixture f;
    Values v;
    v.systemInfo.community = s("private");
    v.systemInfo.ip = s("10.9.9.9");
    QVERIFY(f.save(v).ok);
    const QString keyPath = f.file.keyPath();
    QByteArray text = f.text();
    // Captures the marker and the sealed text without the line end, so that the damaged version
    // can be swapped in at the same place.
    const QRegularExpression sealed(s("Community=(\\{secretbox\\}[^\\n]+)"));
    const QString stored = sealed.match(QString::fromUtf8(text)).captured(1);
    QVERIFY(!stored.isEmpty());

    if (damage == s("remove key")) {
        QVERIFY(QFile::remove(keyPath));
    } else if (damage == s("other key")) {
        // The right length but other bytes: the size check passes and the decryption itself has to
        // fail.
        QVERIFY(writeAll(keyPath, QByteArray(KeySize(), 'k')));
    } else if (damage == s("short key")) {
        QVERIFY(writeAll(keyPath, "short"));
    } else if (damage == s("key is a directory")) {
        QVERIFY(QFile::remove(keyPath));
        // Something exists at the path, but it can't be read as a file.
        QVERIFY(QDir().mkpath(keyPath));
    } else {
        QString changed = stored;
        // A cut removes 20 characters, garbling adds two that base64 doesn't have, and flipping
        // changes one character. The flipped one is fifth from the end, before the last group of
        // four, because that group may hold padding or bits that decoding ignores. The replacement
        // is A, or B where an A already stands, so the text really changes.
        if (damage == s("cut"))
            changed.chop(20);
        else if (damage == s("garble"))
            changed.append(s("!*"));
        else
            changed[changed.size() - 5] =
                changed[changed.size() - 5] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        text.replace(stored.toUtf8(), changed.toUtf8());
        QVERIFY(writeAll(f.file.path(), text));
    }

    const auto loaded = f.load();
    // Empty and not the default community: the default would hide the loss and be sealed over the
    // stored value at the next save.
    QCOMPARE(loaded.values.systemInfo.community, QString());
    QCOMPARE(loaded.notices.size(), 1);
    QVERIFY2(loaded.notices.first().contains(s("cannot be decrypted")), qPrintable(loaded.notices.first()));
    QVERIFY2(loaded.notices.first().contains(s("Enter it again")), qPrintable(loaded.notices.first()));
    // One unreadable value doesn't cost the user the other settings.
    QCOMPARE(loaded.values.systemInfo.ip, s("10.9.9.9"));
}

void TestSettingsFile::communityKeptUntilRetyped() {
    Fixture f;
    Values v;
    v.systemInfo.community = s("private");
    QVERIFY(f.save(v).ok);
    const QString keyPath = f.file.keyPath();
    const QByteArray key = readAll(keyPath);
    // Runs from the key to the end of the file; the check after the save compares only its first
    // line.
    const QByteArray sealedLine = f.text().mid(f.text().indexOf("Community="));
    QVERIFY(QFile::rename(keyPath, keyPath + s(".away")));

    // An empty box after a failed decryption leaves the stored value alone...
    auto loaded = f.load();
    QCOMPARE(loaded.values.systemInfo.community, QString());
    // An empty community here means "not known" and not "delete it". Writing it out would destroy
    // a value that becomes readable again once the key file is back.
    QVERIFY(f.save(loaded.values).ok);
    QVERIFY(f.text().contains(sealedLine.left(sealedLine.indexOf('\n') + 1)));
    // Nothing had to be sealed, so no key was made. A new key at this path would stand in the way
    // of the old one's return.
    QVERIFY(!QFileInfo::exists(keyPath));

    // ...so the community comes back with its key file.
    QVERIFY(QFile::rename(keyPath + s(".away"), keyPath));
    QCOMPARE(f.load().values.systemInfo.community, s("private"));

    // A community typed anew after the key was lost is sealed under a new key.
    QVERIFY(QFile::remove(keyPath));
    v.systemInfo.community = s("retyped");
    QVERIFY(f.save(v).ok);
    // With the old key gone and a new text to protect, a fresh key is made. This differs from a
    // damaged key file, which blocks the save of the community instead.
    QVERIFY(readAll(keyPath) != key);
    QCOMPARE(f.load().values.systemInfo.community, s("retyped"));
}

void TestSettingsFile::damagedKeyFileIsNeverReplaced() {
    Fixture f;
    QVERIFY(f.setText("[System Info Settings]\nIP=10.0.0.2\n"));
    // The directory exists because setText made it. Nine bytes are not a key's length, so the file
    // counts as damaged, not as missing.
    QVERIFY(writeAll(f.file.keyPath(), "not a key"));
    Values v;
    v.systemInfo.community = s("private");
    const auto saved = f.save(v);
    // A save can succeed in part: ok is false because one value was not stored, while fileWritten
    // says that the rest is on disk. Callers have to look at both.
    QVERIFY(!saved.ok);
    QVERIFY(saved.fileWritten);
    QVERIFY2(saved.error.contains(s("community name was not saved")) &&
                 saved.error.contains(f.file.keyPath()),
             qPrintable(saved.error));
    // The file may be a key that could still be repaired, and a new key written over it would make
    // older sealed values unreadable for good.
    QCOMPARE(readAll(f.file.keyPath()), QByteArray("not a key"));
    QVERIFY(!f.text().contains("private"));
    // The file had no such line before, and none is added: neither the clear text nor an empty
    // value.
    QVERIFY(!f.text().contains("Community"));
    QVERIFY(f.text().contains("[Options]\nLink logging=0\n"));
}

void TestSettingsFile::keyFilePermissionsNarrowed() {
    Fixture f;
    QVERIFY(f.save(Values{}).ok);
    // Gives group and others read access, as a copy or a restored backup might.
    QVERIFY(QFile::setPermissions(f.file.keyPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QCOMPARE(modeOf(f.file.keyPath()), 0644u);
    // The save corrects the mode of the key already there, which the last check shows still opens
    // the community.
    QVERIFY(f.save(Values{}).ok);
    QCOMPARE(modeOf(f.file.keyPath()), 0600u);
    QCOMPARE(f.load().values.systemInfo.community, s("qorvent"));
}

void TestSettingsFile::keepsCommentsUnknownKeysAndOrder() {
    Fixture f;
    QVERIFY(f.setText("; Velmora settings, edited by hand\n"
                      "[system info settings]\n"
                      "ip=10.0.0.1\n"
                      "Note=keep me\n"
                      "\n"
                      "[Options]\n"
                      "; my comment\n"
                      "Telnet on startup=Disabled\n"
                      "Unknown option=42\n"
                      "Link logging=1\n"
                      "\n"
                      "[My own]\n"
                      "x=y\n"));
    const auto loaded = f.load();
    QCOMPARE(loaded.values.systemInfo.ip, s("10.0.0.1"));
    QVERIFY(!loaded.values.options.telnetOnStartup);
    QVERIFY(loaded.values.options.monitorConnection);
    QVERIFY(f.save(loaded.values).ok);
    // An existing key keeps its place and spelling, as "ip" does, and unknown keys and comments
    // stay. Missing keys go after the last filled line of their section and before the blank line
    // that closes it. Missing sections follow at the end in the order of a fresh file.
    QCOMPARE(stable(f.text()), QByteArray("; Velmora settings, edited by hand\n"
                                          "[system info settings]\n"
                                          "ip=10.0.0.1\n"
                                          "Note=keep me\n"
                                          "Community=<protected>\n"
                                          "SnmpVersion=1\n"
                                          "\n"
                                          "[Options]\n"
                                          "; my comment\n"
                                          "Telnet on startup=Disabled\n"
                                          "Unknown option=42\n"
                                          "Link logging=1\n"
                                          "Link check=15\n"
                                          "Autoreconnect=No\n"
                                          "Eventlog auto-transfer=0\n"
                                          "Transfer interval=24\n"
                                          "Password=0\n"
                                          "Router uptime=0\n"
                                          "Uptime update=1\n"
                                          "Quota monitor=0\n"
                                          "Quota update=15\n"
                                          "Interfaces autoupdate=0\n"
                                          "Interfaces update=15\n"
                                          "Hide in task bar=No\n"
                                          "Minimise on startup=Disabled\n"
                                          "\n"
                                          "[My own]\n"
                                          "x=y\n"
                                          "[Program]\n"
                                          "Name=Marlo's D-Link Velmora Utility\n"
                                          "Copyright=Copyright (C) the Velmora Utility developers\n"
                                          "Version=1.2.0.3\n"
                                          "Last used=<time>\n"
                                          "[EventLog]\n"
                                          "Directory=\n"
                                          "[Quota]\n"
                                          "Data=DownloadOnly\n"
                                          "ISP bytes in Gigabyte=1073741824\n"
                                          "ISP bytes in Megabyte=1048576\n"
                                          "GBQuota=0\n"
                                          "Reset day=0\n"
                                          "MBUsed=0\n"
                                          "[Quota ledger]\n"
                                          "Reading interval=60\n"
                                          "Save interval=300\n"
                                          "[History]\n"
                                          "Sample interval=60\n"
                                          "Retention days=400\n"
                                          "[Notifications]\n"
                                          "Link drops=1\n"
                                          "Router silence=1\n"
                                          "Quota marks=1\n"
                                          "Weak line=1\n"
                                          "Debounce readings=2\n"
                                          "SNR threshold=6\n"
                                          "SNR hysteresis=1\n"
                                          "Quota period=\n"
                                          "Quota announced=0\n"));
}

void TestSettingsFile::valueWithLineBreakIsRefused() {
    Fixture f;
    Values v;
    v.eventLog.directory = s("/tmp/logs");
    // Puts a good directory on disk first, so that the refusal below has an older value to fall
    // back on.
    QVERIFY(f.save(v).ok);
    // Written as it is, this value would end its line early and continue with a section and an
    // address of its own.
    v.eventLog.directory = s("/tmp/x\n[System Info Settings]\nIP=6.6.6.6");
    v.systemInfo.ip = s("10.0.0.7");
    const auto saved = f.save(v);
    QVERIFY(!saved.ok);
    // Only the offending value is held back. The error names its key, the old directory stays, and
    // the new address in the same save is stored.
    QVERIFY(saved.fileWritten);
    QVERIFY2(saved.error.contains(s("\"Directory\"")), qPrintable(saved.error));
    const auto loaded = f.load();
    QCOMPARE(loaded.values.eventLog.directory, s("/tmp/logs"));
    QCOMPARE(loaded.values.systemInfo.ip, s("10.0.0.7"));
    QVERIFY(!f.text().contains("6.6.6.6"));
}

void TestSettingsFile::unwritableFileGivesClearError() {
    Fixture f;
    // A directory at the file's own path makes both reading and writing fail, whoever runs the
    // test.
    QVERIFY(QDir().mkpath(f.file.path()));
    const auto saved = f.save(Values{});
    QVERIFY(!saved.ok);
    QVERIFY(!saved.fileWritten);
    QVERIFY2(saved.error.startsWith(s("Unable to write to ") + f.file.path() + s(": ")),
             qPrintable(saved.error));
    QVERIFY(QFileInfo(f.file.path()).isDir());

    const auto loaded = f.load();
    // Something that can't be read is worth a notice, unlike a missing file, though both give the
    // default values.
    QCOMPARE(loaded.notices.size(), 1);
    compareFields(loaded.values, Values{});

    // The partial write reports the failure with the same opening words as a full save, so callers
    // can show either message.
    const auto reset = f.file.writeLastResetDate(today, us);
    QVERIFY(!reset.ok);
    QVERIFY(reset.error.startsWith(s("Unable to write to ")));
}

void TestSettingsFile::failedWriteLeavesFileIntact() {
    // A file size limit makes the write fail part-way, as a full disk would (root is bound by it too).
    Fixture f;
    QVERIFY(f.save(everythingChanged()).ok);
    const QByteArray original = f.text();

    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of this signal ends the process. Ignored, it lets the write fail with an
    // error that the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Far less than a settings file needs, so the write stops part-way. Only the soft limit is
    // lowered, because an ordinary process can raise that again but not the hard one.
    small.rlim_cur = 200;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // No check may stand between here and the restored signal handler. A failed one would return
    // and leave the limit on all later tests.
    const auto result = f.save(Values{});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!result.ok);
    QVERIFY(!result.fileWritten);
    QVERIFY2(result.error.startsWith(s("Unable to write to ") + f.file.path()), qPrintable(result.error));
    QCOMPARE(f.text(), original);
    // Shows that the half-written temporary is gone as well. Temporaries start with a dot, so
    // without QDir::Hidden they would be overlooked.
    QCOMPARE(QDir(QFileInfo(f.file.path()).path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{s("velmora.ini"), s("velmora.key")}));
    compareFields(f.load().values, everythingChanged());
}

void TestSettingsFile::readOnlyDirectoryLeavesFileIntact() {
    // Root may write in spite of the mode bits, so the save would succeed and the checks below
    // would fail for no good reason.
    if (::geteuid() == 0)
        QSKIP("permissions do not bind root; failedWriteLeavesFileIntact covers the failure");
    Fixture f;
    QVERIFY(f.save(everythingChanged()).ok);
    const QByteArray original = f.text();
    const QString directory = QFileInfo(f.file.path()).path();
    QVERIFY(QFile::setPermissions(f.file.path(), QFileDevice::ReadOwner));
    // Without write permission on the directory, no file can be created in it or renamed over the
    // old one.
    QVERIFY(QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const auto result = f.save(Values{});
    // Restored before the checks, so that the temporary directory can be deleted even when one of
    // them fails.
    QFile::setPermissions(directory,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!result.ok);
    QVERIFY(!result.fileWritten);
    QVERIFY2(result.error.startsWith(s("Unable to write to ") + f.file.path()), qPrintable(result.error));
    QCOMPARE(f.text(), original);
}

void TestSettingsFile::truncatedFileLoads() {
    Fixture f;
    QVERIFY(f.save(everythingChanged()).ok);
    const QByteArray full = f.text();
    // Cut in the middle of the "Options" section, inside a line.
    const auto cut = full.indexOf("Password=1") + 5;
    QVERIFY(writeAll(f.file.path(), full.left(cut)));
    const auto loaded = f.load();
    QVERIFY(loaded.notices.isEmpty());
    const auto &v = loaded.values;
    // Settings before the cut come from the file, and those after it have their defaults, as the
    // quota shows. The cut raises no notice.
    QCOMPARE(v.systemInfo.ip, s("10.1.2.3"));
    QCOMPARE(v.systemInfo.community, everythingChanged().systemInfo.community);
    QCOMPARE(v.options.transferIntervalHours, 6);
    QVERIFY(!v.options.showPassword); // "Passw" is no key
    QVERIFY(!v.options.hideInTaskBar);
    QCOMPARE(v.quota.gbQuota, s("0"));
    // The next save completes the file again.
    QVERIFY(f.save(everythingChanged()).ok);
    compareFields(f.load().values, everythingChanged());
}

void TestSettingsFile::garbageLoadsWithoutCrash() {
    Fixture f;
    QVERIFY(f.save(everythingChanged()).ok);
    const QByteArray good = f.text();
    // A fixed seed gives the same damage on each run, so a round that fails can be repeated.
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        // Starts from the good file each time; the damage doesn't build up from round to round.
        QByteArray bad = good;
        // Overwrite, drop or insert a few bytes, or write pure noise.
        if (round % 10 == 0) {
            // Every tenth round is noise of 0 to 1999 bytes, so an empty file can occur too.
            bad.resize(random.bounded(2000));
            for (auto &c : bad)
                c = char(random.bounded(256));
        } else {
            // One to seven changes: round 13, for example, makes 1 + 13 % 7 = 7 of them.
            for (int i = 0; i < 1 + round % 7; ++i) {
                // The position is valid as long as the text isn't empty, and it can't become so:
                // seven removals of at most 39 bytes take 273, and the good file is longer than
                // that.
                const auto at = random.bounded(qsizetype(bad.size()));
                switch (random.bounded(3)) {
                case 0:
                    bad[at] = char(random.bounded(256));
                    break;
                case 1:
                    bad.remove(at, random.bounded(40));
                    break;
                default:
                    // Picks one of six characters that matter to a parser: line end, bracket,
                    // equals sign, semicolon, quote and the zero byte.
                    bad.insert(at, "\n[=;\"\0"[random.bounded(6)]);
                    break;
                }
            }
        }
        QVERIFY(writeAll(f.file.path(), bad));
        const auto loaded = f.load();
        const auto &o = loaded.values.options;
        // The values themselves can't be predicted, so the loop checks the promises that hold for
        // any input: intervals come from their lists, the reset day lies in 0 to 31, and the units
        // are above zero.
        QVERIFY(std::ranges::find(LinkCheckSeconds, o.linkCheckSeconds) != std::end(LinkCheckSeconds));
        QVERIFY(std::ranges::find(QuotaUpdateMinutes, o.quotaUpdateMinutes) != std::end(QuotaUpdateMinutes));
        QVERIFY(loaded.values.quota.resetDay >= 0 && loaded.values.quota.resetDay <= 31);
        QVERIFY(loaded.values.quota.units.BytesPerGigabyte > 0 &&
                loaded.values.quota.units.BytesPerMegabyte > 0);
    }
}

void TestSettingsFile::advancedSettingsOverrideBuiltIns() {
    const Advanced builtIn;
    // The built-in texts must have content, or the fallback for an empty entry further down would
    // prove nothing.
    QVERIFY(!builtIn.UpdateHost.isEmpty() && !builtIn.ProbeHost.isEmpty() &&
            !builtIn.WebSiteAddress.isEmpty() && !builtIn.ContactMailAddress.isEmpty() &&
            !builtIn.RouterMakerSiteAddress.isEmpty());
    QCOMPARE(builtIn.DefaultRouterAddress, s("192.168.0.1"));
    QCOMPARE(builtIn.DefaultCommunity, s("qorvent"));

    Fixture f;
    // One key is in lower case and one has no value, to test name matching and the fallback in the
    // same file.
    const QByteArray advanced = "[Advanced]\n"
                                "UpdateHost=127.0.0.1:8080\n"
                                "probehost=127.0.0.1:8081\n"
                                "WebSiteAddress=http://127.0.0.1/\n"
                                "ContactMailAddress=me@localhost\n"
                                "RouterMakerSiteAddress=\n"
                                "DefaultRouterAddress=127.0.0.1\n"
                                "DefaultCommunity=public\n";
    QVERIFY(f.setText(advanced));
    const auto loaded = f.load();
    const auto &a = loaded.values.advanced;
    QCOMPARE(a.UpdateHost, s("127.0.0.1:8080"));
    QCOMPARE(a.ProbeHost, s("127.0.0.1:8081"));
    QCOMPARE(a.WebSiteAddress, s("http://127.0.0.1/"));
    QCOMPARE(a.ContactMailAddress, s("me@localhost"));
    QCOMPARE(a.RouterMakerSiteAddress, builtIn.RouterMakerSiteAddress); // empty: built in
    QCOMPARE(a.DefaultCommunity, s("public"));
    // The defaults stand for a missing router address and community.
    QCOMPARE(loaded.values.systemInfo.ip, s("127.0.0.1"));
    QCOMPARE(loaded.values.systemInfo.community, s("public"));

    // The program never writes the section; the user's lines stay as they are.
    QVERIFY(f.save(loaded.values).ok);
    // The new sections follow the user's text directly, with no blank line put between.
    QVERIFY(f.text().startsWith(advanced + "[Program]\n"));
    // By now the address and community are stored under their own keys as well, and the result of
    // a load is still the same.
    compareFields(f.load().values, loaded.values);

    Fixture fresh;
    QVERIFY(fresh.save(Values{}).ok);
    QVERIFY(!fresh.text().contains("Advanced"));
}

// Ports run from 1 to 65535. One outside that range falls back to the default and is not clamped,
// so 65536 gives 23 and not 65535.
void TestSettingsFile::telnetPort_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("port");
    QTest::newRow("missing") << QByteArray() << 23;
    QTest::newRow("a free port") << QByteArray("TelnetPort=40023\n") << 40023;
    QTest::newRow("blanks around") << QByteArray("TelnetPort= 2323 \n") << 2323;
    QTest::newRow("highest") << QByteArray("TelnetPort=65535\n") << 65535;
    QTest::newRow("zero") << QByteArray("TelnetPort=0\n") << 23;
    QTest::newRow("too high") << QByteArray("TelnetPort=65536\n") << 23;
    QTest::newRow("not a number") << QByteArray("TelnetPort=telnet\n") << 23;
    QTest::newRow("empty") << QByteArray("TelnetPort=\n") << 23;
    // The minus sign only selects the other key: this row expects a TFTP port of 6969 and a telnet
    // port of 23.
    QTest::newRow("tftp port") << QByteArray("TftpPort=6969\n") << -6969;
    QTest::newRow("tftp port out of range") << QByteArray("TftpPort=70000\n") << -69;
}

void TestSettingsFile::telnetPort() {
    QFETCH(QByteArray, line);
    QFETCH(int, port);
    Fixture f;
    // The row with no line tests a section that is present but empty.
    QVERIFY(f.setText("[Advanced]\n" + line));
    // A negative port names the TFTP server's port; the telnet port then keeps its default.
    const auto advanced = f.load().values.advanced;
    QCOMPARE(int(advanced.TelnetPort), port < 0 ? 23 : port);
    QCOMPARE(int(advanced.TftpPort), port < 0 ? -port : 69);
}

void TestSettingsFile::paths() {
    QCOMPARE(SettingsFileName(s("velmora")), s("velmora.ini"));
    QCOMPARE(SettingsFileName(s("/usr/bin/velmora")), s("velmora.ini"));
    // The directory and the extension go, and the letter case stays, so the name of the program
    // decides the name of its file.
    QCOMPARE(SettingsFileName(s("C:/Programs/Velmora.exe")), s("Velmora.ini"));
    QCOMPARE(KeyFilePathFor(s("/home/u/.config/velmora.ini")), s("/home/u/.config/velmora.key"));

    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Asked separately because qgetenv returns an empty array both for an unset variable and for
    // one set to nothing.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    // Both paths are fetched while the variable is changed and checked after it is restored, so
    // that a failed check can't leave the other tests with a directory that has been deleted.
    const QString path = DefaultSettingsPath();
    const QString forProgram = DefaultSettingsPath(s("/opt/velmora/bin/velmora"));
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(path, dir.path() + s("/velmora.ini"));
    // Only the name of the program matters; its directory has no influence on where the settings
    // are kept.
    QCOMPARE(forProgram, path);

    const SettingsFile file(path);
    QCOMPARE(file.path(), path);
    QCOMPARE(file.keyPath(), dir.path() + s("/velmora.key"));
    // A key path given to the constructor replaces the one derived from the settings file.
    QCOMPARE(SettingsFile(path, dir.filePath(s("other.key"))).keyPath(), dir.filePath(s("other.key")));
}

void TestSettingsFile::unreadableSettingsFileIsMovedAside_data() {
    unreadableKinds();
}

void TestSettingsFile::unreadableSettingsFileIsMovedAside() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    Fixture f;
    const QString path = f.file.path();
    // makeUnreadable creates no directory, and nothing has been saved yet that would have.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(makeUnreadable(path, kind));

    LoadResult loaded;
    {
        // Limited to the load: once that returns, the watch ends without having touched anything.
        FifoRescue rescue(path);
        loaded = f.load();
    }
    const QString aside = path + s(".refused");
    QCOMPARE(loaded.notices.size(), 1);
    // The notice has to say where the old file went, because the user's settings may still be in
    // it.
    QCOMPARE(loaded.notices.first(),
             s("Unable to read %1: %2; it was moved to %3 and the default settings are used.")
                 .arg(path, reason, aside));
    compareFields(loaded.values, Values{});
    // It was renamed as it stood: a copy would have read the FIFO or the device.
    QVERIFY(stillThere(aside, kind));

    // The next save writes a settings file of its own and leaves the refused one as it was.
    QVERIFY(f.save(everythingChanged()).ok);
    // The move freed the path, so the save creates a regular file and doesn't write through the
    // link or into the FIFO.
    QVERIFY(stillThere(aside, kind));
    compareFields(f.load().values, everythingChanged());
}

void TestSettingsFile::unreadableKeyFileIsLeftAlone_data() {
    unreadableKinds();
}

void TestSettingsFile::unreadableKeyFileIsLeftAlone() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    Fixture f;
    Values v;
    v.systemInfo.community = s("private");
    QVERIFY(f.save(v).ok);
    const QString key = f.file.keyPath();
    // The sealed community remains in the settings file while its key gives way to the unusable
    // object.
    QVERIFY(QFile::remove(key));
    QVERIFY(makeUnreadable(key, kind));

    LoadResult loaded;
    {
        FifoRescue rescue(key);
        loaded = f.load();
    }
    QCOMPARE(loaded.notices.size(), 1);
    // Checks only part of the notice, which is about the community as a whole and gives this as
    // the cause.
    QVERIFY2(loaded.notices.first().contains(s("The key file %1 cannot be used: %2").arg(key, reason)),
             qPrintable(loaded.notices.first()));
    QCOMPARE(loaded.values.systemInfo.community, QString());
    {
        // The save may look at the key file too and needs its own rescue, since the first one
        // ended with its block.
        FifoRescue rescue(key);
        // Its result is left aside here; what counts is the object at the key path afterwards.
        // Unlike the settings file, an unusable key file is not moved.
        f.save(loaded.values);
    }
    QVERIFY(stillThere(key, kind));
}

void TestSettingsFile::readOnlyFileIsLeftAlone() {
    Fixture f;
    QVERIFY(f.save(Values{}).ok);
    const QByteArray before = f.text();
    // Only the file is protected. Its directory stays writable, so a rename over it would succeed,
    // and the save has to look at the mode itself and respect it. That also makes the test valid
    // for root.
    QVERIFY(::chmod(QFile::encodeName(f.file.path()).constData(), 0444) == 0);

    const auto saved = f.save(everythingChanged());
    QVERIFY(!saved.ok);
    QVERIFY(!saved.fileWritten);
    QCOMPARE(saved.error, s("Unable to write to %1: it is read-only").arg(f.file.path()));
    QCOMPARE(f.text(), before);
    QCOMPARE(modeOf(f.file.path()), 0444u);
    // The partial write keeps to the same rule as the full save.
    QVERIFY(!f.file.writeLastResetDate(today, us).ok);
    QCOMPARE(f.text(), before);
}

void TestSettingsFile::leftoverTemporariesAreRemoved() {
    Fixture f;
    QVERIFY(f.save(everythingChanged()).ok);
    const QDir dir = QFileInfo(f.file.path()).dir();
    // What a save or a key creation killed before its rename leaves, and names that only look alike.
    const QStringList leftovers = {s(".velmora.ini.Ab3xZ9"), s(".velmora.key.q1W2e3")};
    // Each name breaks one part of the pattern: a suffix of four characters, no leading dot, a
    // suffix of seven, and another file's name. The pattern is a dot, the name of the settings or
    // key file, a dot and six characters.
    const QStringList others = {s(".velmora.ini.kept"), s("velmora.ini.Ab3xZ9"), s(".velmora.ini.Ab3xZ9x"),
                                s(".other.ini.Ab3xZ9")};
    // Another process's save at work right now: its temporary must survive a load meanwhile, or
    // that save's rename fails.
    const QString atWork = s(".velmora.ini.Zx9Yw8");
    for (const QString &name : leftovers + others + QStringList{atWork})
        QVERIFY(writeAll(dir.filePath(name), "[Options]\n"));
    // Old enough to count as abandoned. The temporary of the save at work keeps its current time,
    // and its age is all that sets it apart from the leftovers.
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString &name : leftovers + others) {
        QFile old(dir.filePath(name));
        // Qt changes the time of an open file only. ReadWrite leaves the content as it is.
        QVERIFY(old.open(QIODevice::ReadWrite) &&
                old.setFileTime(hourAgo, QFileDevice::FileModificationTime));
    }

    // The cleaning up is part of a load, and the settings it returns are not affected.
    compareFields(f.load().values, everythingChanged());
    for (const QString &name : leftovers)
        QVERIFY2(!QFileInfo::exists(dir.filePath(name)), qPrintable(name));
    for (const QString &name : others + QStringList{atWork})
        QVERIFY2(QFileInfo::exists(dir.filePath(name)), qPrintable(name));
}

void TestSettingsFile::historySection() {
    Fixture f;
    QVERIFY(f.setText("[History]\nSample interval=30\nRetention days=90\nDatabase=/data/line.sqlite\n"));
    auto loaded = f.load();
    QCOMPARE(loaded.values.history.sampleSeconds, 30);
    // The history values have no entry in fields(), so they are compared one by one.
    QCOMPARE(loaded.values.history.retentionDays, 90);
    QCOMPARE(loaded.values.history.database, s("/data/line.sqlite"));
    // A database path that is set gets its line written; for the default a fresh file has none.
    QVERIFY(f.save(loaded.values).ok);
    QVERIFY(
        f.text().contains("[History]\nSample interval=30\nRetention days=90\nDatabase=/data/line.sqlite\n"));
    // Out of range: brought into it.
    QVERIFY(f.setText("[History]\nSample interval=1\nRetention days=100000\n"));
    loaded = f.load();
    // Raised from 1 to 10, and the retention below is lowered from 100000 to 3650. These are
    // ranges, so the nearest end is used and not the defaults of 60 and 400.
    QCOMPARE(loaded.values.history.sampleSeconds, 10);
    QCOMPARE(loaded.values.history.retentionDays, 3650);
    // The second file has no such line, and the path from the first load doesn't linger.
    QVERIFY(loaded.values.history.database.isEmpty());
}

// Needs no display, since nothing here opens a window. The include below supplies the meta-object
// code of a class that is declared in a source file instead of a header.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
