/*
 * Checks that the menu state held by Options and the plain Settings::Options struct convert into
 * each other without loss. Two tables tie each setting to its accessor or timer through pointers
 * to members, so the tests loop over rows, or fetch a row index, instead of naming every setting.
 * A test loads a struct into a fresh Options, looks at the accessors or timers, then stores the
 * state into a struct that holds different values, so that a field store() skips shows up as a
 * mismatch.
 */
#include <QTest>
#include <span>

#include "app/options.h"
#include "settings/settingsfile.h"

using App::Options;

namespace {

// A mark of the Options menu, the setting it is saved as, and the timer it runs (if any).
struct Mark {
    const char *name;
    bool Settings::Options::*setting;
    bool (Options::*shown)() const;
    // Null for a mark without a timer; marks() then leaves out the isActive() check.
    QTimer Options::*timer;
};

// A new row here is picked up by defaultsRoundTrip() and marks() with no further change.
const Mark Marks[] = {
    {"Monitor connection", &Settings::Options::monitorConnection, &Options::monitorConnection,
     &Options::Connect_Timer},
    {"Auto-reconnect", &Settings::Options::autoReconnect, &Options::autoReconnectChecked, nullptr},
    {"Event log auto-transfer", &Settings::Options::eventLogAutoTransfer, &Options::eventLogAutoTransfer,
     &Options::EventLog_Timer},
    {"Password visibility", &Settings::Options::showPassword, &Options::showPassword, nullptr},
    {"Router uptime in real time", &Settings::Options::uptimeRealTime, &Options::uptimeRealTime,
     &Options::Uptime_Timer},
    {"Data quota in real time", &Settings::Options::quotaRealTime, &Options::quotaRealTime,
     &Options::Quota_Timer},
    {"Interfaces in real time", &Settings::Options::interfacesRealTime, &Options::interfacesRealTime,
     &Options::Interfaces_Timer},
    {"Task bar visibility", &Settings::Options::hideInTaskBar, &Options::hideInTaskBar, nullptr},
    {"Minimise on startup", &Settings::Options::minimiseOnStartup, &Options::minimiseOnStartup, nullptr},
    {"Telnet on startup", &Settings::Options::telnetOnStartup, &Options::telnetOnStartup, nullptr},
};

// An interval group of the Options menu, the setting its number is saved as, and the timer it sets.
struct Group {
    const char *name;
    int Settings::Options::*setting;
    QTimer Options::*timer;
    std::span<const App::IntervalItem> items;
};

// The order matters: the hand-written rows at the end of intervals_data() refer to these groups by
// index, 0 for "Link check" up to 4 for "Interfaces update".
const Group Groups[] = {
    {"Link check", &Settings::Options::linkCheckSeconds, &Options::Connect_Timer, App::ConnectIntervals},
    {"Transfer interval", &Settings::Options::transferIntervalHours, &Options::EventLog_Timer,
     App::EventLogIntervals},
    {"Uptime update", &Settings::Options::uptimeUpdateSeconds, &Options::Uptime_Timer, App::UptimeIntervals},
    {"Quota update", &Settings::Options::quotaUpdateMinutes, &Options::Quota_Timer, App::QuotaIntervals},
    {"Interfaces update", &Settings::Options::interfacesUpdateSeconds, &Options::Interfaces_Timer,
     App::InterfacesIntervals},
};

} // namespace

class TestOptions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultsRoundTrip();
    void marks_data();
    void marks();
    void intervals_data();
    void intervals();
    void autoReconnectOnlyWhileMonitoring();
};

// The settings of a first start give the menu's own starting state, and back.
void TestOptions::defaultsRoundTrip() {
    const Settings::Options defaults;
    Options options;
    options.load(defaults);
    Settings::Options stored;
    // Every mark starts as the opposite of its default, so the comparison after store() holds only
    // if store() wrote the field.
    for (const Mark &mark : Marks)
        stored.*mark.setting = !(defaults.*mark.setting);
    for (const Group &group : Groups)
        stored.*group.setting = 0;
    options.store(stored);
    for (const Mark &mark : Marks)
        QCOMPARE(stored.*mark.setting, defaults.*mark.setting);
    for (const Group &group : Groups)
        QCOMPARE(stored.*group.setting, defaults.*group.setting);
}

