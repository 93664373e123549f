# Writes the lines of one generated table for an agent:
#   awk -v subtree=1.3.6.1.4.1.99999.N -v cells=C -v columns=K [-v format=sim] -f overrides.awk
# Cell (column c, row r) is subtree.1.c.r; the columns cycle through INTEGER, OCTET STRING, Counter
# and TimeTicks values. By default the lines are snmpd `override` lines; with format=sim they are the
# router simulator's MIB data lines ("OID TYPE VALUE") for the same cells and values.
# Lines come in descending identifier order: snmpd inserts each registration after a scan from the
# front of its sorted list, so ascending order makes its start-up quadratic (about 80 s for 100 000
# lines) while descending order keeps it near 1 s. The simulator takes any order.
BEGIN {
    sim = format == "sim"
    rows = int(cells / columns)
    for (c = columns; c >= 1; c--) {
        for (r = rows; r >= 1; r--) {
            oid = subtree ".1." c "." r
            kind = c % 4
            if (kind == 1)
                value = sprintf(sim ? "INTEGER %d" : "integer %d", r * 7 + c)
            else if (kind == 2)
                value = sprintf(sim ? "STRING row %d column %d" : "octet_str \"row %d column %d\"", r, c)
            else if (kind == 3)
                value = sprintf(sim ? "COUNTER %d" : "counter %d", r * 1013 + c)
            else
                value = sprintf(sim ? "TIMETICKS %d" : "timeticks %d", r * 100 + c)
            if (sim)
                printf "%s %s\n", oid, value
            else
                printf "override .%s %s\n", oid, value
        }
    }
}
