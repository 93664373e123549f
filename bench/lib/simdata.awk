# Writes the router simulator's MIB data lines for one generated table, the same cells and values
# as overrides.awk gives snmpd:
#   awk -v subtree=1.3.6.1.4.1.99999.N -v cells=C -v columns=K -f simdata.awk
BEGIN {
    rows = int(cells / columns)
    for (c = 1; c <= columns; c++) {
        for (r = 1; r <= rows; r++) {
            oid = subtree ".1." c "." r
            kind = c % 4
            if (kind == 1)
                printf "%s INTEGER %d\n", oid, r * 7 + c
            else if (kind == 2)
                printf "%s STRING row %d column %d\n", oid, r, c
            else if (kind == 3)
                printf "%s COUNTER %d\n", oid, r * 1013 + c
            else
                printf "%s TIMETICKS %d\n", oid, r * 100 + c
        }
    }
}
