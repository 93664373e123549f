/*
 * Checks WriteFileAtomically on a real file system: the content, the permission bits, symbolic
 * links and the refusal to overwrite. Each test works in its own temporary directory and looks at
 * the result through readAll and modeOf, and two of them also list the directory to see that no
 * helper file stays behind.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "settings/atomicfile.h"

using namespace Settings;

namespace {

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uses lstat, so a link would give its own mode and not that of its target. The failure value
// 0xFFFF lies above the mask 07777, so it matches no real mode.
unsigned modeOf(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0xFFFF;
}

} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newFileIsPrivate();
    void replacedFileKeepsItsMode();
    void symbolicLinkIsFollowed();
    void existingFileNotReplacedWhenAsked();
};

void TestAtomicFile::newFileIsPrivate() {
    QTemporaryDir dir;
    // The directory sub does not exist yet, so the write has to create it.
    const QString path = dir.filePath(QStringLiteral("sub/velmora.ini"));
    const auto result = WriteFileAtomically(path, "abc");
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(readAll(path), QByteArray("abc"));
    QCOMPARE(modeOf(path), 0600u);
    QCOMPARE(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("velmora.ini")});
}

void TestAtomicFile::replacedFileKeepsItsMode() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.ini"));
    QVERIFY(WriteFileAtomically(path, "old").ok);
    // This is 0640, unlike the 0600 of a new file, so a mode reset by the second write would show.
    QVERIFY(QFile::setPermissions(path,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    QVERIFY(WriteFileAtomically(path, "new").ok);
    QCOMPARE(readAll(path), QByteArray("new"));
    QCOMPARE(modeOf(path), 0640u);
}

void TestAtomicFile::symbolicLinkIsFollowed() {
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.ini"));
    const QString link = dir.filePath(QStringLiteral("velmora.ini"));
    QVERIFY(WriteFileAtomically(real, "old").ok);
    QVERIFY(QFile::link(real, link));
    QVERIFY(WriteFileAtomically(link, "new").ok);
    // Renaming a new file over the link itself would leave a plain file here and the old text in
    // real.ini.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(real), QByteArray("new"));
}

void TestAtomicFile::existingFileNotReplacedWhenAsked() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.key"));
    QVERIFY(WriteFileAtomically(path, "first", false).ok);
    const auto second = WriteFileAtomically(path, "second", false);
    QVERIFY(!second.ok);
    // The flag tells this refusal apart from other write errors.
    QVERIFY(second.alreadyExists);
    QVERIFY(second.error.startsWith(QStringLiteral("Unable to write to ")));
    QCOMPARE(readAll(path), QByteArray("first"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("velmora.key")});
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
