#pragma once

#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

#include "telnet/session.h"
#include "tftp/server.h"

namespace Telnet {

/// What one event-log transfer needs besides the router's address and password.
struct EventLogRequest {
    QString directory;           ///< the text of `DirectoryEdit`
    QString pcAddress;           ///< the text of `PCIP_Edit`; empty: the address facing the router
    Tftp::ServerSettings server; ///< the port from the setting `TftpPort` (69 by default); its address
                                 ///< left at "any", the server listens where `ListeningAddress` says
    bool automatic = false;      ///< started by `EventLog_Timer` rather than the button
};

/// How a transfer ended.
struct EventLogResult {
    SessionResult session;
    QString fileName;    ///< the name the router was asked to use, free in the directory
    QString filePath;    ///< where the file arrived whole; empty when it did not
    QString serverError; ///< why the server gave up a transfer it had accepted
};

/// The busy texts and first lines of the "eventlog" script.
QString EventLogBusyText(bool automatic, const QDateTime &now);
QString EventLogFirstLine(bool automatic, const QDateTime &now);
/// A date and time as the status lines show them: the short date and the time with seconds.
QString DateTimeText(const QDateTime &when);
/// This computer's address on the route towards `routerAddress` (no packet is sent), empty when
/// there is none or the text is not an address.
QString ComputerAddressFacing(const QString &routerAddress);
/// Where the event log's TFTP server listens: `configured` when it names an address, otherwise
/// only where the router sends to, this computer's address `pc` on the router's side, or loopback
/// for a router on loopback. Never every address.
QHostAddress ListeningAddress(const QHostAddress &router, const QHostAddress &pc,
                              const QHostAddress &configured);

/// The event-log transfer (`TelnetEventLog_ButClick`): starts our TFTP server for the router alone
/// and the one file it is told to send, under a name that is free in the directory; runs the
/// "eventlog" script of the command session; and stops the server in every case. A request the
/// server refuses is a line in the status pane.
class EventLogTransfer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventLogTransfer)

public:
    /// `clock` gives the local time for the first line and the file name; the computer's by default.
    /// `server` receives the file; one of the transfer's own when null.
    EventLogTransfer(CommandSession &session, SessionView &view, std::function<QDateTime()> clock = {},
                     QObject *parent = nullptr, Tftp::Server *server = nullptr);
    ~EventLogTransfer() override;

    /// One transfer; an automatic one that finds a session running waits for its end and does
    /// nothing more.
    QCoro::Task<EventLogResult> TelnetEventLog_ButClick(Target target, EventLogRequest request);
    /// The server, active only during a transfer.
    const Tftp::Server &server() const { return m_server; }

private:
    CommandSession &m_session;
    SessionView &m_view;
    std::function<QDateTime()> m_clock;
    std::unique_ptr<Tftp::Server> m_ownServer;
    Tftp::Server &m_server;
};

} // namespace Telnet
