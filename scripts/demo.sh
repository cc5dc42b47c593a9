#!/usr/bin/env bash
# Runs Corvane QV on a demo practice with the stand-in scrubbing agent. The agent is reached on
# a private session bus, so nothing of the desktop's own bus is touched, and the demo keeps its
# registry in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Corvane QV is a desktop program and there is no display here (DISPLAY is not set)." >&2
  echo "Run this command in a desktop session, or under a virtual one: xvfb-run -a bash scripts/demo.sh" >&2
  exit 1
fi

demo="$PWD/build/demo"
practice="$demo/practice"
if [ ! -e "$practice/MWCLA.db" ]; then
  mkdir -p "$practice"
  build/tools/practice/corvane-practice --preset demo --layout free --out "$practice"
fi
export CORVANE_REGISTRY="$demo/registry.reg"

echo "Practice: $practice"
echo "The extract and the agent's report are written beside the program: $PWD/build/app/"
# The first argument is not used by the program; the second is the practice data folder.
exec dbus-run-session --config-file="$PWD/build/dbus/session.conf" -- \
  build/app/corvaneqv demo "$practice"
