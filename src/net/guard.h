#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>

/// The one check every destination, listening address and name look-up of the program passes
/// before a packet goes out. With `VELMORA_LOOPBACK_ONLY=1` in the environment only 127.0.0.0/8,
/// ::1 and the name "localhost" are allowed; everything else is refused before anything is sent.
/// Tests and demos run under it so that no run of them can reach a real router or the world.
namespace Net {

/// The environment variable that turns the guard on (value "1").
inline constexpr char LoopbackOnlyVariable[] = "VELMORA_LOOPBACK_ONLY";

/// Whether the guard is on for this process (read from the environment on each call).
bool loopbackOnly();

/// Empty when the program may send to or listen on `address`, else the reason naming it. The
/// unspecified address (listen everywhere) counts as outside loopback.
QString refusal(const QHostAddress &address);

/// Empty when the program may use `host` (a literal address, or a name to look up), else the
/// reason naming it. Under the guard a name other than "localhost" is never looked up.
QString refusal(const QString &host);

/// Empty when the program may fetch `url`, else the reason naming its host.
QString refusal(const QUrl &url);

} // namespace Net
