#include "control.h"

#include <algorithm>
#include <charconv>

#include "router.h"
#include "snmp/codec/valuetext.h"

namespace RouterSim {

namespace {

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
  quit                       stop the simulator)";
}

ControlReply runControl(Router &router, QByteArrayView lineView) {
    const QByteArray line = lineView.trimmed().toByteArray();
    const QByteArrayList words = line.simplified().split(' ');
    const auto word = [&](qsizetype i) { return i < words.size() ? words[i] : QByteArray(); };
    const qsizetype n = line.isEmpty() ? 0 : words.size();
    const QByteArray command = word(0);

    if (n == 0)
        return error("empty command; try help");
    if (command == "help")
        return {controlHelp() + "\nok", false};
    if (command == "quit" && n == 1)
        return {"ok bye", true};

    if (command == "link" && (n == 2 || n == 3)) {
        const QByteArray which = n == 3 ? word(1) : QByteArray("both");
        const QByteArray state = word(n - 1);
        int status = 0;
        if (state == "1" || state == "up")
            status = 1;
        else if (state == "2" || state == "down")
            status = 2;
        else if (state == "3" || state == "testing")
            status = 3;
        if (status == 0)
            return error("link takes 1|2|3|up|down|testing");
        QList<Iface> targets;
        if (which == "both")
            targets = {Iface::Ppp, Iface::Wan};
        else if (const auto iface = interfaceFromName(which))
            targets = {*iface};
        else
            return error("link takes ppp, wan, lan or both");
        for (auto iface : targets) {
            if (router.row(iface) == 0)
                return error("the MIB has no " + interfaceDescription(iface) + " row");
        }
        for (auto iface : targets)
            router.setOperStatus(iface, status);
        return ok("ifOperStatus " + QByteArray::number(status) + " ifLastChange " +
                  QByteArray::number(router.uptimeTicks()));
    }

    if ((command == "rate" || command == "counter" || command == "traffic") && n == 4) {
        const auto iface = interfaceFromName(word(1));
        const std::uint64_t max = command == "traffic" ? 1'000'000'000'000ULL : 4294967295ULL;
        const auto in = number(word(2), max);
        const auto out = number(word(3), max);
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
        return ok("in " + QByteArray::number(router.inOctets(*iface)) + " out " +
                  QByteArray::number(router.outOctets(*iface)));
    }

    if (command == "wrap" && (n == 2 || n == 3)) {
        const auto iface = interfaceFromName(word(1));
        const auto before = n == 3 ? number(word(2), 4294967295ULL) : std::optional<std::uint64_t>(1000);
        if (!iface || !before || *before == 0)
            return error("wrap takes lan, ppp or wan and a number of bytes from 1 to 4294967295");
        const auto value = static_cast<std::uint32_t>(4294967296ULL - *before);
        router.setCounters(*iface, value, value);
        return ok("in " + QByteArray::number(router.inOctets(*iface)) + " out " +
                  QByteArray::number(router.outOctets(*iface)));
    }

    if (command == "silent" && (n == 2 || n == 3)) {
        const QByteArray which = n == 3 ? word(1) : QByteArray("snmp");
        const auto on = onOff(word(n - 1));
        if (!on || (which != "snmp" && which != "telnet" && which != "all"))
            return error("silent takes [snmp|telnet|all] on|off");
        if (which != "telnet")
            router.setSilentSnmp(*on);
        if (which != "snmp")
            router.setSilentTelnet(*on);
        return ok(which + (*on ? " silent" : " answering"));
    }

    if (command == "telnet-fault" && n == 2) {
        static const std::pair<const char *, TelnetFault> faults[] = {
            {"none", TelnetFault::None},
            {"silent-after-logon", TelnetFault::SilentAfterLogon},
            {"close-after-logon", TelnetFault::CloseAfterLogon},
            {"refuse-logon", TelnetFault::RefuseLogon},
        };
        for (const auto &[name, fault] : faults) {
            if (word(1) == name) {
                router.setTelnetFault(fault);
                return ok("telnet-fault " + word(1));
            }
        }
        return error("telnet-fault takes none, silent-after-logon, close-after-logon or refuse-logon");
    }

    if (command == "refused-set" && n == 2) {
        if (word(1) == "readonly")
            router.setRefusedSet(RefusedSet::ReadOnly);
        else if (word(1) == "silent")
            router.setRefusedSet(RefusedSet::Silent);
        else
            return error("refused-set takes readonly or silent");
        return ok();
    }

    if (command == "community" && n == 3) {
        if (word(1) == "ro" || word(1) == "rw") {
            router.grantCommunity(word(2), word(1) == "rw");
            return ok();
        }
        if (word(1) == "delete")
            return router.deleteCommunity(word(2)) ? ok() : error("no such community");
        return error("community takes ro, rw or delete and a name");
    }
    if (command == "communities" && n == 1)
        return ok("ro=" + router.readCommunities().join(',') + " rw=" + router.writeCommunities().join(','));

    if (command == "mode" && n == 2) {
        if (word(1) != "dmt" && word(1) != "ansi" && word(1) != "auto")
            return error("mode takes dmt, ansi or auto");
        router.setAdslMode(word(1));
        return ok();
    }

    if (command == "eventlog" && n >= 2) {
        if (word(1) == "add" && n >= 3) {
            router.logEvent(line.mid(line.indexOf("add") + 4).trimmed());
            return ok();
        }
        if (n == 2 && word(1) == "clear") {
            router.setEventLog({});
            return ok();
        }
        if (n == 2 && (word(1) == "remove" || word(1) == "restore")) {
            router.setEventLogPresent(word(1) == "restore");
            return ok();
        }
        return error("eventlog takes add TEXT, clear, remove or restore");
    }

    if (command == "tftp-port" && n == 2) {
        const auto port = number(word(1), 65535);
        if (!port || *port == 0)
            return error("tftp-port takes a port from 1 to 65535");
        router.setTftpPort(static_cast<quint16>(*port));
        return ok();
    }

    if (command == "get" && n == 2) {
        const auto oid = oidFromText(word(1));
        if (!oid)
            return error("not an object identifier (dotted decimal, no leading dot)");
        router.refresh();
        const auto *entry = router.mib().find(*oid);
        if (!entry)
            return error("no such object");
        return ok(showValue(entry->value));
    }

    if (command == "set" && n >= 3) {
        const auto oid = oidFromText(word(1));
        if (!oid)
            return error("not an object identifier (dotted decimal, no leading dot)");
        // The value is the rest of the line after the type, as in a data file.
        const qsizetype typeAt = line.indexOf(word(2), line.indexOf(word(1)) + word(1).size());
        const QByteArray rest = line.mid(typeAt + word(2).size() + 1);
        const MibLoad load = parseMib(QByteArray(word(1) + ' ' + word(2) + ' ' + rest), QStringLiteral("set"));
        if (!load.ok())
            return error(load.error.mid(load.error.indexOf(QLatin1String(": ")) + 2).toLatin1());
        router.mib().insert(*oid, load.mib.entries().begin()->second);
        return ok();
    }

    if (command == "status" && n == 1) {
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

    return error("unknown or incomplete command \"" + line + "\"; try help");
}

} // namespace RouterSim
