#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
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

/// The objects the agent serves, in identifier order. An exact look-up costs the same at any size,
/// and so does the successor of the instance the last `next()` gave (a walk's next step), so the
/// agent's own pace stays the same from a small table to a large one.
class Mib {
public:
    Mib() = default;
    Mib(const Mib &other)
        : m_entries(other.m_entries) {
        reindex();
    }
    Mib &operator=(const Mib &other) {
        if (this != &other) {
            m_entries = other.m_entries;
            reindex();
        }
        return *this;
    }
    // A moved map keeps its nodes: the index and the cursor stay valid.
    Mib(Mib &&) noexcept = default;
    Mib &operator=(Mib &&) noexcept = default;
    ~Mib() = default;

    /// The entry at exactly `oid`, or null.
    const Entry *find(const Oid &oid) const;
    Entry *find(const Oid &oid);
    /// The first instance after `oid`, or nothing at the end of the view.
    std::optional<std::pair<Oid, const Entry *>> next(const Oid &oid) const;
    /// Adds or replaces an instance.
    void insert(const Oid &oid, Entry entry);
    /// Replaces the value of an existing instance; false when there is none.
    bool setValue(const Oid &oid, Value value);
    std::size_t size() const { return m_entries.size(); }
    const std::map<Oid, Entry> &entries() const { return m_entries; }

private:
    struct OidHash {
        std::size_t operator()(const Oid &oid) const noexcept { return qHashRange(oid.begin(), oid.end()); }
    };
    using Entries = std::map<Oid, Entry>;
    void reindex();

    Entries m_entries;
    // Entries are never removed, so pointers and iterators into the map stay valid.
    std::unordered_map<Oid, Entry *, OidHash> m_index;
    mutable std::optional<Entries::const_iterator> m_lastNext;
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
