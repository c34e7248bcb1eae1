#!/usr/bin/env bash
# Measures `morvane-cli lookup` against curl on loopback, the two run in turn (A B A B ...), and
# prints the median time of each and the median of the pair-by-pair ratios:
#   - a 14-redirect keep-alive chain (15 requests, the most one lookup makes) over http;
#   - the same over https (`--https`) in two trust set-ups: a file that holds the one test
#     authority (SSL_CERT_FILE for morvane-cli, --cacert for curl); and the system store as a
#     Debian machine has it, the test authority added to a private copy of /etc/ssl/certs (its
#     hashed folder and its bundle file, OpenSSL's default file) mounted over the real one, neither
#     program given a trust option;
#   - the TCP connections and resumed TLS sessions each program uses for one lookup of each chain;
#   - a chain by name over three loopback addresses and back (a.test 127.0.0.1 -> b.test
#     127.0.0.2 -> c.test 127.0.0.3 -> a.test), the names in a private /etc/hosts: connections per
#     address, name lookups (reads of /etc/hosts, with strace) and the round trips that follow;
#   - the peak memory of morvane-cli while a 1 GiB final body streams past.
# The mounts live in a mount namespace of the script's own (unshare -m, as root); without root the
# system-store and three-address parts are left out.
#
#   bench/lookup_vs_curl.sh [BUILD_DIR [CLI]]
#     BUILD_DIR: default build-bench, configured with the bench preset
#     CLI:       default BUILD_DIR/bin/morvane-cli (another build's, to compare before and after)
#   RUNS=100 (runs of each program per figure)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${MORVANE_BENCH_NAMESPACE:-}" ] && [ "$(id -u)" = 0 ]; then
    MORVANE_BENCH_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi
build=${1:-build-bench}
if [ "$build" = build-bench ]; then
    cmake --preset bench >/dev/null
fi
cmake --build "$build" -j2 --target morvane-cli lookup_chain_server >/dev/null
cli=${2:-$build/bin/morvane-cli}
runs=${RUNS:-100}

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

side_by_side() { python3 bench/interleave.py "$runs" 5 "$1" "$2"; }

stats_of() {  # URL [CURL OPTIONS]: a server's /stats ("connections=N requests=M resumed=R")
    local url=$1
    shift
    curl -s "$@" "$url/stats"
}
figure() { tr ' ' '\n' <<<"$2" | sed -n "s/^$1=//p"; }  # KEY STATS
# Prints the connections (and resumed sessions) that one run of a command adds at a server; the
# /stats request after it is one connection more.
count() {  # LABEL BASE_URL "CURL OPTIONS" COMMAND...
    local label=$1 base=$2 opts=$3
    shift 3
    local s0 s1
    s0=$(stats_of "$base" $opts)
    "$@" >/dev/null
    s1=$(stats_of "$base" $opts)
    echo "$label connections $(($(figure connections "$s1") - $(figure connections "$s0") - 1))," \
        "resumed sessions $(($(figure resumed "$s1") - $(figure resumed "$s0")))"
}

echo "== http: 14 redirects on loopback"
start_server port
base=http://127.0.0.1:$port
chain=$base/c/14/1024/0
echo "result, morvane-cli: $("$cli" lookup "$chain")"
echo "result, curl:        $(curl -sL -o /dev/null -w '%{url_effective}' "$chain")"
count "morvane-cli:" "$base" "" "$cli" lookup "$chain"
count "curl:       " "$base" "" curl -sL -o /dev/null "$chain"
side_by_side "$cli lookup $chain" "curl -sL -o /dev/null -w %{url_effective} $chain"

echo "== https: the same chain over TLS"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "/CN=Morvane bench authority" \
    -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 \
    -keyout "$work/key.pem" -out "$work/req.pem" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,IP:127.0.0.2,IP:127.0.0.3,DNS:a.test,DNS:b.test,DNS:c.test\n' >"$work/ext"
openssl x509 -req -in "$work/req.pem" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 1 \
    -extfile "$work/ext" -out "$work/cert.pem" 2>/dev/null
start_server tls_port "$work/cert.pem" "$work/key.pem"
tls_base=https://127.0.0.1:$tls_port
tls_chain=$tls_base/c/14/1024/0

