#include "collectorrole.h"

#include <QFileInfo>

namespace App {

QString CollectorLockPath(const QString &settingsPath) {
    return settingsPath + QStringLiteral(".collector.lock");
}

bool CollectorHoldsLedger(const QString &settingsPath) {
    // No lock file: nobody holds the role, and nothing need be written to find that out.
    if (settingsPath.isEmpty() || !QFileInfo::exists(CollectorLockPath(settingsPath)))
        return false;
    QLockFile probe(CollectorLockPath(settingsPath));
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

CollectorRole::CollectorRole(const QString &settingsPath)
    : m_path(CollectorLockPath(settingsPath))
    , m_lock(std::make_unique<QLockFile>(m_path)) {
    // The collector runs for months: its lock never turns stale by age, only with its process.
    m_lock->setStaleLockTime(0);
}

bool CollectorRole::acquire() {
    return m_lock->tryLock(0);
}

} // namespace App
