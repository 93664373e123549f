#pragma once

#include <algorithm>
#include <chrono>

#include "snmp/client.h"

namespace Snmp {

/// Settings of the UDP client; tests use a loopback agent on a free port and short time-outs.
struct UdpClientOptions {
    quint16 port = 161;
    std::chrono::milliseconds timeout{5000};
    qsizetype maxCells = 1'000'000;                   ///< a walk that goes on past this many cells fails
    qsizetype maxBytes = qsizetype(64) * 1024 * 1024; ///< so does one that gathers more row text than this
    Version version = Version::V1;
    std::int32_t maxRepetitions = 25; ///< v2c: cells a GetBulk of a walk asks for at once
    /// Sends of a request again when no answer came, as every SNMP manager does. The time-out is the
    /// budget of one request, retries included: each of the 1 + `retries` sends waits its share.
    int retries = 2;
};

/// The SNMP client over UDP. Every operation uses its own socket from an ephemeral port, connected
/// to the agent, so only a datagram from the agent's address and port is taken as its answer.
class UdpClient final : public Client {
public:
    explicit UdpClient(UdpClientOptions options = {})
        : m_options(options) {}

    QCoro::Task<GetResult> SnmpGet(QByteArray oid, QByteArray community, QString host) override;
    QCoro::Task<SetResult> SnmpSet(QByteArray oid, QByteArray community, QString host, QByteArray value,
                                   ValueType type) override;
    /// Version 1: a GetNext walk. V2c: a GetBulk walk, giving the same rows.
    QCoro::Task<TableResult> SnmpGetTable(QByteArray base, QByteArray community, QString host) override;
    QCoro::Task<TableResult> SnmpGetTableCells(QByteArray base, QByteArray community, QString host) override;
    QCoro::Task<NextResult> SnmpGetNext(QByteArray oid, QByteArray community, QString host) override;
    Version version() const override { return m_options.version; }
    void setVersion(Version version) override { m_options.version = version; }
    void setRetries(int retries) override { m_options.retries = std::clamp(retries, 0, 10); }

    const UdpClientOptions &options() const { return m_options; }

private:
    QCoro::Task<TableResult> walk(QByteArray base, QByteArray community, QString host, KeepCells keep);

    UdpClientOptions m_options;
};

} // namespace Snmp