echo "-- trusted through a file that holds the one authority"
export SSL_CERT_FILE=$work/ca.pem
echo "result, morvane-cli: $("$cli" lookup --https "$tls_chain")"
echo "result, curl:        $(curl -sL --cacert "$work/ca.pem" -o /dev/null -w '%{url_effective}' "$tls_chain")"
count "morvane-cli:" "$tls_base" "--cacert $work/ca.pem" "$cli" lookup --https "$tls_chain"
count "curl:       " "$tls_base" "--cacert $work/ca.pem" curl -sL --cacert "$work/ca.pem" -o /dev/null "$tls_chain"
side_by_side "$cli lookup --https $tls_chain" \
    "curl -sL --cacert $work/ca.pem -o /dev/null -w %{url_effective} $tls_chain"
unset SSL_CERT_FILE

if [ -n "${MORVANE_BENCH_NAMESPACE:-}" ]; then
    echo "-- trusted through the system store (/etc/ssl/certs with the authority added)"
    cp -a /etc/ssl/certs "$work/certs"
    cp "$work/ca.pem" "$work/certs/morvane-bench.pem"
    ln -s morvane-bench.pem "$work/certs/$(openssl x509 -hash -noout -in "$work/ca.pem").0"
    cat "$work/ca.pem" >>"$work/certs/ca-certificates.crt"
    mount --bind "$work/certs" /etc/ssl/certs
    echo "authorities in the bundle file: $(grep -c 'BEGIN CERTIFICATE' /usr/lib/ssl/cert.pem)"
    echo "result, morvane-cli: $("$cli" lookup --https "$tls_chain")"
    echo "result, curl:        $(curl -sL -o /dev/null -w '%{url_effective}' "$tls_chain")"
    side_by_side "$cli lookup --https $tls_chain" "curl -sL -o /dev/null -w %{url_effective} $tls_chain"

    echo "== three addresses by name and back: a.test -> b.test -> c.test -> a.test"
    { cat /etc/hosts; printf '127.0.0.1 a.test\n127.0.0.2 b.test\n127.0.0.3 c.test\n'; } >"$work/hosts"
    mount --bind "$work/hosts" /etc/hosts
    for scheme in http https; do
        tls=()
        [ "$scheme" = https ] && tls=("$work/cert.pem" "$work/key.pem")
        start_server pa --address 127.0.0.1 "${tls[@]}"
        start_server pb --address 127.0.0.2 "${tls[@]}"
        start_server pc --address 127.0.0.3 "${tls[@]}"
        url=$scheme://a.test:$pa/via/$scheme/b.test:$pb/c.test:$pc/a.test:$pa/
        ours=("$cli" lookup)
        [ "$scheme" = https ] && ours+=(--https)
        for who in morvane-cli curl; do
            if [ "$who" = curl ]; then run=(curl -sL -o /dev/null "$url"); else run=("${ours[@]}" "$url"); fi
            before=()
            for p in "$pa@127.0.0.1" "$pb@127.0.0.2" "$pc@127.0.0.3"; do
                before+=("$(stats_of "$scheme://${p#*@}:${p%@*}")")
            done
            strace -f -qq -e trace=openat -o "$work/trace" "${run[@]}" >/dev/null
            lookups=$(grep -c '"/etc/hosts"' "$work/trace" || true)
            line="" total=0 i=0
            for p in "$pa@127.0.0.1" "$pb@127.0.0.2" "$pc@127.0.0.3"; do
                after=$(stats_of "$scheme://${p#*@}:${p%@*}")
                n=$(($(figure connections "$after") - $(figure connections "${before[i]}") - 1))
                r=$(($(figure resumed "$after") - $(figure resumed "${before[i]}")))
                line+=" ${p#*@}: $n ($r resumed)," total=$((total + n)) i=$((i + 1))
            done
            per=1
            [ "$scheme" = https ] && per=2 # TCP, then TLS 1.3 (a resumed session too, without early data)
            printf '%s %-11s connections%s reads of /etc/hosts %s; round trips 4 requests + %s = %s\n' \
                "$scheme" "$who:" "$line" "$lookups" "$total x $per" $((4 + total * per))
        done
    done
else
    echo "(not root: the system store and the three addresses are left out)"
fi

echo "== peak memory while a 1 GiB final body streams past"
stats=$work/stats
echo "morvane-cli: $(/usr/bin/time -v -o "$stats" "$cli" lookup "$base/c/14/1073741824/0")"
grep -E 'Maximum resident|Elapsed' "$stats" | sed 's/^[[:space:]]*/morvane-cli: /'
echo "(goal: at most 20 MB = 20480 kbytes)"
