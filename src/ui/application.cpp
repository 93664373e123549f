#include "application.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>

#include "app/autostart.h"
#include "app/singleinstance.h"
#include "snmp/udpclient.h"
#include "tasks/detached.h"
#include "ui/benchprobe.h"
#include "ui/mainwindow.h"
#include "ui/tray.h"

namespace Ui {

namespace {

// Another start asked for this copy: out of the tray, or shown and raised. A window still in its
// start-up sequence shows itself when that ends.
void bringForward(MainWindow &window) {
    if (window.tray().active()) {
        window.leaveTray();
    } else if (window.isVisible()) {
        if (window.isMinimized())
            window.showNormal();
        window.raise();
        window.activateWindow();
    }
}

QCoro::Task<> startUpWindow(MainWindow &window) {
    co_await window.startUp();
    benchProbeWindowStarted(window);
}

} // namespace

void startUpOrExit(QCoro::Task<> startUp) {
    Tasks::StartDetached(std::move(startUp), [](const QString &text) {
        // The box may be the only window: its closing must not end the loop with 0 first.
        QApplication::setQuitOnLastWindowClosed(false);
        auto *box = new QMessageBox(QMessageBox::Critical, App::AppTitle, text, QMessageBox::Ok);
        box->setObjectName(QStringLiteral("StartUpFailure"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, qApp, [] { QCoreApplication::exit(1); });
        box->open();
    });
}

int runVelmora(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationDisplayName(App::AppTitle);
    // The installed menu entry's id, so that desktops match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(App::DesktopFileId);

    App::SingleInstance instance(App::RuntimeDirectory());
    if (!instance.acquire()) {
        instance.activateRunning();
        QMessageBox::information(nullptr, App::AppTitle, App::AnotherInstanceText);
        return 0;
    }

    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    Snmp::UdpClient client;
    MainWindow window({&client, nullptr, QDir(configDir).filePath(QStringLiteral("velmora.ini"))});
    QObject::connect(&instance, &App::SingleInstance::activationRequested, &window,
                     [&window] { bringForward(window); });
    // The start-up sequence runs before the window is first shown; the event loop runs meanwhile.
    startUpOrExit(startUpWindow(window));
    return app.exec();
}

} // namespace Ui
