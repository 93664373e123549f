#!/usr/bin/env bash
# Packs the built programs as a Debian package (cpack from the build directory: nothing is built
# again), unpacks it into a scratch root and checks it there: the file list, the package's fields
# and maintainer scripts, the programs starting from that root, the icons' sizes, the menu entry and
# AppStream data, and lintian.
# Usage: check-package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
app_id=org.velmora.Velmora

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB"
fi
shopt -s nullglob
debs=("$work"/pkg/velmora_*.deb)
shopt -u nullglob
[ "${#debs[@]}" -eq 1 ] || fail "expected one velmora_*.deb, found ${#debs[@]}"
deb="${debs[0]}"
echo "package: $(basename "$deb")"

root="$work/root"
dpkg -x "$deb" "$root"

# The file list, with what the headless service adds when its files are in the tree.
{
    printf '%s\n' \
        usr/bin/velmora usr/bin/velmora-cli usr/bin/velmora-routersim \
        "usr/share/applications/$app_id.desktop" \
        "usr/share/metainfo/$app_id.metainfo.xml" \
        "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
        usr/share/man/man1/velmora.1.gz usr/share/man/man1/velmora-cli.1.gz \
        usr/share/man/man1/velmora-routersim.1.gz \
        usr/share/doc/velmora/copyright usr/share/doc/velmora/changelog.gz
    for size in 16 22 24 32 48 64 128 256; do
        echo "usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    done
    for f in "$source_dir"/packaging/*.service; do
        if [ -e "$f" ]; then echo "usr/lib/systemd/user/$(basename "$f")"; fi
    done
    for f in "$source_dir"/packaging/*.json; do
        if [ -e "$f" ]; then echo "usr/share/velmora/grafana/$(basename "$f")"; fi
    done
} | sort >"$work/expected"
(cd "$root" && find . -type f -printf '%P\n' -o -type l -printf '%P\n') | sort >"$work/actual"
diff -u --label expected --label packaged "$work/expected" "$work/actual" || fail "the package's file list"

# Fields and maintainer scripts.
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6core6 libqt6widgets6 libqt6network6 libqt6svg6 libqcoro6core0 libsodium23 libtelnet2 libmicrohttpd12; do
    [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
dpkg-deb -e "$deb" "$work/control"
grep -q 'setcap cap_net_bind_service=+ep' "$work/control/postinst" || fail "postinst does not grant the port capability"
for script in postinst postrm; do
    sh -n "$work/control/$script" || fail "$script does not parse"
done
# Where the capability cannot be given, postinst says so and the installation goes on. A stand-in
# setcap that fails (as on a filesystem without capabilities), then none at all.
mkdir -p "$work/fakebin" "$work/nobin"
printf '#!/bin/sh\necho "Failed to set capabilities on file" >&2\nexit 1\n' >"$work/fakebin/setcap"
chmod +x "$work/fakebin/setcap"
for case in fakebin:'could not give' nobin:'is not installed'; do
    dir="${case%%:*}"
    notice="${case#*:}"
    out="$(PATH="$work/$dir" /bin/sh "$work/control/postinst" configure 2>&1)" || fail "postinst failed without setcap ($dir)"
    [[ "$out" == *"$notice"* ]] || fail "postinst gave no notice ($dir): $out"
done

# The programs start from the unpacked tree.
for program in velmora-cli velmora-routersim; do
    "$root/usr/bin/$program" --help >"$work/$program.help" 2>&1 || fail "$program --help"
done
grep -q '^Usage: ' "$work/velmora-cli.help" || fail "velmora-cli --help printed no usage"
grep -q '^  --snmp-port' "$work/velmora-routersim.help" || fail "velmora-routersim --help printed no options"
for page in velmora velmora-cli velmora-routersim; do
    gzip -t "$root/usr/share/man/man1/$page.1.gz" || fail "man page $page"
    zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q '^\.SH NAME' || fail "man page $page has no NAME"
done
# Each option a program's help lists is in its manual page.
for program in velmora-cli velmora-routersim; do
    man_text="$(zcat "$root/usr/share/man/man1/$program.1.gz")"
    for option in $(grep -oE '^  (-h, )?--[a-z-]+' "$work/$program.help" | grep -oE -- '--[a-z-]+'); do
        [[ "$man_text" == *"${option//-/\\-}"* || "$man_text" == *"$option"* ]] || fail "$program(1) lacks $option"
    done
done

for size in 16 22 24 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "icon $png is not ${size}x${size}"
done

desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
echo "desktop-file-validate: ok"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"

# lintian: errors fail the test; its warnings and notes are shown.
lintian_status=0
lintian --fail-on error --display-info "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors (status $lintian_status)"
echo "lintian: no errors"
