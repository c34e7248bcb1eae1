#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts Morvane's window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display: start it from a desktop session, or under xvfb-run (xvfb-run -a scripts/run.sh)" >&2
    exit 1
fi
exec build/bin/morvane
