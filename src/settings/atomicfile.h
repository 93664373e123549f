#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace Settings {

/// Result of reading or writing a file; `error` is a complete sentence for an error box.
struct FileResult {
    bool ok = true;
    QString error;
    bool alreadyExists = false; ///< WriteFileAtomically without replacing: the file was there
};

/// Writes a whole file so that a crash, a full disk or any failed write leaves the old file as it
/// was: the bytes go to a temporary file beside it, which takes the file's place only once every
/// byte is on disk. A file that is replaced keeps its permissions; a new file gets owner read and
/// write only (0600). A symbolic link is followed. With `replaceExisting` false an existing file is
/// never touched (alreadyExists is then set). A file without write permission for its owner (made
/// read-only on purpose) is never replaced either. Creates the directory when it is missing.
/// Error: "Unable to write to <path>: <reason>".
FileResult WriteFileAtomically(const QString &path, QByteArrayView bytes, bool replaceExisting = true);

/// The largest settings or key file that is read; a bigger one is refused unread.
inline constexpr qint64 MaxReadFileSize = qint64(1024) * 1024;

/// What reading a whole small file gave.
struct ReadResult {
    bool found = false;   ///< something is at the path (a dangling link too)
    bool refused = false; ///< not a regular file, or bigger than allowed: nothing was read
    QByteArray bytes;
    QString reason; ///< why the file was refused or could not be read; empty on success
};

/// Reads a whole regular file of at most `maxSize` bytes. A FIFO, a device or a socket is refused
/// without blocking and without reading from it.
ReadResult ReadSmallFile(const QString &path, qint64 maxSize = MaxReadFileSize);

/// Renames what is at `path` (a link itself, not its target) to `path` + `suffix`, or to a numbered
/// variant when that name is taken; an existing file is never replaced. The new path, or empty.
QString MoveAside(const QString &path, const QString &suffix);

/// Removes the temporary files that a write interrupted by a crash or a kill left beside `path`. One
/// written to in the last two minutes is kept: it may be another process's write still at work.
void RemoveLeftoverTemporaries(const QString &path);

} // namespace Settings
