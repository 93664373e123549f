#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "snmp/codec/ber.h"

/// The router simulator: a stand-in for the ADSL router on loopback.
namespace RouterSim {

/// An object identifier as wire sub-identifiers (the first one combines the first two arcs); ordered
/// as SNMP orders instances.
using Oid = std::vector<std::uint64_t>;

/// One object's value: its BER tag and content octets.
struct Value {
    std::uint8_t tag = Snmp::Ber::Null;
    QByteArray content;
    friend bool operator==(const Value &, const Value &) = default;
};

/// One object instance of the MIB.
struct Entry {
    Value value;
    bool writable = false;
    /// For writable INTEGERs the allowed values, for writable OCTET STRINGs the allowed lengths.
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
};

/// The objects the agent serves, in identifier order.
class Mib {
public:
    /// The entry at exactly `oid`, or null.
    const Entry *find(const Oid &oid) const;
    Entry *find(const Oid &oid);
    /// The first instance after `oid`, or nothing at the end of the view.
    std::optional<std::pair<Oid, const Entry *>> next(const Oid &oid) const;
    /// Adds or replaces an instance.
    void insert(const Oid &oid, Entry entry) { m_entries[oid] = std::move(entry); }
    /// Replaces the value of an existing instance; false when there is none.
    bool setValue(const Oid &oid, Value value);
    std::size_t size() const { return m_entries.size(); }
    const std::map<Oid, Entry> &entries() const { return m_entries; }

private:
    std::map<Oid, Entry> m_entries;
};

/// The result of reading a MIB data file: the objects, or the first error found.
struct MibLoad {
    Mib mib;
    QString error; ///< "NAME:LINE: reason"; empty on success
    bool ok() const { return error.isEmpty(); }
};

/// Reads MIB data text: one "OID TYPE VALUE" per line, "#" comments, blank lines ignored.
/// TYPE is INTEGER, STRING, HEX, OID, IPADDRESS, COUNTER, GAUGE or TIMETICKS, optionally followed by
/// "/rw" (settable) and "/MIN..MAX" (allowed values, or lengths of a STRING).
MibLoad parseMib(QByteArrayView text, const QString &sourceName);
/// Reads a value of a data-file type from its text; nothing with a reason in `error` when it is not one.
std::optional<Value> parseValue(QByteArrayView type, QByteArrayView text, QString *error);

/// Canonical dotted text to identifier; nothing for any other text.
std::optional<Oid> oidFromText(QByteArrayView text);
/// Dotted text of an identifier.
QByteArray oidToText(const Oid &oid);
Oid oidFromSubIds(const Snmp::Ber::SubIds &subIds);
Snmp::Ber::SubIds subIdsFromOid(const Oid &oid);
/// The data-file type name of a tag ("INTEGER", "STRING"...); "TAG0xNN" for others.
QByteArray typeName(std::uint8_t tag);

} // namespace RouterSim
