/*
 * Builds the entries of the Options menu from constant tables and keeps their check marks in step
 * with `App::Options`. The constructor walks the tables with small lambdas that make submenus,
 * switches and exclusive groups, and gives the entries object names that serve as their keys
 * afterwards. A click calls a handler on the options; their `changed` signal leads to
 * `syncOptionMarks`, which finds the entries by name and sets the marks again. The autostart entry
 * stands apart: its mark is read from `App::Autostart`, not from the options.
 */
#include "optionsmenu.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <memory>
#include <span>

#include "app/autostart.h"
#include "app/options.h"

namespace Ui {

namespace {

/// A submenu with a real-time switch over a choice of intervals.
struct IntervalMenu {
    const char *title;
    const char *name;
    int helpContext;
    const char *toggleText;
    const char *toggleName;
    // Called without the entry's new check state, so the options have to work out the new value
    // themselves.
    void (App::Options::*toggle)();
    std::span<const App::IntervalItem> intervals;
    // Joined with an item's `settingNumber` to form the action's object name: "QuotaUpdate" and 2
    // give "QuotaUpdate2". `syncOptionMarks` builds the same name from its own literal, so both
    // places must change together.
    const char *intervalPrefix;
    // Receives the item's `intervalMs`, whereas the marks are found by `settingNumber`.
    void (App::Options::*choose)(int);
};

/// A submenu of two exclusive entries; the first one's choice is `true`.
struct ChoiceMenu {
    const char *title;
    const char *name;
    int helpContext;
    const char *first;
    const char *second;
    // Joined with the entry's text to form the object name: "TaskBar" and "Hide" give
    // "TaskBarHide". A changed caption therefore changes the name too.
    const char *prefix;
    void (*choose)(App::Options &, bool first);
};

// The order here is the order in the menu. The toggle names are repeated as literals in
// `syncOptionMarks`; an entry renamed only here would no longer get its mark.
const IntervalMenu IntervalMenus[] = {
    {"Data quota", "DataQuota1", 22, "Display in real time", "MonitorQuota", &App::Options::MonitorQuotaClick,
     App::QuotaIntervals, "QuotaUpdate", &App::Options::QuotaUpdateIntervalClick},
    {"Event log", "EventLog1", 23, "Auto-transfer", "EventLogTransfer", &App::Options::EventLogTransferClick,
     App::EventLogIntervals, "EventLogInterval", &App::Options::EventLogIntervalClick},
    {"Interfaces", "Interfaces1", 24, "Display in real time", "DisplayInRealTime",
     &App::Options::DisplayInRealTimeClick, App::InterfacesIntervals, "InterfacesUpdate",
     &App::Options::N5SecondUpdateClick},
};

// Kept out of the table above because its submenu comes after the two choice menus that follow
// those three.
const IntervalMenu UptimeMenu = {
    "Router uptime",        "RouterUptime1",    27,
    "Display in real time", "Realtimeupdating", &App::Options::RealtimeupdatingClick,
    App::UptimeIntervals,   "Secondupdate",     &App::Options::SecondupdateClick};

const ChoiceMenu MinimiseMenu = {"Minimise on startup",
                                 "MinimiseOnStartup1",
                                 25,
                                 "Enabled",
                                 "Disabled",
                                 "Minimise",
                                 [](App::Options &o, bool enabled) { o.setMinimiseOnStartup(enabled); }};
// Both entries call the same handler, which isn't told which one was chosen. "Hide" is the first,
// so its mark is the negation of `showPassword()`.
const ChoiceMenu PasswordMenu = {
    "Password visibility", "PasswordVisibility1", 26, "Hide", "Show", "Password", [](App::Options &o, bool) {
        o.ShowPwdClick();
    }};
// `syncOptionMarks` refers to these by index, 0 and 1, so a new order or an inserted row has to be
// followed there.
const ChoiceMenu LaterChoiceMenus[] = {
    {"Task bar visibility", "TaskBarVisibility1", 28, "Hide", "Show", "TaskBar",
     [](App::Options &o, bool hide) { o.setHideInTaskBar(hide); }},
    {"Telnet on startup", "TelnetOnStartup1", 29, "Enabled", "Disabled", "Telnet",
     [](App::Options &o, bool enabled) { o.setTelnetOnStartup(enabled); }},
};

} // namespace

// The object is a child of `menu` and goes with it. `options` is kept by reference and must
// outlive every click on the menu.
OptionsMenu::OptionsMenu(QMenu *menu, App::Options &options, QObject *helpFilter)
    : QObject(menu)
    , m_menu(menu)
    , m_options(options) {
    auto submenu = [this, helpFilter](const char *title, const char *name, int context) {
        QMenu *sub = m_menu->addMenu(QLatin1String(title));
        sub->setObjectName(QLatin1String(name));
        sub->setProperty("helpContext", context);
        sub->installEventFilter(helpFilter);
        return sub;
    };
    auto toggle = [this](QMenu *sub, const char *text, const char *name, void (App::Options::*handler)()) {
        QAction *action = sub->addAction(QLatin1String(text));
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        // `triggered` comes from the user's choice, not from `setChecked`. With `toggled` instead,
        // each mark set by `syncOptionMarks` that differs would call the handler again.
        connect(action, &QAction::triggered, this, [this, handler] { (m_options.*handler)(); });
    };
    auto radio = [this](QMenu *sub, std::span<const App::IntervalItem> items, const char *prefix,
                        void (App::Options::*handler)(int)) {
        // Exclusive by default: checking one action unchecks the others, which `syncOptionMarks`
        // relies on for the intervals.
        auto *group = new QActionGroup(sub);
        for (const auto &item : items) {
            QAction *action = sub->addAction(QLatin1String(item.caption));
            action->setObjectName(QLatin1String(prefix) + QString::number(item.settingNumber));
            action->setCheckable(true);
            action->setData(item.intervalMs);
            group->addAction(action);
            const int ms = item.intervalMs;
            connect(action, &QAction::triggered, this, [this, handler, ms] { (m_options.*handler)(ms); });
        }
    };
    auto intervalMenu = [&](const IntervalMenu &entry) {
        QMenu *sub = submenu(entry.title, entry.name, entry.helpContext);
        toggle(sub, entry.toggleText, entry.toggleName, entry.toggle);
        sub->addSeparator();
        radio(sub, entry.intervals, entry.intervalPrefix, entry.choose);
    };
    auto choiceMenu = [&](const ChoiceMenu &entry) {
        QMenu *sub = submenu(entry.title, entry.name, entry.helpContext);
        auto *group = new QActionGroup(sub);
        for (const bool isFirst : {true, false}) {
            const char *text = isFirst ? entry.first : entry.second;
            QAction *action = sub->addAction(QLatin1String(text));
            action->setObjectName(QLatin1String(entry.prefix) + QLatin1String(text));
            action->setCheckable(true);
            group->addAction(action);
            // The function pointer and `isFirst` are captured by value, since the click comes long
            // after this loop has ended.
            const auto choose = entry.choose;
            connect(action, &QAction::triggered, this,
                    [this, choose, isFirst] { choose(m_options, isFirst); });
        }
    };

    // The connection log's switch pair comes before its intervals.
    QMenu *connection = submenu("Connection log", "ConnectionLog1", 21);
    toggle(connection, "Auto-reconnect", "AutoReconnect", &App::Options::AutoReconnectClick);
    toggle(connection, "Monitor connection", "Recordlog", &App::Options::RecordlogClick);
    connection->addSeparator();
    radio(connection, App::ConnectIntervals, "LogInterval", &App::Options::LogIntervalClick);

    for (const auto &entry : IntervalMenus)
        intervalMenu(entry);
    choiceMenu(MinimiseMenu);
    choiceMenu(PasswordMenu);
    intervalMenu(UptimeMenu);
    for (const auto &entry : LaterChoiceMenus)
        choiceMenu(entry);
    addStartWithDesktop();

    // Connected once all entries exist. The call after it sets the first marks, because the signal
    // tells only of later changes.
    connect(&m_options, &App::Options::changed, this, &OptionsMenu::syncOptionMarks);
    syncOptionMarks();
}

// The autostart entry is a file the user or a desktop's settings may change too: the mark is read
// from it each time the menu opens.
void OptionsMenu::addStartWithDesktop() {
    // Shared by the two lambdas below, so it lives until both connections are gone, which happens
    // at the latest with the action that is their context.
    auto autostart = std::make_shared<const App::Autostart>(App::Autostart::DefaultConfigHome(),
                                                            QCoreApplication::applicationFilePath());
    m_menu->addSeparator();
    QAction *action = m_menu->addAction(QStringLiteral("Start with the desktop"));
    action->setObjectName(QStringLiteral("StartWithDesktop"));
    action->setCheckable(true);
    action->setChecked(autostart->enabled());
    connect(m_menu, &QMenu::aboutToShow, action,
            [action, autostart] { action->setChecked(autostart->enabled()); });
    // Qt has already flipped the mark when this runs, so `checked` is the state the user wants.
    // `setEnabled` returns an error text, empty on success.
    connect(action, &QAction::triggered, action, [action, autostart](bool checked) {
        const QString failure = autostart->setEnabled(checked);
        if (!failure.isEmpty())
            qWarning("%s", qPrintable(failure));
        // Read back instead of trusting the click: after a failed change the mark returns to what
        // the autostart entry really says.
        action->setChecked(autostart->enabled());
    });
}

void OptionsMenu::syncOptionMarks() {
    auto mark = [this](const QString &name, bool checked, bool enabled = true) {
        // The search is recursive, so it reaches the actions inside the submenus from the top
        // menu. A name that isn't found is passed over silently.
        if (auto *action = m_menu->findChild<QAction *>(name)) {
            action->setChecked(checked);
            action->setEnabled(enabled);
        }
    };
    // The one entry that can be greyed out; the other calls leave `enabled` at its default of
    // true.
    mark(QStringLiteral("AutoReconnect"), m_options.autoReconnectChecked(), m_options.autoReconnectEnabled());
    const std::pair<const char *, bool> toggles[] = {
        {"Recordlog", m_options.monitorConnection()},
        {"MonitorQuota", m_options.quotaRealTime()},
        {"EventLogTransfer", m_options.eventLogAutoTransfer()},
        {"DisplayInRealTime", m_options.interfacesRealTime()},
        {"Realtimeupdating", m_options.uptimeRealTime()},
    };
    for (const auto &[name, checked] : toggles)
        mark(QLatin1String(name), checked);
    // The first entry of each pair is marked when the option is true.
    const std::pair<const ChoiceMenu *, bool> choices[] = {
        {&MinimiseMenu, m_options.minimiseOnStartup()},
        {&PasswordMenu, !m_options.showPassword()},
        {&LaterChoiceMenus[0], m_options.hideInTaskBar()},
        {&LaterChoiceMenus[1], m_options.telnetOnStartup()},
    };
    // Both halves are set explicitly. With `showPassword()` false, `first` is true: "PasswordHide"
    // is checked and "PasswordShow" is cleared.
    for (const auto &[menu, first] : choices) {
        mark(QLatin1String(menu->prefix) + QLatin1String(menu->first), first);
        mark(QLatin1String(menu->prefix) + QLatin1String(menu->second), !first);
    }
    const std::pair<const char *, int> groups[] = {
        {"LogInterval", m_options.connectIntervalNumber()},
        {"QuotaUpdate", m_options.quotaIntervalNumber()},
        {"EventLogInterval", m_options.eventLogIntervalNumber()},
        {"InterfacesUpdate", m_options.interfacesIntervalNumber()},
        {"Secondupdate", m_options.uptimeIntervalNumber()},
    };
    // Only the chosen interval is checked, and its group clears the rest. For number 3 the first
    // row looks for "LogInterval3"; when no entry has that name, the earlier mark stays.
    for (const auto &[prefix, number] : groups)
        mark(QLatin1String(prefix) + QString::number(number), true);
}

} // namespace Ui
