/*
 * Draws line history as graphs and lays them out with text in a PDF. writePdf keeps one running
 * vertical position that its text helper and its graph loop both advance, starting a new page when
 * the next item does not fit. drawGraph is independent of that: it fills the rectangle it is
 * given, taking titles, colours and sample members from a fixed table. Hourly traffic is first
 * summed from the samples; the other graphs use the samples directly.
 */
#include "evidencereport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

#include "history/store.h"

namespace Report {

namespace {

using History::Sample;

// The pointer to member lets one drawing loop read a different figure of the same sample for each
// curve. The figure is optional, and an unset one leaves a gap in the curve.
struct Line {
    std::optional<double> Sample::*member;
    QColor colour;
    const char *label;
};

struct Graph {
    const char *title;
    const char *unit;
    std::vector<Line> lines;
};

// The order of this table is the meaning of `which`: drawGraph treats 2 and 3 specially by number,
// so a reordered table needs those tests changed too. An index outside 0 to 3 is clamped to the
// nearest graph. The table is built on the first call, and the returned reference stays valid
// until the program ends.
const Graph &graphOf(int which) {
    static const Graph graphs[] = {
        {"SNR margin",
         "dB",
         {{&Sample::downSnr, QColor(0x1f, 0x77, 0xb4), "down"},
          {&Sample::upSnr, QColor(0xff, 0x7f, 0x0e), "up"}}},
        {"Attenuation",
         "dB",
         {{&Sample::downAttenuation, QColor(0x2c, 0xa0, 0x2c), "down"},
          {&Sample::upAttenuation, QColor(0x94, 0x67, 0xbd), "up"}}},
        {"Sync rate",
         "kbps",
         {{&Sample::downKbps, QColor(0x1f, 0x77, 0xb4), "down"},
          {&Sample::upKbps, QColor(0xff, 0x7f, 0x0e), "up"}}},
        {"Traffic per hour", "MB", {{&Sample::addedBytes, QColor(0x8c, 0x56, 0x4b), "counted"}}},
    };
    return graphs[std::clamp(which, 0, 3)];
}

// The traffic per hour: the bytes the ledger counted, added up by hour, in megabytes.
QList<Sample> trafficPerHour(const QList<Sample> &samples) {
    QList<Sample> hours;
    for (const auto &s : samples) {
        if (!s.addedBytes)
            continue;
        // Rounds down to the start of the UTC hour: 7325 gives 7325 - 125 = 7200.
        const std::int64_t hour = s.at - s.at % 3600;
        // Only the newest bucket is compared, so the samples must come in time order; an hour that
        // came back later would get a second bucket. An hour without counted bytes gets no bucket
        // at all, not a zero.
        if (hours.isEmpty() || hours.last().at != hour) {
            Sample h;
            h.at = hour;
            h.addedBytes = 0;
            hours.append(h);
        }
        *hours.last().addedBytes += *s.addedBytes / 1e6;
    }
    return hours;
}

// Above two days the date alone is shown; a span of exactly 172800 seconds still shows the time of
// day.
QString axisTime(std::int64_t at, std::int64_t span) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(at);
    return t.toString(span > std::int64_t{2} * 86400 ? QStringLiteral("MM-dd")
                                                     : QStringLiteral("MM-dd HH:mm"));
}

} // namespace

