#!/usr/bin/env bash
# Builds the .deb with CPack from a configured, built tree and runs Debian's package checker on
# it. Fails on any error or warning; information tags are shown but pass.
# Usage: lintian_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || {
    cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)
echo "package: $(basename "$deb")"

# lintian warns on stderr when it runs as root; that line is not about the package.
status=0
lintian --display-level '>=info' --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>"$scratch/lintian.err" ||
    status=$?
cat "$scratch/lintian.log"
grep -v 'running with root privileges is not recommended' "$scratch/lintian.err" >&2 || true
if grep -qE '^[EW]: ' "$scratch/lintian.log" || [ "$status" -ne 0 ]; then
    echo "lintian found errors or warnings (exit status $status)"
    exit 1
fi
echo "lintian: no error and no warning"
