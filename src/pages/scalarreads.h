#pragma once

#include <QByteArray>
#include <QString>
#include <span>

#include <qcoro/qcorotask.h>

#include "pages/field.h"
#include "pages/pageresult.h"

namespace Snmp {
class Client;
}

namespace Pages {

/// How the value text of a field's object becomes its label text; nothing leaves the label as it is.
using ScalarDecode = std::optional<QString> (*)(const Field &field, const QByteArray &value);

/// "Yes" for "1", "No" for anything else.
std::optional<QString> yesNo(const QByteArray &value);

/// Adds a label per field and reads each field's object in order, its value shown through `decode`
/// (as it comes when that is nullptr). The first read decides: when it fails, the result says so
/// (error text, beep) and nothing else is read. A later read that fails leaves its label unchanged.
/// Returns whether the first read worked.
QCoro::Task<bool> readScalars(Snmp::Client &client, QByteArray community, QString host,
                              std::span<const Field> fields, PageResult &result,
                              ScalarDecode decode = nullptr);

} // namespace Pages
