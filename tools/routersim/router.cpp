/*
 * Answers SNMP v1 and v2c datagrams from an in-memory MIB while three interfaces carry simulated
 * traffic. handleSnmp checks version and community, hands the request to an answer function that
 * fills in the response, and encodeResponse turns that into bytes. No timer drives the counters:
 * each holds a settled total, a rate and the time it was settled, and refresh() works out current
 * values and writes them into the MIB before a read is answered. Code that changes a rate, status
 * or total must therefore call rebase() first. Sets are stored straight in the MIB, and a new LAN
 * address is announced by signal.
 */
#include "router.h"

#include <QElapsedTimer>
#include <algorithm>

#include "snmp/codec/message.h"
#include "snmp/codec/valuetext.h"

namespace RouterSim {

namespace Ber = Snmp::Ber;

namespace {

constexpr std::int32_t NoError = 0;
constexpr std::int32_t TooBig = 1;
constexpr std::int32_t NoSuchName = 2;
constexpr std::int32_t BadValue = 3;
constexpr std::int32_t ReadOnly = 4;

// The largest response the agent sends; bigger ones become tooBig (RFC 1157, 4.1.2).
constexpr qsizetype MaxResponse = 1472;

// The most rounds of a GetBulk the agent answers.
constexpr qsizetype MaxRepetitions = 1000;

// Traffic per packet used to move the packet counters along with the octet counters.
constexpr std::uint64_t BytesPerUcast = 512;
// Packet counts are derived from bytes of growth: 1048576 bytes add 2048 unicast and 64
// non-unicast packets. refresh() divides the whole growth since start rather than each step, so
// fractions of a packet are not lost between calls.
constexpr std::uint64_t BytesPerNUcast = 16384;

const char *const IfTable = "1.3.6.1.2.1.2.2.1.";

// ifOid(10, 3) gives 1.3.6.1.2.1.2.2.1.10.3. The columns used below are 8 ifOperStatus, 9
// ifLastChange, 10 and 16 the in and out octets, 11 and 17 unicast packets, 12 and 18 non-unicast
// packets.
QByteArray ifOid(int column, int row) {
    return IfTable + QByteArray::number(column) + '.' + QByteArray::number(row);
}

const char *const IfXTable = "1.3.6.1.2.1.31.1.1.1.";

// Columns 6 and 10 are the 64-bit in and out octets; the row is the same interface index as in
// ifTable.
QByteArray ifXOid(int column, int row) {
    return IfXTable + QByteArray::number(column) + '.' + QByteArray::number(row);
}

// The text must be a valid identifier, because the result is dereferenced without a check. Callers
// pass the Oids constants or texts built from a constant prefix and numbers.
Oid oid(const QByteArray &text) {
    return *oidFromText(text);
}

std::uint32_t unsignedOf(const Value &value) {
    return Ber::decodeUInt32(value.content);
}

// The snmp group objects (1.3.6.1.2.1.11.N.0) the agent counts itself.
struct StatField {
    int number;
    std::uint32_t SnmpStats::*field;
};
// This one table drives both the constructor, which saves the starting values, and refresh(),
// which adds the agent's own counts to them. Group objects whose number is not listed are left by
// refresh() as the MIB has them.
const StatField StatFields[] = {
    {1, &SnmpStats::inPkts},
    {2, &SnmpStats::outPkts},
    {3, &SnmpStats::inBadVersions},
    {4, &SnmpStats::inBadCommunityNames},
    {5, &SnmpStats::inBadCommunityUses},
    {6, &SnmpStats::inAsnParseErrs},
    {13, &SnmpStats::inTotalReqVars},
    {14, &SnmpStats::inTotalSetVars},
    {15, &SnmpStats::inGetRequests},
    {16, &SnmpStats::inGetNexts},
    {17, &SnmpStats::inSetRequests},
    {20, &SnmpStats::outTooBigs},
    {21, &SnmpStats::outNoSuchNames},
    {22, &SnmpStats::outBadValues},
    {24, &SnmpStats::outGenErrs},
    {28, &SnmpStats::outGetResponses},
};

QByteArray statOid(int number) {
    return "1.3.6.1.2.1.11." + QByteArray::number(number) + ".0";
}

} // namespace

// The constructor compares these texts byte for byte with the ifDescr values to find each
// interface's row, so changing one here means changing the MIB data too. They also head the link
// lines in the event log.
QByteArray interfaceDescription(Iface iface) {
    switch (iface) {
    case Iface::Lan:
        return "ethernet";
    case Iface::Ppp:
        return "ppp channel 1";
    case Iface::Wan:
        return "ppp1";
    }
    return {};
}

QByteArray interfaceName(Iface iface) {
    switch (iface) {
    case Iface::Lan:
        return "lan";
    case Iface::Ppp:
        return "ppp";
    case Iface::Wan:
        return "wan";
    }
    return {};
}

// The match is exact and case-sensitive: "wan" gives Iface::Wan, "WAN" gives nothing.
std::optional<Iface> interfaceFromName(QByteArrayView name) {
    for (auto iface : {Iface::Lan, Iface::Ppp, Iface::Wan}) {
        if (name == interfaceName(iface))
            return iface;
    }
    return std::nullopt;
}

Router::Router(Mib mib, Clock clock, QObject *parent)
    : QObject(parent)
    , m_mib(std::move(mib))
    , m_clock(std::move(clock)) {
    // The function shares ownership of the timer, so the timer lives as long as any copy of the
    // clock does.
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer] { return timer->elapsed(); };
    }
    // Uptime and traffic are both measured from this moment, so it has to be read before the loop
    // below hands it to the counters.
    m_startMs = m_clock();
    m_uptimeAtStart = mibUnsigned(Oids::SysUpTime);

    for (auto iface : {Iface::Lan, Iface::Ppp, Iface::Wan}) {
        auto &l = live(iface);
        // The last row with the description wins, as a discovery that reads every row would find.
        for (const auto &[key, entry] : m_mib.entries()) {
            const QByteArray text = oidToText(key);
            if (text.startsWith(Oids::IfDescr) && entry.value.tag == Ber::OctetString &&
                entry.value.content == interfaceDescription(iface)) {
                // For 1.3.6.1.2.1.2.2.1.2.3 the text after the prefix is "3", so the row is 3. A
                // suffix that is not a plain number gives 0, which counts as having no row.
                l.row = text.mid(qstrlen(Oids::IfDescr)).toInt();
            }
        }
        // Without a row the interface keeps its default status of up and still has live counters,
        // but refresh() and setOperStatus() write nothing to the MIB for it.
        if (l.row == 0)
            continue;
        if (const auto *status = m_mib.find(oid(ifOid(8, l.row))))
            l.operStatus = Ber::decodeInt32(status->value.content);
        // The octet totals continue from the values in the MIB, while `grown` starts at 0. The
        // packet counters are therefore their starting value plus packets for new traffic only.
        l.in.total = mibUnsigned(ifOid(10, l.row));
        l.out.total = mibUnsigned(ifOid(16, l.row));
        l.in.sinceMs = l.out.sinceMs = m_startMs;
        l.inUcast0 = mibUnsigned(ifOid(11, l.row));
        l.inNUcast0 = mibUnsigned(ifOid(12, l.row));
        l.outUcast0 = mibUnsigned(ifOid(17, l.row));
        l.outNUcast0 = mibUnsigned(ifOid(18, l.row));
    }
    // Traffic flows by default, more on the WAN link than the router itself sees on the LAN.
    live(Iface::Lan).in.rate = 2500;
    // Rates are bytes per second. At 12000 the counter gains 720000 a minute, and its 32-bit form
    // goes from zero to wrapping in about 99 hours.
    live(Iface::Lan).out.rate = 12000;
    live(Iface::Ppp).in.rate = 11000;
    live(Iface::Ppp).out.rate = 2200;
    live(Iface::Wan).in.rate = 10000;
    live(Iface::Wan).out.rate = 2000;

    // The starting values must be saved before the first refresh(), which overwrites these same
    // objects. Reading them back later would add the agent's own counts twice.
    for (const auto &stat : StatFields)
        m_snmpBase[statOid(stat.number)] = mibUnsigned(statOid(stat.number));
}

