#!/usr/bin/env bash
# Measures many lookups in one run of `morvane-cli lookup --input` against curl, the two run in
# turn (A B A B ...), and prints the medians and the median of the pair-by-pair ratios:
#   - 3-request chains over two hosts (a.test, a.test, b.test: /s/ID -> /t/ID -> b.test/e/ID),
#     each address its own chain, N addresses in one file;
#   - http, N = 200, one job, against curl with all the addresses in one process;
#   - http, N = 1000, --jobs 16, against curl --parallel --parallel-max 16;
#   - https, N = 100, one job, against curl in one process, and the instructions (callgrind) per
#     address beyond the first;
#   - connections per address at the servers, for both programs;
#   - morvane-cli's peak memory at N = 1 and N = 1000 with --jobs 16, and with --input - at
#     10,000 and 100,000 addresses (these two at loopback speed, without the delay).
# The servers are event-driven (scale_chain_server), and the round trip is 20 ms: every loopback
# packet goes through an NFQUEUE (iptables-legacy) to nfqueue_delay, which holds it 10 ms. All of
# it runs as root in a network and mount namespace of the script's own (the names in a private
# /etc/hosts); DELAY=0, or a missing delayer or iptables-legacy, measures at loopback speed and
# says so.
#
#   bench/lookup_scale.sh [BUILD_DIR [CLI]]
#     BUILD_DIR: default build-bench, configured with the bench preset
#     CLI:       default BUILD_DIR/bin/morvane-cli (another build's, to compare before and after)
#   RUNS=3 (runs of each program per figure)  DELAY=10 (milliseconds each way; 0: none)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${MORVANE_SCALE_NAMESPACE:-}" ]; then
    [ "$(id -u)" = 0 ] || { echo "lookup_scale.sh: run it as root (network namespace, iptables)" >&2; exit 1; }
    MORVANE_SCALE_NAMESPACE=1 exec unshare -n -m --propagation private "$0" "$@"
fi
ip link set lo up
build=${1:-build-bench}
if [ "$build" = build-bench ] && [ ! -f build-bench/CMakeCache.txt ]; then
    cmake --preset bench >/dev/null
fi
targets=(morvane-cli scale_chain_server)
grep -q '^NETFILTER_QUEUE_FOUND:INTERNAL=1' "$build/CMakeCache.txt" && targets+=(nfqueue_delay)
cmake --build "$build" -j2 --target "${targets[@]}" >/dev/null
cli=${2:-$build/bin/morvane-cli}
runs=${RUNS:-3}
delay=${DELAY:-10}

work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
{ cat /etc/hosts; printf '127.0.0.1 a.test\n127.0.0.2 b.test\n'; } >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts

# Starts a program that prints one line when ready and sets the variable named first to it.
start() {
    local name=$1
    shift
    mkfifo "$work/ready"
    "$@" >"$work/ready" &
    pids+=($!)
    read -r "${name?}" <"$work/ready"
    rm -f "$work/ready"
}

if [ "$delay" != 0 ] && [ -x "$build/bin/nfqueue_delay" ] && command -v iptables-legacy >/dev/null; then
    start ready "$build/bin/nfqueue_delay" "$delay"
    iptables-legacy -A OUTPUT -o lo -j NFQUEUE --queue-num 0 --queue-bypass
    echo "round trip: $((2 * delay)) ms (NFQUEUE delayer)"
else
    delay=0
    echo "round trip: loopback speed (no delayer)"
fi

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "/CN=Morvane bench authority" \
    -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=a.test \
    -keyout "$work/key.pem" -out "$work/req.pem" 2>/dev/null
printf 'subjectAltName=DNS:a.test,DNS:b.test\n' >"$work/ext"
openssl x509 -req -in "$work/req.pem" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 1 \
    -extfile "$work/ext" -out "$work/cert.pem" 2>/dev/null
server=$build/bin/scale_chain_server
start pb "$server"
start pa "$server" --next "http://b.test:$pb"
start tpb "$server" "$work/cert.pem" "$work/key.pem"
start tpa "$server" --next "https://b.test:$tpb" "$work/cert.pem" "$work/key.pem"

# list SCHEME PORT N: N addresses, one a line, for morvane-cli; and a curl config for the same.
list() {
    local scheme=$1 port=$2 n=$3 i
    for ((i = 0; i < n; i++)); do echo "$scheme://a.test:$port/s/$i"; done >"$work/$scheme-$n.txt"
    sed 's/.*/url = "&"\noutput = "\/dev\/null"/' "$work/$scheme-$n.txt" >"$work/$scheme-$n.curl"
}

side_by_side() { python3 bench/interleave.py "$runs" 0 "$1" "$2" | sed 's/^/  /'; }

# Peak resident memory (KiB) of one run of a command, its standard input from a file.
cat >"$work/peak.py" <<'PY'
import os, resource, sys
pid = os.fork()
if pid == 0:
    fd = os.open(sys.argv[1], os.O_RDONLY); os.dup2(fd, 0)
    null = os.open(os.devnull, os.O_WRONLY); os.dup2(null, 1); os.dup2(null, 2)
    os.execvp(sys.argv[2], sys.argv[2:])
