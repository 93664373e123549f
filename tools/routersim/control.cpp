/*
 * Turns one line of text into an operation on the simulated Router and a reply. runControl() cuts
 * the line into a ControlLine and finds the handler in controlCommands by the first word; the
 * handler checks the arguments, changes or queries the router, and returns a ControlReply. It
 * returns nothing when the number of words is wrong, and runControl() then gives the same answer
 * as for an unknown command. No state is kept here between lines: it lives in the Router passed
 * in. Handlers check their arguments before they set anything, so a refused argument leaves the
 * settings as they were.
 */
#include "control.h"

#include <algorithm>
#include <charconv>

#include "router.h"
#include "snmp/codec/valuetext.h"

namespace RouterSim {

namespace {

// Takes a whole decimal number from 0 to max and nothing else. from_chars accepts no sign or
// leading space for an unsigned type, an overflow of 64 bits shows in ec, and the ptr check
// refuses trailing text: "12x" stops at the x and is rejected.
std::optional<std::uint64_t> number(QByteArrayView text, std::uint64_t max) {
    std::uint64_t value = 0;
    const auto *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.isEmpty() || result.ec != std::errc() || result.ptr != end || value > max)
        return std::nullopt;
    return value;
}

std::optional<bool> onOff(QByteArrayView word) {
    if (word == "on")
        return true;
    if (word == "off")
        return false;
    return std::nullopt;
}

// An octet string is shown as text only if its bytes are all printable ASCII (0x20 to 0x7e);
// otherwise the octets 00 1a come out as "HEX 00:1a", which keeps control characters and line
// breaks out of the reply line. An empty string counts as printable, since all_of is true for no
// elements.
QByteArray showValue(const Value &value) {
    if (value.tag == Snmp::Ber::OctetString) {
        const bool printable = std::all_of(value.content.begin(), value.content.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u >= 0x20 && u < 0x7f;
        });
        if (!printable)
            return "HEX " + value.content.toHex(':');
    }
    return typeName(value.tag) + ' ' + Snmp::SnmpValueText(value.tag, value.content);
}

ControlReply error(const QByteArray &reason) {
    return {"error: " + reason, false};
}

ControlReply ok(const QByteArray &info = {}) {
    return {info.isEmpty() ? QByteArray("ok") : "ok " + info, false};
}

} // namespace

// A change to controlCommands or to a handler's arguments needs the same change in this text. The
// raw string ends at the first closing parenthesis followed by a double quote, so the text itself
// must not contain that pair. It has no final line break: helpCommand() adds one before its "ok".
QByteArray controlHelp() {
    return R"(Control commands (one per line on standard input or the control socket; each is answered by
one line "ok ..." or "error: ..."; lines starting "event " report what happened meanwhile):
  link [ppp|wan|lan|both] 1|2|3|up|down|testing
                             ifOperStatus of the PPP channel and/or the WAN (ppp1) row ("both",
                             the default) or the LAN row; ifLastChange is stamped with sysUpTime;
                             octet counters of a row only grow while it is up
  rate lan|ppp|wan IN OUT    octet counter growth in bytes per second
  counter lan|ppp|wan IN OUT set the ifInOctets/ifOutOctets counters now (0..4294967295)
  traffic lan|ppp|wan IN OUT count IN and OUT more bytes now (counters wrap past 4294967295)
  wrap lan|ppp|wan [BYTES]   set both counters BYTES (default 1000) short of the 32-bit wrap
  silent [snmp|telnet|all] on|off
                             snmp: the agent answers nothing; telnet: new sessions get no output
  telnet-fault none|silent-after-logon|close-after-logon|refuse-logon
                             how telnet sessions misbehave: no output after "logged on", a close
                             right after it, or "logon failed" whatever the password
  refused-set readonly|silent
                             how a set made with the read-only community is answered
  community ro|rw NAME       grant read-only or read-write access (rw is also the telnet password)
  community delete NAME      remove a community
  communities                list "ro=..., rw=..."
  mode dmt|ansi|auto         the default ADSL mode that "itex mode" reports
  eventlog add TEXT          append a line to //isfs/eventlog
  eventlog clear|remove|restore
                             empty it, make "tftp put" find no file, or bring it back
  tftp-port PORT             UDP port of the TFTP server that "tftp put" sends to
  get OID                    print TYPE VALUE of one object (live values up to date)
  set OID TYPE VALUE         add or replace an object (data-file types; TYPE/rw makes it settable)
  status                     one line of state
  help                       this list
  quit                       answer "ok bye" and stop the simulator (exit status 0))";
}

