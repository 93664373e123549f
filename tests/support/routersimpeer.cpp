/*
 * Runs the simulator as a child process and talks to it in lines: commands go to its standard
 * input, answers and events come back on its standard output. Starting it reads the ready line for
 * the two ports, which stay 0 until then, and has to succeed before control lines are sent. Reads
 * share one helper with a deadline, which blocks the thread without turning its event loop.
 */
#include "routersimpeer.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace TestSupport {

RouterSimPeer::RouterSimPeer(QStringList extraArguments)
    : m_extra(std::move(extraArguments)) {}

RouterSimPeer::~RouterSimPeer() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The simulator stops at the end of its input; a kill is only for one that hangs.
    m_process.closeWriteChannel();
    if (m_process.waitForFinished(5000))
        return;
    qWarning("velmora-routersim did not stop at the end of its input: killing it");
    m_process.kill();
    m_process.waitForFinished(3000);
}

QByteArray RouterSimPeer::readLine(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // Ends on a full line, the deadline or the end of the process. The wait is at least 1 ms, in
    // case the deadline passes between the check and the call.
    while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    // Empty stands for a timeout or an ended process, and a blank line looks the same to the
    // caller.
    return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
}

bool RouterSimPeer::start() {
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral(VELMORA_ROUTERSIM_PATH),
                    QStringList{QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                                QStringLiteral("--snmp-port"), QStringLiteral("0"),
                                QStringLiteral("--telnet-port"), QStringLiteral("0")} +
                        m_extra);
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("the simulator did not start: ") + m_process.errorString();
        return false;
    }
    // Events are reported on standard output too; the first line names the ports.
    const QByteArray ready = readLine(10000);
    static const QRegularExpression pattern(QStringLiteral("^ready snmp=[^ ]*:(\\d+) telnet=[^ ]*:(\\d+)"));
    const auto match = pattern.match(QString::fromLatin1(ready));
    // Also taken when no line came in time; standard error then goes into the message to show why.
    if (!match.hasMatch()) {
        m_error = QStringLiteral("no ready line from the simulator: ") + QString::fromLatin1(ready) +
                  QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    m_snmpPort = match.captured(1).toUShort();
    m_telnetPort = match.captured(2).toUShort();
    return true;
}

QByteArray RouterSimPeer::control(const QByteArray &line) {
    m_process.write(line + '\n');
    m_process.waitForBytesWritten(1000);
    // Skip event lines that came in between.
    for (int i = 0; i < 50; ++i) {
        // The 5 s hold for each line, not for the whole call, so a stream of events can stretch
        // it; after 50 lines without an answer the result is empty.
        const QByteArray answer = readLine(5000);
        if (answer.isEmpty() || answer.startsWith("ok") || answer.startsWith("error"))
            return answer;
    }
    return {};
}

} // namespace TestSupport
