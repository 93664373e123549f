/*
 * Prints start-up figures on standard error when the environment asks for them, and can then walk
 * through the tabs for a set time and end the program. The entry function arms a watcher owned by
 * the window; the watcher waits for the native window to be exposed, reports, and then starts the
 * walk if one was asked for. The window must already have its native handle, so it has to be shown
 * first: without a handle nothing is armed and nothing is printed.
 */
#include "benchprobe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <ctime>

#include <sys/resource.h>

namespace Ui {

namespace {

// The monotonic clock is shared by the processes of one machine, so a launcher can subtract its
// own earlier reading from this one.
long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void startTour(QMainWindow &window, int seconds) {
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("PageControl"));
    if (!tabs || tabs->count() == 0)
        return;
    auto *timer = new QTimer(&window);
    timer->setInterval(1000);
    QObject::connect(timer, &QTimer::timeout, &window, [timer, tabs, seconds, switches = 0]() mutable {
        // The end is tested before switching, so the last tab also gets its full second: with 3
        // seconds, ticks one to three switch and tick four prints and exits.
        if (switches >= seconds) {
            timer->stop();
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            std::fprintf(stderr, "velmora-bench tour switches %d maxrss-kib %ld\n", switches,
                         usage.ru_maxrss);
            std::fflush(stderr);
            QCoreApplication::exit(0);
            return;
        }
        // A page change runs that page's update through the dispatcher, as a click on its tab does.
        tabs->setCurrentIndex((tabs->currentIndex() + 1) % tabs->count());
        ++switches;
    });
    timer->start();
}

// The window's first paint happens while Qt handles its first expose: the report goes out on the
// next turn of the event loop, after that paint.
class ExposeWatch final : public QObject {
public:
    ExposeWatch(QMainWindow &window, int tourSeconds)
        : QObject(&window)
        , m_window(&window)
        , m_tourSeconds(tourSeconds) {}

    void arm() {
        QWindow *handle = m_window->windowHandle();
        if (handle && handle->isExposed())
            QTimer::singleShot(0, this, &ExposeWatch::report);
        else if (handle)
            handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Qt also sends an expose event when a window becomes hidden, hence the second test.
        // Removing the filter makes the report happen once.
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, &ExposeWatch::report);
        }
        // The event must go on to the window, which paints in answer to it.
        return false;
    }

private:
    void report() {
        const long long now = monotonicNs();
        const auto widgets = m_window->findChildren<QWidget *>().size();
        auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("PageControl"));
        std::fprintf(stderr, "velmora-bench shown %lld widgets %lld tabs %d\n", now,
                     static_cast<long long>(widgets), tabs ? tabs->count() : 0);
        std::fflush(stderr);
        if (m_tourSeconds > 0)
            startTour(*m_window, m_tourSeconds);
    }

    QPointer<QMainWindow> m_window;
    int m_tourSeconds;
};

} // namespace

void benchProbeWindowStarted(QMainWindow &window) {
    const bool report = qEnvironmentVariableIntValue("VELMORA_BENCH_REPORT") != 0;
    const int tourSeconds = qEnvironmentVariableIntValue("VELMORA_BENCH_TOUR");
    // A tour alone is enough to go on, and then the shown line is printed as well.
    if (!report && tourSeconds <= 0)
        return;
    (new ExposeWatch(window, tourSeconds))->arm();
}

} // namespace Ui
