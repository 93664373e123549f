/*
 * Keeps the simulated objects in identifier order and turns MIB data text into them. Parsing runs
 * from whole text to lines, then to qualifiers and typed values, each step handing a reason back
 * up until it becomes one "NAME:LINE: reason" message. The ordered map owns the entries, while a
 * hash index and a remembered iterator point into its nodes to make exact look-ups and walks fast.
 * Code that replaces the map's contents must therefore rebuild the index and drop the iterator.
 */
#include "mib.h"

#include <QByteArrayList>
#include <algorithm>
#include <charconv>
#include <limits>

namespace RouterSim {

namespace Ber = Snmp::Ber;

const Entry *Mib::find(const Oid &oid) const {
    const auto it = m_index.find(oid);
    return it == m_index.end() ? nullptr : it->second;
}

Entry *Mib::find(const Oid &oid) {
    const auto it = m_index.find(oid);
    return it == m_index.end() ? nullptr : it->second;
}

void Mib::reindex() {
    // The index and the cursor refer to nodes of this object's own map. After a copy they would
    // still refer to the old nodes or to none, so both are reset before the new nodes are entered.
    m_index.clear();
    m_lastNext.reset();
    for (auto &[oid, entry] : m_entries)
        m_index.emplace(oid, &entry);
}

void Mib::insert(const Oid &oid, Entry entry) {
    // An existing instance is overwritten in its own node, so pointers handed out earlier and the
    // cursor stay valid and see the new content.
    auto &stored = m_entries[oid];
    stored = std::move(entry);
    m_index[oid] = &stored;
}

// `oid` need not exist: with {43,6,1} and {43,6,2} stored, {43,6} leads to {43,6,1}, as a prefix
// sorts before its extensions. The call is const but updates the cursor, so threads sharing one
// Mib would need a lock even for reading.
std::optional<std::pair<Oid, const Entry *>> Mib::next(const Oid &oid) const {
    // A walk asks for the successor of the instance it was last given.
    auto it = m_lastNext && (*m_lastNext)->first == oid ? std::next(*m_lastNext) : m_entries.upper_bound(oid);
    if (it == m_entries.end()) {
        m_lastNext.reset();
        return std::nullopt;
    }
    m_lastNext = it;
    return std::make_pair(it->first, &it->second);
}

// Only the value changes. Neither its type nor `writable` nor `range` is checked here, so a caller
// that needs those limits has to apply them first.
bool Mib::setValue(const Oid &oid, Value value) {
    auto *entry = find(oid);
    if (!entry)
        return false;
    entry->value = std::move(value);
    return true;
}

std::optional<Oid> oidFromText(QByteArrayView text) {
    const auto subIds = Ber::parseOidText(text);
    if (!subIds)
        return std::nullopt;
    return oidFromSubIds(*subIds);
}

QByteArray oidToText(const Oid &oid) {
    return Ber::oidText(subIdsFromOid(oid));
}

Oid oidFromSubIds(const Ber::SubIds &subIds) {
    return Oid(subIds.begin(), subIds.end());
}

Ber::SubIds subIdsFromOid(const Oid &oid) {
    Ber::SubIds subIds;
    for (auto id : oid)
        subIds.append(id);
    return subIds;
}

QByteArray typeName(std::uint8_t tag) {
    switch (tag) {
    case Ber::Integer:
        return "INTEGER";
    case Ber::OctetString:
        return "STRING";
    case Ber::ObjectId:
        return "OID";
    case Ber::IpAddress:
        return "IPADDRESS";
    case Ber::Counter:
        return "COUNTER";
    case Ber::Gauge:
        return "GAUGE";
    case Ber::TimeTicks:
        return "TIMETICKS";
    case Ber::Counter64:
        return "COUNTER64";
    case Ber::Null:
        return "NULL";
    default:
        // Lower-case hexadecimal without padding: tag 128 gives "TAG0x80" and tag 10 gives
        // "TAG0xa".
        return "TAG0x" + QByteArray::number(tag, 16);
    }
}

namespace {

template <typename T> std::optional<T> parseNumber(QByteArrayView text) {
    // `std::from_chars` does not accept a plus sign, so it is taken off first.
    if (text.startsWith('+'))
        text = text.sliced(1);
    T value{};
    const auto *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // The whole text has to be used up: "12x" stops before `end` and fails. A number too large for
    // T fails through `ec`, and an unsigned T takes no minus sign, so callers get their range
    // check from the type they choose.
    if (text.isEmpty() || result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

std::optional<QByteArray> parseIpv4(QByteArrayView text) {
    const auto parts = text.toByteArray().split('.');
    if (parts.size() != 4)
        return std::nullopt;
    QByteArray octets;
    for (const auto &part : parts) {
        const auto n = parseNumber<unsigned>(part);
        if (!n || *n > 255)
            return std::nullopt;
        octets.append(static_cast<char>(*n));
    }
    return octets;
}

// Widening to 64 bits keeps the value positive: 4294967295 stays itself, where a signed 32-bit
// integer would make it -1.
QByteArray unsignedContent(std::uint32_t value) {
    // Counter, Gauge and TimeTicks are unsigned: a top bit needs a leading zero octet.
    return Ber::integerContent(static_cast<std::int64_t>(value));
}

} // namespace

std::optional<Value> parseValue(QByteArrayView type, QByteArrayView text, QString *error) {
    const auto fail = [&](const QString &reason) -> std::optional<Value> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // The trimmed copy serves every type but STRING, which takes `text` with its blanks.
    const QByteArray value = text.trimmed().toByteArray();
    if (type == "INTEGER") {
        const auto n = parseNumber<std::int32_t>(value);
        if (!n)
            return fail(
                QStringLiteral("INTEGER value must be a whole number from -2147483648 to 2147483647"));
        return Value{Ber::Integer, Ber::integerContent(*n)};
    }
    if (type == "COUNTER" || type == "GAUGE" || type == "TIMETICKS") {
        const auto n = parseNumber<std::uint32_t>(value);
        if (!n)
            return fail(QStringLiteral("%1 value must be a whole number from 0 to 4294967295")
                            .arg(QString::fromLatin1(type)));
        const std::uint8_t tag = type == "COUNTER" ? Ber::Counter
                                 : type == "GAUGE" ? Ber::Gauge
                                                   : Ber::TimeTicks;
        return Value{tag, unsignedContent(*n)};
    }
    if (type == "COUNTER64") {
        const auto n = parseNumber<std::uint64_t>(value);
        if (!n)
            return fail(
                QStringLiteral("COUNTER64 value must be a whole number from 0 to 18446744073709551615"));
        // Values above 9223372036854775807 do not fit the signed 64-bit path of the helper for the
        // 32-bit types, so the codec's unsigned encoder is used.
        return Value{Ber::Counter64, Ber::unsignedContent(*n)};
    }
    if (type == "STRING")
        return Value{Ber::OctetString, text.toByteArray()};
    if (type == "HEX") {
        QByteArray digits = value;
        // Separators are dropped wherever they stand, so "00:50:ba" and "0050ba" give the same
        // three octets. An empty text gives an empty string.
        digits.replace(':', "").replace(' ', "").replace('-', "");
        const auto isHex = [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        };
        // Checked beforehand because `fromHex` skips invalid characters silently instead of
        // reporting them.
        if (digits.size() % 2 != 0 || !std::all_of(digits.begin(), digits.end(), isHex))
            return fail(QStringLiteral(
                "HEX value must be pairs of hexadecimal digits (separators \":\", \"-\" or blanks)"));
        return Value{Ber::OctetString, QByteArray::fromHex(digits)};
    }
    if (type == "OID") {
        const auto subIds = Ber::parseOidText(value);
        if (!subIds)
            return fail(QStringLiteral("OID value must be dotted decimal without a leading dot"));
        return Value{Ber::ObjectId, Ber::oidContent(*subIds)};
    }
    if (type == "IPADDRESS") {
        const auto octets = parseIpv4(value);
        if (!octets)
            return fail(QStringLiteral("IPADDRESS value must be four numbers from 0 to 255 joined by \".\""));
        return Value{Ber::IpAddress, *octets};
    }
    return fail(QStringLiteral(
                    "unknown type \"%1\" (INTEGER, STRING, HEX, OID, IPADDRESS, COUNTER, GAUGE, TIMETICKS, "
                    "COUNTER64)")
                    .arg(QString::fromLatin1(type)));
}

namespace {

qsizetype firstBlank(QByteArrayView s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == ' ' || s[i] == '\t')
            return i;
    }
    // The length stands for "no blank", so callers can cut at the result without a special case.
    return s.size();
}

// The qualifiers after TYPE ("rw", "MIN..MAX") into `entry`; the error, empty when none.
QString parseQualifiers(const QByteArrayList &qualifiers, Entry &entry) {
    // Item 0 is the type name itself, so the qualifiers start at 1.
    for (qsizetype i = 1; i < qualifiers.size(); ++i) {
        const QByteArray &q = qualifiers[i];
        if (q == "rw") {
            entry.writable = true;
            continue;
        }
        // A position of 0 would mean an empty lower bound, so "..5" is refused. "-5..5" splits at
        // 2 into -5 and 5; equal bounds are allowed, and a second range replaces the first.
        const auto dots = q.indexOf("..");
        const auto low = dots > 0 ? parseNumber<std::int64_t>(q.left(dots)) : std::nullopt;
        const auto high = dots > 0 ? parseNumber<std::int64_t>(q.mid(dots + 2)) : std::nullopt;
        if (!low || !high || *low > *high)
            return QStringLiteral("\"%1\" is neither \"rw\" nor a range MIN..MAX")
                .arg(QString::fromLatin1(q));
        entry.range = std::make_pair(*low, *high);
    }
    return {};
}

// One line that is neither blank nor a comment, for an object not in `mib` yet; the error, empty when none.
QString parseLine(QByteArrayView line, const Mib &mib, Oid *oid, Entry *entry) {
    // OID, blanks, TYPE, one blank, VALUE (the rest of the line, taken as it stands for STRING).
    const QByteArrayView trimmed = line.trimmed();
    const qsizetype oidEnd = firstBlank(trimmed);
    const QByteArrayView oidText = trimmed.first(oidEnd);
    QByteArrayView rest = trimmed.sliced(oidEnd).trimmed();
    const qsizetype typeEnd = firstBlank(rest);
    const QByteArray typeField = rest.first(typeEnd).toByteArray();
    const auto parsedOid = oidFromText(oidText);
    if (!parsedOid)
        return QStringLiteral("\"%1\" is not an object identifier (dotted decimal, no leading dot)")
            .arg(QString::fromLatin1(oidText));
    if (typeField.isEmpty())
        return QStringLiteral("a TYPE must follow the object identifier");
    // The value starts after exactly one separator so that a STRING keeps inner and trailing blanks.
    const qsizetype valueStart = (rest.data() - line.data()) + typeEnd + 1;
    const QByteArrayView valueText = valueStart <= line.size() ? line.sliced(valueStart) : QByteArrayView();

    const auto qualifiers = typeField.split('/');
    QString reason = parseQualifiers(qualifiers, *entry);
    if (!reason.isEmpty())
        return reason;
    const auto value = parseValue(qualifiers.first(), valueText, &reason);
    if (!value)
        return reason;
    // Refusing duplicates here keeps `Mib::insert` from silently replacing an earlier line's
    // object.
    if (mib.find(*parsedOid))
        return QStringLiteral("%1 is listed twice").arg(QString::fromLatin1(oidText));
    entry->value = *value;
    *oid = *parsedOid;
    return {};
}

} // namespace

MibLoad parseMib(QByteArrayView text, const QString &sourceName) {
    MibLoad load;
    int lineNumber = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(start, end - start);
        // For a last line without a line end this passes the size, which ends the loop; a final
        // line end adds no extra empty line.
        start = end + 1;
        // Blank and comment lines count too, so the number in an error matches the one an editor
        // shows.
        ++lineNumber;
        // Removed before parsing, as a STRING value would otherwise keep the carriage return.
        if (line.endsWith('\r'))
            line.chop(1);
        // Used only for this test. `parseLine` gets the untrimmed line, because trailing blanks
        // belong to a STRING.
        const QByteArrayView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        Oid oid;
        Entry entry;
        const QString reason = parseLine(line, load.mib, &oid, &entry);
        if (!reason.isEmpty()) {
            load.error = QStringLiteral("%1:%2: %3").arg(sourceName).arg(lineNumber).arg(reason);
            // Objects read before the bad line are dropped, so a failed load never carries half a
            // table.
            load.mib = Mib();
            return load;
        }
        load.mib.insert(oid, std::move(entry));
    }
    return load;
}

} // namespace RouterSim
