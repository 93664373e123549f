/*
 * Draws the recorded line history as three charts over one shared time span with a table of events
 * below, exports it, and runs the recording. The chart widgets turn mouse gestures into signals;
 * the view keeps the spans, queries the store and refills charts, markers and table together; the
 * page owns the store and the sampler and tells the view when to reload. Two spans are kept apart:
 * the range picked at the top and the part on view after zooming or dragging, which fills and
 * exports use. Times are epoch seconds, but milliseconds on the chart axes.
 */
#include "historypage.h"

#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/view.h"
#include "common/helpcontext.h"
#include "monitor/quota.h"
#include "report/evidencereport.h"
#include "tasks/detached.h"

namespace Ui {

namespace {

using History::Sample;

constexpr qint64 Day = 86400;

// Ties a curve to its chart (0 to 2), to the Sample field it plots and to the factor from stored
// to drawn value. The member pointer lets fill() handle all curves in one loop.
struct LineInfo {
    int chart;
    std::optional<double> Sample::*member;
    const char *name;
    QColor colour;
    double scale;
};

// The order counts: buildCharts() creates the series in it and fill() pairs series and entry by
// position. The factor 1e-6 turns 2,500,000 bytes into 2.5 MB.
const LineInfo Lines[] = {
    {0, &Sample::downSnr, "SNR margin down (dB)", QColor(0x1f, 0x77, 0xb4), 1},
    {0, &Sample::upSnr, "SNR margin up (dB)", QColor(0xff, 0x7f, 0x0e), 1},
    {0, &Sample::downAttenuation, "Attenuation down (dB)", QColor(0x2c, 0xa0, 0x2c), 1},
    {0, &Sample::upAttenuation, "Attenuation up (dB)", QColor(0x94, 0x67, 0xbd), 1},
    {1, &Sample::downKbps, "Sync down (kbps)", QColor(0x1f, 0x77, 0xb4), 1},
    {1, &Sample::upKbps, "Sync up (kbps)", QColor(0xff, 0x7f, 0x0e), 1},
    {2, &Sample::addedBytes, "Traffic (MB per hour)", QColor(0x8c, 0x56, 0x4b), 1e-6},
};

const char *const ChartTitles[] = {"SNR margin and attenuation", "Sync rates", "Traffic per hour"};

// A missing reading appears as a dash, so it cannot be mistaken for a measured zero.
QString number(const std::optional<double> &value, int decimals, const char *unit) {
    return value ? QString::number(*value, 'f', decimals) + QLatin1String(unit) : QStringLiteral("–");
}

} // namespace

// --- HistoryChartView -----------------------------------------------------------------------------

qint64 HistoryChartView::timeAt(double x) const {
    // The point goes from widget to scene to chart to axis value. The height is irrelevant for a
    // time, so 0 stands in for it; the axis counts milliseconds, hence the division.
    const QPointF value =
        chart()->mapToValue(chart()->mapFromScene(mapToScene(QPoint(static_cast<int>(x), 0))));
    return static_cast<qint64>(value.x() / 1000.0);
}

void HistoryChartView::wheelEvent(QWheelEvent *event) {
    auto *axis = qobject_cast<QDateTimeAxis *>(chart()->axes(Qt::Horizontal).value(0));
    if (!axis)
        return;
    const qint64 from = axis->min().toSecsSinceEpoch(), to = axis->max().toSecsSinceEpoch();
    // Beside the plot area, over the axis labels for instance, the pointer maps to a time outside
    // the span; the zoom is then anchored at the nearer end.
    const qint64 at = std::clamp(timeAt(event->position().x()), from, to);
    // The factors are reciprocal, so a step in and a step out cancel but for rounding. Both sides
    // are scaled about the pointer's time, which therefore stays under the pointer: for 0 to 10000
    // with the pointer at 4000, zooming in gives 800 to 8800, and 4000 is still four tenths of the
    // way along.
    const double factor = event->angleDelta().y() > 0 ? 0.8 : 1.25;
    const qint64 newFrom = at - static_cast<qint64>(static_cast<double>(at - from) * factor);
    const qint64 newTo = at + static_cast<qint64>(static_cast<double>(to - at) * factor);
    // A step that would leave less than ten minutes on view is dropped.
    if (newTo - newFrom >= 600)
        Q_EMIT spanRequested(newFrom, newTo);
    event->accept();
}

void HistoryChartView::mousePressEvent(QMouseEvent *event) {
    auto *axis = qobject_cast<QDateTimeAxis *>(chart()->axes(Qt::Horizontal).value(0));
    if (event->button() == Qt::LeftButton && axis) {
        // The span is remembered together with the point, because the axes move during the drag
        // and can no longer tell where it began.
        m_dragFrom = event->position();
        m_dragSpanFrom = axis->min().toSecsSinceEpoch();
        m_dragSpanTo = axis->max().toSecsSinceEpoch();
        setCursor(Qt::ClosedHandCursor);
    }
    QChartView::mousePressEvent(event);
}

void HistoryChartView::mouseMoveEvent(QMouseEvent *event) {
    if (m_dragFrom) {
        const double width = chart()->plotArea().width();
        if (width > 0) {
            // Measured from the press and not from the previous move, so rounding does not add up.
            // Dragging 100 pixels to the right on a plot 800 wide that shows 8000 s shifts the
            // span by -1000 s and brings older data into view.
            const double dx = event->position().x() - m_dragFrom->x();
            const auto shift =
                static_cast<qint64>(-dx / width * static_cast<double>(m_dragSpanTo - m_dragSpanFrom));
            Q_EMIT spanRequested(m_dragSpanFrom + shift, m_dragSpanTo + shift);
        }
    } else if (chart()->plotArea().contains(chart()->mapFromScene(mapToScene(event->position().toPoint())))) {
        // Hover values are offered only inside the plot and while no drag is under way.
        Q_EMIT hoveredAt(timeAt(event->position().x()), event->globalPosition().toPoint());
    }
    QChartView::mouseMoveEvent(event);
}

void HistoryChartView::mouseReleaseEvent(QMouseEvent *event) {
    m_dragFrom.reset();
    unsetCursor();
    QChartView::mouseReleaseEvent(event);
}

void HistoryChartView::mouseDoubleClickEvent(QMouseEvent *event) {
    Q_EMIT resetRequested();
    event->accept();
}

// --- HistoryView ----------------------------------------------------------------------------------

HistoryView::HistoryView(QWidget *parent)
    : QWidget(parent)
    , m_now([] { return QDateTime::currentSecsSinceEpoch(); }) {
    setObjectName(QStringLiteral("HistoryView"));
    Range_Combo = new QComboBox;
    Range_Combo->setObjectName(QStringLiteral("Range_Combo"));
    // The rows must keep the order of Range: the row number is cast to Range and back, and
    // applyRange() picks the length of a preset by the same number.
    Range_Combo->addItems({QStringLiteral("Last day"), QStringLiteral("Last week"),
                           QStringLiteral("Last month"), QStringLiteral("Last year"),
                           QStringLiteral("Chosen span")});
    From_Edit = new QDateTimeEdit;
    From_Edit->setObjectName(QStringLiteral("From_Edit"));
    To_Edit = new QDateTimeEdit;
    To_Edit->setObjectName(QStringLiteral("To_Edit"));
    for (auto *edit : {From_Edit, To_Edit}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        edit->setCalendarPopup(true);
        // The fields merely display the span of a preset; they can be edited once "Chosen span" is
        // picked.
        edit->setEnabled(false);
    }
    auto *csv = new QPushButton(QStringLiteral("Export &CSV..."));
    csv->setObjectName(QStringLiteral("ExportCsv_But"));
    auto *json = new QPushButton(QStringLiteral("Export &JSON..."));
    json->setObjectName(QStringLiteral("ExportJson_But"));
    auto *report = new QPushButton(QStringLiteral("&Evidence report..."));
    report->setObjectName(QStringLiteral("Report_But"));
    // In a dialog, Enter pressed in a date field could otherwise set off one of these buttons.
    for (auto *button : {csv, json, report})
        button->setAutoDefault(false);
    Message_Label = new QLabel;
    Message_Label->setObjectName(QStringLiteral("Message_Label"));
    Message_Label->setWordWrap(true);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Show:")));
    top->addWidget(Range_Combo);
    top->addWidget(new QLabel(QStringLiteral("from")));
    top->addWidget(From_Edit);
    top->addWidget(new QLabel(QStringLiteral("to")));
    top->addWidget(To_Edit);
    top->addStretch();
    top->addWidget(csv);
    top->addWidget(json);
    top->addWidget(report);

    Events_Table = new QTableWidget(0, 5);
    Events_Table->setObjectName(QStringLiteral("Events_Table"));
    Events_Table->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Event"),
                                             QStringLiteral("Outage"), QStringLiteral("Cause"),
                                             QStringLiteral("Detail")});
    Events_Table->horizontalHeader()->setStretchLastSection(true);
    Events_Table->verticalHeader()->setVisible(false);
    Events_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Events_Table->setSelectionBehavior(QAbstractItemView::SelectRows);

    // Must come before the layout below, which places the views created here.
    buildCharts();
    auto *charts = new QWidget;
    auto *chartLayout = new QVBoxLayout(charts);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->setSpacing(0);
    for (auto *view : m_views)
        chartLayout->addWidget(view, 1);
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(charts);
    split->addWidget(Events_Table);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Message_Label);
    layout->addWidget(split, 1);

    m_reloadTimer = new QTimer(this);
    // Every start() begins the 120 ms anew, so a drag or a run of wheel steps queries the store
    // when it pauses and not at each move.
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(120);
    connect(m_reloadTimer, &QTimer::timeout, this, [this] { fill(); });

    // activated comes from the user's choice alone; the setCurrentIndex() calls in setRange() and
    // setSpan() do not raise it and so cannot loop back.
    connect(Range_Combo, &QComboBox::activated, this,
            [this](int index) { setRange(static_cast<Range>(index)); });
    // editingFinished also comes when a field loses the focus; the check keeps that from turning a
    // preset into a chosen span.
    auto chosen = [this] {
        if (m_range == Range::Chosen)
            setSpan(From_Edit->dateTime().toSecsSinceEpoch(), To_Edit->dateTime().toSecsSinceEpoch());
    };
    connect(From_Edit, &QDateTimeEdit::editingFinished, this, chosen);
    connect(To_Edit, &QDateTimeEdit::editingFinished, this, chosen);
    connect(csv, &QPushButton::clicked, this, [this] { Q_EMIT exportRequested(QStringLiteral("csv")); });
    connect(json, &QPushButton::clicked, this, [this] { Q_EMIT exportRequested(QStringLiteral("json")); });
    connect(report, &QPushButton::clicked, this,
            [this] { Q_EMIT exportRequested(QStringLiteral("report")); });
    // Sets the spans and the date fields without filling the charts; that waits for the first
    // reload.
    applyRange();
}

