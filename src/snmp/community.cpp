#include "community.h"

#include <QList>

namespace Snmp {

QByteArray communityBytes(QStringView text) {
    return text.toUtf8();
}

QString maskedCommunity(const QByteArray &community, QChar mask) {
    // Characters as the user sees them: a character outside the BMP is one, not two.
    return QString(QString::fromUtf8(community).toUcs4().size(), mask);
}

} // namespace Snmp
