#!/usr/bin/env bash
# Makes docs/history-page.png (the History page over a test-made database: two days of a made-up line
# with a drop of each kind) and docs/history-report.png (the first page of its evidence report), under
# xvfb-run when it is there, else on the offscreen platform.
#   scripts/history-screenshots.sh [BUILD_DIR]   # a build configured with -DVELMORA_BENCH=ON
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
bin="$build/velmora-historybench"
if [ ! -x "$bin" ]; then
    cmake -S "$top" -B "$build" -DVELMORA_BENCH=ON >/dev/null
    cmake --build "$build" --target velmora-historybench
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$bin" --screenshots "$work"
else
    QT_QPA_PLATFORM=offscreen "$bin" --screenshots "$work"
fi
cp "$work/history-page.png" "$top/docs/history-page.png"
pdftoppm -png -r 90 -f 1 -l 1 -singlefile "$work/history-report.pdf" "$top/docs/history-report"
echo "docs/history-page.png docs/history-report.png"
