#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringView>

namespace Snmp {

/// The community name as it goes out in a request: the text's UTF-8 bytes, the encoding the
/// settings file keeps it in, so the window and the command line send the same bytes.
QByteArray communityBytes(QStringView text);

/// The community for an error text: one `mask` per character the user typed (not per byte).
QString maskedCommunity(const QByteArray &community, QChar mask);

} // namespace Snmp
