#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace TestSupport {

/// Our router simulator on 127.0.0.1 with ports chosen by the system, driven through its control
/// lines on standard input; closing that input stops it.
class RouterSimPeer {
public:
    explicit RouterSimPeer(QStringList extraArguments = {});
    ~RouterSimPeer();
    Q_DISABLE_COPY_MOVE(RouterSimPeer)

    /// Starts it and waits (bounded) for its "ready" line; false with a reason in `error()` otherwise.
    bool start();
    quint16 snmpPort() const { return m_snmpPort; }
    quint16 telnetPort() const { return m_telnetPort; }
    QString error() const { return m_error; }
    /// Sends one control line and returns its one-line answer ("ok ..." or "error: ...").
    QByteArray control(const QByteArray &line);

private:
    QByteArray readLine(int timeoutMs);

    QStringList m_extra;
    QProcess m_process;
    quint16 m_snmpPort = 0;
    quint16 m_telnetPort = 0;
    QString m_error;
};

} // namespace TestSupport
