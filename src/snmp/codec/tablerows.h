#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <vector>

namespace Snmp {

/// The ordered row texts of a table walk.
using SnmpTableRows = QList<QByteArray>;

/// Gathers the cells of a walk into row texts: one text per row key, in the order keys were first met,
/// each cell quoted and joined to its row by ",". Looking a row key up costs the same at any size, and
/// a walk down a column after the first finds each row without a look-up.
class TableRowsBuilder {
public:
    explicit TableRowsBuilder(QByteArray base);

    /// Whether a walk that reached `oid` is still inside the base's subtree, arc by arc: 1.3.6.1.4.1.17
    /// is not inside 1.3.6.1.4.1.1, and the base itself is not inside.
    bool inside(QByteArrayView oid) const { return oid.startsWith(m_baseDot); }
    /// Adds one cell: the identifier reached and its value text (empty for a failed request).
    void add(QByteArrayView oid, QByteArrayView value);

    qsizetype cellCount() const { return m_cells; }
    /// Bytes of row text and row keys gathered so far.
    qsizetype byteCount() const { return m_bytes; }
    /// The walk's base as given.
    const QByteArray &base() const { return m_base; }
    const SnmpTableRows &rows() const { return m_rows; }
    SnmpTableRows takeRows() { return std::move(m_rows); }

private:
    /// The row of `key`, added at the end when it is new.
    qsizetype rowOf(QByteArrayView key);
    QByteArrayView keyOf(qsizetype row) const;
    void grow();

    QByteArray m_base;
    QByteArray m_baseDot;
    SnmpTableRows m_rows;
    // Row keys one after another, and where each row's key ends: no allocation per row.
    QByteArray m_keys;
    std::vector<qsizetype> m_keyEnds;
    // Open addressing over the keys' hashes: row + 1 in each used slot, 0 in a free one.
    std::vector<std::uint32_t> m_slots;
    std::size_t m_seed;
    qsizetype m_lastRow = -1;
    qsizetype m_cells = 0;
    qsizetype m_bytes = 0;
};

/// The lower-case hexadecimal form of a value that holds a control character (codes 0-8, 10-31), else
/// the value itself.
QByteArray tableCellText(QByteArrayView value);

} // namespace Snmp
