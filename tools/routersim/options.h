#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

namespace RouterSim {

/// What the command line chose.
struct Options {
    QHostAddress address{QHostAddress::LocalHost};
    quint16 snmpPort = 161;
    quint16 telnetPort = 23;
    quint16 tftpPort = 69;
    std::optional<quint16> controlPort; ///< none: no control socket
    QByteArray community = "qorvent";   ///< read-write, also the telnet password
    QByteArray roCommunity = "public";
    QString dataFile;     ///< empty: the built-in router data; "maker" or "standard": a built-in one
    QString eventLogFile; ///< empty: the built-in event log
    bool readStdin = true;
    int saveDelayMs = 300;
    int telnetIdleTimeoutMs = 5 * 60 * 1000;
};

/// The outcome of reading the command line: options, or help to show, or an error.
struct ParsedOptions {
    Options options;
    bool help = false;
    QString error;
};

/// Reads the arguments (the first is the program name).
ParsedOptions parseOptions(const QStringList &arguments);
/// The text of --help: options, control commands, telnet commands and the data file format.
QString helpText();

/// The built-in MIB data and event log.
QByteArray defaultMibData();
/// The built-in MIB data of that name ("maker", "standard"); nothing for any other name.
std::optional<QByteArray> builtInMibData(const QString &name);
QByteArray defaultEventLog();

} // namespace RouterSim
