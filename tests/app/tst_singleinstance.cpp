#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/singleinstance.h"

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondCopyIsRefused();
    void lockOfACrashedCopyIsTakenOver();
};

void TestSingleInstance::secondCopyIsRefused()
{
    QTemporaryDir dir;
    App::SingleInstance first(dir.path());
    QVERIFY(first.acquire());
    App::SingleInstance second(dir.path());
    QVERIFY(!second.acquire());
}

void TestSingleInstance::lockOfACrashedCopyIsTakenOver()
{
    // A lock file left by a process that no longer runs (the PID of a finished child).
    QTemporaryDir dir;
    QProcess gone;
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForFinished());
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    QFile lock(dir.filePath(QStringLiteral("Velmora.lock")));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(deadPid) + "\nvelmora\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    App::SingleInstance instance(dir.path());
    QVERIFY(instance.acquire());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
