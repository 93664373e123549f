#pragma once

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
/// never touched (alreadyExists is then set). Creates the directory when it is missing.
/// Error: "Unable to write to <path>: <reason>".
FileResult WriteFileAtomically(const QString &path, QByteArrayView bytes, bool replaceExisting = true);

} // namespace Settings
