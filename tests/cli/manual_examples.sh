#!/usr/bin/env bash
# The manual pages as a reader sees them: every example that writes a file, run as printed
# (rendered by scdoc and groff, then copied from the page) in an empty home folder, must write
# exactly the files below with exactly these bytes; and the footer date must come from
# SOURCE_DATE_EPOCH, else from the last commit, never from the day of the build.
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
rendered() { SOURCE_DATE_EPOCH=0 "$render" scdoc gzip "" / "$1" "$work/page" && zcat "$work/page.gz" | groff -man -Tutf8 -P-cbou 2>/dev/null; }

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

# The footer date: SOURCE_DATE_EPOCH when set, else the last commit's date (in UTC).
source_dir=$(git -C "$(dirname "$1")" rev-parse --show-toplevel 2>/dev/null)
date_of() { zcat "$work/page.gz" | awk -F'"' '/^\.TH/ { print $6 }'; }
SOURCE_DATE_EPOCH=86400 "$render" scdoc gzip git "$source_dir" "$1" "$work/page"
[ "$(date_of)" == 1970-01-02 ] || { echo "SOURCE_DATE_EPOCH=86400 gives the date $(date_of)"; fail=1; }
if [ -n "$source_dir" ]; then
    commit_date=$(TZ=UTC git -C "$source_dir" log -1 --date=format-local:%Y-%m-%d --format=%cd)
    (unset SOURCE_DATE_EPOCH; "$render" scdoc gzip git "$source_dir" "$1" "$work/page")
    [ "$(date_of)" == "$commit_date" ] || { echo "the last commit's date is $commit_date, the page's $(date_of)"; fail=1; }
fi

[ "$fail" -eq 0 ] && echo "every example that writes a file writes what it should; the date is reproducible"
exit "$fail"
