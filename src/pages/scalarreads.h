#pragma once

#include <QByteArray>
#include <QString>
#include <span>

#include <qcoro/qcorotask.h>

#include "pages/pageresult.h"

namespace Snmp {
class Client;
}

namespace Pages {

/// How a scalar's value text becomes its label text; nothing leaves the label as it is.
using ScalarDecode = std::optional<QString> (*)(const QByteArray &value);

/// One scalar object shown in one label.
struct Scalar {
    const char *oid;
    const char *label;
    const char *caption;
    ScalarDecode decode = nullptr; ///< nullptr: the value text as it comes
};

/// "Yes" for "1", "No" for anything else.
std::optional<QString> yesNo(const QByteArray &value);

/// Adds a label per scalar (with `initial` as its design-time text) and reads them in order. The
/// first read decides: when it fails, the result says so (error text, beep) and nothing else is
/// read. A later read that fails leaves its label unchanged. Returns whether the first read worked.
QCoro::Task<bool> readScalars(Snmp::Client &client, QByteArray community, QString host,
                              std::span<const Scalar> scalars, QString initial, PageResult &result);

} // namespace Pages
