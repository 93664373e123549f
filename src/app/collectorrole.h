#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace App {

/// The lock file that says who counts a settings file's ledger: beside it, "velmora.ini" gives
/// "velmora.ini.collector.lock".
QString CollectorLockPath(const QString &settingsPath);

/// Whether a running collector (`velmora-cli watch`) holds the ledger of that settings file. The
/// window then reads the ledger from the file instead of counting the same traffic again. A lock
/// left by a process that died is taken as free.
bool CollectorHoldsLedger(const QString &settingsPath);

/// The collector role for one settings file, held while the object lives.
class CollectorRole {
public:
    explicit CollectorRole(const QString &settingsPath);
    /// Takes the role; false when another process holds it.
    bool acquire();
    const QString &lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace App