void TestOptions::marks_data() {
    QTest::addColumn<int>("mark");
    QTest::addColumn<bool>("on");
    // The column carries the index because int is a type QTest already knows, while Mark is not
    // registered with it. Ten marks give twenty rows.
    for (int i = 0; i < int(std::size(Marks)); ++i) {
        QTest::addRow("%s on", Marks[i].name) << i << true;
        QTest::addRow("%s off", Marks[i].name) << i << false;
    }
}

// Each mark loads into its menu item (and timer), and is stored back as it was, the others untouched.
void TestOptions::marks() {
    QFETCH(int, mark);
    QFETCH(bool, on);
    const Mark &m = Marks[mark];
    Settings::Options settings;
    // The other settings keep their defaults, so only the mark under test is chosen by the row.
    settings.*m.setting = on;
    // "Auto-reconnect" is only enabled while the connection is monitored.
    if (m.setting == &Settings::Options::autoReconnect)
        settings.monitorConnection = true;

    Options options;
    options.load(settings);
    QCOMPARE((options.*m.shown)(), on);
    // The timer has to follow the mark both ways: running when it is on, stopped when it is off.
    if (m.timer)
        QCOMPARE((options.*m.timer).isActive(), on);

    Settings::Options stored;
    // Inverting the expected values, not the defaults, makes each field differ before store(),
    // including the one under test.
    for (const Mark &other : Marks)
        stored.*other.setting = !(settings.*other.setting);
    options.store(stored);
    for (const Mark &other : Marks)
        QCOMPARE(stored.*other.setting, settings.*other.setting);
}

void TestOptions::intervals_data() {
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("stored");
    for (int i = 0; i < int(std::size(Groups)); ++i) {
        for (const App::IntervalItem &item : Groups[i].items) {
            QTest::addRow("%s %s", Groups[i].name, item.caption)
                << i << item.settingNumber << item.intervalMs << item.settingNumber;
        }
    }
    // A number no menu item has leaves the interval the menu starts with.
    QTest::newRow("Link check 7") << 0 << 7 << 15000 << 15;
    // Hand-written rows hold group index, number loaded, timer interval and number stored back.
    // Here 0 falls back to 24 hours: 24 * 3600 * 1000 = 86400000 ms.
    QTest::newRow("Transfer interval 0") << 1 << 0 << 86400000 << 24;
    QTest::newRow("Uptime update -1") << 2 << -1 << 1000 << 1;
    // The fallback is 15 minutes, 15 * 60 * 1000 = 900000 ms, and 15 replaces the unknown 1000
    // when stored.
    QTest::newRow("Quota update 1000") << 3 << 1000 << 900000 << 15;
    QTest::newRow("Interfaces update 1") << 4 << 1 << 15000 << 15;
}

// Each stored number picks its menu item's timer interval, and that item's number is stored back.
void TestOptions::intervals() {
    QFETCH(int, group);
    QFETCH(int, number);
    QFETCH(int, intervalMs);
    QFETCH(int, stored);
    const Group &g = Groups[group];
    Settings::Options settings;
    settings.*g.setting = number;

    Options options;
    options.load(settings);
    QCOMPARE((options.*g.timer).interval(), intervalMs);

    Settings::Options back;
    back.*g.setting = 0;
    options.store(back);
    QCOMPARE(back.*g.setting, stored);
}

// Loading auto-reconnect without monitoring clears the mark as well as disabling it, so the saved
// choice is not kept for later.
void TestOptions::autoReconnectOnlyWhileMonitoring() {
    Settings::Options settings;
    settings.autoReconnect = true;
    settings.monitorConnection = false;
    Options options;
    options.load(settings);
    QVERIFY(!options.autoReconnectChecked());
    QVERIFY(!options.autoReconnectEnabled());
    // The same struct still holds autoReconnect = true here, so the false checked next can only
    // come from store().
    options.store(settings);
    QVERIFY(!settings.autoReconnect);
}

QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
