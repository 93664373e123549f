#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include <qcoro/qcorotask.h>

#include "snmp/codec/tablerows.h"
#include "snmp/codec/valuetype.h"
#include "snmp/codec/version.h"

namespace Snmp {

/// What `SnmpGet` gives: success, and the value text of the object asked for. An object the agent
/// lacks is a success with an empty value, as a page shows it, and `missing` says so: it is never a
/// reading.
struct GetResult {
    bool ok = false;
    QByteArray value;
    QString error; ///< why it failed, for diagnosis; empty on success
    /// Empty, or how the agent said it lacks the object: "noSuchName" (version 1), "noSuchObject" or
    /// "noSuchInstance" (v2c).
    QByteArray missing = {};
    std::uint8_t tag = 0; ///< the value's type (Ber::Tag); 0 without a value
    bool silent = false;  ///< it failed because no answer came within the time-out
    /// Whether the agent answered with a value of the object: what a ledger, history or metric may take.
    bool isReading() const { return ok && missing.isEmpty(); }
};

/// What `SnmpSet` gives. A set the agent refuses still goes through (`ok`), with its error-status and
/// the status named in `error`: callers read the object back or report the refusal.
struct SetResult {
    bool ok = false;
    QString error;
    std::int32_t errorStatus = 0; ///< the answer's error-status (0 noError), for callers that report it
    std::int32_t errorIndex = 0;
    bool silent = false; ///< it failed because no answer came within the time-out
};

/// What one GetNext gives: the identifier reached (empty at the end of the agent's view) and its value.
struct NextResult {
    bool ok = false;
    QByteArray oid;
    QByteArray value;
    QString error;
    bool silent = false; ///< it failed because no answer came within the time-out
};

/// What `SnmpGetTable` gives: success of the last request, and the row texts gathered.
struct TableResult {
    bool ok = false;
    SnmpTableRows rows;
    QString error;
    bool silent = false;  ///< it failed because a request got no answer within the time-out
    SnmpCells cells = {}; ///< every cell, from `SnmpGetTableCells` only
};

/// The SNMP operations the program uses, in version 1 or v2c. Each call is independent: several may
/// be awaited at once and each gets its own answer.
class Client {
public:
    virtual ~Client() = default;

    /// One GetRequest for `oid` (canonical dotted text).
    virtual QCoro::Task<GetResult> SnmpGet(QByteArray oid, QByteArray community, QString host) = 0;
    /// One SetRequest; `type` is INTEGER, OCTET STRING or IpAddress.
    virtual QCoro::Task<SetResult> SnmpSet(QByteArray oid, QByteArray community, QString host,
                                           QByteArray value, ValueType type) = 0;
    /// A GetNext walk from `base`, gathered into row texts.
    virtual QCoro::Task<TableResult> SnmpGetTable(QByteArray base, QByteArray community, QString host) = 0;
    /// The same walk keeping every cell as it came (TableResult::cells), for laying a table out by
    /// column and carrying values by type; a client that cannot keep them gives the row texts alone.
    virtual QCoro::Task<TableResult> SnmpGetTableCells(QByteArray base, QByteArray community, QString host);

    /// One GetNextRequest from `oid`; a client that cannot make one fails it.
    virtual QCoro::Task<NextResult> SnmpGetNext(QByteArray oid, QByteArray community, QString host);
    /// The version the client speaks; a client that speaks only version 1 ignores other choices.
    virtual Version version() const { return Version::V1; }
    virtual void setVersion(Version) {}
    /// How often a request that got no answer is sent again, within the same time-out.
    virtual void setRetries(int) {}
};

} // namespace Snmp
