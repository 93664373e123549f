// A bare Qt window for bench/startup: a QMainWindow with a QTabWidget of --tabs pages holding plain
// labels, line edits and text panes until the window has --widgets widgets in all (counted the way the
// program counts its own), a menu bar and a status bar; no router, no settings. It reports the same
// lines as the program's bench probe:
//   velmora-bench shown <CLOCK_MONOTONIC ns> widgets <n> tabs <n>     (once shown and exposed)
//   velmora-bench tour switches <n> maxrss-kib <n>                  (with --tour SECONDS, at the end)
#include <QApplication>
#include <QCommandLineParser>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>
#include <ctime>
#include <functional>

#include <sys/resource.h>

namespace {

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

qsizetype widgetCount(const QWidget &window) {
    return window.findChildren<QWidget *>().size();
}

// Adds widgets to the pages in turn, one kind after another, until the window holds `wanted`.
void fill(QMainWindow &window, QTabWidget &tabs, qsizetype wanted) {
    QList<QGridLayout *> grids;
    for (int i = 0; i < tabs.count(); ++i)
        grids.append(static_cast<QGridLayout *>(tabs.widget(i)->layout()));
    qsizetype count = widgetCount(window);
    for (int i = 0; count < wanted; ++i) {
        QGridLayout *grid = grids[i % grids.size()];
        const int row = grid->rowCount();
        QWidget *widget = nullptr;
        // A text pane brings its own viewport and scroll bars: only while there is room for them.
        if (i % 12 == 11 && wanted - count > 8) {
            auto *pane = new QPlainTextEdit;
            pane->setPlainText(QStringLiteral("line\n").repeated(20));
            widget = pane;
        } else if (i % 2 == 0) {
            widget = new QLabel(QStringLiteral("Caption %1").arg(i));
        } else {
            widget = new QLineEdit(QStringLiteral("value %1").arg(i));
        }
        grid->addWidget(widget, row, 0);
        count = widgetCount(window);
    }
}

void startTour(QTabWidget &tabs, int seconds, QObject *context) {
    auto *timer = new QTimer(context);
    timer->setInterval(1000);
    QObject::connect(timer, &QTimer::timeout, context, [timer, &tabs, seconds, switches = 0]() mutable {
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
        tabs.setCurrentIndex((tabs.currentIndex() + 1) % tabs.count());
        ++switches;
    });
    timer->start();
}

// Calls `then` on the turn of the event loop after the watched window's first expose.
class ExposeWatch final : public QObject {
public:
    explicit ExposeWatch(std::function<void()> then)
        : m_then(std::move(then)) {}
    void fire() { m_then(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { fire(); });
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption widgetsOption(QStringLiteral("widgets"),
                                           QStringLiteral("Widgets in the window."), QStringLiteral("n"),
                                           QStringLiteral("300"));
    const QCommandLineOption tabsOption(QStringLiteral("tabs"), QStringLiteral("Pages."), QStringLiteral("n"),
                                        QStringLiteral("11"));
    const QCommandLineOption tourOption(QStringLiteral("tour"),
                                        QStringLiteral("Show each page in turn for so long."),
                                        QStringLiteral("seconds"), QStringLiteral("0"));
    parser.addOptions({widgetsOption, tabsOption, tourOption});
    parser.process(app);
    const qsizetype wanted = parser.value(widgetsOption).toLongLong();
    const int pages = qMax(1, parser.value(tabsOption).toInt());
    const int tourSeconds = parser.value(tourOption).toInt();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"));
    window.statusBar()->addWidget(new QLabel(QStringLiteral("Ready")), 1);
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    auto *tabs = new QTabWidget;
    for (int i = 0; i < pages; ++i) {
        auto *page = new QWidget;
        new QGridLayout(page);
        tabs->addTab(page, QStringLiteral("Page %1").arg(i + 1));
    }
    layout->addWidget(tabs);
    layout->addWidget(new QPushButton(QStringLiteral("Update")));
    window.setCentralWidget(central);
    fill(window, *tabs, wanted);

    // The first paint happens while Qt handles the first expose; the report goes out on the next
    // turn of the event loop, after it.
    std::function<void()> report = [&] {
        std::fprintf(stderr, "velmora-bench shown %lld widgets %lld tabs %d\n", monotonicNs(),
                     static_cast<long long>(widgetCount(window)), tabs->count());
        std::fflush(stderr);
        if (tourSeconds > 0)
            startTour(*tabs, tourSeconds, &window);
    };
    window.show();
    QWindow *handle = window.windowHandle();
    ExposeWatch watch(std::move(report));
    if (handle->isExposed())
        QTimer::singleShot(0, &window, [&watch] { watch.fire(); });
    else
        handle->installEventFilter(&watch);
    return app.exec();
}
