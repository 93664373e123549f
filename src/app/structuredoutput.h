#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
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

/// A JSON value for bytes the router sent: a number for a plain decimal integer, a string when the
/// bytes are UTF-8, else {"hex":"..."} with the bytes in lower-case hexadecimal.
QByteArray jsonValue(QByteArrayView bytes);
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

/// `get`: the object and its value.
QByteArray getJson(QByteArrayView oid, QByteArrayView value);
/// The JSON of a get the agent answered with an exception ("noSuchObject"): no value, the exception named.
QByteArray getMissingJson(QByteArrayView oid, QByteArrayView exception);
QByteArray getCsv(QByteArrayView oid, QByteArrayView value);

/// `walk`: the rows gathered from `oid`, each a list of cells.
QByteArray walkJson(QByteArrayView oid, const Snmp::SnmpTableRows &rows);
QByteArray walkCsv(const Snmp::SnmpTableRows &rows);

/// `page`: its labels keyed by caption, then its panes (records, or lines when they are not records).
QByteArray pageJson(const QString &name, const Pages::PageResult &page, Pages::FieldLookup fieldOf);
QByteArray pageCsv(const Pages::PageResult &page, Pages::FieldLookup fieldOf);

/// `dump`: the heading and the raw rows of a dump's lines (heading, " ", one row per line).
QByteArray dumpJson(const QString &group, const QStringList &lines);
QByteArray dumpCsv(const QStringList &lines);

} // namespace App::Structured
