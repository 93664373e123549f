#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/caller.h"
#include "common/colour.h"
#include "common/units.h"
#include "monitor/clock.h"
#include "monitor/router.h"
#include "settings/settingsfile.h"
#include "snmp/client.h"

namespace Monitor {

/// The radio choice: `Down_RBut` or `DownUp_RBut`.
enum class QuotaData { DownloadOnly, DownloadUpload };
/// The colour of `In_ProgressBar`.
using BarColour = Palette::Colour;

/// The bar's colour for a position: `Palette::quotaColour`.
BarColour BarColourFor(int position);

/// How the ledger booked one reading of a counter.
enum class LedgerDecision {
    Baseline, ///< the first reading (or one of another router): it only sets the baseline
    Growth,   ///< the plain difference
    Wrap,     ///< the counter passed 4294967295: 2^32 more
    Restart,  ///< the router restarted: the counter began again at 0
    /// a reading the line's rate cannot explain: nothing is counted and it becomes the new baseline
    Unexplained,
};

/// Which octet counters the ledger reads.
enum class CounterWidth {
    Bits32, ///< ifInOctets and ifOutOctets: they wrap past 4294967295
    Bits64, ///< ifHCInOctets and ifHCOutOctets (v2c): they never wrap, so a lower reading is a restart
};

/// When a reading was taken: sysUpTime, the computer's clock and the line's sync rate.
struct ReadingTime {
    std::uint64_t uptimeTicks = 0; ///< sysUpTime, hundredths of a second
    QDateTime at;                  ///< invalid: the computer's clock is not used
    std::optional<double> kbps;    ///< sync rate in kbit/s in the counter's direction; none: unknown
    /// The steady clock in milliseconds (Clock::steadyMs): within one run, the time between two
    /// readings comes from it, whatever the computer's clock did meanwhile.
    std::optional<std::int64_t> steadyMs = std::nullopt;
};

/// What one reading added, and why.
struct CounterStep {
    LedgerDecision decision = LedgerDecision::Baseline;
    double added = 0;
};

/// The most bytes a line can carry in `seconds` at `kbps` (a generous fixed rate when unknown), with a
/// margin for rate changes and framing.
double MaxBytesIn(double seconds, std::optional<double> kbps);

/// One of the WAN interface's 32-bit octet counters, followed from reading to reading so that a
/// wrap past 4294967295 and a router restart are both counted right.
struct OctetCounter {
    bool known = false;       ///< a reading has been taken
    double Now = 0;           ///< the last reading (`InOctetsNow`, `OutOctetsNow`)
    double Base = 0;          ///< the reading at the last calculation (`InOctetsBase`, `OutOctetsBase`)
    double Counted = 0;       ///< bytes counted since the last calculation; never falls on its own
    std::uint64_t uptime = 0; ///< the router's sysUpTime at the last reading
    QDateTime at;             ///< when the last reading came in (invalid: unknown)
    std::optional<std::int64_t> steadyMs;      ///< the steady clock at the last reading (none: another run)
    CounterWidth width = CounterWidth::Bits32; ///< the counter's width: 64 bits know no wrap

    /// What a new reading would add, decided against the last one. The router restarted when its
    /// uptime went back (not across its own 32-bit turn), or when it has been up for less time than
    /// passed since the last reading (a router up longer cannot have restarted meanwhile); then the
    /// counter holds what came since the restart. Else a lower 32-bit reading is a wrap when the line
    /// could have carried that much, and any lower reading that the line could have carried since 0
    /// means the counter began again. Else the plain difference. Whatever the decision, nothing more
    /// than the line could carry in the time is counted: such a reading is Unexplained.
    CounterStep classify(std::uint64_t reading, const ReadingTime &time) const;
    /// Books a reading (see classify) and makes it the last one.
    CounterStep take(std::uint64_t reading, const ReadingTime &time);
    /// Books a reading whose time is known by the uptime alone.
    CounterStep take(std::uint64_t reading, std::uint64_t uptimeTicks) {
        return take(reading, ReadingTime{uptimeTicks, {}, {}});
    }
    /// The last reading becomes the baseline; nothing counted since.
    void rebase();
};

/// One line of the ledger's log: what a reading was and what it added.
struct LedgerEntry {
    QDateTime at;
    QString text; ///< e.g. "in 1234 (wrap, +5.0 MB), out 99 (plain, +0.1 MB), uptime 3d 4h"
};

/// `QuotaModel`: the counters, the full quota and the amount used before the baseline.
struct QuotaModel {
    OctetCounter In, Out;
    double QuotaBytes = 0;     ///< full quota in bytes
    double PriorUsedBytes = 0; ///< used quota in bytes at the last calculation

