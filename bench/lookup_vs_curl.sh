#!/usr/bin/env bash
# Measures `morvane-cli lookup` against curl on a 14-redirect keep-alive chain on loopback
# (15 requests, the most one lookup makes), over http and over https (`--https`, a certificate
# made for the run and trusted by both through the same file), counts the TCP connections each
# uses, and the peak memory of morvane-cli while a 1 GiB final body streams past.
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

work=$(mktemp -d)
servers=()
trap 'kill "${servers[@]}" 2>/dev/null; rm -rf "$work"' EXIT
# Starts the chain server (with the arguments after the first) and sets the variable named first
# to its port. Not in a subshell, so that the trap knows every server.
start_server() {
    local name=$1
    shift
    mkfifo "$work/port"
    "$build/bin/lookup_chain_server" "$@" >"$work/port" &
    servers+=($!)
    read -r "${name?}" <"$work/port"
    rm -f "$work/port"
}
start_server port
base=http://127.0.0.1:$port
chain=$base/c/14/1024/0
giant=$base/c/14/1073741824/0

connections() { curl -s "$@" "$base/stats" | sed 's/connections=\([0-9]*\).*/\1/'; }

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
# Runs hyperfine on our lookup and curl's, and prints means, medians and the ratio of the means.
side_by_side() {
    local json=$work/times.json
    hyperfine -N --warmup 20 --runs 300 --export-json "$json" "$1" "$2"
    python3 - "$json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
ours, curl = r[0], r[1]
print(f"morvane-cli mean {ours['mean']*1e3:.2f} ms, median {ours['median']*1e3:.2f} ms; "
      f"curl mean {curl['mean']*1e3:.2f} ms, median {curl['median']*1e3:.2f} ms")
print(f"ratio of means {ours['mean']/curl['mean']:.2f}, of medians {ours['median']/curl['median']:.2f} (goal <= 0.50)")
PY
}
side_by_side "$cli lookup $chain" "curl -sL -o /dev/null -w %{url_effective} $chain"

echo "== https: the same chain over TLS, one certificate trusted by both"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
start_server tls_port "$work/cert.pem" "$work/key.pem"
export SSL_CERT_FILE=$work/cert.pem
base=https://127.0.0.1:$tls_port
chain=$base/c/14/1024/0
echo "morvane-cli: $("$cli" lookup --https "$chain")"
echo "curl:        $(curl -sL --cacert "$work/cert.pem" -o /dev/null -w '%{url_effective}' "$chain")"
before=$(connections --cacert "$work/cert.pem")
"$cli" lookup --https "$chain" >/dev/null
echo "TCP connections, morvane-cli: $(( $(connections --cacert "$work/cert.pem") - before - 1 ))"
before=$(connections --cacert "$work/cert.pem")
curl -sL --cacert "$work/cert.pem" -o /dev/null "$chain"
echo "TCP connections, curl:        $(( $(connections --cacert "$work/cert.pem") - before - 1 ))"
side_by_side "$cli lookup --https $chain" "curl -sL --cacert $work/cert.pem -o /dev/null -w %{url_effective} $chain"
base=http://127.0.0.1:$port

echo "== peak memory while a 1 GiB final body streams past"
stats=$work/stats
echo "morvane-cli: $(/usr/bin/time -v -o "$stats" "$cli" lookup "$giant")"
grep -E 'Maximum resident|Elapsed' "$stats" | sed 's/^[[:space:]]*/morvane-cli: /'
echo "(goal: at most 20 MB = 20480 kbytes)"
