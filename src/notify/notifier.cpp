/*
 * Turns a stream of readings into notices by feeding each field to its own debounced state. Link,
 * router and noise margin each have a two-state Watch, while the quota climbs through marks and
 * keeps a separate run counter. States advance even when their notices are switched off, so
 * switching one on later does not announce old changes. Announced quota marks live in the settings
 * and are handed to the writer whenever they change. The text helpers at the top serve the notice
 * bodies.
 */
#include "notifier.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <utility>

namespace Notify {

namespace {

using namespace Qt::StringLiterals;

QString counted(qint64 count, const QString &one, const QString &many) {
    return u"%1 %2"_s.arg(count).arg(count == 1 ? one : many);
}

QString clockText(const QDateTime &at) {
    return at.isValid() ? at.toString(u"HH:mm"_s) : u"an unknown time"_s;
}

QString dbText(double db) {
    return QLocale::c().toString(db, 'f', 1) + u" dB"_s;
}

} // namespace

// A negative length counts as 0. 3900 seconds give 1 hour and 65 % 60 = 5 minutes, "1 hour 5
// minutes"; 86700 give "1 day", as minutes are left out once there are days. From 60 seconds up at
// least one part is non-zero, so the text is not empty.
QString DurationText(qint64 seconds) {
    seconds = std::max<qint64>(0, seconds);
    if (seconds < 60)
        return counted(seconds, u"second"_s, u"seconds"_s);
    const qint64 minutes = seconds / 60 % 60;
    const qint64 hours = seconds / 3600 % 24;
    const qint64 days = seconds / 86400;
    QStringList parts;
    if (days > 0)
        parts << counted(days, u"day"_s, u"days"_s);
    if (hours > 0)
        parts << counted(hours, u"hour"_s, u"hours"_s);
    if (minutes > 0 && days == 0)
        parts << counted(minutes, u"minute"_s, u"minutes"_s);
    return parts.join(QLatin1Char(' '));
}

std::optional<double> DecibelsFromText(const QString &text) {
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    // Takes the longest prefix of digits and points, with a minus allowed only in first place.
    // "12.5 dB" yields "12.5", while "------" yields just "-", which fails to convert and so
    // returns nothing.
    while (end < trimmed.size() && (trimmed.at(end).isDigit() || trimmed.at(end) == QLatin1Char('.') ||
                                    (end == 0 && trimmed.at(end) == QLatin1Char('-'))))
        ++end;
    bool ok = false;
    const double number = QLocale::c().toDouble(trimmed.left(end), &ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

Route ChooseRoute(bool serviceAnswers, bool trayIconShown) {
    if (serviceAnswers)
        return Route::Desktop;
    return trayIconShown ? Route::Balloon : Route::None;
}

// Counts readings in a row that contradict the confirmed state. With neededRun 3 and contradicting
// readings at 10:00, 10:01 and 10:02, the third flips the state and changedAt becomes 10:00. One
// agreeing reading in between sets the count back to 0, whereas an empty one leaves it alone.
bool Notifier::Watch::feed(std::optional<bool> state, const QDateTime &at, int neededRun,
                           const QString &detail) {
    if (!state)
        return false;
    if (*state == confirmed) {
        run = 0;
        return false;
    }
    // Time and detail come from the first reading of the run, because that is when the change
    // began. The detail outlives the confirmation so that take() can quote it.
    if (run == 0) {
        runStart = at;
        runDetail = detail;
    }
    if (++run < neededRun)
        return false;
    confirmed = *state;
    changedAt = runStart;
    run = 0;
    return true;
}

Notifier::Notifier(Settings::Notifications settings)
    : m_settings(std::move(settings)) {}

// The quota period and mark are progress rather than options. Taking them from the caller's copy
// could bring back an older mark and announce it twice.
void Notifier::setOptions(const Settings::Notifications &settings) {
    const QString period = m_settings.quotaPeriod;
    const int announced = m_settings.quotaAnnounced;
    m_settings = settings;
    m_settings.quotaPeriod = period;
    m_settings.quotaAnnounced = announced;
}

QList<Notice> Notifier::take(const Reading &reading) {
    QList<Notice> notices;
    const QDateTime &at = reading.at;

    // A poll the router did not answer leaves pppUp empty: it says nothing about the link.
    const QDateTime downSince = m_link.changedAt;
    // The feed stands left of && so that the watch moves on even with the switch off. It
    // overwrites changedAt, which is why the start of the previous state is saved beforehand.
    if (m_link.feed(reading.pppUp, at, needed(), reading.dropKind) && m_settings.linkDrops) {
        if (!m_link.confirmed) {
            QString body = u"The PPP link went down at %1."_s.arg(clockText(m_link.changedAt));
            if (!m_link.runDetail.isEmpty())
                body += u" Cause: %1."_s.arg(m_link.runDetail);
            notices.append({Kind::LinkDropped, u"Connection dropped"_s, body, QLatin1String(PageName::Adsl),
                            m_link.changedAt});
        } else {
            // The outage runs from the first down reading to the first up reading: 10:00 to 10:07
            // gives "7 minutes". With no valid start, or a clock set back in between, the result
            // is negative and the body leaves the length out.
            const qint64 down = downSince.isValid() ? downSince.secsTo(m_link.changedAt) : -1;
            const QString body = down >= 0
                                     ? u"The PPP link is up again at %1 after %2 down."_s.arg(
                                           clockText(m_link.changedAt), DurationText(down))
                                     : u"The PPP link is up again at %1."_s.arg(clockText(m_link.changedAt));
            notices.append({Kind::LinkRecovered, u"Connection restored"_s, body,
                            QLatin1String(PageName::Adsl), m_link.changedAt});
        }
    }

    // Saved before the feed below replaces it, as with the link.
    const QDateTime silentSince = m_router.changedAt;
    if (m_router.feed(reading.routerAnswered, at, needed()) && m_settings.routerSilence) {
        if (!m_router.confirmed) {
            notices.append({Kind::RouterSilent, u"Router not answering"_s,
                            u"The router has not answered since %1."_s.arg(clockText(m_router.changedAt)),
                            QLatin1String(PageName::System), m_router.changedAt});
        } else {
            const qint64 silent = silentSince.isValid() ? silentSince.secsTo(m_router.changedAt) : -1;
            const QString body =
                silent >= 0
                    ? u"The router answers again after %1 without an answer."_s.arg(DurationText(silent))
                    : u"The router answers again."_s;
            notices.append({Kind::RouterAnswering, u"Router answering again"_s, body,
                            QLatin1String(PageName::System), m_router.changedAt});
        }
    }

    takeQuota(reading, notices);

    if (reading.downSnrDb) {
        // With a threshold of 6 dB and a hysteresis of 2 dB, a fine line turns weak below 6, and a
        // weak one needs 8 to count as fine. A margin wavering around 6 therefore does not flip
        // the state back and forth.
        const double snr = *reading.downSnrDb;
        // Hysteresis: a weak line must climb past threshold + hysteresis to count as recovered.
        const bool fine = m_line.confirmed ? snr >= m_settings.snrThresholdDb
                                           : snr >= m_settings.snrThresholdDb + m_settings.snrHysteresisDb;
        // The weak notice quotes runDetail, the margin that began the run, to match the time
        // beside it. The recovery notice quotes the current margin.
        if (m_line.feed(fine, at, needed(), dbText(snr)) && m_settings.weakLine) {
            if (!m_line.confirmed)
                notices.append(
                    {Kind::LineWeak, u"Weak line"_s,
                     u"The downstream noise margin fell to %1 at %2, below %3."_s.arg(
                         m_line.runDetail, clockText(m_line.changedAt), dbText(m_settings.snrThresholdDb)),
                     QLatin1String(PageName::Adsl), m_line.changedAt});
            else
                notices.append(
                    {Kind::LineRecovered, u"Line margin recovered"_s,
                     u"The downstream noise margin is back at %1 (%2 or more counts as recovered)."_s.arg(
                         dbText(snr), dbText(m_settings.snrThresholdDb + m_settings.snrHysteresisDb)),
                     QLatin1String(PageName::Adsl), m_line.changedAt});
        }
    }
    return notices;
}

// Announces the highest mark reached, once per period. A reading without a percentage leaves the
// run and the period untouched.
void Notifier::takeQuota(const Reading &reading, QList<Notice> &notices) {
    if (!reading.quotaPercent)
        return;
    const double percent = *reading.quotaPercent;
    if (reading.quotaPeriod != m_settings.quotaPeriod) {
        // A new period: every mark is armed again.
        m_settings.quotaPeriod = reading.quotaPeriod;
        m_settings.quotaAnnounced = 0;
        m_quotaRun = 0;
        if (m_writeMarks)
            m_writeMarks(m_settings);
    }
    int crossed = 0;
    // The marks are in ascending order, so the last match is the highest: 93 % gives 90, and 80
    // gets no notice of its own if it was not announced before.
    for (const int mark : QuotaMarks) {
        if (percent >= mark)
            crossed = mark;
    }
    // Marks announced stay announced for the period, whatever later readings say.
    if (crossed <= m_settings.quotaAnnounced) {
        // A reading that reaches no new mark breaks the run, so the count starts afresh.
        m_quotaRun = 0;
        return;
    }
    if (++m_quotaRun < needed())
        return;
    m_quotaRun = 0;
    // Recorded and stored before the switch is checked, so a mark passed while quota notices are
    // off is not announced when they are turned on.
    m_settings.quotaAnnounced = crossed;
    if (m_writeMarks)
        m_writeMarks(m_settings);
    if (!m_settings.quotaMarks)
        return;
    // Rounded down so that 99.7 % reads as 99 and the text does not claim a full quota too early.
    const QString used = QString::number(static_cast<qint64>(std::floor(percent)));
    if (crossed >= 100)
        notices.append({Kind::QuotaMark, u"Quota used up"_s,
                        u"The whole data quota of this period is used (%1 %)."_s.arg(used),
                        QLatin1String(PageName::Quota), reading.at});
    else
        notices.append({Kind::QuotaMark, u"Quota %1 % used"_s.arg(crossed),
                        u"%1 % of this period's data quota is used (%2 % now)."_s.arg(crossed).arg(used),
                        QLatin1String(PageName::Quota), reading.at});
}

} // namespace Notify
