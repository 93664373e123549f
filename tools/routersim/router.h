#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHostAddress>
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

#include "mib.h"

namespace Snmp {
struct Binding;
struct Message;
} // namespace Snmp

namespace RouterSim {

/// The three interfaces whose traffic and state the simulator drives.
enum class Iface { Lan, Ppp, Wan };

/// How a set made with a community that may only read is answered.
enum class RefusedSet {
    ReadOnly, ///< a response with error-status readOnly (4)
    Silent,   ///< no response at all
};

/// A fault of the telnet command line, for testing clients.
enum class TelnetFault {
    None,
    SilentAfterLogon, ///< after "logged on" nothing more is sent
    CloseAfterLogon,  ///< the connection is closed right after "logged on"
    RefuseLogon,      ///< every password is answered "logon failed"
};

/// A 32-bit octet counter that grows at a rate while its link is up.
struct LiveCounter {
    std::uint64_t total = 0; ///< bytes counted at `since`
    std::uint64_t grown = 0; ///< bytes of traffic seen since start, at `since` (drives packet counts)
    qint64 sinceMs = 0;
    std::uint32_t rate = 0; ///< bytes per second
};

/// Counters the agent keeps about itself, added to the snmp group's values from the data file.
struct SnmpStats {
    std::uint32_t inPkts = 0, outPkts = 0, inBadVersions = 0, inBadCommunityNames = 0, inBadCommunityUses = 0,
                  inAsnParseErrs = 0, inTotalReqVars = 0, inTotalSetVars = 0, inGetRequests = 0,
                  inGetNexts = 0, inSetRequests = 0, outTooBigs = 0, outNoSuchNames = 0, outBadValues = 0,
                  outGenErrs = 0, outGetResponses = 0;
};

/// Everything the simulated router knows: its MIB, communities, live interface state, default ADSL
/// mode and event log. No sockets: the agent is a function from request bytes to response bytes.
class Router final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Router)
public:
    /// Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    /// A router serving `mib`; without a clock it uses the process's monotonic clock.
    explicit Router(Mib mib, Clock clock = {}, QObject *parent = nullptr);

    /// The response to one SNMP datagram, or nothing when the router stays silent (bad message,
    /// unknown community, neither version 1 nor v2c, silent switch on).
    std::optional<QByteArray> handleSnmp(QByteArrayView datagram);

    /// Brings the live objects (uptime, counters, statuses, snmp group) up to date in the MIB.
    void refresh();
    Mib &mib() { return m_mib; }

    /// Hundredths of a second since start, as sysUpTime shows them.
    std::uint32_t uptimeTicks() const;

    // Communities: the read-write ones are also the telnet passwords.
    QByteArrayList readCommunities() const { return m_readCommunities; }
    QByteArrayList writeCommunities() const { return m_writeCommunities; }
    /// Grants read or read-write access to `name` (moving it between the two lists when needed).
    void grantCommunity(const QByteArray &name, bool write);
    /// Removes `name` from both lists; false when it had no access.
    bool deleteCommunity(const QByteArray &name);
    bool isTelnetPassword(const QByteArray &password) const;

    RefusedSet refusedSet() const { return m_refusedSet; }
    void setRefusedSet(RefusedSet answer) { m_refusedSet = answer; }
    bool silentSnmp() const { return m_silentSnmp; }
    void setSilentSnmp(bool on) { m_silentSnmp = on; }
    bool silentTelnet() const { return m_silentTelnet; }
    void setSilentTelnet(bool on) { m_silentTelnet = on; }
    TelnetFault telnetFault() const { return m_telnetFault; }
    void setTelnetFault(TelnetFault fault) { m_telnetFault = fault; }

    /// The ifTable row of an interface (found by its ifDescr), 0 when the MIB has none.
    int row(Iface iface) const;
    int operStatus(Iface iface) const;
    /// Sets ifOperStatus (1 up, 2 down, 3 testing) and stamps ifLastChange when it changes.
    void setOperStatus(Iface iface, int status);
    void setRate(Iface iface, std::uint32_t inRate, std::uint32_t outRate);
    /// Sets the octet counters to these values now.
    void setCounters(Iface iface, std::uint32_t in, std::uint32_t out);
    /// Counts this much traffic now (the counters wrap past 4294967295).
    void addTraffic(Iface iface, std::uint64_t in, std::uint64_t out);
    std::uint32_t inOctets(Iface iface) const;
    std::uint32_t outOctets(Iface iface) const;

    /// The default ADSL mode of the telnet command line: "dmt", "ansi" or "auto".
    QByteArray adslMode() const { return m_adslMode; }
    void setAdslMode(const QByteArray &mode) { m_adslMode = mode; }

    /// The event log file (CR LF lines); nothing while it is removed.
    std::optional<QByteArray> eventLog() const;
    void setEventLogPresent(bool present) { m_eventLogPresent = present; }
    /// Replaces the whole log (CR LF lines).
    void setEventLog(const QByteArray &text) { m_eventLog = text; }
    /// Appends one line stamped with the uptime.
    void logEvent(const QByteArray &text);

    /// The port of the TFTP servers that "tftp put" sends to.
    quint16 tftpPort() const { return m_tftpPort; }
    void setTftpPort(quint16 port) { m_tftpPort = port; }

    /// The router's LAN address object (no signal: for start-up and for the move itself).
    void setLanAddress(const QHostAddress &address);
    QHostAddress lanAddress() const;