qint64 Router::now() const {
    return m_clock();
}

// The clock runs in milliseconds and ticks are hundredths of a second: with 5000 ticks at start
// and 12340 ms passed the result is 5000 + 1234 = 6234. The cast makes it wrap past 4294967295,
// after about 497 days.
std::uint32_t Router::uptimeTicks() const {
    return static_cast<std::uint32_t>(m_uptimeAtStart + static_cast<std::uint64_t>(now() - m_startMs) / 10);
}

// A missing object reads as 0, so counters the data does not give start from zero.
std::uint32_t Router::mibUnsigned(const QByteArray &oidText) const {
    const auto *entry = m_mib.find(oid(oidText));
    return entry ? unsignedOf(entry->value) : 0;
}

// Cutting the value to 32 bits is what makes the counters wrap: a total of 4294967301 is stored as
// 5.
void Router::setMibUnsigned(const QByteArray &oidText, std::uint8_t tag, std::uint64_t value) {
    m_mib.setValue(oid(oidText), Value{tag, Ber::integerContent(static_cast<std::uint32_t>(value))});
}

// Adds the growth since the counter was last settled: 2500 bytes per second for 1500 ms adds 3750.
// Multiplying before dividing keeps parts of a second. With the link not up only the settled total
// counts.
std::uint64_t Router::totalNow(const LiveCounter &c, bool running) const {
    return c.total + (running ? static_cast<std::uint64_t>(c.rate) *
                                    static_cast<std::uint64_t>(now() - c.sinceMs) / 1000
                              : 0);
}

