#pragma once

#include <QByteArray>

namespace RouterSim {

class Router;

/// The answer to one control line: "ok ..." or "error: ..." (possibly after lines of information).
struct ControlReply {
    QByteArray text; ///< without the final line end
    bool quit = false;
};

/// The control commands, one line each (see `controlHelp`).
ControlReply runControl(Router &router, QByteArrayView line);
/// The list of control commands, as `--help` and the "help" command show it.
QByteArray controlHelp();

} // namespace RouterSim
