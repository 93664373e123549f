#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "settings/settingsfile.h"

namespace Notify {

/// What a notice is about.
enum class Kind {
    LinkDropped,
    LinkRecovered,
    RouterSilent,
    RouterAnswering,
    QuotaMark,
    LineWeak,
    LineRecovered,
};

/// The pages a notice opens, by their object names in the window.
namespace PageName {
inline constexpr char System[] = "GenSysInfo";
inline constexpr char Quota[] = "Quota_Tab";
inline constexpr char Adsl[] = "ADSL";
} // namespace PageName

/// One reading of whatever the caller knows at `at`; a field left empty was not read this time and
/// leaves its watch as it is. The connection poll fills the router and PPP fields, the ADSL page the
/// noise margin, the quota ledger the quota fields.
struct Reading {
    QDateTime at;
    std::optional<bool> routerAnswered; ///< the router answered the poll
    std::optional<bool> pppUp;          ///< the PPP link is up (empty: unknown, e.g. no answer)
    std::optional<double> quotaPercent; ///< used quota in per cent of the full quota
    QString quotaPeriod;                ///< names the quota period the percentage belongs to
    std::optional<double> downSnrDb;    ///< the downstream noise margin in dB
    QString dropKind;                   ///< why the link dropped, when known (e.g. "idle timeout")
};

/// One notice to show: a title, a body with the figures, and the page its default action opens.
struct Notice {
    Kind kind = Kind::LinkDropped;
    QString title;
    QString body;
    QString page; ///< object name of the page to open, see PageName
    QDateTime at; ///< when the change began
};

/// A plain English length of time: "45 seconds", "1 minute", "3 minutes", "1 hour 5 minutes",
/// "2 days 3 hours". Beyond a minute, seconds are dropped; beyond a day, minutes are.
QString DurationText(qint64 seconds);

/// The number a field text such as "12.5 dB" starts with; nothing for a text without one ("------").
std::optional<double> DecibelsFromText(const QString &text);

/// The quota marks announced, in per cent of the quota, lowest first.
inline constexpr int QuotaMarks[] = {80, 90, 100};

/// Turns readings into notices. Every change must hold for `debounceReadings` readings in a row
/// before it is announced, so that one failed or odd reading never alarms. The watches start from
/// a healthy line: router answering, link up, margin fine.
class Notifier {
public:
    explicit Notifier(Settings::Notifications settings = {});

    /// The switches, thresholds and the quota marks announced so far.
    const Settings::Notifications &settings() const { return m_settings; }
    /// New switches and thresholds; the watches and the announced quota marks stay as they are.
    void setOptions(const Settings::Notifications &settings);
    /// Called with the settings each time the announced quota marks change (to be stored at once).
    void setMarksWriter(std::function<void(const Settings::Notifications &)> writer) {
        m_writeMarks = std::move(writer);
    }

    /// Takes one reading; the notices it confirmed, in the order link, router, quota, line. Notices
    /// of a kind that is switched off are not given, but its watch goes on.
    QList<Notice> take(const Reading &reading);

private:
    /// A two-state watch: the confirmed state and the run of readings that disagree with it.
    struct Watch {
        bool confirmed = true;
        int run = 0;
        QDateTime runStart;  ///< the first reading of the run
        QDateTime changedAt; ///< when the confirmed state began
        QString runDetail;   ///< what the first reading of the run said beyond the state
        /// A reading of `state`; empty: this reading did not look, and the run goes on as it was.
        /// True when it confirms a change.
        bool feed(std::optional<bool> state, const QDateTime &at, int needed, const QString &detail = {});
    };

    void takeQuota(const Reading &reading, QList<Notice> &notices);
    int needed() const { return std::max(1, m_settings.debounceReadings); }

    Settings::Notifications m_settings;
    std::function<void(const Settings::Notifications &)> m_writeMarks;
    Watch m_link, m_router, m_line;
    int m_quotaRun = 0;
};

/// Where a notice goes.
enum class Route {
    Desktop, ///< the desktop's notification service
    Balloon, ///< the tray icon's balloon
    None,    ///< neither: the tray lamps and the window are all there is
};

/// The desktop service where one answers, else the tray's balloon where the icon is shown.
Route ChooseRoute(bool serviceAnswers, bool trayIconShown);

} // namespace Notify
