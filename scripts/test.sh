#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless (no display, no session bus:
# tests that need a bus start their own). Then runs the suite a second time, built with the
# address and undefined-behaviour sanitizers in build-sanitize/, and fails on any report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

export QT_QPA_PLATFORM=offscreen
unset DISPLAY DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY || true

run_suite() {
  (cd "$1" && ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 300)
}

echo "== The test suite"
run_suite build

echo "== The test suite under the address and undefined-behaviour sanitizers"
# Unoptimised, with line tables only: the build, not the run, is what takes the time here.
# Every report stops its program.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_CXX_FLAGS_SANITIZE="-O0 -g1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  -DCORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$(nproc)"

# Reports go to files, so that those of programs the tests start (the agent on its bus, the
# program on its desktop, a test's own child) are not lost in their output.
reports="$PWD/build-sanitize/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
status=0
ASAN_OPTIONS="detect_leaks=1:log_path=$reports/asan" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan" \
  run_suite build-sanitize || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  cat "$reports"/*
  echo "The sanitizers reported the faults above." >&2
  status=1
fi
exit "$status"
