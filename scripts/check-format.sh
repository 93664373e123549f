#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what the project's .clang-format makes of it, and
# prints the difference. `scripts/check-format.sh --fix` rewrites the files instead.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find src tools tests fuzz bench -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)
fi
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi

status=0
for f in "${files[@]}"; do
    if ! clang-format "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" - ; then
        status=1
    fi
done
if [ "$status" -ne 0 ]; then
    echo "formatting differs from .clang-format in the files above; scripts/check-format.sh --fix rewrites them" >&2
fi
exit "$status"
