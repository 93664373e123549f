#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <vector>

namespace Snmp {

/// The ordered row texts of a table walk.
using SnmpTableRows = QList<QByteArray>;

/// One cell of a walk as the agent gave it, for what lays a table out by column or carries values by
/// their type.
struct SnmpCell {
    QByteArray oid;       ///< dotted, as reached
    std::uint8_t tag = 0; ///< the value's type (Ber::Tag)
    QByteArray value;     ///< its text (SnmpValueText): the octets themselves for a string
    qsizetype row = 0;    ///< the row text it went into
};
/// The cells of a walk in the order the agent gave them.
using SnmpCells = QList<SnmpCell>;

/// Whether a walk keeps its cells (SnmpCells) besides the row texts.
enum class KeepCells : bool { No, Yes };

/// Gathers the cells of a walk into row texts: one text per row key, in the order keys were first met,
/// each cell quoted and joined to its row by ",". Looking a row key up costs the same at any size, and
/// a walk down a column after the first finds each row without a look-up. A hardware address shows in
/// hexadecimal; any other cell as its text, or in hexadecimal when it holds a control character.
class TableRowsBuilder {
public:
    explicit TableRowsBuilder(QByteArray base, KeepCells keep = KeepCells::No);

    /// Whether a walk that reached `oid` is still inside the base's subtree, arc by arc: 1.3.6.1.4.1.17
    /// is not inside 1.3.6.1.4.1.1, and the base itself is not inside.
    bool inside(QByteArrayView oid) const { return oid.startsWith(m_baseDot); }
    /// Adds one cell: the identifier reached, its value text and its type. A failed request adds the
    /// identifier asked for with an empty value and no type (0): a row text, but no cell.
    void add(QByteArrayView oid, QByteArrayView value, std::uint8_t tag = 0);

    qsizetype cellCount() const { return m_cellCount; }
    /// Bytes of row text and row keys gathered so far.
    qsizetype byteCount() const { return m_bytes; }
    /// The walk's base as given.
    const QByteArray &base() const { return m_base; }
    const SnmpTableRows &rows() const { return m_rows; }
    SnmpTableRows takeRows() { return std::move(m_rows); }
    /// The cells, when kept.
    const SnmpCells &cells() const { return m_cells; }
    SnmpCells takeCells() { return std::move(m_cells); }

private:
    /// The row of `key`, added at the end when it is new.
    qsizetype rowOf(QByteArrayView key);
    QByteArrayView keyOf(qsizetype row) const;
    void grow();

    QByteArray m_base;
    QByteArray m_baseDot;
    SnmpTableRows m_rows;
    SnmpCells m_cells;
    bool m_keepCells;
    // Row keys one after another, and where each row's key ends: no allocation per row.
    QByteArray m_keys;
    std::vector<qsizetype> m_keyEnds;
    // Open addressing over the keys' hashes: row + 1 in each used slot, 0 in a free one.
    std::vector<std::uint32_t> m_slots;
    std::size_t m_seed;
    qsizetype m_lastRow = -1;
    qsizetype m_cellCount = 0;
    qsizetype m_bytes = 0;
};

/// The lower-case hexadecimal form of a value that holds a control character (codes 0-8, 10-31), else
/// the value itself.
QByteArray tableCellText(QByteArrayView value);

} // namespace Snmp