// The same growth as in totalNow(), but on top of `grown`, which setCounters() does not overwrite.
// That keeps the packet counters steady when the octet counters are set to something else.
std::uint64_t Router::grownNow(const LiveCounter &c, bool running) const {
    return c.grown + (running ? static_cast<std::uint64_t>(c.rate) *
                                    static_cast<std::uint64_t>(now() - c.sinceMs) / 1000
                              : 0);
}

// Settles the growth so far, so that a later change acts only from now on. `running` must be the
// state that held since the last settling. At 2500 bytes per second for 4 s it adds 10000; with
// the rate then set to 1000, 2 s more add 2000, not a recount of all 6 s. The time moves last
// because both sums read it.
void Router::rebase(LiveCounter &c, bool running) const {
    c.total = totalNow(c, running);
    c.grown = grownNow(c, running);
    c.sinceMs = now();
}

int Router::row(Iface iface) const {
    return live(iface).row;
}

int Router::operStatus(Iface iface) const {
    return live(iface).operStatus;
}

void Router::setOperStatus(Iface iface, int status) {
    auto &l = live(iface);
    // Setting the same status again leaves ifLastChange and the event log untouched.
    if (l.operStatus == status)
        return;
    // Both directions are settled under the old status, before it is replaced. Otherwise a link
    // going down would lose the bytes since the last settling, and one coming up would gain bytes
    // for its time down.
    rebase(l.in, l.operStatus == 1);
    rebase(l.out, l.operStatus == 1);
    l.operStatus = status;
    if (l.row == 0)
        return;
    m_mib.setValue(oid(ifOid(8, l.row)), Value{Ber::Integer, Ber::integerContent(status)});
    setMibUnsigned(ifOid(9, l.row), Ber::TimeTicks, uptimeTicks());
    // Indexed by the ifOperStatus number, which starts at 1, so the first entry only fills the
    // gap. Other numbers are logged as "changed".
    static const char *const Words[] = {"", "up", "down", "testing"};
    logEvent(interfaceDescription(iface) + ": link " +
             (status >= 1 && status <= 3 ? Words[status] : "changed"));
}

void Router::setRate(Iface iface, std::uint32_t inRate, std::uint32_t outRate) {
    auto &l = live(iface);
    rebase(l.in, l.operStatus == 1);
    rebase(l.out, l.operStatus == 1);
    l.in.rate = inRate;
    l.out.rate = outRate;
}

// Settling first brings `grown` and the time up to date; only then are the totals replaced. The
// octet counters jump while the packet counters carry on.
void Router::setCounters(Iface iface, std::uint32_t in, std::uint32_t out) {
    auto &l = live(iface);
    rebase(l.in, l.operStatus == 1);
    rebase(l.out, l.operStatus == 1);
    l.in.total = in;
    l.out.total = out;
}

// Raises both sums, so packets move along with octets: 1024 bytes in add 2 to the unicast count.
// The traffic is counted even while the link is down.
void Router::addTraffic(Iface iface, std::uint64_t in, std::uint64_t out) {
    auto &l = live(iface);
    rebase(l.in, l.operStatus == 1);
    rebase(l.out, l.operStatus == 1);
    l.in.total += in;
    l.in.grown += in;
    l.out.total += out;
    l.out.grown += out;
}

