/*
 * Checks that only one copy holds the lock in a directory, that leftovers of any tested kind do
 * not block a start, and that a refused copy can call the running one forward. Each lock test
 * works in its own temporary directory, so real copies and other tests do not interfere. Rivals
 * are either a second SingleInstance in this process or a Holder, a shell child that takes the
 * lock with flock. The last test replaces environment variables to see which directory
 * RuntimeDirectory() picks.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "app/singleinstance.h"

namespace {

// Must be the name SingleInstance itself uses; otherwise the leftovers would lie beside the real
// lock and their rows would prove nothing.
QString lockPath(const QTemporaryDir &dir) {
    return dir.filePath(QStringLiteral("Velmora.lock"));
}

// Empty bytes count as success, since write() then returns 0, which equals the size; the "empty
// file" row relies on this.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// Another process that takes the lock the way a running copy does and keeps it until its input
/// closes or it is killed.
class Holder {
public:
    // True means the lock is already held, not just that the shell runs: "held" is printed only
    // after flock succeeds. With -n a taken lock ends the shell at once instead of waiting. The
    // path travels as $0, so spaces or quotes in it need no escaping, and >> creates a missing
    // file without truncating an existing one.
    bool start(const QString &path) {
        // The shell itself holds the lock and becomes cat: killing it ends the only holder.
        m_process.start(QStringLiteral("sh"),
                        {QStringLiteral("-c"),
                         QStringLiteral("exec 9>>\"$0\" && flock -xn 9 && echo held && exec cat"), path});
        if (!m_process.waitForStarted(5000))
            return false;
        // Output may arrive in pieces, so it waits until a whole line is there; the 5 seconds
        // apply to each wait.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(5000))
                return false;
        }
        return m_process.readLine() == "held\n";
    }
    /// Ends the holder as it would end by itself.
    bool finish() {
        // cat sees the end of its input and exits, which closes descriptor 9 and drops the lock.
        m_process.closeWriteChannel();
        return m_process.waitForFinished(5000);
    }
    // No cleanup code can run in the child, so the lock file stays on disk while the kernel
    // releases the lock.
    bool kill() {
        m_process.kill();
        return m_process.waitForFinished(5000);
    }
    // A failed QVERIFY returns from the test early; this ends a child that is still running then.
    ~Holder() {
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }

private:
    QProcess m_process;
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondCopyIsRefused();
    void lockOfACrashedCopyIsTakenOver();
    void copyInAnotherProcessIsRefused();
    void leftoversNeverStopAStart_data();
    void leftoversNeverStopAStart();
    void secondStartBringsTheFirstForward();
    void runtimeDirectory_data();
    void runtimeDirectory();
};

void TestSingleInstance::secondCopyIsRefused() {
    QTemporaryDir dir;
    App::SingleInstance first(dir.path());
    QVERIFY(first.acquire());
    App::SingleInstance second(dir.path());
    QVERIFY(!second.acquire());
}

void TestSingleInstance::lockOfACrashedCopyIsTakenOver() {
    // A lock file left by a process that no longer runs (the PID of a finished child).
    QTemporaryDir dir;
    QProcess gone;
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForFinished());
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    QFile lock(dir.filePath(QStringLiteral("Velmora.lock")));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(deadPid) + "\nvelmora\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    // Closed before acquire(), so the text is written out and this test keeps no handle on the
    // file.
    lock.close();
    App::SingleInstance instance(dir.path());
    QVERIFY(instance.acquire());
}

void TestSingleInstance::copyInAnotherProcessIsRefused() {
    QTemporaryDir dir;
    Holder holder;
    QVERIFY(holder.start(lockPath(dir)));
    // The temporary is destroyed at the end of the statement, so this refused attempt leaves
    // nothing behind for the next one.
    QVERIFY(!App::SingleInstance(dir.path()).acquire());
    // The lock goes with its process.
    QVERIFY(holder.finish());
    QVERIFY(App::SingleInstance(dir.path()).acquire());
}

// The row name doubles as the selector in leftoversNeverStopAStart(). Its last branch takes
// whatever no earlier branch matched, so a new name needs a branch of its own.
void TestSingleInstance::leftoversNeverStopAStart_data() {
    QTest::addColumn<QString>("leftover");
    for (const char *row :
         {"empty file", "garbage", "link to a file", "dangling link", "FIFO", "killed holder"})
        QTest::newRow(row) << QString::fromLatin1(row);
}

void TestSingleInstance::leftoversNeverStopAStart() {
    QFETCH(QString, leftover);
    QTemporaryDir dir;
    const QString path = lockPath(dir);
    const QByteArray name = QFile::encodeName(path);
    const QString target = dir.filePath(QStringLiteral("someone's file"));
    QByteArray noise(512, Qt::Uninitialized);
    for (auto &c : noise)
        c = char(QRandomGenerator::global()->bounded(256));
    QVERIFY(writeFile(target, "keep me\n"));

    if (leftover == QLatin1String("empty file")) {
        QVERIFY(writeFile(path, {}));
    } else if (leftover == QLatin1String("garbage")) {
        QVERIFY(writeFile(path, noise));
    } else if (leftover == QLatin1String("link to a file")) {
        QVERIFY(QFile::link(target, path));
    } else if (leftover == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));
    } else if (leftover == QLatin1String("FIFO")) {
        // Opening a FIFO for one direction normally blocks until the other end is opened, so a
        // plain open in acquire() could hang here.
        QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    } else {
        Holder holder;
        QVERIFY(holder.start(path));
        QVERIFY(holder.kill());
    }

    App::SingleInstance instance(dir.path());
    QVERIFY(instance.acquire());
    QVERIFY(!App::SingleInstance(dir.path()).acquire()); // and it holds
    QCOMPARE(QFileInfo(target).size(), qint64(8));       // what a link pointed at is untouched
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("gone"))));
}

void TestSingleInstance::secondStartBringsTheFirstForward() {
    QTemporaryDir dir;
    App::SingleInstance first(dir.path());
    // Connected before acquire(), so a signal sent too early would be counted and break the size
    // check at the end.
    QSignalSpy asked(&first, &App::SingleInstance::activationRequested);
    QVERIFY(first.acquire());

    App::SingleInstance second(dir.path());
    QVERIFY(!second.acquire());
    QVERIFY(second.activateRunning());
    // Both objects live in this process, so wait() has to run the event loop for the first to
    // handle the request. It returns true only for a signal emitted after it starts.
    QVERIFY(asked.wait(5000));
    QCOMPARE(asked.size(), 1);
}

void TestSingleInstance::runtimeDirectory_data() {
    QTest::addColumn<bool>("runtimeSet");
    QTest::newRow("XDG_RUNTIME_DIR set") << true;
    QTest::newRow("XDG_RUNTIME_DIR unset") << false;
}

void TestSingleInstance::runtimeDirectory() {
    QFETCH(bool, runtimeSet);
    QTemporaryDir runtime;
    QTemporaryDir temp;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    if (runtimeSet)
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    else
        qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // The second call finds the directory the first one left and must accept it.
    const QString directory = App::RuntimeDirectory();
    const QString again = App::RuntimeDirectory();
    // Written back before the comparisons, because a failing QCOMPARE returns at once and would
    // leave the test paths in the environment.
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("TMPDIR", savedTemp);

    if (runtimeSet) {
        QCOMPARE(directory, runtime.path());
    } else {
        // User id 1000, for example, gives velmora-1000 below TMPDIR.
        QCOMPARE(directory, temp.filePath(QStringLiteral("velmora-%1").arg(::geteuid())));
        struct stat info {};
        // lstat() does not follow links, so a link to a directory would fail the S_ISDIR check.
        QVERIFY(::lstat(QFile::encodeName(directory).constData(), &info) == 0);
        QVERIFY(S_ISDIR(info.st_mode));
        // The mask strips the file type bits; what remains must be access for the owner alone.
        QCOMPARE(info.st_mode & 0777, 0700u);
    }
    QCOMPARE(again, directory);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
