/*
 * Turns readings into desktop notices and lets the user choose which of them appear. A reading
 * goes through take to the notifier, which returns the notices due; show then picks a route for
 * each, the notification service on D-Bus or a balloon at the tray icon. The notifier's settings
 * are the one copy of the options: the menu and the threshold dialog change a copy and hand it to
 * setOptions, which stores it, writes it and sets the check marks again. Nothing is written until
 * loadSettings has given a path. A click on either kind of notice ends in pageWanted.
 */
#include "notices.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QIcon>
#include <QMenu>
#include <QSpinBox>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include "settings/settingsfile.h"
#include "ui/tray.h"

namespace Ui {

namespace {

using namespace Qt::StringLiterals;

const QString IconResource = u":/velmora.svg"_s;
/// The help topic "Options: Notifications".
constexpr int NotificationsHelp = 31;

/// The check entries of the submenu: caption, object name and the switch they turn.
struct Switch {
    const char *caption;
    const char *name;
    // A pointer to member, so one loop can read and set whichever switch an entry stands for.
    bool Settings::Notifications::*value;
};

// The object names are also the keys by which syncMarks finds the actions, so each must be unique
// in the menu.
constexpr Switch Switches[] = {
    {"Connection drops", "NotifyLinkDrops", &Settings::Notifications::linkDrops},
    {"Router not answering", "NotifyRouterSilence", &Settings::Notifications::routerSilence},
    {"Quota at 80, 90 and 100 %", "NotifyQuotaMarks", &Settings::Notifications::quotaMarks},
    {"Weak line (noise margin)", "NotifyWeakLine", &Settings::Notifications::weakLine},
};

// The program's icon as a file the notification service can read: the image in the resources,
// copied once into the user's cache directory. Empty when it cannot be written.
QString iconFile() {
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (directory.isEmpty())
        return {};
    QString path = directory + u"/velmora/velmora.svg"_s;
    // A copy already there is used as it is; on Linux this is usually
    // ~/.cache/velmora/velmora.svg.
    if (QFile::exists(path))
        return path;
    if (!QDir().mkpath(directory + u"/velmora"_s) || !QFile::copy(IconResource, path))
        return {};
    // A file copied out of the resources is read-only; this gives the owner write access again and
    // lets others read it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return path;
}

} // namespace

Notices::Notices(Tray &tray, QObject *parent)
    : QObject(parent)
    , m_tray(tray) {
    // The writer ignores its argument, because writeSettings takes the settings from the notifier
    // itself.
    m_notifier.setMarksWriter([this](const Settings::Notifications &) { writeSettings(); });
}

Notices::~Notices() = default;

void Notices::loadSettings(const Settings::Notifications &settings, const QString &settingsPath) {
    m_settingsPath = settingsPath;
    // The assignment replaces the whole notifier, its writer included, so the writer has to be set
    // again.
    m_notifier = Notify::Notifier(settings);
    m_notifier.setMarksWriter([this](const Settings::Notifications &) { writeSettings(); });
    syncMarks();
}

// The notifier must take the settings first, since both the writing and the check marks read them
// back from it.
void Notices::setOptions(const Settings::Notifications &settings) {
    m_notifier.setOptions(settings);
    writeSettings();
    syncMarks();
}

void Notices::writeSettings() {
    if (!m_settingsPath.isEmpty())
        Settings::SettingsFile(m_settingsPath).writeNotifications(m_notifier.settings());
}

void Notices::setBus(const QDBusConnection &bus) {
    // Dropping the old object makes the next desktop() call build a new one on this bus.
    m_desktop.reset();
    m_bus = bus;
}

Notify::DesktopNotifications &Notices::desktop() {
    if (!m_desktop) {
        // Connected only when there is something to tell: a program that never notifies never
        // touches the bus.
        if (!m_bus)
            m_bus = QDBusConnection::sessionBus();
        // The icon file is looked up or copied here too, not at start-up.
        m_desktop = std::make_unique<Notify::DesktopNotifications>(
            *m_bus, Notify::Identity{u"Velmora Utility"_s, u"velmora"_s, iconFile(), u"velmora"_s});
        connect(m_desktop.get(), &Notify::DesktopNotifications::activated, this, &Notices::pageWanted);
        // The service went away between the look and the call: the balloon after all.
        connect(m_desktop.get(), &Notify::DesktopNotifications::failed, this,
                [this](const Notify::Notice &notice, const QString &) { showBalloon(notice); });
    }
    return *m_desktop;
}

void Notices::take(const Notify::Reading &reading) {
    for (const Notify::Notice &notice : m_notifier.take(reading))
        show(notice);
}

void Notices::show(const Notify::Notice &notice) {
    const bool trayIcon = m_tray.icon() && m_tray.iconShown();
    // Asking whether the service answers is what builds the desktop side on the first notice.
    const auto route = Notify::ChooseRoute(desktop().serviceAnswers(), trayIcon);
    // Recorded whatever the route, so a notice that can be shown nowhere is listed too. One that
    // later falls back to a balloon keeps the route chosen here.
    m_given.append({notice, route});
    if (route == Notify::Route::Desktop)
        desktop().show(notice);
    else if (route == Notify::Route::Balloon)
        showBalloon(notice);
}

void Notices::showBalloon(const Notify::Notice &notice) {
    QSystemTrayIcon *icon = m_tray.icon();
    // Checked again because a failed desktop notice can arrive here after the icon has gone.
    if (!icon || !m_tray.iconShown())
        return;
    // Connected once for each new icon; connecting at every balloon would emit pageWanted several
    // times for one click.
    if (m_balloonIcon != icon) {
        m_balloonIcon = icon;
        connect(icon, &QSystemTrayIcon::messageClicked, this, [this] {
            if (!m_balloonPage.isEmpty())
                Q_EMIT pageWanted(m_balloonPage);
        });
    }
    // messageClicked does not say which balloon was clicked, so the page of the latest one is
    // kept.
    m_balloonPage = notice.page;
    icon->showMessage(notice.title, notice.body, QIcon(IconResource), 10000);
}

QMenu *Notices::addMenu(QMenu *options, QWidget *dialogParent) {
    m_menu = options->addMenu(u"Notifications"_s);
    m_menu->setObjectName(u"Notifications1"_s);
    // F1 on it shows its own topic.
    m_menu->setProperty("helpContext", NotificationsHelp);
    for (const Switch &entry : Switches) {
        QAction *action = m_menu->addAction(QLatin1String(entry.caption));
        action->setObjectName(QLatin1String(entry.name));
        action->setCheckable(true);
        const auto value = entry.value;
        // triggered fires on the user's choice but not on setChecked, so syncMarks can set the
        // marks without writing the settings again.
        connect(action, &QAction::triggered, this, [this, value](bool checked) {
            Settings::Notifications changed = settings();
            changed.*value = checked;
            setOptions(changed);
        });
    }
    m_menu->addSeparator();
    QAction *thresholds = m_menu->addAction(u"Thresholds..."_s);
    thresholds->setObjectName(u"NotifyThresholds"_s);
    connect(thresholds, &QAction::triggered, this, [this, dialogParent] { openThresholds(dialogParent); });
    syncMarks();
    return m_menu;
}

void Notices::syncMarks() {
    // Settings may be loaded before the menu exists; addMenu sets the marks itself at its end.
    if (!m_menu)
        return;
    for (const Switch &entry : Switches) {
        if (auto *action = m_menu->findChild<QAction *>(QLatin1String(entry.name)))
            action->setChecked(settings().*entry.value);
    }
}

void Notices::openThresholds(QWidget *parent) {
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(u"NotificationThresholds"_s);
    dialog->setWindowTitle(u"Notification thresholds"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *form = new QFormLayout(dialog);

    auto *threshold = new QDoubleSpinBox;
    threshold->setObjectName(u"SnrThreshold_Edit"_s);
    // The box clamps what it is given: a stored 75 opens as 60.0, and OK then stores 60.
    threshold->setRange(0, 60);
    threshold->setDecimals(1);
    threshold->setSingleStep(0.5);
    threshold->setSuffix(u" dB"_s);
    threshold->setValue(settings().snrThresholdDb);
    form->addRow(u"Weak line below:"_s, threshold);

    // Counted from the threshold: 6.0 dB with 2.0 dB here puts the recovery mark at 8.0 dB.
    auto *hysteresis = new QDoubleSpinBox;
    hysteresis->setObjectName(u"SnrHysteresis_Edit"_s);
    hysteresis->setRange(0, 20);
    hysteresis->setDecimals(1);
    hysteresis->setSingleStep(0.5);
    hysteresis->setSuffix(u" dB"_s);
    hysteresis->setValue(settings().snrHysteresisDb);
    form->addRow(u"Recovered this far above it:"_s, hysteresis);

    auto *debounce = new QSpinBox;
    debounce->setObjectName(u"Debounce_Edit"_s);
    // The minimum of 1 means a change needs at least one reading.
    debounce->setRange(1, 10);
    debounce->setValue(settings().debounceReadings);
    form->addRow(u"Readings a change must hold for:"_s, debounce);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The settings are copied when OK is pressed, not when the dialog opens, so other options
    // changed in between are kept. The boxes still exist then, as the dialog is deleted only after
    // it has closed; Cancel changes nothing.
    connect(dialog, &QDialog::accepted, this, [this, threshold, hysteresis, debounce] {
        Settings::Notifications changed = settings();
        changed.snrThresholdDb = threshold->value();
        changed.snrHysteresisDb = hysteresis->value();
        changed.debounceReadings = debounce->value();
        setOptions(changed);
    });
    dialog->open();
}

} // namespace Ui
