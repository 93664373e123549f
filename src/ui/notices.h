#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "notify/desktopnotifications.h"
#include "notify/notifier.h"

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace Ui {

class Tray;

/// The notices of the window: takes readings from the pages (and whoever else reads the router),
/// shows what the watch confirms on the desktop's notification service, else as the tray icon's
/// balloon, and asks for the notice's page when the user opens one. The Options submenu
/// "Notifications" and its thresholds dialog are built here.
class Notices final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Notices)

public:
    Notices(Tray &tray, QObject *parent = nullptr);
    ~Notices() override;

    /// The stored switches, thresholds and announced quota marks; `settingsPath` is where a change
    /// to them is written at once.
    void loadSettings(const Settings::Notifications &settings, const QString &settingsPath);
    /// The settings as they stand now, for the whole save at close.
    const Settings::Notifications &settings() const { return m_notifier.settings(); }
    /// New switches and thresholds (the menu and the dialog come here); written at once.
    void setOptions(const Settings::Notifications &settings);

    /// The bus of the notification service; the session bus unless set (tests hand in their own).
    void setBus(const QDBusConnection &bus);

    /// Takes one reading and shows the notices it confirms.
    void take(const Notify::Reading &reading);

    /// Adds the submenu "Notifications" to `options`; the thresholds dialog opens over `dialogParent`.
    QMenu *addMenu(QMenu *options, QWidget *dialogParent);
    /// Checks the submenu's entries as the settings stand.
    void syncMarks();

    /// What the notices went through, in order, for tests and the status of the feature.
    struct Given {
        Notify::Notice notice;
        Notify::Route route;
    };
    const QList<Given> &given() const { return m_given; }

Q_SIGNALS:
    /// The user opened a notice: show the page with this object name.
    void pageWanted(const QString &page);

private:
    void show(const Notify::Notice &notice);
    void showBalloon(const Notify::Notice &notice);
    Notify::DesktopNotifications &desktop();
    void writeSettings();
    void openThresholds(QWidget *parent);

    Tray &m_tray;
    Notify::Notifier m_notifier;
    QString m_settingsPath;
    std::optional<QDBusConnection> m_bus;
    std::unique_ptr<Notify::DesktopNotifications> m_desktop;
    QPointer<QSystemTrayIcon> m_balloonIcon; ///< the icon whose balloon clicks are connected
    QString m_balloonPage;
    QMenu *m_menu = nullptr;
    QList<Given> m_given;
};

} // namespace Ui
