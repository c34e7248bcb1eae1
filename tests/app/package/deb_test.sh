#!/usr/bin/env bash
# Builds the .deb with CPack from a configured, built tree, unpacks it into a scratch root,
# checks that every file stands in its standard place and validates, and starts the unpacked
# program on an X server of its own until its window shows.
# Usage: deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
pid=
waiter=
cleanup() {
    if [ -n "$waiter" ]; then kill "$waiter" 2>/dev/null || true; wait "$waiter" 2>/dev/null || true; fi
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || {
    cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)
echo "package: $(basename "$deb")"
dpkg-deb --info "$deb" | grep -E '^ (Package|Depends):'
dpkg-deb -x "$deb" "$scratch/root"

root=$scratch/root
for f in usr/bin/morvane usr/bin/morvane-cli usr/lib/morvane/modules/libmorvane_window.so usr/lib/morvane/modules/libmorvane_webview.so \
         usr/share/applications/morvane.desktop usr/share/metainfo/morvane.metainfo.xml \
         usr/share/icons/hicolor/32x32/apps/morvane.png usr/share/icons/hicolor/256x256/apps/morvane.png \
         usr/share/icons/hicolor/scalable/apps/morvane.svg usr/share/man/man1/morvane.1.gz \
         usr/share/man/man1/morvane-cli.1.gz usr/share/bash-completion/completions/morvane-cli \
         usr/share/doc/morvane/copyright usr/share/doc/morvane/changelog.gz; do
    [ -e "$root/$f" ] || { echo "missing in the package: /$f"; exit 1; }
done
desktop-file-validate "$root/usr/share/applications/morvane.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/morvane.metainfo.xml"

# A Morvane of the same user already running takes the start over, and the unpacked one ends.
others() {
    local running
    running=$(pgrep -u "$(id -u)" -x morvane | grep -vx "$pid" | paste -sd " " || true)
    [ -z "$running" ] || echo "another Morvane of this user is running (pid $running); this test needs none"
}

# The unpacked program finds its modules relative to itself, as the installed one does.
"$root/usr/bin/morvane" 2>"$scratch/err.log" &
pid=$!
# xdotool prints the id of each window it finds; only its success with an id counts as a window.
xdotool search --sync --onlyvisible --name '^モルヴェーン$' >"$scratch/window" 2>"$scratch/xdotool.log" &
waiter=$!
for _ in $(seq 400); do
    kill -0 "$waiter" 2>/dev/null || break
    kill -0 "$pid" 2>/dev/null || { echo "the unpacked program ended early:"; cat "$scratch/err.log"; others; exit 1; }
    sleep 0.1
done
if kill -0 "$waiter" 2>/dev/null; then
    echo "no window within 40 s"; cat "$scratch/err.log"; exit 1
fi
found=0
wait "$waiter" || found=$?
waiter=
if [ "$found" -ne 0 ] || ! grep -qE '^[0-9]+$' "$scratch/window"; then
    echo "xdotool found no window (exit status $found):"; cat "$scratch/xdotool.log" "$scratch/err.log"; exit 1
fi
echo "the unpacked program shows its window $(head -n1 "$scratch/window")"