// Works in three steps: thin the samples to the plot's width, find the value range of what is
// left, then map times and values to the plot through the lambdas x and y. The painter's state is
// saved first and restored last, so pen, font and clipping do not leak into the caller's drawing.
void drawGraph(QPainter &painter, const QRectF &area, const History::ReportData &data, int which) {
    const Graph &graph = graphOf(which);
    painter.save();
    QFont font = painter.font();
    font.setPointSizeF(7);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // The margins hold the text: value labels on the left, title and legend above, times below.
    const QRectF plot = area.adjusted(42, 14, -6, -14);
    // An end at least one second after the start keeps x() from dividing by zero.
    const std::int64_t from = data.from, to = std::max(data.to, data.from + 1);
    const QList<Sample> source = which == 3 ? trafficPerHour(data.samples) : data.samples;
    // Never more points than the plot is wide.
    const QList<Sample> shown =
        History::decimate(source, from, to, std::max(1, static_cast<int>(plot.width())));
    // The scale stays 0 to 1 when no sample has a figure, so an empty graph still gets its frame
    // and axis. `any` makes the first figure replace both bounds instead of being compared with
    // them.
    double low = 0, high = 1;
    bool any = false;
    for (const auto &s : shown) {
        for (const auto &line : graph.lines) {
            if (const auto &v = s.*line.member) {
                low = any ? std::min(low, *v) : *v;
                high = any ? std::max(high, *v) : *v;
                any = true;
            }
        }
    }
    // Rates and traffic are measured from zero, so that a small change does not look like a large
    // one.
    if (which == 3 || which == 2)
        low = std::min(low, 0.0);
    // A flat curve would give y() a zero range. With every figure at 12, the range becomes 12 to
    // 13, and the padding below widens it to 11.92 to 13.08.
    if (high - low < 1e-9)
        high = low + 1;
    const double pad = (high - low) * 0.08;
    high += pad;
    // A lower bound of exactly zero is not padded, so the curve stands on the bottom edge.
    if (low != 0)
        low -= pad;
    auto x = [&](std::int64_t at) {
        return plot.left() + plot.width() * static_cast<double>(at - from) / (to - from);
    };
    // Painter coordinates grow downwards, so the value is subtracted from the bottom: `low` lands
    // on the bottom edge and `high` on the top.
    auto y = [&](double v) { return plot.bottom() - plot.height() * (v - low) / (high - low); };

    painter.setPen(QPen(Qt::black, 0.6));
    painter.drawText(QPointF(area.left(), area.top() + metrics.ascent()),
                     QStringLiteral("%1 (%2)").arg(QLatin1String(graph.title), QLatin1String(graph.unit)));
    painter.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 0.4));
    for (int i = 0; i <= 4; ++i) {
        const double v = low + (high - low) * i / 4;
        painter.drawLine(QPointF(plot.left(), y(v)), QPointF(plot.right(), y(v)));
    }
    painter.setPen(QPen(Qt::black, 0.6));
    painter.drawRect(plot);
    for (int i = 0; i <= 4; ++i) {
        const double v = low + (high - low) * i / 4;
        // A narrow range needs the decimal, or neighbouring grid lines could show the same number.
        const QString text = QString::number(v, 'f', high - low < 10 ? 1 : 0);
        painter.drawText(
            QPointF(plot.left() - metrics.horizontalAdvance(text) - 3, y(v) + metrics.ascent() / 2 - 1),
            text);
    }
    for (int i = 0; i <= 4; ++i) {
        const std::int64_t at = from + (to - from) * i / 4;
        const QString text = axisTime(at, to - from);
        double tx = x(at) - metrics.horizontalAdvance(text) / 2;
        // Keeps the first and last time inside the plot's edges. The plot must be wider than a
        // label, as std::clamp needs its lower bound not above the upper one.
        tx = std::clamp(tx, plot.left(), plot.right() - metrics.horizontalAdvance(text));
        painter.drawText(QPointF(tx, plot.bottom() + metrics.ascent() + 2), text);
    }
    // The drops, as red lines across the plot.
    painter.setPen(QPen(QColor(0xd6, 0x27, 0x28, 180), 0.8, Qt::DashLine));
    for (const auto &drop : data.drops) {
        if (drop.event.at >= from && drop.event.at <= to)
            painter.drawLine(QPointF(x(drop.event.at), plot.top()), QPointF(x(drop.event.at), plot.bottom()));
    }
    // Curves are clipped to the plot, but the legend lies above it, so the loop lifts the clip for
    // each legend entry and sets it again for the next curve.
    painter.setClipRect(plot);
    double legendX = plot.right();
    // The legend is placed from the right edge leftwards, so walking backwards leaves the entries
    // in table order when read from the left.
    for (auto it = graph.lines.rbegin(); it != graph.lines.rend(); ++it) {
        const Line &line = *it;
        QPainterPath path;
        bool open = false;
        std::int64_t last = 0;
        // A gap of more than two samples' time (or a missing figure) breaks the line.
        const std::int64_t gap =
            which == 3 ? 7200 : std::max<std::int64_t>(180, (to - from) / plot.width() * 3);
        for (const auto &s : shown) {
            const auto &v = s.*line.member;
            if (!v) {
                open = false;
                continue;
            }
            const QPointF p(x(s.at), y(*v));
            // For seven days on a plot 450 wide the allowed gap is 604800 / 450 * 3 = 4032
            // seconds; short spans use 180. Hourly traffic allows 7200, so one missing hour is
            // bridged and two are not.
            if (open && s.at - last <= gap)
                path.lineTo(p);
            else
                path.moveTo(p);
            open = true;
            last = s.at;
        }
        painter.setPen(QPen(line.colour, 0.9));
        painter.drawPath(path);
        painter.setClipping(false);
        const QString label = QLatin1String(line.label);
        legendX -= metrics.horizontalAdvance(label) + 14;
        painter.fillRect(QRectF(legendX, area.top() + 2, 8, 4), line.colour);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(legendX + 10, area.top() + metrics.ascent()), label);
        painter.setClipRect(plot);
    }
    painter.restore();
}

