#!/usr/bin/env bash
# Installs what building and testing Velmora Utility needs on Debian 12.
# Idempotent and non-interactive; installs only the packages that are missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools libqt6svg6-dev qt6-l10n-tools libgl-dev
    qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite
    qcoro-qt6-dev libtelnet-dev libsodium-dev libmicrohttpd-dev prometheus
    clang libclang-rt-14-dev clang-format clang-tidy
    snmpd snmp snmpsim dbus-daemon
    tftp-hpa atftp curl python3
    xvfb xauth imagemagick xdotool valgrind poppler-utils trayer
    libcap2-bin iproute2 util-linux strace
    scdoc librsvg2-bin lintian desktop-file-utils appstream
    fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# tftpd-hpa's server is used unpacked (no service gets configured or started).
tools_dir="${VELMORA_TOOLS_DIR:-$(cd "$(dirname "$0")/.." && pwd)/.tools}"
if [ ! -x "$tools_dir/tftpd-hpa/usr/sbin/in.tftpd" ]; then
    mkdir -p "$tools_dir/tftpd-hpa"
    (cd "$tools_dir" && apt-get download tftpd-hpa >/dev/null 2>&1 && dpkg -x tftpd-hpa_*.deb tftpd-hpa && rm -f tftpd-hpa_*.deb) ||
        echo "note: could not fetch tftpd-hpa; tests that need in.tftpd will be skipped" >&2
fi
