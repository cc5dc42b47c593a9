#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless (no display, no session bus:
# tests that need a bus start their own).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
export QT_QPA_PLATFORM=offscreen
unset DISPLAY DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY || true
ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 300
