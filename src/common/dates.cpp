/*
 * Converts dates to and from a locale's short format; both directions take the pattern from the
 * locale passed in, so text is read back under the locale that wrote it.
 */
#include "dates.h"

namespace Dates {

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

} // namespace Dates
