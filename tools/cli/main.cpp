/*
 * Runs App::runCli() with the program's arguments and its standard output and error, and returns
 * the result as the exit status.
 */
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/cli.h"
#include "app/clihistory.h"

int main(int argc, char *argv[]) {
    // The evidence report draws its PDF with QtGui, which wants a platform: none is shown.
    std::unique_ptr<QCoreApplication> app;
    if (App::cliNeedsGui(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QFile out;
    QFile err;
    if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
        return 1;
    // waitFor() blocks until the task has ended, so app, out and err outlive it.
    return QCoro::waitFor(App::runCli(app->arguments(), out, err));
}
