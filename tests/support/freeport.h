#pragma once

#include <QtGlobal>

namespace TestSupport {

/// A UDP port on 127.0.0.1 that nothing is bound to at the moment of asking.
quint16 freeUdpPort();
/// A TCP port on 127.0.0.1 that nothing is bound to at the moment of asking.
quint16 freeTcpPort();

} // namespace TestSupport