bool writePdf(const History::ReportData &data, const QString &path, QString *error) {
    {
        // Opening the path here gives a reason for the error text and creates or empties the file.
        // The inner scope closes it again before QPdfWriter opens the same path.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            if (error)
                *error = QStringLiteral("Cannot write %1: %2").arg(path, probe.errorString());
            return false;
        }
    }
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch one painter unit is one point, so the positions and heights below are in
    // points.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
    writer.setTitle(QStringLiteral("Line evidence report"));
    writer.setCreator(QStringLiteral("Velmora Utility"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    const QRectF page(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPointSizeF(9);
    QFont title = body;
    title.setPointSizeF(15);
    title.setBold(true);
    QFont heading = body;
    heading.setPointSizeF(11);
    heading.setBold(true);
    double yPos = 0;
    // Draws one line of text at yPos and moves yPos past it. The page break is tested before
    // drawing and without the space after the line, so that space alone never forces a new page.
    // Text is not wrapped.
    auto line = [&](const QString &text, const QFont &font, double after = 3) {
        painter.setFont(font);
        const QFontMetricsF m(font);
        if (yPos + m.height() > page.height()) {
            writer.newPage();
            yPos = 0;
        }
        painter.setPen(Qt::black);
        painter.drawText(QPointF(0, yPos + m.ascent()), text);
        yPos += m.height() + after;
    };

    line(QStringLiteral("Line evidence report"), title, 6);
    line(QStringLiteral("From %1 to %2 (local time, %3)")
             .arg(History::localTime(data.from), History::localTime(data.to),
                  QDateTime::currentDateTime().timeZoneAbbreviation()),
         body);
    line(QStringLiteral("Generated by Velmora Utility on %1; %2 samples, %3 events")
             .arg(History::localTime(QDateTime::currentSecsSinceEpoch()))
             .arg(data.samples.size())
             .arg(data.events.size()),
         body, 8);
    line(QStringLiteral("Summary"), heading);
    for (const QString &text : History::summaryLines(data))
        line(text, body, 1);
    yPos += 8;
    const double graphHeight = 120;
    for (int which = 0; which < 4; ++which) {
        // A graph is never split: one that does not fit whole moves to the next page.
        if (yPos + graphHeight > page.height()) {
            writer.newPage();
            yPos = 0;
        }
        drawGraph(painter, QRectF(0, yPos, page.width(), graphHeight), data, which);
        yPos += graphHeight + 8;
    }

    writer.newPage();
    yPos = 0;
    line(QStringLiteral("Drops"), heading, 6);
    if (data.drops.isEmpty())
        line(QStringLiteral("No drops in this span."), body);
    int number = 0;
    for (const auto &drop : data.drops) {
        const QString outage = drop.event.outageSeconds ? History::durationText(*drop.event.outageSeconds)
                                                        : QStringLiteral("not ended in the span");
        QFont bold = body;
        bold.setBold(true);
        line(QStringLiteral("%1. %2  %3  outage %4")
                 .arg(++number)
                 .arg(History::localTime(drop.event.at), History::kindText(drop.event.kind), outage),
             bold, 1);
        line(QStringLiteral("    Before: ") + History::figuresBefore(drop), body, 1);
        // Each reading of those ten minutes, oldest first.
        QFont small = body;
        small.setPointSizeF(7.5);
        // A missing figure becomes a dash, so it cannot be mistaken for a measured zero.
        auto figure = [](const std::optional<double> &value, int decimals) {
            return value ? QString::number(*value, 'f', decimals) : QStringLiteral("-");
        };
        for (const auto &s : drop.before) {
            line(QStringLiteral("      %1   SNR %2/%3 dB   attenuation %4/%5 dB   sync %6/%7 kbps")
                     .arg(QDateTime::fromSecsSinceEpoch(s.at).toString(QStringLiteral("HH:mm")),
                          figure(s.downSnr, 1), figure(s.upSnr, 1), figure(s.downAttenuation, 1),
                          figure(s.upAttenuation, 1), figure(s.downKbps, 0), figure(s.upKbps, 0)),
                 small, 0);
        }
        if (!drop.event.detail.isEmpty())
            line(QStringLiteral("    Line status: ") + drop.event.detail, body, 1);
        yPos += 4;
    }
    painter.end();
    // The probe left the file at zero bytes, so a size still zero after end() means that nothing
    // of the report was written.
    if (!QFileInfo(path).size()) {
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace Report
