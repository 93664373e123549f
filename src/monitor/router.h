#pragma once

#include <QByteArray>
#include <QString>

namespace Snmp {
class Client;
}

namespace Monitor {

/// Where a router read goes: the client, and the host and community read afresh from the System
/// page for each call.
struct Router {
    Snmp::Client *client = nullptr;
    QByteArray community;
    QString host;
};

} // namespace Monitor
