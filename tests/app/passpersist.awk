# An snmpd pass_persist helper that serves fixed objects, read-only:
#   pass_persist -p 1 SUBTREE AWK -v prefix=SUBTREE -v data=FILE -f passpersist.awk
# FILE holds "OID TYPE VALUE" lines (numeric OIDs with a leading dot, TYPE as pass_persist names it,
# e.g. "integer", "ipaddress", "octet" with hex bytes). Each copy answers for the objects under its
# own SUBTREE only, since snmpd runs one copy for each registration.

# -1, 0 or 1 as OID a sorts before, with or after OID b (sub-identifier by sub-identifier).
function compare(a, b,   x, y, n, m, i) {
    n = split(a, x, ".")
    m = split(b, y, ".")
    for (i = 2; i <= n && i <= m; i++) {
        if (x[i] + 0 != y[i] + 0)
            return x[i] + 0 < y[i] + 0 ? -1 : 1
    }
    return n < m ? -1 : n > m ? 1 : 0
}

function under(oid) {
    return oid == prefix || index(oid, prefix ".") == 1
}

BEGIN {
    while ((getline line < data) > 0) {
        if (split(line, field, " ") < 3 || !under(field[1]))
            continue
        count++
        oids[count] = field[1]
        types[count] = field[2]
        values[count] = substr(line, length(field[1]) + length(field[2]) + 3)
    }
    while ((getline command) > 0) {
        if (command == "PING") {
            print "PONG"
        } else if (command == "set") {
            getline
            getline
            print "not-writable"
        } else if (command == "get" || command == "getnext") {
            getline oid
            found = 0
            for (i = 1; i <= count; i++) {
                order = compare(oids[i], oid)
                if (command == "get" ? order == 0 : order > 0 && (!found || compare(oids[i], oids[found]) < 0))
                    found = i
            }
            if (found)
                print oids[found] "\n" types[found] "\n" values[found]
            else
                print "NONE"
        } else {
            continue
        }
        fflush()
    }
}
