#!/usr/bin/env bash
# audit against curl --parallel and linkchecker on one site, run by hand (never by CTest).
#
# Makes a site of 500 pages holding 2,000 anchors of both forms over 400 distinct affiliate
# addresses: 3-request redirect chains on the loopback chain server, 40 of them answered 404
# (broken) and 40 whose status text names another page (moved). Each answer waits DELAY_MS
# (default 20) first: the kernel here has no netem to delay loopback, so the server stands in
# for a 20 ms round trip per request (a connection's own handshake is not delayed). Then, in
# ROUNDS interleaved rounds (default 5), times:
#   audit --jobs 16 over the site;
#   curl --parallel --parallel-max 16 following the 400 distinct addresses alone;
#   linkchecker with 16 threads checking the same pages and their external links;
# and prints the medians, the ratios and audit's peak RSS. Last, a WordPress export of about
# 200 MB (EXPORT_MB) is audited once for its peak RSS.
# Usage: bench/audit.sh [BUILD_DIR]   (a release build: cmake --preset bench, then build
#        morvane-cli and lookup_chain_server; linkchecker from Debian, installed by hand)
set -euo pipefail
build=${1:-build-bench}
cli=$build/bin/morvane-cli
server=$build/bin/lookup_chain_server
[ -x "$server" ] || server=$build/bench/lookup_chain_server
rounds=${ROUNDS:-5}
delay=${DELAY_MS:-20}
export_mb=${EXPORT_MB:-200}
for tool in "$cli" "$server"; do [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }; done
command -v linkchecker >/dev/null || { echo "linkchecker is not installed (apt-get install linkchecker)" >&2; exit 1; }

work=$(mktemp -d)
chmod a+rx "$work"  # linkchecker, run as root, reads the pages as nobody
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$server" --delay "$delay" >"$work/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(cat "$work/port")"

python3 - "$work" "$base" "$export_mb" <<'PY'
import os, sys
work, base, export_mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
def address(n):
    return f"{base}/broken/{n}" if n % 10 == 9 else f"{base}/c/3/{n}/1"
def status(n):
    return f"{base}/c/3/{n}/2" if n % 10 == 8 else f"{base}/c/3/{n}/3"
def classic(n):
    return (f'<A href="{address(n)}" target="_blank" onMouseOver="window.status=\'{status(n)}\'; return true" '
            f'onMouseOut="window.status=\'\'; return true">item {n}</A>')
def today(n):
    return f'<a href="{address(n)}" target="_blank" rel="sponsored noopener" title="{status(n)}">item {n}</a>'
site = os.path.join(work, "site")
os.makedirs(site)
names = []
for page in range(500):
    anchors = [(page * 4 + i) % 400 for i in range(4)]
    body = "\n".join(f"<p>{(classic if (page + i) % 2 else today)(n)}</p>" for i, n in enumerate(anchors))
    name = f"p{page:03}.html"
    names.append(name)
    with open(os.path.join(site, name), "w") as f:
        f.write(f"<!DOCTYPE html><html><head><title>{page}</title></head><body>\n{body}\n</body></html>\n")
with open(os.path.join(work, "index.html"), "w") as f:
    f.write("<html><body>" + "\n".join(f'<a href="site/{n}">{n}</a>' for n in names) + "</body></html>\n")
with open(os.path.join(work, "curl.cfg"), "w") as f:
    for n in range(400):
        f.write(f'url = "{address(n)}"\noutput = "/dev/null"\n')
# A WordPress export of about export_mb MB: posts of ~10 KB of text, each with a few lines.
filler = "<p>" + "Lorem ipsum dolor sit amet. " * 350 + "</p>\n"
with open(os.path.join(work, "export.xml"), "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0" '
            'xmlns:content="http://purl.org/rss/1.0/modules/content/" '
            'xmlns:wp="http://wordpress.org/export/1.2/"><channel><title>b</title>\n')
    written, post = 0, 0
    while written < export_mb * 1000 * 1000:
        item = (f"<item><title>Post {post}</title><link>https://blog.example/{post}/</link>\n"
                f"<content:encoded><![CDATA[{filler}{classic(post % 400)}\n{today((post + 1) % 400)}]]>"
                "</content:encoded></item>\n")
        f.write(item)
        written += len(item)
        post += 1
    f.write("</channel></rss>\n")
PY

# Runs a command, prints "SECONDS PEAK_RSS_KB".
measure() {
    /usr/bin/time -f '%e %M' -o "$work/t" "$@" >/dev/null 2>"$work/err" || true
    tail -1 "$work/t"  # time writes a line of its own first when the command fails
}
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

echo "site: 500 pages, 2000 anchors, 400 addresses (40 broken, 40 moved), $delay ms per answer"
{ "$cli" audit --no-progress --jobs 16 "$work/site" || true; } | tail -1  # status 1: some moved
linkchecker --no-status --no-warnings --threads 16 --check-extern "$work/index.html" >"$work/lc.out" 2>&1 || true
grep -E "links in|URLs checked|rror" "$work/lc.out" | tail -3
: >"$work/audit" && : >"$work/curl" && : >"$work/lc" && : >"$work/rss"
for round in $(seq "$rounds"); do
    read -r s kb < <(measure "$cli" audit --no-progress --jobs 16 "$work/site")
    echo "$s" >>"$work/audit" && echo "$kb" >>"$work/rss"
    read -r s _ < <(measure curl --silent --location --parallel --parallel-max 16 --config "$work/curl.cfg")
    echo "$s" >>"$work/curl"
    read -r s _ < <(measure linkchecker --no-status --no-warnings --threads 16 --check-extern "$work/index.html")
    echo "$s" >>"$work/lc"
    echo "round $round: audit $(tail -1 "$work/audit") s, curl $(tail -1 "$work/curl") s, linkchecker $(tail -1 "$work/lc") s"
done
audit=$(median <"$work/audit")
curl=$(median <"$work/curl")
lc=$(median <"$work/lc")
rss=$(median <"$work/rss")
echo "medians of $rounds: audit --jobs 16 $audit s, curl --parallel-max 16 $curl s, linkchecker --threads 16 $lc s"
awk -v a="$audit" -v c="$curl" -v l="$lc" 'BEGIN {printf "audit / curl = %.2f (goal <= 1.2); linkchecker / audit = %.1f (goal >= 5)\n", a / c, l / a}'
echo "audit peak RSS: $((rss / 1024)) MB (median; goal <= 40)"
size=$(du -m "$work/export.xml" | cut -f1)
read -r s kb < <(measure "$cli" audit --no-progress --jobs 16 --json "$work/export.xml")
echo "export of $size MB: $s s, peak RSS $((kb / 1024)) MB"
