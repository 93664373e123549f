#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include <qcoro/qcorotask.h>

#include "app/cli.h"

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QFile out;
    QFile err;
    if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
        return 1;
    return QCoro::waitFor(App::runCli(app.arguments(), out, err));
}
