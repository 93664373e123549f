#include "singleinstance.h"

#include <QDir>

namespace App {

SingleInstance::SingleInstance(const QString &directory)
{
    QDir().mkpath(directory);
    m_lock = std::make_unique<QLockFile>(QDir(directory).filePath(QStringLiteral("Velmora.lock")));
    // Only a lock whose process is gone is stale: a copy that is busy for a long time keeps it.
    m_lock->setStaleLockTime(0);
}

bool SingleInstance::acquire()
{
    if (m_lock->tryLock(0))
        return true;
    // A lock file that cannot even be created (unwritable directory) must not keep the program
    // from starting: go on as if no other copy ran.
    return m_lock->error() == QLockFile::PermissionError || m_lock->error() == QLockFile::UnknownError;
}

} // namespace App
