#!/usr/bin/env bash
# What the build says of its release agrees with debian/changelog as Debian's own parser reads it:
# the version that morvane-cli --version (and morvane --version) prints, the manual pages' date,
# and the metainfo's release version and date.
# Usage: release_info_test.sh SOURCE_DIR BUILD_DIR MORVANE_CLI [MORVANE]
set -euo pipefail
source_dir=$1 build=$2 cli=$3 window=${4:-}
fail=0

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -SVersion)
upstream=${version#*:}
upstream=${upstream%-*}
date=$(date -u -d "@$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -STimestamp)" +%F)
echo "debian/changelog: version $version ($upstream), $date"

check() {  # WHAT GOT WANT
    [ "$2" == "$3" ] || { echo "$1 is '$2', not '$3'"; fail=1; }
}
check "morvane-cli --version" "$("$cli" --version)" "morvane-cli $upstream"
[ -z "$window" ] || check "morvane --version" "$("$window" --version)" "morvane $upstream"

pages=("$build"/doc/*.1.gz)
[ -e "${pages[0]}" ] || { echo "no manual page in $build/doc"; exit 1; }
for page in "${pages[@]}"; do
    check "the date of $(basename "$page")" "$(zcat "$page" | awk -F'"' '/^\.TH/ { print $6 }')" "$date"
done

metainfo=$build/src/app/morvane.metainfo.xml
if [ -e "$metainfo" ]; then
    check "the metainfo's release" "$(grep -o '<release [^>]*>' "$metainfo")" "<release version=\"$upstream\" date=\"$date\"/>"
fi
[ "$fail" -eq 0 ] && echo "the programs, ${#pages[@]} manual pages and the metainfo name the changelog's release"
exit "$fail"