Q_SIGNALS:
    /// A set gave the LAN address a new value (always on loopback): the router should move there.
    void moveRequested(const QHostAddress &address);
    /// A line worth telling whoever watches the simulator.
    void event(const QByteArray &line);

private:
    struct LiveInterface {
        int row = 0;
        int operStatus = 1;
        LiveCounter in, out;
        std::uint32_t inUcast0 = 0, inNUcast0 = 0, outUcast0 = 0, outNUcast0 = 0;
    };
    LiveInterface &live(Iface iface) { return m_ifaces[static_cast<int>(iface)]; }
    const LiveInterface &live(Iface iface) const { return m_ifaces[static_cast<int>(iface)]; }
    qint64 now() const;
    void rebase(LiveCounter &counter, bool running) const;
    std::uint64_t totalNow(const LiveCounter &counter, bool running) const;
    std::uint64_t grownNow(const LiveCounter &counter, bool running) const;
    std::uint32_t mibUnsigned(const QByteArray &oid) const;
    void setMibUnsigned(const QByteArray &oid, std::uint8_t tag, std::uint64_t value);
    void afterSet(const Oid &oid);
    void answerGet(const Snmp::Message &request, Snmp::Message &response);
    /// The binding after `asked` in the MIB, or endOfMibView.
    Snmp::Binding successor(const Snmp::Binding &asked) const;
    void answerGetV2(const Snmp::Message &request, Snmp::Message &response);
    void answerBulk(const Snmp::Message &request, Snmp::Message &response);
    /// False when the set is to go unanswered.
    bool answerSet(const Snmp::Message &request, bool canWrite, Snmp::Message &response);
    /// Whether a set binding suits the writable entry at `target` (type, size, range, LAN address).
    bool setFits(const Snmp::Binding &b, const Oid &target, const Entry &entry);
    /// The response's bytes; one too big for a datagram becomes tooBig.
    QByteArray encodeResponse(const Snmp::Message &request, Snmp::Message &response);

    Mib m_mib;
    Clock m_clock;
    qint64 m_startMs = 0;
    std::uint32_t m_uptimeAtStart = 0;
    LiveInterface m_ifaces[3];
    SnmpStats m_stats;
    std::map<QByteArray, std::uint32_t> m_snmpBase;
    QByteArrayList m_readCommunities{"public"};
    QByteArrayList m_writeCommunities{"qorvent"};
    RefusedSet m_refusedSet = RefusedSet::ReadOnly;
    bool m_silentSnmp = false;
    bool m_silentTelnet = false;
    TelnetFault m_telnetFault = TelnetFault::None;
    QByteArray m_adslMode = "dmt";
    QByteArray m_eventLog;
    bool m_eventLogPresent = true;
    quint16 m_tftpPort = 69;
};

/// ifDescr texts that identify the three interfaces.
QByteArray interfaceDescription(Iface iface);
/// "lan", "ppp" or "wan".
QByteArray interfaceName(Iface iface);
std::optional<Iface> interfaceFromName(QByteArrayView name);

/// Object identifiers the simulator gives a meaning to.
namespace Oids {
inline constexpr char SysUpTime[] = "1.3.6.1.2.1.1.3.0";
inline constexpr char IfDescr[] = "1.3.6.1.2.1.2.2.1.2.";
inline constexpr char LanAddress[] = "1.3.6.1.4.1.171.11.30.4.1.1.2.1";
inline constexpr char WanAddress[] = "1.3.6.1.4.1.171.11.30.4.1.1.2.2";
} // namespace Oids

} // namespace RouterSim
