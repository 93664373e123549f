/*
 * Runs the notification-area icon. A slow timer fetches the quota and the WAN status and gives
 * them to the lamp model, which supplies a pair of pictures; a faster timer alternates them. A
 * third timer looks for the desktop's tray and makes or deletes the icon, while the other two run
 * between `EnterTray` and `LeaveTray` with or without one. `m_active` records that span, and
 * `m_icon` is null while there is no tray, so it is checked before use.
 */
#include "tray.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include "monitor/quota.h"
#include "tasks/detached.h"
#include "ui/dialogs.h"
#include "ui/pagehost.h"

namespace Ui {

Tray::Tray(PageHost &host, Monitor::Quota *quota, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_quota(quota)
    , PopupMenu1(new QMenu) {
    Tray_Timer.setInterval(5000);
    m_animation.setInterval(800);
    connect(&Tray_Timer, &QTimer::timeout, this,
            [this] { Tasks::StartDetached(Tray_TimerTimer(), ShowFailure(this, m_host.dialogs())); });
    connect(&m_animation, &QTimer::timeout, this, [this] {
        ++m_frame;
        showFrame();
    });

    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *open = PopupMenu1->addAction(QStringLiteral("Open Velmora Utility"));
    open->setObjectName(QStringLiteral("OpenPrg"));
    QFont bold = open->font();
    bold.setBold(true);
    open->setFont(bold);
    PopupMenu1->setDefaultAction(open);
    QAction *exit = PopupMenu1->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("ExitPrg"));
    connect(open, &QAction::triggered, this, &Tray::openRequested);
    connect(exit, &QAction::triggered, this, &Tray::exitRequested);

    m_trayWatch.setInterval(1000);
    connect(&m_trayWatch, &QTimer::timeout, this, &Tray::lookForTray);
    // Only this timer starts here. The look that follows saves waiting a second for its first
    // tick.
    m_trayWatch.start();
    lookForTray();
}

Tray::~Tray() {
    // A QWidget cannot have a plain QObject as its parent, so the menu is deleted by hand.
    delete PopupMenu1;
}

bool Tray::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void Tray::setTrayCheck(std::function<bool()> check) {
    m_trayCheck = std::move(check);
    lookForTray();
}

bool Tray::lookForTray() {
    m_trayPresent = m_trayCheck();
    if (m_trayPresent && !m_icon) {
        makeIcon();
    } else if (!m_trayPresent && m_icon) {
        // The pointer is cleared before the signal, so a listener of `trayLost` already sees
        // `iconShown()` as false.
        delete m_icon;
        m_icon = nullptr;
        if (m_active)
            Q_EMIT trayLost();
    }
    return m_trayPresent;
}

bool Tray::iconShown() const {
    return m_trayPresent && m_icon && m_icon->isVisible();
}

void Tray::makeIcon() {
    m_icon = new QSystemTrayIcon(this);
    m_icon->setContextMenu(PopupMenu1);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT openRequested();
    });
    // `EnterTray` may have run before this icon existed, so the icon is filled and shown here.
    if (m_active) {
        showFrame();
        m_icon->show();
    }
}

void Tray::EnterTray() {
    lookForTray();
    // Saved on the first entry only: a repeated call would read back the false set here, and
    // `LeaveTray` would restore that.
    if (!m_active) {
        m_quitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    m_animation.stop();
    Tray_Timer.setInterval(m_lamps.EnterTray());
    m_frame = 0;
    m_animation.start();
    Tray_Timer.start();
    m_active = true;
    showFrame();
    if (m_icon)
        m_icon->show();
}

void Tray::LeaveTray() {
    if (m_active)
        QApplication::setQuitOnLastWindowClosed(m_quitOnLastWindowClosed);
    Tray_Timer.stop();
    m_animation.stop();
    m_active = false;
    if (m_icon)
        m_icon->hide();
}

QCoro::Task<> Tray::Tray_TimerTimer() {
    // A tick that waits on the router can outlast the timer's period; an overlapping one is
    // dropped.
    if (m_ticking)
        co_return;
    m_ticking = true;
    // Turns null if the tray is destroyed during a wait, and the coroutine then leaves without
    // touching a member.
    QPointer<Tray> self(this);
    int bar = 0;
    if (m_quota) {
        co_await m_quota->updateDisplay(Caller::Timer);
        if (!self)
            co_return;
        bar = m_quota->display().In_ProgressBar;
    }
    const auto tick = co_await m_lamps.Tray_TimerTimer(m_host.client(), m_host.community(), m_host.host(),
                                                       m_host.routerInterfaces().WanIndex, bar, m_active);
    if (!self)
        co_return;
    m_ticking = false;
    // `setInterval` restarts a running QTimer, so an unchanged period is left alone.
    if (Tray_Timer.interval() != tick.interval)
        Tray_Timer.setInterval(tick.interval);
    if (tick.reload) {
        // A new pair starts with its first picture.
        m_frame = 0;
        // Restarting the timer gives the first picture its full 800 ms.
        if (m_active)
            m_animation.start();
    }
    showFrame();
}

QString Tray::picture() const {
    return m_lamps.picture(m_frame);
}

QStringList Tray::pictures() const {
    if (const auto &pair = m_lamps.pair())
        return {App::LampPicturePath(pair->first), App::LampPicturePath(pair->second)};
    return {};
}

QString Tray::toolTip() const {
    return App::TrayTipText(m_quota ? m_quota->display().QuotaRemaining_Label : QStringLiteral("----"));
}

void Tray::showFrame() {
    if (!m_icon)
        return;
    m_icon->setIcon(QIcon(picture()));
    // No mouse-move over a tray icon reaches the program here, so the tip follows every picture.
    m_icon->setToolTip(toolTip());
}

} // namespace Ui
