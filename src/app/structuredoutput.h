#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "pages/field.h"
#include "pages/pageresult.h"
#include "snmp/codec/tablerows.h"

/// JSON and CSV forms of what velmora-cli prints, built from the same results as its text. JSON is
/// one object per command on one line; CSV follows RFC 4180 (a header record, CR LF line ends).
namespace App::Structured {

enum class Format { Text, Json, Csv };

/// The format a --format value names ("text", "json", "csv"); nothing for any other word.
std::optional<Format> formatNamed(QStringView name);

/// A JSON value for text the program shows (a page's label, a pane's cell): a number for a plain
/// decimal integer, a string when the bytes are UTF-8, else {"hex":"..."} with the bytes in lower-case
/// hexadecimal.
QByteArray jsonValue(QByteArrayView bytes);
/// A JSON value for a value of the object `oid`, by its type and column, never by its bytes: a number
/// for INTEGER, Counter, Gauge and TimeTicks, a string for IpAddress and OBJECT IDENTIFIER; an OCTET
/// STRING is a string when its object is text (Snmp::Octets::Text) and it is UTF-8, else {"hex":"..."}.
QByteArray jsonTyped(QByteArrayView oid, std::uint8_t tag, QByteArrayView value);
/// The JSON of octets: a string when they are UTF-8 text, else {"hex":"..."}.
QByteArray jsonOctets(QByteArrayView bytes, bool text);
/// A JSON string of UTF-8 text.
QByteArray jsonString(QByteArrayView utf8);
/// One CSV field, quoted when it holds a comma, a quote, CR or LF (RFC 4180 section 2).
QByteArray csvField(QByteArrayView bytes);
/// One CSV record ending in CR LF.
QByteArray csvRecord(const QList<QByteArray> &fields);

/// The cells of a walk's row text ("\"a\",\"b\"\"c\"" gives a, b"c).
QList<QByteArray> rowCells(QByteArrayView rowText);

/// One labelled record of a pane: the value under each column name, in the pane's order.
using Record = QList<std::pair<QByteArray, QByteArray>>;
/// A pane's lines as records: a header line with tabs and one line per record, or records of
/// "Name: value" lines separated by blank lines. Nothing when the lines follow neither layout.
std::optional<QList<Record>> paneRecords(const QStringList &lines);

/// `get`: the object and its value, of type `tag`.
QByteArray getJson(QByteArrayView oid, std::uint8_t tag, QByteArrayView value);
/// The JSON of a get the agent answered with an exception ("noSuchObject"): no value, the exception named.
QByteArray getMissingJson(QByteArrayView oid, QByteArrayView exception);
QByteArray getCsv(QByteArrayView oid, QByteArrayView value);

/// `walk`: the rows gathered from `oid`, each a list of its cells' values (jsonTyped).
QByteArray walkJson(QByteArrayView oid, const Snmp::SnmpCells &cells);
QByteArray walkCsv(const Snmp::SnmpTableRows &rows);

/// `page`: its labels keyed by caption, then its panes (records, or lines when they are not records).
QByteArray pageJson(const QString &name, const Pages::PageResult &page, Pages::FieldLookup fieldOf);
QByteArray pageCsv(const Pages::PageResult &page, Pages::FieldLookup fieldOf);

/// `dump`: the heading and the rows of the dump's walk, as `walk` has them.
QByteArray dumpJson(const QString &group, const QString &heading, const Snmp::SnmpCells &cells);
QByteArray dumpCsv(const QStringList &lines);

} // namespace App::Structured
