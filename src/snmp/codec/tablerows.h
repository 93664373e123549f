#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

namespace Snmp {

/// The ordered row texts of a table walk.
using SnmpTableRows = QList<QByteArray>;

/// Gathers the cells of a walk into row texts: one text per row key, in the order keys were first met,
/// each cell quoted and joined to its row by ",". Looking a row key up costs the same at any size.
class TableRowsBuilder {
public:
    explicit TableRowsBuilder(QByteArray base);

    /// Whether a walk that reached `oid` is still inside the base (a test on text, not arc by arc).
    bool inside(QByteArrayView oid) const { return oid.startsWith(m_base); }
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
    QByteArray m_base;
    QByteArray m_baseDot;
    SnmpTableRows m_rows;
    QHash<QByteArray, qsizetype> m_index;
    qsizetype m_cells = 0;
    qsizetype m_bytes = 0;
};

/// The lower-case hexadecimal form of a value that holds a control character (codes 0-8, 10-31), else
/// the value itself.
QByteArray tableCellText(QByteArrayView value);

} // namespace Snmp
