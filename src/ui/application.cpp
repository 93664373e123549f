#include "application.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>

#include "app/singleinstance.h"
#include "snmp/udpclient.h"
#include "ui/mainwindow.h"

namespace Ui {

int runVelmora(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationDisplayName(App::AppTitle);

    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    App::SingleInstance instance(configDir);
    if (!instance.acquire()) {
        QMessageBox::information(nullptr, App::AppTitle, App::AnotherInstanceText);
        return 0;
    }

    Snmp::UdpClient client;
    MainWindow window({&client, nullptr, QDir(configDir).filePath(QStringLiteral("velmora.ini"))});
    // The start-up sequence runs before the window is first shown; the event loop runs meanwhile.
    window.startUp();
    return app.exec();
}

} // namespace Ui
