#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan, and runs each for a while (default 60 s).
# A crash, a sanitizer report or a leak fails the run.
set -euo pipefail
seconds="${1:-60}"
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build-fuzz"

cmake -S "$top" -B "$build" -G Ninja -DVELMORA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

for target in "$build"/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name="$(basename "$target")"
    seeds="$top/fuzz/corpus/${name#fuzz_}"
    work="$build/corpus-${name#fuzz_}"
    mkdir -p "$work"
    echo "fuzzing $name for ${seconds}s"
    (cd "$build" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$target" -max_total_time="$seconds" -max_len=2048 -print_final_stats=0 "$work" "$seeds" 2>&1 | tail -n 3)
    # tail hides the exit status: ask the pipeline.
    status=${PIPESTATUS[0]}
    if [ "$status" -ne 0 ]; then
        echo "$name failed" >&2
        exit 1
    fi
done
