#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

struct telnet_t;
union telnet_event_t;

namespace RouterSim {

class Router;

/// One connection to the router's telnet command line: option negotiation through libtelnet (it asks
/// the terminal type), a password prompt, then commands echoed and answered one line at a time.
class TelnetSession final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TelnetSession)
public:
    static constexpr int DefaultIdleTimeoutMs = 5 * 60 * 1000;
    static constexpr qint64 DefaultBufferLimit = qint64(1024) * 1024;

    /// Takes over `socket` (reparented to the session).
    TelnetSession(QTcpSocket *socket, Router &router, QObject *parent = nullptr);
    ~TelnetSession() override;

    /// Milliseconds between "Saving configuration.." and "Configuration saved.".
    void setSaveDelay(int ms) { m_saveDelayMs = ms; }
    /// Retry interval and tries of the TFTP transfers this session starts.
    void setTftpRetry(int intervalMs, int tries) {
        m_tftpRetryMs = intervalMs;
        m_tftpTries = tries;
    }
    /// Milliseconds without a byte from the client before the session says so and closes.
    void setIdleTimeout(int ms);
    /// Most bytes held for the client, output it has not taken or input typed ahead of a busy
    /// command; beyond it the connection is dropped.
    void setBufferLimit(qint64 bytes) { m_bufferLimit = bytes; }

Q_SIGNALS:
    /// The connection has closed; the session deletes itself afterwards.
    void closed();
    /// Something worth telling whoever watches the simulator.
    void event(const QByteArray &line);

private:
    enum class State { Password, Command, Closing };
    static void onTelnetEvent(telnet_t *telnet, telnet_event_t *event, void *user);
    void onReadyRead();
    void onData(const char *data, size_t size);
    void write(const QByteArray &text);
    void prompt();
    void pump();
    void runLine(const QByteArray &line);
    void runCommand(const QByteArrayList &words);
    void itexMode(const QByteArrayList &words);
    void configSave();
    void snmpAccess(const QByteArrayList &words);
    void tftpConnect(const QByteArrayList &words);
    void tftpPut(const QByteArray &source, const QByteArray &name);
    void resume();
    void onIdle();
    void close();
    void drop(const QByteArray &reason);

    QTcpSocket *m_socket;
    Router &m_router;
    telnet_t *m_telnet = nullptr;
    State m_state = State::Password;
    QByteArray m_pending;
    QByteArray m_line;
    bool m_afterCr = false;
    bool m_busy = false;
    bool m_mute = false;
    int m_failures = 0;
    int m_saveDelayMs = 300;
    int m_tftpRetryMs = 1000;
    int m_tftpTries = 5;
    QHostAddress m_tftpServer;
    QTimer m_idle;
    qint64 m_bufferLimit = DefaultBufferLimit;
};

} // namespace RouterSim