HistoryView::~HistoryView() = default;

// The charts and their axes come first, then the curves and markers that are attached to them. The
// lists of views, time axes and value axes share the chart number as their index.
void HistoryView::buildCharts() {
    for (int c = 0; c < 3; ++c) {
        auto *chart = new QChart;
        chart->setTitle(QLatin1String(ChartTitles[c]));
        chart->setMargins(QMargins(4, 2, 4, 2));
        chart->legend()->setAlignment(Qt::AlignTop);
        chart->setAnimationOptions(QChart::NoAnimation);
        auto *time = new QDateTimeAxis;
        time->setFormat(QStringLiteral("MM-dd HH:mm"));
        time->setTickCount(7);
        auto *value = new QValueAxis;
        value->setLabelFormat(c == 1 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
        chart->addAxis(time, Qt::AlignBottom);
        chart->addAxis(value, Qt::AlignLeft);
        auto *view = new HistoryChartView(chart);
        view->setObjectName(QStringLiteral("HistoryChart%1").arg(c));
        view->setRenderHint(QPainter::Antialiasing);
        // Without tracking, Qt reports moves only while a button is held, and the hover values
        // would not appear.
        view->setMouseTracking(true);
        view->setMinimumHeight(150);
        // All three time axes move at once, so the charts stay aligned and follow the mouse, while
        // the data is fetched later by the timer.
        connect(view, &HistoryChartView::spanRequested, this, [this](qint64 from, qint64 to) {
            m_viewFrom = from;
            m_viewTo = to;
            for (auto *axis : m_timeAxes)
                axis->setRange(QDateTime::fromSecsSinceEpoch(from), QDateTime::fromSecsSinceEpoch(to));
            m_reloadTimer->start();
        });
        // Goes back to the span picked at the top. A timer still running from an earlier gesture
        // does no harm: it fills whatever span is then on view.
        connect(view, &HistoryChartView::resetRequested, this, [this] {
            m_viewFrom = m_from;
            m_viewTo = m_to;
            fill();
        });
        connect(view, &HistoryChartView::hoveredAt, this,
                [this](qint64 at, QPoint pos) { QToolTip::showText(pos, valuesAt(at), this); });
        m_views.append(view);
        m_timeAxes.append(time);
        m_valueAxes.append(value);
    }
    for (const auto &info : Lines) {
        auto *series = new QLineSeries;
        series->setName(QLatin1String(info.name));
        series->setPen(QPen(info.colour, 1.4));
        auto *chart = m_views[info.chart]->chart();
        // A series has to be in the chart before it can be attached to that chart's axes.
        chart->addSeries(series);
        series->attachAxis(m_timeAxes[info.chart]);
        series->attachAxis(m_valueAxes[info.chart]);
        m_lines.append(series);
    }
    // The events, as markers along the top of the first chart.
    const struct {
        const char *name;
        QColor colour;
        QScatterSeries::MarkerShape shape;
    } markers[] = {{"Drop", QColor(0xd6, 0x27, 0x28), QScatterSeries::MarkerShapeTriangle},
                   {"Recovery", QColor(0x2c, 0xa0, 0x2c), QScatterSeries::MarkerShapeCircle}};
    // Drops must come first and recoveries second, since fill() addresses the two series by
    // position.
    for (const auto &marker : markers) {
        auto *series = new QScatterSeries;
        series->setName(QLatin1String(marker.name));
        series->setColor(marker.colour);
        series->setBorderColor(marker.colour);
        series->setMarkerShape(marker.shape);
        series->setMarkerSize(10);
        m_views[0]->chart()->addSeries(series);
        series->attachAxis(m_timeAxes[0]);
        series->attachAxis(m_valueAxes[0]);
        connect(series, &QScatterSeries::hovered, this, [this](const QPointF &point, bool state) {
            if (!state)
                return;
            const qint64 at = static_cast<qint64>(point.x() / 1000);
            for (const auto &event : m_events) {
                // A marker carries a time but no event, so the event is looked up again by that
                // time. The second's tolerance absorbs rounding on the way through floating-point
                // milliseconds.
                if (std::llabs(event.at - at) <= 1) {
                    QString text =
                        History::localTime(event.at) + QStringLiteral("  ") + History::kindText(event.kind);
                    if (event.outageSeconds)
                        text += QStringLiteral(", outage ") + History::durationText(*event.outageSeconds);
                    QToolTip::showText(QCursor::pos(), text, this);
                    return;
                }
            }
        });
        m_markers.append(series);
    }
}

// The store is borrowed and must be withdrawn with a null pointer before it is destroyed. Null
// empties the charts and the table but leaves the message as it is.
void HistoryView::setStore(const History::Store *store) {
    m_store = store;
    reload();
}

QString HistoryView::message() const {
    return Message_Label->text();
}

void HistoryView::setMessage(const QString &text) {
    Message_Label->setText(text);
}

// Picking a range also drops a zoom, because applyRange() puts the whole range on view.
void HistoryView::setRange(Range range) {
    m_range = range;
    Range_Combo->setCurrentIndex(static_cast<int>(range));
    From_Edit->setEnabled(range == Range::Chosen);
    To_Edit->setEnabled(range == Range::Chosen);
    applyRange();
    reload();
}

void HistoryView::setSpan(qint64 from, qint64 to) {
    m_range = Range::Chosen;
    Range_Combo->setCurrentIndex(static_cast<int>(Range::Chosen));
    From_Edit->setEnabled(true);
    To_Edit->setEnabled(true);
    // Ends given in the wrong order are swapped and a short span is stretched to ten minutes:
    // 12:00 to 12:03 becomes 12:00 to 12:10. applyRange() then writes the corrected ends back into
    // the fields.
    m_from = std::min(from, to);
    m_to = std::max(from, to);
    if (m_to - m_from < 600)
        m_to = m_from + 600;
    applyRange();
    reload();
}

// Works out a preset's span, ending now, and puts it whole on view. A chosen span keeps its ends.
// The length table has no entry for Chosen, so the check also guards its index.
void HistoryView::applyRange() {
    if (m_range != Range::Chosen) {
        static const qint64 spans[] = {Day, 7 * Day, 31 * Day, 365 * Day};
        m_to = m_now();
        m_from = m_to - spans[static_cast<int>(m_range)];
    }
    From_Edit->setDateTime(QDateTime::fromSecsSinceEpoch(m_from));
    To_Edit->setDateTime(QDateTime::fromSecsSinceEpoch(m_to));
    m_viewFrom = m_from;
    m_viewTo = m_to;
}

void HistoryView::reload() {
    if (m_range != Range::Chosen) {
        // Saved first, because applyRange() overwrites the span on view. A preset moves along with
        // the clock on each reload, while a zoomed part of it stays where the user left it.
        const qint64 zoomFrom = m_viewFrom, zoomTo = m_viewTo;
        const bool zoomed = zoomFrom != m_from || zoomTo != m_to;
        applyRange();
        if (zoomed) {
            m_viewFrom = zoomFrom;
            m_viewTo = zoomTo;
        }
    }
    fill();
}

// Queries the store for the span on view and rebuilds everything shown from the answer. m_shown
// and m_events are kept afterwards for the hover texts and the table.
void HistoryView::fill() {
    const qint64 from = m_viewFrom, to = m_viewTo;
    // Never more points than the chart is wide.
    const int columns = std::max(100, m_views[0]->width());
    m_shown = m_store ? m_store->view(from, to, columns) : QList<Sample>();
    m_events = m_store ? m_store->events(from, to) : QList<History::Event>();
    // Chooses the wording of the message at the end and nothing else; the store is not told of it.
    const bool hourly = to - from > 3 * Day;

    double low[3] = {0, 0, 0}, high[3] = {1, 1, 1};
    bool any[3] = {false, false, false};
    // Traffic per hour: the bytes counted, added up in buckets of whole hours at least one column
    // wide, as megabytes per hour.
    const qint64 columnSeconds = (to - from) / std::max(1, columns) + 1;
    const qint64 bucket = std::max<qint64>(3600, (columnSeconds + 3599) / 3600 * 3600);
    QList<Sample> traffic;
    for (const auto &s : m_shown) {
        if (!s.addedBytes)
            continue;
        // Buckets start at multiples of their length since the epoch, so their borders stay put
        // while the span slides. Comparing with the last bucket alone relies on the samples coming
        // in time order.
        const qint64 start = s.at - s.at % bucket;
        if (traffic.isEmpty() || traffic.last().at != start) {
            Sample b;
            b.at = start;
            // Starts at zero because the sum below adds to it. Each share is divided by the
            // bucket's hours: 90 MB within a 9-hour bucket are drawn as 10 MB per hour.
            b.addedBytes = 0;
            traffic.append(b);
        }
        *traffic.last().addedBytes += *s.addedBytes / (static_cast<double>(bucket) / 3600.0);
    }
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const LineInfo &info = Lines[i];
        // The traffic curve takes the buckets; the others take the samples as the store returned
        // them.
        const QList<Sample> &source = info.member == &Sample::addedBytes ? traffic : m_shown;
        QList<QPointF> points;
        points.reserve(source.size());
        for (const auto &s : source) {
            const auto value = s.*info.member;
            // A sample without this value adds no point, and the line joins its neighbours across
            // the gap.
            if (!value)
                continue;
            const double v = *value * info.scale;
            points.append(QPointF(static_cast<double>(s.at) * 1000.0, v));
            const int c = info.chart;
            // The first value replaces the 0 to 1 preset; otherwise margins between 20 and 30 dB
            // would be drawn on an axis starting at 0.
            low[c] = any[c] ? std::min(low[c], v) : v;
            high[c] = any[c] ? std::max(high[c], v) : v;
            any[c] = true;
        }
        // Swaps all points in one step, so the chart is not updated point by point.
        m_lines[i]->replace(points);
    }
    // Rates and traffic start at zero, while the first chart follows its values and may go below
    // zero. Values from 6 to 12 there get a tenth as padding at both ends, 5.4 to 12.6. A flat
    // curve is given a height of at least 1, so the axis does not collapse.
    for (int c = 0; c < 3; ++c) {
        if (c > 0)
            low[c] = std::min(low[c], 0.0);
        if (high[c] - low[c] < 1)
            high[c] = low[c] + 1;
        const double pad = (high[c] - low[c]) * 0.1;
        m_valueAxes[c]->setRange(c > 0 ? low[c] : low[c] - pad, high[c] + pad);
        m_timeAxes[c]->setRange(QDateTime::fromSecsSinceEpoch(from), QDateTime::fromSecsSinceEpoch(to));
        m_timeAxes[c]->setFormat(to - from > 2 * Day ? QStringLiteral("MM-dd")
                                                     : QStringLiteral("MM-dd HH:mm"));
    }
    QList<QPointF> drops, recoveries;
    // Needs the axis range set just above. The markers sit 4 % below the upper edge: on an axis
    // from 5.4 to 12.6 that is about 12.3.
    const double top = m_valueAxes[0]->max() - (m_valueAxes[0]->max() - m_valueAxes[0]->min()) * 0.04;
    // Events that are neither a drop nor a recovery get no marker and appear in the table alone.
    for (const auto &event : m_events) {
        if (History::isDrop(event.kind))
            drops.append(QPointF(static_cast<double>(event.at) * 1000.0, top));
        else if (event.kind == History::EventKind::Recovery)
            recoveries.append(QPointF(static_cast<double>(event.at) * 1000.0, top));
    }
    m_markers[0]->replace(drops);
    m_markers[1]->replace(recoveries);
    fillTable();
    // Without an open store the message stays, so the reason why opening failed remains readable.
    if (m_store && m_store->isOpen())
        setMessage(QStringLiteral("%1 to %2: %3 points, %4 events (%5)")
                       .arg(History::localTime(from), History::localTime(to))
                       .arg(m_shown.size())
                       .arg(m_events.size())
                       .arg(hourly ? QStringLiteral("hourly means") : QStringLiteral("minute samples")));
}

