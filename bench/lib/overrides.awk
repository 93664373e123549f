# Writes snmpd `override` lines for one generated table:
#   awk -v subtree=1.3.6.1.4.1.99999.N -v cells=C -v columns=K -f overrides.awk
# Cell (column c, row r) is subtree.1.c.r; the columns cycle through INTEGER, OCTET STRING, Counter
# and TimeTicks values. Lines come in descending identifier order: snmpd inserts each registration
# after a scan from the front of its sorted list, so ascending order makes its start-up quadratic
# (about 80 s for 100 000 lines) while descending order keeps it near 1 s.
BEGIN {
    rows = int(cells / columns)
    for (c = columns; c >= 1; c--) {
        for (r = rows; r >= 1; r--) {
            oid = "." subtree ".1." c "." r
            kind = c % 4
            if (kind == 1)
                printf "override %s integer %d\n", oid, r * 7 + c
            else if (kind == 2)
                printf "override %s octet_str \"row %d column %d\"\n", oid, r, c
            else if (kind == 3)
                printf "override %s counter %d\n", oid, r * 1013 + c
            else
                printf "override %s timeticks %d\n", oid, r * 100 + c
        }
    }
}