std::uint32_t Router::inOctets(Iface iface) const {
    const auto &l = live(iface);
    return static_cast<std::uint32_t>(totalNow(l.in, l.operStatus == 1));
}

std::uint32_t Router::outOctets(Iface iface) const {
    const auto &l = live(iface);
    return static_cast<std::uint32_t>(totalNow(l.out, l.operStatus == 1));
}

void Router::refresh() {
    if (m_mib.find(oid(Oids::SysUpTime)))
        setMibUnsigned(Oids::SysUpTime, Ber::TimeTicks, uptimeTicks());
    for (const auto &l : m_ifaces) {
        if (l.row == 0)
            continue;
        const bool up = l.operStatus == 1;
        setMibUnsigned(ifOid(10, l.row), Ber::Counter, totalNow(l.in, up));
        setMibUnsigned(ifOid(16, l.row), Ber::Counter, totalNow(l.out, up));
        // The 64-bit counters of ifXTable (RFC 2863) where the data has them: the same traffic, unwrapped.
        m_mib.setValue(oid(ifXOid(6, l.row)),
                       Value{Ber::Counter64, Ber::unsignedContent(totalNow(l.in, up))});
        m_mib.setValue(oid(ifXOid(10, l.row)),
                       Value{Ber::Counter64, Ber::unsignedContent(totalNow(l.out, up))});
        const auto inGrown = grownNow(l.in, up);
        const auto outGrown = grownNow(l.out, up);
        setMibUnsigned(ifOid(11, l.row), Ber::Counter, l.inUcast0 + inGrown / BytesPerUcast);
        setMibUnsigned(ifOid(12, l.row), Ber::Counter, l.inNUcast0 + inGrown / BytesPerNUcast);
        setMibUnsigned(ifOid(17, l.row), Ber::Counter, l.outUcast0 + outGrown / BytesPerUcast);
        setMibUnsigned(ifOid(18, l.row), Ber::Counter, l.outNUcast0 + outGrown / BytesPerNUcast);
    }
    // Incoming counts already include the request being answered, since they rise before refresh()
    // runs. The outgoing ones rise in encodeResponse(), so a client reading snmpOutPkts sees the
    // responses before this one.
    for (const auto &stat : StatFields) {
        const QByteArray o = statOid(stat.number);
        setMibUnsigned(o, Ber::Counter, std::uint64_t(m_snmpBase[o]) + m_stats.*stat.field);
    }
}

// Taking the name out of both lists first keeps it in one list only, and there only once, however
// often it is granted.
void Router::grantCommunity(const QByteArray &name, bool write) {
    m_readCommunities.removeAll(name);
    m_writeCommunities.removeAll(name);
    (write ? m_writeCommunities : m_readCommunities).append(name);
}

bool Router::deleteCommunity(const QByteArray &name) {
    // Adding the two counts makes both removals run; a logical or would skip the second once the
    // first had removed something.
    return (m_readCommunities.removeAll(name) + m_writeCommunities.removeAll(name)) > 0;
}

bool Router::isTelnetPassword(const QByteArray &password) const {
    return !password.isEmpty() && m_writeCommunities.contains(password);
}

// Removing the log only hides it: the text is kept, logEvent() goes on adding to it, and it shows
// again once the log is present.
std::optional<QByteArray> Router::eventLog() const {
    if (!m_eventLogPresent)
        return std::nullopt;
    return m_eventLog;
}

void Router::logEvent(const QByteArray &text) {
    // The stamp counts from the simulated uptime, not the time of day: 9378400 ticks are 93784
    // seconds, written "001d 02:03:04".
    const std::uint32_t seconds = uptimeTicks() / 100;
    const QByteArray stamp = QByteArray::number(seconds / 86400).rightJustified(3, '0') + "d " +
                             QByteArray::number(seconds / 3600 % 24).rightJustified(2, '0') + ':' +
                             QByteArray::number(seconds / 60 % 60).rightJustified(2, '0') + ':' +
                             QByteArray::number(seconds % 60).rightJustified(2, '0');
    m_eventLog += stamp + ' ' + text + "\r\n";
}

void Router::setLanAddress(const QHostAddress &address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (!ok)
        return;
    QByteArray octets(4, '\0');
    for (int i = 0; i < 4; ++i)
        octets[i] = static_cast<char>((v4 >> (24 - 8 * i)) & 0xFF);
    m_mib.setValue(oid(Oids::LanAddress), Value{Ber::IpAddress, octets});
}

