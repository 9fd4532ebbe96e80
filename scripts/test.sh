#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the full suite, then the
# media SDK's tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
jobs="$(nproc)"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
export QT_QPA_PLATFORM=offscreen
( cd build && ctest --output-on-failure --no-tests=error -j"$jobs" )

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRALUME_SANITIZE=ON -DTRALUME_SDK_ONLY=ON >/dev/null
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
( cd build-asan && ctest --output-on-failure --no-tests=error -j"$jobs" )
