#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "monitor/clock.h"
#include "monitor/router.h"
#include "snmp/counters.h"

namespace Monitor {

/// Who asked for a quota display update.
enum class QuotaCaller { PageControl, UpdateButton, Timer, MainWindow };
/// The radio choice: `Down_RBut` or `DownUp_RBut`.
enum class QuotaData { DownloadOnly, DownloadUpload };
/// The colour of `In_ProgressBar`: green (0,128,0), yellow (255,255,0), red (255,0,0).
enum class BarColour { Green, Yellow, Red };

/// The bar's colour for a position: 85 and up red, 65 and up yellow, else green.
BarColour BarColourFor(int position);

/// One of the WAN interface's 32-bit octet counters, followed from reading to reading so that a
/// wrap past 4294967295 and a router restart are both counted right.
struct OctetCounter {
    bool known = false;       ///< a reading has been taken
    double Now = 0;           ///< the last reading (`InOctetsNow`, `OutOctetsNow`)
    double Base = 0;          ///< the reading at the last calculation (`InOctetsBase`, `OutOctetsBase`)
    double Counted = 0;       ///< bytes counted since the last calculation; never falls on its own
    std::uint64_t uptime = 0; ///< the router's sysUpTime at the last reading

    /// Adds what passed since the last reading: a lower reading is a wrap (2^32 more) unless the
    /// uptime went back, when the router restarted and its counter began again at 0.
    void take(std::uint64_t reading, std::uint64_t uptimeTicks);
    /// The last reading becomes the baseline; nothing counted since.
    void rebase();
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

/// The data quota: calculation, display update, unit buttons and the monthly reset.
class Quota {
public:
    explicit Quota(Clock &clock, QLocale locale = QLocale());
    Q_DISABLE_COPY_MOVE(Quota)

    const QuotaModel &model() const { return m_model; }
    const QuotaDisplay &display() const { return m_display; }
    /// `BytesPerGigabyte` and `BytesPerMegabyte`.
    const Snmp::IspUnits &units() const { return m_units; }
    /// The units as loaded from the settings.
    void setUnits(const Snmp::IspUnits &units) { m_units = units; }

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
    QCoro::Task<QuotaResult> QuotaClick(Router router, QByteArray wanIndex, QuotaCaller caller,
                                        QuotaView view);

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

    /// The latest date on or before `today` on which a period begins: the reset day of this month or
    /// the last, or that month's last day when the month is shorter. Nothing for reset day 0.
    static std::optional<QDate> LatestResetDate(const QDate &today, int resetDay);

private:
    QString numberText(double value) const;
    std::optional<double> parseBox(const QString &text) const;

    Clock &m_clock;
    QLocale m_locale;
    Snmp::IspUnits m_units;
    QuotaModel m_model;
    QuotaDisplay m_display;
    int m_resetDay = 0;
    std::optional<QDate> m_lastReset;
    std::function<void(const QString &)> m_writeResetDate;
    quint64 m_generation =
        0; ///< counts changes of the counters, so a slower read does not overwrite a newer one
    bool m_calculating = false;
    bool m_ticking = false;
};

/// Today's date as the settings and `LastResetDate_Label` write it: the locale's short format.
QString ShortDateText(const QDate &date, const QLocale &locale = QLocale());
/// Reads a short-format date back; a two-digit year is taken in this century.
std::optional<QDate> ParseShortDate(const QString &text, const QLocale &locale = QLocale());

} // namespace Monitor