namespace {

/// One control line cut into words; `count` is 0 for an empty line.
struct ControlLine {
    // Trimmed at the ends but with inner spacing intact, which eventlog and set need for their
    // free text.
    QByteArray text;
    // Cut from the text with runs of white space reduced to one blank. For an empty line this
    // still holds one empty string, which is why count is kept separately.
    QByteArrayList words;
    qsizetype count = 0;

    // Gives an empty array past the last word, so a handler can compare a missing word without a
    // range check first.
    QByteArray word(qsizetype i) const { return i < words.size() ? words[i] : QByteArray(); }
};

/// A handler answers its command, or nothing when the line has the wrong number of words.
using ControlHandler = std::optional<ControlReply> (*)(Router &, const ControlLine &);

QByteArray octets(const Router &router, Iface iface) {
    return "in " + QByteArray::number(router.inOctets(iface)) + " out " +
           QByteArray::number(router.outOctets(iface));
}

std::optional<ControlReply> helpCommand(Router &, const ControlLine &) {
    return ControlReply{controlHelp() + "\nok", false};
}

std::optional<ControlReply> quitCommand(Router &, const ControlLine &line) {
    if (line.count != 1)
        return std::nullopt;
    return ControlReply{"ok bye", true};
}

int linkStatus(const QByteArray &state) {
    if (state == "1" || state == "up")
        return 1;
    if (state == "2" || state == "down")
        return 2;
    if (state == "3" || state == "testing")
        return 3;
    return 0;
}

// The state is the last word and the interface is optional: "link down" means both, and sets
// status 2 on Ppp and Wan, while "link lan 3" sets 3 on the LAN row alone.
std::optional<ControlReply> linkCommand(Router &router, const ControlLine &line) {
    const qsizetype n = line.count;
    if (n != 2 && n != 3)
        return std::nullopt;
    const QByteArray which = n == 3 ? line.word(1) : QByteArray("both");
    const int status = linkStatus(line.word(n - 1));
    if (status == 0)
        return error("link takes 1|2|3|up|down|testing");
    QList<Iface> targets;
    if (which == "both")
        targets = {Iface::Ppp, Iface::Wan};
    else if (const auto iface = interfaceFromName(which))
        targets = {*iface};
    else
        return error("link takes ppp, wan, lan or both");
    // A separate pass before any row is changed: if one of two targets has no row, neither is
    // touched.
    for (auto iface : targets) {
        if (router.row(iface) == 0)
            return error("the MIB has no " + interfaceDescription(iface) + " row");
    }
    for (auto iface : targets)
        router.setOperStatus(iface, status);
    return ok("ifOperStatus " + QByteArray::number(status) + " ifLastChange " +
              QByteArray::number(router.uptimeTicks()));
}

/// "rate", "counter" and "traffic": an interface and two numbers.
std::optional<ControlReply> countersCommand(Router &router, const ControlLine &line) {
    if (line.count != 4)
        return std::nullopt;
    const QByteArray command = line.word(0);
    const auto iface = interfaceFromName(line.word(1));
    // rate and counter are narrowed to 32 bits below, so their limit is the largest 32-bit value
    // and the casts lose nothing. addTraffic() gets the 64-bit numbers as they are and may
    // therefore be given more than one full counter range.
    const std::uint64_t max = command == "traffic" ? 1'000'000'000'000ULL : 4294967295ULL;
    const auto in = number(line.word(2), max);
    const auto out = number(line.word(3), max);
    if (!iface)
        return error(command + " takes lan, ppp or wan");
    if (!in || !out)
        return error(command + " takes two whole numbers from 0 to " + QByteArray::number(max));
    if (command == "rate")
        router.setRate(*iface, static_cast<std::uint32_t>(*in), static_cast<std::uint32_t>(*out));
    else if (command == "counter")
        router.setCounters(*iface, static_cast<std::uint32_t>(*in), static_cast<std::uint32_t>(*out));
    else
        router.addTraffic(*iface, *in, *out);
    return ok(octets(router, *iface));
}

std::optional<ControlReply> wrapCommand(Router &router, const ControlLine &line) {
    const qsizetype n = line.count;
    if (n != 2 && n != 3)
        return std::nullopt;
    const auto iface = interfaceFromName(line.word(1));
    const auto before = n == 3 ? number(line.word(2), 4294967295ULL) : std::optional<std::uint64_t>(1000);
    if (!iface || !before || *before == 0)
        return error("wrap takes lan, ppp or wan and a number of bytes from 1 to 4294967295");
    // A 32-bit counter wraps on reaching 4294967296, so the default 1000 gives 4294966296, and
    // 1000 more bytes bring it to 0. Zero is refused above because it would give 4294967296
    // itself, which the cast turns into 0: already wrapped.
    const auto value = static_cast<std::uint32_t>(4294967296ULL - *before);
    router.setCounters(*iface, value, value);
    return ok(octets(router, *iface));
}

std::optional<ControlReply> silentCommand(Router &router, const ControlLine &line) {
    const qsizetype n = line.count;
    if (n != 2 && n != 3)
        return std::nullopt;
    const QByteArray which = n == 3 ? line.word(1) : QByteArray("snmp");
    const auto on = onOff(line.word(n - 1));
    if (!on || (which != "snmp" && which != "telnet" && which != "all"))
        return error("silent takes [snmp|telnet|all] on|off");
    // Two independent tests instead of a choice, so that "all" passes both. A bare "silent on"
    // defaults to snmp and leaves telnet alone.
    if (which != "telnet")
        router.setSilentSnmp(*on);
    if (which != "snmp")
        router.setSilentTelnet(*on);
    return ok(which + (*on ? " silent" : " answering"));
}

std::optional<ControlReply> telnetFaultCommand(Router &router, const ControlLine &line) {
    if (line.count != 2)
        return std::nullopt;
    static const std::pair<const char *, TelnetFault> faults[] = {
        {"none", TelnetFault::None},
        {"silent-after-logon", TelnetFault::SilentAfterLogon},
        {"close-after-logon", TelnetFault::CloseAfterLogon},
        {"refuse-logon", TelnetFault::RefuseLogon},
    };
    for (const auto &[name, fault] : faults) {
        if (line.word(1) == name) {
            router.setTelnetFault(fault);
            return ok("telnet-fault " + line.word(1));
        }
    }
    return error("telnet-fault takes none, silent-after-logon, close-after-logon or refuse-logon");
}

std::optional<ControlReply> refusedSetCommand(Router &router, const ControlLine &line) {
    if (line.count != 2)
        return std::nullopt;
    if (line.word(1) == "readonly")
        router.setRefusedSet(RefusedSet::ReadOnly);
    else if (line.word(1) == "silent")
        router.setRefusedSet(RefusedSet::Silent);
    else
        return error("refused-set takes readonly or silent");
    return ok();
}

std::optional<ControlReply> communityCommand(Router &router, const ControlLine &line) {
    if (line.count != 3)
        return std::nullopt;
    if (line.word(1) == "ro" || line.word(1) == "rw") {
        router.grantCommunity(line.word(2), line.word(1) == "rw");
        return ok();
    }
    if (line.word(1) == "delete")
        return router.deleteCommunity(line.word(2)) ? ok() : error("no such community");
    return error("community takes ro, rw or delete and a name");
}

std::optional<ControlReply> communitiesCommand(Router &router, const ControlLine &line) {
    if (line.count != 1)
        return std::nullopt;
    return ok("ro=" + router.readCommunities().join(',') + " rw=" + router.writeCommunities().join(','));
}

std::optional<ControlReply> modeCommand(Router &router, const ControlLine &line) {
    if (line.count != 2)
        return std::nullopt;
    if (line.word(1) != "dmt" && line.word(1) != "ansi" && line.word(1) != "auto")
        return error("mode takes dmt, ansi or auto");
    router.setAdslMode(line.word(1));
    return ok();
}

std::optional<ControlReply> eventlogCommand(Router &router, const ControlLine &line) {
    const qsizetype n = line.count;
    if (n < 2)
        return std::nullopt;
    if (line.word(1) == "add" && n >= 3) {
        // Cut from the line and not from the words, so the inner spacing survives. In "eventlog
        // add Foo  bar" the first "add" is at 9, since "eventlog" does not contain it, and 9 + 4
        // skips the word and one blank, leaving "Foo  bar".
        router.logEvent(line.text.mid(line.text.indexOf("add") + 4).trimmed());
        return ok();
    }
    if (n == 2 && line.word(1) == "clear") {
        router.setEventLog({});
        return ok();
    }
    if (n == 2 && (line.word(1) == "remove" || line.word(1) == "restore")) {
        router.setEventLogPresent(line.word(1) == "restore");
        return ok();
    }
    return error("eventlog takes add TEXT, clear, remove or restore");
}

std::optional<ControlReply> tftpPortCommand(Router &router, const ControlLine &line) {
    if (line.count != 2)
        return std::nullopt;
    const auto port = number(line.word(1), 65535);
    if (!port || *port == 0)
        return error("tftp-port takes a port from 1 to 65535");
    router.setTftpPort(static_cast<quint16>(*port));
    return ok();
}

std::optional<ControlReply> getCommand(Router &router, const ControlLine &line) {
    if (line.count != 2)
        return std::nullopt;
    const auto oid = oidFromText(line.word(1));
    if (!oid)
        return error("not an object identifier (dotted decimal, no leading dot)");
    // Brings the live values up to date before the lookup; without it a counter could be reported
    // as it stood earlier.
    router.refresh();
    const auto *entry = router.mib().find(*oid);
    if (!entry)
        return error("no such object");
    return ok(showValue(entry->value));
}

std::optional<ControlReply> setCommand(Router &router, const ControlLine &line) {
    if (line.count < 3)
        return std::nullopt;
    const QByteArray oidText = line.word(1);
    const QByteArray type = line.word(2);
    const auto oid = oidFromText(oidText);
    if (!oid)
        return error("not an object identifier (dotted decimal, no leading dot)");
    // The value is the rest of the line after the type, as in a data file.
    const qsizetype typeAt = line.text.indexOf(type, line.text.indexOf(oidText) + oidText.size());
    // In set 1.3.6 STRING "a  b" the OID starts at 4, the type is found at 10, and 10 + 6 + 1 = 17
    // is where the value starts. The search for the type begins behind the OID, so it cannot match
    // inside it, and the double blank in the value is kept.
    const QByteArray rest = line.text.mid(typeAt + type.size() + 1);
    const MibLoad load = parseMib(QByteArray(oidText + ' ' + type + ' ' + rest), QStringLiteral("set"));
    // Drops the part of the message up to the first ": ", as error() puts its own prefix in front.
    if (!load.ok())
        return error(load.error.mid(load.error.indexOf(QLatin1String(": ")) + 2).toLatin1());
    router.mib().insert(*oid, load.mib.entries().begin()->second);
    return ok();
}

std::optional<ControlReply> statusCommand(Router &router, const ControlLine &line) {
    if (line.count != 1)
        return std::nullopt;
    QByteArray text;
    for (auto iface : {Iface::Lan, Iface::Ppp, Iface::Wan}) {
        text += interfaceName(iface) + "=row" + QByteArray::number(router.row(iface)) + ",status" +
                QByteArray::number(router.operStatus(iface)) + ",in" +
                QByteArray::number(router.inOctets(iface)) + ",out" +
                QByteArray::number(router.outOctets(iface)) + ' ';
    }
    text += "uptime=" + QByteArray::number(router.uptimeTicks());
    text += QByteArray(" silent-snmp=") + (router.silentSnmp() ? "on" : "off");
    text += QByteArray(" silent-telnet=") + (router.silentTelnet() ? "on" : "off");
    text += " mode=" + router.adslMode() + " tftp-port=" + QByteArray::number(router.tftpPort());
    return ok(text);
}

// Names are compared whole and case-sensitively, and they are unique, so the order of the rows has
// no effect on the result. rate, counter and traffic share a handler that looks at the word again
// and treats whatever is not rate or counter as traffic, so a further name for it needs a branch
// there.
const std::pair<const char *, ControlHandler> controlCommands[] = {
    {"help", helpCommand},
    {"quit", quitCommand},
    {"link", linkCommand},
    {"rate", countersCommand},
    {"counter", countersCommand},
    {"traffic", countersCommand},
    {"wrap", wrapCommand},
    {"silent", silentCommand},
    {"telnet-fault", telnetFaultCommand},
    {"refused-set", refusedSetCommand},
    {"community", communityCommand},
    {"communities", communitiesCommand},
    {"mode", modeCommand},
    {"eventlog", eventlogCommand},
    {"tftp-port", tftpPortCommand},
    {"get", getCommand},
    {"set", setCommand},
    {"status", statusCommand},
};

} // namespace

ControlReply runControl(Router &router, QByteArrayView lineView) {
    ControlLine line;
    line.text = lineView.trimmed().toByteArray();
    line.words = line.text.simplified().split(' ');
    line.count = line.text.isEmpty() ? 0 : line.words.size();

    if (line.count == 0)
        return error("empty command; try help");
    for (const auto &[command, handler] : controlCommands) {
        if (line.word(0) != command)
            continue;
        // An empty result means a wrong number of words. The search then stops and falls through
        // to the general error: "quit now" finds quitCommand(), which wants one word, and ends up
        // as "unknown or incomplete command".
        if (auto reply = handler(router, line))
            return *reply;
        break;
    }
    return error("unknown or incomplete command \"" + line.text + "\"; try help");
}

} // namespace RouterSim
