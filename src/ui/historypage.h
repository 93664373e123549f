#pragma once

#include <QChartView>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "history/export.h"
#include "history/sampler.h"
#include "history/store.h"
#include "monitor/clock.h"
#include "ui/pagehost.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class QDateTimeAxis;
class QValueAxis;
class QLineSeries;
class QScatterSeries;
class QTimer;

namespace Monitor {
class Quota;
}

namespace Ui {

/// A chart view whose wheel zooms the time axis around the mouse and whose drag pans it; a double
/// click shows the whole range again.
class HistoryChartView final : public QChartView {
    Q_OBJECT

public:
    using QChartView::QChartView;

Q_SIGNALS:
    /// The user zoomed or panned to this span (seconds since 1970).
    void spanRequested(qint64 from, qint64 to);
    void resetRequested();
    /// The mouse is over time `at` (seconds since 1970), at `globalPos`.
    void hoveredAt(qint64 at, QPoint globalPos);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    qint64 timeAt(double x) const;
    std::optional<QPointF> m_dragFrom;
    qint64 m_dragSpanFrom = 0, m_dragSpanTo = 0;
};

/// The graphs, the events table and the exports of a history store, without the window: the History
/// page shows one, and the tests make one over a database of their own.
class HistoryView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryView)

public:
    /// The range choices of `Range_Combo`, in order.
    enum class Range { Day, Week, Month, Year, Chosen };

    explicit HistoryView(QWidget *parent = nullptr);
    ~HistoryView() override;

    /// The store shown (nullptr: none; the page then says why in its message line).
    void setStore(const History::Store *store);
    /// The text of the message line (what went wrong with the store, or how much is shown).
    QString message() const;
    void setMessage(const QString &text);
    /// "Now" for the ranges (tests fix it; the computer's clock unless set).
    void setNow(std::function<qint64()> now) { m_now = std::move(now); }

    void setRange(Range range);
    /// A chosen span: the range becomes "Chosen span".
    void setSpan(qint64 from, qint64 to);
    qint64 from() const { return m_from; }
    qint64 to() const { return m_to; }
    /// Reads the span from the store and redraws.
    void reload();

    /// What the graphs show: the points of each line (never more than a chart is wide).
    const QList<History::Sample> &shownSamples() const { return m_shown; }
    const QList<History::Event> &shownEvents() const { return m_events; }
    /// The values at time `at` as the hover shows them.
    QString valuesAt(qint64 at) const;

    /// The span as CSV / JSON files and the evidence report; false with the reason in the message line.
    bool exportCsv(const QString &path);
    bool exportJson(const QString &path);
    bool writeReport(const QString &pdfPath, const QString &csvPath = {});

Q_SIGNALS:
    /// An export or report asks for a file name (the page answers through its dialogs).
    void exportRequested(const QString &kind);

private:
    void buildCharts();
    void applyRange();
    void fill();
    void fillTable();

    const History::Store *m_store = nullptr;
    std::function<qint64()> m_now;
    Range m_range = Range::Day;
    qint64 m_from = 0, m_to = 0;
    qint64 m_viewFrom = 0, m_viewTo = 0; ///< the zoomed span within from..to
    QList<History::Sample> m_shown;
    QList<History::Event> m_events;

    QComboBox *Range_Combo = nullptr;
    QDateTimeEdit *From_Edit = nullptr;
    QDateTimeEdit *To_Edit = nullptr;
    QLabel *Message_Label = nullptr;
    QTableWidget *Events_Table = nullptr;
    QList<HistoryChartView *> m_views;
    QList<QDateTimeAxis *> m_timeAxes;
    QList<QValueAxis *> m_valueAxes;
    QList<QLineSeries *> m_lines;      // snr down/up, attenuation down/up, rate down/up, traffic
    QList<QScatterSeries *> m_markers; // drops, recoveries on the first chart
    QTimer *m_reloadTimer = nullptr;
};

/// The History page: records the line through a `History::Sampler` into the store, and shows it.
class HistoryPage final : public PageWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryPage)

public:
    explicit HistoryPage(PageHost &host, QWidget *parent = nullptr);
    ~HistoryPage() override;

    /// Shows the span again (the dispatcher's update).
    QCoro::Task<> update(Caller caller) override;

    /// Opens the store named by the settings (else `History::defaultDatabasePath()`), compacts it, and
    /// starts sampling on the settings' interval; the quota ledger's readings go into the samples. A
    /// store that cannot be opened is left alone and the page says why; the program goes on.
    void startRecording(Monitor::Quota *quota);
    void stopRecording();

    HistoryView &view() { return *m_view; }
    History::Store *store() const { return m_store.get(); }
    History::Sampler *sampler() const { return m_sampler.get(); }

private:
    QCoro::Task<> askAndExport(QString kind);

    PageHost &m_host;
    HistoryView *m_view = nullptr;
    Monitor::SystemClock m_clock;
    std::unique_ptr<History::Store> m_store;
    std::unique_ptr<History::Sampler> m_sampler;
    QTimer *m_compactTimer = nullptr;
};

} // namespace Ui
