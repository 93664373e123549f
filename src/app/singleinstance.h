#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace App {

/// Where per-user files of a running program belong: $XDG_RUNTIME_DIR, else a directory of this
/// user's own (mode 0700) under the temporary directory. Empty when neither can be used.
QString RuntimeDirectory();

/// The one-copy-per-user guard: an advisory lock (flock) on a file in the run-time directory, which
/// the kernel releases when the process ends, however it ends, so no file left behind can keep the
/// program from starting. The copy that holds it listens on a local socket beside it, through which
/// a later start asks it to bring its window forward.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    /// `directory` is where the lock and the socket live: RuntimeDirectory() in the program.
    explicit SingleInstance(QString directory, QObject *parent = nullptr);
    ~SingleInstance() override;

    /// False when another running copy holds the lock. True otherwise, also when no lock can be
    /// made at all (no copy should be kept from starting by that); this copy then takes requests.
    bool acquire();
    /// Asks the copy that holds the lock to show and raise its window; false when it cannot be reached.
    bool activateRunning();

Q_SIGNALS:
    /// A later start asked this copy to show and raise its window.
    void activationRequested();

private:
    void listen();

    QString m_directory;
    int m_fd = -1;
    std::unique_ptr<QLocalServer> m_server;
};

inline const QString AnotherInstanceText =
    QStringLiteral("Another instance of this program is already running!");

} // namespace App
