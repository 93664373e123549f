/*
 * Turns SNMP values, walks and page results into JSON or CSV bytes. The functions for each command
 * build on shared pieces: Object and array() join finished JSON, jsonTyped() picks a form by the
 * SNMP type, jsonValue() by the look of the bytes, and csvRecord() quotes fields where needed.
 * Page texts go through bytesOf() first, which gives back the router's bytes. paneRecords() tries
 * to read a pane as records, and both page functions fall back to its plain lines when that fails.
 */
#include "structuredoutput.h"

#include <QHash>
#include <QRegularExpression>

#include "snmp/codec/ber.h"
#include "snmp/codec/valuetext.h"

namespace App::Structured {

namespace {

// Accepts only text that can stand unchanged as a JSON number and fits 64 bits. A leading zero is
// refused, so "007" stays text, and so is a lone minus sign. Twenty digits are the most an
// unsigned 64-bit number can have.
bool isDecimal(QByteArrayView bytes) {
    QByteArrayView digits = bytes;
    if (digits.startsWith('-'))
        digits = digits.sliced(1);
    if (digits.isEmpty() || digits.size() > 20 || (digits.size() > 1 && digits.front() == '0'))
        return false;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    // The length check alone would let 99999999999999999999 through, so the conversion decides the
    // range: signed for negative numbers, unsigned for the rest.
    if (bytes.startsWith('-'))
        bytes.toByteArray().toLongLong(&ok);
    else
        bytes.toByteArray().toULongLong(&ok);
    return ok;
}

bool isUtf8(QByteArrayView bytes) {
    // Decoding replaces malformed bytes with a substitute character, which encodes to different
    // bytes, so only valid UTF-8 survives the round trip unchanged.
    const QString text = QString::fromUtf8(bytes);
    return text.toUtf8() == bytes;
}

// Page and pane texts hold one character per router byte.
QByteArray bytesOf(const QString &text) {
    // Each character becomes one byte again, so a UTF-8 sequence that was split over two
    // characters, such as C3 and A9, is whole again for jsonString().
    return text.toLatin1();
}

// Builds one JSON object member by member, in the order given.
class Object {
public:
    // The key is escaped here but json is appended as it is, so callers must pass finished JSON. A
    // key added twice is written twice.
    Object &add(QByteArrayView key, QByteArrayView json) {
        // The text starts as "{", so a length above 1 means a member is already there and a comma
        // is needed.
        m_text.append(m_text.size() > 1 ? "," : "");
        m_text.append(jsonString(key));
        m_text.append(':');
        m_text.append(json);
        return *this;
    }
    QByteArray done() const { return m_text + '}'; }

private:
    QByteArray m_text{"{"};
};

QByteArray array(const QList<QByteArray> &items) {
    return '[' + items.join(',') + ']';
}

// The pane columns whose values are names or octets in hexadecimal, never numbers, whatever their
// digits ("001122334455" is a hardware address).
bool textColumn(QByteArrayView key) {
    return key == "Physical address";
}

QByteArray recordJson(const Record &record) {
    Object object;
    for (const auto &[key, value] : record)
        object.add(key, textColumn(key) ? jsonOctets(value, true) : jsonValue(value));
    return object.done();
}

// The key of each label of a page: its caption without the colon, or (when it has no caption or
// shares it with another label of the page) its control's name without "_Label".
QList<QByteArray> labelKeys(const Pages::PageResult &page, Pages::FieldLookup fieldOf) {
    // Two passes, because whether a caption is shared is known only after all labels are counted.
    // If two labels are captioned "Status:", both fall back to their control names. The keys come
    // out in the order of page.labels, and callers pair them by index.
    QList<QByteArray> captions;
    QHash<QByteArray, int> uses;
    for (const auto &label : page.labels) {
        const Pages::Field *field = fieldOf(label.name);
        QByteArray caption = QByteArray(field && field->caption ? field->caption : "").trimmed();
        if (caption.endsWith(':'))
            caption.chop(1);
        caption = caption.trimmed();
        captions.append(caption);
        if (!caption.isEmpty())
            ++uses[caption];
    }
    QList<QByteArray> keys;
    for (qsizetype i = 0; i < page.labels.size(); ++i) {
        if (!captions.at(i).isEmpty() && uses.value(captions.at(i)) == 1) {
            keys.append(captions.at(i));
        } else {
            QByteArray name = page.labels.at(i).name.toLatin1();
            if (name.endsWith("_Label"))
                name.chop(6);
            keys.append(name);
        }
    }
    return keys;
}

QByteArray labelValue(const Pages::Label &label, Pages::FieldLookup fieldOf) {
    const Pages::Field *field = fieldOf(label.name);
    // A label the page left unset shows the field's initial text, or nothing when it has none.
    return label.text ? bytesOf(*label.text) : QByteArray(field && field->initial ? field->initial : "");
}

// A label's JSON: text when its object is text (a name of digits stays a name), else as shown.
QByteArray labelJson(const Pages::Label &label, Pages::FieldLookup fieldOf) {
    const Pages::Field *field = fieldOf(label.name);
    const QByteArray value = labelValue(label, fieldOf);
    // label.text is required because the initial text did not come from the object, so the
    // object's type says nothing about it.
    if (label.text && field && field->oid && Snmp::octetsOf(field->oid) == Snmp::Octets::Text)
        return jsonOctets(value, true);
    return jsonValue(value);
}

// The rows of a walk's cells, each a JSON array of its values, in the rows' order.
QByteArray rowsJson(const Snmp::SnmpCells &cells) {
    QList<QList<QByteArray>> rows;
    for (const auto &cell : cells) {
        // Row numbers count from 0 and the list grows to fit. If cells come only for rows 0 and 2,
        // row 1 is still written, as an empty array, so positions keep matching row numbers.
        if (cell.row >= rows.size())
            rows.resize(cell.row + 1);
        rows[cell.row].append(jsonTyped(cell.oid, cell.tag, cell.value));
    }
    QList<QByteArray> items;
    items.reserve(rows.size());
    for (const auto &row : std::as_const(rows))
        items.append('[' + row.join(',') + ']');
    return '[' + items.join(',') + ']';
}

bool blank(const QString &line) {
    return line.trimmed().isEmpty();
}

QByteArray simplified(const QString &key) {
    return bytesOf(key).simplified();
}

// "     Metric1: 0      Metric2: 0" gives (Metric1, 0) and (Metric2, 0).
std::optional<Record> linePairs(const QString &line) {
    // A colon ends a name only when a space or the end of the line follows. A further name must
    // also start with a letter after two or more blanks, so single spaces and inner colons stay
    // part of a value.
    static const QRegularExpression first(QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9 ]*?):(?: (.*))?$"));
    static const QRegularExpression next(
        QStringLiteral("^(.*?)\\s{2,}([A-Za-z][A-Za-z0-9]*(?: {1,2}[A-Za-z0-9]+)*):(?: (.*))?$"));
    const auto head = first.match(line);
    if (!head.hasMatch())
        return std::nullopt;
    Record pairs;
    QByteArray key = simplified(head.captured(1));
    QString rest = head.captured(2);
    for (;;) {
        // For "State: up   Link Type: 3" the rest is first "up   Link Type: 3", which yields
        // (State, up). The key becomes "Link Type" and the rest "3", where nothing more matches,
        // so the loop closes with (Link Type, 3). Each match shortens the rest, so the loop ends.
        const auto more = next.match(rest);
        if (!more.hasMatch()) {
            pairs.append({key, bytesOf(rest)});
            return pairs;
        }
        pairs.append({key, bytesOf(more.captured(1))});
        key = simplified(more.captured(2));
        rest = more.captured(3);
    }
}

// Needs at least one line that is not blank, since that line is taken as the header without a
// further check; paneRecords() sees to this. A header with no rows below it gives an empty list.
std::optional<QList<Record>> tabRecords(const QStringList &lines) {
    qsizetype at = 0;
    while (at < lines.size() && blank(lines.at(at)))
        ++at;
    const auto cells = [](const QString &line) {
        QList<QByteArray> out;
        // One leading space is dropped so that it does not become part of the first cell.
        for (const QString &cell : (line.startsWith(QLatin1Char(' ')) ? line.mid(1) : line).split(u'\t'))
            out.append(bytesOf(cell));
        return out;
    };
    const QList<QByteArray> header = cells(lines.at(at));
    QList<Record> records;
    for (++at; at < lines.size(); ++at) {
        if (blank(lines.at(at)))
            continue;
        const QList<QByteArray> row = cells(lines.at(at));
        // A row with a different number of cells cannot be matched to the header, so the whole
        // pane is given up instead of shifting values under wrong names.
        if (row.size() != header.size())
            return std::nullopt;
        Record record;
        for (qsizetype c = 0; c < row.size(); ++c)
            record.append({header.at(c).trimmed(), row.at(c)});
        records.append(record);
    }
    return records;
}

// A record's lines as pairs. A name met twice in one record (a connection's two "Port"s) is told
// apart by the first word of its line ("Local Port", "Remote Port").
std::optional<Record> blockRecord(const QStringList &block) {
    // Names are counted over the whole block first, because the first "Port" has to be renamed
    // too, before the second is met.
    QList<Record> lines;
    QHash<QByteArray, int> uses;
    for (const QString &line : block) {
        auto pairs = linePairs(line);
        if (!pairs)
            return std::nullopt;
        for (const auto &pair : *pairs)
            ++uses[pair.first];
        lines.append(*pairs);
    }
    Record record;
    for (const Record &pairs : lines) {
        // linePairs() returns at least one pair, so first() is valid. With "Local Address: a
        // Port: 80" the lead is "Local" and the second key becomes "Local Port". The first pair of
        // a line keeps its name, as the lead comes from it.
        const QByteArray lead = pairs.first().first.split(' ').first();
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            const QByteArray &key = pairs.at(i).first;
            record.append({i > 0 && uses.value(key) > 1 ? lead + ' ' + key : key, pairs.at(i).second});
        }
    }
    return record;
}

} // namespace

