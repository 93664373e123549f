#!/usr/bin/env bash
# The quality gates beside the tests: formatting, clang-tidy (from a clang build of its own) and a
# short fuzzing of the decoders with ASan and UBSan. Installs what is missing first; needs no
# earlier build.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

bash scripts/install-deps.sh
bash scripts/check-format.sh
bash scripts/tidy.sh
# 30 s per decoder by default (VELMORA_FUZZ_SECONDS for more).
bash scripts/fuzz.sh "${VELMORA_FUZZ_SECONDS:-30}"
