/*
 * Turns the router's page texts into numbers and drops figures that lie outside fixed ranges.
 * numberIn() and adslStateOf() parse the texts; plausible() runs a filled sample through the
 * Plausible limits, where a bad figure becomes missing instead of being clamped.
 */
#include "sample.h"

#include <QRegularExpression>
#include <cmath>

namespace History {

namespace {
std::optional<double> within(std::optional<double> value, double low, double high) {
    // Both limits are included, and NaN needs the finite test because it compares false with
    // either limit.
    if (!value || !std::isfinite(*value) || *value < low || *value > high)
        return std::nullopt;
    return value;
}
} // namespace

std::optional<double> Plausible::rate(std::optional<double> kbps) {
    return within(kbps, 0, 1000000);
}
std::optional<double> Plausible::attenuation(std::optional<double> db) {
    return within(db, 0, 120);
}
std::optional<double> Plausible::snr(std::optional<double> db) {
    return within(db, -20, 100);
}
std::optional<double> Plausible::power(std::optional<double> dbm) {
    return within(dbm, -60, 60);
}

Sample plausible(Sample sample) {
    sample.downKbps = Plausible::rate(sample.downKbps);
    sample.upKbps = Plausible::rate(sample.upKbps);
    sample.downAttenuation = Plausible::attenuation(sample.downAttenuation);
    sample.upAttenuation = Plausible::attenuation(sample.upAttenuation);
    sample.downSnr = Plausible::snr(sample.downSnr);
    sample.upSnr = Plausible::snr(sample.upSnr);
    sample.downPower = Plausible::power(sample.downPower);
    sample.upPower = Plausible::power(sample.upPower);
    // Byte counts have no upper limit here; they must only be finite and not negative.
    if (sample.addedBytes && (!std::isfinite(*sample.addedBytes) || *sample.addedBytes < 0))
        sample.addedBytes.reset();
    return sample;
}

std::optional<double> numberIn(const QString &text) {
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?\\d+(?:\\.\\d+)?)"));
    const auto match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    // "-2 dB" captures "-2" and gives -2.0; a run of digits too large for a double clears ok and
    // gives nothing.
    const double value = match.captured(1).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Matching is exact, case included, so a different text leaves the state missing.
std::optional<int> adslStateOf(const QString &status) {
    if (status == QLatin1String("Idle"))
        return 0;
    if (status == QLatin1String("Initialising"))
        return 1;
    if (status == QLatin1String("Showtime"))
        return 2;
    return std::nullopt;
}

QString adslStateText(int state) {
    switch (state) {
    case 0:
        return QStringLiteral("Idle");
    case 1:
        return QStringLiteral("Initialising");
    case 2:
        return QStringLiteral("Showtime");
    default:
        // State 7 reads "? [ 7 ]", which adslStateOf() does not turn back into a number.
        return QStringLiteral("? [ %1 ]").arg(state);
    }
}

} // namespace History