std::optional<Format> formatNamed(QStringView name) {
    if (name == QLatin1String("text"))
        return Format::Text;
    if (name == QLatin1String("json"))
        return Format::Json;
    if (name == QLatin1String("csv"))
        return Format::Csv;
    return std::nullopt;
}

QByteArray jsonString(QByteArrayView utf8) {
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out.append('"');
    for (const char c : utf8) {
        // char may be signed; without the cast a UTF-8 byte such as C3 could compare as below 0x20
        // and be escaped as a control character. As it is, such bytes pass through unchanged, so
        // the input must already be UTF-8.
        const auto code = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (code < 0x20)
                out.append("\\u00").append(QByteArray::number(code, 16).rightJustified(2, '0'));
            else
                out.append(c);
        }
    }
    out.append('"');
    return out;
}

QByteArray jsonValue(QByteArrayView bytes) {
    // Judged by appearance alone, so a name made of digits becomes a number here. Callers that
    // know the type use jsonOctets() or jsonTyped() instead.
    if (isDecimal(bytes))
        return bytes.toByteArray();
    return jsonOctets(bytes, true);
}

QByteArray jsonOctets(QByteArrayView bytes, bool text) {
    // Bytes that are not text, or not valid UTF-8, become an object: 00 1b ff gives
    // {"hex":"001bff"}. A reader can thus tell them from a string that happens to hold hexadecimal
    // digits.
    if (text && isUtf8(bytes))
        return jsonString(bytes);
    return "{\"hex\":\"" + bytes.toByteArray().toHex() + "\"}";
}

