#pragma once

#include <QIcon>
#include <QObject>
#include <QTimer>
#include <functional>

#include <qcoro/qcorotask.h>

#include "app/traylamps.h"

namespace Monitor {
class Quota;
}

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace Ui {

class PageHost;

/// The program in the notification area: the lamp icon, its tip and menu, `Tray_Timer`. The logic
/// runs whether or not the desktop has a tray; the icon itself exists only while one does. A panel
/// may start after the program (or stop while it runs), so the tray is looked for again every
/// second: the icon is made when one appears and dropped when it goes.
class Tray final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tray)

public:
    /// `quota` is the quota model the lamps and the tip follow; nullptr: none.
    Tray(PageHost &host, Monitor::Quota *quota, QObject *parent = nullptr);
    ~Tray() override;

    /// Whether the desktop has a notification area to live in.
    static bool available();
    /// How the tray is looked for; `available` unless replaced (tests stand in for a panel).
    void setTrayCheck(std::function<bool()> check);
    /// Looks for the tray now, making or dropping the icon; whether there is one.
    bool lookForTray();
    /// Whether the icon is on show in a tray, so that a hidden window can be reached again.
    bool iconShown() const;

    /// The tray part of `EnterTray`: no pair loaded, the first tick after 500 ms, the icon shown. While
    /// in the tray, closing the last box on screen does not end the program.
    void EnterTray();
    /// `LeaveTray`'s tray part: the timer stops and the icon leaves the tray.
    void LeaveTray();
    /// Whether the program is in the tray.
    bool active() const { return m_active; }

    /// One tick: the quota display update as a timer, then the lamps for the WAN status.
    QCoro::Task<> Tray_TimerTimer();

    /// `TrayLampState`.
    QString TrayLampState() const { return m_lamps.TrayLampState(); }
    /// The resource path of the picture shown now (the program's own icon while no pair is loaded).
    QString picture() const;
    /// The two pictures shown in turn; empty while no pair is loaded.
    QStringList pictures() const;
    /// The tip the icon shows.
    QString toolTip() const;
    /// The icon's menu: "Open Velmora Utility" (the default, bold) and "Exit".
    QMenu *menu() const { return PopupMenu1; }
    /// The real icon, or nullptr where there is no tray.
    QSystemTrayIcon *icon() const { return m_icon; }

    /// `Tray_Timer`: 5000 ms, 500 ms for the first tick after entering the tray.
    QTimer Tray_Timer;

Q_SIGNALS:
    /// A left click, a double click or "Open Velmora Utility".
    void openRequested();
    /// The tray went away while the program was in it; the icon is gone.
    void trayLost();
    /// "Exit" of the menu.
    void exitRequested();

private:
    void showFrame();
    void makeIcon();

    std::function<bool()> m_trayCheck = &Tray::available;
    bool m_trayPresent = false;
    QTimer m_trayWatch;
    PageHost &m_host;
    Monitor::Quota *m_quota;
    App::TrayLamps m_lamps;
    QTimer m_animation;
    int m_frame = 0;
    bool m_active = false;
    bool m_ticking = false;
    bool m_quitOnLastWindowClosed = true;
    QMenu *PopupMenu1;
    QSystemTrayIcon *m_icon = nullptr;
};

} // namespace Ui
