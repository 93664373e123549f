#!/usr/bin/env bash
# The test run on a fresh Debian 12 machine: installs what is missing, builds with warnings as
# errors, then runs every test with CTest. The slower quality gates (format, clang-tidy, fuzzing)
# are scripts/check.sh.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON
cmake --build build -j"$(nproc)"
cd build
# CTest itself keeps every test to loopback with private homes (tests/privatehomes.cmake.in). Most
# tests wait on their peers and time-outs more than they compute: two per core.
QT_QPA_PLATFORM=offscreen ctest -j"$(($(nproc) * 2))" --output-on-failure --timeout 600
