#pragma once

#include <QIODevice>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace Snmp {
class Client;
}

namespace App {

/// velmora-cli: get, set and walk from the command line. `client` is made from the parsed options
/// unless one is handed in (tests). Returns the process exit status.
QCoro::Task<int> runCli(QStringList arguments, QIODevice &out, QIODevice &err,
                        Snmp::Client *client = nullptr);

} // namespace App
