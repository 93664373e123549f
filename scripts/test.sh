#!/usr/bin/env bash
# The whole test run on a fresh Debian 12 machine: installs what is missing, checks the formatting,
# builds with warnings as errors, runs clang-tidy, fuzzes the decoders briefly, then runs every test
# with CTest.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

bash scripts/install-deps.sh
bash scripts/check-format.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON
cmake --build build -j"$(nproc)"
bash scripts/tidy.sh
# 30 s per decoder keeps the whole run well inside CI's 40 minutes on a slow day (VELMORA_FUZZ_SECONDS for more).
bash scripts/fuzz.sh "${VELMORA_FUZZ_SECONDS:-30}"
cd build
QT_QPA_PLATFORM=offscreen ctest -j2 --output-on-failure --timeout 600
