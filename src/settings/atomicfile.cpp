/*
 * Writes, reads, sets aside and cleans up small files with POSIX calls, so that the outcome of
 * each step is known. A write goes through a hidden temporary in the target's own directory and
 * then takes the target's name in one step. The writer and the cleanup agree on the temporary's
 * name through temporaryPrefix, which is how files left by an interrupted write are found again.
 * Failures are passed on as the text for errno, so errno is saved before another call can change
 * it.
 */
#include "atomicfile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Settings {

namespace {

QString reasonOf(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// write() may take fewer bytes than asked, so the loop goes on from where it stopped, and starts
// again after a signal. On false, errno holds the reason; a write of zero bytes sets none, so EIO
// is put there for the caller.
bool writeAll(int fd, QByteArrayView bytes) {
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const auto written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Makes the new directory entry itself survive a power loss, which syncing the file alone does not
// promise. Errors are ignored, since the file already has its name by then.
void syncDirectory(const QByteArray &directory) {
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Root may write anything: a file is read-only on purpose when its owner lacks write permission.
bool writableByUs(const struct stat &existing, const QByteArray &target) {
    if (existing.st_uid == ::geteuid())
        return (existing.st_mode & S_IWUSR) != 0;
    return ::access(target.constData(), W_OK) == 0;
}

// For settings.ini this gives ".settings.ini.", and a temporary is then called something like
// ".settings.ini.a1B2c3". A change here also changes which files RemoveLeftoverTemporaries
// deletes.
QByteArray temporaryPrefix(const QFileInfo &info) {
    return "." + QFile::encodeName(info.fileName()) + ".";
}

} // namespace

FileResult WriteFileAtomically(const QString &path, QByteArrayView bytes, bool replaceExisting) {
    const auto failed = [&path](const QString &reason) {
        return FileResult{false, QStringLiteral("Unable to write to %1: %2").arg(path, reason), false};
    };

    QFileInfo info(path);
    // The link's target is written, since a rename onto the link would replace the link with a
    // plain file. A dangling link is not resolved, and is itself replaced when replacing is
    // allowed.
    if (info.isSymLink() && info.exists())
        info = QFileInfo(info.canonicalFilePath());
    if (info.isDir())
        return failed(QStringLiteral("it is a directory"));
    const QString directory = info.absolutePath();
    if (!QDir().mkpath(directory))
        return failed(QStringLiteral("the directory %1 cannot be created").arg(directory));

    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray directoryName = QFile::encodeName(directory);
    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat existing {};
    if (::stat(target.constData(), &existing) == 0) {
        if (!replaceExisting)
            return {false, QStringLiteral("Unable to write to %1: it exists already").arg(path), true};
        // The rename would replace even a file the user made read-only.
        if (!writableByUs(existing, target))
            return failed(QStringLiteral("it is read-only"));
        // Keeps the set-user-ID, set-group-ID and sticky bits along with the nine permission bits.
        mode = existing.st_mode & 07777;
    }

    // The temporary must be in the target's directory because rename() and link() do not work
    // across file systems. mkostemp writes the chosen characters over the X's in this buffer.
    QByteArray temporary = directoryName + "/" + temporaryPrefix(info) + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failed(reasonOf(errno));

    int error = 0;
    // The order matters: the bytes must be on disk before the file gets its final name, or a crash
    // could leave that name on an incomplete file. The chain stops at the first failure, so errno
    // belongs to that step.
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0)
        error = errno;
    // close() can report a late write error; it counts only when no earlier step failed.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0) {
        if (replaceExisting) {
            if (::rename(temporary.constData(), target.constData()) != 0)
                error = errno;
        } else if (::link(temporary.constData(), target.constData()) != 0) {
            // link() never replaces a file: another process may have made it meanwhile.
            error = errno;
        }
    }
    // After a successful link() the file has two names, and this drops the temporary one. After a
    // successful rename() the temporary name is already gone.
    if (error != 0 || !replaceExisting)
        ::unlink(temporary.constData());
    if (error == EEXIST && !replaceExisting)
        return {false, QStringLiteral("Unable to write to %1: it exists already").arg(path), true};
    if (error != 0)
        return failed(reasonOf(error));
    syncDirectory(directoryName);
    return {};
}

ReadResult ReadSmallFile(const QString &path, qint64 maxSize) {
    ReadResult result;
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    // lstat looks at the link itself, so a dangling link counts as found, and the open below then
    // gives the reason.
    if (::lstat(name.constData(), &status) != 0)
        return result;
    result.found = true;
    // Non-blocking, so that opening a FIFO without a writer returns at once; fstat decides the rest.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.reason = reasonOf(errno);
        return result;
    }
    const auto refuse = [&](const QString &reason) {
        ::close(fd);
        result.refused = true;
        result.reason = reason;
        return result;
    };
    if (::fstat(fd, &status) != 0) {
        result.reason = reasonOf(errno);
        ::close(fd);
        return result;
    }
    // A directory gets a reason but not `refused`, unlike a FIFO, a device or a file over the
    // limit.
    if (S_ISDIR(status.st_mode)) {
        ::close(fd);
        result.reason = QStringLiteral("it is a directory");
        return result;
    }
    const QString tooBig = QStringLiteral("it is larger than %1 bytes").arg(maxSize);
    if (!S_ISREG(status.st_mode))
        return refuse(QStringLiteral("it is not a regular file"));
    if (status.st_size > maxSize)
        return refuse(tooBig);

