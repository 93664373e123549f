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
bash scripts/fuzz.sh "${VELMORA_FUZZ_SECONDS:-60}"
cd build
QT_QPA_PLATFORM=offscreen ctest -j2 --output-on-failure --timeout 600
