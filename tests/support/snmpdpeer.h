#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

/// net-snmp's snmpd on 127.0.0.1 and a free port, with the read-only community "public", the read-write
/// community "private" and any extra configuration lines (override lines for the router maker's objects).
class SnmpdPeer {
public:
    explicit SnmpdPeer(const QStringList &extraConfig = {});
    ~SnmpdPeer();
    Q_DISABLE_COPY_MOVE(SnmpdPeer)

    /// Whether snmpd is installed on this machine.
    static bool available();
    /// Starts snmpd and waits (bounded) until it answers; false with a reason in `error()` otherwise.
    bool start();
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    QString configPath() const;

private:
    QTemporaryDir m_dir;
    QStringList m_extra;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace TestSupport