    /// Bytes used so far under the radio choice.
    double UsedBytes(QuotaData data) const;
};

/// What the Quota page's display shows; the window copies it to the controls after each call.
struct QuotaDisplay {
    int In_ProgressBar = 0; ///< 0 to 100
    QString PercentUsed_Label = QStringLiteral("------");
    QString QuotaRemaining_Label = QStringLiteral("----");
    QString LastResetDate_Label = QStringLiteral("------");
    BarColour barColour() const { return BarColourFor(In_ProgressBar); }
};

/// What the window inputs the display update needs besides the router.
struct QuotaView {
    bool quotaPageActive = false;   ///< the Quota page is the active page
    bool quotaTimerEnabled = false; ///< `Quota_Timer` runs ("Display in real time" checked)
    QuotaData data = QuotaData::DownloadOnly;
};

/// What one quota routine produced, beyond the display and the model it keeps.
struct QuotaResult {
    bool ran = true; ///< false: the routine was already running; nothing done
    QString status;  ///< the status bar text at the end (empty: leave it)
    bool beep = false;
    std::optional<int> helpContext; ///< 120 for PageControl, GetValues_But and Help_But
    std::optional<QString> warning; ///< a message box titled "Warning" with an OK button
    std::optional<QString> message; ///< a plain message box: a box holds a text that is not usable
};

/// What one `Quota_Timer` tick produced.
struct QuotaTickResult {
    bool reset = false;                     ///< a new quota period began
    std::optional<QString> MBUsed_Edit;     ///< new text for `MBUsed_Edit` ("0" after a reset)
    std::optional<QuotaResult> calculation; ///< the reset's calculation
    QuotaResult display;                    ///< the display update
};

/// What one reading of the ledger's own (`Ledger_Timer`, start-up, close) produced.
struct LedgerTickResult {
    bool ran = true;                        ///< false: a reading was already under way
    bool read = false;                      ///< the counters were read and booked
    double added = 0;                       ///< bytes this reading added
    bool saveDue = false;                   ///< counted traffic has waited long enough to be saved
    bool reset = false;                     ///< a new quota period began
    std::optional<QString> MBUsed_Edit;     ///< "0" after a reset
    std::optional<QuotaResult> calculation; ///< the reset's calculation
};

/// What one reading of the ledger's own booked, for an observer such as the line history.
struct LedgerBooking {
    QDateTime at;
    std::optional<std::uint64_t> inOctets, outOctets;
    LedgerDecision decision = LedgerDecision::Baseline; ///< of the in counter (else the out one)
    double added = 0;                                   ///< bytes this reading added
};

/// The data quota: calculation, display update, unit buttons and the monthly reset.
class Quota {
public:
    explicit Quota(Clock &clock, QLocale locale = QLocale());
    Q_DISABLE_COPY_MOVE(Quota)

    const QuotaModel &model() const { return m_model; }
    const QuotaDisplay &display() const { return m_display; }
    /// `BytesPerGigabyte` and `BytesPerMegabyte`.
    const Units::IspUnits &units() const { return m_units; }
    /// The units as loaded from the settings.
    void setUnits(const Units::IspUnits &units) { m_units = units; }

