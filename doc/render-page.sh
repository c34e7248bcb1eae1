#!/bin/sh
# Renders one scdoc page to a gzip-compressed manual page whose footer date does not depend on the
# day of the build: SOURCE_DATE_EPOCH when set (as reproducible builds set it), else the time of
# the source tree's last commit. Only without both is it the day of the build.
# Usage: render-page.sh SCDOC GZIP GIT SOURCE_DIR PAGE.scd OUT
set -eu
scdoc=$1 gzip=$2 git=$3 source_dir=$4 page=$5 out=$6
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && [ -e "$source_dir/.git" ] && [ -n "$git" ]; then
    SOURCE_DATE_EPOCH=$("$git" -C "$source_dir" log -1 --format=%ct 2>/dev/null || true)
fi
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then export SOURCE_DATE_EPOCH; else unset SOURCE_DATE_EPOCH; fi
"$scdoc" <"$page" >"$out"
"$gzip" -9nf "$out"