QByteArray jsonTyped(QByteArrayView oid, std::uint8_t tag, QByteArrayView value) {
    switch (tag) {
    case Snmp::Ber::Integer:
    case Snmp::Ber::Counter:
    case Snmp::Ber::Gauge:
    case Snmp::Ber::TimeTicks:
    case Snmp::Ber::Counter64:
        // Written without quotes or a check, so the value must already be in decimal digits.
        return value.toByteArray();
    case Snmp::Ber::IpAddress:
    case Snmp::Ber::ObjectId:
        return jsonString(value);
    case Snmp::Ber::OctetString:
        return jsonOctets(value, Snmp::octetsOf(oid) == Snmp::Octets::Text);
    default:
        // Opaque, and types that SNMP v1 and v2c do not have: their octets.
        return jsonOctets(value, false);
    }
}

QByteArray csvField(QByteArrayView bytes) {
    const bool quote =
        bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n');
    if (!quote)
        return bytes.toByteArray();
    // Inner quotes are doubled before the outer ones are added: a "b" becomes "a ""b""".
    return '"' + bytes.toByteArray().replace("\"", "\"\"") + '"';
}

QByteArray csvRecord(const QList<QByteArray> &fields) {
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(csvField(fields.at(i)));
    }
    // The last record ends this way too, so callers can build a table by appending records.
    out.append("\r\n");
    return out;
}