    /// "Redefine" beside `Gbytes_Edit`: takes the box's number as `BytesPerGigabyte`. On a text that
    /// is not a positive number, the message to show; the unit is unchanged.
    std::optional<QString> ReDefGB_ButClick(const QString &Gbytes_Edit);
    /// "Redefine" beside `MBytes_Edit`, likewise for `BytesPerMegabyte`.
    std::optional<QString> ReDefMB_ButClick(const QString &MBytes_Edit);

    /// "Calculate": takes the WAN counters as the new baseline, the full quota from `GBQuota_Edit`
    /// and the used megabytes from `MBUsed_Edit`. The texts are checked before anything is read.
    QCoro::Task<QuotaResult> CalcQuota_ButClick(Router router, QByteArray wanIndex, QString GBQuota_Edit,
                                                QString MBUsed_Edit);
    /// The display update (`QuotaClick`).
    QCoro::Task<QuotaResult> QuotaClick(Router router, QByteArray wanIndex, Refresh::Caller caller,
                                        QuotaView view);

    /// Whoever shows the display (the Quota page) runs its display update through this, so that an
    /// observer such as the tray can ask for one and then read `display()` without knowing the page.
    void setDisplayUpdate(std::function<QCoro::Task<>(Refresh::Caller)> update) {
        m_displayUpdate = std::move(update);
    }
    /// The display update of whoever shows the display; nothing while nobody does.
    QCoro::Task<> updateDisplay(Refresh::Caller caller);

    /// The reset day, 0 (never) to 31.
    void setResetDay(int day) { m_resetDay = day; }
    int resetDay() const { return m_resetDay; }
    /// The stored "Last reset date" text ("------" when there was none), shown in `LastResetDate_Label`.
    void setLastResetDate(const QString &text);
    /// Whether the quota period that began on the latest reset day has been started (the reset is
    /// done for it).
    bool QuotaResetDone() const;
    /// Writes "Last reset date" to the settings file at once; called with the new date text.
    void setLastResetDateWriter(std::function<void(const QString &)> writer) {
        m_writeResetDate = std::move(writer);
    }

    /// One `Quota_Timer` tick: the monthly reset when due, then the display update as a timer.
    QCoro::Task<QuotaTickResult> Quota_TimerTimer(Router router, QByteArray wanIndex, QString GBQuota_Edit,
                                                  QuotaView view);

    /// The used quota in megabytes as the settings file stores it at close ("MBUsed").
    QString MBUsedText(QuotaData data) const;

    /// A reading of the ledger's own, whatever page is shown: the reset when due, then the WAN
    /// counters, sysUpTime and the line's sync rates, booked without touching the display.
    QCoro::Task<LedgerTickResult> LedgerTick(Router router, QByteArray wanIndex, QString GBQuota_Edit);
    /// Whether a reset moment (the reset day at midnight, or a shorter month's last day) lies after
    /// the last check and not after `now`. Changing the day therefore never resets by itself.
    bool ResetDue(const QDateTime &now) const;
    /// The last time the reset day was checked.
    std::optional<QDateTime> lastCheck() const { return m_lastCheck; }

