#!/bin/sh
# Renders one scdoc page to a gzip-compressed manual page whose footer date is the given time
# (seconds since 1970, UTC): the release date, so that the page does not depend on the day of the
# build.
# Usage: render-page.sh SCDOC GZIP EPOCH PAGE.scd OUT
set -eu
scdoc=$1 gzip=$2 epoch=$3 page=$4 out=$5
case $epoch in
    '' | *[!0-9]*) echo "render-page.sh: the date must be seconds since 1970, not '$epoch'" >&2; exit 2 ;;
esac
SOURCE_DATE_EPOCH=$epoch "$scdoc" <"$page" >"$out"
"$gzip" -9nf "$out"
