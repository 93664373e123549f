#pragma once

#include <QLocale>
#include <QString>
#include <optional>

/// The ISP's units and the number texts of the quota: read from the boxes and the settings file,
/// written in the Quota page, the Interfaces page and the settings file.
namespace Units {

/// The number of bytes the ISP counts as one gigabyte and one megabyte.
struct IspUnits {
    double BytesPerGigabyte = 1073741824.0;
    double BytesPerMegabyte = 1048576.0;
};

/// A text as a floating-point number under the locale's decimal separator; nothing when it is not a
/// finite number.
std::optional<double> ParseNumber(const QString &text, const QLocale &locale = QLocale());
/// The ".0000" pattern: four decimals rounded half away from zero, no leading zero, no group
/// separators, the locale's decimal separator.
QString FormatDecimal4(double value, const QLocale &locale = QLocale());
/// A byte count in the ISP's gigabytes (" Gb", above one) or megabytes (" Mb"). Nothing when the
/// text is not a number or a unit is not positive.
std::optional<QString> FormatGbMb(const QString &bytes, const IspUnits &units,
                                  const QLocale &locale = QLocale());
/// A byte count in the ISP's megabytes without unit, "0" for zero or less. Nothing when the text is
/// not a number or the unit is not positive.
std::optional<QString> FormatMb(const QString &bytes, const IspUnits &units,
                                const QLocale &locale = QLocale());

} // namespace Units