void HistoryView::fillTable() {
    Events_Table->setRowCount(static_cast<int>(m_events.size()));
    int row = 0;
    // Walks the list backwards, so the event the store listed last is in the top row.
    for (auto it = m_events.crbegin(); it != m_events.crend(); ++it, ++row) {
        const auto &event = *it;
        const QStringList cells = {History::localTime(event.at), History::kindText(event.kind),
                                   event.outageSeconds ? History::durationText(*event.outageSeconds)
                                                       : QString(),
                                   event.cause ? History::kindText(*event.cause) : QString(), event.detail};
        for (int column = 0; column < cells.size(); ++column)
            Events_Table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    Events_Table->resizeColumnsToContents();
}

// Text for the sample nearest to a time. An empty result, when nothing is on view, makes QToolTip
// hide the tip.
QString HistoryView::valuesAt(qint64 at) const {
    if (m_shown.isEmpty())
        return {};
    // Finds the first sample at or after the time, then steps back if the one before is closer.
    // With samples at 100 and 160, the time 120 gives 100; at 130 both are equally far and the
    // later one is kept. This needs the samples in time order.
    auto nearest = std::lower_bound(m_shown.cbegin(), m_shown.cend(), at,
                                    [](const Sample &s, qint64 t) { return s.at < t; });
    if (nearest == m_shown.cend())
        --nearest;
    if (nearest != m_shown.cbegin() && std::llabs((nearest - 1)->at - at) < std::llabs(nearest->at - at))
        --nearest;
    const Sample &s = *nearest;
    // The traffic here is what this sample itself counted, in MB, and not the hourly rate drawn in
    // the chart.
    return QStringLiteral("%1\nSNR margin %2 / %3\nAttenuation %4 / %5\nSync %6 / %7\nTraffic %8")
        .arg(History::localTime(s.at), number(s.downSnr, 1, " dB"), number(s.upSnr, 1, " dB"),
             number(s.downAttenuation, 1, " dB"), number(s.upAttenuation, 1, " dB"),
             number(s.downKbps, 0, " kbps"), number(s.upKbps, 0, " kbps"),
             number(s.addedBytes ? std::optional<double>(*s.addedBytes / 1e6) : std::nullopt, 1, " MB"));
}

// Writes the span on view, so a zoom narrows the export. The rows are asked from the store again
// and not taken from m_shown, which was fetched for the chart's width. A failed open or write
// leaves its reason in the message, where askAndExport() picks it up.
bool HistoryView::exportCsv(const QString &path) {
    if (!m_store || !m_store->isOpen())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(History::toCsv(m_store->samples(m_viewFrom, m_viewTo),
                                  m_store->events(m_viewFrom, m_viewTo))) < 0) {
        setMessage(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// Works like exportCsv(), but hands the span's ends to the formatter as well.
bool HistoryView::exportJson(const QString &path) {
    if (!m_store || !m_store->isOpen())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(History::toJson(m_viewFrom, m_viewTo, m_store->samples(m_viewFrom, m_viewTo),
                                   m_store->events(m_viewFrom, m_viewTo))) < 0) {
        setMessage(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// Both files come from one report object and so rest on the same data. The PDF goes first: if it
// fails, no CSV is begun, while a failing CSV leaves the finished PDF in place. An empty CSV path
// means PDF only.
bool HistoryView::writeReport(const QString &pdfPath, const QString &csvPath) {
    if (!m_store || !m_store->isOpen())
        return false;
    const auto report = History::buildReport(*m_store, m_viewFrom, m_viewTo);
    QString error;
    if (!Report::writePdf(report, pdfPath, &error)) {
        setMessage(error);
        return false;
    }
    if (!csvPath.isEmpty()) {
        QFile file(csvPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(History::reportCsv(report)) < 0) {
            setMessage(QStringLiteral("Cannot write %1: %2").arg(csvPath, file.errorString()));
            return false;
        }
    }
    return true;
}

// --- HistoryPage ----------------------------------------------------------------------------------

HistoryPage::HistoryPage(PageHost &host, QWidget *parent)
    : PageWidget(parent)
    , m_host(host) {
    m_view = new HistoryView;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Stands until recording starts, as the view does not touch its message without an open store.
    m_view->setMessage(QStringLiteral("The line history is recorded once the program has started."));
    connect(m_view, &HistoryView::exportRequested, this, [this](const QString &kind) {
        Tasks::StartDetached(askAndExport(kind), [](const QString &) {});
    });
    m_compactTimer = new QTimer(this);
    m_compactTimer->setInterval(std::chrono::hours(24));
    // The retention is read at each run, so a changed setting counts from the next one. The timer
    // is started by startRecording(), once the store is open.
    connect(m_compactTimer, &QTimer::timeout, this, [this] {
        if (m_store)
            m_store->compact(QDateTime::currentSecsSinceEpoch(), m_host.settings().history.retentionDays);
    });
}

HistoryPage::~HistoryPage() {
    // The sampler works on the store and has to go first. The view is a child widget and outlives
    // this class's members, so its pointer must be cleared before the store is destroyed.
    m_sampler.reset();
    m_view->setStore(nullptr);
}

QCoro::Task<> HistoryPage::update(Caller) {
    m_host.stampHelpContext(HelpContext::History);
    // Catches up with samples taken while another page was active, for which no reload was made.
    m_view->reload();
    co_return;
}

void HistoryPage::startRecording(Monitor::Quota *quota) {
    // A second call changes nothing once a sampler exists. After a failed open there is none, so a
    // later call tries again.
    if (m_sampler)
        return;
    const auto &settings = m_host.settings().history;
    const QString path = settings.database.isEmpty() ? History::defaultDatabasePath() : settings.database;
    m_store = std::make_unique<History::Store>(path);
    if (!m_store->open()) {
        // The program goes on without history; the file is left as it is.
        m_view->setMessage(m_store->error());
        m_host.setStatusText(QStringLiteral(" History off: see the History page"));
        // The error set above survives this, since fill() does not write a message without a
        // store. m_store itself still points to the unopened store, which is why other code asks
        // isOpen() and not just for null.
        m_view->setStore(nullptr);
        return;
    }
    m_store->compact(QDateTime::currentSecsSinceEpoch(), settings.retentionDays);
    m_compactTimer->start();
    PageHost &host = m_host;
    // The target is a function and not a fixed value: each call reads the community, host,
    // interface index and profile of that moment.
    m_sampler = std::make_unique<History::Sampler>(
        host.client(),
        [&host] {
            return History::SamplerTarget{host.community(), host.host(), host.routerInterfaces().PppIndex,
                                          host.routerInterfaces().Profile};
        },
        m_clock, *m_store, std::chrono::seconds(settings.sampleSeconds));
    connect(m_sampler.get(), &History::Sampler::storeFailed, this,
            [this](const QString &error) { m_view->setMessage(error); });
    // Redrawing is skipped while the page is out of sight; update() makes up for it.
    connect(m_sampler.get(), &History::Sampler::sampled, this, [this] {
        if (m_host.isActivePage(this))
            m_view->reload();
    });
    // The quota object belongs to someone else and may still report when the page is gone, hence
    // the QPointer. The sampler is tested too, because the destructor resets it while the page
    // still exists.
    if (quota)
        quota->setLedgerObserver([page = QPointer<HistoryPage>(this)](const Monitor::LedgerBooking &booking) {
            if (page && page->m_sampler)
                page->m_sampler->ledgerBooked(booking);
        });
    // The first sample after one interval: start-up's own reads come first.
    m_sampler->start();
    // Handing over the store reloads the view, so earlier recordings show before the first new
    // sample.
    m_view->setStore(m_store.get());
}

// Stops the sampling but keeps the sampler and the store, so the history can still be viewed and
// exported. As the sampler still exists, startRecording() does nothing afterwards.
void HistoryPage::stopRecording() {
    if (m_sampler)
        m_sampler->stop();
}

// The kind is taken by value, since the coroutine goes on after the signal's argument is gone.
QCoro::Task<> HistoryPage::askAndExport(QString kind) {
    // The page may be destroyed while a dialog is open; the guard lets the code find out after the
    // await.
    const App::Guard alive(this);
    if (!m_store || !m_store->isOpen()) {
        // The view's message says why there is no history, so it serves as the error text.
        co_await m_host.dialogs().error(m_view->message());
        co_return;
    }
    const QString stamp = QDateTime::fromSecsSinceEpoch(m_view->to()).toString(QStringLiteral("yyyyMMdd"));
    // Named locals: GCC 12 cannot keep a braced list alive across a co_await.
    const QString suffix = kind == QLatin1String("report") ? QStringLiteral("pdf") : kind;
    const QString name = (kind == QLatin1String("report") ? QStringLiteral("line-evidence-%1.%2")
                                                          : QStringLiteral("line-history-%1.%2"))
                             .arg(stamp, suffix);
    const QString filter = suffix.toUpper() + QStringLiteral(" files (*.") + suffix + QLatin1Char(')');
    QStringList filters;
    filters.append(filter);
    const QString path = co_await m_host.dialogs().saveFileName(name, filters, suffix);
    // The guard is tested before any member is used again. An empty path means the dialog was
    // cancelled, which ends the export without a message.
    if (!alive || path.isEmpty())
        co_return;
    bool ok = false;
    if (kind == QLatin1String("csv"))
        ok = m_view->exportCsv(path);
    else if (kind == QLatin1String("json"))
        ok = m_view->exportJson(path);
    else {
        // The report's figures go beside the PDF under the same name. Only the last suffix is
        // exchanged: line.may.pdf gets line.may.csv.
        const QFileInfo info(path);
        ok = m_view->writeReport(path, info.path() + QLatin1Char('/') + info.completeBaseName() +
                                           QStringLiteral(".csv"));
    }
    // On failure the status bar repeats the reason the export left in the view's message.
    m_host.setStatusText(ok ? QStringLiteral(" Saved %1").arg(path)
                            : QStringLiteral(" ") + m_view->message());
}

// The page is returned without a parent, so the caller has to take charge of it.
PageWidget *makeHistoryPage(PageHost &host) {
    return new HistoryPage(host);
}

} // namespace Ui
