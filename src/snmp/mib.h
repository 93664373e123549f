/*
 * Holds object identifiers as compile-time dotted strings without a leading dot, the form the
 * prefix tests in valuetext.cpp compare against. They come in three shapes that the type does not
 * tell apart: complete instances ready for a Get, columns that need a row index from instance(),
 * and roots of groups or tables, which name no single value and are only useful as the base of a
 * walk. Using a column or root in a Get finds no object, and adding an index to a complete
 * instance names a cell that does not exist.
 */
#pragma once

#include <QByteArray>

/// The objects the program reads and writes, each named once: MIB-II (RFC 1213) and the router
/// maker's own. A scalar's identifier carries its instance (".0"); a table column's does not, and
/// `instance()` names one of its cells.
namespace Snmp::Mib {

// system group
inline constexpr char sysDescr[] = "1.3.6.1.2.1.1.1.0";
// Hundredths of a second since the agent's management part restarted, in 32 bits: it wraps after
// 4294967296 / 8640000, about 497 days. ElapsedSince reads it as the present moment.
inline constexpr char sysUpTime[] = "1.3.6.1.2.1.1.3.0";
// MIB-II makes contact, name and location writable, unlike sysDescr.
inline constexpr char sysContact[] = "1.3.6.1.2.1.1.4.0";
inline constexpr char sysName[] = "1.3.6.1.2.1.1.5.0";
inline constexpr char sysLocation[] = "1.3.6.1.2.1.1.6.0";

// interfaces group and the columns of ifTable
inline constexpr char interfaces[] = "1.3.6.1.2.1.2";
inline constexpr char ifNumber[] = "1.3.6.1.2.1.2.1.0";
// The value of each cell equals its own row index, so walking this column yields the suffixes that
// the other ifTable columns take: a value of 4 leads to ifDescr at row 4.
inline constexpr char ifIndex[] = "1.3.6.1.2.1.2.2.1.1";
inline constexpr char ifDescr[] = "1.3.6.1.2.1.2.2.1.2";
inline constexpr char ifMtu[] = "1.3.6.1.2.1.2.2.1.4";
inline constexpr char ifOperStatus[] = "1.3.6.1.2.1.2.2.1.8";
// A sysUpTime stamp, not a duration. With an uptime of 500000 and a stamp of 200000, ElapsedSince
// gives 300000 ticks, "00:00:50:00". Zero means the state was entered before the agent last
// restarted.
inline constexpr char ifLastChange[] = "1.3.6.1.2.1.2.2.1.9";
// A 32-bit counter: at a steady 100 Mbit/s it wraps in under six minutes, so a rate needs the
// difference of two readings modulo 2^32, taken more often than that.
inline constexpr char ifInOctets[] = "1.3.6.1.2.1.2.2.1.10";
// The later interfaces MIB (RFC 2863) deprecates the two non-unicast counters, so an agent may
// leave them out.
inline constexpr char ifInNUcastPkts[] = "1.3.6.1.2.1.2.2.1.12";
inline constexpr char ifInErrors[] = "1.3.6.1.2.1.2.2.1.14";
inline constexpr char ifInUnknownProtos[] = "1.3.6.1.2.1.2.2.1.15";
inline constexpr char ifOutOctets[] = "1.3.6.1.2.1.2.2.1.16";
inline constexpr char ifOutNUcastPkts[] = "1.3.6.1.2.1.2.2.1.18";
inline constexpr char ifOutErrors[] = "1.3.6.1.2.1.2.2.1.20";
// A gauge: the reading is the queue's present length, and differences between readings are not
// totals.
inline constexpr char ifOutQLen[] = "1.3.6.1.2.1.2.2.1.21";

// ip group and its tables
inline constexpr char ip[] = "1.3.6.1.2.1.4";
// Rows are indexed by an IPv4 address, so the index that follows a column is four arcs long, not
// one.
inline constexpr char ipAddrTable[] = "1.3.6.1.2.1.4.20";
inline constexpr char ipRouteTable[] = "1.3.6.1.2.1.4.21";
// Indexed by ifIndex and then the IPv4 address, five arcs in all. Column 2 of this table is one of
// those isHardwareAddress() recognises, so its cells are shown in hexadecimal.
inline constexpr char ipNetToMediaTable[] = "1.3.6.1.2.1.4.22";

// tcp and udp tables
inline constexpr char tcpConnTable[] = "1.3.6.1.2.1.6.13";
// Both columns share one row index, the local address followed by the port, so the same five-arc
// suffix finds the matching cell in either.
inline constexpr char udpLocalAddress[] = "1.3.6.1.2.1.7.5.1.1";
inline constexpr char udpLocalPort[] = "1.3.6.1.2.1.7.5.1.2";

// the scalars of the statistics pages
inline constexpr char ipForwarding[] = "1.3.6.1.2.1.4.1.0";
inline constexpr char ipDefaultTTL[] = "1.3.6.1.2.1.4.2.0";
inline constexpr char ipInReceives[] = "1.3.6.1.2.1.4.3.0";
inline constexpr char ipInHdrErrors[] = "1.3.6.1.2.1.4.4.0";
inline constexpr char ipInAddrErrors[] = "1.3.6.1.2.1.4.5.0";
// Forwarded datagrams are not included in ipOutRequests, which counts those handed down by the
// local protocols.
inline constexpr char ipForwDatagrams[] = "1.3.6.1.2.1.4.6.0";
inline constexpr char ipInUnknownProtos[] = "1.3.6.1.2.1.4.7.0";
inline constexpr char ipInDiscards[] = "1.3.6.1.2.1.4.8.0";
inline constexpr char ipInDelivers[] = "1.3.6.1.2.1.4.9.0";
inline constexpr char ipOutRequests[] = "1.3.6.1.2.1.4.10.0";
inline constexpr char ipOutDiscards[] = "1.3.6.1.2.1.4.11.0";
inline constexpr char ipOutNoRoutes[] = "1.3.6.1.2.1.4.12.0";
// A time in seconds among counters; it must not be treated as a running total.
inline constexpr char ipReasmTimeout[] = "1.3.6.1.2.1.4.13.0";
inline constexpr char ipReasmReqds[] = "1.3.6.1.2.1.4.14.0";
inline constexpr char ipReasmOKs[] = "1.3.6.1.2.1.4.15.0";
inline constexpr char ipReasmFails[] = "1.3.6.1.2.1.4.16.0";
inline constexpr char ipFragOKs[] = "1.3.6.1.2.1.4.17.0";
inline constexpr char ipFragFails[] = "1.3.6.1.2.1.4.18.0";
inline constexpr char ipFragCreates[] = "1.3.6.1.2.1.4.19.0";
// Arcs 20 to 22 of the ip group are the tables named above, which is why this scalar follows 19
// with 23.
inline constexpr char ipRoutingDiscards[] = "1.3.6.1.2.1.4.23.0";

inline constexpr char icmpInMsgs[] = "1.3.6.1.2.1.5.1.0";
// These messages are also counted in icmpInMsgs, so adding the two counts them twice.
inline constexpr char icmpInErrors[] = "1.3.6.1.2.1.5.2.0";
inline constexpr char icmpInDestUnreachs[] = "1.3.6.1.2.1.5.3.0";
inline constexpr char icmpInTimeExcds[] = "1.3.6.1.2.1.5.4.0";
inline constexpr char icmpInParmProbs[] = "1.3.6.1.2.1.5.5.0";
inline constexpr char icmpInSrcQuenchs[] = "1.3.6.1.2.1.5.6.0";
inline constexpr char icmpInRedirects[] = "1.3.6.1.2.1.5.7.0";
inline constexpr char icmpInEchos[] = "1.3.6.1.2.1.5.8.0";
inline constexpr char icmpInEchoReps[] = "1.3.6.1.2.1.5.9.0";
inline constexpr char icmpInTimestamps[] = "1.3.6.1.2.1.5.10.0";
inline constexpr char icmpInTimestampReps[] = "1.3.6.1.2.1.5.11.0";
inline constexpr char icmpInAddrMasks[] = "1.3.6.1.2.1.5.12.0";
inline constexpr char icmpInAddrMaskReps[] = "1.3.6.1.2.1.5.13.0";
// The outgoing counters repeat the incoming ones in the same order, thirteen arcs higher:
// icmpInEchos is 8 and icmpOutEchos is 21.
inline constexpr char icmpOutMsgs[] = "1.3.6.1.2.1.5.14.0";
inline constexpr char icmpOutErrors[] = "1.3.6.1.2.1.5.15.0";
inline constexpr char icmpOutDestUnreachs[] = "1.3.6.1.2.1.5.16.0";
inline constexpr char icmpOutTimeExcds[] = "1.3.6.1.2.1.5.17.0";
inline constexpr char icmpOutParmProbs[] = "1.3.6.1.2.1.5.18.0";
inline constexpr char icmpOutSrcQuenchs[] = "1.3.6.1.2.1.5.19.0";
inline constexpr char icmpOutRedirects[] = "1.3.6.1.2.1.5.20.0";
inline constexpr char icmpOutEchos[] = "1.3.6.1.2.1.5.21.0";
inline constexpr char icmpOutEchoReps[] = "1.3.6.1.2.1.5.22.0";
inline constexpr char icmpOutTimestamps[] = "1.3.6.1.2.1.5.23.0";
inline constexpr char icmpOutTimestampReps[] = "1.3.6.1.2.1.5.24.0";
inline constexpr char icmpOutAddrMasks[] = "1.3.6.1.2.1.5.25.0";
inline constexpr char icmpOutAddrMaskReps[] = "1.3.6.1.2.1.5.26.0";

inline constexpr char tcpRtoAlgorithm[] = "1.3.6.1.2.1.6.1.0";
// This limit and the next are in milliseconds.
inline constexpr char tcpRtoMin[] = "1.3.6.1.2.1.6.2.0";
inline constexpr char tcpRtoMax[] = "1.3.6.1.2.1.6.3.0";
// An agent whose limit is dynamic answers -1, so this must be read as signed; CounterValue would
// turn it into 4294967295.
inline constexpr char tcpMaxConn[] = "1.3.6.1.2.1.6.4.0";
inline constexpr char tcpActiveOpens[] = "1.3.6.1.2.1.6.5.0";
inline constexpr char tcpPassiveOpens[] = "1.3.6.1.2.1.6.6.0";
inline constexpr char tcpAttemptFails[] = "1.3.6.1.2.1.6.7.0";
inline constexpr char tcpEstabResets[] = "1.3.6.1.2.1.6.8.0";
// A gauge of connections open now, which falls as well as rises.
inline constexpr char tcpCurrEstab[] = "1.3.6.1.2.1.6.9.0";
inline constexpr char tcpInSegs[] = "1.3.6.1.2.1.6.10.0";
inline constexpr char tcpOutSegs[] = "1.3.6.1.2.1.6.11.0";
// Retransmitted segments are left out of tcpOutSegs, so a share of all segments sent needs the sum
// of both as its base.
inline constexpr char tcpRetransSegs[] = "1.3.6.1.2.1.6.12.0";
// Arc 13 of the group is tcpConnTable, hence the step from 12 to 14.
inline constexpr char tcpInErrs[] = "1.3.6.1.2.1.6.14.0";
inline constexpr char tcpOutRsts[] = "1.3.6.1.2.1.6.15.0";

inline constexpr char udpInDatagrams[] = "1.3.6.1.2.1.7.1.0";
// Datagrams for a port nobody listens on are counted here and not in udpInErrors, so the two can
// be added.
inline constexpr char udpNoPorts[] = "1.3.6.1.2.1.7.2.0";
inline constexpr char udpInErrors[] = "1.3.6.1.2.1.7.3.0";
inline constexpr char udpOutDatagrams[] = "1.3.6.1.2.1.7.4.0";

// The agent counts this program's own requests too, so reading the snmp group makes some of its
// counters rise.
inline constexpr char snmpInPkts[] = "1.3.6.1.2.1.11.1.0";
inline constexpr char snmpOutPkts[] = "1.3.6.1.2.1.11.2.0";
inline constexpr char snmpInBadVersions[] = "1.3.6.1.2.1.11.3.0";
inline constexpr char snmpInBadCommunityNames[] = "1.3.6.1.2.1.11.4.0";
inline constexpr char snmpInBadCommunityUses[] = "1.3.6.1.2.1.11.5.0";
inline constexpr char snmpInASNParseErrs[] = "1.3.6.1.2.1.11.6.0";
// Arc 7 is unused in MIB-II, as is 23 further down; the gaps are not missing entries. The later
// SNMPv2 MIB makes the per-error and per-request counters from here on obsolete, so a newer agent
// may not have them.
inline constexpr char snmpInTooBigs[] = "1.3.6.1.2.1.11.8.0";
inline constexpr char snmpInNoSuchNames[] = "1.3.6.1.2.1.11.9.0";
inline constexpr char snmpInBadValues[] = "1.3.6.1.2.1.11.10.0";
inline constexpr char snmpInReadOnlys[] = "1.3.6.1.2.1.11.11.0";
inline constexpr char snmpInGenErrs[] = "1.3.6.1.2.1.11.12.0";
inline constexpr char snmpInTotalReqVars[] = "1.3.6.1.2.1.11.13.0";
inline constexpr char snmpInTotalSetVars[] = "1.3.6.1.2.1.11.14.0";
inline constexpr char snmpInGetRequests[] = "1.3.6.1.2.1.11.15.0";
inline constexpr char snmpInGetNexts[] = "1.3.6.1.2.1.11.16.0";
inline constexpr char snmpInSetRequests[] = "1.3.6.1.2.1.11.17.0";
inline constexpr char snmpInGetResponses[] = "1.3.6.1.2.1.11.18.0";
inline constexpr char snmpInTraps[] = "1.3.6.1.2.1.11.19.0";
inline constexpr char snmpOutTooBigs[] = "1.3.6.1.2.1.11.20.0";
inline constexpr char snmpOutNoSuchNames[] = "1.3.6.1.2.1.11.21.0";
inline constexpr char snmpOutBadValues[] = "1.3.6.1.2.1.11.22.0";
inline constexpr char snmpOutGenErrs[] = "1.3.6.1.2.1.11.24.0";
inline constexpr char snmpOutGetRequests[] = "1.3.6.1.2.1.11.25.0";
inline constexpr char snmpOutGetNexts[] = "1.3.6.1.2.1.11.26.0";
inline constexpr char snmpOutSetRequests[] = "1.3.6.1.2.1.11.27.0";
inline constexpr char snmpOutGetResponses[] = "1.3.6.1.2.1.11.28.0";
inline constexpr char snmpOutTraps[] = "1.3.6.1.2.1.11.29.0";
// A writable switch rather than a counter: 1 is enabled, 2 is disabled.
inline constexpr char snmpEnableAuthenTraps[] = "1.3.6.1.2.1.11.30.0";

// the router maker's objects
inline constexpr char firmwareVersion[] = "1.3.6.1.4.1.171.11.1.1.1.0";
inline constexpr char adslLineMode[] = "1.3.6.1.4.1.171.11.30.2.1.0";
// The two rates arrive as digits in an octet string, and valuetext.cpp lists their identifiers as
// text. That list is separate from these constants, so a new text object must be added in both
// places.
inline constexpr char adslUpstreamRate[] = "1.3.6.1.4.1.171.11.30.2.2.0";
inline constexpr char adslDownstreamRate[] = "1.3.6.1.4.1.171.11.30.2.3.0";
inline constexpr char adslLineStatus[] = "1.3.6.1.4.1.171.11.30.2.5.0";
inline constexpr char adslUpstreamAttenuation[] = "1.3.6.1.4.1.171.11.30.2.25.0";
inline constexpr char adslDownstreamAttenuation[] = "1.3.6.1.4.1.171.11.30.2.26.0";
inline constexpr char adslUpstreamSnr[] = "1.3.6.1.4.1.171.11.30.2.27.0";
inline constexpr char adslDownstreamSnr[] = "1.3.6.1.4.1.171.11.30.2.28.0";
inline constexpr char adslUpstreamPower[] = "1.3.6.1.4.1.171.11.30.2.29.0";
inline constexpr char adslDownstreamPower[] = "1.3.6.1.4.1.171.11.30.2.30.0";
// The last arc is already the row: the LAN and WAN addresses are rows 1 and 2 of the same column.
// These are complete cells and must not go through instance().
inline constexpr char lanIpAddress[] = "1.3.6.1.4.1.171.11.30.4.1.1.2.1";
inline constexpr char wanIpAddress[] = "1.3.6.1.4.1.171.11.30.4.1.1.2.2";
// This and the next three are likewise complete, all at row 1 of one table, in columns 3, 4, 7 and
// 8.
inline constexpr char atmVpi[] = "1.3.6.1.4.1.171.11.30.6.1.1.3.1";
inline constexpr char atmVci[] = "1.3.6.1.4.1.171.11.30.6.1.1.4.1";
inline constexpr char pppUserName[] = "1.3.6.1.4.1.171.11.30.6.1.1.7.1";
inline constexpr char pppPassword[] = "1.3.6.1.4.1.171.11.30.6.1.1.8.1";

// the ADSL line MIB (RFC 2662): columns, each read at the line's or the channel's ifIndex
inline constexpr char adslLineCoding[] = "1.3.6.1.2.1.10.94.1.1.1.1.1";
inline constexpr char adslAtucPhysCurrSnrMgn[] = "1.3.6.1.2.1.10.94.1.1.2.1.4";
inline constexpr char adslAtucPhysCurrAtn[] = "1.3.6.1.2.1.10.94.1.1.2.1.5";
inline constexpr char adslAtucPhysCurrOutputPwr[] = "1.3.6.1.2.1.10.94.1.1.2.1.7";
// Attainable rates are in bits per second, without the tenths of the columns beside them.
inline constexpr char adslAtucPhysCurrAttainableRate[] = "1.3.6.1.2.1.10.94.1.1.2.1.8";
inline constexpr char adslAturPhysCurrSnrMgn[] = "1.3.6.1.2.1.10.94.1.1.3.1.4";
inline constexpr char adslAturPhysCurrAtn[] = "1.3.6.1.2.1.10.94.1.1.3.1.5";
// A bit set carried as an octet string, bit 0 being the high bit of the first octet. SnmpValueText
// returns those raw bytes, not digits, so the value cannot be parsed as a number.
inline constexpr char adslAturPhysCurrStatus[] = "1.3.6.1.2.1.10.94.1.1.3.1.6";
inline constexpr char adslAturPhysCurrOutputPwr[] = "1.3.6.1.2.1.10.94.1.1.3.1.7";
inline constexpr char adslAturPhysCurrAttainableRate[] = "1.3.6.1.2.1.10.94.1.1.3.1.8";
// Read at the channel's ifIndex, not the line's. What the exchange's end transmits is the
// downstream rate, and the Atur column below is the upstream rate.
inline constexpr char adslAtucChanCurrTxRate[] = "1.3.6.1.2.1.10.94.1.1.4.1.2";
inline constexpr char adslAturChanCurrTxRate[] = "1.3.6.1.2.1.10.94.1.1.5.1.2";

// the 64-bit octet counters of ifXTable (RFC 2863), v2c only
inline constexpr char ifHCInOctets[] = "1.3.6.1.2.1.31.1.1.1.6";
// Needs Counter64Value: CounterValue keeps only the low 32 bits, which would turn 4294967301 into
// 5.
inline constexpr char ifHCOutOctets[] = "1.3.6.1.2.1.31.1.1.1.10";

/// The cell of a table column at one row: the column, a dot, the row's index ("1.3.6.1.2.1.2.2.1.8.4").
inline QByteArray instance(const char *column, const QByteArray &index) {
    // A plain join without checks: `index` has no leading dot and may hold several arcs, as for
    // udpLocalPort. An empty index leaves a trailing dot.
    return QByteArray(column) + '.' + index;
}

} // namespace Snmp::Mib
