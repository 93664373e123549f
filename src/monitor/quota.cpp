#include "quota.h"

#include <algorithm>
#include <cmath>

#include "snmp/client.h"

namespace Monitor {

namespace {

const QString Ready = QStringLiteral(" Ready");
const QString RouterError = QStringLiteral(" Error: Check IP address and/or SNMP community name");
const QByteArray SysUpTime = QByteArrayLiteral("1.3.6.1.2.1.1.3.0");
constexpr double Wrap = 4294967296.0;

QByteArray inOctets(const QByteArray &wanIndex) {
    return "1.3.6.1.2.1.2.2.1.10." + wanIndex;
}

QByteArray outOctets(const QByteArray &wanIndex) {
    return "1.3.6.1.2.1.2.2.1.16." + wanIndex;
}

QString notUsable(const QString &caption, const QString &text, const QString &what) {
    return QStringLiteral("The box \"%1\" holds \"%2\", which is not %3. Nothing was changed.")
        .arg(caption, text, what);
}

} // namespace

BarColour BarColourFor(int position) {
    if (position >= 85)
        return BarColour::Red;
    if (position >= 65)
        return BarColour::Yellow;
    return BarColour::Green;
}

void OctetCounter::take(std::uint64_t reading, std::uint64_t uptimeTicks) {
    const auto value = static_cast<double>(reading);
    if (known) {
        if (uptimeTicks < uptime)
            Counted += value; // restarted: the counter began again at 0
        else if (value < Now)
            Counted += value + Wrap - Now;
        else
            Counted += value - Now;
    } else {
        Base = value;
    }
    known = true;
    Now = value;
    uptime = uptimeTicks;
}

void OctetCounter::rebase() {
    Base = Now;
    Counted = 0;
}

double QuotaModel::UsedBytes(QuotaData data) const {
    double used = PriorUsedBytes + In.Counted;
    if (data == QuotaData::DownloadUpload)
        used += Out.Counted;
    return used;
}

Quota::Quota(Clock &clock, QLocale locale)
    : m_clock(clock)
    , m_locale(std::move(locale)) {}

QString Quota::numberText(double value) const {
    QLocale plain = m_locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> Quota::parseBox(const QString &text) const {
    return Snmp::ParseNumber(text, m_locale);
}

std::optional<QString> Quota::ReDefGB_ButClick(const QString &Gbytes_Edit) {
    const auto value = parseBox(Gbytes_Edit);
    if (!value || !(*value > 0)) {
        return notUsable(QStringLiteral("ISP defines one gigabyte as"), Gbytes_Edit,
                         QStringLiteral("a number of bytes above 0 (such as 1073741824 or 1000000000)"));
    }
    m_units.BytesPerGigabyte = *value;
    return std::nullopt;
}

std::optional<QString> Quota::ReDefMB_ButClick(const QString &MBytes_Edit) {
    const auto value = parseBox(MBytes_Edit);
    if (!value || !(*value > 0)) {
        return notUsable(QStringLiteral("ISP defines one megabyte as"), MBytes_Edit,
                         QStringLiteral("a number of bytes above 0 (such as 1048576 or 1000000)"));
    }
    m_units.BytesPerMegabyte = *value;
    return std::nullopt;
}

QCoro::Task<QuotaResult> Quota::CalcQuota_ButClick(Router router, QByteArray wanIndex, QString GBQuota_Edit,
                                                   QString MBUsed_Edit) {
    QuotaResult result;
    if (m_calculating) {
        result.ran = false;
        co_return result;
    }
    const auto gigabytes = parseBox(GBQuota_Edit);
    if (!gigabytes || *gigabytes < 0) {
        result.status = Ready;
        result.message = notUsable(QStringLiteral("Your full quota in gigabytes:"), GBQuota_Edit,
                                   QStringLiteral("a number of gigabytes of 0 or more (such as 10 or %1)")
                                       .arg(m_locale.toString(2.5)));
        co_return result;
    }
    const auto megabytes = parseBox(MBUsed_Edit);
    if (!megabytes || *megabytes < 0) {
        result.status = Ready;
        result.message = notUsable(QStringLiteral("Current used quota in megabytes:"), MBUsed_Edit,
                                   QStringLiteral("a number of megabytes of 0 or more (such as 0 or 1500)"));
        co_return result;
    }

    m_calculating = true;
    const auto in = co_await router.client->SnmpGet(inOctets(wanIndex), router.community, router.host);
    if (!in.ok) {
        m_calculating = false;
        result.status = RouterError;
        result.beep = true;
        co_return result;
    }
    const auto out = co_await router.client->SnmpGet(outOctets(wanIndex), router.community, router.host);
    const auto up = co_await router.client->SnmpGet(SysUpTime, router.community, router.host);
    m_calculating = false;
    const auto uptime = up.ok ? Snmp::CounterValue(up.value) : std::nullopt;
    if (!uptime) {
        result.status = RouterError;
        result.beep = true;
        co_return result;
    }
    const auto inValue = Snmp::CounterValue(in.value);
    if (!inValue) {
        result.status = Ready;
        result.message = QStringLiteral("The router gave no byte count for its WAN interface (the interface "
                                        "was not found), so the quota was not calculated.");
        co_return result;
    }
    m_model.In.take(*inValue, *uptime);
    if (const auto outValue = out.ok ? Snmp::CounterValue(out.value) : std::nullopt)
        m_model.Out.take(*outValue, *uptime);
    m_model.In.rebase();
    m_model.Out.rebase();
    m_model.QuotaBytes = *gigabytes * m_units.BytesPerGigabyte;
    m_model.PriorUsedBytes = *megabytes * m_units.BytesPerMegabyte;
    ++m_generation;
    result.status = Ready;
    co_return result;
}

QCoro::Task<QuotaResult> Quota::QuotaClick(Router router, QByteArray wanIndex, QuotaCaller caller,
                                           QuotaView view) {
    QuotaResult result;
    result.status = Ready;
    if (caller != QuotaCaller::Timer)
        result.helpContext = 120;
    const bool go = view.quotaPageActive || (caller == QuotaCaller::Timer && view.quotaTimerEnabled);
    if (!go || !(m_model.QuotaBytes > 0))
        co_return result;

    const auto generation = m_generation;
    const auto in = co_await router.client->SnmpGet(inOctets(wanIndex), router.community, router.host);
    if (!in.ok) {
        result.status = RouterError;
        co_return result;
    }
    const auto out = co_await router.client->SnmpGet(outOctets(wanIndex), router.community, router.host);
    const auto up = co_await router.client->SnmpGet(SysUpTime, router.community, router.host);
    const auto uptime = up.ok ? Snmp::CounterValue(up.value) : std::nullopt;
    if (!uptime) {
        result.status = RouterError;
        co_return result;
    }
    // A calculation or another update that took its readings meanwhile has newer ones: keep those.
    if (generation == m_generation) {
        const auto inValue = Snmp::CounterValue(in.value);
        if (!inValue) {
            result.warning = QStringLiteral("Value is not an integer error!");
            co_return result;
        }
        m_model.In.take(*inValue, *uptime);
        ++m_generation;
        if (out.ok) {
            const auto outValue = Snmp::CounterValue(out.value);
            if (!outValue) {
                result.warning = QStringLiteral("Value is not an integer error!");
                co_return result;
            }
            m_model.Out.take(*outValue, *uptime);
        }
    }

    const double used = m_model.UsedBytes(view.data);
    const double percentage = used / m_model.QuotaBytes * 100;
    const auto left = Snmp::FormatGbMb(numberText(m_model.QuotaBytes - used), m_units, m_locale);
    if (!std::isfinite(percentage) || std::fabs(percentage) >= 2147483648.0 || !left) {
        result.warning = QStringLiteral("Division by zero error!");
        co_return result;
    }
    const int percent = static_cast<int>(std::trunc(percentage));
    if (percent > m_display.In_ProgressBar || caller == QuotaCaller::UpdateButton) {
        m_display.In_ProgressBar = std::clamp(percent, 0, 100);
        m_display.PercentUsed_Label = QString::number(m_display.In_ProgressBar) + QLatin1Char('%');
    }
    QString remaining = *left;
    if (view.data == QuotaData::DownloadOnly)
        remaining +=
            QStringLiteral(" (") + QString::number(100 - m_display.In_ProgressBar) + QStringLiteral("%)");
    m_display.QuotaRemaining_Label = remaining;
    co_return result;
}

std::optional<QDate> Quota::LatestResetDate(const QDate &today, int resetDay) {
    if (resetDay <= 0 || !today.isValid())
        return std::nullopt;
    const QDate thisMonth(today.year(), today.month(), std::min(resetDay, today.daysInMonth()));
    if (thisMonth <= today)
        return thisMonth;
    const QDate previous = today.addMonths(-1);
    return QDate(previous.year(), previous.month(), std::min(resetDay, previous.daysInMonth()));
}

void Quota::setLastResetDate(const QString &text) {
    m_display.LastResetDate_Label = text;
    m_lastReset = ParseShortDate(text, m_locale);
}

bool Quota::QuotaResetDone() const {
    const auto due = LatestResetDate(m_clock.now().date(), m_resetDay);
    return due && m_lastReset && *m_lastReset >= *due;
}

QCoro::Task<QuotaTickResult> Quota::Quota_TimerTimer(Router router, QByteArray wanIndex, QString GBQuota_Edit,
                                                     QuotaView view) {
    QuotaTickResult tick;
    if (m_ticking) {
        tick.display.ran = false;
        co_return tick;
    }
    m_ticking = true;
    const QDate today = m_clock.now().date();
    const auto due = LatestResetDate(today, m_resetDay);
    // A reset missed while the program was not running is made up now; without a date of the last
    // reset only the reset day itself counts, so a first reset day set mid-month keeps the used figure.
    const bool resetNow = due && (m_lastReset ? *m_lastReset < *due : *due == today);
    if (resetNow) {
        tick.reset = true;
        m_lastReset = today;
        const QString todayText = ShortDateText(today, m_locale);
        m_display.LastResetDate_Label = todayText;
        m_model.PriorUsedBytes = 0;
        // The new period starts from the latest readings even when the calculation below cannot
        // reach the router.
        m_model.In.rebase();
        m_model.Out.rebase();
        ++m_generation;
        tick.MBUsed_Edit = QStringLiteral("0");
        m_display.PercentUsed_Label = QStringLiteral("0%");
        m_display.In_ProgressBar = 0;
        tick.calculation = co_await CalcQuota_ButClick(router, wanIndex, GBQuota_Edit, QStringLiteral("0"));
        if (m_writeResetDate)
            m_writeResetDate(todayText);
    }
    tick.display = co_await QuotaClick(router, wanIndex, QuotaCaller::Timer, view);
    m_ticking = false;
    co_return tick;
}

QString Quota::MBUsedText(QuotaData data) const {
    return Snmp::FormatMb(numberText(m_model.UsedBytes(data)), m_units, m_locale)
        .value_or(QStringLiteral("0"));
}

QString ShortDateText(const QDate &date, const QLocale &locale) {
    return locale.toString(date, QLocale::ShortFormat);
}

std::optional<QDate> ParseShortDate(const QString &text, const QLocale &locale) {
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QDate date = locale.toDate(text.trimmed(), format);
    if (!date.isValid())
        return std::nullopt;
    // Qt reads "yy" as 19yy.
    if (!format.contains(QStringLiteral("yyyy")) && date.year() < 2000)
        date = date.addYears(100);
    return date;
}

} // namespace Monitor
