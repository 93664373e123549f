#pragma once

#include <memory>

#include <QLockFile>
#include <QString>

namespace App {

/// The one-copy-per-user guard: a lock file that a crashed copy does not leave stuck (a lock whose
/// process is gone counts as stale and is taken over).
class SingleInstance {
public:
    /// `directory` is where the lock lives: the user's settings directory.
    explicit SingleInstance(const QString &directory);
    /// False when another running copy holds the lock.
    bool acquire();

private:
    std::unique_ptr<QLockFile> m_lock;
};

inline const QString AnotherInstanceText = QStringLiteral("Another instance of this program is already running!");

} // namespace App