QHostAddress Router::lanAddress() const {
    const auto *entry = m_mib.find(oid(Oids::LanAddress));
    if (!entry || entry->value.content.size() != 4)
        return {};
    const auto &c = entry->value.content;
    quint32 v4 = 0;
    // The cast to an unsigned byte matters where char is signed: a byte of 200 would otherwise
    // extend its sign over the bytes already shifted in.
    for (int i = 0; i < 4; ++i)
        v4 = (v4 << 8) | static_cast<std::uint8_t>(c[i]);
    return QHostAddress(v4);
}

// Runs once the new value is stored, as the address is read back from the MIB. The signal goes out
// while the set is still being answered, so a directly connected slot runs before the response is
// encoded.
void Router::afterSet(const Oid &target) {
    // Only loopback addresses get this far (see handleSnmp).
    if (target == oid(Oids::LanAddress))
        Q_EMIT moveRequested(lanAddress());
}

namespace {

// A v1 error response carries the request's bindings unchanged (RFC 1157, 4.1.2 to 4.1.5).
void fail(Snmp::Message &response, const Snmp::Message &request, std::int32_t status, int index) {
    response.errorStatus = status;
    // Counts bindings from 1; 0 points at none in particular.
    response.errorIndex = index;
    // An answer function may already have put values into earlier bindings; this copy takes them
    // out again.
    response.bindings = request.bindings;
}

} // namespace

std::optional<QByteArray> Router::handleSnmp(QByteArrayView datagram) {
    // The silent switch comes before any counting, so datagrams dropped here leave the snmp group
    // unchanged.
    if (m_silentSnmp)
        return std::nullopt;
    ++m_stats.inPkts;
    auto request = Snmp::decodeMessage(datagram);
    if (!request) {
        ++m_stats.inAsnParseErrs;
        return std::nullopt;
    }
    // Version 1 (0) and the community-based v2c (1, RFC 1901); anything else is not answered.
    if (request->version != 0 && request->version != 1) {
        ++m_stats.inBadVersions;
        return std::nullopt;
    }
    // Write access includes read access: a community in the write list need not be in the read
    // list.
    const bool canWrite = m_writeCommunities.contains(request->community);
    if (!canWrite && !m_readCommunities.contains(request->community)) {
        // RFC 1157, 4.1: an unauthentic message is discarded.
        ++m_stats.inBadCommunityNames;
        return std::nullopt;
    }

    Snmp::Message response;
    response.version = request->version;
    response.community = request->community;
    response.pduType = Ber::GetResponse;
    response.requestId = request->requestId;
    // The answer functions for gets overwrite these copies by index. A successful set sends them
    // back as they are.
    response.bindings = request->bindings;

    switch (request->pduType) {
    case Ber::GetRequest:
    case Ber::GetNextRequest:
        if (request->version == 1)
            answerGetV2(*request, response);
        else
            answerGet(*request, response);
        break;
    case Ber::GetBulkRequest:
        // GetBulk exists only in v2c (RFC 3416, 4.2.3); a v1 agent drops it as an unknown PDU.
        if (request->version != 1)
            return std::nullopt;
        answerBulk(*request, response);
        break;
    case Ber::SetRequest:
        if (!answerSet(*request, canWrite, response))
            return std::nullopt;
        break;
    default:
        // Responses and traps are not requests: nothing to answer.
        return std::nullopt;
    }
    return encodeResponse(*request, response);
}

// The first binding that cannot be answered fails the whole request. If the second of three is
// missing, the client gets noSuchName with index 2 and its three bindings back without values.
void Router::answerGet(const Snmp::Message &request, Snmp::Message &response) {
    const bool next = request.pduType == Ber::GetNextRequest;
    ++(next ? m_stats.inGetNexts : m_stats.inGetRequests);
    refresh();
    for (int i = 0; i < request.bindings.size(); ++i) {
        const Oid asked = oidFromSubIds(request.bindings[i].name);
        if (next) {
            // Version 1 has no Counter64 (RFC 3584, 4.2.2.1): a GetNext passes over such objects.
            auto found = m_mib.next(asked);
            while (found && found->second->value.tag == Ber::Counter64)
                found = m_mib.next(found->first);
            if (!found) {
                fail(response, request, NoSuchName, i + 1);
                break;
            }
            response.bindings[i] = Snmp::Binding{subIdsFromOid(found->first), found->second->value.tag,
                                                 found->second->value.content};
        } else {
            const auto *entry = m_mib.find(asked);
            if (!entry || entry->value.tag == Ber::Counter64) {
                fail(response, request, NoSuchName, i + 1);
                break;
            }
            response.bindings[i].tag = entry->value.tag;
            response.bindings[i].content = entry->value.content;
        }
    }
    if (response.errorStatus == NoError)
        m_stats.inTotalReqVars += static_cast<std::uint32_t>(request.bindings.size());
}

