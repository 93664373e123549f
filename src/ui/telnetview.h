#pragma once

#include <QObject>
#include <chrono>
#include <memory>

#include <qcoro/qcorotask.h>

#include "telnet/client.h"
#include "telnet/eventlog.h"
#include "telnet/session.h"
#include "telnet/sessionview.h"

namespace Ui {

class AdslPage;
class MiscPage;
class PageHost;
class SystemPage;
class TSplashForm;

/// The telnet side of the window: the command session and the event-log transfer, the panes and
/// buttons they drive on the ADSL and Misc pages, the start-up countdown and the handlers of the
/// telnet buttons. The Misc page owns it.
class TelnetView final : public QObject, public Telnet::SessionView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TelnetView)

public:
    /// `tick` is the period of `Telnet_Timer` and of the start-up countdown.
    /// `telnet` and `tftp` are the connection to the router's command line and the event log's
    /// server; the view's own when null.
    TelnetView(PageHost &host, SystemPage *system, AdslPage *adsl, MiscPage *misc,
               std::chrono::milliseconds tick, QObject *parent, Telnet::Connection *telnet = nullptr,
               Tftp::Server *tftp = nullptr);
    ~TelnetView() override;

    // Telnet::SessionView
    void clearPane(Telnet::Pane pane) override;
    void addLine(Telnet::Pane pane, const QString &line) override;
    void beep() override;
    void setButtonEnabled(Telnet::Button button, bool enabled) override;
    Telnet::AdslMode checkedMode() const override;
    void checkMode(Telnet::AdslMode mode) override;
    void setPeriodicTimersPaused(bool paused) override;
    void showCountdown(int seconds) override;
    void hideCountdown() override;

    /// "Set value" of the default ADSL mode.
    QCoro::Task<> SetADSLMode_ButClick();
    /// "Set value" of the password; the boxes change only when the router confirmed.
    QCoro::Task<> SetPwd_ButClick();
    /// The start-up read of the default ADSL mode behind the countdown window; runs once.
    QCoro::Task<> StartupModeProbe();
    /// "Transfer event log" (and, `automatic`, a tick of `EventLog_Timer`): the router's event log
    /// into the Misc page's directory through our own TFTP server.
    QCoro::Task<> TelnetEventLog_ButClick(bool automatic = false);

    /// The event-log transfer and its TFTP server.
    Telnet::EventLogTransfer &eventLogTransfer() { return *m_eventLog; }
    Telnet::CommandSession &commandSession() { return *m_session; }
    /// The countdown window while it is shown.
    TSplashForm *splashForm() const { return m_splash.get(); }

Q_SIGNALS:
    /// The countdown window shows `seconds`.
    void countdownShown(int seconds);

private:
    Telnet::Target telnetTarget() const;

    PageHost &m_host;
    SystemPage *m_system;
    AdslPage *m_adsl;
    MiscPage *m_misc;
    std::unique_ptr<Telnet::Client> m_ownTelnet;
    Telnet::Connection &m_telnet;
    std::unique_ptr<Telnet::CommandSession> m_session;
    std::unique_ptr<Telnet::EventLogTransfer> m_eventLog;
    std::unique_ptr<TSplashForm> m_splash;
    bool m_probeStarted = false;
};

} // namespace Ui