    // Reading one byte past the bound tells a file that grew meanwhile.
    QByteArray bytes(static_cast<qsizetype>(std::min<qint64>(status.st_size, maxSize)) + 1,
                     Qt::Uninitialized);
    qsizetype total = 0;
    for (;;) {
        // A file of 100 bytes gets a buffer of 101, so one that has not grown ends with a read of
        // zero before the buffer is full. If it fills, the file grew, and the buffer is widened
        // once to maxSize + 1; filling that too proves the file is over the limit.
        if (total == bytes.size()) {
            if (total > maxSize)
                break;
            bytes.resize(static_cast<qsizetype>(maxSize) + 1);
        }
        const auto got = ::read(fd, bytes.data() + total, static_cast<size_t>(bytes.size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.reason = reasonOf(errno);
            ::close(fd);
            return result;
        }
        if (got == 0)
            break;
        total += got;
    }
    if (total > maxSize)
        return refuse(tooBig);
    ::close(fd);
    bytes.truncate(total);
    result.bytes = std::move(bytes);
    return result;
}

QString MoveAside(const QString &path, const QString &suffix) {
    const QByteArray from = QFile::encodeName(path);
    // Tries ten names: with suffix ".bad", first ".bad", then ".bad.1" to ".bad.9". Only a taken
    // name leads to the next try; other errors end the search with an empty result.
    for (int attempt = 0; attempt < 10; ++attempt) {
        QString aside =
            path + suffix + (attempt == 0 ? QString() : QLatin1Char('.') + QString::number(attempt));
        const QByteArray to = QFile::encodeName(aside);
        // The kernel checks for the name and renames in one step, so a file created in between is
        // not overwritten.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without RENAME_NOREPLACE: look first; this program runs once per user.
            struct stat taken {};
            if (::lstat(to.constData(), &taken) == 0)
                continue;
            if (::rename(from.constData(), to.constData()) == 0)
                return aside;
            return {};
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

void RemoveLeftoverTemporaries(const QString &path) {
    // Another process (the collector, a second window) may be writing the file at this moment: its
    // temporary is left alone until it is clearly older than any write takes.
    constexpr qint64 WriterAtWorkSeconds = 120;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QFileInfo info(path);
    // The names mkostemp gives: the prefix and six letters or digits.
    const QRegularExpression temporary(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(QFile::decodeName(temporaryPrefix(info))) +
        QStringLiteral("[A-Za-z0-9]{6}")));
    QDirIterator entries(info.absolutePath(),
                         QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        if (!temporary.match(entry.fileName()).hasMatch() || entry.isSymLink() || !entry.isFile())
            continue;
        struct stat status {};
        const QByteArray name = QFile::encodeName(entry.absoluteFilePath());
        // The age must exceed 120 seconds. A modification time in the future gives a negative age,
        // and the file is kept.
        if (::lstat(name.constData(), &status) == 0 && now - status.st_mtime > WriterAtWorkSeconds)
            ::unlink(name.constData());
    }
}

} // namespace Settings