// At the end of the MIB the asked name comes back with an empty endOfMibView value; answerBulk()
// relies on that tag to see that a column has ended. Unlike a v1 GetNext this does not pass over
// Counter64.
Snmp::Binding Router::successor(const Snmp::Binding &asked) const {
    const auto found = m_mib.next(oidFromSubIds(asked.name));
    if (!found)
        return Snmp::Binding{asked.name, Ber::EndOfMibView, {}};
    return Snmp::Binding{subIdsFromOid(found->first), found->second->value.tag, found->second->value.content};
}

void Router::answerGetV2(const Snmp::Message &request, Snmp::Message &response) {
    // A v2c agent answers every binding: an exception in place of a value where there is none
    // (RFC 3416, 4.2.1 and 4.2.2).
    const bool next = request.pduType == Ber::GetNextRequest;
    ++(next ? m_stats.inGetNexts : m_stats.inGetRequests);
    refresh();
    for (int i = 0; i < request.bindings.size(); ++i) {
        if (next) {
            response.bindings[i] = successor(request.bindings[i]);
            continue;
        }
        const Oid asked = oidFromSubIds(request.bindings[i].name);
        if (const auto *entry = m_mib.find(asked)) {
            response.bindings[i].tag = entry->value.tag;
            response.bindings[i].content = entry->value.content;
            continue;
        }
        // An object type the agent knows, at an instance it does not have: noSuchInstance.
        Oid type = asked;
        // Dropping the last number turns the instance into its type. For 1.3.6.1.2.1.2.2.1.10.99
        // the first object after 1.3.6.1.2.1.2.2.1.10 is some row of that column, so the type is
        // known. If the next object lies outside that prefix, the answer is noSuchObject.
        if (!type.empty())
            type.pop_back();
        const auto after = m_mib.next(type);
        // The length is compared first, so that std::equal does not read past the end of a shorter
        // key.
        const bool known = after && after->first.size() > type.size() &&
                           std::equal(type.begin(), type.end(), after->first.begin());
        response.bindings[i].tag = known ? Ber::NoSuchInstance : Ber::NoSuchObject;
        response.bindings[i].content.clear();
    }
    m_stats.inTotalReqVars += static_cast<std::uint32_t>(request.bindings.size());
}

void Router::answerBulk(const Snmp::Message &request, Snmp::Message &response) {
    ++m_stats.inGetNexts;
    refresh();
    // non-repeaters and max-repetitions travel where a response has error-status and error-index.
    const qsizetype count = request.bindings.size();
    // Clamping keeps negative or oversized numbers from the request harmless to the iterator
    // arithmetic below. With 3 bindings, 1 non-repeater and 4 repetitions the response holds up to
    // 1 + 2 * 4 = 9 bindings.
    const qsizetype nonRepeaters = std::clamp<qsizetype>(request.errorStatus, 0, count);
    const qsizetype repetitions = std::clamp<qsizetype>(request.errorIndex, 0, MaxRepetitions);
    response.errorStatus = NoError;
    response.errorIndex = NoError;
    response.bindings.clear();
    // Bindings that would make the response too big for a datagram are left out (RFC 3416, 4.2.3);
    // the first ones always go.
    const auto fits = [&](const Snmp::Binding &binding) {
        // The binding is added and the whole message encoded to learn its true size, then taken
        // off again if it is too much. A lone first binding stays whatever its size, and
        // encodeResponse() may still turn that response into tooBig.
        response.bindings.append(binding);
        if (response.bindings.size() > 1 && Snmp::encodeMessage(response).size() > MaxResponse) {
            response.bindings.removeLast();
            return false;
        }
        return true;
    };
    for (qsizetype i = 0; i < nonRepeaters; ++i) {
        if (!fits(successor(request.bindings[i])))
            return;
    }
    // Holds the latest answer for each repeating binding; every round replaces it with its
    // successor, which walks the columns side by side.
    QList<Snmp::Binding> last(request.bindings.begin() + nonRepeaters, request.bindings.end());
    for (qsizetype round = 0; round < repetitions && !last.isEmpty(); ++round) {
        bool allEnded = true;
        for (auto &binding : last) {
            // A column that has ended repeats its endOfMibView so that the rounds keep their width
            // while other columns go on.
            binding = binding.tag == Ber::EndOfMibView ? binding : successor(binding);
            allEnded = allEnded && binding.tag == Ber::EndOfMibView;
            if (!fits(binding))
                return;
        }
        // The round in which all columns have ended is still sent; further ones would only repeat
        // it.
        if (allEnded)
            return;
    }
    m_stats.inTotalReqVars += static_cast<std::uint32_t>(count);
}