// Undoes CSV quoting for one row: "a,b",5, gives the three cells a,b then 5 then an empty one.
// Empty text gives no cells at all.
QList<QByteArray> rowCells(QByteArrayView rowText) {
    QList<QByteArray> cells;
    qsizetype at = 0;
    while (at < rowText.size()) {
        QByteArray cell;
        if (rowText.at(at) == '"') {
            for (++at; at < rowText.size(); ++at) {
                if (rowText.at(at) == '"') {
                    // A doubled quote stands for one quote inside the cell; the extra step skips
                    // its second half. A single quote ends the quoted part.
                    if (at + 1 < rowText.size() && rowText.at(at + 1) == '"') {
                        cell.append('"');
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                cell.append(rowText.at(at));
            }
        }
        // Anything up to the next comma outside quotes belongs to the same cell.
        while (at < rowText.size() && rowText.at(at) != ',')
            cell.append(rowText.at(at++));
        cells.append(cell);
        if (at < rowText.size())
            ++at; // the comma
        // After a trailing comma the loop has nothing left to read, so the empty last cell is
        // added here.
        if (at == rowText.size() && rowText.endsWith(','))
            cells.append(QByteArray());
    }
    return cells;
}

// An empty list means a blank pane; nullopt means text that does not have the form of records,
// which the callers then write line by line. The first line that is not blank decides: a tab in it
// means a table, otherwise blank lines separate the records.
std::optional<QList<Record>> paneRecords(const QStringList &lines) {
    qsizetype first = 0;
    while (first < lines.size() && blank(lines.at(first)))
        ++first;
    if (first == lines.size())
        return QList<Record>();
    if (lines.at(first).contains(QLatin1Char('\t')))
        return tabRecords(lines);
    QList<Record> records;
    QStringList block;
    // Runs one step past the last line, so the final block is closed even without a blank line
    // after it.
    for (qsizetype i = first; i <= lines.size(); ++i) {
        if (i < lines.size() && !blank(lines.at(i))) {
            block.append(lines.at(i));
            continue;
        }
        if (block.isEmpty())
            continue;
        auto record = blockRecord(block);
        // One block that does not parse gives up the whole pane, so the output is never part
        // records and part lines.
        if (!record)
            return std::nullopt;
        records.append(*record);
        block.clear();
    }
    return records;
}

QByteArray getJson(QByteArrayView oid, std::uint8_t tag, QByteArrayView value) {
    return Object()
               .add("command", "\"get\"")
               .add("oid", jsonString(oid))
               .add("value", jsonTyped(oid, tag, value))
               .done() +
           '\n';
}

// The value member is still written, as null, so a reader finds the same key as in getJson() and
// the reason beside it.
QByteArray getMissingJson(QByteArrayView oid, QByteArrayView exception) {
    return Object()
               .add("command", "\"get\"")
               .add("oid", jsonString(oid))
               .add("value", "null")
               .add("exception", jsonString(exception))
               .done() +
           '\n';
}

QByteArray getCsv(QByteArrayView oid, QByteArrayView value) {
    return csvRecord({"oid", "value"}) + csvRecord({oid.toByteArray(), value.toByteArray()});
}

QByteArray walkJson(QByteArrayView oid, const Snmp::SnmpCells &cells) {
    return Object()
               .add("command", "\"walk\"")
               .add("oid", jsonString(oid))
               .add("rows", rowsJson(cells))
               .done() +
           '\n';
}

QByteArray walkCsv(const Snmp::SnmpTableRows &rows) {
    QByteArray out = csvRecord({"row", "column", "value"});
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const auto cells = rowCells(rows.at(r));
        // Each cell gets its own record, with row and column counted from 1. The row 5,"a,b" gives
        // 1,1,5 and 1,2,"a,b", so rows of different lengths still fit the three columns.
        for (qsizetype c = 0; c < cells.size(); ++c)
            out.append(csvRecord({QByteArray::number(r + 1), QByteArray::number(c + 1), cells.at(c)}));
    }
    return out;
}

QByteArray pageJson(const QString &name, const Pages::PageResult &page, Pages::FieldLookup fieldOf) {
    const QList<QByteArray> keys = labelKeys(page, fieldOf);
    Object fields;
    for (qsizetype i = 0; i < page.labels.size(); ++i)
        fields.add(keys.at(i), labelJson(page.labels.at(i), fieldOf));
    Object panes;
    for (const auto &pane : page.panes) {
        QList<QByteArray> items;
        // An empty list of records is still a success here and gives [], while nullopt leads to
        // the pane's lines as single values.
        if (const auto records = paneRecords(pane.lines)) {
            for (const auto &record : *records)
                items.append(recordJson(record));
        } else {
            for (const auto &line : pane.lines)
                items.append(jsonValue(bytesOf(line)));
        }
        panes.add(bytesOf(pane.name), array(items));
    }
    return Object()
               .add("command", "\"page\"")
               .add("page", jsonString(name.toUtf8()))
               .add("fields", fields.done())
               .add("panes", panes.done())
               .done() +
           '\n';
}

QByteArray pageCsv(const Pages::PageResult &page, Pages::FieldLookup fieldOf) {
    QByteArray out = csvRecord({"section", "record", "field", "value"});
    const QList<QByteArray> keys = labelKeys(page, fieldOf);
    // Labels belong to no record, so that column stays empty for them.
    for (qsizetype i = 0; i < page.labels.size(); ++i)
        out.append(csvRecord({"fields", QByteArray(), keys.at(i), labelValue(page.labels.at(i), fieldOf)}));
    for (const auto &pane : page.panes) {
        const QByteArray section = bytesOf(pane.name);
        if (const auto records = paneRecords(pane.lines)) {
            for (qsizetype r = 0; r < records->size(); ++r) {
                for (const auto &[key, value] : records->at(r))
                    out.append(csvRecord({section, QByteArray::number(r + 1), key, value}));
            }
        } else {
            // The fallback keeps the four columns: the record is the line's number from 1 and the
            // field is the word "line".
            for (qsizetype l = 0; l < pane.lines.size(); ++l)
                out.append(
                    csvRecord({section, QByteArray::number(l + 1), "line", bytesOf(pane.lines.at(l))}));
        }
    }
    return out;
}

QByteArray dumpJson(const QString &group, const QString &heading, const Snmp::SnmpCells &cells) {
    return Object()
               .add("command", "\"dump\"")
               .add("group", jsonString(group.toUtf8()))
               .add("heading", jsonString(heading.toUtf8()))
               .add("rows", rowsJson(cells))
               .done() +
           '\n';
}

QByteArray dumpCsv(const QStringList &lines) {
    Snmp::SnmpTableRows rows;
    // The first two lines are not rows and are left out; with fewer than three lines only the
    // column names are written.
    for (qsizetype i = 2; i < lines.size(); ++i)
        rows.append(bytesOf(lines.at(i)));
    return walkCsv(rows);
}

} // namespace App::Structured
