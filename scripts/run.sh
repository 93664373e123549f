#!/usr/bin/env bash
# Runs Velmora Utility on a fresh Debian 12 machine against the bundled router simulator:
# installs what is missing, builds, starts velmora-routersim on loopback with the router's standard
# ports (SNMP 161, telnet 23; the program's TFTP server takes 69), writes a settings file in a
# temporary config directory pointing the program at the simulator, runs the program, and stops the
# simulator when the program ends. Without the program (or without a display) it runs a short
# velmora-cli demo instead.
#
# Ports below 1024 need root: run as root or with sudo, like scripts/install-deps.sh.
# Environment:
#   VELMORA_BUILD_DIR     build directory (default: build, in the repository)
#   VELMORA_SIM_ADDRESS   loopback address for the simulator (default 127.0.0.1; any 127.x.y.z works,
#                         handy when something else already holds 127.0.0.1:161)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

build="${VELMORA_BUILD_DIR:-build}"
address="${VELMORA_SIM_ADDRESS:-127.0.0.1}"
community="qorvent"

case "$address" in
127.*) ;;
*)
    echo "run.sh: VELMORA_SIM_ADDRESS must be a 127.x.y.z loopback address, not $address" >&2
    exit 2
    ;;
esac

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=(velmora-routersim velmora-cli)
if ninja -C "$build" -t targets all 2>/dev/null | grep -q '^velmora: '; then
    targets+=(velmora)
fi
cmake --build "$build" --target "${targets[@]}"

sim="$build/tools/routersim/velmora-routersim"
cli="$build/tools/cli/velmora-cli"
program="$build/src/velmora"

work="$(mktemp -d)"
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ "$(id -u)" -ne 0 ]; then
    echo "run.sh: note: the simulator uses the router's ports 161 (SNMP) and 23 (telnet), and the" >&2
    echo "        program receives event logs on port 69; ports below 1024 need root (sudo bash scripts/run.sh)." >&2
fi

# The simulator reads no standard input here; its log shows what it was asked and did.
"$sim" --address "$address" --snmp-port 161 --telnet-port 23 --tftp-port 69 --community "$community" \
    --no-stdin --control-port 0 </dev/null >"$work/routersim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
    if grep -q '^ready ' "$work/routersim.log" 2>/dev/null || ! kill -0 "$sim_pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if ! grep -q '^ready ' "$work/routersim.log"; then
    echo "run.sh: the router simulator did not start:" >&2
    sed 's/^/  /' "$work/routersim.log" >&2
    echo "run.sh: if another program holds $address:161 or :23, try another loopback address," >&2
    echo "        for example: VELMORA_SIM_ADDRESS=127.0.0.2 bash scripts/run.sh" >&2
    exit 1
fi
echo "Router simulator: $(grep -m1 '^ready ' "$work/routersim.log")"

# The program's settings, in a config directory of its own (read once at start, written at close).
config="$work/config"
mkdir -p "$config"
cat >"$config/velmora.ini" <<EOF
[System Info Settings]
IP=$address
Community=$community
[Advanced]
UpdateHost=127.0.0.1:9
ProbeHost=127.0.0.1:9
EOF

if [ -x "$program" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; }; then
    echo "Starting Velmora Utility (router $address, community $community); close it to stop the simulator."
    status=0
    XDG_CONFIG_HOME="$config" "$program" || status=$?
    exit "$status"
fi

if [ -x "$program" ]; then
    echo "run.sh: no display (DISPLAY or WAYLAND_DISPLAY) for the window; showing the command line instead." >&2
fi
echo
echo "velmora-cli against the simulator at $address:"
demo_status=0
run_cli() {
    echo "\$ velmora-cli $*"
    "$cli" "$@" --host "$address" --community "$community" --timeout 3000 || demo_status=1
}
run_cli get 1.3.6.1.2.1.1.1.0
run_cli get 1.3.6.1.4.1.171.11.1.1.1.0
run_cli get 1.3.6.1.2.1.1.3.0
echo "(the route table, 13 columns of one quoted value per route)"
run_cli walk 1.3.6.1.2.1.4.21
if [ -t 0 ]; then
    echo
    echo "The simulator keeps running: try velmora-cli, snmpwalk -v1 -c $community $address, or telnet $address."
    read -r -p "Press Enter to stop it. " _
fi
exit "$demo_status"
