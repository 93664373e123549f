#include "tablerows.h"

#include <QHashFunctions>

#include "snmp/codec/ber.h"
#include "snmp/codec/valuetext.h"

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

TableRowsBuilder::TableRowsBuilder(QByteArray base, KeepCells keep)
    : m_base(std::move(base))
    , m_baseDot(m_base + '.')
    , m_keepCells(keep == KeepCells::Yes)
    , m_slots(64, 0)
    , m_seed(QHashSeed::globalSeed()) {}

QByteArrayView TableRowsBuilder::keyOf(qsizetype row) const {
    const qsizetype start = row == 0 ? 0 : m_keyEnds[static_cast<std::size_t>(row - 1)];
    return QByteArrayView(m_keys).sliced(start, m_keyEnds[static_cast<std::size_t>(row)] - start);
}

void TableRowsBuilder::grow() {
    std::vector<std::uint32_t> slots(m_slots.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        std::size_t at = qHash(keyOf(row), m_seed) & mask;
        while (slots[at] != 0)
            at = (at + 1) & mask;
        slots[at] = static_cast<std::uint32_t>(row + 1);
    }
    m_slots = std::move(slots);
}

qsizetype TableRowsBuilder::rowOf(QByteArrayView key) {
    // A walk goes down one column, then down the next over the same rows: the row after the last one
    // met, or the first row again, is most often the one.
    const qsizetype next = m_lastRow + 1 < m_rows.size() ? m_lastRow + 1 : 0;
    if (next < m_rows.size() && keyOf(next) == key)
        return next;

    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = qHash(key, m_seed) & mask;
    while (const auto slot = m_slots[at]) {
        if (keyOf(slot - 1) == key)
            return slot - 1;
        at = (at + 1) & mask;
    }
    const qsizetype row = m_rows.size();
    m_slots[at] = static_cast<std::uint32_t>(row + 1);
    m_keys.append(key);
    m_keyEnds.push_back(m_keys.size());
    m_rows.append(QByteArray());
    m_bytes += key.size();
    // Kept at most half full, so that a miss ends soon.
    if (static_cast<std::size_t>(m_rows.size()) * 2 > m_slots.size())
        grow();
    return row;
}

void TableRowsBuilder::add(QByteArrayView oid, QByteArrayView value, std::uint8_t tag) {
    QByteArrayView remainder = oid;
    // Inside the base (the usual case) the remainder starts right after it; else the first place
    // the base and a dot show up.
    const auto at = oid.size() > m_base.size() && oid.startsWith(m_base) && oid[m_base.size()] == '.'
                        ? qsizetype(0)
                        : oid.indexOf(m_baseDot);
    if (at >= 0)
        remainder = oid.sliced(at + m_baseDot.size());
    while (!remainder.isEmpty() && isBlankOrControl(remainder.front()))
        remainder = remainder.sliced(1);
    while (!remainder.isEmpty() && isBlankOrControl(remainder.back()))
        remainder.chop(1);

    const auto dot = remainder.indexOf('.');
    const QByteArrayView keyView = dot < 0 ? QByteArrayView() : remainder.sliced(dot + 1);

    const qsizetype rowIndex = rowOf(keyView);
    m_lastRow = rowIndex;
    if (m_keepCells && tag != 0) {
        m_cells.append(SnmpCell{oid.toByteArray(), tag, value.toByteArray(), rowIndex});
        m_bytes += oid.size() + value.size();
    }
    QByteArray &row = m_rows[rowIndex];
    const qsizetype before = row.size();
    if (row.isEmpty())
        row.reserve(value.size() + 2);
    else
        row.append(',');
    row.append('"');
    // A hardware address reads the same whatever its octets: 5a:41:42:43:44:45 is not "ZABCDE".
    const bool hardware = tag == Ber::OctetString && isHardwareAddress(oid);
    bool plain = !hardware;
    if (plain) {
        for (const char c : value) {
            const auto code = static_cast<unsigned char>(c);
            if ((code < 32 && code != 9) || c == '"') {
                plain = false;
                break;
            }
        }
    }
    if (plain)
        row.append(value);
    else if (hardware)
        row.append(value.toByteArray().toHex());
    else
        row.append(tableCellText(value).replace("\"", "\"\""));
    row.append('"');
    m_bytes += row.size() - before;
    ++m_cellCount;
}

} // namespace Snmp