_, status = os.waitpid(pid, 0)
if status != 0: sys.exit(f"failed: {sys.argv[2:]}")
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
peak() { python3 "$work/peak.py" "$@"; }

stat_of() { curl -s --noproxy '*' "$@" | tr ' ' '\n' | sed -n 's/^connections=//p'; }
# connections LABEL N SCHEME "CURL OPTIONS" PORT_A PORT_B COMMAND...: connections per address that
# one run of COMMAND opens at both servers (each /stats request is one more, taken off).
connections() {
    local label=$1 n=$2 scheme=$3 opts=$4 p1=$5 p2=$6
    shift 6
    local a0 b0 a1 b1
    a0=$(stat_of $opts "$scheme://a.test:$p1/stats")
    b0=$(stat_of $opts "$scheme://b.test:$p2/stats")
    "$@" >/dev/null 2>&1
    a1=$(stat_of $opts "$scheme://a.test:$p1/stats")
    b1=$(stat_of $opts "$scheme://b.test:$p2/stats")
    echo "  $label: $(python3 -c "print(f'{($a1 - $a0 - 1 + $b1 - $b0 - 1) / $n:.2f}')") connections per address"
}

list http "$pa" 1
list http "$pa" 200
list http "$pa" 1000
list https "$tpa" 1
list https "$tpa" 100
echo "connect time to a.test (one round trip): $(curl -s -o /dev/null -w '%{time_connect}' "http://a.test:$pa/stats") s"
echo "check: $("$cli" lookup "http://a.test:$pa/s/x") and $(SSL_CERT_FILE=$work/ca.pem "$cli" lookup --https "https://a.test:$tpa/s/x")"

echo "== http, N = 200, one job / curl in one process"
connections "morvane-cli" 200 http "" "$pa" "$pb" "$cli" lookup --no-progress --input "$work/http-200.txt"
connections "curl       " 200 http "" "$pa" "$pb" curl -sL -K "$work/http-200.curl"
side_by_side "$cli lookup --no-progress --input $work/http-200.txt" "curl -sL -K $work/http-200.curl"

echo "== http, N = 1000, --jobs 16 / curl --parallel --parallel-max 16"
side_by_side "$cli lookup --no-progress --jobs 16 --input $work/http-1000.txt" \
    "curl -sL --parallel --parallel-max 16 -K $work/http-1000.curl"

echo "== https, N = 100, one job / curl in one process"
export SSL_CERT_FILE=$work/ca.pem
connections "morvane-cli" 100 https "--cacert $work/ca.pem" "$tpa" "$tpb" \
    "$cli" lookup --https --no-progress --input "$work/https-100.txt"
connections "curl       " 100 https "--cacert $work/ca.pem" "$tpa" "$tpb" \
    curl -sL --cacert "$work/ca.pem" -K "$work/https-100.curl"
side_by_side "$cli lookup --https --no-progress --input $work/https-100.txt" \
    "curl -sL --cacert $work/ca.pem -K $work/https-100.curl"
if command -v valgrind >/dev/null; then
    ir() {  # instructions of one run under callgrind
        valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" >/dev/null 2>&1
        sed -n 's/^summary: //p' "$work/cg.out"
    }
    m1=$(ir "$cli" lookup --https --no-progress --input "$work/https-1.txt")
    m100=$(ir "$cli" lookup --https --no-progress --input "$work/https-100.txt")
    c1=$(ir curl -sL --cacert "$work/ca.pem" -K "$work/https-1.curl")
    c100=$(ir curl -sL --cacert "$work/ca.pem" -K "$work/https-100.curl")
    echo "  instructions per address beyond the first: morvane-cli $(((m100 - m1) / 99)), curl $(((c100 - c1) / 99))"
fi
unset SSL_CERT_FILE

echo "== peak memory of morvane-cli (KiB)"
echo "  N = 1:                  $(peak /dev/null "$cli" lookup --no-progress --input "$work/http-1.txt")"
echo "  N = 1, --jobs 16:       $(peak /dev/null "$cli" lookup --no-progress --jobs 16 --input "$work/http-1.txt")"
echo "  N = 1000, --jobs 16:    $(peak /dev/null "$cli" lookup --no-progress --jobs 16 --input "$work/http-1000.txt")"
if [ "$delay" != 0 ]; then iptables-legacy -D OUTPUT -o lo -j NFQUEUE --queue-num 0 --queue-bypass; fi
list http "$pa" 10000
list http "$pa" 100000
echo "  (loopback speed) --input -, --jobs 16, N = 10000:  $(peak "$work/http-10000.txt" "$cli" lookup --no-progress --jobs 16 --input -)"
echo "  (loopback speed) --input -, --jobs 16, N = 100000: $(peak "$work/http-100000.txt" "$cli" lookup --no-progress --jobs 16 --input -)"