bool Router::answerSet(const Snmp::Message &request, bool canWrite, Snmp::Message &response) {
    ++m_stats.inSetRequests;
    if (!canWrite) {
        ++m_stats.inBadCommunityUses;
        // The refusal is counted as a bad community use whether or not the client hears of it.
        if (m_refusedSet == RefusedSet::Silent)
            return false;
        fail(response, request, ReadOnly, request.bindings.isEmpty() ? 0 : 1);
        return true;
    }
    // Every binding is checked before any is applied: a set takes effect as a whole or not at all.
    for (int i = 0; i < request.bindings.size() && response.errorStatus == NoError; ++i) {
        const auto &b = request.bindings[i];
        const Oid target = oidFromSubIds(b.name);
        const auto *entry = m_mib.find(target);
        // A missing object and one that may not be written get the same noSuchName, so the client
        // cannot tell them apart.
        if (!entry || !entry->writable) {
            fail(response, request, NoSuchName, i + 1);
            break;
        }
        if (!setFits(b, target, *entry))
            fail(response, request, BadValue, i + 1);
    }
    if (response.errorStatus != NoError)
        return true;
    // Bindings are applied in request order, so when an object is named twice the later value
    // stays, and afterSet() runs for both.
    for (const auto &b : request.bindings) {
        const Oid target = oidFromSubIds(b.name);
        m_mib.setValue(target, Value{b.tag, b.content});
        afterSet(target);
    }
    m_stats.inTotalSetVars += static_cast<std::uint32_t>(request.bindings.size());
    return true;
}

bool Router::setFits(const Snmp::Binding &b, const Oid &target, const Entry &entry) {
    bool fits = b.tag == entry.value.tag;
    // For an address object this also guarantees the first byte that the LAN check below reads.
    if (fits && b.tag == Ber::IpAddress)
        fits = b.content.size() == 4;
    // The range limits the value of an integer but the length in bytes of other types: 0 to 32 on
    // a string admits up to 32 bytes.
    if (fits && entry.range) {
        const std::int64_t measure =
            b.tag == Ber::Integer ? Ber::decodeInt32(b.content) : static_cast<std::int64_t>(b.content.size());
        fits = measure >= entry.range->first && measure <= entry.range->second;
    }
    if (fits && b.tag == Ber::Integer)
        fits = !b.content.isEmpty() && b.content.size() <= 4;
    // The LAN address says where clients find the router next: it stays within 127.0.0.0/8, so
    // that nothing ever follows it off this machine.
    if (fits && target == oid(Oids::LanAddress) && static_cast<std::uint8_t>(b.content[0]) != 127) {
        fits = false;
        Q_EMIT event("lan-address " + Snmp::SnmpValueText(b.tag, b.content) +
                     " refused: outside 127.0.0.0/8");
    }
    return fits;
}

QByteArray Router::encodeResponse(const Snmp::Message &request, Snmp::Message &response) {
    if (response.errorStatus == NoSuchName)
        ++m_stats.outNoSuchNames;
    else if (response.errorStatus == BadValue)
        ++m_stats.outBadValues;
    QByteArray bytes = Snmp::encodeMessage(response);
    if (bytes.size() > MaxResponse) {
        // With the request's own bindings in place of the values, the second encoding is about as
        // long as the request was.
        fail(response, request, TooBig, 0);
        ++m_stats.outTooBigs;
        bytes = Snmp::encodeMessage(response);
    }
    ++m_stats.outPkts;
    ++m_stats.outGetResponses;
    return bytes;
}

} // namespace RouterSim
