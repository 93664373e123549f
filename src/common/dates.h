#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <optional>

/// Dates as the settings file and the Quota page write them.
namespace Dates {

/// A date in the locale's short format: the "Last reset date", `LastResetDate_Label` and the date of
/// "Last used".
QString ShortDateText(const QDate &date, const QLocale &locale = QLocale());
/// Reads a short-format date back; a two-digit year is taken in this century.
std::optional<QDate> ParseShortDate(const QString &text, const QLocale &locale = QLocale());

} // namespace Dates
