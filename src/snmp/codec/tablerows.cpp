#include "tablerows.h"

namespace Snmp {

namespace {
bool isBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}
} // namespace

QByteArray tableCellText(QByteArrayView value) {
    bool control = false;
    for (const char c : value) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 && code != 9) {
            control = true;
            break;
        }
    }
    if (!control)
        return value.toByteArray();
    return value.toByteArray().toHex();
}

TableRowsBuilder::TableRowsBuilder(QByteArray base)
    : m_base(std::move(base))
    , m_baseDot(m_base + '.') {}

void TableRowsBuilder::add(QByteArrayView oid, QByteArrayView value) {
    QByteArrayView remainder = oid;
    const auto at = oid.indexOf(m_baseDot);
    if (at >= 0)
        remainder = oid.sliced(at + m_baseDot.size());
    while (!remainder.isEmpty() && isBlankOrControl(remainder.front()))
        remainder = remainder.sliced(1);
    while (!remainder.isEmpty() && isBlankOrControl(remainder.back()))
        remainder.chop(1);

    const auto dot = remainder.indexOf('.');
    const QByteArrayView keyView = dot < 0 ? QByteArrayView() : remainder.sliced(dot + 1);

    // Looked up without a copy; a copy is stored only for a key met for the first time.
    auto it = m_index.constFind(QByteArray::fromRawData(keyView.data(), keyView.size()));
    if (it == m_index.constEnd()) {
        it = m_index.insert(keyView.toByteArray(), m_rows.size());
        m_rows.append(QByteArray());
        m_bytes += keyView.size();
    }
    QByteArray &row = m_rows[*it];
    const qsizetype before = row.size();
    if (!row.isEmpty())
        row.append(',');
    row.append('"');
    bool plain = true;
    for (const char c : value) {
        const auto code = static_cast<unsigned char>(c);
        if ((code < 32 && code != 9) || c == '"') {
            plain = false;
            break;
        }
    }
    if (plain)
        row.append(value);
    else
        row.append(tableCellText(value).replace("\"", "\"\""));
    row.append('"');
    m_bytes += row.size() - before;
    ++m_cells;
}

} // namespace Snmp
