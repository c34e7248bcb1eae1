#!/usr/bin/env bash
# The manual pages as a reader sees them: every example that writes a file, run as printed
# (rendered by scdoc and groff, then copied from the page) in an empty home folder, must write
# exactly the files below with exactly these bytes; and the footer date must be the one given to
# the renderer (the release date), whatever SOURCE_DATE_EPOCH says, never the day of the build.
# Usage: manual_examples.sh MORVANE_CLI RENDER_PAGE PAGE.scd...
set -uo pipefail
cli=$1
render=$2
shift 2
fail=0

markup='<A href="https://aff.example/?id=1" target="_blank" onMouseOver="window.status='"'Shop'"'; return true" onMouseOut="window.status='"''"'; return true">Buy now</A>'
declare -A expected=(
    [.config/morvane/morvane.conf]=$'[lookup]\nhttps=true\n'
    [links.tsv]=$'https://aff.example/?id=1\tShop\ttext\tBuy now\n'
    [links.html]="$markup"$'\n'
    [plain.txt]=$'Fish & Chips <A*>\n'
    [escaped.txt]=$'Fish &amp; Chips &lt;&Aring;&gt;\n'
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$(realpath "$cli")" "$work/bin/morvane-cli"

# The page as text, as man shows it.
rendered() { "$render" scdoc gzip 0 "$1" "$work/page" && zcat "$work/page.gz" | groff -man -Tutf8 -P-cbou 2>/dev/null; }

# The examples of a rendered page, one a record (NUL-terminated): each indented block of the
# EXAMPLES section, with its indentation taken off.
examples() {
    awk '/^[A-Z]/ { inside = ($0 == "EXAMPLES") ; next }
         inside && /^           / { block = block substr($0, 12) "\n"; next }
         inside && block != "" { printf "%s%c", block, 0; block = "" }
         END { if (block != "") printf "%s%c", block, 0 }'
}

for page in "$@"; do
    home="$work/home-$(basename "$page" .scd)"
    mkdir -p "$home"
    ran=0
    while IFS= read -r -d '' block; do
        # Only an example that redirects its output into a file; the others start the window or go
        # to the network.
        grep -qE '> *[^ |&>]+ *$' <<<"$block" || continue
        ran=$((ran + 1))
        (cd "$home" && HOME=$home XDG_CONFIG_HOME= PATH="$work/bin:$PATH" bash -e -c "$block" >/dev/null) ||
            { printf '%s: the example failed:\n%s\n' "$page" "$block"; fail=1; }
    done < <(rendered "$page" | examples)
    [ "$ran" -gt 0 ] || { echo "$page: no example that writes a file"; fail=1; }
    while IFS= read -r -d '' file; do
        name=${file#"$home"/}
        if [ -z "${expected[$name]+set}" ]; then
            echo "$page: an example writes $name, which this test does not know"
            fail=1
        elif [ "$(cat "$file"; printf x)" != "${expected[$name]}x" ]; then
            printf '%s: an example writes %s as\n%q\ninstead of\n%q\n' "$page" "$name" "$(cat "$file")" "${expected[$name]}"
            fail=1
        fi
    done < <(find "$home" -type f -print0)
done

# The footer date: the time given, in UTC, even where the environment names another.
date_of() { zcat "$work/page.gz" | awk -F'"' '/^\.TH/ { print $6 }'; }
SOURCE_DATE_EPOCH=1797292800 "$render" scdoc gzip 86399 "$1" "$work/page"
[ "$(date_of)" == 1970-01-01 ] || { echo "the time 86399 gives the date $(date_of)"; fail=1; }
for bad in "" 12x -5; do
    if "$render" scdoc gzip "$bad" "$1" "$work/page" 2>/dev/null; then
        echo "the date '$bad' was taken"; fail=1
    fi
done

[ "$fail" -eq 0 ] && echo "every example that writes a file writes what it should; the date is reproducible"
exit "$fail"
