// Receives one file with the program's TFTP server on 127.0.0.1 and exits: 0 when it arrived whole,
// 1 when the server refused or failed it, 2 for bad arguments or a port it could not bind.
//   velmora-tftpbench --port P --dir D [--timeout-ms T]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "tftp/server.h"

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("UDP port"),
                                        QStringLiteral("port"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("directory"),
                                       QStringLiteral("dir"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout-ms"), QStringLiteral("give up after"),
                                           QStringLiteral("ms"), QStringLiteral("600000"));
    parser.addOptions({portOption, dirOption, timeoutOption});
    parser.process(app);
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port == 0 || port > 65535 || parser.value(dirOption).isEmpty())
        return 2;

    Tftp::Server server;
    Tftp::ServerSettings settings;
    settings.port = static_cast<quint16>(port);
    settings.address = QHostAddress::LocalHost;
    QObject::connect(&server, &Tftp::Server::received, &app,
                     [](const QString &, qint64) { QCoreApplication::exit(0); });
    QObject::connect(&server, &Tftp::Server::failed, &app, [](const QString &, const QString &reason) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(reason));
        QCoreApplication::exit(1);
    });
    QObject::connect(&server, &Tftp::Server::refused, &app, [](const QString &reason) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(reason));
        QCoreApplication::exit(1);
    });
    const QString error = server.start(settings, QHostAddress::LocalHost, parser.value(dirOption));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    // Ready: the script starts its client once this line is out.
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer::singleShot(parser.value(timeoutOption).toInt(), &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}
