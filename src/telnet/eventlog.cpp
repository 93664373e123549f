#include "eventlog.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QPointer>
#include <QTemporaryFile>
#include <QUdpSocket>

#include "net/guard.h"
#include "tftp/packet.h"

namespace Telnet {

namespace {

const QString ForcedDisconnect = QStringLiteral("Forced telnet disconnect ...");

// The server writes straight into the directory, so "entering" it means being able to create a
// file there; the failure is the system's own message.
QString directoryProblem(const QString &directory) {
    if (directory.isEmpty())
        return QStringLiteral("No directory to save to");
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral(".velmora-XXXXXX")));
    if (!probe.open())
        return QStringLiteral("Cannot save to %1: %2")
            .arg(QDir::toNativeSeparators(directory), probe.errorString());
    return {};
}

// The log's name for `when`, or, when a file stands under it, the first of "_2", "_3" ... that is
// free: the server never replaces a file, so the name the router is given must be free.
QString freeFileName(const QString &directory, const QDateTime &when) {
    const QString first = Tftp::EventLogFileName(when);
    const auto taken = [&directory](const QString &name) {
        const QFileInfo info(QDir(directory).filePath(name));
        return info.exists() || info.isSymLink();
    };
    QString name = first;
    for (int n = 2; taken(name) && n < 100; ++n)
        name = first.chopped(4) + QStringLiteral("_%1.log").arg(n);
    return name;
}

// Refusals shown in the pane; a sender that keeps trying gets one line more, not one per request.
constexpr int RefusalsShown = 5;

} // namespace

QString DateTimeText(const QDateTime &when) {
    const QLocale locale = QLocale::system();
    // The long time format names the time zone; the status lines show hours, minutes and seconds.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), timeFormat.trimmed());
}

QString EventLogBusyText(bool automatic, const QDateTime &now) {
    if (automatic)
        return QStringLiteral("Another telnet session is in progress!\r\nWaiting ...") + DateTimeText(now);
    return QStringLiteral("Another telnet session is in progress!\r\nPlease try again in a few seconds :)");
}

QString EventLogFirstLine(bool automatic, const QDateTime &now) {
    if (automatic)
        return QStringLiteral("Automatic transfer of eventlog at ") + DateTimeText(now);
    return QStringLiteral("Manual transfer of eventlog");
}

QString ComputerAddressFacing(const QString &routerAddress) {
    const QHostAddress router(routerAddress);
    if (router.isNull())
        return {};
    if (!Net::refusal(router).isEmpty())
        return {};
    // Connecting a UDP socket only asks the kernel for a route; nothing is sent.
    QUdpSocket probe;
    probe.connectToHost(router, 9);
    if (!probe.waitForConnected(1000))
        return {};
    QHostAddress local = probe.localAddress();
    bool ok = false;
    const quint32 v4 = local.toIPv4Address(&ok);
    if (ok)
        local = QHostAddress(v4);
    return local.isNull() ? QString() : local.toString();
}

QHostAddress ListeningAddress(const QHostAddress &router, const QHostAddress &pc,
                              const QHostAddress &configured) {
    const bool any = configured.isNull() || configured == QHostAddress(QHostAddress::Any) ||
                     configured == QHostAddress(QHostAddress::AnyIPv4) ||
                     configured == QHostAddress(QHostAddress::AnyIPv6);
    if (!any)
        return configured;
    // A router on this computer sends to loopback whatever address it is told, unless that is
    // a loopback address itself.
    if (router.isLoopback() && !pc.isLoopback())
        return QHostAddress(QHostAddress::LocalHost);
    return pc;
}

EventLogTransfer::EventLogTransfer(CommandSession &session, SessionView &view,
                                   std::function<QDateTime()> clock, QObject *parent, Tftp::Server *server)
    : QObject(parent)
    , m_session(session)
    , m_view(view)
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); })
    , m_ownServer(server ? nullptr : std::make_unique<Tftp::Server>())
    , m_server(server ? *server : *m_ownServer) {}

EventLogTransfer::~EventLogTransfer() = default;

