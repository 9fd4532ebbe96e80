#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. The sanitizer build (AddressSanitizer,
# UndefinedBehaviorSanitizer, leak checks) carries every C++ test; a plain build runs only the
# tests that cannot run under the sanitizers, when there are any.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
jobs="$(nproc)"
# Many tests spend much of their time waiting (for a child program, a peer, a sound device in
# real time): one test per processor left half of the processors idle, so tests run half as
# many again at once as there are processors.
test_jobs=$(( (jobs * 3 + 1) / 2 ))
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"

passed=0
failed=0
status=0
# run_phase <build dir> [ctest arguments]: runs the configured tests (or those the arguments
# choose) and adds their counts to the totals.
run_phase() {
  local dir="$1" log rc=0
  shift
  log="$(mktemp)"
  ( cd "$dir" && ctest --output-on-failure --no-tests=error -j"$test_jobs" "$@" ) 2>&1 | tee "$log" || rc=$?
  local line total bad
  line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)"
  if [ -n "$line" ]; then
    total="$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")"
    bad="$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")"
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  rm -f "$log"
  [ "$rc" -eq 0 ] || status=1
}

# Clang compiles the instrumented build in about 60 % of the time GCC takes.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRALUME_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-asan -j"$jobs" --target tralume_tests
run_phase build-asan

# The tests that cannot run under the sanitizers (a program's end under valgrind's memcheck),
# without them: unoptimised and without debug information, by Clang, and only the sources they
# need (about half a minute on two processors).
cmake -S . -B build-plain -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g0 \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTRALUME_TEST_SET=plain >/dev/null
if ( cd build-plain && ctest -N | grep -qE 'Total Tests: [1-9]' ); then
  cmake --build build-plain -j"$jobs" --target tralume_tests
  run_phase build-plain
fi

# FFmpeg linked the normal way, as on processors without the on-demand entries: the media SDK
# and one conversion test, so that path builds and runs. Unoptimised, without debug information
# or the sanitizers, by Clang with precompiled headers (about 1.5 minutes on two cores); the test
# reads the media the first build's tests made.
cmake -S . -B build-linked -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g0 \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTRALUME_SDK_ONLY=ON -DTRALUME_FFMPEG_ON_DEMAND=OFF >/dev/null
cmake --build build-linked -j"$jobs" --target sdk_test_video_to_audio
TRALUME_TEST_MEDIA_DIR="$root/build-asan/test-media" run_phase build-linked -R '^sdk_test_video_to_audio$'

echo "tests: $passed passed, $failed failed"
exit "$status"
