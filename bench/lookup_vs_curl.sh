#!/usr/bin/env bash
# Measures `morvane-cli lookup` against curl on a 14-redirect keep-alive chain on loopback
# (15 requests, the most one lookup makes), counts the TCP connections each uses, and the
# peak memory of morvane-cli while a 1 GiB final body streams past.
#
#   bench/lookup_vs_curl.sh [BUILD_DIR]     (default: build-bench, configured with the bench preset)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
if [ "$build" = build-bench ]; then
    cmake --preset bench >/dev/null
fi
cmake --build "$build" -j2 --target morvane-cli lookup_chain_server >/dev/null
cli=$build/bin/morvane-cli

fifo=$(mktemp -u)
mkfifo "$fifo"
"$build/bin/lookup_chain_server" >"$fifo" &
server=$!
trap 'kill $server 2>/dev/null; rm -f "$fifo"' EXIT
read -r port <"$fifo"
base=http://127.0.0.1:$port
chain=$base/c/14/1024/0
giant=$base/c/14/1073741824/0

connections() { curl -s "$base/stats" | sed 's/connections=\([0-9]*\).*/\1/'; }

echo "== result of each (must agree)"
echo "morvane-cli: $("$cli" lookup "$chain")"
echo "curl:        $(curl -sL -o /dev/null -w '%{url_effective}' "$chain")"

echo "== TCP connections for one lookup of the chain"
before=$(connections)
"$cli" lookup "$chain" >/dev/null
echo "morvane-cli: $(( $(connections) - before - 1 ))"
before=$(connections)
curl -sL -o /dev/null "$chain"
echo "curl:        $(( $(connections) - before - 1 ))"

echo "== time, side by side"
json=$(mktemp)
hyperfine -N --warmup 20 --runs 300 --export-json "$json" \
    "$cli lookup $chain" \
    "curl -sL -o /dev/null -w %{url_effective} $chain"
python3 - "$json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
ours, curl = r[0]["mean"], r[1]["mean"]
print(f"morvane-cli {ours*1e3:.2f} ms, curl {curl*1e3:.2f} ms: ratio {ours/curl:.2f} (goal <= 0.50)")
PY
rm -f "$json"

echo "== peak memory while a 1 GiB final body streams past"
stats=$(mktemp)
echo "morvane-cli: $(/usr/bin/time -v -o "$stats" "$cli" lookup "$giant")"
grep -E 'Maximum resident|Elapsed' "$stats" | sed 's/^[[:space:]]*/morvane-cli: /'
echo "(goal: at most 20 MB = 20480 kbytes)"
rm -f "$stats"