QCoro::Task<EventLogResult> EventLogTransfer::TelnetEventLog_ButClick(Target target,
                                                                      EventLogRequest request) {
    EventLogResult result;
    // 1. Another session runs: a busy text; the automatic transfer waits for that session's end
    // and is not made up afterwards.
    if (m_session.isBusy()) {
        m_view.clearPane(Pane::Status);
        for (const QString &line :
             EventLogBusyText(request.automatic, m_clock()).split(QStringLiteral("\r\n")))
            m_view.addLine(Pane::Status, line);
        if (request.automatic) {
            QPointer<EventLogTransfer> self(this);
            co_await m_session.untilIdle();
            if (!self)
                co_return result;
        }
        result.session.outcome = Outcome::Busy;
        co_return result;
    }

    QPointer<EventLogTransfer> self(this);
    QString arrived;
    QString serverError;
    const QMetaObject::Connection onReceived =
        connect(&m_server, &Tftp::Server::received, this,
                [&arrived](const QString &path, qint64) { arrived = path; });
    const QMetaObject::Connection onFailed = connect(
        &m_server, &Tftp::Server::failed, this, [&serverError](const QString &name, const QString &reason) {
            serverError = name + QStringLiteral(": ") + reason;
        });
    // Whatever else tried to send a file is said, so that it does not go unnoticed.
    int refusals = 0;
    const QMetaObject::Connection onRefused =
        connect(&m_server, &Tftp::Server::refused, this, [this, &refusals](const QString &reason) {
            if (++refusals <= RefusalsShown)
                m_view.addLine(Pane::Status, QStringLiteral("TFTP: refused ") + reason);
            else if (refusals == RefusalsShown + 1)
                m_view.addLine(Pane::Status, QStringLiteral("TFTP: refused further requests"));
        });

    const QString directory = request.directory;
    QString pcAddress = request.pcAddress;
    if (pcAddress.isEmpty())
        pcAddress = ComputerAddressFacing(target.host);

    Script s;
    s.name = Operation::EventLog;
    s.busyText = EventLogBusyText(false, {});
    s.disable = {Button::TelnetEventLog_But, Button::SetPwd_But};
    s.firstLine = EventLogFirstLine(request.automatic, m_clock());
    s.start = [this, &request, &target, &result, directory, pcAddress](SessionView &) {
        const QHostAddress router(target.host);
        if (router.isNull())
            return QStringLiteral("The router address %1 is not an IP address").arg(target.host);
        // The address goes into the router's command line as it stands: only a plain address may.
        const QHostAddress pc(pcAddress);
        if (pc.isNull() || pc.protocol() != QAbstractSocket::IPv4Protocol)
            return QStringLiteral("The computer's address \"%1\" is not an IPv4 address").arg(pcAddress);
        if (pc == QHostAddress(QHostAddress::AnyIPv4) || pc == QHostAddress(QHostAddress::Broadcast) ||
            pc.isMulticast())
            return QStringLiteral("The computer's address \"%1\" names no single computer").arg(pcAddress);
        if (QString refused = Net::refusal(pc); !refused.isEmpty())
            return refused;
        Tftp::ServerSettings server = request.server;
        server.address = ListeningAddress(router, pc, server.address);
        result.fileName = freeFileName(directory, m_clock());
        return m_server.start(server, router, directory, result.fileName);
    };
    s.login = target.community;
    s.commands = [pcAddress, directory, &result](const SessionView &) {
        return QList<Step>{
            {"tftp connect " + pcAddress.toLatin1() + '\r', {}, {pcAddress.toLatin1()}, {}, {}},
            {{}, [directory] { return directoryProblem(directory); }, {}, {}, {}},
            {"tftp put //isfs/eventlog " + result.fileName.toLatin1() + '\r',
             {},
             {"completed successfully"},
             {},
             {}}};
    };
    s.enableOnError = {Button::TelnetEventLog_But, Button::SetPwd_But, Button::SetADSLMode_But};
    s.timeoutLine = ForcedDisconnect;
    s.closing = [this](SessionView &) { m_server.stop(); };

    result.session = co_await m_session.run(std::move(s), target);
    if (!self)
        co_return result;
    disconnect(onReceived);
    disconnect(onFailed);
    disconnect(onRefused);
    m_server.stop();
    if (!result.fileName.isEmpty() && arrived == QDir(directory).filePath(result.fileName))
        result.filePath = arrived;
    result.serverError = serverError;
    co_return result;
}

} // namespace Telnet
