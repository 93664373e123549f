# shellcheck shell=bash
# Helpers shared by the bench scripts (sourced).

note() { echo "bench: $*" >&2; }
die() {
    echo "bench: error: $*" >&2
    exit 2
}

now_ns() { date +%s%N; }

# Seconds with three decimals from nanoseconds.
fmt_s() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }
fmt_list() {
    local out="" v
    for v in "$@"; do out+="${out:+ }$(fmt_s "$v")"; done
    echo "$out"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }

# A UDP port on 127.0.0.1 that the OS has just handed out (free at this moment).
free_udp_port() {
    python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# wait_for_agent PORT OID SECONDS PID: true once the agent answers a get of OID, false when the time is up
# or the process has gone.
wait_for_agent() {
    local port=$1 oid=$2 deadline=$(($(date +%s) + $3)) pid=$4
    while (($(date +%s) < deadline)); do
        kill -0 "$pid" 2>/dev/null || return 1
        if MIBS="" snmpget -v1 -c public -On -t 0.3 -r 0 "127.0.0.1:$port" "$oid" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.2
    done
    return 1
}

# check_lines FILE N: the file holds exactly N lines.
check_lines() {
    local got
    got=$(wc -l <"$1")
    if [ "$got" -ne "$2" ]; then
        note "$1: $got lines where $2 were expected"
        return 1
    fi
}

# timed OUTFILE LINES CMD...: runs CMD with its output in OUTFILE (stderr in OUTFILE.err), checks that it
# succeeded with LINES lines, and prints its wall time in nanoseconds.
timed() {
    local file=$1 lines=$2 start end rc
    shift 2
    start=$(now_ns)
    "$@" >"$file" 2>"$file.err"
    rc=$?
    end=$(now_ns)
    if [ "$rc" -ne 0 ]; then
        note "$* exited with $rc: $(head -c 300 "$file.err")"
        return 1
    fi
    check_lines "$file" "$lines" || return 1
    echo $((end - start))
}

# measure ARRAY CMD...: runs CMD (a function printing one number) and appends its output to ARRAY;
# false when CMD fails.
measure() {
    local -n into=$1
    local value
    shift
    value=$("$@") || return 1
    into+=("$value")
}

minimum() { printf '%s\n' "$@" | sort -n | head -1; }

# cpu_ns PID: the process's user and system CPU time in nanoseconds, counted in clock ticks.
cpu_ns() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.0f\n", ($12 + $13) * 1e9 / hz }' "/proc/$1/stat"
}
