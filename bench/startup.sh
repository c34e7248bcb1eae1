#!/usr/bin/env bash
# Start-up figures of the desktop program, under its own Xvfb (run it as is; it starts one):
#   - time from process start to the map of the main window that stays, against a minimal Qt Widgets program
#     (an empty window, a hello-world window with one line of Latin text, and the same with one
#     line of Japanese text), taking turns,
#     RUNS times each (median and mean);
#   - a second start while an instance runs (guard only), RUNS times;
#   - memory of the running program once settled: proportional set size (PSS) of the program and
#     of the program with the web engine's helper processes, summed; the minimal program's too.
# Usage: bench/startup.sh [RUNS]   (default 15). Builds the release preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${MORVANE_BENCH_IN_XVFB:-}" ]; then
    MORVANE_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"
fi
runs=${1:-15}
cmake --preset release >/dev/null
cmake --build --preset release -j 2 --target morvane >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -O2 -o "$tmp/probe" bench/startup/StartupProbe.cpp -lxcb
g++ -O2 -fPIC -o "$tmp/minimal" bench/startup/MinimalWindow.cpp $(pkg-config --cflags --libs Qt6Widgets)
mkdir -m 700 "$tmp/runtime"; export XDG_RUNTIME_DIR="$tmp/runtime"

stats() {  # median and mean of the numbers on stdin
    sort -n | awk '{a[NR]=$1; s+=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "median %.1f ms, mean %.1f ms (n=%d)", m, s/NR, NR}'
}

"$tmp/probe" 0 "$tmp/minimal" >/dev/null; "$tmp/probe" 3 build/bin/morvane >/dev/null  # warm the caches
for _ in $(seq "$runs"); do
    "$tmp/probe" 0 "$tmp/minimal" >>"$tmp/minimal.ms"
    "$tmp/probe" 0 "$tmp/minimal" hello >>"$tmp/hello.ms"
    "$tmp/probe" 0 "$tmp/minimal" label >>"$tmp/label.ms"
    "$tmp/probe" 3 build/bin/morvane >>"$tmp/morvane.ms"
done
ratio() { paste "$tmp/morvane.ms" "$1" | awk '{a+=$1; b+=$2} END {printf "%.2f", a/b}'; }
median() { sort -n "$1" | awk '{a[NR]=$1} END {print (NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2}'; }
mratio() { awk -v a="$(median "$tmp/morvane.ms")" -v b="$(median "$1")" 'BEGIN {printf "%.2f", a/b}'; }
echo "start to window shown, minimal Qt program:      $(stats <"$tmp/minimal.ms")"
echo "start to window shown, hello world:            $(stats <"$tmp/hello.ms")"
echo "start to window shown, minimal with a label:    $(stats <"$tmp/label.ms")"
echo "start to window shown, morvane:                 $(stats <"$tmp/morvane.ms")"
echo "ratio of the means (goal: at most 1.30):        $(ratio "$tmp/minimal.ms") to the empty window," \
     "$(ratio "$tmp/hello.ms") to hello world, $(ratio "$tmp/label.ms") to the Japanese label"
echo "ratio of the medians (goal: at most 1.30):      $(mratio "$tmp/minimal.ms") to the empty window," \
     "$(mratio "$tmp/hello.ms") to hello world, $(mratio "$tmp/label.ms") to the Japanese label"

build/bin/morvane 2>/dev/null &
first=$!
sleep 6  # the window and its web panel are up
for _ in $(seq "$runs"); do
    s=$(date +%s%N); build/bin/morvane; e=$(date +%s%N)
    awk -v s="$s" -v e="$e" 'BEGIN {printf "%.1f\n", (e - s) / 1000000}' >>"$tmp/second.ms"
done
echo "second start (guard only, goal: 50 ms):       $(stats <"$tmp/second.ms")"
pss() { awk '/^Pss:/ {s = $2} END {print s + 0}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
descendants() { for c in $(pgrep -P "$1" || true); do echo "$c"; descendants "$c"; done; }
own=$(pss "$first")
helpers=0
for p in $(descendants "$first"); do helpers=$((helpers + $(pss "$p"))); done
"$tmp/minimal" 2>/dev/null &
minimal=$!
sleep 3
echo "memory once settled (PSS): morvane $((own / 1024)) MiB;" \
     "with the web engine's helper processes $(((own + helpers) / 1024)) MiB; minimal Qt program $(($(pss "$minimal") / 1024)) MiB"
kill "$minimal"; wait "$minimal" 2>/dev/null || true
kill "$first"; wait "$first" 2>/dev/null || true
