#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the program's sources (src/ and tools/), from a
# clang build directory of its own; any finding fails the run. Arguments narrow the run to paths
# (regular expressions over absolute file names), e.g. scripts/tidy.sh src/monitor.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build-tidy"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ >/dev/null
# clang-tidy reads the moc output that a source includes ("x.moc" for classes declared in a .cpp):
# make just those, without building the libraries that CMake's own generation steps would wait for.
moc="$(qtpaths6 --query QT_HOST_LIBEXECS 2>/dev/null || echo /usr/lib/qt6/libexec)/moc"
grep -rl --include='*.cpp' '^#include "[a-z_]*\.moc"' "$top/src" "$top/tools" | while read -r source; do
    module="$(dirname "${source#"$top"/}")"
    target="velmora_$(basename "$module")"
    out="$build/$module/${target}_autogen/include"
    mkdir -p "$out"
    "$moc" -I"$top/src" "$source" -o "$out/$(basename "${source%.cpp}").moc"
done

if [ "$#" -eq 0 ]; then
    set -- "$top/(src|tools)/"
else
    set -- "${@/#/$top/}"
fi
pattern="($(IFS='|'; echo "$*")).*\\.cpp$"
log="$build/tidy.log"
status=0
run-clang-tidy -p "$build" -quiet -j "$(nproc)" "$pattern" >"$log" 2>&1 || status=$?
grep -v -e '^clang-tidy-[0-9]* ' -e 'warnings generated\.$' -e '^Suppressed [0-9]* warnings' \
    -e '^Use -header-filter=' -e '^Running clang-tidy for' -e '^[0-9]* warnings treated as errors$' "$log" || true
if [ "$status" -ne 0 ]; then
    echo "clang-tidy found the faults above (full output: $log)" >&2
fi
exit "$status"
