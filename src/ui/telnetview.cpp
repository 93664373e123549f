/*
 * Links the telnet command session and the event-log transfer to the widgets of the window. A
 * button click or a tick of the event-log timer starts a coroutine here, which hands the session
 * the router's address, community and port; the session works the window through the
 * `Telnet::SessionView` overrides. The ADSL and Misc pages may be null, and the overrides that
 * need a missing page then do nothing. Coroutines that use members after a wait check a guard
 * first, because the view can be destroyed meanwhile.
 */
#include "telnetview.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "app/view.h"
#include "snmp/community.h"
#include "ui/adslpage.h"
#include "ui/dialogs.h"
#include "ui/miscpage.h"
#include "ui/pagehost.h"
#include "ui/splashform.h"
#include "ui/systempage.h"

namespace Ui {

// The initialisers rely on the order of the members in the class. `m_ownTelnet` is made only when
// no connection is passed in, `m_telnet` then refers to whichever exists, and the transfer is
// built on the session made just before it. Reordering the declarations would use objects that do
// not exist yet.
TelnetView::TelnetView(PageHost &host, SystemPage *system, AdslPage *adsl, MiscPage *misc,
                       std::chrono::milliseconds tick, QObject *parent, Telnet::Connection *telnet,
                       Tftp::Server *tftp)
    : QObject(parent)
    , m_host(host)
    , m_system(system)
    , m_adsl(adsl)
    , m_misc(misc)
    , m_ownTelnet(telnet ? nullptr : std::make_unique<Telnet::Client>())
    , m_telnet(telnet ? *telnet : *m_ownTelnet)
    , m_session(std::make_unique<Telnet::CommandSession>(m_telnet, *this, tick))
    , m_eventLog(std::make_unique<Telnet::EventLogTransfer>(*m_session, *this, std::function<QDateTime()>(),
                                                            nullptr, tftp)) {
    if (m_adsl)
        connect(m_adsl->SetADSLMode_But, &QPushButton::clicked, this, [this] {
            Tasks::StartDetached(SetADSLMode_ButClick(), ShowFailure(this, m_host.dialogs()));
        });
    if (m_misc) {
        connect(m_misc->SetPwd_But, &QPushButton::clicked, this,
                [this] { Tasks::StartDetached(SetPwd_ButClick(), ShowFailure(this, m_host.dialogs())); });
        connect(m_misc->TelnetEventLog_But, &QPushButton::clicked, this, [this] {
            Tasks::StartDetached(TelnetEventLog_ButClick(), ShowFailure(this, m_host.dialogs()));
        });
    }
    connect(&m_host.options().EventLog_Timer, &QTimer::timeout, this, [this] {
        Tasks::StartDetached(TelnetEventLog_ButClick(true), ShowFailure(this, m_host.dialogs()));
    });
}

// Defined here because `std::unique_ptr` needs the complete `TSplashForm`, which the header only
// declares. Members go in reverse order: the transfer before the session, the session before its
// connection.
TelnetView::~TelnetView() = default;

void TelnetView::beep() {
    m_host.beep();
}

Telnet::Target TelnetView::telnetTarget() const {
    return Telnet::Target{m_host.host(), m_host.community(), m_host.settings().advanced.TelnetPort};
}

void TelnetView::clearPane(Telnet::Pane pane) {
    QPlainTextEdit *memo = pane == Telnet::Pane::ModeLog ? (m_adsl ? m_adsl->ADSLModeLog_Memo : nullptr)
                                                         : (m_misc ? m_misc->Status_Memo : nullptr);
    if (memo)
        memo->clear();
}

void TelnetView::addLine(Telnet::Pane pane, const QString &line) {
    QPlainTextEdit *memo = pane == Telnet::Pane::ModeLog ? (m_adsl ? m_adsl->ADSLModeLog_Memo : nullptr)
                                                         : (m_misc ? m_misc->Status_Memo : nullptr);
    if (memo)
        memo->appendPlainText(line);
}

void TelnetView::setButtonEnabled(Telnet::Button button, bool enabled) {
    // Stays null when the page is absent, and the check after the switch then drops the call.
    QPushButton *target = nullptr;
    switch (button) {
    case Telnet::Button::SetADSLMode_But:
        target = m_adsl ? m_adsl->SetADSLMode_But : nullptr;
        break;
    case Telnet::Button::SetPwd_But:
        target = m_misc ? m_misc->SetPwd_But : nullptr;
        break;
    case Telnet::Button::TelnetEventLog_But:
        target = m_misc ? m_misc->TelnetEventLog_But : nullptr;
        break;
    }
    if (target)
        target->setEnabled(enabled);
}

Telnet::AdslMode TelnetView::checkedMode() const {
    return m_adsl ? m_adsl->checkedMode() : Telnet::AdslMode::None;
}

void TelnetView::checkMode(Telnet::AdslMode mode) {
    if (m_adsl)
        m_adsl->checkMode(mode);
}

void TelnetView::setPeriodicTimersPaused(bool paused) {
    if (paused)
        m_host.options().community_editEnter();
    else
        m_host.options().community_editExit();
}

void TelnetView::showCountdown(int seconds) {
    // The first call makes and shows the window, later ones only change the number; after
    // `hideCountdown` the next call makes a new one.
    if (!m_splash) {
        m_splash = std::make_unique<TSplashForm>();
        m_splash->show();
    }
    m_splash->setCountdown(seconds);
    // Emitted last, so a listener already finds the window through `splashForm()`.
    Q_EMIT countdownShown(seconds);
}

void TelnetView::hideCountdown() {
    if (m_splash) {
        m_splash->hide();
        m_splash.reset();
    }
}

QCoro::Task<> TelnetView::SetADSLMode_ButClick() {
    co_await m_session->SetADSLMode_ButClick(telnetTarget());
}

QCoro::Task<> TelnetView::SetPwd_ButClick() {
    if (!m_misc)
        co_return;
    // The password is also the SNMP community: both go out in the settings file's encoding.
    const QByteArray typed = Snmp::communityBytes(m_misc->NewPwd_Edit->text());
    // Copied before the wait: what is recorded afterwards is the pair that was sent, even if the
    // boxes were edited in the meantime.
    const Telnet::PasswordBoxes before{m_host.community(), Snmp::communityBytes(m_misc->CurPwd_Edit->text()),
                                       typed};
    const App::Guard alive(this);
    const auto result = co_await m_session->SetPwd_ButClick(telnetTarget(), before.current, before.next);
    if (!alive)
        co_return;
    // Only a change the router confirmed is believed. The community box is read again: it may have
    // been edited while the session ran.
    if (!result.confirmed)
        co_return;
    const auto after = Telnet::RecordNewPassword({m_host.community(), before.current, before.next});
    m_system->community_edit->setText(QString::fromUtf8(after.community));
    m_misc->CurPwd_Edit->setText(QString::fromUtf8(after.current));
    m_misc->NewPwd_Edit->setText(QString::fromUtf8(after.next));
}

QCoro::Task<> TelnetView::StartupModeProbe() {
    if (m_probeStarted)
        co_return;
    // Set before the first wait, so a second call made during the probe returns at once. It is not
    // cleared, so a failed probe is not repeated either.
    m_probeStarted = true;
    const App::Guard alive(this);
    const auto result = co_await m_session->StartupModeProbe(telnetTarget());
    if (!alive || result.outcome != Telnet::Outcome::Failed)
        co_return;
    // The lines are separated by CR on the original platform; here by the platform's own break.
    QString text = Telnet::TelnetNotRespondingText();
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    co_await m_host.dialogs().information(text);
    if (!alive)
        co_return;
    // Reached only after a failed probe and the wait for its message, which is why the guard is
    // checked twice.
    m_host.options().setTelnetOnStartup(false);
}

QCoro::Task<> TelnetView::TelnetEventLog_ButClick(bool automatic) {
    if (!m_misc)
        co_return;
    // Filled from the widgets before the wait, so later edits do not reach a transfer already
    // running.
    Telnet::EventLogRequest request;
    request.directory = m_misc->DirectoryEdit->text();
    request.pcAddress = m_misc->PCIP_Edit->text();
    request.server.port = m_host.settings().advanced.TftpPort;
    request.automatic = automatic;
    // A named target: GCC 12 destroys a temporary inside a co_await expression twice.
    const Telnet::Target target = telnetTarget();
    co_await m_eventLog->TelnetEventLog_ButClick(target, request);
}

} // namespace Ui
