#!/usr/bin/env bash
# Builds and runs every test three times: a plain build, then the libraries and
# their tests under AddressSanitizer + UndefinedBehaviorSanitizer, then the
# threaded tests under ThreadSanitizer. Each variant keeps its own build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
status=0

configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_ctest() {
  local dir=$1; shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@" || status=1
}

echo "== plain build"
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest build

echo "== package checks"
bash scripts/package_check.sh build || status=1

echo "== fuzzing the settings parsers (bounded)"
bash fuzz/run.sh || status=1

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
# The windows too, on the offscreen platform; the end-to-end runs stay with the
# plain build. What leaks inside Qt WebEngine itself is named in
# scripts/sanitizers/webengine.supp (read by the web panel's suite only).
configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=address,undefined \
  -DQV_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest build-asan -E '^e2e_'

echo "== ThreadSanitizer (threaded tests)"
configure_and_build build-tsan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=thread \
  -DQV_BUILD_APP=OFF -DQV_BUILD_BENCH=OFF
# libpulse's internal races are named in scripts/sanitizers/libpulse-tsan.supp
# (the private sound servers' scripts name them too).
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/sanitizers/libpulse-tsan.supp" \
  run_ctest build-tsan -L threaded

if [ "$status" -ne 0 ]; then
  echo "Some tests failed."
fi
exit "$status"
