#include "atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Settings {

namespace {

QString reasonOf(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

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

void syncDirectory(const QByteArray &directory) {
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

FileResult WriteFileAtomically(const QString &path, QByteArrayView bytes, bool replaceExisting) {
    const auto failed = [&path](const QString &reason) {
        return FileResult{false, QStringLiteral("Unable to write to %1: %2").arg(path, reason), false};
    };

    QFileInfo info(path);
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
        mode = existing.st_mode & 07777;
    }

    QByteArray temporary = directoryName + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failed(reasonOf(errno));

    int error = 0;
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0)
        error = errno;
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
    if (error != 0 || !replaceExisting)
        ::unlink(temporary.constData());
    if (error == EEXIST && !replaceExisting)
        return {false, QStringLiteral("Unable to write to %1: it exists already").arg(path), true};
    if (error != 0)
        return failed(reasonOf(error));
    syncDirectory(directoryName);
    return {};
}

} // namespace Settings