    /// What the settings keep of the ledger: readings, the exact used amount and the last check.
    Settings::Ledger ledgerState(QuotaData data) const;
    /// Takes the stored ledger back at start-up: the stored readings become the baseline (the first
    /// reading from another router or WAN row starts a new one), and the exact amount replaces
    /// "MBUsed" when that still matches it.
    void restoreLedger(const Settings::Ledger &state, const QString &MBUsed, QuotaData data);
    /// Called after each reading of the ledger's own that booked the counters.
    void setLedgerObserver(std::function<void(const LedgerBooking &)> observer) {
        m_ledgerObserver = std::move(observer);
    }
    /// The ledger's log, oldest first (the last 200 readings).
    const std::deque<LedgerEntry> &ledgerLog() const { return m_log; }
    /// The log as text, one line a reading.
    QString ledgerLogText() const;
    /// A calculation whose `MBUsed_Edit` still holds what the ledger last showed keeps the exact amount
    /// counted rather than the rounded box; the page tells the ledger that text here.
    void setShownMBUsed(const QString &text, QuotaData data) {
        m_shownMBUsed = text;
        m_shownData = data;
    }
    /// Whether a reading of the ledger's own is waiting for the router.
    bool ledgerReadingUnderway() const { return m_ledgerReading; }
    /// Whether traffic was counted since the last save.
    bool unsaved() const { return m_unsaved; }
    /// The ledger was saved.
    void markSaved() {
        m_unsaved = false;
        m_lastSave = m_readingClock->now();
    }
    /// The clock that stamps readings (the date clock unless set): the window's tests move the date
    /// while the router's uptime runs in real time.
    void setReadingClock(Clock &clock) { m_readingClock = &clock; }
    /// How long counted traffic may wait before it is saved.
    void setSaveInterval(int seconds) { m_saveSeconds = seconds; }

    /// The latest date on or before `today` on which a period begins: the reset day of this month or
    /// the last, or that month's last day when the month is shorter. Nothing for reset day 0.
    static std::optional<QDate> LatestResetDate(const QDate &today, int resetDay);

private:
    struct Readings {
        bool ok = false;
        bool notNumber = false; ///< ifInOctets or ifOutOctets answered with a text that is no count
        std::optional<std::uint64_t> in, out, uptime;
        QDateTime at;
        std::optional<std::int64_t> steadyMs;
        CounterWidth width = CounterWidth::Bits32;
    };
    /// Where readings of that width come from: the router address and WAN row, and " 64-bit" for
    /// the 64-bit counters, so that a change of width starts a new baseline.
    static QString sourceOf(const Router &router, const QByteArray &wanIndex, CounterWidth width);
    QCoro::Task<Readings> read(Router router, QByteArray wanIndex, bool withRates);
    /// The rest of a reading once the octet counters of `width` are in: sysUpTime and the rates.
    QCoro::Task<Readings> finishRead(Router router, Snmp::GetResult in, Snmp::GetResult out,
                                     CounterWidth width, bool withRates);
    /// Books a reading of both counters into the model and the log; what it added.
    double book(const Readings &readings, const QString &source);
    void log(const QString &text);
    /// Checks the reset day and moves the last check to now; starts a new period when one is due.
    bool checkReset();

    QString numberText(double value) const;
    std::optional<double> parseBox(const QString &text) const;

    Clock &m_clock;
    Clock *m_readingClock;
    QLocale m_locale;
    Units::IspUnits m_units;
    QuotaModel m_model;
    QuotaDisplay m_display;
    std::function<QCoro::Task<>(Refresh::Caller)> m_displayUpdate;
    /// Expires with this object: a coroutine suspended in a read checks it before it touches a member.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    int m_resetDay = 0;
    std::optional<QDate> m_lastReset;
    std::function<void(const QString &)> m_writeResetDate;
    quint64 m_generation =
        0; ///< counts changes of the counters, so a slower read does not overwrite a newer one
    bool m_calculating = false;
    bool m_ticking = false;
    bool m_ledgerReading = false;
    std::optional<QDateTime> m_lastCheck;
    std::optional<double> m_downKbps, m_upKbps;
    QString m_source; ///< router address and WAN row of the readings in the model
    std::deque<LedgerEntry> m_log;
    QString m_shownMBUsed;
    QuotaData m_shownData = QuotaData::DownloadOnly;
    bool m_unsaved = false;
    QDateTime m_lastSave;
    int m_saveSeconds = 300;
    std::function<void(const LedgerBooking &)> m_ledgerObserver;
    std::optional<LedgerDecision> m_lastDecision; ///< of the last booking
};

} // namespace Monitor
