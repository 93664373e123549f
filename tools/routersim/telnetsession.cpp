/*
 * Runs one telnet client's dialogue with the simulated router. Received bytes pass through
 * libtelnet, which strips the protocol's own sequences and calls back with plain data; that
 * collects in `m_pending`, `pump` cuts it into lines, and a line is either a password attempt or a
 * command. Output takes the reverse path, through `telnet_send` and the send event to the socket.
 * Commands that take time set `m_busy`, which halts `pump` until `resume` prints the prompt and
 * continues with what was typed meanwhile. Each way out leads to the Closing state, and the
 * socket's disconnect signal then deletes the session.
 */
#include "telnetsession.h"

#include <QTimer>
#include <algorithm>
#include <cstddef>

#include <libtelnet.h>

#include "router.h"
#include "tftp.h"

namespace RouterSim {

namespace {

// Each row gives an option, what this side does and what it wants of the client: the client names
// its terminal, this side echoes and the client does not, and both suppress go-ahead. The -1 row
// ends the table for libtelnet.
const telnet_telopt_t TelnetOptions[] = {
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

constexpr int MaxLogonTries = 3;
// How long a closing session may wait for a client to take the last of its output.
constexpr int CloseGraceMs = 5000;
// Characters beyond this length are dropped without an echo; the line still runs when its end
// arrives.
constexpr qsizetype MaxLine = 1024;
const char *const Prompt = "--> ";
const char *const EventLogFile = "//isfs/eventlog";

const char *const Help = "Commands:\r\n"
                         "  home\r\n"
                         "  itex mode [dmt|ansi|auto]\r\n"
                         "  config save\r\n"
                         "  snmp access read|write|delete <community>\r\n"
                         "  snmp config save\r\n"
                         "  tftp connect <ip address>\r\n"
                         "  tftp put <file> <remote name>\r\n"
                         "  @close\r\n";

// The command line's words are matched without regard to case.
QByteArray lowerWord(const QByteArrayList &words, qsizetype i) {
    // A missing word reads as empty, so callers can compare any position without checking the word
    // count first.
    return i < words.size() ? words[i].toLower() : QByteArray();
}

std::optional<QHostAddress> parseIpv4(const QByteArray &text) {
    const auto parts = text.split('.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 v4 = 0;
    for (const auto &part : parts) {
        bool ok = false;
        const uint n = part.toUInt(&ok);
        // `toUInt` alone would let a leading plus sign or white space through, hence the check
        // that each character is a digit.
        if (!ok || n > 255 || part.isEmpty() ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        v4 = (v4 << 8) | n;
    }
    return QHostAddress(v4);
}

} // namespace

TelnetSession::TelnetSession(QTcpSocket *socket, Router &router, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_router(router) {
    m_socket->setParent(this);
    // `this` travels as the user pointer, which is how the static callback finds its session
    // again.
    m_telnet = telnet_init(TelnetOptions, &TelnetSession::onTelnetEvent, 0, this);
    m_idle.setSingleShot(true);
    m_idle.setInterval(DefaultIdleTimeoutMs);
    connect(&m_idle, &QTimer::timeout, this, &TelnetSession::onIdle);
    m_idle.start();
    connect(m_socket, &QTcpSocket::readyRead, this, &TelnetSession::onReadyRead);
    // Reached whichever side ends the connection. Deletion is deferred because `abort` can raise
    // this signal while one of the session's own methods, or libtelnet's callback, is still on the
    // stack.
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_state = State::Closing;
        Q_EMIT closed();
        deleteLater();
    });
    // A silent router negotiates nothing and shows no prompt, but the signals and the idle timer
    // are already set up, so the connection still ends in time.
    if (m_router.silentTelnet())
        return;
    // Ask for the terminal type (RFC 1091) and take over echoing, as a router's command line does.
    telnet_negotiate(m_telnet, TELNET_DO, TELNET_TELOPT_TTYPE);
    telnet_negotiate(m_telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(m_telnet, TELNET_WILL, TELNET_TELOPT_SGA);
    write("\r\nPassword: ");
}

TelnetSession::~TelnetSession() {
    telnet_free(m_telnet);
}

void TelnetSession::onTelnetEvent(telnet_t *telnet, telnet_event_t *event, void *user) {
    auto *self = static_cast<TelnetSession *>(user);
    switch (event->type) {
    case TELNET_EV_DATA:
        self->onData(event->data.buffer, event->data.size);
        break;
    case TELNET_EV_SEND:
        // Once the socket is no longer connected, output is discarded here, so callers need not
        // check before they write.
        if (self->m_socket->state() != QAbstractSocket::ConnectedState)
            break;
        self->m_socket->write(event->data.buffer, static_cast<qint64>(event->data.size));
        // A client that sends but never reads would otherwise make the output grow without end.
        if (self->m_socket->bytesToWrite() > self->m_bufferLimit)
            self->drop("output not taken");
        break;
    // The client has agreed to tell its terminal type; only now may it be asked for the name,
    // which comes back as the TTYPE event.
    case TELNET_EV_WILL:
        if (event->neg.telopt == TELNET_TELOPT_TTYPE)
            telnet_ttype_send(telnet);
        break;
    case TELNET_EV_TTYPE:
        if (event->ttype.cmd == TELNET_TTYPE_IS)
            Q_EMIT self->event("telnet terminal " + QByteArray(event->ttype.name ? event->ttype.name : ""));
        break;
    case TELNET_EV_ERROR:
        Q_EMIT self->event("telnet protocol error: " + QByteArray(event->error.msg ? event->error.msg : ""));
        self->close();
        break;
    default:
        break;
    }
}

// The new interval counts from this call. A closing session has stopped its timer and must not get
// it running again.
void TelnetSession::setIdleTimeout(int ms) {
    m_idle.setInterval(ms);
    if (m_state != State::Closing)
        m_idle.start();
}

void TelnetSession::onReadyRead() {
    // Read even when closing, so that late input is thrown away instead of piling up in the
    // socket.
    const QByteArray bytes = m_socket->readAll();
    if (m_state == State::Closing)
        return;
    // Any byte counts as activity, option negotiation included, and also input that a silent or
    // muted session ignores.
    m_idle.start();
    telnet_recv(m_telnet, bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TelnetSession::onData(const char *data, size_t size) {
    if (m_router.silentTelnet() || m_state == State::Closing || m_mute)
        return;
    m_pending.append(data, static_cast<qsizetype>(size));
    // Tested before `pump` takes anything, so it limits the whole backlog plus the new data,
    // whether or not a command is running.
    if (m_pending.size() > m_bufferLimit) {
        drop("input typed ahead");
        return;
    }
    pump();
}

void TelnetSession::write(const QByteArray &text) {
    if (m_state == State::Closing && m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    // libtelnet doubles a 255 byte in the text so the client does not read it as a command. Line
    // ends are not translated, which is why the texts here carry their own "\r\n".
    telnet_send(m_telnet, text.data(), static_cast<size_t>(text.size()));
}

void TelnetSession::prompt() {
    write(m_state == State::Password ? "Password: " : Prompt);
}

void TelnetSession::pump() {
    // Characters are taken one at a time, echoed as they are taken, and a line runs when its end
    // arrives; while a command is still busy the rest waits unechoed, like typing ahead on a terminal.
    while (!m_busy && m_state != State::Closing && !m_pending.isEmpty()) {
        const char c = m_pending.front();
        m_pending.remove(0, 1);
        // Enter may arrive as CR LF or CR NUL; the CR ran the line, so its companion is swallowed.
        // The flag outlives the call: with "config save\r\nhome\r\n" the loop halts after the
        // first CR, and `resume` later skips the LF before it reads "home".
        if (m_afterCr && (c == '\n' || c == '\0')) {
            m_afterCr = false;
            continue;
        }
        m_afterCr = c == '\r';
        if (c == '\r' || c == '\n') {
            write("\r\n");
            // Copied and cleared first, so the next line starts empty whatever the command does.
            const QByteArray line = m_line;
            m_line.clear();
            runLine(line);
        } else if (c == '\x7f' || c == '\b') {
            if (!m_line.isEmpty()) {
                m_line.chop(1);
                // Backspace, blank, backspace wipes the last character on the client's screen. At
                // the password prompt nothing was echoed, so there is nothing to wipe.
                if (m_state == State::Command)
                    write("\b \b");
            }
        } else if (c != '\0' && m_line.size() < MaxLine) {
            m_line.append(c);
            if (m_state == State::Command)
                write(QByteArray(1, c));
        }
    }
}

void TelnetSession::runLine(const QByteArray &line) {
    if (m_state == State::Password) {
        // The password is compared exactly as typed, spaces included. With the RefuseLogon fault
        // even the right one counts as a failure.
        if (m_router.telnetFault() != TelnetFault::RefuseLogon && m_router.isTelnetPassword(line)) {
            m_state = State::Command;
            write("Login successful: admin logged on\r\n");
            Q_EMIT event("telnet logon");
            if (m_router.telnetFault() == TelnetFault::CloseAfterLogon) {
                close();
            } else if (m_router.telnetFault() == TelnetFault::SilentAfterLogon) {
                // From here `onData` discards all input and no prompt follows, so the client sees
                // a successful logon and then nothing until the idle time-out. Clearing the
                // backlog also ends the `pump` loop that called this.
                m_mute = true;
                m_pending.clear();
            } else {
                prompt();
            }
            return;
        }
        Q_EMIT event("telnet logon failed");
        write("logon failed\r\n");
        // Counted over the whole session: the first two failures prompt again, the third closes.
        if (++m_failures >= MaxLogonTries) {
            close();
            return;
        }
        prompt();
        return;
    }
    const QByteArrayList words = line.simplified().split(' ');
    // Splitting an empty text still yields one empty word, so blank lines are caught here and
    // `runCommand` can rely on `words[0]` having content.
    if (line.simplified().isEmpty()) {
        prompt();
        return;
    }
    runCommand(words);
}

// Every branch has to end in one of three ways: print the prompt, close, or set `m_busy` so that
// `resume` prints it later. A new command that does none of these leaves the client without a
// prompt.
void TelnetSession::runCommand(const QByteArrayList &words) {
    const auto word = [&](qsizetype i) { return lowerWord(words, i); };
    const qsizetype n = words.size();

    if (word(0) == "home" && n == 1) {
        prompt();
    } else if (word(0) == "help" || word(0) == "?") {
        write(Help);
        prompt();
    } else if (word(0) == "@close") {
        close();
    } else if (word(0) == "itex" && word(1) == "mode") {
        itexMode(words);
        prompt();
    } else if (word(0) == "config" && word(1) == "save" && n == 2) {
        configSave();
    } else if (word(0) == "snmp" && word(1) == "access" &&
               (word(2) == "read" || word(2) == "write" || word(2) == "delete")) {
        snmpAccess(words);
        prompt();
    } else if (word(0) == "snmp" && word(1) == "config" && word(2) == "save" && n == 3) {
        write("SNMP settings stored.\r\n");
        prompt();
    } else if (word(0) == "tftp" && word(1) == "connect") {
        tftpConnect(words);
        prompt();
    } else if (word(0) == "tftp" && word(1) == "put") {
        if (n != 4) {
            write("usage: tftp put <file> <remote name>\r\n");
            prompt();
        } else if (m_tftpServer.isNull()) {
            write("tftp: no remote host; use tftp connect <ip address> first\r\n");
            prompt();
        } else {
            // The words go on in the case they were typed, since only the command words ignore
            // case. No prompt here: `tftpPut` prints it on refusal, or `resume` does when the
            // transfer ends.
            tftpPut(words[2], words[3]);
        }
    } else {
        write("Unknown command: " + words[0] + "\r\n");
        prompt();
    }
}

void TelnetSession::itexMode(const QByteArrayList &words) {
    const qsizetype n = words.size();
    const QByteArray mode = lowerWord(words, 2);
    // Without an argument the command reports the mode. An argument is lowered before it is
    // checked and stored, so "DMT" is set and reported as "dmt".
    if (n == 2) {
        write("ADSL default mode is " + m_router.adslMode() + "\r\n");
    } else if (n == 3 && (mode == "dmt" || mode == "ansi" || mode == "auto")) {
        m_router.setAdslMode(mode);
        write("ADSL default mode set to " + mode + "\r\n");
        Q_EMIT event("adsl-mode " + mode);
    } else {
        write("usage: itex mode [dmt|ansi|auto]\r\n");
    }
}

void TelnetSession::configSave() {
    write("Saving configuration..\r\n");
    // Holds back further input until the timer fires. The timer is tied to the session, so if the
    // session is deleted first the callback does not run and no "config saved" event appears.
    m_busy = true;
    QTimer::singleShot(m_saveDelayMs, this, [this] {
        write("Configuration saved.\r\n");
        Q_EMIT event("config saved");
        resume();
    });
}

void TelnetSession::snmpAccess(const QByteArrayList &words) {
    const QByteArray access = lowerWord(words, 2);
    if (words.size() != 4) {
        write("usage: snmp access read|write|delete <community>\r\n");
    } else if (access == "delete") {
        if (m_router.deleteCommunity(words[3])) {
            write("Community deleted\r\n");
            Q_EMIT event("community deleted");
        } else {
            write("No such community\r\n");
        }
    } else {
        // The community keeps its case; the second argument is true for write access and false for
        // read.
        m_router.grantCommunity(words[3], access == "write");
        write(access == "write" ? "Write access granted\r\n" : "Read access granted\r\n");
        Q_EMIT event("community granted " + access);
    }
}

void TelnetSession::tftpConnect(const QByteArrayList &words) {
    const auto given = words.size() == 3 ? parseIpv4(words[2]) : std::nullopt;
    if (!given) {
        write("usage: tftp connect <ip address>\r\n");
        return;
    }
    // Nothing leaves this machine: a server outside loopback is replaced by the address the telnet
    // client connected from, which is on loopback.
    m_tftpServer = given->isLoopback() ? *given : m_socket->peerAddress();
    if (!given->isLoopback())
        Q_EMIT event("tftp " + words[2] + " is outside loopback; using " +
                     m_tftpServer.toString().toLatin1());
    // Repeats the address the client typed, even when another one is used; the event above is
    // where the replacement shows.
    write("Remote host set to " + words[2] + "\r\n");
}

void TelnetSession::tftpPut(const QByteArray &source, const QByteArray &name) {
    const auto log = m_router.eventLog();
    // The match is exact, case included. A router without an event log gives the same answer as an
    // unknown file name.
    if (source != EventLogFile || !log) {
        write("tftp: unable to open " + source + "\r\n");
        prompt();
        return;
    }
    write("putting " + source + " to " + m_tftpServer.toString().toLatin1() + ':' + name + "\r\n");
    m_busy = true;
    auto *put = new Tftp::Put(this);
    put->setRetry(m_tftpRetryMs, m_tftpTries);
    // Connected before `start`, so a result reported during that call is not missed. Name and size
    // are captured by value because the callback runs after the words and the local log may be
    // gone.
    connect(put, &Tftp::Put::finished, this, [this, put, name, size = log->size()](const QString &error) {
        put->deleteLater();
        if (error.isEmpty()) {
            write("tftp: transfer completed successfully\r\n");
            Q_EMIT event("tftp-put " + name + ' ' + QByteArray::number(size) + " ok");
        } else {
            write("tftp: transfer failed: " + error.toLatin1() + "\r\n");
            Q_EMIT event("tftp-put " + name + " failed: " + error.toLatin1());
        }
        resume();
    });
    put->start(m_tftpServer, m_router.tftpPort(), name, *log);
}

void TelnetSession::resume() {
    // Cleared before `pump`, which would otherwise stop at once. The prompt comes first, so that
    // typed-ahead characters are echoed behind it as if typed now.
    m_busy = false;
    if (m_state == State::Closing)
        return;
    prompt();
    pump();
}

void TelnetSession::onIdle() {
    if (m_state == State::Closing)
        return;
    // A command still at work (a slow TFTP transfer) is not idleness.
    if (m_busy) {
        // Starts a full interval again, so a command that finishes just afterwards still leaves
        // the client nearly that long to type.
        m_idle.start();
        return;
    }
    Q_EMIT event("telnet idle time-out");
    // A silent router keeps silent to the end; a session muted after logon does get this line.
    if (!m_router.silentTelnet())
        write("\r\nIdle time-out: closing the session.\r\n");
    close();
}

void TelnetSession::close() {
    if (m_state == State::Closing)
        return;
    // Set before the disconnect, whose signal may arrive during the call. It also makes a second
    // `close` return early and stops the loop in `pump`.
    m_state = State::Closing;
    m_idle.stop();
    m_pending.clear();
    // Lets output already queued go out first, so the last message can still reach the client.
    m_socket->disconnectFromHost();
    // The last output waits for the client; one that never reads must not keep its slot.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        QTimer::singleShot(CloseGraceMs, m_socket, &QTcpSocket::abort);
}

void TelnetSession::drop(const QByteArray &reason) {
    // Unlike `close`, this still acts on a session that is already closing, as long as its socket
    // has not finished.
    if (m_state == State::Closing && m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    Q_EMIT event("telnet session dropped: " + reason + " beyond " + QByteArray::number(m_bufferLimit) +
                 " bytes");
    m_state = State::Closing;
    m_idle.stop();
    m_pending.clear();
    // Throws the queued output away at once; a polite disconnect would wait for a client that may
    // not be reading.
    m_socket->abort();
}

} // namespace RouterSim
