#!/usr/bin/env bash
# Runs Corvane QV on a demo practice with the stand-in scrubbing agent.
set -euo pipefail
echo "The demo is not available yet: the program's start-up, the demo practice and the stand-in agent are still being built." >&2
exit 1
