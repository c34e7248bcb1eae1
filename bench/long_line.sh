#!/usr/bin/env bash
# Generate and copy with a line of a few hundred thousand bytes in the window (see
# bench/window/LongLine.cpp), in an optimised build of its own (build-bench-window/), on Qt's
# offscreen platform, or under Xvfb with XVFB=1.
# Usage: bench/long_line.sh [CHARS] [RUNS]   (defaults 100000 and 9: three fields of CHARS each)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench-window -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_BENCH=ON >/dev/null
cmake --build build-bench-window -j 2 --target window_long_line >/dev/null
if [ -n "${XVFB:-}" ]; then
    exec xvfb-run -a build-bench-window/bin/window_long_line "$@"
fi
QT_QPA_PLATFORM=offscreen exec build-bench-window/bin/window_long_line "$@"
